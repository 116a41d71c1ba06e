/*
 * Runs a grid of playlist lines: it lays out columns, finds the cell under a point, moves focus
 * and take line, flashes rows and describes a row's cells for painting. Requests arrive through
 * hub handlers or direct calls; a cell edit passes through ChangeCell, which records undo, stores
 * the text, notifies the owner and invalidates the row. Lines and m_groups are changed together,
 * and RefreshGroups then copies the numbering into the lines. The target cell is where the focus
 * goes at the next UpdateFocus. One lock guards the line list and another, recursive, the flashes
 * and their timers.
 */
#include "playlist/PlayListCtrl.h"

#include <algorithm>
#include <chrono>

#include "playlist/PlayListHost.h"
#include "playlist/PlayListTimeCode.h"

namespace kesto {
namespace {

// The window the grid lives in when no view is set: no rows shown, no timers.
class DetachedGridView : public IPlayListGridView {
public:
  int32_t ItemHeight() const override { return PlayListHost().GetPlaylistLineHeight(); }
  RECT ClientRect() const override { return RECT{0, 0, 0, 0}; }
  // The top row is remembered even without a window, so row positions still follow ScrollToLine.
  int32_t TopIndex() const override { return m_top; }
  void SetTopIndex(int32_t row) override { m_top = row; }
  void Invalidate(const RECT*) override {}
  void UpdateWindow() override {}
  void SetTimer(UINT, UINT) override {}
  void KillTimer(UINT) override {}
  DWORD TickCount() const override {
    using namespace std::chrono;
    // The cut to 32 bits wraps after about 49.7 days, so times are compared by their difference.
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }

private:
  int32_t m_top = 0;
};
DetachedGridView g_detachedView;

constexpr DWORD kSweepPeriodMs = 1000;

}  // namespace

// The detached view stands in from the start, so m_view can be used without a null test. Without a
// hub there is no receiver and notifications return 0.
CPlayListCtrl::CPlayListCtrl(MessageHub* hub) : m_hub(hub), m_undo(hub), m_view(&g_detachedView) {
  if (m_hub) {
    m_receiver = m_hub->AddReceiver("PlayListCtrl");
    InstallHandlers();
  }
}

CPlayListCtrl::~CPlayListCtrl() {
  // The handlers capture this, so the receiver leaves the hub before the members they use are torn
  // down.
  if (m_hub && m_receiver) m_hub->RemoveReceiver(m_receiver);
  m_undo.SetNotifyWindow(0);
  SetCopiedEffects(nullptr, nullptr);
  std::lock_guard<std::recursive_mutex> lock(m_flashLock);
  // With this flag set SweepLocked returns at once, so a late tick removes nothing during the
  // teardown.
  m_sweeping = true;
  for (auto& [id, use] : m_timers) m_view->KillTimer(use.id);
  if (m_steadySweepArmed) m_view->KillTimer(kSteadySweepTimer);
  m_flash.clear();
  m_timers.clear();
  m_periods.clear();
  m_phases.clear();
}

void CPlayListCtrl::SetView(IPlayListGridView* view) { m_view = view ? view : &g_detachedView; }

void CPlayListCtrl::InstallHandlers() {
  m_hub->SetHandler(m_receiver, plmsg::kCellChanged, [this](Message& m) -> LRESULT {
    // The text comes in the message's block or, failing that, as a string pointer in lParam; with
    // neither the cell is emptied. The low word is the row and the high word the column id:
    // 0x00050002 sets field 5 of row 2.
    const std::string* text = m.block.Get<std::string>();
    if (!text && m.lParam != 0) text = reinterpret_cast<const std::string*>(m.lParam);
    SetCellText(int32_t(m.wParam & 0xFFFF), int32_t((m.wParam >> 16) & 0xFFFF), text ? *text : std::string());
    return 0;
  });
  m_hub->SetHandler(m_receiver, plmsg::kSelectColumn, [this](Message& m) -> LRESULT {
    SelectColumn(int32_t(m.wParam));
    return 0;
  });
  m_hub->SetHandler(m_receiver, plmsg::kEditorEnter, [this](Message&) -> LRESULT {
    OnEditorEnter();
    return 0;
  });
  const std::pair<UINT, int> editorKeys[] = {{plmsg::kEditorLeft, plkey::kLeft},
                                             {plmsg::kEditorRight, plkey::kRight},
                                             {plmsg::kEditorUp, plkey::kUp},
                                             {plmsg::kEditorDown, plkey::kDown}};
  for (const auto& [message, key] : editorKeys) {
    // A lambda cannot capture a structured binding before C++20, hence the plain copy.
    const int k = key;
    m_hub->SetHandler(m_receiver, message, [this, k](Message&) -> LRESULT {
      OnKey(k);
      return 0;
    });
  }
  m_hub->SetHandler(m_receiver, plmsg::kSetTakeLine, [this](Message& m) -> LRESULT {
    SetTakeLine(int32_t(m.wParam));
    return 0;
  });
  m_hub->SetHandler(m_receiver, plmsg::kSetEndLine, [this](Message& m) -> LRESULT {
    const int32_t row = int32_t(m.wParam);
    if (CPlayListLine* line = GetLineAt(row)) {
      line->SetField(plcol::kControl, "End");
      InvalidateRow(row);
    }
    return 0;
  });
  m_hub->SetHandler(m_receiver, plmsg::kIsGpiLine, [this](Message& m) -> LRESULT {
    CPlayListLine* line = GetLineAt(int32_t(m.wParam));
    return line && line->FieldText(plcol::kControl).find("GPI") != std::string::npos ? 1 : 0;
  });
  m_hub->SetHandler(m_receiver, plmsg::kExternalUpdate, [this](Message& m) -> LRESULT {
    return OnExternalUpdate(reinterpret_cast<const Variant*>(m.wParam), reinterpret_cast<const Variant*>(m.lParam));
  });
  m_hub->SetHandler(m_receiver, plmsg::kHeaderDrag, [this](Message& m) -> LRESULT {
    OnHeaderDrag(m.wParam, m.lParam);
    return 0;
  });
  m_hub->SetHandler(m_receiver, plmsg::kSpareWidth, [this](Message& m) -> LRESULT {
    // A direction passed in the block is overwritten with the answer; one passed in lParam gets it
    // through the return value alone.
    int32_t* direction = m.block.Get<int32_t>();
    const int32_t spare = GetNeighbourSpareWidth(int32_t(m.wParam), direction ? *direction : int32_t(m.lParam));
    if (direction) *direction = spare;
    return spare;
  });
}

LRESULT CPlayListCtrl::SendNotify(UINT message, WPARAM wParam, LPARAM lParam) {
  const ReceiverId target = NotifyTarget();
  // The 0 for a missing target also tells NotifyCell that no redraw is wanted.
  if (!m_hub || target == 0) return 0;
  return m_hub->Send(target, message, wParam, lParam);
}

DWORD CPlayListCtrl::Now() const { return m_view->TickCount(); }

void CPlayListCtrl::Invalidate(const RECT* rect) { m_view->Invalidate(rect); }

// ---- columns and lines ----

void CPlayListCtrl::AddColumn(const ColumnInfo& templ) {
  // The heap copy keeps its address while m_columns grows, so the raw pointers collected in
  // m_lineColumns stay good.
  auto column = std::make_unique<ColumnInfo>(templ);
  if (CPlayListButton* header = column->header) {
    RECT r = header->GetRect();
    ColumnInfo* previous = nullptr;
    // Columns without a header take no room, so the neighbour is the nearest earlier column that
    // has one.
    for (auto it = m_columns.rbegin(); it != m_columns.rend(); ++it) {
      if ((*it)->header) {
        previous = it->get();
        break;
      }
    }
    const int32_t gridLeft = m_origin.x;
    const int32_t gridRight = m_origin.x + (m_view->ClientRect().right - m_view->ClientRect().left);
    // In the custom layout a header keeps its width and queues up behind the previous one: a width
    // of 60 after a header ending at 200 takes 200 to 260.
    if (m_customColumns) {
      const int32_t width = r.right - r.left;
      r.left = previous ? previous->header->GetRect().right : gridLeft;
      r.right = r.left + width;
    } else {
      // In the fixed layout the new header keeps its left edge, the previous one is stretched or
      // cut to meet it, and the new one runs to the grid's right edge. With a previous header at 0
      // to 100, a new left edge of 80 and a grid of 500, they become 0 to 80 and 80 to 500.
      if (previous) {
        RECT p = previous->header->GetRect();
        p.right = r.left;
        previous->header->SetRect(p);
        previous->right = p.right - m_origin.x;
      } else {
        r.left = gridLeft;
      }
      // Keeps the width from going negative when the client is narrower than the left edge, as
      // with the detached view's empty rectangle.
      r.right = std::max(gridRight, r.left);
    }
    header->SetRect(r);
    header->SetColumnId(column->id);
    // Header rectangles are in the parent's coordinates while column edges count from the grid's
    // origin, so the origin is taken off here and added back in HitTest.
    column->left = r.left - m_origin.x;
    column->right = r.right - m_origin.x;
  } else {
    column->left = column->right = 0;
  }
  m_columns.push_back(std::move(column));
  m_lineColumns.clear();
  for (const auto& c : m_columns) m_lineColumns.push_back(c.get());
  m_view->HeadersChanged();
}

ColumnInfo* CPlayListCtrl::GetColumn(int32_t index) const {
  return index >= 0 && size_t(index) < m_columns.size() ? m_columns[size_t(index)].get() : nullptr;
}

int32_t CPlayListCtrl::ColumnIndexOfId(int32_t id) const {
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (m_columns[i]->id == id) return int32_t(i);
  }
  return -1;
}

