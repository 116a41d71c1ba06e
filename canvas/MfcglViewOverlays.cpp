// What the canvas draws over each frame the channel draws into it: the alignment grid, the safe-title
// area (with the 4:3 title frame of a widescreen raster) and the viewport's frame, axes and name; also
// Reset View and the grid queries other windows send.
//
// The overlay runs on the channel's drawing thread with that thread's device current; it reads the view
// position and preferences and writes only the safe-title rectangle, which the user-interface thread
// reads under its lock.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas/CanvasOverlayHost.h"
#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/ITVElement.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "playout/ViewRegion.h"
#include "render_device/GL.h"

namespace kesto {

namespace {

// Used while no host is set, so OverlayHost() returns a usable reference and its callers need no
// null check.
ICanvasOverlayHost g_neutralOverlayHost;
ICanvasOverlayHost* g_overlayHost = nullptr;

// The right and bottom edges are exclusive, so RECT{0, 0, 100, 50} is 100 wide and its last pixel
// column is 99.
int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }

// A rectangle outline on whole pixels: the lines run through the pixel centres of its edges.
void OutlineRect(CGL* device, const RECT& r) {
  // For RECT{0, 0, 100, 50} the lines run at x 0.5 and 99.5, inside the first and last pixel
  // columns. The smaller y is called bottom because the projections set up in this file for these
  // outlines have y pointing up.
  const float left = float(r.left) + 0.5f, right = float(r.right) - 0.5f;
  const float bottom = float(r.top) + 0.5f, top = float(r.bottom) - 0.5f;
  device->Begin(GL_LINE_LOOP);
  device->Vertex2f(left, bottom);
  device->Vertex2f(right, bottom);
  device->Vertex2f(right, top);
  device->Vertex2f(left, top);
  device->End();
}

// Nothing is clamped: a rectangle narrower than twice dx, or lower than twice dy, comes out
// inverted.
RECT Deflated(const RECT& r, int32_t dx, int32_t dy) { return RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy}; }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The end point of an axis; the start is the same for each of them, (50, 30), and is supplied by
// DrawViewportLabel. A fading axis drops to a quarter of its alpha at this end.
struct AxisLine {
  float toX, toY;
  float r, g, b;
  bool fades;
};

struct AxisLabel {
  const char* text;
  float x, y;
  float r, g, b, a;
};

struct AxisGizmo {
  std::vector<AxisLine> lines;
  std::vector<AxisLabel> labels;
  const char* name;  // none: the viewport record's own
};

constexpr float kRed[3] = {1.0f, 0.0f, 0.0f};
constexpr float kGreen[3] = {0.0f, 1.0f, 0.0f};
constexpr float kLightBlue[3] = {0.3f, 0.3f, 1.0f};

// The axes of each kind of view, relative to the client area's corner shrunk by a pixel.
bool GizmoOf(int32_t kind, AxisGizmo* gizmo) {
  auto line = [](float x, float y, const float* c, bool fades) { return AxisLine{x, y, c[0], c[1], c[2], fades}; };
  switch (kind) {
    case ViewRegion::kFront:
      *gizmo = {{line(90, 30, kRed, false), line(50, 70, kGreen, false)},
                {{"x", 95, 22, 1, 0, 0, 1}, {"y", 45, 80, 0, 1, 0, 1}},
                nullptr};
      return true;
    // From above, the screen's upward direction is negative z, hence the label "-z" on the
    // vertical axis.
    case ViewRegion::kTop:
      *gizmo = {{line(90, 30, kRed, false), line(50, 70, kLightBlue, false)},
                {{"x", 95, 22, 1, 0, 0, 1}, {"-z", 45, 80, 0, 0, 1, 1}},
                "Top View"};
      return true;
    case ViewRegion::kUser:
      *gizmo = {{line(75, 25, kRed, true), line(50, 70, kGreen, true), line(25, 25, kLightBlue, true)},
                {{"x", 80, 17, 1, 0, 0, 0.5f}, {"y", 45, 80, 0, 1, 0, 0.5f}, {"z", 5, 17, 0, 0, 1, 0.75f}},
                "Perspective View"};
      return true;
    case ViewRegion::kLeft:
      *gizmo = {{line(90, 30, kLightBlue, true), line(50, 70, kGreen, true)},
                {{"z", 95, 22, 0, 0, 1, 0.75f}, {"y", 45, 80, 0, 1, 0, 0.5f}},
                "Left View"};
      return true;
    // The gizmo stays untouched for an unknown kind, and on false DrawViewportLabel leaves out the
    // view's name together with its axes.
    default: return false;
  }
}

}  // namespace

