// Picking: the canvas finds the object under the pointer by drawing the scene once in the OpenGL
// selection mode around the point and reading the names of the hits (4000 + node id for an element,
// 3000 + node id for a second part and for text windows, 300 to 1999 for text-window handles,
// 0x10000 + key for a key of a node's motion path).

#include <algorithm>
#include <optional>
#include <memory>
#include <thread>

#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "elements/CameraPrimitive.h"
#include "scene/DefaultProjection.h"
#include "platform/InputState.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

std::unique_ptr<CMfcglView::PickBuffer> g_pickBuffer;

constexpr int32_t kFrameSlack = 8;  // pixels around a text window's frame that still enter it
constexpr GLuint kHandleFirst = 300;
constexpr GLuint kHandleLast = 1999;

// The render hooks of a pick pass: the nodes load their pick names on the thread that picks; every
// other thread sees the hooks as absent (no names, no device queries) for the pass's duration.
class PickRenderHooks : public IRenderHooks {
public:
  PickRenderHooks() : m_thread(std::this_thread::get_id()) {}
  bool HasCurrentContext() const override {
    if (!Mine()) return false;
    CGL* gl = GL(-1);
    return gl && gl->GetCurrentContext() != nullptr;
  }
  bool IsPbufferDevice() const override { return Mine() && GL(-1) == GL(4); }
  bool IsBoardDevice() const override { return Mine() && GL(-1) == GL(1); }
  void LoadName(uint32_t name) override {
    if (Mine())
      if (CGL* gl = GL(-1)) gl->LoadName(name);
  }
  void PushModelview() override {
    if (!Mine()) return;
    if (CGL* gl = GL(-1)) {
      gl->MatrixMode(GL_MODELVIEW);
      gl->PushMatrix();
    }
  }
  void PopModelview() override {
    if (!Mine()) return;
    if (CGL* gl = GL(-1)) {
      gl->MatrixMode(GL_MODELVIEW);
      gl->PopMatrix();
    }
  }
  void DeleteBoardList(int32_t list) override {
    if (Mine())
      if (CGL* gl = GL(1)) gl->DeleteLists(GLuint(list), 1);
  }
  void DeleteHostList(int32_t list) override {
    if (Mine())
      if (CGL* gl = GL(2)) gl->DeleteLists(GLuint(list), 1);
  }

private:
  bool Mine() const { return std::this_thread::get_id() == m_thread; }
  std::thread::id m_thread;
};

// The hooks for the pass; hooks the program installed stay in place.
class PickHooksScope {
public:
  PickHooksScope() : m_before(GetRenderHooks()) {
    if (!m_before) SetRenderHooks(&m_hooks);
  }
  ~PickHooksScope() {
    if (!m_before) SetRenderHooks(nullptr);
  }
  PickHooksScope(const PickHooksScope&) = delete;
  PickHooksScope& operator=(const PickHooksScope&) = delete;

private:
  IRenderHooks* m_before;
  PickRenderHooks m_hooks;
};

// What a pick pass changes of the text windows: the rectangle they were drawn at, their edit frame (the
// pass projects it through the pick box, far off the canvas), their scroll and clip.
struct TextWindowState {
  CWindow2D* window;
  RECT screen;
  RECT frame;
  RECT engineFrame;
  double scroll[2];
  int clip[4];
  int viewport[4];
  float drawn[4];
};

std::vector<TextWindowState> SaveTextWindows(CSceneGraph* graph) {
  std::vector<TextWindowState> saved;
  if (!graph) return saved;
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) {
    auto* window = dynamic_cast<CWindow2D*>(n->GetPrimitive());
    if (!window) continue;
    TextWindowState state{window,
                          window->m_rcWindowScreen,
                          window->m_rcFrame,
                          window->Engine().m_rcFrame,
                          {window->m_ScrollOffset[0], window->m_ScrollOffset[1]},
                          {},
                          {},
                          {}};
    std::copy(std::begin(window->m_ClipBox), std::end(window->m_ClipBox), state.clip);
    std::copy(std::begin(window->m_Viewport), std::end(window->m_Viewport), state.viewport);
    std::copy(std::begin(window->m_DrawnRect), std::end(window->m_DrawnRect), state.drawn);
    saved.push_back(state);
  }
  return saved;
}

