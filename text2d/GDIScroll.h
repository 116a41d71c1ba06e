#pragma once
// The scroll bar of a crawl or roll window, as a model without a toolkit: range, position, placement
// and shown state. The canvas shows it as a real bar; scroll codes it reports go to its text window.

#include <functional>

#include "platform/WinTypes.h"

namespace kesto {

class CGDIScroll {
public:
  enum Orientation { horizontal = 0, vertical = 1 };
  static constexpr int kVerticalId = 12345;
  static constexpr int kHorizontalId = 12346;

  // The handler receives (code, position) as the text window's scroll handler does.
  using Handler = std::function<void(int code, int position)>;

  CGDIScroll(Orientation orientation, int id, const RECT& rect, Handler handler);

  Orientation GetOrientation() const { return m_orientation; }
  int GetDlgCtrlID() const { return m_id; }
  void SetScrollRange(int minimum, int maximum);
  void GetScrollRange(int& minimum, int& maximum) const { minimum = m_min; maximum = m_max; }
  void SetScrollPos(int position) { m_pos = position; }
  int GetScrollPos() const { return m_pos; }
  void MoveWindow(const RECT& rect) { m_rect = rect; }
  const RECT& GetRect() const { return m_rect; }
  // ShowScrollBar: shows or hides; counts the calls, so callers can avoid repeating them.
  void ShowScrollBar(bool show);
  bool IsVisible() const { return m_visible; }
  int ShowCalls() const { return m_showCalls; }
  // A scroll the operator made on the bar (reflected WM_HSCROLL / WM_VSCROLL).
  void OnScroll(int code, int position);

  // The creation rectangle, kept as its position and size.
  const RECT m_CreateRect;

private:
  Orientation m_orientation;
  int m_id;
  RECT m_rect;
  Handler m_handler;
  int m_min = 0, m_max = 0, m_pos = 0;
  bool m_visible = false;
  int m_showCalls = 0;
};

}  // namespace kesto
