#pragma once
// The playlist grid's model: the 500 lines of a playlist (one per row, owned), the column table the
// window supplies, the line groups, the focus cell, the target cell and the take line, scrolling, hit
// tests, column resizing from the header drags, and lines flashing in a colour on shared timers. It
// tells its notify window of changes with the grid's private messages on the hub and takes the
// messages the executor, the editors and the header buttons send it.
//
// The window that shows it (the Qt grid widget, or a test's view) implements IPlayListGridView: the
// row height, client size, top row, repainting, window timers and the tick count.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageHub.h"
#include "platform/WinTypes.h"
#include "playlist/PlayListColumns.h"
#include "playlist/PlayListGroupManager.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListUndoStack.h"

namespace kesto {

class Archive;
class Variant;
struct CCmdUI;
struct PlayListFileData;

// The grid's private messages.
namespace plmsg {
constexpr UINT kTakeMarker = 0x7E8;    // to the notify window: take line, (take - top) * row height
constexpr UINT kCellChanged = 0x7E9;   // to the notify window: id << 16 | row, the line; from an editor: the text
constexpr UINT kUndoChanged = 0x7EA;
constexpr UINT kSelectColumn = 0x7EF;  // from a header: the column index
constexpr UINT kMenuCommandUi = 0x7F0;  // to the notify window: lParam the CCmdUI of a menu item
constexpr UINT kEditorEnter = 0x7F1;   // from an editor: Enter, editing moves down
constexpr UINT kEditorLeft = 0x7F2;    // from an editor: Left, Right, Up, Down
constexpr UINT kEditorRight = 0x7F3;
constexpr UINT kEditorUp = 0x7F4;
constexpr UINT kEditorDown = 0x7F5;
constexpr UINT kSetTakeLine = 0x7F7;   // from the executor (posted): the line
constexpr UINT kSetEndLine = 0x7F8;    // from the executor: the row gets CONTROL "End"
constexpr UINT kIsGpiLine = 0x7FC;     // the row's CONTROL holds "GPI"
constexpr UINT kHeaderDrag = 0x7FD;    // from a header: new x | grab << 16, column index | edge << 16
constexpr UINT kSpareWidth = 0x7FE;    // from a header: column index, block int32 direction
constexpr UINT kTakeLineMoved = 0x800; // to the notify window: take line | 0xFFFF << 16
constexpr UINT kPlaceMarkers = 0x801;  // to the notify window
constexpr UINT kExternalUpdate = 0x803;  // Variant* column titles, Variant* rows of texts
}  // namespace plmsg

// The commands of the playlist's edit menu and right-button menu.
namespace plcmd {
constexpr UINT kUndo = 32772;
constexpr UINT kCut = 32774;
constexpr UINT kCopy = 32776;
constexpr UINT kPaste = 32778;
constexpr UINT kDelete = 32780;
constexpr UINT kInsert = 32783;
constexpr UINT kGroup = 32785;
constexpr UINT kUngroup = 32787;
constexpr UINT kApply = 32789;
constexpr UINT kAddOffset = 32790;
constexpr UINT kSwap = 32792;
constexpr UINT kEffectProperties = 40031;
constexpr UINT kSetAsDefault = 41020;
}  // namespace plcmd

// Windows' virtual keys and mouse key flags as the grid reads them.
namespace plkey {
constexpr int kTab = 0x09, kReturn = 0x0D, kShift = 0x10, kControl = 0x11, kSpace = 0x20;
constexpr int kPageUp = 0x21, kPageDown = 0x22, kEnd = 0x23, kHome = 0x24;
constexpr int kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E;
constexpr UINT kMouseShift = 0x0004, kMouseControl = 0x0008;
}  // namespace plkey

// The private clipboard format of copied cells.
constexpr const char* kPlayListClipboardFormat = "CPlayListFormat";

constexpr int32_t kPlayListLineCount = 500;

// One item of the right-button menu: its command, text and the state the notify window gave it.
struct PlayListMenuItem {
  UINT id = 0;
  std::string text;
  bool enabled = true;
};
const std::vector<PlayListMenuItem>& PlayListPopupMenuItems();

class IPlayListGridView {
public:
  virtual ~IPlayListGridView() = default;
  virtual int32_t ItemHeight() const = 0;  // 0: not available
  virtual RECT ClientRect() const = 0;
  virtual int32_t TopIndex() const = 0;
  virtual void SetTopIndex(int32_t row) = 0;
  virtual void Invalidate(const RECT* rect) = 0;  // none: the whole client
  virtual void UpdateWindow() = 0;
  // Starts (or restarts) the window timer with that id.
  virtual void SetTimer(UINT id, UINT periodMs) = 0;
  virtual void KillTimer(UINT id) = 0;
  virtual DWORD TickCount() const = 0;
  // The header buttons' rectangles or visibility changed.
  virtual void HeadersChanged() {}
  // The column's in-place editor opens on the cell.
  virtual void OpenEditor(int32_t row, int32_t columnIndex, const RECT& cell) {
    (void)row;
    (void)columnIndex;
    (void)cell;
  }
  // The keyboard focus goes to the grid's frame.
  virtual void TakeFocus() {}
  // Shows the menu at the point (grid client coordinates); the chosen command, 0 for none.
  virtual UINT TrackPopupMenu(const std::vector<PlayListMenuItem>& items, POINT at) {
    (void)items;
    (void)at;
    return 0;
  }
  virtual void SetWaitCursor(bool on) { (void)on; }
};

// What the grid asks of the playlist window it sits in.
class IPlayListGridOwner {
public:
  virtual ~IPlayListGridOwner() = default;
  virtual bool IsExecutorRunning() const { return false; }
  // A removed row reaches the running executor.
  virtual void RemoveExecutorLine(int32_t row) { (void)row; }
  // A row above the take and air lines went: both markers move up.
  virtual void ShiftLineMarkers() {}
  // The cut-effect dialog of the row's line (an EFFECT choice on an external output).
  virtual void EditLineCutEffects(int32_t row) { (void)row; }
  // The frames per second a timecode editor checks its frames against.
  virtual int32_t EditorFramesPerSecond() const { return 30; }
  // A timecode editor's text as it closes: the window warns of a drop-frame timecode.
  virtual void CheckEditorDropFrame(const std::string& text) { (void)text; }
};

// How one cell is painted.
struct PlayListCellPaint {
  int32_t columnIndex = 0;
  RECT cell{};        // the column's extent on the row
  RECT textRect{};    // filled with the background
  RECT frame{};       // the focus frame
  COLORREF background = 0xFFFFFF;
  COLORREF textColour = 0;
  bool rightAligned = false;
  std::string text;
  COLORREF edges[4] = {};  // frame top, bottom, left, right
};

class CPlayListCtrl {
public:
  static constexpr COLORREF kYellow = 0x00FFFF;             // RGB(255,255,0)
  static constexpr COLORREF kButtonFace = 0xC0C0C0;         // COLOR_BTNFACE
  static constexpr COLORREF kButtonShadow = 0x808080;       // COLOR_BTNSHADOW
  static constexpr COLORREF kDisabledBackground = 0x646464;  // RGB(100,100,100)
  static constexpr COLORREF kDisabledText = 0xC8C8C8;        // RGB(200,200,200)
  static constexpr UINT kSteadySweepTimer = 0xFFFF;         // sweeps steady flashes that expire

