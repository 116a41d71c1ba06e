/*
 * Sorts the two file lists by column and rereads the panes. A refresh optionally rebuilds the
 * selected tree branch, refills the list by name and then applies the remembered column and
 * direction through SortList. A column click enters SortList directly, which first refreshes the
 * list with the trees kept, then sorts and flips the direction for the next click. Folders and
 * files are sorted apart and never mixed.
 */
#include "disk_copy/CopyDlg.h"

#include "disk_copy/Fenwa.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace kesto::fenwa {

namespace {

// Returned by CompareCells for cells it cannot order; SortRows leaves such neighbours as they are.
constexpr int kNotComparable = 99999999;

// Sort directions per list (0 source, 1 target) and column: 1 ascending, 0 descending. They live as long
// as the library, across dialogs.
int g_nextSortDirection[2][5] = {};
// Used for sorting again after a refresh, while g_nextSortDirection serves clicks. As that one
// starts at 0, the first click on a column sorts descending and the second ascending.
int g_lastSortDirection[2][5] = {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}};

// "MM/DD/YYYY HH:MM:SS" in the user's locale; false when it cannot be read.
bool ReadDateTime(const std::string& text, time_t& seconds) {
  std::istringstream in(text);
  try {
    in.imbue(std::locale(""));
  } catch (const std::exception&) {
    // An unknown locale in the environment: read the numbers as they stand.
  }
  struct tm parsed {};
  in >> std::get_time(&parsed, "%m/%d/%Y %H:%M:%S");
  if (in.fail() || parsed.tm_mday < 1 || parsed.tm_mon < 0 || parsed.tm_mon > 11) return false;
  // Read as UTC because just the difference of two times is used, which keeps daylight saving
  // rules out of the comparison.
  seconds = timegm(&parsed);
  return true;
}

int SizeValue(const std::string& text) {
  const long value = std::atol(text.c_str());
  // The empty check has to come first, since back() on empty text is undefined; atol has already
  // turned such text into 0.
  return !text.empty() && text.back() == 'K' ? int(value * 1000) : int(value);
}

// Drops empty parts, so a leading separator does no harm: "\DIR\SUB" gives "DIR" and "SUB".
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    // Without a further separator, find returns npos and the minimum becomes the text's end; start
    // then moves past it and ends the loop.
    const size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Date and time share one key, so sorting by either column orders rows by the full point in time.
std::string SortKey(const ListRow& row, int column) {
  if (column == 2 || column == 3) return row.texts[2] + " " + row.texts[3];
  return row.texts[size_t(column)];
}

}  // namespace

// Positive when a belongs after b in ascending order. Names compare byte by byte, so "B" comes
// before "a".
int CompareCells(const std::string& a, const std::string& b, int column) {
  switch (column) {
    case 0:
    case 4: return std::strcmp(a.c_str(), b.c_str());
    case 1: return SizeValue(a) - SizeValue(b);
    case 2:
    case 3: {
      time_t first = 0;
      time_t second = 0;
      if (!ReadDateTime(a, first) || !ReadDateTime(b, second)) return kNotComparable;
      return int(std::difftime(first, second));
    }
    default: return kNotComparable;
  }
}

// With keepTrees set just the lists are read again; otherwise the branch around the selected
// folder is rebuilt too.
void CCopyDlg::RefreshPanes(bool source, bool target, bool keepTrees) {
  if (source) {
    if (m_sourceTree.Root() == kNoItem) return;
    RefreshSourcePane(keepTrees);
  }
  if (target) RefreshTargetPane(keepTrees);
  Changed();
}

// Collapses the branch holding `selected` with its children discarded, expands it again (which reads
// the folders afresh) and finds the selected folder again by its path.
void CCopyDlg::RebuildBranch(FolderTree& tree, TreeItem selected, bool isSource) {
  // State and path are taken before the children are deleted, because the selected item is usually
  // one of them.
  const bool wasExpanded = tree.IsExpanded(selected);
  const std::string path = tree.Path(selected);
  // For a folder the parent is reloaded, so that the folder itself is looked up anew; the top item
  // has no parent and is reloaded directly.
  const TreeItem branch = selected == tree.Root() ? selected : tree.Parent(selected);
  if (branch != kNoItem) {
    tree.DeleteChildren(branch);
    tree.SetExpanded(branch, false);
    if (isSource) ExpandSourceItem(branch, true);
    else ExpandTargetItem(branch, true);
  }
  const TreeItem found = FindTreeItemByPath(tree, path);
  // Set on the tree directly, without the selection handlers, because the calling refresh fills
  // the list itself.
  tree.SetSelected(found);
  tree.SetDropHighlight(found);
  if (found != kNoItem && found != branch) {
    if (wasExpanded) {
      if (isSource) ExpandSourceItem(found, true);
      else ExpandTargetItem(found, true);
    } else {
      tree.SetExpanded(found, false);
    }
  }
}