void CPlayListCtrl::InitLines(bool insertBlank, ReceiverId undoWindow) {
  SetTargetCell(0, 0);
  UpdateFocus();
  if (insertBlank) InsertBlankLines();
  m_undoWindow = undoWindow;
  // The undo recorder gets its window after the blank lines are in.
  m_undo.SetNotifyWindow(undoWindow);
}

void CPlayListCtrl::InsertBlankLines() {
  for (int32_t i = 0; i < kPlayListLineCount; ++i) {
    // Inserting at row 0 pushes the earlier lines down, so the notifications below concern the
    // line just made.
    InsertLineAt(0, MakeLine());
    for (const auto& column : m_columns) {
      if (column->notify) NotifyCell(0, column->id);
    }
    // Done after the notifications, because their receiver is handed the line itself and may
    // change its fields.
    if (CPlayListLine* line = GetLineAt(0)) line->SetEnabled(plcol::kSpeed, false);
  }
  RefreshGroups();
  SetTargetCell(0, 0);
  UpdateFocus();
}

void CPlayListCtrl::InsertLineAt(int32_t row, std::unique_ptr<CPlayListLine> line) {
  if (!line) return;
  {
    std::lock_guard<std::mutex> lock(m_linesLock);
    // A negative row goes to the top and one past the end is appended. The clamped row is also
    // what m_groups gets, which keeps both lists in step.
    row = std::clamp<int32_t>(row, 0, int32_t(m_lines.size()));
    m_lines.insert(m_lines.begin() + row, std::move(line));
  }
  m_groups.InsertLine(row);
}

