/*
 * Holds a scroll bar's range, position and shown state as plain values, and hands the operator's
 * scrolls to the handler given at construction.
 */
#include "text2d/GDIScroll.h"

#include <utility>

namespace kesto {

CGDIScroll::CGDIScroll(Orientation orientation, int id, const RECT& rect, Handler handler)
    : m_CreateRect(rect), m_orientation(orientation), m_id(id), m_rect(rect), m_handler(std::move(handler)) {}

void CGDIScroll::SetScrollRange(int minimum, int maximum) {
  m_min = minimum;
  m_max = maximum;
}

void CGDIScroll::ShowScrollBar(bool show) {
  m_visible = show;
  // Counts calls that change nothing as well.
  ++m_showCalls;
}

void CGDIScroll::OnScroll(int code, int position) {
  // The stored position stays as it is; only SetScrollPos changes it.
  if (m_handler) m_handler(code, position);
}

}  // namespace kesto