void RestoreTextWindows(const std::vector<TextWindowState>& saved) {
  for (const TextWindowState& state : saved) {
    CWindow2D* window = state.window;
    window->m_rcWindowScreen = state.screen;
    window->m_rcFrame = state.frame;
    window->Engine().m_rcFrame = state.engineFrame;
    window->BuildFrameRegions();
    window->m_ScrollOffset[0] = state.scroll[0];
    window->m_ScrollOffset[1] = state.scroll[1];
    std::copy(std::begin(state.clip), std::end(state.clip), window->m_ClipBox);
    std::copy(std::begin(state.viewport), std::end(state.viewport), window->m_Viewport);
    std::copy(std::begin(state.drawn), std::end(state.drawn), window->m_DrawnRect);
  }
}

CWindow2D* TextWindowOf(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element || element->GetKind() != KindTextWindow) return nullptr;
  return dynamic_cast<CWindow2D*>(element);
}

// The hits of a selection buffer: each the names of one hit record.
std::vector<std::vector<GLuint>> HitsOf(const CMfcglView::PickBuffer& buffer) {
  std::vector<std::vector<GLuint>> hits;
  size_t at = 0;
  for (int32_t h = 0; h < buffer.hits && at < buffer.names.size(); ++h) {
    const size_t count = buffer.names[at];
    if (at + 3 + count > buffer.names.size()) break;  // a truncated record ends the walk
    hits.emplace_back(buffer.names.begin() + long(at + 3), buffer.names.begin() + long(at + 3 + count));
    at += 3 + count;
  }
  return hits;
}

// The name that follows `name` in the nearest hit (the smallest depth) that holds it, or none.
std::optional<GLuint> NameAfterInNearestHit(const CMfcglView::PickBuffer& buffer, GLuint name) {
  std::optional<GLuint> found;
  GLuint nearest = 0;
  size_t at = 0;
  for (int32_t h = 0; h < buffer.hits && at < buffer.names.size(); ++h) {
    const size_t count = buffer.names[at];
    if (at + 3 + count > buffer.names.size()) break;
    const GLuint depth = buffer.names[at + 1];
    for (size_t k = 0; k + 1 < count; ++k) {
      if (buffer.names[at + 3 + k] != name) continue;
      if (!found || depth < nearest) {
        found = buffer.names[at + 4 + k];
        nearest = depth;
      }
      break;
    }
    at += 3 + count;
  }
  return found;
}

// Whether any hit names a point of a motion path.
bool AnyPathKeyHit(const CMfcglView::PickBuffer& buffer) {
  for (const std::vector<GLuint>& hit : HitsOf(buffer))
    for (GLuint name : hit)
      if (name >= CMfcglView::kPickPathKeyBase) return true;
  return false;
}

}  // namespace

// ---- the pick buffer ----

void CMfcglView::AllocatePickBuffer(int32_t entries) {
  g_pickBuffer = std::make_unique<PickBuffer>();
  g_pickBuffer->names.assign(size_t(std::max(entries, 4)), 0);
}

void CMfcglView::FreePickBuffer() { g_pickBuffer.reset(); }

CMfcglView::PickBuffer* CMfcglView::GetPickBuffer() { return g_pickBuffer.get(); }

// ---- pick renders ----

