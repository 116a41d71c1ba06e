/*
 * Builds two small dialogs in code, their controls owned by the dialog as Qt children, and a
 * helper for widgets that paint themselves. The number dialog runs through DoModal; the progress
 * dialog is driven by its setters.
 */
#include "widgets/EntryDialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "widgets/SpinEdit.h"

namespace kesto {

CNumericEntryDlg::CNumericEntryDlg(int value, int minimum, int maximum, const std::string& title, QWidget* parent)
    : QDialog(parent), m_value(value) {
  setObjectName("NumericEntryDialog");
  setWindowTitle(QString::fromStdString(title));
  auto* layout = new QVBoxLayout(this);
  m_edit = new CSpinEdit(this, minimum, maximum);
  m_edit->setValue(value);
  layout->addWidget(m_edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // Stored before accept() closes the dialog, so Value() is ready when DoModal returns.
    // Cancelling skips this and leaves the starting value.
    m_value = m_edit->value();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Escape and the window's close button reject the dialog too, so they also answer 2.
int CNumericEntryDlg::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

CProgressDlg::CProgressDlg(const std::string& title, QWidget* parent) : QDialog(parent) {
  setObjectName("ProgressDialog");
  setWindowTitle(QString::fromStdString(title));
  auto* layout = new QVBoxLayout(this);
  m_text = new QLabel(this);
  m_progress = new QProgressBar(this);
  layout->addWidget(m_text);
  layout->addWidget(m_progress);
}

// Set the range before the position: QProgressBar ignores a value outside its range.
void CProgressDlg::SetRange(int minimum, int maximum) { m_progress->setRange(minimum, maximum); }
void CProgressDlg::SetPos(int position) { m_progress->setValue(position); }
void CProgressDlg::SetText(const std::string& text) { m_text->setText(QString::fromStdString(text)); }
int CProgressDlg::Pos() const { return m_progress->value(); }
QString CProgressDlg::Text() const { return m_text->text(); }

void PaintsWholeArea(QWidget* widget) {
  if (widget == nullptr) return;
  // Qt then no longer clears the area before a paint, so the widget must cover every pixel itself.
  widget->setAttribute(Qt::WA_OpaquePaintEvent);
  widget->setAutoFillBackground(false);
}

}  // namespace kesto