namespace canvas {
// The pointer is borrowed and is not deleted here, so the host must outlive its use. Passing null
// brings the neutral host back.
void SetOverlayHost(ICanvasOverlayHost* host) { g_overlayHost = host; }
ICanvasOverlayHost& OverlayHost() { return g_overlayHost ? *g_overlayHost : g_neutralOverlayHost; }
}  // namespace canvas

void CMfcglView::InstallOverlayCommands() {
  CCmdTarget::OnCommand(kCmdResetView, [this](UINT) { ResetView(nullptr); });
}

// ---- the overlay ----

POINT CMfcglView::OverlayOffset(CGL* device) const {
  // An unmoved view needs no shift, which also spares the matrix queries below.
  if (m_ViewX == 0.0f && m_ViewY == 0.0f) return POINT{0, 0};
  GLint viewport[4] = {0, 0, 0, 0};
  GLdouble modelView[16], projection[16];
  device->GetIntegerv(GL_VIEWPORT, viewport);
  device->GetDoublev(GL_MODELVIEW_MATRIX, modelView);
  device->GetDoublev(GL_PROJECTION_MATRIX, projection);
  GLdouble wx = 0, wy = 0, wz = 0;
  // This reads the matrices the scene was drawn with, so it has to run before the overlay loads
  // its own projection.
  device->Project(m_ViewX, m_ViewY, -2.0, modelView, projection, viewport, &wx, &wy, &wz);
  // The shift is the viewport's centre less the projected point. With a 1920 pixel wide viewport
  // at x 0 and the point landing at 1000, it is 960 - 1000 = -40. DrawOverlay's projection then
  // starts at -40, which puts overlay x 0 at canvas pixel 40, so the overlay moves with the scene.
  return POINT{LONG(std::lround(viewport[2] / 2.0 - wx + viewport[0])),
               LONG(std::lround(viewport[3] / 2.0 - wy + viewport[1]))};
}

// Marks one viewport of a multi-view channel, yellow when it is the channel's current region and
// grey otherwise. It works in the viewport that is set on the device at the time of the call and
// does nothing for a single view.
void CMfcglView::DrawRegionFrame(int32_t region) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!m_bOverlaysEnabled || channel == nullptr || !channel->IsChannelMultiView()) return;
  CGL* device = GL(kThreadType);
  if (device == nullptr || device == GL(kPBufferDevice)) return;
  GLint viewport[4] = {};
  device->GetIntegerv(GL_VIEWPORT, viewport);
  // The outline sits one pixel inside the viewport, so at two pixels or fewer nothing would be
  // left to draw.
  if (viewport[2] <= 2 || viewport[3] <= 2) return;
  // The attribute stack covers the colour, enables and line width but not the matrices, which are
  // therefore pushed and popped separately.
  device->PushAttrib(GL_CURRENT_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT | GL_LINE_BIT);
  device->Disable(GL_LIGHTING, nullptr);
  device->Disable(GL_DEPTH_TEST, nullptr);
  device->Disable(GL_BLEND, nullptr);
  device->Disable(GL_MULTISAMPLE, nullptr);
  device->MatrixMode(GL_PROJECTION);
  device->PushMatrix();
  device->LoadIdentity();
  // One unit is one pixel, counted from the viewport's own corner, so the viewport's position on
  // the canvas does not matter here.
  device->Ortho(0, viewport[2], 0, viewport[3], -1, 1);
  device->MatrixMode(GL_MODELVIEW);
  device->PushMatrix();
  device->LoadIdentity();
  device->LineWidth(1.0f);
  if (region == channel->GetCurrentViewRegion())
    device->Color4f(1.0f, 1.0f, 0.0f, 1.0f);
  else
    device->Color4f(0.5f, 0.5f, 0.5f, 1.0f);
  OutlineRect(device, Deflated(RECT{0, 0, viewport[2], viewport[3]}, 1, 1));
  device->MatrixMode(GL_PROJECTION);
  device->PopMatrix();
  device->MatrixMode(GL_MODELVIEW);
  device->PopMatrix();
  device->PopAttrib();
}