// Draws the channel's still frame once in the selection mode around the point into the buffer; the hit
// count, or -1 when nothing could be drawn.
static int32_t DrawPickPass(CMfcglView& view, int32_t x, int32_t y, std::vector<GLuint>& names) {
  CFrameBuffer* channel = view.GetCurrentFrameBuffer();
  if (!channel || names.empty()) return -1;
  const bool wasCurrent = view.IsContextCurrent();
  if (!view.MakeCurrent()) return -1;
  CGL* gl = GL(-1);
  if (!gl) {
    view.ReleaseCurrent(wasCurrent);
    return -1;
  }
  CSceneGraph* graph = view.GetActiveSceneGraph();
  const std::vector<TextWindowState> windows = SaveTextWindows(graph);
  auto* camera = graph ? dynamic_cast<CCameraPrimitive*>(graph->GetCameraElement()) : nullptr;
  gl->SelectBuffer(GLsizei(names.size()), names.data());
  gl->MatrixMode(GL_PROJECTION);
  gl->PushMatrix();
  gl->RenderMode(GL_SELECT);
  gl->InitNames();
  gl->PushName(0);
  gl->MatrixMode(GL_MODELVIEW);
  if (camera) camera->SetPickPoint(x, y);
  SetDefaultProjectionPickPoint(true, x, y);
  {
    PickHooksScope hooks;
    // Flag 2: the pass is never shown.
    channel->DrawToWindow(2, nullptr);
  }
  SetDefaultProjectionPickPoint(false);
  view.MakeCurrent();
  gl = GL(-1);
  const GLint hits = gl ? gl->RenderMode(GL_RENDER) : -1;
  if (gl) {
    gl->MatrixMode(GL_PROJECTION);
    gl->PopMatrix();
    gl->MatrixMode(GL_MODELVIEW);
  }
  RestoreTextWindows(windows);
  view.ReleaseCurrent(wasCurrent);
  // A buffer too small for the hits reports -1: the hits that fitted still count.
  return hits < 0 ? std::min<int32_t>(int32_t(names.size() / 4), 1) : int32_t(hits);
}

void CMfcglView::RenderPickBuffer(int32_t x, int32_t y) {
  PickBuffer* buffer = GetPickBuffer();
  if (!buffer) return;
  const bool defaultBackground = m_bDefaultBackground;
  m_bDefaultBackground = false;
  std::fill(buffer->names.begin(), buffer->names.end(), 0);
  buffer->hits = std::max(0, DrawPickPass(*this, x, y, buffer->names));
  m_bDefaultBackground = defaultBackground;
}

int32_t CMfcglView::PickNodeAt(int32_t x, int32_t y) {
  PickBuffer local;
  local.names.assign(kPickEntries, 0);
  local.hits = std::max(0, DrawPickPass(*this, x, y, local.names));
  CNode* selected = FirstSelectedNode();
  const int32_t b = selected ? selected->GetId() : -1;
  int32_t smallest = -1;
  int32_t above = -1;
  bool selectedHit = false;
  for (const std::vector<GLuint>& hit : HitsOf(local)) {
    for (GLuint name : hit) {
      if (name < kPickNodeBase || name >= kPickPathKeyBase) continue;
      const int32_t id = int32_t(name - kPickNodeBase);
      if (smallest < 0 || id < smallest) smallest = id;
      if (id == b) selectedHit = true;
      if (id > b && (above < 0 || id < above)) above = id;
    }
  }
  if (smallest < 0) return -1;
  if (IsKeyDown(VK_MENU)) return above >= 0 && above != b ? above : smallest;
  return selectedHit ? b : smallest;
}