void CPlayListCtrl::RemoveLineAt(int32_t row) {
  // Declared outside the locked block so that the line is destroyed after the lock is released.
  std::unique_ptr<CPlayListLine> gone;
  {
    std::lock_guard<std::mutex> lock(m_linesLock);
    if (row < 0 || size_t(row) >= m_lines.size()) return;
    gone = std::move(m_lines[size_t(row)]);
    m_lines.erase(m_lines.begin() + row);
  }
  m_groups.RemoveLine(row);
  // The flashes of the rows below move up with their lines.
  std::lock_guard<std::recursive_mutex> lock(m_flashLock);
  // The removed row's flash goes first and gives back its share of a timer. The others keep
  // theirs, since timers belong to a pair of periods and not to a row: removing row 3 just turns a
  // flash at row 7 into one at row 6.
  RemoveFlashLocked(row);
  std::map<int32_t, FlashRecord> moved;
  for (auto& [r, record] : m_flash) {
    FlashRecord copy = record;
    if (r > row) copy.row = r - 1;
    moved[copy.row] = copy;
  }
  m_flash.swap(moved);
}

int32_t CPlayListCtrl::GetLineCount() const {
  std::lock_guard<std::mutex> lock(m_linesLock);
  return int32_t(m_lines.size());
}

bool CPlayListCtrl::GetLine(int32_t row, CPlayListLine** line) const {
  CPlayListLine* found = GetLineAt(row);
  if (line) *line = found;
  return found != nullptr;
}

// The line stays owned by the grid. The lock covers the lookup and not the use of the pointer,
// which is good until that line is removed.
CPlayListLine* CPlayListCtrl::GetLineAt(int32_t row) const {
  std::lock_guard<std::mutex> lock(m_linesLock);
  return row >= 0 && size_t(row) < m_lines.size() ? m_lines[size_t(row)].get() : nullptr;
}

// ---- focus ----

RECT CPlayListCtrl::GetItemRect(int32_t row) const {
  // With top row 10 and height 20, row 12 spans 40 to 60; a row above the top gets negative
  // coordinates.
  const int32_t height = m_view->ItemHeight();
  const RECT client = m_view->ClientRect();
  const int32_t top = (row - m_view->TopIndex()) * height;
  return RECT{client.left, top, client.right, top + height};
}

RECT CPlayListCtrl::FocusInvalidRect(int32_t row, int32_t columnIndex) const {
  RECT item = GetItemRect(row);
  const ColumnInfo* column = GetColumn(columnIndex);
  // Focus in a line column is framed across the whole row by DescribeRow, so the whole row must be
  // repainted; an unknown column is treated alike. Other cells get a few pixels of margin for
  // their frame.
  if (!column || column->kind == kColumnLine) return item;
  return RECT{column->left - 2, item.top, column->right + 4, item.bottom};
}

void CPlayListCtrl::InvalidateRow(int32_t row) {
  if (row < 0) return;
  const RECT item = GetItemRect(row);
  Invalidate(&item);
}

void CPlayListCtrl::UpdateFocus() {
  // The old cell must be invalidated before the focus fields are overwritten, or its yellow frame
  // would stay on screen.
  if (m_focusRow >= 0) {
    const RECT old = FocusInvalidRect(m_focusRow, m_focusColumn);
    Invalidate(&old);
  }
  m_focusRow = m_targetRow;
  m_focusColumn = m_targetColumn;
  if (m_focusRow >= 0) {
    const RECT now = FocusInvalidRect(m_focusRow, m_focusColumn);
    Invalidate(&now);
  }
  // While redraw is held the rectangles just gather, and ResetAllLines paints them once at the
  // end.
  if (!m_redrawHeld) m_view->UpdateWindow();
  OnUserScroll();
  SendNotify(plmsg::kTakeLineMoved, WPARAM(uint32_t(m_takeLine) & 0xFFFF) | (WPARAM(0xFFFF) << 16), 0);
}