// Runs the overlay's parts in one pixel projection shifted by the view position. The parts rely on
// the modes set here (no lighting, no depth test, polygons as lines) and on the matrices being
// popped at the end.
void CMfcglView::DrawOverlay(const RECT& area) {
  const IOutputHost& prefs = OutputHost();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!m_bOverlaysEnabled || !prefs.HasMainFrame() || channel == nullptr) return;
  CGL* device = GL(kThreadType);
  if (device == nullptr || device == GL(kPBufferDevice)) return;

  // Must come before the matrices are replaced below, because OverlayOffset projects through the
  // current ones.
  const POINT offset = OverlayOffset(device);
  device->MatrixMode(GL_PROJECTION);
  device->PushMatrix();
  device->LoadIdentity();
  device->Ortho(offset.x, Width(area) + offset.x, offset.y, Height(area) + offset.y, -1.0, 1.0);
  device->MatrixMode(GL_MODELVIEW);
  device->PushMatrix();
  device->LoadIdentity();

  const GLboolean lighting = device->IsEnabled(GL_LIGHTING);
  const GLboolean depthTest = device->IsEnabled(GL_DEPTH_TEST);
  // OpenGL reports the front and back polygon modes as two values, so the query needs room for
  // both, and they are put back one face at a time.
  GLint polygonModes[2] = {GL_FILL, GL_FILL};
  GLfloat colour[4] = {1, 1, 1, 1};
  device->GetIntegerv(GL_POLYGON_MODE, polygonModes);
  device->GetFloatv(GL_CURRENT_COLOR, colour);
  device->Disable(GL_LIGHTING, nullptr);
  device->Disable(GL_CULL_FACE, nullptr);
  device->Disable(GL_MULTISAMPLE, nullptr);
  device->Disable(GL_TEXTURE_2D, nullptr);
  // Lines over the scene, whatever depth it left behind.
  device->Disable(GL_DEPTH_TEST, nullptr);
  device->PolygonMode(GL_FRONT_AND_BACK, GL_LINE);

  const bool gridShown = prefs.GetPreference("ALIGNMENTGRIDMODEX", 0) || prefs.GetPreference("ALIGNMENTGRIDMODEY", 0);
  // The grid sets a viewport over the whole area, so with several views it is drawn in the pass of
  // region 0 alone and not once for each region.
  if (gridShown && (!channel->IsChannelMultiView() || channel->GetCurrentViewRegion() == 0))
    DrawAlignmentGrid(device, area, offset.x, offset.y);
  // This preference defaults to 1, unlike the grid and label ones, so the safe-title area shows
  // until it is switched off.
  if (prefs.GetPreference("DISPLAYSAFETITLE", 1))
    DrawSafeTitleArea(device, area, canvas::OverlayHost().ShowTitleFrameIn16x9());
  if (prefs.GetPreference("SHOW VIEWPORT LABELS", 0)) DrawViewportLabel(device, true);
  DrawSelectionFrame(device);
  DrawRotationCentres(device);
  DrawITVElements(device, area);
  DrawTextWindowFrames();

  // Both were disabled above, so each is enabled again only if it was on at entry.
  if (lighting) device->Enable(GL_LIGHTING, nullptr);
  if (depthTest) device->Enable(GL_DEPTH_TEST, nullptr);
  device->PolygonMode(GL_FRONT, GLenum(polygonModes[0]));
  device->PolygonMode(GL_BACK, GLenum(polygonModes[1]));
  device->Color4f(colour[0], colour[1], colour[2], colour[3]);
  device->MatrixMode(GL_PROJECTION);
  device->PopMatrix();
  // This pop also discards the identity that DrawITVElements loads over the modelview matrix
  // without pushing it.
  device->MatrixMode(GL_MODELVIEW);
  device->PopMatrix();
}

