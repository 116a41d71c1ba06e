/*
 * Shows the rows of a property dialog model as a two-column grid and feeds the operator's edits
 * back to that model. Open loads the model and fills the grid; an edit finished in a value cell
 * arrives at Commit through itemChanged, while a double click goes to EditValueCell. A change
 * stored by the model is followed by filling the grid anew, unless the dialog closes. Grid row 0
 * holds the headings, so model row i sits at grid row i + 1 throughout. The flag m_filling keeps
 * the grid's own filling from being taken for an edit.
 */
#include "scripting/ui/CustomPropertyDialogView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "automation/CustomProperties.h"
#include "scripting/CustomPropertyEditing.h"
#include "scripting/ui/ScriptPropertyDialog.h"

namespace kesto {

using Row = CCustomPropertyContextDialog::Row;
using CellKind = CCustomPropertyContextDialog::CellKind;

// Drop-down lists for the combo cells; every other value cell edits as text.
class CustomPropertyComboDelegate : public QStyledItemDelegate {
public:
  explicit CustomPropertyComboDelegate(CustomPropertyDialogView& view) : QStyledItemDelegate(&view), m_view(view) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const Row* row = RowOf(index);
    if (row == nullptr || row->kind != CellKind::Combo) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* combo = new QComboBox(parent);
    for (const std::string& choice : row->choices) combo->addItem(QString::fromStdString(choice));
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // A text that is not among the choices gives index -1, so the list opens with nothing
      // chosen; setModelData then writes nothing and the cell keeps its text.
      combo->setCurrentIndex(combo->findText(index.data().toString()));
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      if (combo->currentIndex() >= 0) model->setData(index, combo->currentText());
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

private:
  // Turns a grid index into its model row: grid row 3 is rows[2]. The heading row and a row past
  // the end give null, which makes createEditor fall back to the text editor. The pointer leads
  // into the model's own list, so it is used at once and not kept.
  const Row* RowOf(const QModelIndex& index) const {
    const auto& rows = m_view.m_model.Rows();
    const int at = index.row() - 1;
    return at >= 0 && at < int(rows.size()) ? &rows[size_t(at)] : nullptr;
  }
  CustomPropertyDialogView& m_view;
};

CustomPropertyDialogView::CustomPropertyDialogView(CPrimitive* element, int32_t commandId, QWidget* parent)
    : QDialog(parent), m_model(element, commandId) {
  setObjectName("CustomPropertyContextDialog");
  setSizeGripEnabled(true);
  m_scriptEditor = [this](std::string& text) { return EditScriptProperty(this, text); };
  m_grid = new QTableWidget(this);
  m_grid->horizontalHeader()->hide();
  m_grid->verticalHeader()->hide();
  // Double clicks are left out of the triggers because cellDoubleClicked leads to EditValueCell,
  // which must first let the model deal with the cell.
  m_grid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  m_grid->setItemDelegateForColumn(1, new CustomPropertyComboDelegate(*this));
  auto* ok = new QPushButton("OK", this);
  auto* apply = new QPushButton("&Apply", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setObjectName("ok");
  apply->setObjectName("apply");
  cancel->setObjectName("cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(apply);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->addWidget(m_grid);
  layout->addLayout(buttons);
  resize(446, 408);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(apply, &QPushButton::clicked, this, [this] { m_model.Apply(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (column == 1) EditValueCell(row);
  });
  connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!m_filling && item->column() == 1) Commit(item->row(), item->text());
  });
}

bool CustomPropertyDialogView::Open() {
  const bool open = m_model.Open();
  setWindowTitle(QString::fromStdString(m_model.Title()));
  Refill();
  return open;
}

void CustomPropertyDialogView::Refill() {
  m_filling = true;
  const auto& rows = m_model.Rows();
  m_grid->clear();
  m_grid->setColumnCount(2);
  m_grid->setRowCount(int(rows.size()) + 1);
  for (int column = 0; column < 2; ++column) {
    auto* header = new QTableWidgetItem(column == 0 ? "Property" : "Value");
    header->setFlags(Qt::ItemIsEnabled);
    m_grid->setItem(0, column, header);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    auto* name = new QTableWidgetItem(QString::fromStdString(row.display));
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    auto* value = new QTableWidgetItem(QString::fromStdString(row.text));
    const bool inPlace = !row.readOnly && row.kind != CellKind::Script;
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (inPlace ? Qt::ItemIsEditable : Qt::NoItemFlags));
    m_grid->setItem(int(i) + 1, 0, name);
    m_grid->setItem(int(i) + 1, 1, value);
  }
  StretchColumns();
  m_filling = false;
}

void CustomPropertyDialogView::StretchColumns() {
  const int width = m_grid->viewport()->width();
  m_grid->setColumnWidth(0, width / 2);
  // The second column takes the rest, so no pixel is lost: a width of 445 gives 222 and 223.
  m_grid->setColumnWidth(1, width - width / 2);
}

void CustomPropertyDialogView::Commit(int gridRow, const QString& text) {
  if (gridRow < 1) return;
  m_model.CommitCellText(size_t(gridRow - 1), text.toStdString());
  // The model can end the dialog while it stores a value; done is called directly because accept
  // and reject would also call Ok or Cancel on a model that has already ended.
  if (m_model.Ended()) {
    done(m_model.Result());
    return;
  }
  // Refilling replaces the item being committed: do it once the edit has finished.
  QMetaObject::invokeMethod(this, [self = QPointer<CustomPropertyDialogView>(this)] {
    if (self) self->Refill();
  }, Qt::QueuedConnection);
}

void CustomPropertyDialogView::EditValueCell(int gridRow) {
  if (gridRow < 1) return;
  // True means the model dealt with the cell itself and its text may have changed; false leaves
  // the edit to the grid's own editor.
  if (m_model.EditCell(size_t(gridRow - 1), m_scriptEditor)) {
    Refill();
    return;
  }
  if (QTableWidgetItem* item = m_grid->item(gridRow, 1)) m_grid->editItem(item);
}

void CustomPropertyDialogView::accept() {
  m_model.Ok();
  QDialog::accept();
}

// Escape and the window's close button come here too, so the model also hears of a cancel made
// without the button.
void CustomPropertyDialogView::reject() {
  m_model.Cancel();
  QDialog::reject();
}

void CustomPropertyDialogView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  StretchColumns();
}

// The runner outlives this call, so it holds the parent through a QPointer: if that widget is gone
// by then, the dialog opens without a parent. Each run builds a new dialog, and nothing is shown
// when Open returns false.
void InstallCustomPropertyDialog(QWidget* parent) {
  QPointer<QWidget> owner(parent);
  SetCustomPropertyDialogRunner([owner](CPrimitive* element, int32_t commandId) {
    CustomPropertyDialogView dialog(element, commandId, owner.data());
    if (dialog.Open()) dialog.exec();
  });
}

void RemoveCustomPropertyDialog() { SetCustomPropertyDialogRunner(nullptr); }

}  // namespace kesto