  explicit CPlayListCtrl(MessageHub* hub = GetMessageHub());
  ~CPlayListCtrl();
  CPlayListCtrl(const CPlayListCtrl&) = delete;
  CPlayListCtrl& operator=(const CPlayListCtrl&) = delete;

  // ---- the window around it ----
  // None: the grid is detached (no rows shown, no timers).
  void SetView(IPlayListGridView* view);
  IPlayListGridView* GetView() const { return m_view; }
  ReceiverId GetReceiver() const { return m_receiver; }
  void SetNotifyWindow(ReceiverId window) { m_notify = window; }
  void SetParentWindow(ReceiverId window) { m_parent = window; }
  // The grid's client origin in the notify window's coordinates (where the header rectangles are).
  void SetOrigin(POINT origin) { m_origin = origin; }
  POINT GetOrigin() const { return m_origin; }
  // The notify window lays its headers out for custom columns.
  void SetHasCustomColumns(bool on) { m_customColumns = on; }
  void SetOwner(IPlayListGridOwner* owner) { m_owner = owner; }
  IPlayListGridOwner* GetOwner() const { return m_owner; }
  MessageHub* GetHub() const { return m_hub; }

  // ---- columns and lines ----
  void AddColumn(const ColumnInfo& column);
  int32_t GetColumnCount() const { return int32_t(m_columns.size()); }
  ColumnInfo* GetColumn(int32_t index) const;
  // The column index of a field id; -1 when no column has it.
  int32_t ColumnIndexOfId(int32_t id) const;
  void InitLines(bool insertBlank, ReceiverId undoWindow);
  void InsertBlankLines();
  // A line for the column table (the file reader fills it).
  std::unique_ptr<CPlayListLine> MakeLine() const { return std::make_unique<CPlayListLine>(m_lineColumns); }
  // Inserts a line at the row (at the end past the last) and tells the groups.
  void InsertLineAt(int32_t row, std::unique_ptr<CPlayListLine> line);
  void RemoveLineAt(int32_t row);
  int32_t GetLineCount() const;
  bool GetLine(int32_t row, CPlayListLine** line) const;
  CPlayListLine* GetLineAt(int32_t row) const;
  CPlayListGroupManager& Groups() { return m_groups; }

