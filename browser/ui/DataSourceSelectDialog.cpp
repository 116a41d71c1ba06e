/*
 * Puts a list of data sources and its buttons on top of a model that does the work. Each button
 * that acts on a row first copies the list's current row into the model, then calls the model, and
 * then shows the model's state again as rows or as a label. The tree is never sorted by itself, so
 * a row's position in it equals its index in the model. The model reaches the screen only through
 * the callbacks set in the constructor, which open the sub-dialogs as children of this one. The
 * caller's two names change only when the dialog is accepted.
 */
#include "browser/ui/DataSourceSelectDialog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "assets_db/ui/DataSourceWidgets.h"
#include "browser/BrowserDoc.h"

namespace kesto {

DataSourceSelectDialog::DataSourceSelectDialog(const std::string& font, const std::string& message, QWidget* parent)
    : QDialog(parent), m_model(font, message) {
  setObjectName("DataSourceSelect");
  setWindowTitle("Select Data Source");
  // The model's list learns through this callback whether a browser document uses a source, so it
  // needs no knowledge of documents itself.
  m_model.List().inUse = [](const std::string& name) { return CBrowserDoc::IsDataSourceInUse(name); };
  // These callbacks capture the dialog. They live in its own model member, so they do not outlast
  // it unless the model is copied elsewhere.
  m_model.runCreate = [this](CDSNCreateDialog& dialog) { return RunCreateDataSourceDialog(dialog, this); };
  m_model.runImport = [this](CDSNImportDialog& dialog) { return RunImportDataSourceDialog(dialog, this); };
  m_model.runAdvanced = [this] { RunUserSourcesEditor(this); };
  auto* grid = new QGridLayout(this);
  m_list = new QTreeWidget(this);
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({"Name", "Filename"});
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->addWidget(m_list, 0, 0, 1, 2);

  auto* setFont = new QPushButton("Set &Font Source", this);
  m_fontLabel = new QLabel(QString::fromStdString(font), this);
  auto* setMessage = new QPushButton("Set &Message Source", this);
  m_messageLabel = new QLabel(QString::fromStdString(message), this);
  grid->addWidget(setFont, 1, 0);
  grid->addWidget(m_fontLabel, 1, 1);
  grid->addWidget(setMessage, 2, 0);
  grid->addWidget(m_messageLabel, 2, 1);
  connect(setFont, &QPushButton::clicked, this, &DataSourceSelectDialog::SetFontSource);
  connect(setMessage, &QPushButton::clicked, this, &DataSourceSelectDialog::SetMessageSource);
  const struct {
    const char* text;
    void (DataSourceSelectDialog::*run)();
  } buttons[] = {{"&Create New...", &DataSourceSelectDialog::CreateDataSource},
                 {"&Import...", &DataSourceSelectDialog::ImportDataSource}};
  int column = 0;
  for (const auto& b : buttons) {
    auto* button = new QPushButton(b.text, this);
    grid->addWidget(button, 3, column++);
    connect(button, &QPushButton::clicked, this, b.run);
  }
  auto* remove = new QPushButton("&Delete", this);
  auto* advanced = new QPushButton("&Advanced...", this);
  grid->addWidget(remove, 4, 0);
  grid->addWidget(advanced, 4, 1);
  connect(remove, &QPushButton::clicked, this, [this] { DeleteSelectedDataSource(); });
  connect(advanced, &QPushButton::clicked, this, [this] {
    m_model.OnAdvanced();
    ShowRows();
  });
  m_ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  // Return in the dialog presses OK, as long as ShowRows has left that button enabled.
  m_ok->setDefault(true);
  grid->addWidget(m_ok, 5, 0);
  grid->addWidget(cancel, 5, 1);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // This comes last because the callbacks must be set before the model starts, and ShowRows needs
  // both the tree and m_ok to exist.
  m_model.OnInitDialog();
  ShowRows();
}

void DataSourceSelectDialog::TakeSelection() {
  QTreeWidgetItem* item = m_list->currentItem();
  // With no current row the model gets -1, its value for no selection.
  m_model.List().Select(item ? m_list->indexOfTopLevelItem(item) : -1);
}

void DataSourceSelectDialog::ShowRows() {
  // Clearing the tree also loses its current row, so the selection is put back from the model
  // below. A choice that TakeSelection has not handed over by then is lost.
  m_list->clear();
  for (const auto& row : m_model.List().Rows())
    m_list->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(row.name), QString::fromStdString(row.file)}));
  const int selected = m_model.List().GetSelectedIndex();
  if (selected >= 0) m_list->setCurrentItem(m_list->topLevelItem(selected));
  m_list->header()->resizeSections(QHeaderView::ResizeToContents);
  // Creating, importing or deleting can change whether OK is allowed, so the button is set again
  // with each rebuild.
  m_ok->setEnabled(m_model.OkEnabled());
}

void DataSourceSelectDialog::SetFontSource() {
  // The model works on its own selection, which does not follow clicks in the tree; without this
  // step it would use the row selected at the last transfer.
  TakeSelection();
  m_model.SetFontSource();
  m_fontLabel->setText(QString::fromStdString(m_model.FontSource()));
}

void DataSourceSelectDialog::SetMessageSource() {
  TakeSelection();
  m_model.SetMessageSource();
  m_messageLabel->setText(QString::fromStdString(m_model.MessageSource()));
}

void DataSourceSelectDialog::CreateDataSource() {
  // The selection is handed over even though a new source needs none, so that the rebuild
  // afterwards can return to the user's row.
  TakeSelection();
  m_model.OnCreate();
  ShowRows();
}

void DataSourceSelectDialog::ImportDataSource() {
  TakeSelection();
  m_model.OnImport();
  ShowRows();
}

int DataSourceSelectDialog::DeleteSelectedDataSource() {
  TakeSelection();
  // The index is kept before the rebuild and returned as the model gave it, so after a deletion it
  // may no longer point at the same source.
  const int index = m_model.OnDelete();
  ShowRows();
  return index;
}

// The two names are both the starting values and the result; on Cancel they keep what the caller
// passed in.
bool SelectBrowserDataSources(std::string& font, std::string& message, QWidget* parent) {
  DataSourceSelectDialog dialog(font, message, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.GetSources(font, message);
  return true;
}

}  // namespace kesto
