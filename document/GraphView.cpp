// The key-frame graph view: ranges, projection, the picture and its picking, the hints, drawing.

#include "document/GraphView.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/GraphFrame.h"
#include "document/TimeSlider.h"
#include "document/TimelineDoc.h"
#include "document/undo/UndoTrackEdit.h"
#include "gl_resources/contexts/GLSurface.h"
#include "platform/Wgl.h"
#include "scene/KeyTrack.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// All three are in value units; the step spaces both the ruler's labels and the grid lines.
struct DefaultRange {
  double bottom, top, step;
};

// The first parameter in the list sets the range for the whole graph. A list of 4 then 0 gives 0
// to 360 in steps of 9, and WidenToKeys later stretches it if keys of the other curves lie
// outside.
DefaultRange RangeFor(const std::vector<uint32_t>& params) {
  if (params.empty()) return {0.0, 100.0, 10.0};
  const uint32_t id = params.front();
  if (id <= 2) return {-2.0, 2.0, 0.1};
  if (id <= 5) return {0.0, 360.0, 9.0};
  if (id <= 8) return {0.0, 10.0, 0.25};
  return {0.0, 100.0, 10.0};
}

// Keeps NaN and infinity out of the vertices and the pick distances by showing them at 0.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Projects the point on the line and clamps to the segment, so beyond an end the distance is to
// that end. For (5, 3) and the segment (0, 0) to (4, 0), t is 1.25, clamped to 1, and the distance
// is hypot(1, 3), about 3.16. A segment of no length counts as its first point.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A COLORREF holds red in its lowest byte, then green, then blue.
void GlColour(COLORREF c) { glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF)); }

}  // namespace

bool IsKeyKindInRange3To6(int32_t mode) { return mode >= 3 && mode <= 6; }

// Top-level items with id 0 are not found, and the search goes one submenu deep. The result points
// into the menu's own items, so it is good only until they change.
const GraphMenuItem* GraphMenu::Find(int32_t id) const {
  for (const auto& item : items) {
    if (!item.separator && item.id == id && id != 0) return &item;
    for (const auto& sub : item.submenu)
      if (sub.id == id) return &sub;
  }
  return nullptr;
}

const GraphMenuItem* GraphMenu::FindText(const std::string& text) const {
  for (const auto& item : items) {
    if (item.text == text) return &item;
    for (const auto& sub : item.submenu)
      if (sub.text == text) return &sub;
  }
  return nullptr;
}

// m_noHost stands in for a missing host, so m_host can be called without a null test.
CGraphView::CGraphView(CTimelineDoc* doc, IGraphViewHost* host) : m_doc(doc), m_host(host ? host : &m_noHost) {}

// An edit still open is finished and pushed to the undo list first, so the document must still
// exist when the view goes.
CGraphView::~CGraphView() {
  EndUndo();
  OnDestroy();
}

// An edit still open is closed first, so two edits never overlap. Without a picked node and a
// valid parameter, or without an undo list, nothing is recorded.
void CGraphView::BeginUndo(const char* text) {
  EndUndo();
  if (m_doc && m_doc->GetUndoList() && m_node && m_param >= 0 && m_param < kAnimParamCount)
    m_undo = std::make_unique<CUndoTrackEdit>(m_node, m_param, text);
}

// The event leaves m_undo before it is finished, so the view no longer holds it while the list is
// being changed.
void CGraphView::EndUndo() {
  if (!m_undo) return;
  std::unique_ptr<CUndoTrackEdit> event = std::move(m_undo);
  CUndoList* list = m_doc ? m_doc->GetUndoList() : nullptr;
  // On a successful Finish the list takes ownership through release(); otherwise the event is
  // destroyed here and leaves no undo step.
  if (list && event->Finish()) list->Push(event.release());
}

std::string CGraphView::ParamName(int32_t param) {
  if (param < 0 || param >= kAnimParamCount) return "Unknown Attribute";
  const char* name = AnimParamName(param);
  return name && *name ? name : "Unknown Attribute";
}

