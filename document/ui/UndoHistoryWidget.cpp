/*
 * Fills a modal list from the undo model and reports how many steps the operator accepted. Row
 * changes go to the model, which alone works out the step count, and Choose reads that count back
 * after OK.
 */
#include "document/ui/UndoHistoryWidget.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kesto {

UndoHistoryWidget::UndoHistoryWidget(CUndoList& list, bool undoMode, QWidget* parent)
    : QDialog(parent), m_model(&list, undoMode) {
  m_model.OnInitDialog();
  setWindowTitle(QString::fromStdString(m_model.GetCaption()));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromStdString(m_model.GetLabel()), this));
  m_lines = new QListWidget(this);
  for (const std::string& line : m_model.GetLines()) m_lines->addItem(QString::fromStdString(line));
  // The first selection comes from the model, before the signal is connected, so it is not
  // reported back. A negative selection leaves the list's row alone.
  if (m_model.GetSelection() >= 0) m_lines->setCurrentRow(m_model.GetSelection());
  layout->addWidget(m_lines);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_ok = buttons->button(QDialogButtonBox::Ok);
  m_ok->setText(QString::fromStdString(m_model.GetOkText()));
  // Set once, from the count at opening; later row changes do not touch the button.
  m_ok->setEnabled(m_model.GetStepCount() > 0);
  layout->addWidget(buttons);
  connect(m_lines, &QListWidget::currentRowChanged, this, [this](int row) { m_model.OnSelChangeEvents(row); });
  connect(m_lines, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int32_t UndoHistoryWidget::Choose(CUndoList& list, bool undoMode, QWidget* parent) {
  UndoHistoryWidget window(list, undoMode, parent);
  if (window.exec() != QDialog::Accepted) return 0;
  return window.StepCount();
}

}  // namespace kesto
