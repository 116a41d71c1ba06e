// The canvas's viewports: one view over the whole client area, or the channel's four view regions in a
// two-by-two split whose point the operator drags; the view commands, the mapping of client points into
// a viewport, the view and user rotations dragged by the mouse, and the 2D-frames toggle.

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Bounds for both split fractions, applied by DragSplit. They keep each pane at a tenth of the
// client area or more, and keep the divisors in ToViewportPoint away from zero after a drag.
constexpr double kSplitMin = 0.1;
constexpr double kSplitMax = 0.9;

// A null channel counts as not idle, so a caller may dereference the pointer once this returns
// true.
bool ChannelIdle(const CFrameBuffer* channel) {
  return channel && !channel->IsBusy() && !channel->IsPlaying() && !channel->IsPreviewPlaying();
}

}  // namespace

// The flag is the text windows' own: every window's frame shows while it is set.
bool CMfcglView::Are2DFramesShown() { return CWindow2D::M_bAllFramesOn.load(); }
// Stores the flag and nothing else; the toolbar image, the edited state and the repaint are
// handled by Toggle2DFrames.
void CMfcglView::Set2DFramesShown(bool on) { CWindow2D::M_bAllFramesOn.store(on); }

void CMfcglView::InstallViewportCommands() {
  const std::pair<UINT, int32_t> views[] = {
      {kCmdFrontView, 0}, {kCmdTopView, 1}, {kCmdPerspectiveView, 2}, {kCmdLeftView, 3}};
  // The index is captured by value because the handlers outlive the local table.
  for (const auto& [id, index] : views) CCmdTarget::OnCommand(id, [this, index = index](UINT) { SelectViewport(index); });
  CCmdTarget::OnCommand(kCmdMultiView, [this](UINT) {
    SetMultiView(true);
    LayoutViewports();
  });
  CCmdTarget::OnCommand(kCmd2DFrames, [this](UINT) { Toggle2DFrames(); });
  for (const auto& [id, index] : views)
    CCmdTarget::OnUpdate(id, [this, index = index](CCmdUI* cmd) {
      CFrameBuffer* channel = GetCurrentFrameBuffer();
      // In the split layout none of the four view commands is checked, even though a current
      // region still exists.
      cmd->SetCheck(channel && !IsMultiView() && channel->GetCurrentViewRegion() == index);
    });
  CCmdTarget::OnUpdate(kCmdMultiView, [this](CCmdUI* cmd) { cmd->SetCheck(IsMultiView()); });
}

bool CMfcglView::IsMultiView() const {
  const CFrameBuffer* channel = GetCurrentFrameBuffer();
  return channel && channel->IsChannelMultiView();
}

// Switches the mode only. The region rectangles stay as they were until LayoutViewports runs, so
// callers follow up with it.
void CMfcglView::SetMultiView(bool on) {
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) channel->SetMultiView(on);
}

// Region rectangles have their origin at the bottom left, so the upper panes start at h * (1 -
// m_SplitY). Regions 0 to 3 run clockwise from the upper left. With a 1000 by 800 client and both
// splits at 0.25, region 0 is 250 by 200 at (0, 600) and region 2 is 750 by 600 at (250, 0).
void CMfcglView::LayoutViewports() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  const RECT client = ClientRect();
  const int32_t w = client.right - client.left, h = client.bottom - client.top;
  if (channel) {
    if (channel->IsChannelMultiView()) {
      const int32_t left = int32_t(w * m_SplitX), right = int32_t(w * (1.0 - m_SplitX));
      const int32_t top = int32_t(h * m_SplitY), bottom = int32_t(h * (1.0 - m_SplitY));
      channel->GetViewport(0).SetRect(0, int32_t(h * (1.0 - m_SplitY)), left, top);
      channel->GetViewport(1).SetRect(int32_t(w * m_SplitX), int32_t(h * (1.0 - m_SplitY)), right, top);
      channel->GetViewport(2).SetRect(int32_t(w * m_SplitX), 0, right, bottom);
      channel->GetViewport(3).SetRect(0, 0, left, bottom);
    } else {
      ViewRegion& region = channel->GetCurrentViewport();
      region.SetRect(0, 0, w, h);
      channel->SetCurrentViewRegion(region.kind);
    }
  }
  Invalidate();
}

// A channel that is busy or playing keeps its region, but the split is still turned off. The
// region is set first because the single-view layout sizes whichever region is current.
void CMfcglView::SelectViewport(int32_t index) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (ChannelIdle(channel)) {
    channel->SetCurrentViewRegion(index);
    channel->SetSelectedViewRegion(index);
  }
  SetMultiView(false);
  LayoutViewports();
}

int32_t CMfcglView::ViewportAt(int32_t x, int32_t y) const {
  const CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return -1;
  const RECT client = ClientRect();
  // Client y grows downwards and region y upwards: at height 800, y = 100 becomes 700.
  const int32_t flipped = (client.bottom - client.top) - y;
  auto* regions = const_cast<CFrameBuffer*>(channel);
  for (int32_t i = 0; i < 4; ++i) {
    const ViewRegion& r = regions->GetViewport(i);
    // Edges are inclusive, so a point on a shared border goes to the lower index.
    if (x >= r.X() && x <= r.X() + r.Width() && flipped >= r.Y() && flipped <= r.Y() + r.Height()) return i;
  }
  return -1;
}