bool CGraphView::FollowsMotionPath(const CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && element->GetMotionPath(true) != nullptr;
}

std::string CGraphView::Timecode(int32_t frame) const { return ShortTimecode(frame, m_rate); }

void CGraphView::ClearPick() {
  m_node = nullptr;
  m_param = -1;
  m_key = -1;
  m_handleKey = -1;
  m_handleSide = -1;
}

void CGraphView::Notify(ITimelineView* sender) {
  if (m_doc && m_node && m_param >= 0) m_doc->NotifyViewsPacked(sender, m_node, kHintNodeParam, uint32_t(m_param));
}

// ---------------------------------------------------------------------------------------------------
// Hints

void CGraphView::OnUpdate(ITimelineView*, uint32_t hint, void* object) {
  // The low 16 bits are the hint's code and the high 16 its argument, so one word can carry a
  // parameter index along with the code.
  const uint32_t code = hint & 0xFFFF;
  const uint32_t argument = hint >> 16;
  // The cast is valid just for hints that carry a node. The pointer is tested and compared but not
  // dereferenced here, so a node on its way out does no harm.
  auto* node = static_cast<CNode*>(object);
  switch (code) {
  case kHintSelectNode:
    if (!node) return;
    m_dirty = true;
    // A selection change keeps the pick as long as the picked node is still among the selected
    // ones.
    if (m_node && (!m_doc || !m_doc->IsNodeSelected(m_node, nullptr))) ClearPick();
    break;
  case kHintGraphParam:
    if (!node) return;
    m_dirty = true;
    m_param = int32_t(argument);
    break;
  case kHintNodeDeleted:
    if (!node) return;
    m_dirty = true;
    if (node == m_node) {
      // The open edit refers to the node being deleted, so it is dropped without Finish and leaves
      // no undo step.
      m_undo.reset();
      ClearPick();
    }
    break;
  case kHintCurrentFrame: m_dirty = true; break;
  case kHintNodeParam:
    if (!node) return;
    m_dirty = true;
    break;
  // The tabs are refreshed without setting m_dirty: the repaint below follows, but the ranges are
  // not computed again for it.
  case kHintTransitions:
  case kHintSceneRecord: m_host->TransitionsChanged(); break;
  // Both ends of a batch drop the picked node and key and have the ranges computed again.
  case kHintBatchBegin:
  case kHintBatchEnd:
    m_node = nullptr;
    m_param = -1;
    m_key = -1;
    m_dirty = true;
    break;
  default: break;
  }
  // The window shows the change at its next paint, which recomputes what is dirty.
  m_host->Repaint();
}

// ---------------------------------------------------------------------------------------------------
// Window life

int CGraphView::OnCreate(ICanvasSurface* surface) {
  // Frees an earlier context and DC first, so the view can be created again on another surface.
  OnDestroy();
  m_surface = surface;
  if (!surface) return -1;
  m_dc = surface->AcquireDC();
  if (!m_dc) return -1;
  PIXELFORMATDESCRIPTOR pfd;
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 32;
  pfd.cDepthBits = 32;
  const int format = ChoosePixelFormat(m_dc, &pfd);
  PIXELFORMATDESCRIPTOR chosen{};
  // Any failure in this chain gives the DC back and returns -1. m_dc is cleared too, so a later
  // OnDestroy does not release it twice.
  if (format <= 0 || !SetPixelFormat(m_dc, format, &pfd) || !DescribePixelFormat(m_dc, format, sizeof chosen, &chosen)) {
    surface->ReleaseDC(m_dc);
    m_dc = nullptr;
    return -1;
  }
  // Windows picks the closest format it has, which may lack the alpha asked for, so the chosen
  // format is read back.
  m_hasAlpha = chosen.cAlphaBits > 0;
  m_context = wglCreateContext(m_dc);
  if (!m_context) {
    surface->ReleaseDC(m_dc);
    m_dc = nullptr;
    return -1;
  }
  // These settings live in the context, so setting them once serves the later draws. Line
  // smoothing needs the blending to fade the edges.
  if (MakeCurrent()) {
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glShadeModel(GL_FLAT);
    ReleaseCurrent();
  }
  return 0;
}

