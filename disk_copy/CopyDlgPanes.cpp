/*
 * Fills the folder trees and file lists, the source side from g_volume and the target side from
 * the host file system. Expanding or collapsing an item discards its children and reads them
 * again, together with one level below, so a folder's children are known before it is opened
 * itself. Selecting an item reloads just the list beside the tree. Source listings pass through
 * the shared g_dirList, and the path fields follow the item shown. Source paths are joined with a
 * backslash, host paths with a slash.
 */
#include "disk_copy/CopyDlg.h"

#include "disk_copy/Fenwa.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace kesto::fenwa {

namespace {

namespace fs = std::filesystem;

struct HostEntryInfo {
  std::string name;
  bool isFolder = false;
};

// The entries of a host folder without "." and ".."; none when it cannot be read.
std::vector<HostEntryInfo> ListHostFolder(const std::string& path) {
  std::vector<HostEntryInfo> entries;
  std::error_code error;
  // The error_code overloads keep an unreadable folder from throwing out of a dialog handler.
  fs::directory_iterator it(path, error);
  if (error) return entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (name == "." || name == "..") continue;
    std::error_code kindError;
    // A link to a folder counts as a folder, since is_directory follows links; an entry whose kind
    // cannot be found out counts as a file.
    entries.push_back({name, it->is_directory(kindError)});
  }
  return entries;
}

std::string JoinHostPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The creation time where the file system keeps one, else the last change of the contents.
time_t HostCreationTime(const std::string& path) {
  struct statx info {};
  // A successful statx may still lack the creation time, so stx_mask has to be checked before
  // stx_btime is used.
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) == 0) {
    if (info.stx_mask & STATX_BTIME) return time_t(info.stx_btime.tv_sec);
    return time_t(info.stx_mtime.tv_sec);
  }
  // Zero makes the list show the start of 1970 in local time instead of dropping the row.
  return 0;
}

}  // namespace

// Both flags mark a selection change as coming from the user; OnSelchangedSourceTree needs one of
// them and clears both after a successful listing.
void CCopyDlg::OnClickSourceTree() { g_bSourceTreeClicked = true; }
void CCopyDlg::OnKeydownSourceTree() { g_bSourceTreeKey = true; }

// Looks at the first character alone, so "a:" and "A:\DIR" both find "A:". The cast matters
// because toupper is undefined for negative char values.
int CCopyDlg::DriveIndexFromName(const std::string& drive) const {
  if (drive.empty()) return -1;
  const char letter = char(std::toupper(static_cast<unsigned char>(drive[0])));
  return m_sourceDrives.Find(std::string{letter, ':'});
}

// Below 1024 the plain number is shown, above it whole kilobytes rounded down: 1023 gives "1023",
// 1536 gives "1K". Folders get empty text. SizeValue reads this text back when sorting.
std::string CCopyDlg::SizeText(uint32_t size, bool directory) {
  if (directory) return {};
  char text[32];
  if (size < 1024) std::snprintf(text, sizeof text, "%u", size);
  else std::snprintf(text, sizeof text, "%uK", size / 1024);
  return text;
}

void CCopyDlg::FormatPhileEntryColumns(const PhileDirEntry& entry, std::array<std::string, 5>& texts) {
  texts = {entry.name, SizeText(entry.size, entry.isDirectory), entry.date, entry.time,
           entry.isSystem ? "System" : "Normal"};
}