void CPlayListCtrl::OnUserScroll() {
  const int32_t height = m_view->ItemHeight();
  // The second value is the take line's top in pixels, negative when that line is scrolled off
  // above.
  SendNotify(plmsg::kTakeMarker, WPARAM(m_takeLine), LPARAM((m_takeLine - m_view->TopIndex()) * height));
  SendNotify(plmsg::kPlaceMarkers, 0, 0);
}

// Moves the focus at once and keeps the column, whereas SetTargetCell leaves the focus until the
// next UpdateFocus.
void CPlayListCtrl::SetTargetRow(int32_t row) {
  m_targetRow = row;
  UpdateFocus();
}

void CPlayListCtrl::SetTargetCell(int32_t row, int32_t columnIndex) {
  m_targetRow = row;
  m_targetColumn = columnIndex;
}

void CPlayListCtrl::SetTakeLine(int32_t line) {
  m_takeLine = line;
  // Scrolling comes first because UpdateFocus works out its rectangles and the marker position
  // from the top row.
  ScrollToLine(line);
  UpdateFocus();
}

void CPlayListCtrl::ScrollToLine(int32_t line) {
  const int32_t height = m_view->ItemHeight();
  // Guards the division below.
  if (height <= 0) return;
  const RECT client = m_view->ClientRect();
  const int32_t visible = (client.bottom - client.top) / height;
  const int32_t offset = PlayListHost().GetPlaylistScrollOffset(visible).value_or(visible / 2);
  m_view->SetTopIndex(std::max(line - offset, 0));
  for (int32_t i = 0; i < visible; ++i) InvalidateRow(line + i);
}

void CPlayListCtrl::GetFocusCell(int32_t* row, int32_t* columnIndex) const {
  if (row) *row = m_focusRow;
  if (columnIndex) *columnIndex = m_focusColumn;
}

// ---- hit tests ----

bool CPlayListCtrl::HitTest(POINT point, Hit* hit) {
  // A hit sets the target cell without moving the focus; a miss leaves the target as it was. The
  // point is shifted to the parent's coordinates because the shared test takes it back off.
  Hit found;
  if (!HitTestFromParent(POINT{point.x + m_origin.x, point.y + m_origin.y}, &found)) return false;
  SetTargetCell(found.row, found.columnIndex);
  if (hit) *hit = found;
  return true;
}

bool CPlayListCtrl::HitTestFromParent(POINT parentPoint, Hit* hit) const {
  const POINT point{parentPoint.x - m_origin.x, parentPoint.y - m_origin.y};
  const int32_t count = GetLineCount();
  const int32_t height = m_view->ItemHeight();
  if (count == 0 || height <= 0) return false;
  const RECT client = m_view->ClientRect();
  for (int32_t row = std::max(m_view->TopIndex(), 0); row < count; ++row) {
    const RECT item = GetItemRect(row);
    // Rows are walked downwards, so the first one below the client area ends the search.
    if (item.top > client.bottom) break;
    if (point.x < item.left || point.x >= item.right || point.y < item.top || point.y >= item.bottom) continue;
    for (size_t c = 0; c < m_columns.size(); ++c) {
      const ColumnInfo& column = *m_columns[c];
      // A column without header is never drawn and takes no clicks.
      if (!column.header) continue;
      // Both edges count, so on an edge shared by two columns the one earlier in the table wins.
      if (column.left <= point.x && point.x <= column.right) {
        if (hit) {
          hit->row = row;
          hit->columnIndex = int32_t(c);
          hit->line = GetLineAt(row);
          hit->text = hit->line ? hit->line->FieldText(column.id) : std::string();
          hit->cell = RECT{column.left + 1, item.top + 1, column.right, item.bottom};
        }
        return true;
      }
    }
    return false;
  }
  return false;
}

bool CPlayListCtrl::GetTargetCell(Hit* hit) const {
  // Checked here because the target can be set to any row and column, including ones that do not
  // exist.
  if (m_targetRow < 0) return false;
  CPlayListLine* line = GetLineAt(m_targetRow);
  const ColumnInfo* column = GetColumn(m_targetColumn);
  if (!line || !column) return false;
  if (hit) {
    const RECT item = GetItemRect(m_targetRow);
    hit->row = m_targetRow;
    hit->columnIndex = m_targetColumn;
    hit->line = line;
    hit->text = line->FieldText(column->id);
    hit->cell = RECT{column->left + 1, item.top + 1, column->right, item.bottom};
  }
  return true;
}

// ---- lines as a whole ----

void CPlayListCtrl::SetAllSelection(bool selected) {
  std::lock_guard<std::mutex> lock(m_linesLock);
  for (auto& line : m_lines) line->SetSelected(selected);
}

void CPlayListCtrl::RefreshGroups() {
  const int32_t count = GetLineCount();
  for (int32_t row = 0; row < count; ++row) {
    CPlayListLine* line = GetLineAt(row);
    bool head = true;
    const int32_t number = m_groups.GetLineNumber(row, &head);
    // Untouched rows are neither written nor repainted. Inserting and removing lines updates
    // m_groups alone, so this must run afterwards before the numbers in the lines can be relied
    // on.
    if (line->lineNumber != number || (line->firstOfGroup != 0) != head) {
      line->lineNumber = number;
      line->firstOfGroup = head ? 1 : 0;
      InvalidateRow(row);
    }
  }
}