  // ---- the playlist file ----
  // The grid's format word, the lines and the group part.
  void StoreFileLines(Archive& ar);
  // Reads the grid's part into `data`, as many texts a line as this grid has columns; throws the
  // archive's error and changes nothing.
  void ReadFileLines(Archive& ar, PlayListFileData& data) const;
  // The lines read replace the grid's; `perLine` runs on each placed line with its row.
  void ApplyFileLines(PlayListFileData& data, const std::function<void(CPlayListLine&, int32_t)>& perLine);

  // ---- focus, target and take line ----
  void UpdateFocus();
  void SetTargetRow(int32_t row);
  void SetTargetCell(int32_t row, int32_t columnIndex);
  void SetTakeLine(int32_t line);
  int32_t GetTakeLine() const { return m_takeLine; }
  void ScrollToLine(int32_t line);
  // The user scrolled: the take marker and the line markers follow.
  void OnUserScroll();
  void GetFocusCell(int32_t* row, int32_t* columnIndex) const;
  int32_t GetTargetRow() const { return m_targetRow; }
  int32_t GetTargetColumn() const { return m_targetColumn; }
  void HoldRedraw(bool hold) { m_redrawHeld = hold; }
  bool IsRedrawHeld() const { return m_redrawHeld; }

  // ---- hit tests ----
  struct Hit {
    int32_t row = -1;
    int32_t columnIndex = -1;
    CPlayListLine* line = nullptr;
    std::string text;
    RECT cell{};
  };
  // A point in the grid's client coordinates; a hit becomes the target cell.
  bool HitTest(POINT point, Hit* hit);
  // A point in the parent's coordinates; the target stays.
  bool HitTestFromParent(POINT point, Hit* hit) const;
  bool GetTargetCell(Hit* hit) const;

  // ---- lines as a whole ----
  void SetAllSelection(bool selected);
  void RefreshGroups();
  int32_t FindFirstLineOfGroup(int32_t lineNumber) const;
  int32_t FindLastLineOfGroup(int32_t lineNumber) const;
  int32_t CountUsedLines() const;
  bool MoveTimecodeToParameter(int32_t row);
  bool HasDualOutputView() const;
  bool HasMultipleChannels() const;
  void ClearAllLines();
  void ResetAllLines();
  // When the text differs: records the old text and state into the open undo step, sets the text
  // (up to its first line break) and tells the notify window of it.
  void ChangeCell(int32_t row, int32_t columnId, const std::string& text);
  // The editor's new text (0x7E9 to the grid): a step of its own.
  void SetCellText(int32_t row, int32_t columnId, const std::string& text);
  // Sends 0x7E9 for the cell when its column reports changes; repaints the row on a non-zero answer.
  void NotifyCell(int32_t row, int32_t columnId);

