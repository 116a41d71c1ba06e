#pragma once
// The two "Select Server Folder" dialogs over the FTP trees: one folder (CFTPBrowseDialog), or a folder
// and several message files (CFTPBrowseExDialog). They keep what the dialogs decide; the program shows
// them through the runner it installs (interchange/ui), and without one DoModal answers IDCANCEL.
// "Show Files" is kept in "HTMLSaveOptions" "FTPBrowseShowFiles".

#include <functional>
#include <string>
#include <vector>

#include "interchange/FtpBrowseTree.h"

namespace kesto {

class FtpSession;

constexpr const char* kFtpBrowseCaption = "Select Server Folder";

class CFTPBrowseDialog {
public:
  CFTPBrowseDialog(void* parent, FtpSession* connection, std::string startPath)
      : m_parent(parent), m_connection(connection), m_startPath(std::move(startPath)) {}
  int DoModal();

  void OnInitDialog();
  // The "Show Files" box: the tree is filled again, opened at the selected item.
  void OnShowFiles(bool on);
  // OK: the chosen folder becomes the result.
  void OnOK();

  CFTPTreeCtrl& Tree() { return m_tree; }
  bool ShowFiles() const { return m_showFiles; }
  const std::string& ResultPath() const { return m_resultPath; }
  void* Parent() const { return m_parent; }

  using Runner = std::function<int(CFTPBrowseDialog&)>;
  static void SetRunner(Runner runner);

private:
  void* m_parent;
  FtpSession* m_connection;
  std::string m_startPath, m_resultPath;
  bool m_showFiles = false;
  CFTPTreeCtrl m_tree;
};

class CFTPBrowseExDialog {
public:
  CFTPBrowseExDialog(void* parent, FtpSession* connection, std::string startPath)
      : m_parent(parent), m_connection(connection), m_startPath(std::move(startPath)) {}
  int DoModal();

  void OnInitDialog();
  void OnShowFiles(bool on);
  void OnOK();

  CTreeCtrlEx& Tree() { return m_tree; }
  bool ShowFiles() const { return m_showFiles; }
  // Before DoModal: the names to select; after OK: the names picked.
  std::vector<std::string> selectedNames;
  const std::string& FolderPath() const { return m_folderPath; }
  void* Parent() const { return m_parent; }

  using Runner = std::function<int(CFTPBrowseExDialog&)>;
  static void SetRunner(Runner runner);

private:
  void* m_parent;
  FtpSession* m_connection;
  std::string m_startPath, m_folderPath;
  bool m_showFiles = true;
  CTreeCtrlEx m_tree;
};

// The path of an item for reopening the tree there, and the path OK gives (each parent in front).
std::string FtpReopenPath(const FtpTreeItem* item);
std::string FtpResultPath(const FtpTreeItem* item, std::string path);

}  // namespace kesto
