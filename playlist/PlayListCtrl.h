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

namespace kesto {

// The grid's private messages.
namespace plmsg {
constexpr UINT kTakeMarker = 0x7E8;    // to the notify window: take line, (take - top) * row height
constexpr UINT kCellChanged = 0x7E9;   // to the notify window: id << 16 | row, the line; from an editor: the text
constexpr UINT kUndoChanged = 0x7EA;
constexpr UINT kMenuCommandUi = 0x7F0;
constexpr UINT kSetTakeLine = 0x7F7;   // from the executor (posted): the line
constexpr UINT kSetEndLine = 0x7F8;    // from the executor: the row gets CONTROL "End"
constexpr UINT kIsGpiLine = 0x7FC;     // the row's CONTROL holds "GPI"
constexpr UINT kHeaderDrag = 0x7FD;    // from a header: new x | grab << 16, column index | edge << 16
constexpr UINT kSpareWidth = 0x7FE;    // from a header: column index, block int32 direction
constexpr UINT kTakeLineMoved = 0x800; // to the notify window: take line | 0xFFFF << 16
constexpr UINT kPlaceMarkers = 0x801;  // to the notify window
}  // namespace plmsg

constexpr int32_t kPlayListLineCount = 500;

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
  // Sets a cell's text and tells the notify window of it (undo records come with the editing commands).
  void ChangeCell(int32_t row, int32_t columnId, const std::string& text);
  // The editor's new text (0x7E9 to the grid).
  void SetCellText(int32_t row, int32_t columnId, const std::string& text);
  // Sends 0x7E9 for the cell when its column reports changes; repaints the row on a non-zero answer.
  void NotifyCell(int32_t row, int32_t columnId);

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

  MessageHub* m_hub;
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
