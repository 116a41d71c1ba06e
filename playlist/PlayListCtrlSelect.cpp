// The grid's selection and navigation: the selected flag of each field, whole-line mode, clicks by
// column kind, Shift-drag selection, the right-button menu and the keys.
#include <algorithm>
#include <cctype>

#include "platform/CommandTarget.h"
#include "platform/InputState.h"
#include "playlist/PlayListCtrl.h"

namespace kesto {

// The table is built once and handed out by const reference. BuildPopupMenu works on its own copy,
// so texts and enabled states changed for one popup don't carry over to the next.
const std::vector<PlayListMenuItem>& PlayListPopupMenuItems() {
  static const std::vector<PlayListMenuItem> items{
      {plcmd::kUndo, "&Undo\tCtrl+Z"},        {plcmd::kCut, "Cu&t\tCtrl+X"},
      {plcmd::kCopy, "&Copy\tCtrl+C"},        {plcmd::kPaste, "&Paste\tCtrl+V"},
      {plcmd::kDelete, "&Delete\tDel"},       {plcmd::kInsert, "&Insert\tIns"},
      {plcmd::kApply, "&Apply\tCtrl+A"},      {plcmd::kAddOffset, "Add &Offset\tCtrl+0"},
      {plcmd::kSwap, "&Swap\tCtrl+S"},        {plcmd::kEffectProperties, "&Effect Properties"},
      {plcmd::kSetAsDefault, "Set As De&fault"},
  };
  return items;
}

// A row without a line or an index without a column counts as disabled, so callers can pass a
// target that points nowhere.
bool CPlayListCtrl::IsCellEnabled(int32_t row, int32_t columnIndex) const {
  const CPlayListLine* line = GetLineAt(row);
  const ColumnInfo* column = GetColumn(columnIndex);
  return line && column && line->IsEnabled(column->id) != 0;
}

// Takes a column id, while SetSelection takes a column index. It sets the flag without repainting,
// so the caller has to invalidate the row.
void CPlayListCtrl::SetFieldSelected(int32_t row, int32_t columnId, bool selected) {
  CPlayListLine* line = GetLineAt(row);
  CPlayListField::Flags* flags = nullptr;
  if (!line || !line->GetFieldFlags(columnId, &flags)) return;
  flags->selected = selected ? 1 : 0;
}

// Works on rows first up to but not including end, clamped to the list: -1 to 3 touches rows 0, 1
// and 2. A columnIndex of -1 means every column.
void CPlayListCtrl::SetSelection(int32_t first, int32_t end, bool selected, int32_t columnIndex) {
  const int32_t count = GetLineCount();
  first = std::max(first, 0);
  end = std::min(end, count);
  for (int32_t row = first; row < end; ++row) {
    CPlayListLine* line = GetLineAt(row);
    bool changed = false;
    for (size_t c = 0; c < m_columns.size(); ++c) {
      if (columnIndex != -1 && int32_t(c) != columnIndex) continue;
      CPlayListField::Flags* flags = nullptr;
      if (!line->GetFieldFlags(m_columns[c]->id, &flags)) continue;
      const int32_t value = selected ? 1 : 0;
      // Only a real change marks the row, so clearing the whole list repaints just the rows that
      // had something selected.
      if (flags->selected != value) {
        flags->selected = value;
        changed = true;
      }
    }
    if (changed) InvalidateRow(row);
  }
}

// The span runs between the focus cell and the target cell, in either direction. The argument only
// separates whole lines (-1) from a block of cells.
void CPlayListCtrl::SelectRange(int32_t columnIndex) {
  const int32_t count = GetLineCount();
  const int32_t low = std::min(m_focusRow, m_targetRow);
  const int32_t high = std::max(m_focusRow, m_targetRow);
  SetSelection(0, count, false, -1);
  // A negative focus or target row means there is no span. The old selection is already gone by
  // then, so nothing stays selected.
  if (low < 0) return;
  if (columnIndex == -1) {
    SetSelection(low, high + 1, true, -1);
    return;
  }
  const ColumnInfo* focus = GetColumn(m_focusColumn);
  const ColumnInfo* target = GetColumn(m_targetColumn);
  // A span that starts in the line column and ends in another one becomes a whole-line selection,
  // and the target column is pulled back to the focus column to match.
  if (focus && target && focus->kind == kColumnLine && target->kind != kColumnLine) {
    m_wholeLine = true;
    m_targetColumn = m_focusColumn;
    SetSelection(low, high + 1, true, -1);
    return;
  }
  // With focus at row 7, column 4 and target at row 5, column 2, this selects columns 2 to 4 in
  // rows 5 to 7. The + 1 is there because SetSelection leaves out its end row.
  const int32_t first = std::min(m_focusColumn, m_targetColumn);
  const int32_t last = std::max(m_focusColumn, m_targetColumn);
  for (int32_t c = first; c <= last; ++c) SetSelection(low, high + 1, true, c);
}

void CPlayListCtrl::SelectColumn(int32_t columnIndex) {
  const ColumnInfo* column = GetColumn(columnIndex);
  if (!column) return;
  const int32_t count = GetLineCount();
  SetSelection(0, count, false, -1);
  if (column->kind == kColumnLine) m_wholeLine = true;
  // Once whole-line mode is on, the column asked for no longer matters and every field of every
  // line is selected.
  SetSelection(0, count, true, m_wholeLine ? -1 : columnIndex);
  SetTargetCell(m_view->TopIndex(), columnIndex);
  UpdateFocus();
}

int32_t CPlayListCtrl::CountSelectedLines() const {
  // A line counts as selected by its field in the line column alone. The id plcol::kLine stands in
  // when no column of that kind is set up.
  const int32_t lineColumn = [this] {
    for (const auto& column : m_columns) {
      if (column->kind == kColumnLine) return column->id;
    }
    return int32_t(plcol::kLine);
  }();
  // A std::mutex can't be locked twice by one thread, so this must not be called with m_linesLock
  // already held.
  std::lock_guard<std::mutex> lock(m_linesLock);
  int32_t n = 0;
  for (const auto& line : m_lines) n += line->IsSelected(lineColumn) ? 1 : 0;
  return n;
}

// Counts fields, not lines: two selected fields in one line give 2. CellAction relies on this to
// tell whether a clicked cell is the only one selected.
int32_t CPlayListCtrl::CountSelectedCells() const {
  std::lock_guard<std::mutex> lock(m_linesLock);
  int32_t n = 0;
  for (const auto& line : m_lines) {
    for (const auto& column : m_columns) n += line->IsSelected(column->id) ? 1 : 0;
  }
  return n;
}

// What a click (or a key that activates a cell) does, by the column's kind.
void CPlayListCtrl::CellAction(const Hit& hit, UINT flags) {
  const ColumnInfo* column = GetColumn(hit.columnIndex);
  CPlayListLine* line = GetLineAt(hit.row);
  if (!column || !line) return;
  const bool shift = (flags & plkey::kMouseShift) != 0;
  const bool control = (flags & plkey::kMouseControl) != 0;
  const int32_t id = column->id;
  switch (column->kind) {
    case kColumnLine: {
      // Entering whole-line mode drops the cell selection first, so single cells and whole lines
      // are not mixed. The cell kinds below do the reverse when they leave the mode.
      if (!m_wholeLine) {
        SetAllSelection(false);
        Invalidate(nullptr);
        m_wholeLine = true;
      }
      if (shift) {
        SelectRange(-1);
      } else if (control) {
        line->SetSelected(!line->IsSelected(id));
      } else {
        SetAllSelection(false);
        Invalidate(nullptr);
        line->SetSelected(true);
      }
      InvalidateRow(hit.row);
      m_view->TakeFocus();
      break;
    }
    case kColumnChoice: {
      if (m_wholeLine) {
        m_wholeLine = false;
        SetSelection(0, GetLineCount(), false, -1);
      }
      if (shift) {
        m_view->TakeFocus();
        SelectRange(hit.columnIndex);
        break;
      }
      // The first click on a choice cell only selects it. A Control click on a selected cell takes
      // it out again, and a plain click on a selected cell may move its choice on.
      if (!line->IsSelected(id)) {
        if (!control) SetSelection(0, GetLineCount(), false, -1);
        SetFieldSelected(hit.row, id, true);
        m_view->TakeFocus();
      } else if (control) {
        SetFieldSelected(hit.row, id, false);
      } else {
        // The count has to be taken before the selection is cleared. If this was the only selected
        // cell, its text "A" among A, B, C becomes "B". If three cells were selected, the click
        // just narrows the selection to this one and leaves the text alone.
        const int32_t selected = CountSelectedCells();
        SetSelection(0, GetLineCount(), false, -1);
        if (selected == 1) {
          const std::string current = line->FieldText(id);
          SetChoice(hit.row, hit.columnIndex, id == plcol::kEffect ? current : NextChoice(current, hit.columnIndex));
        }
        m_view->TakeFocus();
        SetFieldSelected(hit.row, id, true);
      }
      InvalidateRow(hit.row);
      break;
    }
    case kColumnText: {
      if (m_wholeLine) {
        m_wholeLine = false;
        SetSelection(0, GetLineCount(), false, -1);
      }
      if (shift) {
        m_view->TakeFocus();
        SelectRange(hit.columnIndex);
        break;
      }
      if (!control) SetSelection(0, GetLineCount(), false, -1);
      SetFieldSelected(hit.row, id, true);
      m_view->TakeFocus();
      if (control) {
        SetFieldSelected(hit.row, id, false);
      } else {
        // The editor is opened with the selection cleared, and the field's flag is set only after
        // OpenEditor returns.
        SetSelection(0, GetLineCount(), false, -1);
        m_view->OpenEditor(hit.row, hit.columnIndex, hit.cell);
        SetFieldSelected(hit.row, id, true);
      }
      InvalidateRow(hit.row);
      break;
    }
    default:
      break;  // custom columns take no clicks
  }
}

// Returns false only when the point hits no cell. A disabled cell swallows the click: the result
// is true, but neither selection nor target changes.
bool CPlayListCtrl::OnCellClick(UINT flags, POINT point) {
  Hit hit;
  if (!HitTest(point, &hit)) return false;
  if (!IsCellEnabled(hit.row, hit.columnIndex)) return true;
  CellAction(hit, flags);
  if (!m_redrawHeld) m_view->UpdateWindow();
  // Shift starts a drag and leaves the target row alone, Control moves only the take line, and a
  // plain click moves the target row. This happens after CellAction, which therefore still sees
  // the previous target.
  if (flags & plkey::kMouseShift) {
    if (!m_dragSelect) {
      m_dragSelect = true;
      m_lastDrag = hit.cell;
    }
  } else if (flags & plkey::kMouseControl) {
    m_takeLine = hit.row;
    ScrollToLine(hit.row);
    UpdateFocus();
  } else {
    SetTargetRow(hit.row);
  }
  return true;
}

void CPlayListCtrl::OnMouseMove(UINT flags, POINT point) {
  if (!m_dragSelect || !(flags & plkey::kMouseShift)) return;
  Hit hit;
  if (!HitTest(point, &hit) || !IsCellEnabled(hit.row, hit.columnIndex)) return;
  const RECT& c = hit.cell;
  // Many moves arrive while the pointer stays in one cell. Comparing rectangles lets CellAction
  // run once per cell entered instead of rebuilding the range each time.
  if (c.left == m_lastDrag.left && c.top == m_lastDrag.top && c.right == m_lastDrag.right && c.bottom == m_lastDrag.bottom)
    return;
  m_lastDrag = c;
  CellAction(hit, flags);
  if (!m_redrawHeld) m_view->UpdateWindow();
}

// m_lastDrag may keep its old value, because OnCellClick sets it again when the next drag starts.
void CPlayListCtrl::OnLButtonUp() { m_dragSelect = false; }

std::vector<PlayListMenuItem> CPlayListCtrl::BuildPopupMenu() {
  std::vector<PlayListMenuItem> items = PlayListPopupMenuItems();
  for (PlayListMenuItem& item : items) {
    // cmd lives on the stack for one pass, so the receiver must fill it in before SendNotify
    // returns and must not keep the pointer.
    CCmdUI cmd(item.id);
    SendNotify(plmsg::kMenuCommandUi, 0, reinterpret_cast<LPARAM>(&cmd));
    item.enabled = cmd.enabled;
    if (cmd.text) item.text = *cmd.text;
  }
  return items;
}

// Returns the command sent, or 0 when nothing was sent, which includes a chosen item that is
// disabled.
UINT CPlayListCtrl::OnRightButton(POINT point) {
  const std::vector<PlayListMenuItem> items = BuildPopupMenu();
  const UINT chosen = m_view->TrackPopupMenu(items, point);
  if (chosen == 0) return 0;
  for (const PlayListMenuItem& item : items) {
    if (item.id == chosen && item.enabled) {
      SendNotify(WM_COMMAND, chosen, 0);
      return chosen;
    }
  }
  return 0;
}

std::string CPlayListCtrl::NextChoice(const std::string& text, int32_t columnIndex) const {
  const ColumnInfo* column = GetColumn(columnIndex);
  if (!column || column->choices.empty()) return text;
  const auto& choices = column->choices;
  for (size_t i = 0; i < choices.size(); ++i) {
    // The effect column matches when the text contains a choice, other columns need equal text.
    // Empty choices are skipped because find would report an empty string in any text.
    const bool match = column->id == plcol::kEffect ? (!choices[i].empty() && text.find(choices[i]) != std::string::npos)
                                                    : text == choices[i];
    // The modulo wraps the end around: with A, B, C, "B" gives "C" and "C" gives "A". Text that
    // matches nothing starts over at "A".
    if (match) return choices[(i + 1) % choices.size()];
  }
  return choices.front();
}

// Finds the next row where used lines turn to unused or back. With rows 0 to 2 used, 3 and 4 empty
// and 5 used, row 0 leads to 3 and row 3 to 5. A control text of END, in any case, stops the scan
// even inside a block, and without a boundary the last row is returned.
int32_t CPlayListCtrl::FindNextBlockBoundary(int32_t row) const {
  const int32_t count = GetLineCount();
  if (count == 0) return -1;
  auto used = [this](int32_t r) {
    const CPlayListLine* line = GetLineAt(r);
    return line && (!line->FieldText(plcol::kControl).empty() || !line->FieldText(plcol::kEffect).empty() ||
                    !line->FieldText(plcol::kFileName).empty());
  };
  const bool fromUsed = used(row);
  for (int32_t r = row + 1; r < count; ++r) {
    std::string control = GetLineAt(r)->FieldText(plcol::kControl);
    // The unsigned char parameter matters: toupper is undefined for negative char values.
    std::transform(control.begin(), control.end(), control.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (control == "END") return r;
    if (used(r) != fromUsed) return r;
  }
  return count - 1;
}

bool CPlayListCtrl::MoveByKey(int key, bool control) {
  const int32_t count = GetLineCount();
  if (count == 0) return false;
  // Moves wrap around the list: among 20 lines, page up from 2 gives 17 and page down from 18
  // gives 3. Up from the first line wraps only without Control.
  auto step = [&](int32_t value) -> int32_t {
    switch (key) {
      case plkey::kPageUp:
        value -= 5;
        return value < 0 ? value + count : value;
      case plkey::kPageDown:
        value += 5;
        return value >= count ? value - count : value;
      case plkey::kHome:
        return 0;
      case plkey::kEnd:
        return FindNextBlockBoundary(value);
      case plkey::kUp:
        if (value - 1 < 0) return control ? 0 : count - 1;
        return value - 1;
      case plkey::kDown:
        return value + 1 >= count ? 0 : value + 1;
      default:
        return value;
    }
  };
  switch (key) {
    case plkey::kPageUp: case plkey::kPageDown: case plkey::kHome: case plkey::kEnd: case plkey::kUp: case plkey::kDown:
      break;
    default:
      return false;
  }
  if (control) {
    // In a list shorter than five lines one wrap can still fall outside: page up from 1 of 3 gives
    // -1, which the clamp turns into 0.
    SetTakeLine(std::clamp(step(m_takeLine), 0, count - 1));
    return true;
  }
  const int32_t original = m_targetRow;
  int32_t row = std::clamp(m_targetRow, 0, count - 1);
  // Repeats the step to pass over rows whose cell in the target column is disabled, at most once
  // per line so that it ends. Home yields row 0 on each try, so a disabled first row makes the
  // move fail.
  for (int32_t tries = 0; tries < count; ++tries) {
    row = step(row);
    if (IsCellEnabled(row, m_targetColumn)) {
      m_targetRow = row;
      return true;
    }
  }
  m_targetRow = original;
  return false;
}

// Acts like a click without modifiers, so arriving on a text cell by key opens its editor.
void CPlayListCtrl::ActivateTargetCell() {
  Hit hit;
  if (GetTargetCell(&hit) && IsCellEnabled(hit.row, hit.columnIndex)) {
    CellAction(hit, 0);
  } else {
    SetSelection(0, GetLineCount(), false, -1);
  }
  ScrollToLine(m_targetRow);
  UpdateFocus();
}

void CPlayListCtrl::OnKey(int key) {
  const bool shift = IsKeyDown(plkey::kShift);
  const bool control = IsKeyDown(plkey::kControl);
  const int32_t columns = GetColumnCount();
  if (columns == 0) return;
  if ((key == plkey::kTab && !shift) || key == plkey::kRight) {
    int32_t c = m_targetColumn;
    // Going right, columns 5 and 6 both lead to 8, and going left, 7 and 8 lead back to 5. These
    // are fixed column indexes, so reordering the columns means changing both places.
    c = (c == 5 || c == 6) ? 8 : c + 1;
    if (c >= columns) c = 0;
    m_targetColumn = c;
    UpdateFocus();
    return;
  }
  if ((key == plkey::kTab && shift) || key == plkey::kLeft) {
    int32_t c = m_targetColumn;
    c = (c == 7 || c == 8) ? 5 : c - 1;
    if (c < 0 || c >= columns) c = columns - 1;
    m_targetColumn = c;
    UpdateFocus();
    return;
  }
  if (key == plkey::kSpace) return;
  switch (key) {
    case plkey::kPageUp: case plkey::kPageDown: case plkey::kHome: case plkey::kEnd: case plkey::kUp: case plkey::kDown:
      if (control) {
        MoveByKey(key, true);
        return;
      }
      // The cell is activated only if the target found a row; otherwise the selection stays as it
      // was.
      if (MoveByKey(key, false)) ActivateTargetCell();
      return;
    default:
      break;
  }
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
  if (!letter) return;
  const char upper = char(std::toupper(key));
  const ColumnInfo* column = GetColumn(m_targetColumn);
  CPlayListLine* line = GetLineAt(m_targetRow);
  if (!column || !line) return;
  if (column->kind == kColumnChoice) {
    if (!line->IsEnabled(column->id)) return;
    const std::string current = line->FieldText(column->id);
    for (const std::string& choice : column->choices) {
      // Picks the first choice with that initial that differs from the present text. With "Cut"
      // and "Copy", pressing C on "Cut" gives "Copy" and pressing it again gives "Cut".
      if (!choice.empty() && std::toupper(static_cast<unsigned char>(choice[0])) == upper && choice != current) {
        SetChoice(m_targetRow, m_targetColumn, choice);
        return;
      }
    }
    return;
  }
  ActivateTargetCell();
}

void CPlayListCtrl::OnEditorEnter() {
  Hit target;
  if (!GetTargetCell(&target)) return;
  const int32_t height = m_view->ItemHeight();
  const RECT below{target.cell.left, target.cell.top + height, target.cell.right, target.cell.bottom + height};
  SetTargetCell(target.row, target.columnIndex);
  // Simulates a plain click one row down, two pixels inside the lower right corner. A cell from 40
  // to 60 with height 20 is clicked at y 78. If no cell lies there, OnCellClick returns false and
  // the target stays on the edited row.
  OnCellClick(0, POINT{below.right - 2, below.bottom - 2});
}

}  // namespace kesto
