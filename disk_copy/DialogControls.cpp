/*
 * Implements the dialog's controls as plain data, without calling a window. FolderTree keeps its
 * nodes in a map keyed by item number and their order in child lists, so a node and its entry in
 * the parent's list have to be added and removed together. Lookups of an unknown item give neutral
 * values instead of failing.
 */
#include "disk_copy/DialogControls.h"

#include <algorithm>
#include <strings.h>

namespace kesto::fenwa {

const std::array<const char*, CFileListCtrl::kColumns> CFileListCtrl::kHeaders = {"Name", "Size", "Date", "Time",
                                                                                   "Type"};

namespace {

const std::vector<TreeItem> kNoChildren;
const std::string kNoText;

// Case only breaks ties: abc comes before ABD, and ABC before abc.
bool SortsBefore(const std::string& a, const std::string& b) {
  const int folded = ::strcasecmp(a.c_str(), b.c_str());
  return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

TreeItem FolderTree::Insert(const std::string& text, int image, int selectedImage, TreeItem parent) {
  if (parent != kNoItem && !Exists(parent)) return kNoItem;
  // Numbers are not reused, even after DeleteAll, so an item remembered from before a deletion is
  // reported missing by Exists and cannot name a newer node.
  const TreeItem item = m_next++;
  m_items[item] = Node{text, image, selectedImage, false, parent, {}};
  std::vector<TreeItem>& siblings = parent == kNoItem ? m_top : m_items[parent].children;
  // Stops at the first sibling that sorts after the text, so an equal text goes behind those
  // already there.
  const auto at = std::find_if(siblings.begin(), siblings.end(),
                               [&](TreeItem other) { return SortsBefore(text, m_items[other].text); });
  siblings.insert(at, item);
  return item;
}

void FolderTree::DeleteAll() {
  m_items.clear();
  m_top.clear();
  m_selected = kNoItem;
  m_dropHighlight = kNoItem;
}

void FolderTree::Erase(TreeItem item) {
  // Erasing a child removes its node but leaves this list alone, so the loop can go on. The item's
  // own node has to go last, because it holds the list.
  for (TreeItem child : m_items[item].children) Erase(child);
  m_items.erase(item);
  if (m_selected == item) m_selected = kNoItem;
  if (m_dropHighlight == item) m_dropHighlight = kNoItem;
}

void FolderTree::DeleteChildren(TreeItem item) {
  if (!Exists(item)) return;
  const std::vector<TreeItem> children = m_items[item].children;
  for (TreeItem child : children) Erase(child);
  m_items[item].children.clear();
  // The selection moves up to the item when it lay below.
  if (m_selected == kNoItem) m_selected = item;
}

TreeItem FolderTree::Parent(TreeItem item) const { return Exists(item) ? m_items.at(item).parent : kNoItem; }

// kNoItem gives the top-level items. The reference points into the tree, so a caller that inserts
// or deletes among these items while looping must copy the list first.
const std::vector<TreeItem>& FolderTree::Children(TreeItem item) const {
  if (item == kNoItem) return m_top;
  return Exists(item) ? m_items.at(item).children : kNoChildren;
}

const std::string& FolderTree::Text(TreeItem item) const { return Exists(item) ? m_items.at(item).text : kNoText; }
int FolderTree::Image(TreeItem item) const { return Exists(item) ? m_items.at(item).image : 0; }
int FolderTree::SelectedImage(TreeItem item) const { return Exists(item) ? m_items.at(item).selectedImage : 0; }
bool FolderTree::IsExpanded(TreeItem item) const { return Exists(item) && m_items.at(item).expanded; }

void FolderTree::SetImages(TreeItem item, int image, int selectedImage) {
  if (!Exists(item)) return;
  m_items[item].image = image;
  m_items[item].selectedImage = selectedImage;
}

void FolderTree::SetExpanded(TreeItem item, bool expanded) {
  if (Exists(item)) m_items[item].expanded = expanded;
}

std::string FolderTree::Path(TreeItem item) const {
  std::vector<TreeItem> chain;
  for (TreeItem at = item; Exists(at); at = Parent(at)) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin() && (path.empty() || path.back() != m_separator)) path += m_separator;
    path += Text(*it);
  }
  return path;
}

int CFileListCtrl::OnTrack(int column, int width) {
  m_nTrackColumn = column;
  m_nTrackWidth = std::clamp(width, kMinWidth, kMaxWidth);
  // A width of 400 becomes 250 and one of 10 becomes 30. A column outside 0 to 4 is still recorded
  // as tracked, but changes no stored width.
  if (column >= 0 && column < kColumns) m_widths[size_t(column)] = m_nTrackWidth;
  return m_nTrackWidth;
}

void CFileListCtrl::SelectOnly(const std::vector<size_t>& rows) {
  for (ListRow& row : m_rows) row.selected = false;
  // Indexes past the end are ignored, and an empty list just clears the selection.
  for (size_t index : rows)
    if (index < m_rows.size()) m_rows[index].selected = true;
}

size_t CFileListCtrl::SelectedCount() const {
  return size_t(std::count_if(m_rows.begin(), m_rows.end(), [](const ListRow& row) { return row.selected; }));
}

const std::string& DriveCombo::SelectedText() const {
  // A selection of -1, or one left beyond a shortened list, reads as empty text.
  return selection >= 0 && size_t(selection) < items.size() ? items[size_t(selection)] : kNoText;
}

int DriveCombo::Find(const std::string& text) const {
  const auto found = std::find(items.begin(), items.end(), text);
  return found == items.end() ? -1 : int(found - items.begin());
}

}  // namespace kesto::fenwa