int32_t CPlayListCtrl::FindFirstLineOfGroup(int32_t lineNumber) const {
  std::lock_guard<std::mutex> lock(m_linesLock);
  // Compares the numbers stored in the lines, so the answer is as current as the last
  // RefreshGroups.
  for (size_t row = 0; row < m_lines.size(); ++row) {
    if (m_lines[row]->lineNumber == lineNumber) return int32_t(row);
  }
  return -1;
}

int32_t CPlayListCtrl::FindLastLineOfGroup(int32_t lineNumber) const {
  std::lock_guard<std::mutex> lock(m_linesLock);
  bool inRun = false;
  for (size_t row = 0; row < m_lines.size(); ++row) {
    if (m_lines[row]->lineNumber == lineNumber) {
      inRun = true;
    } else if (inRun) {
      // The first row after the run settles it: for numbers 1, 2, 2, 3 the last line of group 2 is
      // row 2. A run that reaches the end is handled by the return below.
      return int32_t(row) - 1;
    }
  }
  return inRun ? int32_t(m_lines.size()) - 1 : -1;
}

int32_t CPlayListCtrl::CountUsedLines() const {
  std::lock_guard<std::mutex> lock(m_linesLock);
  int32_t used = 0;
  for (const auto& line : m_lines) {
    // A line counts as used when its control, effect or file name has text; other fields, such as
    // times or channel, do not matter.
    if (!line->FieldText(plcol::kControl).empty() || !line->FieldText(plcol::kEffect).empty() ||
        !line->FieldText(plcol::kFileName).empty())
      ++used;
  }
  return used;
}

bool CPlayListCtrl::MoveTimecodeToParameter(int32_t row) {
  CPlayListLine* line = GetLineAt(row);
  if (!line || line->FieldText(plcol::kControl) != "Timecode") return false;
  const std::string parameter = line->FieldText(plcol::kParameter);
  // A parameter that already holds a real value wins over the in time, which is zeroed either way.
  // The fields are set directly, with no undo record and no notification.
  if (parameter.empty() || parameter == kZeroPlayListTimeCode) line->SetField(plcol::kParameter, line->FieldText(plcol::kInTime));
  line->SetField(plcol::kInTime, kZeroPlayListTimeCode);
  return true;
}

bool CPlayListCtrl::HasDualOutputView() const {
  const IPlayListHost& host = PlayListHost();
  return host.HasCanvasView() && host.HasSecondContext() && !host.IsStandardDefinition();
}

bool CPlayListCtrl::HasMultipleChannels() const {
  const IPlayListHost& host = PlayListHost();
  return host.HasCanvasView() && !host.IsStandardDefinition() && host.GetHighestChannelNumber() > 1;
}

void CPlayListCtrl::ClearAllLines() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_flashLock);
    // The rows are gathered first because RemoveFlashLocked erases from the map being walked.
    std::vector<int32_t> rows;
    for (const auto& [row, record] : m_flash) rows.push_back(row);
    for (int32_t row : rows) RemoveFlashLocked(row);
    UpdateSteadySweepLocked();
  }
  {
    std::lock_guard<std::mutex> lock(m_linesLock);
    // Clears the texts directly, so neither undo nor the notify window hears of it.
    for (auto& line : m_lines) line->ClearAllTexts();
  }
  Invalidate(nullptr);
}

void CPlayListCtrl::ResetAllLines() {
  // The earlier state is put back at the end, so a caller that already holds redraw keeps it held.
  const bool held = m_redrawHeld;
  m_redrawHeld = true;
  const int32_t count = GetLineCount();
  for (int32_t row = 0; row < count; ++row) {
    GetLineAt(row)->ResetFields();
    for (const auto& column : m_columns) {
      if (column->notify) NotifyCell(row, column->id);
    }
  }
  // Follows the loop because the notifications may have led to changes in the groups.
  RefreshGroups();
  UpdateFocus();
  m_redrawHeld = held;
  Invalidate(nullptr);
  if (!m_redrawHeld) m_view->UpdateWindow();
}

void CPlayListCtrl::NotifyCell(int32_t row, int32_t columnId) {
  const int32_t index = ColumnIndexOfId(columnId);
  if (index < 0 || !m_columns[size_t(index)]->notify) return;
  CPlayListLine* line = GetLineAt(row);
  if (!line) return;
  const WPARAM wParam = (WPARAM(uint32_t(columnId) & 0xFFFF) << 16) | (uint32_t(row) & 0xFFFF);
  // The receiver gets the line itself and a nonzero answer makes the row repaint. Row 2 of column
  // 5 is sent as 0x00050002, the same packing the grid's own handler reads.
  if (SendNotify(plmsg::kCellChanged, wParam, reinterpret_cast<LPARAM>(line)) != 0) InvalidateRow(row);
}

