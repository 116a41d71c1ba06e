/*
 * Keeps a tree of server folders filled from an FTP session and turns clicks and keys into a
 * selection. Expand and Collapse rebuild an item's children through List, then call
 * OnChildrenReplaced so that the caret, the anchor and the pressed item let go of destroyed items.
 * A fill builds the root, opens one folder for each piece of the start path, and leaves the
 * derived tree to set the selection. Ranges and key steps run over VisibleItems, between the
 * anchor (the fixed end) and the caret (the moving one).
 */
#include "interchange/FtpBrowseTree.h"

#include <algorithm>
#include <cstdlib>

#include "interchange/FtpBrowse.h"
#include "platform/FtpSession.h"

namespace kesto {
namespace {

constexpr const char* kPlaceholderText = "1";

FtpTreeItem* AddChild(FtpTreeItem* parent, const std::string& text, int image) {
  auto child = std::make_unique<FtpTreeItem>();
  child->text = text;
  child->image = image;
  child->parent = parent;
  parent->children.push_back(std::move(child));
  return parent->children.back().get();
}

void AddPlaceholder(FtpTreeItem* folder) { AddChild(folder, kPlaceholderText, kFtpFolderImage); }

void CollectVisible(FtpTreeItem* item, std::vector<FtpTreeItem*>* out) {
  out->push_back(item);
  if (!item->expanded) return;
  for (const auto& child : item->children) CollectVisible(child.get(), out);
}

// Compares addresses and never reads through `item`, so it can be asked about a pointer whose item
// was already destroyed.
bool Holds(const FtpTreeItem* tree, const FtpTreeItem* item) {
  if (tree == item) return true;
  for (const auto& child : tree->children)
    if (Holds(child.get(), item)) return true;
  return false;
}

void Unselect(FtpTreeItem* item) {
  for (const auto& child : item->children) {
    child->selected = false;
    Unselect(child.get());
  }
}

FtpTreeItem* FindChild(FtpTreeItem* item, const std::string& text) {
  for (const auto& child : item->children)
    if (child->text == text) return child.get();
  return nullptr;
}

// "C/", with the start path's drive letter when it names one ("D" or "D/...").
std::string DriveRootText(const std::string& startPath) {
  std::string root = "C/";
  // "D/msgs" and "D" both give "D/", while "/msgs" and "msgs/day" keep "C/".
  if ((startPath.size() == 1 && startPath[0] != '/') || (startPath.size() > 1 && startPath[1] == '/'))
    root[0] = startPath[0];
  return root;
}

}  // namespace

void FtpTreeBase::DeleteAllItems() {
  m_root.reset();
  m_caret = nullptr;
  // With the root gone Contains is false for every pointer, so this also drops the multi-selection
  // tree's anchor and pressed item.
  OnChildrenReplaced(nullptr);
  Changed();
}

std::string FtpTreeBase::ServerPath(const FtpTreeItem* item) const {
  if (item == nullptr) return {};
  if (item == m_root.get()) return item->text;
  std::string path = item->text;
  for (const FtpTreeItem* up = item->parent; up != nullptr && up != m_root.get(); up = up->parent)
    path = up->text + "/" + path;
  // The root's text already ends in "/", so no separator is added: root "C/", then msgs, then day
  // gives "C/msgs/day".
  return m_root->text + path;
}

// The old children go before the server is asked, so a failed listing leaves the item with none.
// The caller must run OnChildrenReplaced afterwards, as pointers into the old children now dangle.
void FtpTreeBase::List(FtpTreeItem* item) {
  item->children.clear();
  m_listFailed = false;
  std::vector<FtpEntry> entries;
  if (m_connection == nullptr || !m_connection->ListFolder(ServerPath(item), &entries)) {
    m_listFailed = true;
    return;
  }
  // In name order: servers list in whatever order their disks keep.
  std::sort(entries.begin(), entries.end(), [](const FtpEntry& a, const FtpEntry& b) { return a.name < b.name; });
  for (const FtpEntry& entry : entries) {
    if (!IsSafeRemoteName(entry.name)) continue;  // never an item the server named outside its folder
    if (entry.folder) {
      AddPlaceholder(AddChild(item, entry.name, kFtpFolderImage));
    } else if (m_showFiles) {
      AddChild(item, entry.name, kFtpFileImage);
    }
  }
}

void FtpTreeBase::Expand(FtpTreeItem* item) {
  if (item == nullptr || !Contains(item)) return;
  List(item);
  item->expanded = true;
  OnChildrenReplaced(item);
  Changed();
}

// The folder is listed again although it closes, which gives it children to be expanded by next
// time. OnCollapsing comes first because List destroys the items it works on.
void FtpTreeBase::Collapse(FtpTreeItem* item) {
  if (item == nullptr || !Contains(item)) return;
  OnCollapsing(item);
  List(item);
  item->expanded = false;
  OnChildrenReplaced(item);
  Changed();
}

void FtpTreeBase::OnChildrenReplaced(FtpTreeItem* item) {
  if (m_caret != nullptr && !Contains(m_caret)) m_caret = item;
}

std::vector<FtpTreeItem*> FtpTreeBase::VisibleItems() const {
  std::vector<FtpTreeItem*> items;
  if (m_root) CollectVisible(m_root.get(), &items);
  return items;
}

bool FtpTreeBase::IsVisible(const FtpTreeItem* item) const {
  const std::vector<FtpTreeItem*> items = VisibleItems();
  return std::find(items.begin(), items.end(), item) != items.end();
}

bool FtpTreeBase::Contains(const FtpTreeItem* item) const { return item != nullptr && m_root && Holds(m_root.get(), item); }

// Each piece of the start path is looked up in the folder opened just before it, and the walk
// stops at the first name not found. A path that no longer exists in full therefore opens as far
// as it can be followed.
FtpTreeItem* FtpTreeBase::FillAndWalk(FtpSession* connection, const std::string& startPath, bool showFiles,
                                      bool driveRoot) {
  m_showFiles = showFiles;
  m_root.reset();
  m_caret = nullptr;
  OnChildrenReplaced(nullptr);
  m_connection = connection;
  m_root = std::make_unique<FtpTreeItem>();
  m_root->text = driveRoot ? DriveRootText(startPath) : "/";
  AddPlaceholder(m_root.get());
  Expand(m_root.get());
  m_linesAtRoot = m_root->HasChildren();
  FtpTreeItem* lastFolder = m_root.get();
  if (!m_linesAtRoot) return lastFolder;

  std::string path = startPath;
  // The drive letter is already in the root's text: "D/msgs" becomes "/msgs", whose empty first
  // piece is skipped below.
  if (driveRoot && path.size() > 1 && path[1] == '/') path.erase(0, 1);
  FtpTreeItem* current = m_root.get();
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    const std::string piece = path.substr(from, slash - from);
    from = slash + 1;
    if (piece.empty()) continue;
    FtpTreeItem* found = FindChild(current, piece);
    if (found == nullptr) break;
    // A folder just listed carries its placeholder, so an item without children is a file. The
    // result stays the folder that holds it.
    if (!found->HasChildren()) {
      found->bold = true;
      OnWalkReachedFile(found);
      break;
    }
    Expand(found);
    current = lastFolder = found;
  }
  return lastFolder;
}