void CMfcglView::DrawITVElements(CGL* device, const RECT& area) {
  CTimelineDoc* document = GetDocument();
  if (!document || document->GetITVElementList().GetCount() == 0) return;
  // The shapes count canvas pixels from the top left; the modes, colour and matrices are put back by
  // the overlay's caller.
  device->MatrixMode(GL_PROJECTION);
  device->PushMatrix();
  device->LoadIdentity();
  // Bottom and top are swapped to make y run downwards, and the view offset is left out, so these
  // shapes stay put when the view is moved.
  device->Ortho(0, Width(area), Height(area), 0, -1.0, 1.0);
  device->MatrixMode(GL_MODELVIEW);
  device->LoadIdentity();
  document->GetITVElementList().DrawAll(device, Width(area), Height(area));
  // Brings back the overlay's shifted projection for what is drawn after the elements.
  device->MatrixMode(GL_PROJECTION);
  device->PopMatrix();
  device->MatrixMode(GL_MODELVIEW);
}

// Returns a multiple of the spacing near the area's edge, which keeps the lines tied to overlay
// position 0 as the view moves. The remainder takes the sign of the offset: with spacing 50,
// offset 130 gives 100, a line just outside the edge, and offset -130 gives -100, the first line
// inside it. A spacing of zero or less returns the offset and avoids a division by zero.
int32_t CMfcglView::FirstGridLine(int32_t offset, int32_t spacing) {
  return spacing > 0 ? offset - offset % spacing : offset;
}

void CMfcglView::DrawAlignmentGrid(CGL* device, const RECT& area, int32_t offsetX, int32_t offsetY) {
  const IOutputHost& prefs = OutputHost();
  const int32_t w = Width(area), h = Height(area);
  const int32_t sx = prefs.GetPreference("ALIGNMENTGRIDXSPACING", 0);
  const int32_t sy = prefs.GetPreference("ALIGNMENTGRIDYSPACING", 0);
  // The current region's viewport may cover just a part of the canvas; the grid needs all of it.
  // The region's viewport is applied again at the end.
  device->Viewport(0, 0, w, h);
  device->Color3f(0.3f, 0.3f, 0.2f);
  device->LineWidth(1.0f);
  device->Begin(GL_LINES);
  // Each line runs through the centres of its pixels.
  if (prefs.GetPreference("ALIGNMENTGRIDMODEX", 0) && sx > 0) {
    // With offset -40, width 1920 and spacing 100 the lines run from 0 to 1800, stopping below
    // 1880; on the canvas they appear at 40 to 1840. The positive spacing checked above is what
    // lets the loop end.
    for (int32_t x = FirstGridLine(offsetX, sx); x < w + offsetX; x += sx) {
      device->Vertex2f(float(x) + 0.5f, float(offsetY));
      device->Vertex2f(float(x) + 0.5f, float(offsetY + h));
    }
  }
  if (prefs.GetPreference("ALIGNMENTGRIDMODEY", 0) && sy > 0) {
    for (int32_t y = FirstGridLine(offsetY, sy); y < h + offsetY; y += sy) {
      device->Vertex2f(float(offsetX), float(y) + 0.5f);
      device->Vertex2f(float(offsetX + w), float(y) + 0.5f);
    }
  }
  device->End();
  if (CFrameBuffer* channel = GetCurrentFrameBuffer()) channel->GetCurrentViewport().ApplyViewport(device);
}