void CCopyDlg::FormatHostFileColumns(const std::string& path, std::array<std::string, 5>& texts) {
  std::error_code error;
  const bool folder = fs::is_directory(path, error);
  const uint64_t length = folder ? 0 : fs::file_size(path, error);
  const time_t created = HostCreationTime(path);
  struct tm local {};
  localtime_r(&created, &local);
  char date[32];
  char time[32];
  // Month counts from 0 and year from 1900 in struct tm. ReadDateTime parses these texts with a
  // fixed pattern, so a change of format here has to be made there too.
  std::snprintf(date, sizeof date, "%02d/%02d/%4d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  // Host files carry no system attribute.
  texts = {fs::path(path).filename().string(), SizeText(uint32_t(length & 0xFFFFFFFFu), folder), date, time,
           "Normal"};
}

// Needs an open volume and m_strSourceDrive already set. Inserts the drive and its folders but
// nothing deeper; lower levels arrive when an item is expanded.
void CCopyDlg::BuildSourceTree() {
  // A local listing leaves g_dirList untouched, which OnSelchangeSourceDrive still needs for the
  // file list after this call.
  std::vector<PhileDirEntry> listing;
  if (int code = g_volume.ListRoot(listing); code != 0) {
    ShowVolumeError(code);
    return;
  }
  m_sourceDrives.selection = DriveIndexFromName(m_strSourceDrive);
  m_strFileName = m_sourceDrives.SelectedText();
  const TreeItem drive = m_sourceTree.Insert(m_strFileName, kIconRemovable, kIconRemovable, kNoItem);
  AddPhileRootFolders(m_sourceTree, drive, listing);
}

void CCopyDlg::AddPhileRootFolders(FolderTree& tree, TreeItem parent, const std::vector<PhileDirEntry>& listing) {
  for (const PhileDirEntry& entry : listing)
    if (entry.isDirectory) tree.Insert(entry.name, kIconRemovable, kIconRemovable, parent);
}

void CCopyDlg::AddPhileFolderLevel(FolderTree& tree, TreeItem parent, const std::vector<PhileDirEntry>& listing) {
  if (parent == tree.Root()) tree.SetImages(parent, kIconRemovable, kIconRemovable);
  const std::string parentPath = tree.Path(parent);
  for (const PhileDirEntry& entry : listing) {
    if (!entry.isDirectory) continue;
    const TreeItem item = tree.Insert(entry.name, kIconFolderClosed, kIconFolderOpen, parent);
    // Reads one level ahead, so the new folder has its children in place; ExpandSourceItem marks
    // an item expanded only if it has some.
    AddPhileSubfolders(tree, item, parentPath + "\\" + entry.name);
  }
}

void CCopyDlg::AddPhileSubfolders(FolderTree& tree, TreeItem parent, const std::string& path) {
  if (parent == tree.Root()) tree.SetImages(parent, kIconRemovable, kIconRemovable);
  std::vector<PhileDirEntry> listing;
  // A subfolder that cannot be read simply stays without children here; the error is shown when
  // the user expands or selects it.
  if (g_volume.ListDirectory(path, listing) != 0) return;
  for (const PhileDirEntry& entry : listing)
    if (entry.isDirectory) tree.Insert(entry.name, kIconFolderClosed, kIconFolderOpen, parent);
}

// Inserts the folders of this level first and then looks into each one, so the items and their
// names are kept in between.
void CCopyDlg::AddHostFolderLevel(FolderTree& tree, TreeItem parent, const std::string& path) {
  std::vector<std::pair<TreeItem, std::string>> added;
  for (const HostEntryInfo& entry : ListHostFolder(path))
    if (entry.isFolder)
      added.emplace_back(tree.Insert(entry.name, kIconFolderClosed, kIconFolderOpen, parent), entry.name);
  for (const auto& [item, name] : added) AddHostSubfolders(tree, item, JoinHostPath(path, name));
}

void CCopyDlg::AddHostSubfolders(FolderTree& tree, TreeItem parent, const std::string& path) {
  for (const HostEntryInfo& entry : ListHostFolder(path))
    if (entry.isFolder) tree.Insert(entry.name, kIconFolderClosed, kIconFolderOpen, parent);
}

void CCopyDlg::FillSourceList(CFileListCtrl& list, const std::vector<PhileDirEntry>& listing) {
  list.DeleteAllItems();
  std::vector<ListRow> rows;
  for (const PhileDirEntry& entry : listing) {
    ListRow row;
    FormatPhileEntryColumns(entry, row.texts);
    rows.push_back(row);
  }
  // Gives the default order, folders and then files, both by name. A caller that wants the user's
  // sort column runs SortList afterwards.
  SortRowsFoldersFirst(rows);
  for (ListRow& row : rows) {
    row.image = row.IsFolder() ? kIconFolderClosed : kIconDocument;
    list.InsertRow(row);
  }
  Changed();
}

void CCopyDlg::FillTargetList(CFileListCtrl& list, const std::string& path) {
  list.DeleteAllItems();
  // This row has no texts, and its empty name is how SplitRows tells it from real entries.
  // Inserting it before the sorted rows keeps it on top.
  ListRow up;
  up.image = kIconUpOneLevel;
  list.InsertRow(up);
  std::vector<ListRow> rows;
  for (const HostEntryInfo& entry : ListHostFolder(path)) {
    ListRow row;
    FormatHostFileColumns(JoinHostPath(path, entry.name), row.texts);
    rows.push_back(row);
  }
  SortRowsFoldersFirst(rows);
  for (ListRow& row : rows) {
    row.image = row.IsFolder() ? kIconFolderClosed : kIconDocument;
    list.InsertRow(row);
  }
  Changed();
}

void CCopyDlg::ExpandSourceItem(TreeItem item, bool expand) {
  if (!m_sourceTree.Exists(item)) return;
  // The reload has to come first, because the line below decides by the freshly read children: an
  // empty folder is not marked as expanded.
  OnItemexpandingSourceTree(item, expand);
  m_sourceTree.SetExpanded(item, expand && !m_sourceTree.Children(item).empty());
  Changed();
}

void CCopyDlg::ExpandTargetItem(TreeItem item, bool expand) {
  if (!m_targetTree.Exists(item)) return;
  OnItemexpandingTargetTree(item, expand);
  m_targetTree.SetExpanded(item, expand && !m_targetTree.Children(item).empty());
  Changed();
}

void CCopyDlg::OnItemexpandingSourceTree(TreeItem item, bool expand) {
  FolderTree& tree = m_sourceTree;
  const bool isDrive = item == tree.Root();
  if (isDrive) tree.SetImages(item, kIconRemovable, kIconRemovable);
  if (!expand) tree.SetImages(item, isDrive ? kIconRemovable : kIconFolderClosed,
                              isDrive ? kIconRemovable : kIconFolderClosed);
  if (m_pWindow) m_pWindow->SetWaitCursor(true);
  if (expand) tree.SetImages(item, isDrive ? kIconRemovable : kIconFolderOpen, isDrive ? kIconRemovable : kIconFolderOpen);
  // The old children go before the volume is read, so after a failed listing the item has none and
  // ExpandSourceItem leaves it collapsed.
  tree.DeleteChildren(item);
  const std::string path = tree.Path(item);
  g_dirList.clear();
  if (int code = g_volume.ListDirectory(path, g_dirList); code != 0) {
    ShowVolumeError(code);
  } else {
    AddPhileFolderLevel(tree, item, g_dirList);
    FillSourceList(m_sourceList, g_dirList);
    m_strFileName = path;
    // The drive stands for its whole contents, so "A:" becomes "A:\*", while a folder is named by
    // its bare path.
    m_fileNameEdit.text = isDrive ? path + "\\*" : path;
    tree.SetDropHighlight(item);
  }
  if (m_pWindow) m_pWindow->SetWaitCursor(false);
}

void CCopyDlg::OnItemexpandingTargetTree(TreeItem item, bool expand) {
  FolderTree& tree = m_targetTree;
  const bool isDrive = item == tree.Root();
  if (m_pWindow) m_pWindow->SetWaitCursor(true);
  // The drive keeps its disk image in both states; a folder's image follows the expand flag.
  const int image = isDrive ? kIconHardDisk : expand ? kIconFolderOpen : kIconFolderClosed;
  tree.SetImages(item, image, image);
  tree.DeleteChildren(item);
  const std::string path = tree.Path(item);
  AddHostFolderLevel(tree, item, path);
  FillTargetList(m_targetList, path);
  m_targetPathEdit.text = path;
  tree.SetDropHighlight(item);
  if (m_pWindow) m_pWindow->SetWaitCursor(false);
}

void CCopyDlg::SelectSourceItem(TreeItem item) {
  // Selecting the current item again is ignored, so the list is not read a second time.
  if (m_sourceTree.Selected() == item || !m_sourceTree.Exists(item)) return;
  m_sourceTree.SetSelected(item);
  OnSelchangedSourceTree();
  Changed();
}

void CCopyDlg::SelectTargetItem(TreeItem item) {
  if (!m_targetTree.Exists(item)) return;
  const TreeItem previous = m_targetTree.Selected();
  m_targetTree.SetSelected(item);
  // The target list is reloaded only for a different item, though the window is told of the change
  // either way.
  if (previous != item) OnSelchangedTargetTree();
  Changed();
}

void CCopyDlg::OnSelchangedSourceTree() {
  // Selection changes the program makes itself are ignored here unless a click, key or tree drag
  // has set a flag.
  if (!g_bSourceTreeClicked && !g_bSourceTreeKey) return;
  const TreeItem item = m_sourceTree.Selected();
  if (item == kNoItem) return;
  m_sourceTree.SetDropHighlight(item);
  const std::string path = m_sourceTree.Path(item);
  m_strFileName = path;
  m_fileNameEdit.text = item == m_sourceTree.Root() ? path + "\\*" : path;
  g_dirList.clear();
  if (int code = g_volume.ListDirectory(path, g_dirList); code != 0) {
    ShowVolumeError(code);
    // Refilled even after an error, so the rows of the folder shown before do not remain under the
    // new path.
    FillSourceList(m_sourceList, g_dirList);
    return;
  }
  FillSourceList(m_sourceList, g_dirList);
  g_bSourceTreeClicked = false;
  g_bSourceTreeKey = false;
}

void CCopyDlg::OnSelchangedTargetTree() {
  const TreeItem item = m_targetTree.Selected();
  if (item == kNoItem) return;
  m_targetTree.SetDropHighlight(item);
  m_strTargetPath = m_targetTree.Path(item);
  m_targetPathEdit.text = m_strTargetPath;
  FillTargetList(m_targetList, m_strTargetPath);
}

// Builds the text CopyCommand later receives: the folder once, then each selected name with a
// semicolon. Rows F1 and F2 in "A:\DIR" give "A:\DIR\F1;F2;". With nothing selected the text falls
// back to the folder itself, or to "A:\*" for the drive.
void CCopyDlg::OnItemchangedSourceList() {
  std::string text = m_strFileName + "\\";
  const size_t count = m_sourceList.SelectedCount();
  size_t taken = 0;
  for (const ListRow& row : m_sourceList.Rows()) {
    // Stops the walk once all selected rows have been taken.
    if (taken == count) break;
    if (!row.selected) continue;
    text += row.texts[0] + ";";
    ++taken;
  }
  if (count > 0) m_fileNameEdit.text = text;
  else if (m_strFileName == m_strSourceDrive) m_fileNameEdit.text = m_strFileName + "\\*";
  else m_fileNameEdit.text = m_strFileName;
  Changed();
}

}  // namespace kesto::fenwa
