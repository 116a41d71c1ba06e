#pragma once
// The report presentation of the asset browser as a plain model: one row per record, one column per
// record field. CListViewHeader keeps the sort state of each column (0 unsorted, 1 descending, 2
// ascending) with its arrow mark; CBrowserTextView keeps the rows in their sorted order, the selection
// lists collected on clicks and the Delete key, the current record, and the drag that starts when the
// button is held past the double-click time. The widget in browser/ui/ shows it in a tree view.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/BrowserIconTextList.h"

namespace kesto {

class CListViewHeader {
public:
  static constexpr int kMaxColumns = 20;
  enum Mark { kNoMark, kUpArrow, kDownArrow };

  // Every column unsorted but the first, which is ascending.
  void InitSortMarks(int columns);
  // A pressed column: the others lose their state, this one goes 2 -> 1 and 0 or 1 -> 2. The value
  // for the compare function: the state in the high 16 bits, the column in the low 16.
  uint32_t OnPressed(int column);
  int SortState(int column) const { return column >= 0 && column < kMaxColumns ? m_states[column] : 0; }
  // The down arrow for ascending, the up arrow for descending.
  Mark MarkOf(int column) const;

private:
  int m_states[kMaxColumns] = {};
};

// Descending when the high word of the packed sort value is 1.
inline bool SortDescending(uint32_t packed) { return (packed >> 16) == 1; }
inline int SortColumn(uint32_t packed) { return int(packed & 0xFFFF); }

class CBrowserTextView {
public:
  virtual ~CBrowserTextView() = default;

  // ---- what the kinds provide ----
  virtual std::vector<std::string> ColumnNames() const = 0;
  virtual int RecordCount() const = 0;
  virtual std::string CellText(int record, int column) const = 0;
  // Whether the record's file or font is there; `changed` tells whether that differs from the last test.
  virtual bool CheckItemStatus(int record, bool& changed) = 0;
  virtual int GetItemKey(int record) const = 0;
  // The kind's compare of two records; none: rows are never sorted.
  virtual bool HasCompare() const { return true; }
  virtual int Compare(int a, int b, int column) const;

  // ---- rows ----
  // After the record list changed: one row per record, sorted by the header's current column.
  void LoadItems();
  int RowCount() const { return int(m_rows.size()); }
  // The record index of a row, -1 outside.
  int RecordAt(int row) const { return row >= 0 && row < RowCount() ? m_rows[size_t(row)] : -1; }
  void Sort(uint32_t packed);
  // A click on a column header: its new state, then the sort.
  void OnColumnClick(int column);
  CListViewHeader& Header() { return m_header; }

  // ---- selection ----
  // A left press with the mouse-key flags; `selectedRows` the rows the view has selected after it, in
  // row order. Restarts the drag timer: its interval (double-click time + 20 ms) is returned.
  int OnLButtonDown(int flags, const std::vector<int>& selectedRows, int doubleClickMs);
  void OnLButtonUp() { m_timerRunning = false; }
  // True when "Load from database" runs.
  bool OnDoubleClick() {
    m_timerRunning = false;
    return true;
  }
  // The drag timer fired: the record to drag, or -1 (row under the kept point gone, button released,
  // record unavailable, or no timer running).
  int OnDragTimer(int rowUnderPoint, bool buttonDown);
  bool DragTimerRunning() const { return m_timerRunning; }
  // Delete with rows selected: every selected row is collected, a single one leaves the lists empty
  // (single-record mode); then the delete command.
  void OnDeleteKey(const std::vector<int>& selectedRows);
  void ClearSelection();
  const std::vector<int>& SelectedRecords() const { return m_selectedRecords; }
  const std::vector<int>& SelectedRows() const { return m_selectedRows; }
  int CurrentRecord() const { return m_current; }
  int SelectionMode() const { return m_mode; }
  // The records a command acts on: the collected ones, else the first selected row's.
  std::vector<int> CommandTargets(const std::vector<int>& selectedRows) const;

  std::function<void(UINT command)> onCommand;

private:
  void AddRow(int row);

  CListViewHeader m_header;
  std::vector<int> m_rows;
  std::vector<int> m_selectedRecords, m_selectedRows;
  int m_current = -1;
  int m_mode = 0;
  bool m_timerRunning = false;
  uint32_t m_sort = 0;
};

// The reports over the document's font styles, messages and pictures. Font and message availability is
// tested again on each paint from cached facts (the installed font families, the watcher's file states),
// never by a file-system call per row.
class CBrowserFontTextView : public CBrowserTextView {
public:
  void SetRecordList(const CFontStyleList* list) { m_list = list; LoadItems(); }
  std::vector<std::string> ColumnNames() const override;
  int RecordCount() const override { return m_list ? m_list->GetSize() : 0; }
  std::string CellText(int record, int column) const override;
  int Compare(int a, int b, int column) const override;
  bool CheckItemStatus(int record, bool& changed) override;
  int GetItemKey(int record) const override;

private:
  const CFontStyleList* m_list = nullptr;
  std::vector<int32_t> m_lastAvailability;
};

template <class List>
class CBrowserAssetTextView : public CBrowserTextView {
public:
  void SetRecordList(const List* list) { m_list = list; m_lastState.clear(); LoadItems(); }
  std::vector<std::string> ColumnNames() const override;
  int RecordCount() const override { return m_list ? m_list->GetSize() : 0; }
  std::string CellText(int record, int column) const override;
  bool CheckItemStatus(int record, bool& changed) override {
    const auto* r = m_list ? m_list->GetAt(record) : nullptr;
    changed = false;
    if (r == nullptr) return true;
    if (m_lastState.size() != size_t(RecordCount())) m_lastState.assign(size_t(RecordCount()), 0);
    changed = m_lastState[size_t(record)] != r->fileState;
    m_lastState[size_t(record)] = r->fileState;
    return r->fileState == FileExists;
  }
  int GetItemKey(int record) const override {
    const auto* r = m_list ? m_list->GetAt(record) : nullptr;
    return r ? r->id : -1;
  }
  int Compare(int a, int b, int column) const override;

private:
  const List* m_list = nullptr;
  std::vector<int32_t> m_lastState;
};
using CBrowserMessageTextView = CBrowserAssetTextView<CMessageList>;
using CBrowserBitmapTextView = CBrowserAssetTextView<CBitmapList>;

// The columns of the message and picture reports: "Title", "File", "Subject", "Comments", "Keywords",
// "Modified" (as "%m/%d/%Y") and "Author".
inline constexpr int kAssetModifiedColumn = 5;
std::vector<std::string> AssetColumnNames();
std::string AssetCellText(const AssetFileRecord& record, int column);
// The order of two rows by a column: -1, 0 or 1 (the texts without regard to case, the dates by time).
int CompareAssetRows(const AssetFileRecord& a, const AssetFileRecord& b, int column);

template <class List>
int CBrowserAssetTextView<List>::Compare(int a, int b, int column) const {
  const auto* left = m_list ? m_list->GetAt(a) : nullptr;
  const auto* right = m_list ? m_list->GetAt(b) : nullptr;
  if (left == nullptr || right == nullptr) return 0;
  return CompareAssetRows(*left, *right, column);
}

template <class List>
std::vector<std::string> CBrowserAssetTextView<List>::ColumnNames() const {
  return AssetColumnNames();
}

template <class List>
std::string CBrowserAssetTextView<List>::CellText(int record, int column) const {
  const auto* r = m_list ? m_list->GetAt(record) : nullptr;
  return r ? AssetCellText(*r, column) : std::string();
}

}  // namespace kesto