// Scales the host's safe-title area from raster to canvas pixels, or falls back on the 80 % area,
// then publishes the rectangle under the lock and draws it. The host's values are in raster
// pixels, while m_SafeTitleRect is in canvas pixels.
void CMfcglView::DrawSafeTitleArea(CGL* device, const RECT& area, bool withTitleFrame) {
  ICanvasOverlayHost& host = canvas::OverlayHost();
  const int32_t w = Width(area), h = Height(area);
  const SIZE raster = host.GetRasterSize();
  // Canvas pixels per raster pixel: a 960 pixel canvas showing a 1920 raster gives 0.5. Without a
  // raster size the factor is 0, which marks that no conversion is possible.
  const double sx = raster.cx > 0 ? double(w) / raster.cx : 0.0;
  const double sy = raster.cy > 0 ? double(h) / raster.cy : 0.0;
  const CanvasSafeTitleValues stored = host.GetSafeTitle();
  CanvasSafeTitleValues safe = stored;
  // Every frame draws the area; the main frame hears only of a change.
  auto store = [&host, &stored](const CanvasSafeTitleValues& v) {
    // Exact comparison of the doubles works because an unchanged area gives the same percentages
    // from the same arithmetic each frame.
    const bool same = v.left == stored.left && v.top == stored.top && v.width == stored.width &&
                      v.height == stored.height && v.widthPercent == stored.widthPercent &&
                      v.heightPercent == stored.heightPercent;
    if (!same) host.SetSafeTitle(v);
  };
  RECT rect{};
  bool found = false;
  if (raster.cx > 0 && raster.cy > 0) {
    rect.left = LONG(safe.left * sx);
    rect.top = LONG(safe.top * sy);
    // The right edge is taken from the unrounded sum, so the left edge's truncation does not carry
    // over. With left 101, width 201 and factor 0.5 the edges are 50 and 151; adding the width to
    // the truncated left would give 150.
    rect.right = LONG(safe.left * sx + safe.width * sx);
    rect.bottom = LONG(safe.top * sy + safe.height * sy);
    safe.widthPercent = safe.width / raster.cx * 100.0;
    safe.heightPercent = safe.height / raster.cy * 100.0;
    // A negative left or top, or a size negative enough to invert the rectangle, leads to the 80 %
    // area below.
    found = safe.left >= 0.0 && safe.top >= 0.0 && rect.right >= rect.left && rect.bottom >= rect.top;
    if (found) store(safe);
  }
  if (!found) {
    // The 80 % area, which becomes the main frame's while it has none of its own.
    rect = Deflated(RECT{0, 0, w, h}, w / 10, h / 10);
    safe.widthPercent = safe.heightPercent = 80.0;
    // The rectangle itself is kept in raster pixels, which need a raster size.
    if (sx > 0.0 && sy > 0.0) {
      // Dividing by the factor goes back to raster pixels: on a 960 pixel canvas with a 1920
      // raster the width is 768 / 0.5 = 1536.
      safe.width = Width(rect) / sx;
      safe.height = Height(rect) / sy;
      safe.left = rect.left / sx;
      safe.top = rect.top / sy;
    }
    store(safe);
  }
  {
    std::lock_guard<std::mutex> lock(m_SafeTitleLock);
    // The title frame is derived from this rectangle, so a change empties it; the empty width is
    // what makes the code below compute it again.
    if (!SameRect(rect, m_SafeTitleRect)) m_TitleRect = RECT{};
    m_SafeTitleRect = rect;
  }

  device->LineWidth(1.0f);
  device->Color4f(1.0f, 1.0f, 1.0f, 1.0f);
  OutlineRect(device, rect);
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel || !channel->IsChannelMultiView()) {
    // A black line just inside the white one keeps the area visible over bright pictures; views of
    // a multi-view channel get the white line alone.
    device->Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    OutlineRect(device, Deflated(rect, 1, 1));
  }
  if (!withTitleFrame) return;
  // The 4:3 frame inside the widescreen safe-title area: an eighth of its width in from each side.
  RECT title{};
  {
    // The lock was released after the rectangle was stored, so another thread may have emptied the
    // title frame since. The copy is taken under the lock and the drawing happens outside it.
    std::lock_guard<std::mutex> lock(m_SafeTitleLock);
    // For a safe area of 1536 x 864 this takes 192 off each side, and 1152 x 864 is 4:3.
    if (Width(m_TitleRect) <= 0) m_TitleRect = Deflated(rect, Width(rect) / 8, 0);
    title = m_TitleRect;
  }
  device->Color4f(0.0f, 1.0f, 0.0f, 1.0f);
  OutlineRect(device, title);
  device->Color4f(0.0f, 0.0f, 0.0f, 1.0f);
  OutlineRect(device, Deflated(title, 1, 1));
}