  // ---- selection and navigation ----
  // Rows from `first` up to but not including `end`; column index -1: every column.
  void SetSelection(int32_t first, int32_t end, bool selected, int32_t columnIndex);
  // From the focus row to the target row; column index -1: whole rows.
  void SelectRange(int32_t columnIndex);
  // 0x7EF: every field of the column (every field of every line for the line column).
  void SelectColumn(int32_t columnIndex);
  bool IsWholeLineMode() const { return m_wholeLine; }
  bool IsDragSelecting() const { return m_dragSelect; }
  bool IsUndoing() const { return m_undoing; }
  int32_t CountSelectedLines() const;
  int32_t CountSelectedCells() const;
  // A left press or double click at a point in client coordinates (key flags MK_SHIFT, MK_CONTROL);
  // false when no cell was hit.
  bool OnCellClick(UINT flags, POINT point);
  void OnMouseMove(UINT flags, POINT point);
  void OnLButtonUp();
  // The right-button menu: each item's state from the notify window (0x7F0), the chosen command sent
  // to the notify window as WM_COMMAND; the chosen command, 0 for none.
  UINT OnRightButton(POINT point);
  std::vector<PlayListMenuItem> BuildPopupMenu();
  // A key the window passes on (Shift and Ctrl are read from the input state).
  void OnKey(int key);
  // Moves the take line (with Ctrl) or the target row; false when no enabled cell was found.
  bool MoveByKey(int key, bool control);
  int32_t FindNextBlockBoundary(int32_t row) const;
  std::string NextChoice(const std::string& text, int32_t columnIndex) const;
  // 0x7F1: editing moves to the cell below the target.
  void OnEditorEnter();
  // 0x803: the rows written into the first lines by column title; both empty: the lines of the last
  // update emptied. The rows given, 0 after a clear, -1 for a malformed request or a short write.
  LRESULT OnExternalUpdate(const Variant* names, const Variant* rows);
  int32_t GetExternalLineCount() const { return m_externalLines; }

  // ---- editing ----
  // The command's state; false for a command that is not the grid's.
  bool UpdateCommandUI(CCmdUI* cmd) const;
  // Runs a command of the edit menu; false for a command that is not the grid's.
  bool OnCommand(UINT id);
  void SetChoice(int32_t row, int32_t columnIndex, const std::string& text);
  void InsertLine(bool record);
  void DeleteLine(int32_t row, bool record);
  // Automation takes a line out: no undo, the take line and markers follow while the playlist runs.
  void RemoveLine(int32_t row);
  void OnDelete();
  void OnSwap();
  void OnApply();
  void OnCopy();
  void OnPaste();
  void OnUndo();
  void BeginUndoStep() { m_undo.BeginStep(); }
  PlaylistUndoStack& UndoStack() { return m_undo; }
  // The copied effect pair (in, out) of the last copied EFFECT cell.
  CCutEffect* GetCopiedEffect(int32_t side) const { return side >= 0 && side < 2 ? m_copiedEffects[side] : nullptr; }

  // ---- sizes and header drags ----
  void OnSize(int32_t width, int32_t height);
  void OnHeaderDrag(WPARAM wParam, LPARAM lParam);
  // The spare width of the nearest column with a header in the direction (1 next, else previous).
  int32_t GetNeighbourSpareWidth(int32_t columnIndex, int32_t direction) const;

  // ---- flashing ----
  void FlashLine(int32_t row, DWORD onMs, DWORD offMs, COLORREF colour, DWORD durationMs);
  void OnTimer(UINT id);
  // The flash colour while the row's line cell shows it.
  bool GetFlashColour(int32_t row, COLORREF* colour) const;
  size_t FlashTimerCount() const;
  bool IsFlashing(int32_t row) const;