void CCopyDlg::RefreshSourcePane(bool keepTrees) {
  const TreeItem selected = m_sourceTree.Selected();
  // Copied up front, as expanding items in RebuildBranch overwrites m_strFileName.
  std::string current = m_strFileName;
  if (!keepTrees) {
    if (selected == kNoItem) {
      current = m_strSourceDrive;
    } else {
      const std::string path = m_sourceTree.Path(selected);
      g_volume.DropCache();  // F5 shows the disk as it is now
      RebuildBranch(m_sourceTree, selected, true);
      current = m_sourceTree.Selected() != kNoItem ? m_sourceTree.Path(m_sourceTree.Selected()) : path;
    }
  }
  g_dirList.clear();
  int code = g_volume.ListDirectory(current, g_dirList);
  bool listedRoot = false;
  // The folder no longer exists on the disk, so the drive's root is listed instead and the
  // selection moves to the drive further down.
  if (code == kInvalidPath) {
    current = m_strSourceDrive;
    g_dirList.clear();
    code = g_volume.ListDirectory(current, g_dirList);
    listedRoot = true;
  }
  if (code != 0 && code != -1) ShowVolumeError(code);
  m_strFileName = current;
  if (listedRoot) {
    FillSourceList(m_sourceList, g_dirList);
    m_fileNameEdit.text = current + "\\*";
    if (TreeItem drive = m_sourceTree.Root(); drive != kNoItem) {
      m_sourceTree.SetSelected(drive);
      m_sourceTree.SetDropHighlight(drive);
    }
  } else if (!current.empty()) {
    FillSourceList(m_sourceList, g_dirList);
    // FillSourceList has just ordered the rows by name; this brings back the user's column and its
    // last direction.
    SortList(kSourceListId, m_nSourceSortColumn, false);
    m_fileNameEdit.text = current == m_strSourceDrive ? current + "\\*" : current;
  }
}

void CCopyDlg::RefreshTargetPane(bool keepTrees) {
  const TreeItem root = m_targetTree.Root();
  if (root == kNoItem) return;
  const TreeItem selected = m_targetTree.Selected();
  std::string folder = m_targetTree.Path(selected != kNoItem ? selected : root);
  if (!keepTrees) {
    if (selected != kNoItem) {
      RebuildBranch(m_targetTree, selected, false);
      // The rebuild has replaced tree items, so the selection is asked for again instead of using
      // the earlier handle.
      const TreeItem found = m_targetTree.Selected();
      folder = m_targetTree.Path(found != kNoItem ? found : root);
    } else {
      folder = m_targetTree.Text(root);
    }
  }
  if (folder.empty()) return;
  FillTargetList(m_targetList, folder);
  SortList(kTargetListId, m_nTargetSortColumn, false);
  m_strTargetPath = folder;
  m_targetPathEdit.text = folder;
}

// Walks down one name at a time: with the top item "A:", the path "A:\DIR\SUB" leaves "\DIR\SUB",
// so DIR is sought under the drive and SUB under DIR.
TreeItem CCopyDlg::FindTreeItemByPath(const FolderTree& tree, const std::string& path) const {
  const TreeItem root = tree.Root();
  if (root == kNoItem) return kNoItem;
  const std::string& rootText = tree.Text(root);
  // The first component is the drive and stands for the top item; a host drive's text holds slashes.
  std::string rest;
  if (path.compare(0, rootText.size(), rootText) == 0) rest = path.substr(rootText.size());
  else if (size_t cut = path.find(tree.Separator()); cut != std::string::npos) rest = path.substr(cut);
  TreeItem at = root;
  for (const std::string& name : SplitAt(rest, tree.Separator())) {
    // Only direct children: a folder that repeats its parent's name (A:\DIR\DIR) or a deeper namesake
    // must not stand in for the folder asked for.
    TreeItem next = kNoItem;
    for (TreeItem child : tree.Children(at))
      if (tree.Text(child) == name) {
        next = child;
        break;
      }
    // A missing folder yields the top item, which is how a refresh ends up on the drive after its
    // folder was deleted.
    if (next == kNoItem) return root;
    at = next;
  }
  return at;
}