void CMfcglView::DrawViewportLabel(CGL* device, bool withAxes) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel == nullptr) return;
  const ViewRegion& region = channel->GetCurrentViewport();
  const RECT client = ClientRect();
  const int32_t w = Width(client), h = Height(client);
  // The list bit saves the list base, which the text drawing below changes.
  device->PushAttrib(GL_VIEWPORT_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT |
                     GL_LINE_BIT | GL_LIST_BIT);
  device->Enable(GL_BLEND, nullptr);
  // The scene is weighted by its own alpha rather than by one less the label's, so a lower label
  // alpha weakens the label without strengthening the scene under it.
  device->BlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
  device->MatrixMode(GL_PROJECTION);
  device->PushMatrix();
  device->LoadIdentity();
  device->Ortho(0, w, 0, h, -1, 1);
  device->MatrixMode(GL_MODELVIEW);
  device->PushMatrix();
  device->LoadIdentity();

  // Compares addresses, not contents: the viewport being drawn is current when it is the very
  // object the channel holds for its current region.
  const bool current = &region == &channel->GetViewport(channel->GetCurrentViewRegion());
  if (current)
    device->Color4f(1.0f, 1.0f, 0.0f, 1.0f);
  else
    device->Color4f(0.5f, 0.5f, 0.5f, 1.0f);
  OutlineRect(device, Deflated(RECT{0, 0, w, h}, 1, 1));

  AxisGizmo gizmo;
  if (withAxes && GizmoOf(region.kind, &gizmo)) {
    const float L = 1.0f, B = 1.0f;
    device->LineWidth(1.0f);
    device->Begin(GL_LINES);
    for (const AxisLine& line : gizmo.lines) {
      device->Color4f(line.r, line.g, line.b, 1.0f);
      // Colour is set per vertex, so with smooth shading a fading axis goes gradually from full
      // alpha here to a quarter at its tip.
      device->Vertex2f(L + 50, B + 30);
      device->Color4f(line.r, line.g, line.b, line.fades ? 0.25f : 1.0f);
      device->Vertex2f(L + line.toX, B + line.toY);
    }
    device->End();
    auto text = [&](const char* s, float x, float y) {
      if (m_nBitmapFontLists == 0 || s == nullptr || *s == '\0') return;
      // OpenGL takes the colour for bitmaps at the moment the raster position is set, so callers
      // must set the colour before calling text.
      device->RasterPos2f(x, y);
      // The font's lists start at the space character, code 32. CallLists adds each byte to the
      // base, so "x", code 120, calls the list 88 after the first.
      device->ListBase(m_nBitmapFontLists - 32);
      device->CallLists(GLsizei(std::strlen(s)), GL_UNSIGNED_BYTE, s);
    };
    for (const AxisLabel& label : gizmo.labels) {
      device->Color4f(label.r, label.g, label.b, label.a);
      text(label.text, L + label.x, B + label.y);
    }
    const RECT safe = GetSafeTitleRect();
    device->Color4f(1.0f, 1.0f, 1.0f, 0.5f);
    // With y pointing up, the larger of top and bottom is the upper edge, and the name goes 5
    // pixels above it.
    text(gizmo.name ? gizmo.name : region.GetViewName(), float(safe.left), float(std::max(safe.top, safe.bottom) + 5));
  }

  device->MatrixMode(GL_PROJECTION);
  device->PopMatrix();
  device->MatrixMode(GL_MODELVIEW);
  device->PopMatrix();
  device->PopAttrib();
}

RECT CMfcglView::GetSafeTitleRect() const {
  std::lock_guard<std::mutex> lock(m_SafeTitleLock);
  return m_SafeTitleRect;
}