// The context goes before the DC it was made on and is first taken off this thread if current. The
// fields are cleared, so a second call, such as the destructor's after a window close, does
// nothing.
void CGraphView::OnDestroy() {
  if (m_context) {
    if (wglGetCurrentContext() == m_context) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(m_context);
    m_context = nullptr;
  }
  if (m_dc && m_surface) m_surface->ReleaseDC(m_dc);
  m_dc = nullptr;
  m_surface = nullptr;
}

// Calls nest: OnDraw holds the context while UpdateProjection asks for it again. Inner calls just
// raise the depth, so the context to restore is saved once, by the outermost call. A false result
// leaves the depth unchanged and must not be paired with ReleaseCurrent.
bool CGraphView::MakeCurrent() {
  if (!m_context || !m_dc) return false;
  if (m_currentDepth > 0) {
    ++m_currentDepth;
    return true;
  }
  m_savedContext = wglGetCurrentContext();
  m_savedDc = wglGetCurrentDC();
  if (!wglMakeCurrent(m_dc, m_context)) return false;
  m_currentDepth = 1;
  return true;
}

void CGraphView::ReleaseCurrent() {
  // Inner releases only lower the depth; the outermost one restores the saved context.
  if (m_currentDepth == 0 || --m_currentDepth > 0) return;
  // Whatever was current before (the canvas's context) is current again.
  if (m_savedContext && m_savedContext != m_context)
    wglMakeCurrent(m_savedDc, m_savedContext);
  else
    wglMakeCurrent(nullptr, nullptr);
  m_savedContext = nullptr;
  m_savedDc = nullptr;
}

// The view keeps a whole rate of at least 1, which its divisions rely on, while the slider gets
// the exact one: 29.97 becomes 30 here.
void CGraphView::OnInitialUpdate(float rate) {
  m_tooltip = GraphTooltip{};
  m_tooltip.created = true;
  m_rate = std::max(1, int32_t(rate + 0.5f));
  if (m_slider) m_slider->SetFrameRate(rate);
  if (m_grid) m_grid->SetTickFrequency(CGraphFrame::kSliderScale);
  // Must be set before the call below, which works out title and ranges just for a dirty view.
  m_dirty = true;
  UpdateProjection();
}

void CGraphView::OnSize(int32_t width, int32_t height) {
  // A zero size, as a minimised window reports, keeps the last real size, so the projection and
  // the pixel mappings stay usable.
  if (width == 0 || height == 0) return;
  if (width == m_width && height == m_height) return;
  m_width = width;
  m_height = height;
  if (m_surface) m_surface->Resize(width, height);
  UpdateProjection();
}

void CGraphView::OnSetFocus() {
  // The flag must still be set when UpdateProjection runs, or the ranges would stay old.
  if (m_dirty) {
    UpdateTitle();
    UpdateProjection();
    m_host->Repaint();
    m_dirty = false;
  }
  m_host->ShowStatus("Use Page Up and Page Down to scroll graph Up and Down");
}

void CGraphView::OnKillFocus() { m_host->ShowStatus("For Help, press F1"); }

// Both controls belong to the frame, which passes them in again at its layouts. Either may be
// null, and without a slider the frame range comes from the scene.
void CGraphView::SetAxisControls(CVerticalAxisGrid* grid, CTimeSlider* slider) {
  m_grid = grid;
  m_slider = slider;
}

void CGraphView::OnPlace(uintptr_t wParam, intptr_t lParam) {
  m_host->PlaceWindow();
  // With both arguments zero the window is placed but the projection stays.
  if (wParam != 0 || lParam != 0) UpdateProjection();
}

// ---------------------------------------------------------------------------------------------------
// Ranges and projection