int32_t CMfcglView::PickFromBuffer(int32_t x, int32_t y, CNode* node, int32_t* out) {
  // Whatever the walk picks, the node's path then holds it as its own selection: drawn selected, and
  // the point the path menu and the drags work on.
  struct PathFollows {
    CMfcglView& view;
    CNode* node;
    ~PathFollows() { (void)view.SelectedPathOf(node); }
  } follows{*this, node};
  PickBuffer* buffer = GetPickBuffer();
  if (!buffer || buffer->hits <= 0) return -1;
  const int32_t nodeId = node ? node->GetId() : -1;
  // The path editing of the node is switched off for the pick; the key selected before is d.
  const bool editingBefore = m_PathPick.node == node && m_PathPick.editing;
  const int32_t d = m_PathPick.node == node ? m_PathPick.key : -1;
  m_PathPick = PathKeyPick{};
  const bool alt = IsKeyDown(VK_MENU);
  // The path's line carries the node's name and is drawn before its points: a point hit later in the
  // buffer still wins over the line and the element under it.
  const bool keysHit = AnyPathKeyHit(*buffer);
  CWindow2D* window = TextWindowOf(node);
  int32_t result = -1;
  bool found = false;
  int32_t candidate = -1;
  auto selectKey = [&](int32_t key) { m_PathPick = PathKeyPick{node, key, true}; };
  for (const std::vector<GLuint>& hit : HitsOf(*buffer)) {
    for (size_t i = 0; i < hit.size(); ++i) {
      const GLuint name = hit[i];
      if (name >= kPickPathKeyBase) {
        if (result != nodeId || nodeId < 0) continue;
        const int32_t k = int32_t(name - kPickPathKeyBase);
        if (!alt) {
          selectKey(k);
          if (!editingBefore || k == d) return result;
          continue;
        }
        if (k > d) {
          selectKey(k);
          return result;
        }
        if (candidate < 0 || k < candidate) candidate = k;
      } else if (name >= kPickPartBase && name < kPickNodeBase) {
        result = int32_t(name - kPickPartBase);
        if (result == nodeId) found = true;
      } else if (name >= kHandleFirst && name <= kHandleLast) {
        if (out) {
          *out = int32_t(name);
          return -1;
        }
        if (window) window->SelectByPickId(int32_t(name), x, y);
      } else if (name >= kPickNodeBase) {
        if (!found) result = int32_t(name - kPickNodeBase);
        if (result == nodeId) {
          found = true;
          if (!keysHit) {
            TakeSurfacePick(node, *buffer);
            return result;
          }
        }
      }
    }
  }
  if (!found) return -1;
  if (candidate >= 0) selectKey(candidate);
  return result;
}

void CMfcglView::TakeSurfacePick(CNode* node, const PickBuffer& buffer) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  if (!element) return;
  const int32_t type = element->GetTypeId();
  const bool model = type == TypeWavefront || type == Type3DStudio;
  if (!model && type != TypeCharacter3D) return;
  const std::optional<GLuint> name = NameAfterInNearestHit(buffer, GLuint(kPickNodeBase + node->GetId()));
  if (!name) return;
  int32_t surface = 0;
  if (model) {
    // The model's groups are named by their count less their number from 1.
    surface = element->GetPartCount() - int32_t(*name);
  } else if (*name <= 2) {
    // A character's face, bevels and sides are named 0 to 2; the page lists "All" first.
    surface = int32_t(*name) + 1;
  }
  if (surface >= 1) canvas::ViewHost().TakeSurfacePick(element, surface);
}

// ---- clicks ----

CNode* CMfcglView::FirstSelectedNode() const {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph) return nullptr;
  if (CNode* first = graph->GetNextSelected(nullptr)) return first;
  CTimelineDoc* document = GetDocument();
  return document ? document->GetCurrentNode() : nullptr;
}

bool CMfcglView::TextWindowTakesClick(CNode* node, CWindow2D* window, int32_t x, int32_t y) {
  if (!node || !window || !window->IsActive()) return false;
  const int32_t frame = GetCurrentFrame();
  if (frame < node->GetInFrame() || frame > node->GetOutFrame()) return false;
  if (window->m_b3DTransform) return false;
  const auto near = [x, y](const RECT& r) {
    return r.right > r.left && r.bottom > r.top && x >= r.left - kFrameSlack && x <= r.right + kFrameSlack &&
           y >= r.top - kFrameSlack && y <= r.bottom + kFrameSlack;
  };
  // The window as drawn, and its edit frame with the title bar the operator drags it by (canvas pixels).
  if (near(window->m_rcWindowScreen)) return true;
  const RECT& edit = window->m_rcFrame;
  const RECT& title = window->m_rcTitleBar;
  return window->ShouldShowFrame() &&
         near(RECT{std::min(edit.left, title.left), std::min(edit.top, title.top), std::max(edit.right, title.right),
                   std::max(edit.bottom, title.bottom)});
}