void CMfcglView::SetSafeTitleRect(const RECT& rect) {
  std::lock_guard<std::mutex> lock(m_SafeTitleLock);
  // Setting the same rectangle again keeps the title frame; a different one empties it until the
  // overlay next draws it.
  if (!SameRect(rect, m_SafeTitleRect)) m_TitleRect = RECT{};
  m_SafeTitleRect = rect;
}

// The result is empty after the safe-title rectangle changes or the frame is marked stale, until
// DrawSafeTitleArea next runs with the title frame on.
RECT CMfcglView::GetTitleRect() const {
  std::lock_guard<std::mutex> lock(m_SafeTitleLock);
  return m_TitleRect;
}

void CMfcglView::SetTitleRectStale() {
  std::lock_guard<std::mutex> lock(m_SafeTitleLock);
  m_TitleRect = RECT{};
}

// ---- rasters ----

SceneRaster CMfcglView::GetDefaultRaster() {
  // This is what callers get when there is no main frame. Otherwise the current channel's raster
  // wins over the main frame's video format.
  SceneRaster raster = EmptyDefaultRaster();
  ICanvasMainFrame* mainFrame = canvas::MainFrame();
  if (!mainFrame) return raster;
  if (CFrameBufferMgr* manager = GetFrameBufferMgr())
    if (CFrameBufferMgr::ChannelPtr channel = manager->GetCurrentChannel()) return channel->GetRaster();
  // No channel: the main frame's canvas resolution.
  const VideoFormat format = mainFrame->GetVideoFormat();
  raster.width = format.width;
  raster.height = format.height;
  raster.frameRate = format.frameRate;
  AspectToDecimalFraction(format.pixelAspect, &raster.aspectNum, &raster.aspectDen);
  return raster;
}

bool CMfcglView::ResetRaster(bool useDefault) { return CFBView::ResetRaster(useDefault); }

bool CMfcglView::ApplyRaster(const SceneRaster& raster, bool redraw, bool fit) {
  // The base class goes first so that the frame rate is read after it has handled the new raster.
  // The steps that follow run whether or not it reports success.
  const bool applied = CFBView::ApplyRaster(raster, redraw, fit);
  const float rate = m_pContext ? m_pContext->GetResolution().frameRate : GetDefaultRaster().frameRate;
  CTimelineDoc* document = GetDocument();
  if (CFrameBufferMgr* manager = GetFrameBufferMgr(); manager && document)
    (void)manager->GetFrameRate(document->GetActiveScene());  // the manager keeps the active scene's rate
  if (redraw) canvas::OverlayHost().SetAnimationFrameRate(rate);
  if (document) document->UpdateCustomObjects();
  // A new raster gives the widescreen title frame new proportions.
  if (redraw && fit) SetTitleRectStale();
  return applied;
}

// ---- the grid queries ----

LRESULT CMfcglView::OnGridSpacing(int32_t* x, int32_t* y) const {
  const IOutputHost& prefs = OutputHost();
  // -1 tells the asker that snapping is off for this axis. Snapping has preferences of its own, so
  // it can be on while the grid is hidden.
  if (x) *x = prefs.GetPreference("ALIGNMENTGRIDSNAPTOX", 0) ? prefs.GetPreference("ALIGNMENTGRIDXSPACING", 0) : -1;
  if (y) *y = prefs.GetPreference("ALIGNMENTGRIDSNAPTOY", 0) ? prefs.GetPreference("ALIGNMENTGRIDYSPACING", 0) : -1;
  return 1;
}