void CGraphView::ComputeRanges() {
  // Values start from the default range and are widened to the keys. Frames come from the slider
  // when there is one, because its range is what the user has zoomed to; otherwise the scene's
  // nodes decide.
  CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
  if (!graph) return;
  m_left = 0.0;
  m_right = graph->GetLastOutFrameFiltered(false);
  const DefaultRange range = RangeFor(m_doc->GetGraphParams());
  m_bottom = range.bottom;
  m_top = range.top;
  WidenToKeys(m_bottom, m_top);
  if (!m_slider) {
    for (CNode* node = m_doc->NextSceneNode(nullptr, nullptr); node; node = m_doc->NextSceneNode(node, nullptr)) {
      m_left = std::min(m_left, double(node->GetInFrame()));
      m_right = std::max(m_right, double(node->GetOutFrame()));
    }
  }
  if (m_slider) {
    m_left = m_slider->GetRangeMin();
    m_right = m_slider->GetRangeMax();
  } else {
    if (m_left < 0) m_left = 0;
    // A range wider than half the window's pixels starts at the current frame's whole minute.
    const int32_t w = m_width / 2;
    if (w > 0 && m_right - m_left > w) {
      const int32_t seconds = (m_doc->GetCurrentFrame() / std::max(1, m_rate)) % 60;
      m_left = double(seconds) * m_rate;
      m_right = m_left + w;
    }
  }
  m_step = range.step;
  // Ruler units per value unit, so that one step is about one unit of the integer track range: a
  // step of 0.1 gives 10 and 0.25 gives 4. Steps of 9 or 10 would round to 0, so the result is
  // held at 1.
  m_scale = std::max(1, int32_t(1.0 / m_step + 0.5));
  if (m_grid) m_grid->SetStep(m_step);
}

void CGraphView::WidenToKeys(double& bottom, double& top) const {
  // Keys and handles outside the default range are shown too; values that are not finite are left out.
  auto take = [&](double value) {
    if (!std::isfinite(value)) return;
    bottom = std::min(bottom, value);
    top = std::max(top, value);
  };
  const auto& params = m_doc->GetGraphParams();
  // Passing null starts the walk over the scene's nodes, and a null result ends it. Nodes without
  // an active animation, or without a track for a parameter, add nothing.
  for (CNode* node = m_doc->NextSceneNode(nullptr, nullptr); node; node = m_doc->NextSceneNode(node, nullptr)) {
    CNodeAnimation* anim = node->GetActiveAnimation();
    if (!anim) continue;
    for (uint32_t id : params) {
      CKeyTrack* track = anim->GetTrack(int32_t(id));
      if (!track) continue;
      for (const auto& [frame, key] : track->keys) {
        (void)frame;
        take(key.value);
        // Handle heights are on the same scale as the key values, so they compare directly.
        if (!key.outHandle.IsAuto()) take(key.outHandle.y);
        if (!key.inHandle.IsAuto()) take(key.inHandle.y);
      }
    }
  }
}

void CGraphView::UpdateTitle() {
  std::string title = "Keyframe Graph";
  if (m_node && !m_node->GetName().empty()) {
    title = "Keyframe Graph - " + m_node->GetName();
    if (m_param >= 0) {
      // On a motion path, parameters 0 to 2 are marked as controlled by the path; for higher ones
      // the title ends at the node's name.
      const bool motion = FollowsMotionPath(m_node);
      if (!motion)
        title += " [ " + ParamName(m_param) + "]";
      else if (m_param <= 2)
        title += " [ " + ParamName(m_param) + " (Motion Path Controlled)]";
    }
  }
  m_title = title;
  m_host->SetCaption(title);
}