// Searches depth first, start included, and returns the first item with that name at whatever
// depth.
TreeItem CCopyDlg::FindTreeChild(const FolderTree& tree, TreeItem start, const std::string& name) const {
  if (tree.Text(start) == name) return start;
  for (TreeItem child : tree.Children(start))
    if (TreeItem hit = FindTreeChild(tree, child, name); hit != kNoItem) return hit;
  return kNoItem;
}

void CCopyDlg::SortList(unsigned listId, int column, bool fromClick) {
  if (listId != kSourceListId && listId != kTargetListId) return;
  const bool isSource = listId == kSourceListId;
  // Rereads the list before sorting it. The refresh calls SortList again, but with fromClick
  // false, so the nesting ends there.
  if (fromClick) RefreshPanes(isSource, !isSource, true);
  CFileListCtrl& list = isSource ? m_sourceList : m_targetList;
  std::vector<ListRow> folders;
  std::vector<ListRow> files;
  SplitRows(list, folders, files);
  if (folders.empty() && files.empty()) return;
  (isSource ? m_nSourceSortColumn : m_nTargetSortColumn) = column;
  // The column has been stored by now, even one out of range; later refreshes then leave the rows
  // in name order.
  if (column < 0 || column > 4) return;
  const int side = isSource ? 0 : 1;
  const bool ascending = (fromClick ? g_nextSortDirection[side][column] : g_lastSortDirection[side][column]) == 1;
  // Folders have no size text, so they go by name when the size column is chosen.
  SortRows(folders, column == 1 ? 0 : column, ascending);
  SortRows(files, column, ascending);
  RefillList(list, folders, files, ascending);
  if (fromClick) {
    // A descending click stores 0 here and 1 as the next direction, so refreshes stay descending
    // until the user clicks again.
    g_lastSortDirection[side][column] = ascending ? 1 : 0;
    g_nextSortDirection[side][column] = ascending ? 0 : 1;
  }
  Changed();
}

void CCopyDlg::SplitRows(const CFileListCtrl& list, std::vector<ListRow>& folders, std::vector<ListRow>& files) {
  for (const ListRow& row : list.Rows()) {
    if (row.texts[0].empty()) continue;  // the up-one-level row
    (row.IsFolder() ? folders : files).push_back(row);
  }
}

void CCopyDlg::SortRows(std::vector<ListRow>& rows, int column, bool ascending) {
  if (rows.empty() || column < 0 || column > 4) return;
  // Each pass moves the last row in order to the end, so the next may stop one short. Cells that
  // cannot be compared break the consistent ordering std::sort requires, whereas this loop always
  // ends. Equal rows keep their places, as only a strict difference swaps.
  for (size_t end = rows.size(); end > 1; --end) {
    bool exchanged = false;
    for (size_t i = 0; i + 1 < end; ++i) {
      const int order = CompareCells(SortKey(rows[i], column), SortKey(rows[i + 1], column), column);
      if (order == kNotComparable) continue;
      if ((ascending && order > 0) || (!ascending && order < 0)) {
        std::swap(rows[i], rows[i + 1]);
        exchanged = true;
      }
    }
    if (!exchanged) break;
  }
}

void CCopyDlg::RefillList(CFileListCtrl& list, const std::vector<ListRow>& folders, const std::vector<ListRow>& files,
                          bool ascending) {
  if (folders.empty() && files.empty()) return;
  list.DeleteAllItems();
  // SplitRows left the up-one-level row out, so it has to be put back first.
  if (&list == &m_targetList) {
    ListRow up;
    up.image = kIconUpOneLevel;
    list.InsertRow(up);
  }
  auto put = [&list](const std::vector<ListRow>& rows, int image) {
    for (ListRow row : rows) {
      row.image = image;
      row.selected = false;
      for (std::string& text : row.texts)
        if (text.size() > 260) text.resize(260);
      list.InsertRow(row);
    }
  };
  // Descending order turns the groups round as well, with files above folders.
  if (ascending) {
    put(folders, kIconFolderClosed);
    put(files, kIconDocument);
  } else {
    put(files, kIconDocument);
    put(folders, kIconFolderClosed);
  }
}

// Works on rows not yet in a list and keeps folders on top, each group ascending by name.
void CCopyDlg::SortRowsFoldersFirst(std::vector<ListRow>& rows) {
  std::vector<ListRow> folders;
  std::vector<ListRow> files;
  for (const ListRow& row : rows) (row.IsFolder() ? folders : files).push_back(row);
  SortRows(folders, 0, true);
  SortRows(files, 0, true);
  rows = folders;
  rows.insert(rows.end(), files.begin(), files.end());
}

}  // namespace kesto::fenwa
