/*
 * Keeps the order, selection and cell texts of the browser's text lists, apart from the window
 * that draws them. m_rows maps each displayed row to a record index, so sorting moves rows while
 * the records stay in place. A header click yields a packed column and direction, which Sort
 * applies and LoadItems applies again after a reload. Mouse and key handlers turn selected rows
 * into record indexes, which CommandTargets hands to commands. The font view and the asset
 * functions supply the texts and comparisons for their kinds.
 */
#include "browser/BrowserTextView.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "browser/RecordDialogs.h"

namespace kesto {

// ---- the header ----

void CListViewHeader::InitSortMarks(int columns) {
  // Column 0 starts in state 2, so the first press on it switches to 1, while any other column
  // starts at 2.
  for (int& state : m_states) state = 0;
  if (columns > 0) m_states[0] = 2;
}

// Answers the state in the upper 16 bits and the column in the lower. Column 3 gives 2 << 16 | 3 =
// 131075 on its first press and 65539 on the next. A column out of range changes nothing and
// answers 0.
uint32_t CListViewHeader::OnPressed(int column) {
  if (column < 0 || column >= kMaxColumns) return 0;
  // Only the pressed column may keep a mark; a column returned to later therefore starts at 2
  // again.
  for (int i = 0; i < kMaxColumns; ++i)
    if (i != column) m_states[i] = 0;
  m_states[column] = m_states[column] == 2 ? 1 : 2;
  return (uint32_t(m_states[column]) << 16) | uint32_t(column);
}

CListViewHeader::Mark CListViewHeader::MarkOf(int column) const {
  switch (SortState(column)) {
    case 1: return kUpArrow;
    case 2: return kDownArrow;
    default: return kNoMark;
  }
}

// ---- the view ----

int CBrowserTextView::Compare(int a, int b, int column) const {
  // Plain byte order, in which capitals come before small letters. The font view replaces it with
  // a comparison that ignores case.
  const std::string left = CellText(a, column), right = CellText(b, column);
  return left < right ? -1 : left > right ? 1 : 0;
}

void CBrowserTextView::LoadItems() {
  // The selection holds record indexes, which may mean other records after a reload, so it is
  // dropped before the rows are rebuilt.
  ClearSelection();
  m_current = -1;
  m_rows.resize(size_t(std::max(0, RecordCount())));
  // Rows start in record order, and the last chosen sort is then applied to them. Without a
  // comparison they stay that way.
  for (size_t i = 0; i < m_rows.size(); ++i) m_rows[i] = int(i);
  Sort(m_sort);
}

void CBrowserTextView::Sort(uint32_t packed) {
  m_sort = packed;
  if (!HasCompare()) return;
  const int column = SortColumn(packed);
  const bool descending = SortDescending(packed);
  // Being stable, the sort keeps equal rows in their present order: sorting by Style and then by
  // Typeface leaves the styles ordered within each typeface. Descending turns the comparison round
  // instead of reversing the result, so ties keep their order there too.
  std::stable_sort(m_rows.begin(), m_rows.end(), [&](int a, int b) {
    const int order = Compare(a, b, column);
    return descending ? order > 0 : order < 0;
  });
}

void CBrowserTextView::OnColumnClick(int column) {
  // The header mark changes even when the view has no comparison and the rows stay put.
  const uint32_t packed = m_header.OnPressed(column);
  if (HasCompare()) Sort(packed);
}

void CBrowserTextView::ClearSelection() {
  m_selectedRecords.clear();
  m_selectedRows.clear();
}

void CBrowserTextView::AddRow(int row) {
  // The row is noted even if it has no record, so the two selection lists can differ in length and
  // must not be paired by position. m_current ends on the last added row that has a record.
  m_selectedRows.push_back(row);
  const int record = RecordAt(row);
  if (record < 0) return;
  m_current = record;
  m_selectedRecords.push_back(record);
}

// Answers the delay in milliseconds for the drag timer. Click flags other than plain, Shift and
// Ctrl leave the selection unchanged unless no row is selected.
int CBrowserTextView::OnLButtonDown(int flags, const std::vector<int>& selectedRows, int doubleClickMs) {
  if (selectedRows.empty()) {
    ClearSelection();
  } else if (flags == kClickPlain) {
    ClearSelection();
    // A plain click selects one record, even if the list still reports several rows.
    AddRow(selectedRows.front());
    m_mode = flags;
  } else if (flags == kClickShift || flags == kClickCtrl) {
    ClearSelection();
    for (int row : selectedRows) AddRow(row);
    m_mode = flags;
  }
  m_timerRunning = true;
  // Slightly longer than a double click, 520 for 500, so a second click can arrive before the
  // press is taken for a drag.
  return doubleClickMs + 20;
}

// Answers the record to drag, or -1. The flag is cleared first, so one press starts at most one
// drag. A released button, a row without a record or a failed status check gives -1.
int CBrowserTextView::OnDragTimer(int rowUnderPoint, bool buttonDown) {
  if (!m_timerRunning) return -1;
  m_timerRunning = false;
  const int record = RecordAt(rowUnderPoint);
  if (record < 0 || !buttonDown) return -1;
  bool changed = false;
  return CheckItemStatus(record, changed) ? record : -1;
}

void CBrowserTextView::OnDeleteKey(const std::vector<int>& selectedRows) {
  if (selectedRows.empty()) return;
  ClearSelection();
  for (int row : selectedRows) AddRow(row);
  // A single record is not kept as a selection; m_current still names it, as ClearSelection does
  // not touch that.
  if (m_selectedRecords.size() <= 1) ClearSelection();
  if (onCommand) onCommand(kCmdDeleteRecord);
}

// The stored selection comes first. Failing that, the first selected row counts, if it has a
// record; an empty answer means there is nothing to act on.
std::vector<int> CBrowserTextView::CommandTargets(const std::vector<int>& selectedRows) const {
  if (!m_selectedRecords.empty()) return m_selectedRecords;
  if (!selectedRows.empty() && RecordAt(selectedRows.front()) >= 0) return {RecordAt(selectedRows.front())};
  return {};
}

// ---- the kinds ----

std::vector<std::string> CBrowserFontTextView::ColumnNames() const {
  return {"Typeface", "Style", "Height", "Edge Type", "Comments", "Keywords", "Modified", "Hot Key"};
}

std::string CBrowserFontTextView::CellText(int record, int column) const {
  const FontStyleRecord* r = m_list ? m_list->GetAt(record) : nullptr;
  if (r == nullptr) return {};
  // An RGB font shows a fixed typeface text and leaves height and edge blank.
  const bool rgb = r->rgbFontNumber != 0;
  switch (column) {
    case 0: return rgb ? std::string("Bitmap Font") : r->typeface;
    case 1: return r->styleName;
    case 2: return rgb ? std::string() : r->height;
    case 3: return rgb ? std::string() : r->edge;
    case 4: return r->comments;
    case 5: return KeywordsForDisplay(r->keywords);
    case 6: return FormatListDate(r->lastModified);
    case 7: return r->hotKey;
    default: return {};
  }
}

int CBrowserFontTextView::Compare(int a, int b, int column) const {
  const FontStyleRecord* left = m_list ? m_list->GetAt(a) : nullptr;
  const FontStyleRecord* right = m_list ? m_list->GetAt(b) : nullptr;
  if (left == nullptr || right == nullptr) return 0;
  // Heights compare as numbers and dates as times; the other columns as texts, ignoring case.
  const auto order = [](auto x, auto y) { return x > y ? 1 : x < y ? -1 : 0; };
  // As texts "12" would come before "9". The blank height of an RGB font reads as 0.
  if (column == 2) return order(std::atoi(CellText(a, 2).c_str()), std::atoi(CellText(b, 2).c_str()));
  if (column == 6) return order(left->lastModified, right->lastModified);
  return strcasecmp(CellText(a, column).c_str(), CellText(b, column).c_str());
}

// True when the record may be used; only a missing font answers false. changed tells whether the
// result differs from the one last remembered for this index.
bool CBrowserFontTextView::CheckItemStatus(int record, bool& changed) {
  FontStyleRecord* r = m_list ? m_list->GetAt(record) : nullptr;
  changed = false;
  if (r == nullptr) return true;
  // A different record count makes the remembered results useless, so all start again as not
  // checked.
  if (m_lastAvailability.size() != size_t(RecordCount())) m_lastAvailability.assign(size_t(RecordCount()), FontNotChecked);
  // The installed families are read once; a style is tested against them, not against the disk.
  const int32_t now = CheckFontAvailable(*r);
  changed = m_lastAvailability[size_t(record)] != now;
  m_lastAvailability[size_t(record)] = now;
  return now != FontMissing;
}

int CBrowserFontTextView::GetItemKey(int record) const {
  const FontStyleRecord* r = m_list ? m_list->GetAt(record) : nullptr;
  return r ? r->id : -1;
}

// The order has to match the cases of AssetCellText and kAssetModifiedColumn.
std::vector<std::string> AssetColumnNames() {
  return {"Title", "File", "Subject", "Comments", "Keywords", "Modified", "Author"};
}

std::string AssetCellText(const AssetFileRecord& r, int column) {
  switch (column) {
    case 0: return r.title;
    case 1: return r.pathAndFile;
    case 2: return r.subject;
    case 3: return r.comments;
    case 4: return KeywordsForDisplay(r.keywords);
    case 5: return FormatListDate(r.lastModified);
    case 6: return r.author;
    default: return {};
  }
}

int CompareAssetRows(const AssetFileRecord& a, const AssetFileRecord& b, int column) {
  // The date column compares the times both ways (a "later or not" answer alone cannot order rows);
  // the others compare their texts without regard to case.
  if (column == kAssetModifiedColumn) return a.lastModified < b.lastModified ? -1 : a.lastModified > b.lastModified ? 1 : 0;
  // Only the sign of the result counts, as in Sort.
  return strcasecmp(AssetCellText(a, column).c_str(), AssetCellText(b, column).c_str());
}

}  // namespace kesto