int32_t CMfcglView::ClickSelectedTextWindow(int32_t x, int32_t y, UINT flags) {
  CNode* node = FirstSelectedNode();
  if (!node) return -1;
  CWindow2D* window = TextWindowOf(node);
  if (TextWindowTakesClick(node, window, x, y)) return TextWindowClick(node, window, x, y, flags);
  const int32_t r = PickFromBuffer(x, y, node);
  if (r < 0) return -1;
  if (window && r == node->GetId()) return TextWindowClick(node, window, x, y, flags);
  return r;
}

int32_t CMfcglView::ClickThroughNodes(int32_t x, int32_t y, UINT flags, bool fromNext) {
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!graph) return -1;
  CNode* start = FirstSelectedNode();
  if (!start) start = graph->GetNextNode(nullptr);
  if (!start) return -1;
  m_PathPick = PathKeyPick{};
  CNode* node = start;
  if (fromNext) {
    node = graph->GetNextNode(start);
    if (!node) node = graph->GetNextNode(nullptr);
    if (node == start) return -1;
  }
  int32_t wraps = 0;
  while (node && wraps <= 3) {
    CWindow2D* window = TextWindowOf(node);
    if (TextWindowTakesClick(node, window, x, y)) return TextWindowClick(node, window, x, y, flags);
    const int32_t r = PickFromBuffer(x, y, node);
    if (r >= 0) return window && r == node->GetId() ? TextWindowClick(node, window, x, y, flags) : r;
    node = graph->GetNextNode(node);
    if (!node) {
      node = graph->GetNextNode(nullptr);
      ++wraps;
    }
    if (node == start) return -1;
  }
  return -1;
}

int32_t CMfcglView::TextWindowClick(CNode* node, CWindow2D* window, int32_t x, int32_t y, UINT flags) {
  CTimelineDoc* document = GetDocument();
  if (!document || !document->GetCurrentNode() || !node || !window) return -1;
  ICanvasViewHost& host = canvas::ViewHost();
  if (host.GetEditTool() != 0) return node->GetId();
  const bool wasCurrent = document->GetCurrentNode() == node;
  const bool contextWasCurrent = IsContextCurrent();
  if (MakeCurrent()) {
    const RECT r = window->m_rcWindowScreen;
    const bool inText = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    const int kind = window->GetWindowKind();
    const bool refused = kind == CWindow2D::kClock || kind == CWindow2D::kTimerUp || kind == CWindow2D::kTimerDown ||
                         kind == CWindow2D::kSpline;
    if (inText && !refused && !window->m_b3DTransform && !window->m_bAnimatedElements) {
      // The engine places the caret at the point, in the window's own pixels.
      window->PlaceCaretAt(x - r.left, y - r.top, (flags & kMouseShift) != 0 && wasCurrent);
      m_bCaretPlaced = true;
    }
    ReleaseCurrent(contextWasCurrent);
  }
  return wasCurrent ? -2 : node->GetId();
}

int32_t CMfcglView::HitTestHandles(POINT point, const RECT& rect) {
  CSceneGraph* graph = GetActiveSceneGraph();
  m_bSplitHit = false;
  if (!graph) return -1;
  CTimelineDoc* document = GetDocument();
  CNode* current = document ? document->GetCurrentNode() : nullptr;
  auto* window = current ? dynamic_cast<CWindow2D*>(current->GetPrimitive()) : nullptr;
  if (window && window->IsActive() && window->Engine().m_bEdited) {
    // The window's handle regions are in canvas pixels, y down, as it was drawn.
    const int32_t code = window->HitTestHandle(point.x, point.y - rect.top);
    if (code != -1) return code;
  }
  // The viewport splits of four views answer with the viewports themselves.
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel || !channel->IsChannelMultiView()) return -1;
  const int32_t height = rect.bottom - rect.top;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t code = channel->GetViewport(i).HitTestHandle(point.x, height - point.y);
    if (code != -1) {
      m_bSplitHit = true;
      return code;
    }
  }
  return -1;
}

}  // namespace kesto
