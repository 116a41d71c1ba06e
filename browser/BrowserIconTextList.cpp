/*
 * Keeps the selection of a record list and builds its record menu, along with the text the rows
 * and menu lines show. A press goes through OnLButtonDown, which edits two parallel vectors, row
 * indexes and record keys; they must change together, so that one position in both means the same
 * row. m_state sums them up as none, one or several, and the Delete key and the menu go by it. The
 * current item is held apart, as a key instead of a row, and IsRowSelected weighs that key, the
 * click mode and the vectors together.
 */
#include "browser/BrowserIconTextList.h"

#include <algorithm>
#include <cstdio>

#include "browser/BrowserFontViews.h"
#include "browser/RecordDialogs.h"

namespace kesto {

// ---- the record menu ----

void CBrowserPopupMenu::AddInfoItem(const std::string& label, const std::string& value) {
  items.push_back({kCmdInfoLine, label + ": " + value, false, false});
}

void CBrowserPopupMenu::AddInfoItemInt(const std::string& label, int number) {
  AddInfoItem(label, std::to_string(number));
}

void CBrowserPopupMenu::AddSeparator() { items.push_back({kCmdInfoLine, {}, true, true}); }

// Switches every item with the id, and the information lines all share kCmdInfoLine, so that id
// would switch them together. Separators carry it too and are skipped.
void CBrowserPopupMenu::EnableById(UINT id, bool enabled) {
  for (Item& item : items)
    if (item.id == id && !item.separator) item.enabled = enabled;
}

void CBrowserPopupMenu::EnableByPosition(size_t position, bool enabled) {
  if (position < items.size()) items[position].enabled = enabled;
}

const CBrowserPopupMenu::Item* CBrowserPopupMenu::Find(UINT id) const {
  for (const Item& item : items)
    if (item.id == id && !item.separator) return &item;
  return nullptr;
}

// ---- the list ----

void CBrowserIconTextListBox::FillList() {
  // The current key and the click mode outlive the reload, so after a plain click the same record
  // is still drawn selected in whatever row it now has.
  m_selectedIndexes.clear();
  m_selectedKeys.clear();
  m_state = 0;
  m_anchor = -1;
  if (m_top < 0 || m_top >= RecordCount()) m_top = 0;
}

int CBrowserIconTextListBox::RowAt(int y) const {
  // Integer division rounds toward zero, so without this test y = -50 would give the top row. With
  // m_top at 2, y = 250 gives row 4.
  if (y < 0) return -1;
  const int row = m_top + y / kRowHeight;
  return row < RecordCount() ? row : -1;
}

bool CBrowserIconTextListBox::IsIndexSelected(int index) const {
  return std::find(m_selectedIndexes.begin(), m_selectedIndexes.end(), index) != m_selectedIndexes.end();
}

bool CBrowserIconTextListBox::IsRowSelected(int index) const {
  const int key = GetItemKey(index);
  // Key -1 means no record, so a row without one does not match a current key of -1.
  if ((m_clickMode == 0 || m_clickMode == kClickPlain) && key != -1 && key == m_currentKey) return true;
  if ((m_clickMode == kClickShift || m_clickMode == kClickCtrl) &&
      std::find(m_selectedKeys.begin(), m_selectedKeys.end(), key) != m_selectedKeys.end())
    return true;
  return IsIndexSelected(index);
}

void CBrowserIconTextListBox::InvalidateSelected() {
  for (int index : m_selectedIndexes) Invalidate(index);
}

void CBrowserIconTextListBox::ClearSelection() {
  // Must come before the clearing, because the rows to repaint are read from m_selectedIndexes.
  InvalidateSelected();
  m_selectedIndexes.clear();
  m_selectedKeys.clear();
  m_state = 0;
}

void CBrowserIconTextListBox::MakeCurrent(int row) {
  const int key = GetItemKey(row);
  if (key == m_currentKey) return;
  // Only a key is stored, so the row of the old current item has to be searched for, and that
  // before m_currentKey is replaced.
  for (int i = 0; i < RecordCount(); ++i)
    if (GetItemKey(i) == m_currentKey) Invalidate(i);
  m_currentKey = key;
  Invalidate(row);
}

void CBrowserIconTextListBox::BeginItemDrag(int flags, int row) {
  if (row < 0) return;
  MakeCurrent(row);
  if (flags == kClickPlain && IsItemAvailable(row) && onBeginDrag) onBeginDrag(row);
}

void CBrowserIconTextListBox::SelectOnly(int row) {
  m_clickMode = kClickPlain;
  m_anchor = row;
  m_selectedIndexes = {row};
  m_selectedKeys = {GetItemKey(row)};
  m_state = 3;
  Invalidate(row);
}

void CBrowserIconTextListBox::OnLButtonDown(int flags, int row) {
  if (flags == kClickPlain) {
    if (m_state != 0) ClearSelection();
    // onBeginDrag runs inside this call, ahead of SelectOnly: at that moment the selection vectors
    // are empty, while the current key is already that of the pressed row.
    BeginItemDrag(flags, row);
    if (row >= 0) SelectOnly(row);
  } else if (flags == kClickShift) {
    // With nothing to extend from, Shift selects as a plain press does and SelectOnly sets the
    // plain click mode. No drag starts, since the flags handed on are still those of Shift.
    if (m_state == 0 || m_selectedIndexes.empty()) {
      ClearSelection();
      BeginItemDrag(flags, row);
      if (row >= 0) SelectOnly(row);
    } else if (row >= 0) {
      // The last entry is the fixed end of the range; it has to be read before ClearSelection
      // empties the vector.
      const int start = m_selectedIndexes.back();
      ClearSelection();
      BeginItemDrag(flags, row);
      m_clickMode = kClickShift;
      if (start == row) {
        SelectOnly(row);
      } else {
        const int step = start > row ? 1 : -1;
        // Runs from the pressed row to the start and tests after adding, so both ends are included
        // and the start is stored last. With row 2 selected, Shift on 5 stores 5, 4, 3, 2; Shift
        // on 0 then starts from 2 again and stores 0, 1, 2.
        for (int i = row;; i += step) {
          m_selectedIndexes.push_back(i);
          m_selectedKeys.push_back(GetItemKey(i));
          Invalidate(i);
          if (i == start) break;
        }
        m_state = 4;
        m_anchor = start;
      }
    }
  } else if (flags == kClickCtrl && row >= 0) {
    m_clickMode = kClickCtrl;
    BeginItemDrag(flags, row);
    m_anchor = row;
    const auto at = std::find(m_selectedIndexes.begin(), m_selectedIndexes.end(), row);
    if (at != m_selectedIndexes.end()) {
      // The position is taken before erase invalidates the iterator, and the same slot is then
      // removed from the keys to keep the vectors parallel.
      const size_t pos = size_t(at - m_selectedIndexes.begin());
      m_selectedIndexes.erase(at);
      m_selectedKeys.erase(m_selectedKeys.begin() + std::ptrdiff_t(pos));
      Invalidate(row);
      m_anchor = -1;
      if (m_selectedIndexes.empty()) m_currentKey = -1;
    } else {
      m_selectedIndexes.push_back(row);
      m_selectedKeys.push_back(GetItemKey(row));
      Invalidate(row);
    }
    // Ctrl may add or remove, so the state is counted afresh: taking one of two rows away gives 3,
    // taking the last gives 0.
    m_state = m_selectedIndexes.empty() ? 0 : m_selectedIndexes.size() == 1 ? 3 : 4;
  }
  // A press below the last row clears everything.
  if (row < 0) {
    for (int i = 0; i < RecordCount(); ++i) Invalidate(i);
    m_selectedIndexes.clear();
    m_selectedKeys.clear();
    m_currentKey = -1;
    m_anchor = -1;
    m_state = 0;
  }
}

bool CBrowserIconTextListBox::OnDoubleClick(int row) const {
  if (m_clickMode == kClickShift || m_clickMode == kClickCtrl) return false;
  return row >= 0 && IsItemAvailable(row);
}

bool CBrowserIconTextListBox::OnDeleteKey() {
  if (m_state == 0 || !onCommand) return false;
  onCommand(kCmdDeleteRecord);
  return true;
}

bool CBrowserIconTextListBox::BuildRecordMenu(int row, CBrowserPopupMenu& menu) {
  if (m_menuActive || RecordCount() == 0) return false;
  // Moves only the current key; the selected rows and m_state stay as the last press left them.
  // Without a row the menu holds just the three commands.
  if (row >= 0) MakeCurrent(row);
  menu.items.clear();
  menu.AddCommand(kCmdEditRecord, "&Edit...");
  menu.AddCommand(kCmdDeleteRecord, "&Delete");
  menu.AddCommand(kCmdUpdateRecord, "Update");
  if (row >= 0) AddMenuItems(row, menu);
  if (m_state == 4) {
    for (UINT id : {kCmdEditRecord, kCmdUpdateRecord, kCmdUpdateThumbnail}) menu.EnableById(id, false);
    // Positions 0 to 2 are the commands above, so this range covers what the kind appended, such
    // as a font's separator and four information lines. Positions past the end are ignored, and
    // Delete stays enabled for several records.
    for (size_t position = 3; position <= 7; ++position) menu.EnableByPosition(position, false);
  }
  return true;
}

// ---- the kinds ----

std::string CBrowserFontIconTextList::GetCaption(int index) const {
  const FontStyleRecord* r = Record(index);
  return r ? r->styleName : std::string();
}

std::array<std::string, 6> CBrowserFontIconTextList::GetInfoLines(int index) const {
  const FontStyleRecord* r = Record(index);
  return r ? FontInfoLines(*r) : std::array<std::string, 6>{};
}

int CBrowserFontIconTextList::GetItemKey(int index) const {
  const FontStyleRecord* r = Record(index);
  return r ? r->id : -1;
}

const CDib* CBrowserFontIconTextList::GetThumbnail(int index) const {
  const FontStyleRecord* r = Record(index);
  // The pointer leads into the record, so it must not be kept longer than the record lives.
  return r && r->largeThumbnail.IsValid() ? &r->largeThumbnail : nullptr;
}

bool CBrowserFontIconTextList::IsItemAvailable(int index) const {
  const FontStyleRecord* r = Record(index);
  return !r || r->availability != FontMissing;
}

void CBrowserFontIconTextList::AddMenuItems(int index, CBrowserPopupMenu& menu) const {
  const FontStyleRecord* r = Record(index);
  if (r == nullptr) return;
  menu.AddSeparator();
  menu.AddInfoItem("Style Name", r->styleName);
  menu.AddInfoItem("Type Face", r->typeface);
  menu.AddInfoItem("Height", r->height);
  menu.AddInfoItem("Comments", r->comments.substr(0, 20));
}

std::array<std::string, 6> AssetInfoLines(const AssetFileRecord& r) {
  return {"Author: " + r.author, "Comments: " + r.comments, "Keywords: " + KeywordsForDisplay(r.keywords),
          "File: " + r.pathAndFile, "Subject: " + r.subject, "Last Modified: " + FormatListDate(r.lastModified)};
}

void AddAssetMenuLines(const AssetFileRecord& r, CBrowserPopupMenu& menu) {
  menu.AddSeparator();
  menu.AddInfoItem("Author", r.author);
  menu.AddInfoItem("File", r.pathAndFile);
  menu.AddInfoItem("Comments", r.comments.substr(0, 20));
  menu.AddInfoItem("Keywords", KeywordsForDisplay(r.keywords));
}

}  // namespace kesto
