#pragma once
// The playlist's column table: one record per column of the grid, naming the field index every line
// holds for it, its header button, its edges, its kind, whether a change is reported, the default
// text of a blank line and its editor or choice list. The standard table has ids 0 to 9 and four custom
// columns that the window's layout text names (ids 10 to 13).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageHub.h"
#include "platform/WinTypes.h"

namespace kesto {

// The field indices every playlist line uses.
namespace plcol {
constexpr int32_t kLine = 0;
constexpr int32_t kControl = 1;
constexpr int32_t kParameter = 2;
constexpr int32_t kEffect = 3;
constexpr int32_t kSpeed = 4;
constexpr int32_t kFileName = 5;
constexpr int32_t kInTime = 6;
constexpr int32_t kOutTime = 7;
constexpr int32_t kChannel = 8;
constexpr int32_t kQuon = 9;
constexpr int32_t kFirstCustom = 10;
constexpr int32_t kCustomCount = 4;
}  // namespace plcol

// Column kinds.
enum PlayListColumnKind : int32_t {
  kColumnText = 0,    // edited with an in-place editor
  kColumnChoice = 1,  // the value steps through a list
  kColumnLine = 2,    // selects whole lines and shows line numbers
  kColumnCustom = 4,  // a click does nothing
};

// A column's header button as the grid lays it out: its caption and its rectangle in the playlist
// window's client coordinates. Its spare width is how much narrower it may become without cutting
// its caption.
class CPlayListButton {
public:
  CPlayListButton(int32_t controlId, std::string caption, RECT rect)
      : m_controlId(controlId), m_caption(std::move(caption)), m_rect(rect) {}

  int32_t GetControlId() const { return m_controlId; }
  const std::string& GetCaption() const { return m_caption; }
  void SetCaption(const std::string& caption) { m_caption = caption; }
  RECT GetRect() const { return m_rect; }
  void SetRect(const RECT& rect) { m_rect = rect; }
  int32_t Width() const { return m_rect.right - m_rect.left; }
  bool IsVisible() const { return m_visible; }
  void Show(bool visible) { m_visible = visible; }
  bool IsEnabled() const { return m_enabled; }
  void Enable(bool enabled) { m_enabled = enabled; }
  int32_t GetColumnId() const { return m_columnId; }
  void SetColumnId(int32_t id) { m_columnId = id; }
  // The narrowest the header may be: its caption's width and a margin (set by the view that measures
  // the caption; 8 pixels a character until then).
  int32_t GetMinimumWidth() const { return m_minimumWidth >= 0 ? m_minimumWidth : int32_t(m_caption.size()) * 8 + 8; }
  void SetMinimumWidth(int32_t width) { m_minimumWidth = width; }
  int32_t GetSpareWidth() const {
    const int32_t spare = Width() - GetMinimumWidth();
    return spare > 0 ? spare : 0;
  }

  // ---- the mouse: a middle click selects the column, a press near an edge drags it ----
  // The PARAMETER header is made unclickable by the window.
  bool IsClickable() const { return m_clickable; }
  void SetClickable(bool on) { m_clickable = on; }
  bool IsDragging() const { return m_dragging; }
  int32_t DragEdge() const { return m_dragEdge; }
  int32_t DragMinimum() const { return m_dragMin; }
  int32_t DragMaximum() const { return m_dragMax; }
  // A left press at `clientX` (from the button's left edge; `screenX` the same point on the screen),
  // with the grid reached through the hub: an edge drag asks the grid for the neighbour's spare width
  // (0x7FE), a middle press selects the column (0x7EF). False when the button ignores the press (no
  // column, or no grid).
  bool OnLButtonDown(int32_t clientX, int32_t screenX, MessageHub* hub, ReceiverId grid);
  // While dragging, a move within the drag limits sends 0x7FD to the grid; true when it was sent.
  bool OnMouseMove(int32_t clientX, int32_t screenX, MessageHub* hub, ReceiverId grid);
  // Ends a drag; true when one was running (the view releases its capture).
  bool OnLButtonUp();

  // How the button is drawn: up (a full redraw) or pressed (selected), in the rectangle it is given.
  enum class Pen { kWindowFrame, kHighlight, kShadow };
  struct Stroke {
    Pen pen;
    std::vector<POINT> points;  // a polyline
  };
  struct Drawing {
    RECT face{};                // filled with the button face
    std::vector<Stroke> strokes;
    RECT text{};                // the caption centred horizontally in it
  };
  // Nothing to draw (an empty drawing) for a button without a column or hidden.
  Drawing Draw(const RECT& item, bool pressed) const;

private:
  int32_t m_controlId;
  std::string m_caption;
  RECT m_rect;
  bool m_visible = true;
  bool m_enabled = true;
  int32_t m_columnId = -1;
  int32_t m_minimumWidth = -1;
  int32_t m_dragEdge = 0;  // 0 the left edge, 1 the right
  int32_t m_grab = 0;      // how far the press was from the dragged edge
  int32_t m_dragMin = 0;   // the screen x limits of the drag
  int32_t m_dragMax = 0;
  bool m_clickable = true;
  bool m_dragging = false;
};

struct ColumnInfo {
  int32_t id = -1;                     // the field index; -1 ends a table
  CPlayListButton* header = nullptr;   // none: the column is never drawn and its fields are disabled
  int32_t left = 0;
  int32_t right = 0;
  int32_t kind = kColumnText;
  bool notify = false;                 // a change is reported with 0x7E9
  std::string defaultText;             // a blank line's text; the numeric editor's length limit
  std::string editorClass;             // kind 0: the in-place editor's class name
  std::vector<std::string> choices;    // kind 1: the values, in order

  // The column is drawn: it has a header and the header is shown.
  bool IsShown() const { return header != nullptr && header->IsVisible(); }
  // The longest text a field of the column keeps.
  size_t TextLimit() const;
};

// The longest text a field keeps: texts set from cells, files and automation are cut there.
constexpr size_t kPlayListFieldLimit = 1024;

// Editor class names.
constexpr const char* kPopupNumeric = "CPlayListPopupNumeric";
constexpr const char* kPopupEdit = "CPlayListPopupEdit";
constexpr const char* kPopupLoop = "CPlayListPopupLoop";
constexpr const char* kTimeCodeEdit = "CTimeCodeEdit";

const std::vector<std::string>& PlayListControlChoices();
const std::vector<std::string>& PlayListEffectChoices();
// "1", "2", "3" when channel 3 exists, "4" when channel 4 exists, and "".
std::vector<std::string> PlayListChannelChoices(bool hasChannel3, bool hasChannel4);

// The standard table, ids 0 to 9 followed by the four custom columns with id -1 (the layout text names
// them). The records have no headers; the window attaches them.
std::vector<ColumnInfo> StandardPlayListColumns(const std::vector<std::string>& channelChoices);

// The standard header buttons in a row from x = 0 (control ids as the window's resource numbers
// them); the columns without header get none. The caller owns the buttons.
struct PlayListColumnSet {
  std::vector<std::unique_ptr<CPlayListButton>> buttons;
  std::vector<ColumnInfo> table;
  // The custom columns named so far.
  int32_t customCount = 0;
  // Names the next custom column (at most four): it gets its id and its header is shown.
  bool AddCustomColumn(const std::string& name);
};
PlayListColumnSet BuildStandardColumnSet(const std::vector<std::string>& channelChoices, int32_t headerHeight = 20);

}  // namespace kesto
