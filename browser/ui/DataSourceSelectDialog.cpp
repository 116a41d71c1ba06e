#include "browser/ui/DataSourceSelectDialog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <strings.h>

#include "assets_db/DataSources.h"
#include "assets_db/odbc/Installer.h"
#include "browser/BrowserDoc.h"
#include "platform/Prompt.h"

namespace kesto {

namespace {
std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(' ');
  return begin == std::string::npos ? std::string() : text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}
}  // namespace

DataSourceSelectDialog::DataSourceSelectDialog(const std::string& font, const std::string& message, QWidget* parent)
    : QDialog(parent), m_font(font), m_message(message) {
  setObjectName("DataSourceSelect");
  setWindowTitle("Select Data Source");
  auto* grid = new QGridLayout(this);
  m_list = new QTreeWidget(this);
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({"Name", "Filename"});
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->addWidget(m_list, 0, 0, 1, 2);
  // The user data sources whose files are browser databases.
  for (const auto& source : odbc::ListDataSources(odbc::DsnScope::User)) {
    std::string file;
    if (!GetDSNDatabasePath(source.first, file) || !IsBrowserDatabase(file)) continue;
    m_list->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(source.first), QString::fromStdString(file)}));
  }
  m_list->sortItems(0, Qt::AscendingOrder);
  if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
  m_list->header()->resizeSections(QHeaderView::ResizeToContents);

  auto* setFont = new QPushButton("Set &Font Source", this);
  m_fontLabel = new QLabel(QString::fromStdString(m_font), this);
  auto* setMessage = new QPushButton("Set &Message Source", this);
  m_messageLabel = new QLabel(QString::fromStdString(m_message), this);
  grid->addWidget(setFont, 1, 0);
  grid->addWidget(m_fontLabel, 1, 1);
  grid->addWidget(setMessage, 2, 0);
  grid->addWidget(m_messageLabel, 2, 1);
  connect(setFont, &QPushButton::clicked, this, &DataSourceSelectDialog::SetFontSource);
  connect(setMessage, &QPushButton::clicked, this, &DataSourceSelectDialog::SetMessageSource);
  auto* remove = new QPushButton("&Delete", this);
  grid->addWidget(remove, 4, 0);
  connect(remove, &QPushButton::clicked, this, [this] {
    DeleteSelectedDataSource();
    m_ok->setEnabled(m_list->topLevelItemCount() > 0);
  });
  m_ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  m_ok->setDefault(true);
  m_ok->setEnabled(m_list->topLevelItemCount() > 0);
  grid->addWidget(m_ok, 3, 0);
  grid->addWidget(cancel, 3, 1);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string DataSourceSelectDialog::SelectedName() const {
  const QTreeWidgetItem* item = m_list->currentItem();
  return item ? Trimmed(item->text(0).toStdString()) : std::string();
}

void DataSourceSelectDialog::SetFontSource() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  m_font = name;
  m_fontLabel->setText(QString::fromStdString(name));
}

void DataSourceSelectDialog::SetMessageSource() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  m_message = name;
  m_messageLabel->setText(QString::fromStdString(name));
}

int DataSourceSelectDialog::DeleteSelectedDataSource() {
  QTreeWidgetItem* item = m_list->currentItem();
  if (item == nullptr) return -1;
  const int index = m_list->indexOfTopLevelItem(item);
  const std::string name = Trimmed(item->text(0).toStdString());
  const std::string file = item->text(1).toStdString();
  if (strcasecmp(name.c_str(), "Browser") == 0) {
    AskUser("Cannot delete Browser data source", "Kesto", MB_OK);
    return -1;
  }
  if (CBrowserDoc::IsDataSourceInUse(name)) {
    AskUser("An open browser is using this data source", "Kesto", MB_OK);
    return -1;
  }
  if (AskUser("Delete Data Source \"" + name + "\" ?", "Confirm Delete", MB_YESNOCANCEL | MB_ICONWARNING) != IDYES)
    return index;
  if (odbc::RemoveDataSource(name)) {
    delete item;
    const int count = m_list->topLevelItemCount();
    if (count > 0) m_list->setCurrentItem(m_list->topLevelItem(std::min(index, count - 1)));
  }
  std::error_code ec;
  if (!file.empty() && std::filesystem::exists(file, ec) &&
      AskUser("Delete \"" + file + "\" from disk?", "Confirm File Deletion", MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES &&
      !std::filesystem::remove(file, ec))
    AskUser(file + ": " + ec.message(), "Cannot Delete Database!", MB_OK);
  return index;
}

bool SelectBrowserDataSources(std::string& font, std::string& message, QWidget* parent) {
  DataSourceSelectDialog dialog(font, message, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.GetSources(font, message);
  return true;
}

}  // namespace kesto
