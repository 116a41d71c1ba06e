// The header button above each grid column: the click that selects its column, the drags of its two
// edges that size it against its neighbour, and how it is drawn.
#include "playlist/PlayListColumns.h"
#include "playlist/PlayListCtrl.h"

namespace kesto {

namespace {

constexpr int32_t kEdgeZone = 5;  // pixels from an edge where a press drags it

// Asks the grid how much width the column next to this one can give up; direction is 1 for the
// right neighbour and -1 for the left.
int32_t NeighbourSpareWidth(MessageHub* hub, ReceiverId grid, int32_t column, int32_t direction) {
  return int32_t(hub->Send(grid, plmsg::kSpareWidth, WPARAM(column), LPARAM(direction),
                           ParamBlock::Make<int32_t>(direction)));
}

}  // namespace

// Starts an edge drag or selects the column. The drag's limits are fixed here in screen
// coordinates, so later moves need no further width queries. A button without a column or a live
// grid takes no press.
bool CPlayListButton::OnLButtonDown(int32_t clientX, int32_t screenX, MessageHub* hub, ReceiverId grid) {
  if (m_columnId == -1 || hub == nullptr || grid == 0 || !hub->HasReceiver(grid)) return false;
  const int32_t right = Width();
  // The right edge wins over the left on a narrow button.
  if (right - clientX <= kEdgeZone) {
    m_dragEdge = 1;
    m_grab = right - clientX;
    // Moving the right edge left narrows this column, moving it right narrows the neighbour. With
    // a press at 500, 40 spare pixels here and 20 next door, the pointer may range from 460 to
    // 520.
    m_dragMin = screenX - GetSpareWidth();
    m_dragMax = screenX + NeighbourSpareWidth(hub, grid, m_columnId, 1);
    m_dragging = true;
    return true;
  }
  if (clientX <= kEdgeZone) {
    m_dragEdge = 0;
    m_grab = clientX;
    // For the left edge the roles swap: moving right uses up this column's spare width, moving
    // left the neighbour's.
    m_dragMax = screenX + GetSpareWidth();
    m_dragMin = screenX - NeighbourSpareWidth(hub, grid, m_columnId, -1);
    m_dragging = true;
    return true;
  }
  if (m_clickable) hub->Send(grid, plmsg::kSelectColumn, WPARAM(m_columnId), 0);
  return true;
}

bool CPlayListButton::OnMouseMove(int32_t clientX, int32_t screenX, MessageHub* hub, ReceiverId grid) {
  if (!m_dragging || hub == nullptr || grid == 0) return false;
  // A move beyond the limits sends nothing but leaves the drag active, so it resumes once the
  // pointer is back in range.
  if (screenX < m_dragMin || screenX > m_dragMax) return false;
  // The mask keeps a negative clientX, left of the button, from overwriting the grab distance in
  // the high word; -3 travels as 0xFFFD.
  const WPARAM wParam = WPARAM(uint32_t(m_grab) << 16 | (uint32_t(clientX) & 0xFFFF));
  // The edge is in the high word and the column in the low one, so the right edge of column 4
  // gives 0x00010004.
  const LPARAM lParam = LPARAM(uint32_t(m_dragEdge) << 16 | (uint32_t(m_columnId) & 0xFFFF));
  hub->Send(grid, plmsg::kHeaderDrag, wParam, lParam);
  return true;
}

bool CPlayListButton::OnLButtonUp() {
  const bool was = m_dragging;
  m_dragging = false;
  return was;
}

CPlayListButton::Drawing CPlayListButton::Draw(const RECT& r, bool pressed) const {
  Drawing drawing;
  if (m_columnId == -1 || !m_visible) return drawing;
  drawing.face = r;
  if (pressed) {
    drawing.strokes.push_back({Pen::kShadow, {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                                              {r.left, r.bottom - 1}, {r.left, r.top}}});
  } else {
    drawing.strokes.push_back({Pen::kHighlight, {{r.right - 2, r.top}, {r.left, r.top}, {r.left, r.bottom - 1}}});
    drawing.strokes.push_back(
        {Pen::kWindowFrame, {{r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}}});
    drawing.strokes.push_back(
        {Pen::kShadow, {{r.left + 1, r.bottom - 2}, {r.right - 2, r.bottom - 2}, {r.right - 2, r.top}}});
  }
  const int32_t shift = pressed ? 1 : 0;
  // A pressed button moves its text one pixel right and down.
  drawing.text = RECT{r.left + shift, r.top + 2 + shift, r.right + shift, r.bottom + 2 + shift};
  return drawing;
}

}  // namespace kesto