LRESULT CMfcglView::OnGridOrigin(int32_t* x, int32_t* y) {
  const IOutputHost& prefs = OutputHost();
  const RECT client = ClientRect();
  const int32_t w = Width(client), h = Height(client);
  // The centre stands for an unmoved view and yields a shift of 0.
  double px = w / 2.0, py = h / 2.0;
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && (m_ViewX != 0.0f || m_ViewY != 0.0f)) {
    // The matrices the current viewport was last drawn with.
    const ViewRegion& region = channel->GetCurrentViewport();
    const GLint viewport[4] = {region.X(), region.Y(), region.Width(), region.Height()};
    GLdouble wz = 0;
    // Projects the same point as OverlayOffset, but from the region's stored matrices and not from
    // those current on the device.
    GL(kThreadType)->Project(m_ViewX, m_ViewY, -2.0, region.modelView.data(), region.projection.data(), viewport, &px, &py, &wz);
  }
  const int32_t sx = prefs.GetPreference("ALIGNMENTGRIDXSPACING", 0);
  const int32_t sy = prefs.GetPreference("ALIGNMENTGRIDYSPACING", 0);
  if (x) {
    // The position of a grid line from the left edge, brought into 0 to sx - 1. With width 1920
    // and spacing 30, px 1000 gives 40 % 30 = 10; px 920 gives -10, which the next line turns into
    // 20.
    int32_t origin = sx > 0 ? int32_t(px - w / 2.0) % sx : 0;
    if (origin < 0) origin += sx;
    *x = origin;
  }
  if (y) {
    // The answer counts from the top while the grid is laid out from the bottom, so the sign is
    // reversed and the remainder of the height is added below. An unmoved view 1080 high with
    // spacing 100 gives 0 + 80 = 80.
    int32_t origin = sy > 0 ? int32_t(h / 2.0 - py) % sy : 0;
    if (origin < 0) origin += sy;
    *y = sy > 0 ? origin + (h - sy * (h / sy)) : origin;
  }
  return 0;
}

// ---- Reset View ----

void CMfcglView::ResetView(CGLContext* context) {
  (void)context;  // every scene's viewports share one set of defaults here
  m_DragDeltaX = m_DragDeltaY = m_DragDeltaZ = 0.0;
  m_ViewX = m_ViewY = m_ViewZ = 0.0f;
  SetScrollPos(false, 0);
  SetScrollPos(true, 0);
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  // A busy channel that draws the canvas's own scene keeps its viewport while it plays; one that plays
  // scenes of its output side draws them with viewports of their own.
  CSceneManager* output = channel ? channel->GetOutputSceneManager() : nullptr;
  const bool playsOutput = output != nullptr && output->GetSceneCount() > 0;
  if (channel && (playsOutput || !channel->IsBusy())) {
    channel->GetCurrentViewport().Reset(true);
    // The splits go back to the middle together with the viewport, so a busy channel that keeps
    // its viewport keeps its splits too.
    m_SplitX = m_SplitY = 0.5;
  }
  // Has to follow the resets, since the button's state is worked out from the values they change.
  UpdateResetViewButton();
  LayoutViewports();
}

bool CMfcglView::IsViewAtDefaults() const {
  // Exact comparison is enough because ResetView writes these very values.
  if (m_ViewX != 0.0f || m_ViewY != 0.0f || m_ViewZ != 0.0f || m_SplitX != 0.5 || m_SplitY != 0.5) return false;
  // The cast is for calling the channel's accessors; the channel is just read here.
  auto* channel = const_cast<CFrameBuffer*>(GetCurrentFrameBuffer());
  if (!channel) return true;
  const ViewRegion& region = channel->GetCurrentViewport();
  auto zero = [](const std::array<double, 3>& v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; };
  // A zoom of 0 counts as the default as well.
  const bool defaultZoom = region.zoom == 0.0f || region.zoom == ViewRegion::kDefaultZoom;
  return zero(region.viewRotation) && zero(region.userRotation) && region.panX == 0.0f && region.panY == 0.0f &&
         defaultZoom;
}

void CMfcglView::UpdateResetViewButton() {
  auto* frame = dynamic_cast<CChildFrame*>(GetParentFrame());
  CViewAngleCtrl* bar = frame ? frame->GetViewAngleBar() : nullptr;
  if (!bar) return;
  // The button is indeterminate while the view is at its defaults, when there is nothing to reset.
  const int32_t state = IsViewAtDefaults() ? kButtonIndeterminate : kButtonEnabled;
  for (BarButton& button : bar->buttons)
    if (button.command == kCmdResetView) button.indeterminate = state == kButtonIndeterminate;
}

}  // namespace kesto