// ---- the single-folder tree ----

void CFTPTreeCtrl::Fill(FtpSession* connection, const std::string& startPath, bool showFiles) {
  FtpTreeItem* last = FillAndWalk(connection, startPath, showFiles, driveRoot);
  SelectItem(last);
  Changed();
}

bool CFTPTreeCtrl::SelectItem(FtpTreeItem* item) {
  if (item == nullptr || item->IsFile() || !Contains(item)) return false;
  if (m_caret != nullptr) m_caret->selected = false;
  m_caret = item;
  item->selected = true;
  Changed();
  return true;
}

// ---- the multi-selection tree ----

void CTreeCtrlEx::InitFtpTree(FtpSession* connection, const std::string& startPath, bool showFiles,
                              const std::vector<std::string>& names) {
  FtpTreeItem* last = FillAndWalk(connection, startPath, showFiles, true);
  // Names are looked up only in the last folder opened, each match adding to the selection; the
  // last one in name order ends as caret and anchor. When none matches nothing stays selected, as
  // the walk's own selection was cleared.
  if (!names.empty()) {
    ClearSelection();
    for (const auto& child : last->children) {
      if (std::find(names.begin(), names.end(), child->text) == names.end()) continue;
      SetCaret(child.get(), true);
      m_anchor = child.get();
    }
  } else {
    SetCaret(last, true);
  }
  Changed();
}