// Stretches a pane point to full client size, so code written for a single view can use it. With a
// 1000 by 800 client and both splits at 0.25, (625, 500) in region 2 gives x = 375 / 0.75 = 500
// and y = (600 - 300) / 0.75 = 400, the client centre. The index must be 0 to 3; it is not checked
// here.
POINT CMfcglView::ToViewportPoint(POINT point, int32_t index) const {
  if (!IsMultiView()) return point;
  auto* channel = const_cast<CFrameBuffer*>(GetCurrentFrameBuffer());
  const ViewRegion& r = channel->GetViewport(index);
  const RECT client = ClientRect();
  const double d = double(client.bottom - client.top) - point.y;
  const bool right = index == 1 || index == 2;
  const bool bottom = index == 2 || index == 3;
  const double x = (point.x - r.X()) / (right ? 1.0 - m_SplitX : m_SplitX);
  const double y = bottom ? (r.Height() - d) / (1.0 - m_SplitY) : point.y / m_SplitY;
  return POINT{LONG(x), LONG(y)};
}

void CMfcglView::ActivateViewportAt(POINT point) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel || !IsMultiView() || m_bSplitDragging || !GetActiveSceneGraph()) return;
  const RECT client = ClientRect();
  const int32_t height = client.bottom - client.top;
  for (int32_t i = 0; i < 4; ++i) {
    if (!channel->GetViewport(i).ContainsPoint(point.x, point.y, true, height)) continue;
    channel->SetCurrentViewRegion(i);
    channel->SetSelectedViewRegion(i);
    const POINT converted = ToViewportPoint(point, i);
    // The press position is kept in stretched coordinates, not raw client ones.
    m_ButtonDownX = converted.x;
    m_ButtonDownY = converted.y;
  }
  LayoutViewports();
}

void CMfcglView::DragSplit(POINT point) {
  const RECT client = ClientRect();
  // A collapsed client area counts as one pixel, which avoids dividing by zero.
  const double w = std::max<LONG>(1, client.right - client.left), h = std::max<LONG>(1, client.bottom - client.top);
  switch (canvas::ViewHost().GetCurrentMode()) {
    // The host's current mode decides which split lines follow the mouse: 6 moves only X, 7 only
    // Y, 4 and 5 both.
    case 6: m_SplitX = point.x / w; break;
    case 7: m_SplitY = point.y / h; break;
    case 4:
    case 5:
      m_SplitX = point.x / w;
      m_SplitY = point.y / h;
      break;
    default: break;
  }
  // The pointer may leave the client area during a drag: x = 950 of 1000 gives 0.95, held at 0.9,
  // and a negative x gives 0.1.
  m_SplitX = std::clamp(m_SplitX, kSplitMin, kSplitMax);
  m_SplitY = std::clamp(m_SplitY, kSplitMin, kSplitMax);
  LayoutViewports();
}

void CMfcglView::RotateViewport(UINT flags, int32_t dx, int32_t dy) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if ((dx == 0 && dy == 0) || !channel) return;
  double px = 0, py = 0;
  GetPixelScale(-2.0, &px, &py);
  // A scale that is zero or negative is replaced by 1 so the divisions below stay valid.
  if (px <= 0) px = 1.0;
  if (py <= 0) py = 1.0;
  const double ax = dx / px * 180.0, ay = dy / py * 180.0;
  ViewRegion& region = channel->GetCurrentViewport();
  auto& r = region.viewRotation;
  // With Ctrl only the vertical movement counts, and it turns a single axis chosen by the kind of
  // view.
  if (flags & kMouseCtrl) {
    r[region.kind == ViewRegion::kTop ? 1 : region.kind == ViewRegion::kLeft ? 0 : 2] += ay;
  } else {
    r[0] -= ay;
    if (region.kind == ViewRegion::kTop)
      r[2] -= ax;
    else
      r[1] += ax;
  }
  Invalidate();
}

// Accumulates into userRotation, leaving the viewRotation that RotateViewport changes untouched. A
// vertical move equal to py changes the angle by 180, on axis 2 in the left view and axis 0
// elsewhere.
void CMfcglView::OrbitViewport(UINT flags, int32_t dx, int32_t dy) {
  (void)flags;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if ((dx == 0 && dy == 0) || !channel) return;
  double px = 0, py = 0;
  GetPixelScale(-2.0, &px, &py);
  if (px <= 0) px = 1.0;
  if (py <= 0) py = 1.0;
  ViewRegion& region = channel->GetCurrentViewport();
  region.userRotation[region.kind == ViewRegion::kLeft ? 2 : 0] -= dy / py * 180.0;
  region.userRotation[1] += dx / px * 180.0;
  Invalidate();
}

void CMfcglView::Toggle2DFrames() {
  const bool on = !Are2DFramesShown();
  Set2DFramesShown(on);
  ICanvasViewHost& host = canvas::ViewHost();
  // The flag has already flipped here; if the host does not set the image, the edited state, macro
  // line and repaint are skipped.
  if (!host.SetToolbarButtonImage(kCmd2DFrames, on ? 15 : 17)) return;
  CTimelineDoc* document = GetDocument();
  if (!on && document)
    if (CSceneGraph* graph = document->GetSceneGraph()) {
      // Passing null starts the walk. Nodes whose primitive is missing or is not a text window
      // fail the cast and are passed over.
      for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
        if (auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive())) window->Engine().m_bEdited = false;
      // Without frames the windows show no scroll bars either.
      graph->ActivateTextWindows(false);
    }
  // Records the resulting state rather than the toggle, so the line does not depend on the state
  // before it.
  if (ICanvasMacros* macros = host.GetMacros(); macros && macros->IsMacroRecording()) {
    char line[64];
    std::snprintf(line, sizeof line, kTwoDFramesLine, on ? "True" : "False");
    macros->RecordMacroLine(line);
  }
  Invalidate();
}

}  // namespace kesto