void CPlayListCtrl::ChangeCell(int32_t row, int32_t columnId, const std::string& text) {
  CPlayListLine* line = GetLineAt(row);
  if (!line || columnId < 0 || columnId >= line->FieldCount()) return;
  // A line break ends a cell's text: the playlist file keeps one text per line.
  const std::string value = text.substr(0, text.find_first_of("\r\n"));
  // Compared after the cut at the line break, so an edit that leaves the kept text unchanged makes
  // no undo record and no notification.
  if (line->FieldText(columnId) == value) return;
  // Must come before SetField, while the line still holds the text that undo has to bring back.
  RecordField(row, columnId);
  line->SetField(columnId, value);
  NotifyCell(row, columnId);
  InvalidateRow(row);
}

void CPlayListCtrl::SetCellText(int32_t row, int32_t columnId, const std::string& text) {
  // Makes the edit an undo step of its own; ChangeCell by itself adds to the step already open.
  m_undo.BeginStep();
  ChangeCell(row, columnId, text);
}

// ---- sizes and header drags ----

void CPlayListCtrl::InvalidateBand(int32_t left1, int32_t right1, int32_t left2, int32_t right2) {
  const RECT client = m_view->ClientRect();
  const RECT band{std::min(left1, left2) - 4, client.top, std::max(right1, right2) + 4, client.bottom};
  Invalidate(&band);
}

void CPlayListCtrl::ResizeColumn(ColumnInfo& column, int32_t width) {
  // Called while the column still has its old edges, so that the band covers both the old and the
  // new place.
  InvalidateBand(column.left, column.right, column.left, column.left + width);
  if (column.header) {
    RECT r = column.header->GetRect();
    r.right = r.left + width;
    column.header->SetRect(r);
  }
  column.right = column.left + width;
  m_view->HeadersChanged();
}

void CPlayListCtrl::MoveColumn(ColumnInfo& column, int32_t change) {
  InvalidateBand(column.left, column.right, column.left + change, column.right + change);
  if (column.header) {
    RECT r = column.header->GetRect();
    r.left += change;
    r.right += change;
    column.header->SetRect(r);
  }
  column.left += change;
  column.right += change;
  m_view->HeadersChanged();
}

// Walks in the given direction past columns without header, as they have no edge to drag; -1 means
// there is no such neighbour.
int32_t CPlayListCtrl::FindHeaderColumn(int32_t from, int32_t step) const {
  for (int32_t i = from + step; i >= 0 && size_t(i) < m_columns.size(); i += step) {
    if (m_columns[size_t(i)]->header) return i;
  }
  return -1;
}

void CPlayListCtrl::OnHeaderDrag(WPARAM wParam, LPARAM lParam) {
  // The casts to int16_t restore the sign, since a drag to the left of the button gives a negative
  // x.
  const int32_t x = int16_t(wParam & 0xFFFF);
  const int32_t grab = int16_t((wParam >> 16) & 0xFFFF);
  const int32_t index = int32_t(lParam & 0xFFFF);
  const bool rightEdge = ((lParam >> 16) & 0xFFFF) == 1;
  ColumnInfo* column = GetColumn(index);
  if (!column) return;
  if (rightEdge) {
    const int32_t next = FindHeaderColumn(index, 1);
    if (next < 0) return;
    // x counts from the header's left edge. For a column at 100 to 200, x 115 and grab 5 give
    // width 120 and change 20; a neighbour at 200 to 300 is moved to 220 and narrowed to 80, so
    // its right edge stays at 300.
    const int32_t newWidth = x + grab;
    const int32_t change = column->left + newWidth - column->right;
    if (change == 0) return;
    ResizeColumn(*column, newWidth);
    ColumnInfo& neighbour = *m_columns[size_t(next)];
    const int32_t width = neighbour.right - neighbour.left;
    MoveColumn(neighbour, change);
    ResizeColumn(neighbour, width - change);
  } else {
    const int32_t previous = FindHeaderColumn(index, -1);
    if (previous < 0 || x == grab) return;
    // The mirror case: with columns at 0 to 100 and 100 to 200, a change of -20 moves the second
    // to 80 and widens it to 120, keeping its right edge at 200, and the first shrinks to 80.
    const int32_t change = x - grab;
    const int32_t width = column->right - column->left;
    MoveColumn(*column, change);
    ResizeColumn(*column, width - change);
    ColumnInfo& neighbour = *m_columns[size_t(previous)];
    ResizeColumn(neighbour, neighbour.right - neighbour.left + change);
  }
}

int32_t CPlayListCtrl::GetNeighbourSpareWidth(int32_t columnIndex, int32_t direction) const {
  // A direction of 1 looks right and other values look left. The result limits the drag, as the
  // neighbour gives up the width the column gains; 0 means no neighbour or no room.
  const int32_t found = FindHeaderColumn(columnIndex, direction == 1 ? 1 : -1);
  return found >= 0 ? m_columns[size_t(found)]->header->GetSpareWidth() : 0;
}