void CTreeCtrlEx::OnWalkReachedFile(FtpTreeItem* item) { SetCaret(item, false); }

void CTreeCtrlEx::OnCollapsing(FtpTreeItem* item) { Unselect(item); }

// A click still waiting for the button's release is dropped with its item, so LeftButtonUp has
// nothing destroyed to act on.
void CTreeCtrlEx::OnChildrenReplaced(FtpTreeItem* item) {
  FtpTreeBase::OnChildrenReplaced(item);
  if (m_anchor != nullptr && !Contains(m_anchor)) m_anchor = nullptr;
  if (m_pressed != nullptr && !Contains(m_pressed)) {
    m_pressed = nullptr;
    m_deferredSelect = false;
  }
}

FtpTreeItem* CTreeCtrlEx::GetFirstSelectedItem() const {
  for (FtpTreeItem* item : VisibleItems())
    if (item->selected) return item;
  return nullptr;
}

FtpTreeItem* CTreeCtrlEx::GetNextSelectedItem(const FtpTreeItem* item) const {
  const std::vector<FtpTreeItem*> items = VisibleItems();
  auto at = std::find(items.begin(), items.end(), item);
  if (at == items.end()) return nullptr;
  for (++at; at != items.end(); ++at)
    if ((*at)->selected) return *at;
  return nullptr;
}

// One pass with a flag: whichever end comes first in display order opens the range and the other
// closes it, so the ends may be given in either order. With rows 0 to 5, from 4 and to 2, row 2
// sets the flag, 3 and 4 follow, and 0, 1 and 5 are unselected.
bool CTreeCtrlEx::SelectItems(FtpTreeItem* from, FtpTreeItem* to) {
  const std::vector<FtpTreeItem*> items = VisibleItems();
  const bool seen = std::find(items.begin(), items.end(), from) != items.end() ||
                    std::find(items.begin(), items.end(), to) != items.end();
  if (!seen) return false;
  bool inside = false;
  for (FtpTreeItem* item : items) {
    const bool end = item == from || item == to;
    if (end && !inside) {
      inside = true;
      item->selected = true;
      if (from == to) inside = false;
      continue;
    }
    item->selected = inside;
    if (end) inside = false;
  }
  m_caret = to;
  Changed();
  return true;
}

void CTreeCtrlEx::ClearSelection() {
  if (m_root) {
    m_root->selected = false;
    Unselect(m_root.get());
  }
}

// The caret moves like the control's own: the new caret is selected and the old one loses its state
// unless it is kept.
void CTreeCtrlEx::SetCaret(FtpTreeItem* item, bool keepPrevious) {
  if (item == nullptr) return;
  if (m_caret != nullptr && m_caret != item && !keepPrevious) m_caret->selected = false;
  m_caret = item;
  item->selected = true;
}

int CTreeCtrlEx::SelectedCount() const {
  int count = 0;
  for (FtpTreeItem* item : VisibleItems()) count += item->selected ? 1 : 0;
  return count;
}

// A single step past either end gives null, while a longer step is clamped: with 5 rows, row 3
// plus 10 gives row 4.
FtpTreeItem* CTreeCtrlEx::Neighbour(FtpTreeItem* item, int step) const {
  const std::vector<FtpTreeItem*> items = VisibleItems();
  auto at = std::find(items.begin(), items.end(), item);
  if (at == items.end() || items.empty()) return nullptr;
  const long index = long(at - items.begin()) + step;
  if (std::abs(step) == 1) return index < 0 || index >= long(items.size()) ? nullptr : items[size_t(index)];
  return items[size_t(std::clamp(index, 0L, long(items.size()) - 1))];
}

