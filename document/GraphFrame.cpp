// The key-frame graph frame, its axis bar and the value ruler.

#include "document/GraphFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/GraphView.h"
#include "document/TimelineDoc.h"
#include "document/TimelineFrame.h"
#include "scene/SceneGraph.h"

namespace kesto {

// ---------------------------------------------------------------------------------------------------
// The ruler

std::string CVerticalAxisGrid::LabelText(double value) {
  // The width pads short values with blanks: 1.5 becomes "  1.50". A value too long for the buffer
  // is cut off, not overrun.
  char text[64];
  std::snprintf(text, sizeof text, "%6.2f", value);
  return text;
}

// The ruler must be as wide as its widest label, so both ends of the range are measured first. The
// new width then goes through ResizeAxis before the layout, which reads it to place the slider.
void CVerticalAxisGrid::SetRange(double bottom, double top) {
  m_bottom = bottom;
  m_top = top;
  if (!m_frame) {
    Repaint();
    return;
  }
  IGraphFrameHost* host = m_frame->Host();
  const int32_t b = std::max(host->MeasureText(LabelText(bottom)), host->MeasureText(LabelText(top)));
  m_frame->ResizeAxis(b);
  m_frame->RecalcLayout();
  Repaint();
}

// The index counts from the start of the track range, not from zero of the values. With a height
// of 400 the channel is 384 pixels, so index 50 of a span of 100 gives 8 + 192 = 200. The small
// tolerance keeps the last tick when repeated adding of a step overshoots slightly.
int32_t CVerticalAxisGrid::TicPos(double index) const {
  const double span = double(m_trackMax) - double(m_trackMin);
  if (index < 0 || index > span + 1e-9) return -1;
  const int32_t channel = std::max(m_rect.height - 2 * kChannelInset, 1);
  return kChannelInset + int32_t(span > 0 ? index * channel / span : 0);
}

// Positions run up from the bottom value while the label counts down from the top, because y grows
// downwards. For 0 to 100 in steps of 10 with page 1, the first entry is "100.00" at index 0 and
// the next "90.00" at index 10. A step of zero or less would not end, so it gives no labels.
std::vector<AxisLabel> CVerticalAxisGrid::Labels() const {
  std::vector<AxisLabel> out;
  if (m_step <= 0) return out;
  double label = m_top;
  // Bounded: a range of very many steps paints only what the ruler can hold.
  const int32_t most = std::max(m_rect.height, 1) + 1;
  for (double position = m_bottom; position <= m_top && int32_t(out.size()) < most; position += m_step) {
    out.push_back({LabelText(label), TicPos((position - m_bottom) * m_page)});
    label -= m_step;
  }
  return out;
}

void CVerticalAxisGrid::Repaint() {
  ++m_repaints;
  if (m_frame) m_frame->Host()->RepaintRuler();
}

// ---------------------------------------------------------------------------------------------------
// The axis bar

void CVerticalAxis::LayoutControls(int32_t top, int32_t height, int32_t s) {
  // The ruler starts at least one arrow height down. For top 0, height 400 and arrows of 16, the
  // scroll bar spans 0 to 400 and the ruler starts at 16 with height 368, which lines it up with
  // the track between the arrows.
  top = std::max(top, s);
  const int32_t c = std::max(top - s, 0);
  m_scroll.y = c;
  m_scroll.height = std::max(height - c, 0);
  CVerticalAxisGrid& grid = m_grid;
  grid.Rect().y = top;
  grid.Rect().height = std::max(height - 2 * s - c, 0);
  m_defaultWidth = grid.ClientWidth();
}

// ---------------------------------------------------------------------------------------------------
// The frame

CGraphFrame::CGraphFrame(CTimelineDoc* doc, IGraphFrameHost* host)
    : m_doc(doc), m_host(host ? host : &m_noHost), m_axis(this), m_bar(this) {
  m_bar.Ruler().SetHost(this);
}

CGraphFrame::~CGraphFrame() = default;

uint32_t CGraphFrame::Create(uint32_t style, const std::string& documentTitle) {
  // With this style bit set, the framework would build the window title from the document itself
  // and replace the caption made here.
  style &= ~kStyleAddToTitle;
  m_caption = documentTitle + " KF Graph";
  m_helpId = kHelpId;
  return style;
}

// The first layout runs while the axis does not yet exist, so the slider starts at the left edge.
// Once Create has marked the axis as present, the second layout moves the slider beside the ruler
// and hands both controls to the view.
bool CGraphFrame::OnCreateClient(CGraphView* view, int32_t width, int32_t height, float rate) {
  m_view = view;
  m_width = width;
  m_height = height;
  RecalcLayout();
  Slider().SetDivisor(kSliderScale);
  Slider().SetFrameRate(rate);
  m_axis.Create();
  m_axis.Grid().Repaint();
  m_bar.RecreateTabList(nullptr);
  RecalcLayout();
  return true;
}

// The ruler takes the left half and the scroll bar starts where it ends: a label 42 pixels wide
// gives a bar of 84 with the scroll bar at 42.
void CGraphFrame::ResizeAxis(int32_t gridWidth) {
  m_axis.SetWidth(2 * gridWidth);
  m_axis.Grid().Rect().width = gridWidth;
  m_axis.ScrollBar().x = gridWidth;
}

// The size is stored before the guard, so a nested call still leaves its new size behind but
// starts no second layout inside the first.
void CGraphFrame::RecalcLayout(int32_t width, int32_t height) {
  m_width = width;
  m_height = height;
  if (m_inLayout) return;
  m_inLayout = true;
  if (m_axis.Exists()) {
    const int32_t g = m_axis.Grid().ClientWidth();
    // A ruler no wider than an arrow leaves the previous bar layout in place.
    const int32_t arrow = m_host->HScrollArrowWidth();
    // The slider starts where the value axis ends.
    if (g > arrow) m_barLayout = m_bar.Layout(g, width, arrow, 22);
    if (m_view) m_view->SetAxisControls(&m_axis.Grid(), &m_bar.Ruler());
  } else {
    m_barLayout = m_bar.Layout(0, width, m_host->HScrollArrowWidth(), 22);
  }
  m_axis.LayoutControls(0, height, m_host->VScrollArrowHeight());
  m_inLayout = false;
  m_host->LayoutChanged();
}

bool CGraphFrame::OnFrameChange(uintptr_t flag, int32_t frame) {
  // The ruler's arrows step from the frame shown.
  m_bar.SetPosition(frame);
  const CTimeSlider& slider = m_bar.Ruler();
  // The slider's position counts from its range minimum: position 12 in a range from 30 means
  // frame 42. A frame already shown ends here and leaves m_lastFrame as it was.
  if (frame == slider.GetPos() + slider.GetRangeMin()) return false;
  m_lastFrame = frame;
  // A non-zero flag records the frame without passing it to the view.
  if (flag != 0 || !m_view) return false;
  m_view->OnFrameChange(0, frame);
  return true;
}

// A change made in this window goes to the program's time display first and then straight to the
// view, without the tests in OnFrameChange.
void CGraphFrame::SetCurrentFrame(int32_t frame, bool dragStep) {
  m_bar.SetPosition(frame);
  m_host->SetCurrentFrame(frame, dragStep);
  if (m_view) m_view->OnFrameChange(0, frame);
}

int32_t CGraphFrame::GetCurrentFrame() const { return m_host->GetCurrentFrame(); }

void CGraphFrame::OnSliderFrameChange(int32_t frame) {
  // A zoom or size change of the slider: the graph takes the slider's range at its next draw.
  (void)frame;
}

int32_t CGraphFrame::GetLastOutFrame() const {
  CSceneGraph* graph = GetSceneGraph();
  return graph ? graph->GetLastOutFrame() : 0;
}

CSceneGraph* CGraphFrame::GetSceneGraph() const { return m_doc ? m_doc->GetSceneGraph() : nullptr; }

bool CGraphFrame::AskTransitionName(const std::string& oldName, std::string& newName) {
  return m_host->AskTransitionName(oldName, newName);
}

IAddTransitionDialog* CGraphFrame::GetAddTransitionDialog() { return TimelineAddTransitionDialog(); }

void CGraphFrame::ShowMessage(const std::string& text) { m_host->ShowMessage(text); }

void CGraphFrame::RepaintCanvas() { m_host->RepaintCanvas(); }

}  // namespace kesto