void CPlayListCtrl::OnSize(int32_t width, int32_t height) {
  (void)height;
  // The first size call is just noted and leaves the layout as AddColumn made it.
  if (m_firstSize) {
    m_firstSize = false;
    return;
  }
  if (width == 0) return;
  int32_t last = -1;
  int32_t withHeader = 0;
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (m_columns[i]->header) {
      last = int32_t(i);
      ++withHeader;
    }
  }
  // The last column with a header takes up the change in width, except that a custom layout whose
  // sole header is in column 0 keeps its width.
  if (last > 0 || (last == 0 && !m_customColumns)) {
    ColumnInfo& column = *m_columns[size_t(last)];
    if (column.right != width) ResizeColumn(column, width - column.left);
  }
  for (const auto& column : m_columns) {
    // A header that starts beyond the new width is hidden, and comes back when the grid is wide
    // enough again.
    if (column->header) column->header->Show(column->left <= width);
  }
  m_view->HeadersChanged();
}

// ---- flashing ----

void CPlayListCtrl::FlashLine(int32_t row, DWORD onMs, DWORD offMs, COLORREF colour, DWORD durationMs) {
  if (row < 0 || row >= GetLineCount()) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_flashLock);
    // A new flash replaces the row's old one, so an on period of 0 simply ends it.
    RemoveFlashLocked(row);
    if (onMs > 0) {
      FlashRecord record;
      record.row = row;
      record.on = onMs;
      record.off = offMs;
      record.colour = colour;
      record.duration = durationMs;
      if (durationMs > 0) {
        record.expiry = Now() + durationMs;
        // An expiry of 0 means no end, so a sum that wraps to exactly 0 is moved on by one
        // millisecond.
        if (record.expiry == 0) record.expiry = 1;
      }
      m_flash[row] = record;
      if (offMs > 0) AcquireTimerLocked(PairOf(onMs, offMs));
    }
    UpdateSteadySweepLocked();
  }
  InvalidateRow(row);
}

void CPlayListCtrl::RemoveFlashLocked(int32_t row) {
  auto it = m_flash.find(row);
  if (it == m_flash.end()) return;
  // A steady flash (off period 0) holds no timer.
  if (it->second.off > 0) ReleaseTimerLocked(PairOf(it->second.on, it->second.off));
  m_flash.erase(it);
}

// Rows with the same pair of periods share one timer and so blink together; users counts them.
void CPlayListCtrl::AcquireTimerLocked(DWORD pair) {
  auto it = m_timers.find(pair);
  if (it != m_timers.end()) {
    ++it->second.users;
    return;
  }
  UINT id = 1;
  for (;; ++id) {
    bool used = false;
    for (const auto& [p, use] : m_timers) used = used || use.id == id;
    // Takes the lowest number no running timer has, leaving out the one reserved for the steady
    // sweep.
    if (!used && id != kSteadySweepTimer) break;
  }
  m_timers[pair] = TimerUse{id, 1};
  m_periods[id] = pair;
  m_phases[id] = false;
  // The phase starts dark, so the first wait is the off period from the low word.
  m_view->SetTimer(id, pair & 0xFFFF);
}

void CPlayListCtrl::ReleaseTimerLocked(DWORD pair) {
  auto it = m_timers.find(pair);
  if (it == m_timers.end()) return;
  // The timer goes with its last user. Its entries in m_periods and m_phases remain until the id
  // is handed out again, which is why OnTimer checks the id against m_timers.
  if (--it->second.users > 0) return;
  m_view->KillTimer(it->second.id);
  m_timers.erase(it);
}

void CPlayListCtrl::SweepLocked(DWORD now) {
  // The lock is recursive, so the same thread could come back in through the view; the flag stops
  // a sweep inside a sweep.
  if (m_sweeping) return;
  m_sweeping = true;
  m_lastSweep = now;
  std::vector<int32_t> expired;
  for (const auto& [row, record] : m_flash) {
    // The signed difference holds across the clock's wrap: an expiry of 0xFFFFFFF0 seen at 0x10
    // gives 32 and has passed, though the plain number is smaller.
    if (record.expiry != 0 && int32_t(now - record.expiry) >= 0) expired.push_back(row);
  }
  for (int32_t row : expired) {
    RemoveFlashLocked(row);
    InvalidateRow(row);
  }
  m_sweeping = false;
  UpdateSteadySweepLocked();
}

// A steady flash with a duration has no timer of its own to sweep it: a one-second timer does while
// such a flash exists.
void CPlayListCtrl::UpdateSteadySweepLocked() {
  bool needed = false;
  for (const auto& [row, record] : m_flash) needed = needed || (record.off == 0 && record.expiry != 0);
  // The timer is set or killed when the need changes, so adding another steady flash does not
  // restart the second that is running.
  if (needed && !m_steadySweepArmed) m_view->SetTimer(kSteadySweepTimer, kSweepPeriodMs);
  if (!needed && m_steadySweepArmed) m_view->KillTimer(kSteadySweepTimer);
  m_steadySweepArmed = needed;
}