// Shift leaves the anchor alone, so repeated Shift clicks pivot on the same item; a plain click
// moves it, and Ctrl sets it only when there is none. The former caret is taken first because the
// branches below move it.
void CTreeCtrlEx::ClickSelect(FtpTreeItem* item, bool shift, bool ctrl) {
  FtpTreeItem* former = m_caret;
  if (shift) {
    SelectItems(m_anchor != nullptr ? m_anchor : m_caret, item);
  } else if (ctrl) {
    if (onSelChanging) onSelChanging(item);
    if (!item->selected) {
      SetCaret(item, true);
    } else {
      item->selected = false;
    }
    if (m_anchor == nullptr) m_anchor = item;
  } else {
    ClearSelection();
    SetCaret(item, false);
    m_anchor = item;
  }
  Changed();
  NotifyChanged(item, former);
}

void CTreeCtrlEx::LeftButtonDown(FtpTreeItem* item, Point point, bool shift, bool ctrl) {
  if (item == nullptr || !Contains(item)) return;
  m_pressed = item;
  m_pressPoint = point;
  if (!item->selected) {
    ClickSelect(item, shift, ctrl);
    return;
  }
  // A press on a selected item may start a drag of the whole selection: the click counts at release.
  m_deferredSelect = true;
  m_deferredShift = shift;
  m_deferredCtrl = ctrl;
}

void CTreeCtrlEx::LeftButtonUp() {
  if (m_deferredSelect && m_pressed != nullptr && Contains(m_pressed))
    ClickSelect(m_pressed, m_deferredShift, m_deferredCtrl);
  m_deferredSelect = false;
  m_pressed = nullptr;
}

// The move must exceed the distance on one axis: with 4, a move of 4 does nothing and 5 starts the
// drag. Dropping the deferred click keeps the whole selection for the drag, and clearing the
// pressed item lets one press start one drag.
void CTreeCtrlEx::MouseMove(Point point, int dragDistance) {
  if (m_pressed == nullptr) return;
  if (std::abs(point.x - m_pressPoint.x) <= dragDistance && std::abs(point.y - m_pressPoint.y) <= dragDistance)
    return;
  m_deferredSelect = false;
  FtpTreeItem* dragged = m_pressed;
  m_pressed = nullptr;
  if (onBeginDrag) onBeginDrag(dragged, point);
}

void CTreeCtrlEx::RightButtonDown(FtpTreeItem* item) {
  if (item == nullptr || !Contains(item) || SelectedCount() > 1) return;
  SetCaret(item, false);
  Changed();
}

bool CTreeCtrlEx::KeyDown(Key key, bool shift, int page) {
  const bool line = key == Key::Up || key == Key::Down;
  // A page is at least 2 rows because Neighbour takes a step of 1 for a line move, which it does
  // not clamp.
  const int step = line ? (key == Key::Up ? -1 : 1) : (key == Key::PageUp ? -std::max(page, 2) : std::max(page, 2));
  FtpTreeItem* former = m_caret;
  if (!shift) {
    if (SelectedCount() > 1) ClearSelection();
    if (FtpTreeItem* next = Neighbour(m_caret, step)) SetCaret(next, false);
    m_anchor = m_caret;
    Changed();
    return true;
  }
  FtpTreeItem* next = Neighbour(m_caret, step);
  if (line) {
    if (next == nullptr) return true;
    // Read before SetCaret changes the flags. Moving back into a range shrinks it: with anchor 2
    // and caret 4, Up finds rows 3 and 4 selected, and SetCaret alone unselects 4. Down then meets
    // an unselected row 4, so the range 2 to 4 is selected anew, which also restores row 3.
    const bool bothSelected = next->selected && former != nullptr && former->selected;
    SetCaret(next, false);
    if (!bothSelected) SelectItems(m_anchor != nullptr ? m_anchor : former, next);
    Changed();
    NotifyChanged(next, former);
    if (onKeyDown) onKeyDown(key);
    return true;
  }
  if (next != nullptr) SetCaret(next, false);
  SelectItems(m_anchor != nullptr ? m_anchor : former, m_caret);
  Changed();
  NotifyChanged(m_caret, former);
  m_anchor = m_caret;
  return true;
}

}  // namespace kesto
