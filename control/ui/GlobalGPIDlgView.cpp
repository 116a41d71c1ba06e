/*
 * Shows the model's global inputs as rows of a two-column tree and writes them back only on OK.
 * The constructor runs the model's OnInitDialog first, then makes one row per item and stores the
 * item's index in the row, which accept uses to find the item again. Until OK, edits live in the
 * widgets alone, so Cancel copies nothing into the model. A file name changes either through the
 * replaceable chooser on a double-click or by editing the cell in place from the keyboard.
 */
#include "control/ui/GlobalGPIDlgView.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "control/GlobalGPIDlg.h"

namespace kesto {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The default chooser. Cancelling gives an empty string, which ChooseFile takes as "no change"; a
// replacement chooser must keep to that.
QString ChooseExistingFile(QWidget* parent, const QString& title, const QString& current) {
  return QFileDialog::getOpenFileName(parent, title, current, "Kesto Files (*.kst);;All Files (*.*)", nullptr,
                                      QFileDialog::ReadOnly);
}

}  // namespace

CGlobalGPIDlgView::CGlobalGPIDlgView(CGlobalGPIDlg& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setWindowTitle(CGlobalGPIDlg::kTitle);
  setObjectName("CGlobalGPIDlg");
  m_chooser = [this](const QString& title, const QString& current) { return ChooseExistingFile(this, title, current); };
  auto* layout = new QVBoxLayout(this);
  m_list = new QTreeWidget(this);
  m_list->setObjectName("globalGpis");
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({"GPI", "File"});
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Double-click is left out of the triggers because it opens the file chooser; with it, an
  // in-place editor would start as well.
  m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
  m_list->header()->resizeSection(0, QFontMetrics(m_list->font()).horizontalAdvance("*GPI ## INPUT (DEVICE) "));
  m_list->header()->setStretchLastSection(true);
  m_list->installEventFilter(this);
  layout->addWidget(m_list);
  m_enable = new QCheckBox("&Enable Global GPIs", this);
  m_enable->setObjectName("enable");
  layout->addWidget(m_enable);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Push buttons in a QDialog are auto-default, which lets Return press one of them. Turning that
  // off goes together with the key filter on the list.
  for (QAbstractButton* button : buttons->buttons())
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(520, 360);

  m_model.OnInitDialog();
  int index = 0;
  for (const CGlobalGPIDlg::Item& item : m_model.Items()) {
    auto* row = new QTreeWidgetItem(m_list, {Q(item.text), Q(item.file)});
    row->setData(0, Qt::UserRole, index++);
    // Flags hold for the whole row, so column 0 is marked editable too; EditFile therefore names
    // column 1 itself.
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    row->setCheckState(0, item.checked ? Qt::Checked : Qt::Unchecked);
  }
  m_enable->setChecked(m_model.m_enable != 0);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* row, int) { ChooseFile(row != nullptr ? m_list->indexOfTopLevelItem(row) : -1); });
}

bool CGlobalGPIDlgView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) {
      QTreeWidgetItem* row = m_list->currentItem();
      // With no current row this passes -1, for which topLevelItem gives null, so EditFile does
      // nothing. The key is swallowed all the same.
      EditFile(row != nullptr ? m_list->indexOfTopLevelItem(row) : -1);
      return true;  // never the dialog's default button
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CGlobalGPIDlgView::ChooseFile(int item) {
  QTreeWidgetItem* row = m_list->topLevelItem(item);
  if (row == nullptr) return;
  const QString file = m_chooser(Q(m_model.FileDialogTitle(item)), row->text(1));
  if (!file.isEmpty()) row->setText(1, file);
}

void CGlobalGPIDlgView::EditFile(int item) {
  QTreeWidgetItem* row = m_list->topLevelItem(item);
  if (row == nullptr) return;
  m_list->scrollToItem(row);
  m_list->editItem(row, 1);
}

void CGlobalGPIDlgView::accept() {
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_list->topLevelItem(i);
    const int index = row->data(0, Qt::UserRole).toInt();
    // The stored index must still fit the model's list; a row that no longer matches an item is
    // skipped.
    if (index < 0 || index >= int(m_model.Items().size())) continue;
    CGlobalGPIDlg::Item& item = m_model.Items()[size_t(index)];
    item.checked = row->checkState(0) == Qt::Checked;
    item.file = row->text(1).toStdString();
  }
  m_model.m_enable = m_enable->isChecked() ? 1 : 0;
  // The model gets its values and OnOK before the base class ends the modal loop, so the caller
  // finds them stored when exec returns.
  m_model.OnOK();
  QDialog::accept();
}

bool RunGlobalGPIDialog(CGlobalGPIDlg& model, QWidget* parent) {
  CGlobalGPIDlgView view(model, parent);
  return view.exec() == QDialog::Accepted;
}

}  // namespace kesto