void CPlayListCtrl::OnTimer(UINT id) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_flashLock);
    if (id != kSteadySweepTimer) {
      auto period = m_periods.find(id);
      auto timer = period != m_periods.end() ? m_timers.find(period->second) : m_timers.end();
      if (timer == m_timers.end() || timer->second.id != id) {
        m_view->KillTimer(id);  // a tick that was already on its way when the timer went
        return;
      }
      // The phase flips and the timer is set again for the length of the phase now starting: the
      // high word when lit, the low word when dark.
      const bool on = !m_phases[id];
      m_phases[id] = on;
      const DWORD pair = period->second;
      m_view->SetTimer(id, on ? (pair >> 16) : (pair & 0xFFFF));
    }
    const DWORD now = Now();
    // Ordinary blink ticks also look for expired flashes, but no more than once a second, so a
    // short-lived flash can outstay its duration slightly.
    if (id == kSteadySweepTimer || now - m_lastSweep > kSweepPeriodMs) SweepLocked(now);
  }
  Invalidate(nullptr);
}

bool CPlayListCtrl::GetFlashColour(int32_t row, COLORREF* colour) const {
  std::lock_guard<std::recursive_mutex> lock(m_flashLock);
  auto it = m_flash.find(row);
  if (it == m_flash.end()) return false;
  bool on = it->second.off == 0;  // a steady flash always shows
  if (!on) {
    // The row keeps no phase of its own; it is looked up through the shared timer. In the dark
    // phase the result is false and the caller's colour is left alone.
    auto timer = m_timers.find(PairOf(it->second.on, it->second.off));
    if (timer != m_timers.end()) {
      auto phase = m_phases.find(timer->second.id);
      on = phase != m_phases.end() && phase->second;
    }
  }
  if (on && colour) *colour = it->second.colour;
  return on;
}

size_t CPlayListCtrl::FlashTimerCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_flashLock);
  return m_timers.size();
}

bool CPlayListCtrl::IsFlashing(int32_t row) const {
  std::lock_guard<std::recursive_mutex> lock(m_flashLock);
  return m_flash.count(row) != 0;
}

// ---- painting ----

std::vector<PlayListCellPaint> CPlayListCtrl::DescribeRow(int32_t row) const {
  std::vector<PlayListCellPaint> cells;
  CPlayListLine* line = GetLineAt(row);
  if (!line) return cells;
  const RECT item = GetItemRect(row);
  int32_t lastShown = -1;
  // The last shown column is needed in advance because it closes the right side of a frame round
  // the whole row.
  for (size_t c = 0; c < m_columns.size(); ++c) {
    if (m_columns[c]->IsShown()) lastShown = int32_t(c);
  }
  const ColumnInfo* focusColumn = GetColumn(m_focusColumn);
  const bool rowFocus = row == m_focusRow && focusColumn && focusColumn->kind == kColumnLine;
  COLORREF flash = 0;
  const bool flashing = GetFlashColour(row, &flash);
  for (size_t c = 0; c < m_columns.size(); ++c) {
    const ColumnInfo& column = *m_columns[c];
    if (!column.IsShown()) continue;
    PlayListCellPaint cell;
    cell.columnIndex = int32_t(c);
    cell.cell = RECT{column.left, item.top, column.right, item.bottom};
    // Lines after the first of a group show a blank instead of repeating the number.
    if (column.kind == kColumnLine) cell.text = line->firstOfGroup ? std::to_string(line->lineNumber) : std::string();
    else cell.text = line->FieldText(column.id);
    cell.textRect = RECT{column.left + 3, item.top + 3, column.right - 2, item.bottom - 5};
    CPlayListField::Flags* flags = nullptr;
    line->GetFieldFlags(column.id, &flags);
    // Disabled wins over selected, and selected over flashing; the flash colours just the line
    // number cell of an ordinary row.
    if (flags && !flags->enabled) {
      cell.background = kDisabledBackground;
      cell.textColour = kDisabledText;
    } else if (flags && flags->selected) {
      cell.background = 0;
      cell.textColour = 0xFFFFFF;
    } else {
      cell.background = (flashing && column.id == plcol::kLine) ? flash : 0xFFFFFF;
      cell.textColour = 0;
    }
    cell.rightAligned = column.id == plcol::kLine || column.id == plcol::kFileName;
    cell.frame = RECT{column.left + 1, item.top + 1, column.right, item.bottom - 3};
    if (column.kind == kColumnLine) cell.frame.right = item.right - 1;
    std::fill(std::begin(cell.edges), std::end(cell.edges), kButtonFace);
    // Edges 0 and 1 of the shown cells, edge 2 of the line column and edge 3 of the last shown
    // column together form one yellow frame round the row. Any other focus puts all four edges on
    // its single cell.
    if (rowFocus) {
      cell.edges[0] = cell.edges[1] = kYellow;
      if (column.kind == kColumnLine) cell.edges[2] = kYellow;
      if (int32_t(c) == lastShown) cell.edges[3] = kYellow;
    } else if (row == m_focusRow && int32_t(c) == m_focusColumn) {
      std::fill(std::begin(cell.edges), std::end(cell.edges), kYellow);
    }
    cells.push_back(std::move(cell));
  }
  return cells;
}

}  // namespace kesto