void CGraphView::SetViewport() {
  // Needs the view's context to be current. The projection maps graph units straight to the
  // window, so the drawing code can pass frames and values as vertices. It leaves the model-view
  // matrix selected, which OnDraw then pushes.
  glViewport(0, 0, m_width, m_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(m_left, m_right, m_bottom, m_top, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
}

void CGraphView::UpdateProjection() {
  // Clean ranges are reused, so a resize changes the viewport without walking the scene. The flag
  // is cleared here for all callers.
  if (m_dirty) {
    UpdateTitle();
    ComputeRanges();
    m_dirty = false;
  }
  // The cast drops the fraction, so a span below 1 is widened as well as an empty one: 0.2 to 0.9
  // becomes -0.8 to 1.9. This keeps glOrtho and the mappings away from a zero height.
  if (int64_t(m_top - m_bottom) == 0) {
    m_top += 1;
    m_bottom -= 1;
  }
  if (m_grid) {
    m_grid->SetPageSize(m_scale);
    // A range of -2 to 2 at scale 10 becomes a track of -20 to 20. Page size and track range go in
    // before SetRange, because that call lays the frame out and repaints the ruler from them.
    m_grid->SetTrackRange(int32_t(m_scale * m_bottom), int32_t(m_scale * m_top));
    m_grid->SetRange(m_bottom, m_top);
  }
  if (MakeCurrent()) {
    SetViewport();
    ReleaseCurrent();
  }
  m_host->Repaint();
}

// Window y grows downwards, so it is flipped: in a window 400 high, y 399 gives m_bottom. The
// frame returned is relative to the in-frame of the node picked last, not to the scene.
std::pair<double, double> CGraphView::PointToGraph(int32_t x, int32_t y) const {
  const double w = std::max(1, m_width), h = std::max(1, m_height);
  const double flipped = h - y - 1;
  const double frame = m_left + x * (m_right - m_left) / w;
  const double value = m_bottom + flipped * (m_top - m_bottom) / h;
  return {frame - m_pickedIn, value};
}

// Takes a scene frame, unlike the result of PointToGraph. In a 600 x 400 window showing 0 to 100
// both ways, (50, 50) lands at x 300, y 400 - 200 - 1 = 199. An empty span counts as 1 to avoid a
// division by zero.
std::pair<double, double> CGraphView::GraphToPoint(double frame, double value) const {
  const double w = std::max(1, m_width), h = std::max(1, m_height);
  const double spanX = m_right - m_left != 0 ? m_right - m_left : 1.0;
  const double spanY = m_top - m_bottom != 0 ? m_top - m_bottom : 1.0;
  const double x = (frame - m_left) * w / spanX;
  const double flipped = (value - m_bottom) * h / spanY;
  return {x, h - flipped - 1};
}

// ---------------------------------------------------------------------------------------------------
// The picture

GraphPicture CGraphView::BuildPicture() const {
  // OnDraw and HitTest both work from this picture, so the user can pick just what is drawn.
  // Coordinates are in graph units, with frames counted from the start of the scene.
  GraphPicture picture;
  if (!m_doc) return picture;
  const auto& params = m_doc->GetGraphParams();
  for (CNode* node = m_doc->NextSceneNode(nullptr, nullptr); node; node = m_doc->NextSceneNode(node, nullptr)) {
    CNodeAnimation* anim = node->GetActiveAnimation();
    if (!anim) continue;
    const int32_t in = node->GetInFrame();
    const int32_t out = node->GetOutFrame();
    const bool motion = FollowsMotionPath(node) && m_param >= 0 && m_param <= 2;
    for (uint32_t id : params) {
      const auto param = int32_t(id);
      CKeyTrack* track = anim->GetTrack(param);
      if (!track) continue;
      const int64_t base = PickName(node->GetId(), param, 0);
      GraphCurve curve;
      curve.node = node;
      curve.param = param;
      curve.name = base;
      curve.colour = motion ? kKeyColour : CTimelineDoc::GetCurveColor(node, param);
      // Samples whole frames where the node's life and the visible range overlap: a left edge of
      // 10.5 starts at 11. Without an overlap the curve is still added, with no points.
      const auto from = int32_t(std::max<double>(in, std::ceil(m_left)));
      const auto to = int32_t(std::min<double>(out, std::floor(m_right)));
      for (int32_t f = from; f <= to; ++f) {
        FrameValuesRef values = node->GetFrameValues(f, 0, false);
        // A frame without values is left out, and the line then joins its neighbours.
        if (!values) continue;
        curve.points.emplace_back(double(f), Finite(values[param]));
      }
      picture.curves.push_back(std::move(curve));
      for (const auto& [frame, key] : track->keys) {
        // Track frames count from the node's in-frame: key 15 of a node starting at 20 is drawn at
        // 35.
        const double x = in + frame;
        if (x < m_left || x > m_right) continue;
        picture.keys.push_back({node, param, base + 1, frame, x, Finite(key.value)});
      }
      // Handles shape the stretch between two keys, so whether a key shows its in-handle depends
      // on the mode of the key before it.
      int32_t previousMode = -1;
      bool hasPrevious = false;
      for (auto it = track->keys.begin(); it != track->keys.end(); ++it) {
        const auto& [frame, key] = *it;
        const bool isLast = std::next(it) == track->keys.end();
        // A key outside the visible range has its handle line start at the nearer edge.
        const double kx = std::clamp<double>(in + frame, m_left, m_right);
        const double ky = Finite(key.value);
        if (hasPrevious && previousMode == ModeSmooth && key.mode != 3 && key.mode != 5 && !key.inHandle.IsAuto()) {
          GraphHandleMark mark{node, param, base + 2, frame, 2, kx, ky, in + key.inHandle.x, Finite(key.inHandle.y), {}, false};
          for (int i = 0; i < 2; ++i) mark.arrow[i] = {in + key.inArrow[i].x, Finite(key.inArrow[i].y)};
          picture.handles.push_back(mark);
        }
        // The last key has no stretch after it and so shows no out-handle. Side 1 marks an
        // out-handle, side 2 an in-handle, and SelectFromHit uses the same numbers.
        if (key.mode == ModeSmooth && !isLast && !key.outHandle.IsAuto()) {
          GraphHandleMark mark{node, param, base + 2, frame, 1, kx, ky, in + key.outHandle.x, Finite(key.outHandle.y), {}, key.autoTangent == 0};
          for (int i = 0; i < 2; ++i) mark.arrow[i] = {in + key.outArrow[i].x, Finite(key.outArrow[i].y)};
          picture.handles.push_back(mark);
        }
        previousMode = key.mode;
        hasPrevious = true;
      }
    }
  }
  return picture;
}

// Keys win over handles and handles over curves, so a key lying on its curve can still be picked.
// Within one rank the greater name wins. Returns -1 when nothing is near. Distances are measured
// in window pixels, so zooming does not change the reach.
int64_t CGraphView::HitTest(int32_t x, int32_t y) const {
  // The pick region: 6 x 6 pixels round the pointer; points are 6 pixels wide.
  constexpr double kRegion = 3.0;
  constexpr double kPoint = 3.0;
  const GraphPicture picture = BuildPicture();
  int32_t bestRank = 0;
  int64_t best = -1;
  auto consider = [&](int32_t rank, int64_t name) {
    if (rank > bestRank || (rank == bestRank && name > best)) {
      bestRank = rank;
      best = name;
    }
  };
  const double px = x, py = y;
  for (const auto& key : picture.keys) {
    const auto [kx, ky] = GraphToPoint(key.x, key.y);
    // Half the region plus half the point size: a key is hit up to 6 pixels away in x and in y.
    if (std::fabs(kx - px) <= kRegion + kPoint && std::fabs(ky - py) <= kRegion + kPoint) consider(3, key.name);
  }
  for (const auto& handle : picture.handles) {
    const auto [ax, ay] = GraphToPoint(handle.kx, handle.ky);
    const auto [bx, by] = GraphToPoint(handle.hx, handle.hy);
    // The line from key to tip counts, as do the two sides of the arrowhead that leave the tip.
    bool hit = SegmentDistance(px, py, ax, ay, bx, by) <= kRegion;
    for (const auto& a : handle.arrow) {
      const auto [cx, cy] = GraphToPoint(a.x, a.y);
      hit = hit || SegmentDistance(px, py, bx, by, cx, cy) <= kRegion;
    }
    if (hit) consider(2, handle.name);
  }
  for (const auto& curve : picture.curves) {
    for (size_t i = 0; i < curve.points.size(); ++i) {
      const auto [ax, ay] = GraphToPoint(curve.points[i].first, curve.points[i].second);
      // The last point is paired with itself, so a curve of a single point can still be hit.
      const auto [bx, by] = i + 1 < curve.points.size()
                                ? GraphToPoint(curve.points[i + 1].first, curve.points[i + 1].second)
                                : std::pair<double, double>{ax, ay};
      if (SegmentDistance(px, py, ax, ay, bx, by) <= kRegion) {
        consider(1, curve.name);
        break;
      }
    }
  }
  return best;
}

// The old pick is cleared before the name is checked, so a miss, for which HitTest gives -1, also
// deselects. True means that a node and parameter are picked, even if no key or handle was found.
bool CGraphView::SelectFromHit(int64_t name, double frame, double value) {
  m_node = nullptr;
  m_param = -1;
  m_key = -1;
  m_handleKey = -1;
  // 100000 itself is a real name: the X curve of node 0.
  if (name < 100000) return false;
  // A name is (node id + 1) * 100000 + parameter * 100 + kind: 800401 is node 7, parameter 4, kind
  // 1, a key. Kind 2 is a handle, and 0 the curve itself.
  const auto param = int32_t((name % 100000) / 100);
  CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
  const int64_t id = name / 100000 - 1;
  // The id is checked in 64 bits before it is narrowed, so an oversized name cannot wrap round to
  // a real node.
  CNode* node = graph && id >= 0 && id < kMaxNodeId ? graph->GetNodeById(int32_t(id)) : nullptr;
  if (!node || param > 47) return false;
  CNodeAnimation* anim = node->GetActiveAnimation();
  if (!anim) return false;
  m_node = node;
  m_param = param;
  const int32_t in = node->GetInFrame();
  // The pointer's frame, relative to this node's in-frame.
  const double rel = frame - in;
  const auto kind = int32_t(name % 100);
  if (kind == 1) {
    // The pointer is seldom exactly on the key's frame, so the nearer neighbour is taken. With
    // keys at 10 and 20 and the pointer at 16.4, frame 16 has no key and 20 wins, being 3.6 away
    // against 6.4. A tie goes to the earlier key.
    const auto f = int32_t(rel);
    // GetKeyAt takes a scene frame, while the neighbour searches below take one relative to the
    // node.
    if (node->GetKeyAt(param, in + f, nullptr, nullptr)) {
      m_key = f;
    } else {
      const int32_t prev = anim->PrevKeyFrame(param, f);
      const int32_t next = anim->NextKeyFrame(param, f);
      if (prev >= 0 && next >= 0)
        m_key = std::fabs(rel - next) < std::fabs(rel - prev) ? next : prev;
      else
        m_key = prev >= 0 ? prev : next;
    }
  } else if (kind == 2) {
    m_handleSide = 2;
    CKeyTrack* track = anim->GetTrack(param);
    double bestDistance = 1e300;
    if (track) {
      for (const auto& [f, key] : track->keys) {
        // Squared distance in graph units, frames and values mixed. An automatic handle gets 1000,
        // which the tests below reject, so a handle must lie within about 31.6 units of the
        // pointer.
        auto dist = [&](const KeyPoint& p) {
          return p.IsAuto() ? 1000.0 : (rel - p.x) * (rel - p.x) + (value - p.y) * (value - p.y);
        };
        const double dOut = dist(key.outHandle), dIn = dist(key.inHandle);
        int32_t side = 0;
        double d = 0;
        // When both handles of a key are equally near, the out-handle wins.
        if (!key.outHandle.IsAuto() && dOut < 1000 && dOut <= dIn) {
          side = 1;
          d = dOut;
        } else if (!key.inHandle.IsAuto() && dIn < 1000) {
          side = 2;
          d = dIn;
        }
        // Keeps the nearest handle over all keys; on equal distances the later key wins.
        if (side != 0 && d <= bestDistance) {
          bestDistance = d;
          m_handleKey = f;
          m_handleSide = side;
        }
      }
    }
  }
  // PointToGraph subtracts this from now on, so pointer frames match the frames of the picked
  // node's track.
  m_pickedIn = in;
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Drawing

void CGraphView::OnDraw() {
  // Without a context nothing is drawn. Past this line, the release at the end must be reached to
  // balance the depth.
  if (!MakeCurrent()) return;
  if (m_dirty) UpdateProjection();
  // The slider may have been zoomed or scrolled since the last paint; its range is taken over
  // here, without computing the value range again.
  if (m_slider && (m_slider->GetRangeMin() != m_left || m_slider->GetRangeMax() != m_right)) {
    m_left = m_slider->GetRangeMin();
    m_right = m_slider->GetRangeMax();
    SetViewport();
  }
  SetViewport();
  glClearColor(GLfloat(m_background & 0xFF) / 255.f, GLfloat((m_background >> 8) & 0xFF) / 255.f,
               GLfloat((m_background >> 16) & 0xFF) / 255.f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  glLoadIdentity();
  if (m_showGrid && m_step > 0) {
    GlColour(kGridColour);
    glLineWidth(0.5f);
    glBegin(GL_LINES);
    for (double v = m_bottom; v <= m_top; v += m_step) {
      glVertex2d(m_left, v);
      glVertex2d(m_right, v);
    }
    // Vertical lines stand half a second apart, 15 frames at a rate of 30. The floor of 1 keeps
    // the loop moving at a rate of 1.
    const int32_t every = std::max(1, m_rate / 2);
    const double x0 = double(((int64_t(m_left) / std::max(1, m_rate)) % 60) * m_rate);
    for (double x = x0; x <= m_right; x += every) {
      glVertex2d(x, m_bottom);
      glVertex2d(x, m_top);
    }
    glEnd();
  }
  const GraphPicture picture = BuildPicture();
  glLineWidth(1.5f);
  glPointSize(6.0f);
  for (const auto& curve : picture.curves) {
    GlColour(curve.colour);
    glBegin(GL_LINE_STRIP);
    for (const auto& [x, y] : curve.points) glVertex2d(x, y);
    glEnd();
  }
  GlColour(kKeyColour);
  glBegin(GL_POINTS);
  for (const auto& key : picture.keys) glVertex3d(key.x, key.y, -0.5);
  glEnd();
  for (const auto& h : picture.handles) {
    if (h.side == 1 && h.dashed) {
      // Nine dashes of a twentieth each, then the last tenth solid.
      glBegin(GL_LINES);
      // Dash i covers i/10 to i/10 + 0.05 of the line, so an equal gap follows it; the last dash
      // ends at 0.85.
      for (int i = 0; i < 9; ++i) {
        const double t0 = 2 * i / 20.0, t1 = (2 * i + 1) / 20.0;
        glVertex3d(h.kx + (h.hx - h.kx) * t0, h.ky + (h.hy - h.ky) * t0, -0.25);
        glVertex3d(h.kx + (h.hx - h.kx) * t1, h.ky + (h.hy - h.ky) * t1, -0.25);
      }
      glVertex3d(h.kx + (h.hx - h.kx) * 0.9, h.ky + (h.hy - h.ky) * 0.9, -0.25);
      glVertex3d(h.hx, h.hy, -0.25);
      glEnd();
    } else {
      glBegin(GL_LINES);
      glVertex3d(h.kx, h.ky, -0.25);
      glVertex3d(h.hx, h.hy, -0.25);
      glEnd();
    }
    // The filled head joins the tip with the two arrow points, the same points that HitTest tests.
    glBegin(GL_TRIANGLES);
    glVertex3d(h.hx, h.hy, -0.25);
    glVertex3d(h.arrow[0].x, h.arrow[0].y, -0.25);
    glVertex3d(h.arrow[1].x, h.arrow[1].y, -0.25);
    glEnd();
  }
  glPopMatrix();
  // The first draw sets the projection up once more, which also asks the host for another paint.
  // The flag is set before the call, so this happens once.
  if (!m_firstDrawDone) {
    m_firstDrawDone = true;
    UpdateProjection();
  }
  glFlush();
  // The buffers are swapped while the context is still current; the release comes last and puts
  // back the context that was current before.
  SwapBuffers(m_dc);
  if (m_surface) m_surface->Present();
  ReleaseCurrent();
}

}  // namespace kesto