  // ---- painting ----
  RECT GetItemRect(int32_t row) const;
  std::vector<PlayListCellPaint> DescribeRow(int32_t row) const;
  void InvalidateRow(int32_t row);

private:
  struct FlashRecord {
    int32_t row = 0;
    DWORD on = 0;
    DWORD off = 0;
    COLORREF colour = 0;
    DWORD duration = 0;
    DWORD expiry = 0;  // 0: none
  };
  struct TimerUse {
    UINT id = 0;
    int32_t users = 0;
  };
  static DWORD PairOf(DWORD on, DWORD off) { return (on << 16) | (off & 0xFFFF); }
  ReceiverId NotifyTarget() const { return m_notify != 0 ? m_notify : m_parent; }
  LRESULT SendNotify(UINT message, WPARAM wParam, LPARAM lParam);
  void InstallHandlers();
  RECT FocusInvalidRect(int32_t row, int32_t columnIndex) const;
  void Invalidate(const RECT* rect);
  void RemoveFlashLocked(int32_t row);
  void AcquireTimerLocked(DWORD pair);
  void ReleaseTimerLocked(DWORD pair);
  void SweepLocked(DWORD now);
  void UpdateSteadySweepLocked();
  void ResizeColumn(ColumnInfo& column, int32_t width);
  void MoveColumn(ColumnInfo& column, int32_t change);
  void InvalidateBand(int32_t left1, int32_t right1, int32_t left2, int32_t right2);
  int32_t FindHeaderColumn(int32_t from, int32_t step) const;
  DWORD Now() const;
  // Selection and editing helpers.
  void CellAction(const Hit& hit, UINT flags);
  void ActivateTargetCell();
  bool IsCellEnabled(int32_t row, int32_t columnIndex) const;
  void SetFieldSelected(int32_t row, int32_t columnId, bool selected);
  void RecordField(int32_t row, int32_t columnId);
  void EffectRule(int32_t row);
  void ChannelRule(int32_t row);
  void RebuildCutEffects(int32_t row);
  void ResetToBlank(CPlayListLine& line) const;
  void NotifyLine(int32_t row);
  std::unique_ptr<CPlayListLine> TakeLineAt(int32_t row);
  void ApplyPastedEffect(CPlayListLine& line, const std::string& text);
  void SetCopiedEffects(CCutEffect* in, CCutEffect* out);
  void PasteRecords(const std::string& text);
  void PastePlainText(const std::string& text);

  MessageHub* m_hub;
  IPlayListGridOwner* m_owner = nullptr;
  PlaylistUndoStack m_undo;
  bool m_wholeLine = false;
  bool m_dragSelect = false;
  bool m_undoing = false;
  void EmptyExternalLines(int32_t from, int32_t to);
  RECT m_lastDrag{};
  ReceiverId m_receiver = 0;
  IPlayListGridView* m_view = nullptr;

  CCutEffect* m_copiedEffects[2] = {nullptr, nullptr};  // in, out of the last copied EFFECT cell
  int32_t m_externalLines = 0;
  std::vector<std::unique_ptr<ColumnInfo>> m_columns;
  std::vector<const ColumnInfo*> m_lineColumns;
  CPlayListGroupManager m_groups;
  mutable std::mutex m_linesLock;
  std::vector<std::unique_ptr<CPlayListLine>> m_lines;
  ReceiverId m_undoWindow = 0;
  int32_t m_focusRow = -1;
  int32_t m_targetRow = -1;
  int32_t m_focusColumn = 0;
  int32_t m_targetColumn = 0;
  int32_t m_takeLine = 0;
  bool m_redrawHeld = false;
  bool m_firstSize = true;
  bool m_customColumns = false;
  ReceiverId m_notify = 0;
  ReceiverId m_parent = 0;
  POINT m_origin{0, 0};

  mutable std::recursive_mutex m_flashLock;
  std::map<int32_t, FlashRecord> m_flash;      // row -> record
  std::map<DWORD, TimerUse> m_timers;          // period pair -> timer
  std::map<UINT, DWORD> m_periods;             // timer id -> period pair
  std::map<UINT, bool> m_phases;               // timer id -> on
  DWORD m_lastSweep = 0;
  bool m_sweeping = false;
  bool m_steadySweepArmed = false;
};

}  // namespace kesto
