/*
 * Runs two FTP browse dialogs, one that yields a single path and one that yields a folder with
 * names in it. DoModal hands the dialog to the runner installed for its class, or returns IDCANCEL
 * when there is none, so SetRunner has to come first. Opening fills the tree from the start path,
 * the show-files switch refills it at the current item, and OK turns the selection into paths.
 */
#include "interchange/FtpBrowseDialogs.h"

#include "interchange/ExchangeSettings.h"
#include "interchange/FtpBrowse.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Both dialogs share this value, and only OK stores it, so a switch followed by cancel is
// forgotten.
constexpr const char* kShowFilesSection = "HTMLSaveOptions";
constexpr const char* kShowFilesValue = "FTPBrowseShowFiles";

CFTPBrowseDialog::Runner& FolderRunner() {
  static CFTPBrowseDialog::Runner runner;
  return runner;
}

CFTPBrowseExDialog::Runner& FilesRunner() {
  static CFTPBrowseExDialog::Runner runner;
  return runner;
}

}  // namespace

std::string FtpReopenPath(const FtpTreeItem* item) {
  if (item == nullptr) return {};
  std::string path = item->text;
  for (const FtpTreeItem* up = item->parent; up != nullptr; up = up->parent)
    path = up->text == "/" ? up->text + path : up->text + "/" + path;
  return path;
}

// The last part is passed separately so a caller can leave the item's own name out: for "12" under
// "/" and "pub", an empty path gives "/pub/", while "12" gives "/pub/12".
std::string FtpResultPath(const FtpTreeItem* item, std::string path) {
  for (const FtpTreeItem* up = item ? item->parent : nullptr; up != nullptr; up = up->parent) {
    if (up->text.empty()) continue;
    path = (up->text.back() == '/' ? up->text : up->text + "/") + path;
  }
  return path;
}

// ---- one folder ----

int CFTPBrowseDialog::DoModal() { return FolderRunner() ? FolderRunner()(*this) : IDCANCEL; }
void CFTPBrowseDialog::SetRunner(Runner runner) { FolderRunner() = std::move(runner); }

void CFTPBrowseDialog::OnInitDialog() {
  m_showFiles = GetExchangeInt(kShowFilesSection, kShowFilesValue, 0) != 0;
  m_tree.Fill(m_connection, m_startPath, m_showFiles);
}

void CFTPBrowseDialog::OnShowFiles(bool on) {
  m_showFiles = on;
  // The path is built as a string before Fill runs, so it does not depend on the old tree items.
  m_tree.Fill(m_connection, FtpReopenPath(m_tree.GetSelectedItem()), m_showFiles);
}

void CFTPBrowseDialog::OnOK() {
  const FtpTreeItem* selected = m_tree.GetSelectedItem();
  m_resultPath = selected ? FtpResultPath(selected, selected->text) : std::string();
  WriteExchangeInt(kShowFilesSection, kShowFilesValue, m_showFiles ? 1 : 0);
}

// ---- a folder and its files ----

int CFTPBrowseExDialog::DoModal() { return FilesRunner() ? FilesRunner()(*this) : IDCANCEL; }
void CFTPBrowseExDialog::SetRunner(Runner runner) { FilesRunner() = std::move(runner); }

void CFTPBrowseExDialog::OnInitDialog() {
  m_showFiles = GetExchangeInt(kShowFilesSection, kShowFilesValue, 0) != 0;
  m_tree.InitFtpTree(m_connection, m_startPath, m_showFiles, selectedNames);
}

void CFTPBrowseExDialog::OnShowFiles(bool on) {
  m_showFiles = on;
  m_tree.InitFtpTree(m_connection, FtpReopenPath(m_tree.Caret()), m_showFiles, {});
}

void CFTPBrowseExDialog::OnOK() {
  selectedNames.clear();
  m_folderPath.clear();
  FtpTreeItem* first = m_tree.GetFirstSelectedItem();
  if (first != nullptr) {
    std::string path;
    // The first selected item decides the folder. A message number counts as a file, so its
    // parents form the path; any other name is itself the last folder and stays out of
    // selectedNames.
    if (IsMessageNumberName(first->text)) {
      selectedNames.push_back(first->text);
    } else {
      path = first->text;
    }
    m_folderPath = FtpResultPath(first, path);
    for (FtpTreeItem* item = m_tree.GetNextSelectedItem(first); item; item = m_tree.GetNextSelectedItem(item))
      selectedNames.push_back(item->text);
  }
  WriteExchangeInt(kShowFilesSection, kShowFilesValue, m_showFiles ? 1 : 0);
}

}  // namespace kesto
