// Rendering of a channel: the scene into the current target (view regions, alpha passes), fields
// through the stencil, into a pixel buffer, into the view window, the full-page grab, the scene as one
// picture, and the rasters.
#include <algorithm>
#include <utility>
#include <vector>

#include "scene/DefaultProjection.h"
#include "gl_resources/contexts/GLContext.h"
#include "gl_resources/contexts/PBufferContext.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "render_device/DriverTurn.h"
#include "render_device/FramePuts.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

constexpr int32_t kOptionTranscode = 37;
constexpr int32_t kAllKinds = -1;

// The frame the scene camera's animation gives for a render frame (the frame itself without a camera).
int32_t CameraFrame(const CSceneGraph& graph, int32_t frame) {
  CNode* camera = graph.GetCameraNode();
  CNodeAnimation* animation = camera ? camera->GetAnimation() : nullptr;
  return animation ? animation->ResolveFrame(frame) : frame;
}

bool IsOffscreenDevice(CGL* device) { return device && device == kesto::render::InstalledDevices().pbuffer; }

bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// True when an element of the scene draws into or through the stencil of its own accord: a mask, an
// element masked by one, the mask pass of a scene that draws its masks apart, an object effect, or an
// element of a channel that keeps the stencil's top bit for its key.
bool DrawsThroughStencil(CSceneGraph& graph) {
  if (graph.IsLegacyMaskDisabled()) return true;
  for (const CNode* node = graph.GetNextNode(nullptr); node; node = graph.GetNextNode(node)) {
    CPrimitive* e = node->GetPrimitive();
    if (!e) continue;
    if (e->GetFlagG() || e->GetMaskBits() != 0 || e->GetObjectEffectCount() > 0) return true;
    if (const INodeChannel* channel = e->GetFrameBuffer(); channel && channel->KeepsTopStencilBit()) return true;
  }
  return false;
}

// True when the test as it stands passes a stencil of zeros and writes nothing: turning it off then
// changes no fragment, and spares the software driver a test and a read of every fragment.
bool StencilTestIsIdle(CGL& gl) {
  GLint func = GL_ALWAYS, ref = 0, mask = 0;
  gl.GetIntegerv(GL_STENCIL_FUNC, &func);
  gl.GetIntegerv(GL_STENCIL_REF, &ref);
  gl.GetIntegerv(GL_STENCIL_VALUE_MASK, &mask);
  for (GLenum op : {GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS}) {
    GLint value = GL_KEEP;
    gl.GetIntegerv(op, &value);
    if (value != GL_KEEP) return false;
  }
  const GLuint r = GLuint(ref) & GLuint(mask);
  switch (func) {
    case GL_ALWAYS:
    case GL_GEQUAL: return true;
    case GL_NOTEQUAL:
    case GL_GREATER: return r != 0;
    case GL_EQUAL:
    case GL_LEQUAL: return r == 0;
    default: return false;
  }
}

void ApplyViewPosition(const IChannelView& view, CGL* device) {
  const float x = view.GetViewPositionX(), y = view.GetViewPositionY(), z = view.GetViewPositionZ();
  if (x != 0.0f || y != 0.0f || z != 0.0f) device->Translatef(x, y, z);
}

}  // namespace

bool CFrameBuffer::DrawsWithoutDepthOrStencil(CSceneGraph& graph) {
  if (DrawsThroughStencil(graph) || graph.GetCameraNode() || graph.IsTwoPassRendering()) return false;
  for (const CNode* node = graph.GetNextNode(nullptr); node; node = graph.GetNextNode(node)) {
    const CPrimitive* e = node->GetPrimitive();
    if (e && (e->Is3DElement() || e->IsGeometry3D() || e->IsModelObject())) return false;
  }
  return true;
}

bool CFrameBuffer::DefersColourClear(CSceneGraph& graph) {
  if (DrawsThroughStencil(graph)) return false;
  for (const CNode* node = graph.GetNextNode(nullptr); node; node = graph.GetNextNode(node)) {
    const CPrimitive* e = node->GetPrimitive();
    if (!e || e->GetType() == TypeCharacter3D) continue;
    if (e->Is3DElement() || e->IsGeometry3D() || e->IsModelObject()) return false;
  }
  return true;
}

// ---- one scene into the current target ----

bool CFrameBuffer::RenderScene(int32_t displayList, CSceneElements* scene) {
  CGL* device = GL(kThreadType);
  // Pictures size themselves for the projection current while they take their frame values: the one
  // the scene is drawn with, not whatever a context held before its first frame.
  SetDefaultProjection(device);
  // Cameras, then characters, 3D objects and text windows take their values for the frame drawn.
  RenderStill(4 | 0x33, scene, -1, -1);
  if (displayList) device->NewList(GLuint(displayList), GL_COMPILE);
  device->MatrixMode(GL_MODELVIEW);
  device->PushMatrix();
  device->LoadIdentity();
  // The blend state's stencil clear and the depth clear go in one clear: nothing draws between them,
  // and one clear of both buffers costs the software driver much less than two of one each.
  const bool clearStencil = ApplyBlendState(scene);
  if (OnPlayThread() && m_noDepthOrStencil) {
    // Nothing of the scene draws through the stencil: it is not cleared and its test is off. Its 2D
    // elements test depth but write none: a depth buffer that still holds its clear needs no other.
    // This context's scene takes its mark back (another context's stays).
    void* context = static_cast<void*>(wglGetCurrentContext());
    m_stencilHoldsNoField.compare_exchange_strong(context, nullptr);
    device->Enable(GL_DEPTH_TEST, nullptr);
    if (!kesto::render::DepthHoldsClearValue()) {
      device->DepthMask(GL_TRUE);
      device->Clear(GL_DEPTH_BUFFER_BIT);
    }
    device->Disable(GL_STENCIL_TEST, nullptr);
    device->DepthMask(GL_FALSE);
    const bool drawn = RenderSceneToTarget(false, 0, device, scene);
    SetupBlendState(false, scene);
    device->MatrixMode(GL_MODELVIEW);
    device->PopMatrix();
    if (displayList) device->EndList();
    return drawn;
  }
  device->Enable(GL_DEPTH_TEST, nullptr);
  device->DepthMask(GL_TRUE);
  device->Clear(clearStencil ? GLbitfield(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) : GLbitfield(GL_DEPTH_BUFFER_BIT));
  if (clearStencil) device->Enable(GL_STENCIL_TEST, nullptr);
  // The stencil holds no field's lines when it was just cleared or the field was set up without them;
  // a scene that has no mask then draws with the test off.
  void* context = static_cast<void*>(wglGetCurrentContext());
  const bool noFieldLines = (context != nullptr && m_stencilHoldsNoField.compare_exchange_strong(context, nullptr)) ||
                            clearStencil;
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : CanvasGraph();
  if (noFieldLines && graph && !DrawsThroughStencil(*graph) && StencilTestIsIdle(*device))
    device->Disable(GL_STENCIL_TEST, nullptr);
  device->DepthMask(GL_FALSE);
  const bool result = RenderSceneToTarget(false, 0, device, scene);
  SetupBlendState(false, scene);
  device->MatrixMode(GL_MODELVIEW);
  device->PopMatrix();
  if (displayList) device->EndList();
  return result;
}

bool CFrameBuffer::RenderSceneToTarget(bool clear, int32_t displayList, CGL* device, CSceneElements* scene) {
  CSceneElements* record = scene ? scene : m_canvasManager->GetCurrentScene();
  CSceneGraph* graph = record ? record->GetSceneGraph() : CanvasGraph();
  if (!graph || !device) return false;

  int32_t field = m_fieldMode.load();
  if (record && !record->IsOnOutputSide() && !IsHeldByView()) field = 0;
  bool live = IsPlaying();
  int32_t frame = GetDisplayFrame();
  if (scene) {
    if (!OnPlayThread() && !IsPreviewPlaying()) {
      frame = GetCurrentFrame();
      field = 0;
      live = false;
    }
  } else {
    live = record ? !record->IsStateBit0() : false;
    frame = live ? -1 : GetCurrentFrame();
    if (!IsHeldByView()) field = 0;
  }

  const bool offscreen = IsOffscreenDevice(device);
  IChannelView* view = GetView();
  const bool toCanvas = view && view->IsCanvasView() && !offscreen;
  if (!offscreen && !toCanvas) return false;

  GLint renderMode = GL_RENDER;
  device->GetIntegerv(GL_RENDER_MODE, &renderMode);
  const bool picking = renderMode == GL_SELECT;
  const bool busy = live && (IsCueing() || IsHeld());
  const int32_t regionPasses =
      toCanvas && !graph->GetCameraNode() && IsChannelMultiView() && !picking && !busy && !IsCutTake() ? 4 : 1;
  if (clear) device->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // Elements stand in the default perspective until a scene camera sets its own.
  SetDefaultProjection(device);

  const bool altBlend = graph->IsAltBlendMode(false);
  // Two-pass rendering (depth, then blend): the opaque fragments first with depth writes, then the
  // translucent ones over them without, so translucent elements blend over what lies behind them
  // whatever their order in the scene.
  const int32_t alphaPasses = graph->IsTwoPassRendering() ? 2 : 1;
  bool finished = false;
  for (int32_t alpha = 0; alpha < alphaPasses; ++alpha) {
    const bool lastAlpha = alpha + 1 == alphaPasses;
    for (int32_t pass = 0; pass < regionPasses; ++pass) {
      if (displayList) device->NewList(GLuint(displayList), GL_COMPILE);
      if (toCanvas) {
        const int32_t region = regionPasses == 4 ? pass : (live || IsCutTake() ? 0 : m_currentRegion.load());
        const RECT client = view->ClientRect();
        RECT viewport = m_regions[region].viewport;
        if (picking || live || IsCutTake() || IsEmpty(viewport)) viewport = client;
        if (!IsRenderingToBuffer()) {
          device->Viewport(viewport.left, viewport.top, viewport.right - viewport.left, viewport.bottom - viewport.top);
        }
      }
      // Cameras and lights take their values for the pass: the lights set the device's light model and
      // numbered lights, placed in the camera's view, before anything of the scene is lit.
      RenderStill(4 | 8, record, pass == 0 ? -1 : CameraFrame(*graph, frame), field);
      // The scene's camera takes over from the default perspective: its view and projection for the
      // frame drawn, on this pass's viewport. Without one the canvas region shows the scene from its own
      // direction, pan and zoom; outside live output the region keeps the matrices it drew with.
      const bool regionCamera = !graph->GetCameraNode() && toCanvas && !live && !IsCutTake();
      if (graph->GetCameraNode()) {
        graph->ApplyCameraAtFrame(frame, field);
        device->MatrixMode(GL_MODELVIEW);
      } else if (regionCamera) {
        const int32_t region = regionPasses == 4 ? pass : m_currentRegion.load();
        device->MatrixMode(GL_MODELVIEW);
        device->PushMatrix();
        m_regions[region & 3].ApplyCamera(device);
      }
      if (toCanvas && !live && !picking) {
        ViewRegion& drawn = m_regions[(regionPasses == 4 ? pass : m_currentRegion.load()) & 3];
        drawn.CaptureGLMatrices(device);
      }
      // The canvas's scroll bars pan its camera (the scene's or the region's): the scene moves by the view
      // position, past the matrices the region keeps (the mouse maps through those and takes the view
      // position off itself).
      if (toCanvas && !live && !IsCutTake()) ApplyViewPosition(*view, device);
      device->Enable(GL_BLEND, nullptr);
      // The background goes in once, before the scene's first alpha pass and outside its alpha test.
      if (alpha == 0 && !IsFullPagePending() && !graph->GetCameraNode() && !altBlend) RenderBackground(record, device);
      if (alphaPasses == 2) {
        device->Enable(GL_ALPHA_TEST, nullptr);
        device->AlphaFunc(alpha == 0 ? GL_EQUAL : GL_NOTEQUAL, 1.0f);
        device->DepthMask(alpha == 0 ? GL_TRUE : GL_FALSE);
      }
      // A flagged pass never advances playback, so the output play thread's last alpha pass goes
      // unflagged: its scenes must move on and finish, once a frame.
      // The canvas's own play moves its scene on the same way, on its worker.
      const bool advances = OnPlayThread() || IsPreviewPlaying();
      uint8_t passFlags = scene && advances && lastAlpha ? 0 : 1;
      if (regionPasses == 4 && pass < 3) passFlags |= 2;
      const bool done = graph->Render(kAllKinds, frame, field, passFlags);
      if (lastAlpha) finished = done;
      device->Disable(GL_RESCALE_NORMAL, nullptr);
      if (alphaPasses == 2) {
        device->Disable(GL_ALPHA_TEST, nullptr);
        device->DepthMask(GL_FALSE);
      }
      if (altBlend && lastAlpha) RenderBackground(record, device);
      if (regionCamera) {
        device->MatrixMode(GL_MODELVIEW);
        device->PopMatrix();
      }
      if (displayList) device->EndList();
    }
  }
  if (toCanvas && regionPasses == 1) {
    const RECT viewport = IsEmpty(m_regions[m_currentRegion.load()].viewport) ? view->ClientRect()
                                                                       : m_regions[m_currentRegion.load()].viewport;
    if (!IsRenderingToBuffer()) {
      device->Viewport(viewport.left, viewport.top, viewport.right - viewport.left, viewport.bottom - viewport.top);
    }
  }
  // A scene at its end plays on while a movie that must play to its end has not.
  if (finished && scene && OnPlayThread() && !SceneGraphOps().HaveMediaFinished(*graph, frame)) finished = false;
  device->Disable(GL_ALPHA_TEST, nullptr);
  // The camera's projection is the scene's own: what the context holds between frames is the default.
  if (graph->GetCameraNode()) SetDefaultProjection(device);
  return finished;
}

void CFrameBuffer::SetupBlendState(bool on, CSceneElements* scene) {
  CGL* device = GL(kThreadType);
  if (!on) {
    device->Disable(GL_BLEND, nullptr);
    device->Disable(GL_STENCIL_TEST, nullptr);
    return;
  }
  if (!ApplyBlendState(scene)) return;
  device->Clear(GL_STENCIL_BUFFER_BIT);
  device->Enable(GL_STENCIL_TEST, nullptr);
}

bool CFrameBuffer::ApplyBlendState(CSceneElements* scene) {
  CGL* device = GL(kThreadType);
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : CanvasGraph();
  device->Enable(GL_BLEND, nullptr);
  device->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  device->Disable(GL_POLYGON_SMOOTH, nullptr);
  device->Enable(GL_NORMALIZE, nullptr);
  // Live output on an interlaced channel keeps the field stencil that SetupField drew.
  return !(graph && graph->IsOutputLive() && IsInterlaced());
}

bool CFrameBuffer::IsSceneReady(CSceneGraph* graph) const {
  CSceneGraph* target = graph ? graph : CanvasGraph();
  return target && target->IsAltBlendMode(false);
}

bool CFrameBuffer::RefreshSceneBlendMode(CSceneGraph* graph) {
  CSceneGraph* target = graph ? graph : CanvasGraph();
  return target && target->IsAltBlendMode(true);
}

bool CFrameBuffer::RenderBackground(CSceneElements* scene) { return RenderBackground(scene, GL(kThreadType)); }

bool CFrameBuffer::RenderBackground(CSceneElements* scene, CGL* device) {
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : CanvasGraph();
  CPrimitive* background = graph ? graph->GetBackground() : nullptr;
  IChannelView* view = GetView();
  COLORREF colour = 0;
  bool checker = false;
  const bool canvasColour = !background && !IsOffscreenDevice(device) && view && !IsHeldByView() &&
                            view->GetCanvasColour(&colour, &checker);
  if (!background && !canvasColour) return false;
  device->MatrixMode(GL_PROJECTION);
  device->PushMatrix();
  device->LoadIdentity();
  device->MatrixMode(GL_MODELVIEW);
  device->PushMatrix();
  device->LoadIdentity();
  device->Disable(GL_LIGHTING, nullptr);
  device->Disable(GL_TEXTURE_2D, nullptr);
  device->Disable(GL_CULL_FACE, nullptr);
  device->DepthMask(GL_FALSE);
  if (background) {
    background->RenderAt(nullptr, GetDisplayFrame(), 0);
  } else {
    if (checker) {
      device->Enable(GL_POLYGON_STIPPLE, nullptr);
      device->PolygonStipple(FieldStipple(true));
      device->Color4f(0.6f, 0.6f, 0.6f, 1.0f);
      device->Recti(-1, -1, 1, 1);
      device->Disable(GL_POLYGON_STIPPLE, nullptr);
    }
    device->Color4f(float(GetRValue(colour)) / 255.0f, float(GetGValue(colour)) / 255.0f,
                    float(GetBValue(colour)) / 255.0f, 1.0f);
    device->Recti(-1, -1, 1, 1);
  }
  device->MatrixMode(GL_PROJECTION);
  device->PopMatrix();
  device->MatrixMode(GL_MODELVIEW);
  device->PopMatrix();
  return true;
}

// ---- fields ----

void CFrameBuffer::SetupField(int32_t field, int32_t width, int32_t height, int32_t flags) {
  CGL* gl = GL(kThreadType);
  gl->ClearStencil(0);
  if (!(OnPlayThread() && m_noDepthOrStencil)) gl->Clear(GL_STENCIL_BUFFER_BIT);
  m_stencilHoldsNoField.store(static_cast<void*>(wglGetCurrentContext()));
  if ((flags & 4) && field == 2) return;
  const GLint value = (flags & 1) ? 255 : 128;
  gl->MatrixMode(GL_PROJECTION);
  gl->PushMatrix();
  gl->LoadIdentity();
  gl->Ortho(0, width, 0, height, -1, 1);
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  gl->LoadIdentity();
  gl->Disable(GL_LIGHTING, nullptr);
  gl->StencilMask(255);
  gl->StencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  gl->StencilFunc(GL_ALWAYS, value, 255);

  const bool firstField = field == 1;
  const bool swap = (flags & 2) != 0;
  const bool thisFull = firstField != swap;
  // Without the patterns (flag 8) the state is the same as with them; the other field's lines are
  // dropped on the read and the caller has cleared the surface for this field.
  const bool patterns = (flags & 8) == 0;
  gl->Enable(GL_POLYGON_STIPPLE, nullptr);
  if (flags & 4) {
    gl->PolygonStipple(FieldStipple(!thisFull));
    gl->Disable(GL_BLEND, nullptr);
    gl->Color4f(0, 0, 0, 0);
    if (patterns) gl->Recti(0, 0, width, height);
  }
  gl->Enable(GL_STENCIL_TEST, nullptr);
  gl->PolygonStipple(FieldStipple(thisFull));
  if (patterns) {
    gl->ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl->Recti(0, 0, width, height);
    gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  m_stencilHoldsNoField.store(patterns ? nullptr : static_cast<void*>(wglGetCurrentContext()));

  gl->Disable(GL_POLYGON_STIPPLE, nullptr);
  gl->StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  gl->StencilFunc(GL_NOTEQUAL, value, 255);
  gl->MatrixMode(GL_PROJECTION);
  gl->PopMatrix();
  gl->MatrixMode(GL_MODELVIEW);
  gl->PopMatrix();
}

// ---- into a pixel buffer ----

bool CFrameBuffer::RenderToBuffer(const RenderBufferRequest& request) {
  if (request.width <= 0 || request.height <= 0) return false;
  IChannelView* canvas = GetCanvasViewWindow();
  CGLContext* canvasContext = canvas ? canvas->GetContext() : nullptr;
  const bool canvasCurrent = canvasContext && canvasContext->IsCurrent();
  const bool offscreen = IsContextValid();
  if (!canvasCurrent && !offscreen) return false;
  // Stills and takes draw beside the play threads' frames: a turn of their own at the driver.
  const render::CDriverTurn turn;

  CGL* gl = GL(kThreadType);
  if (offscreen || request.forceViewport) {
    gl->Viewport(0, 0, request.width, request.height);
    m_renderingToBuffer.store(true);
  }
  // A render outside play shows the text windows as they play out (crawls and rolls at their scroll).
  CSceneGraph* graph = CanvasGraph();
  const bool prepared = graph && !IsCueing() && !IsHeld() && !IsPreloading();
  if (prepared) SceneGraphOps().PrepTemplates(*graph, true, false);
  SetHeldByView(true);
  GLint readBuffer = GL_BACK;
  if (!offscreen) gl->GetIntegerv(GL_READ_BUFFER, &readBuffer);
  gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  RenderScene(0, nullptr);
  if (IChannelView* view = GetView(); !offscreen && readBuffer != GL_BACK && view) view->SwapBuffers();
  m_renderingToBuffer.store(false);

  if (GetVideoOption(kOptionTranscode)) TranscodeOutputFrame();
  uint8_t* pixels = request.pixels ? request.pixels : GetReadbackBuffer(0);
  const int32_t x = request.origin ? request.origin[0] : 0;
  const int32_t y = request.origin ? request.origin[1] : 0;
  const int32_t width = request.readSize ? request.readSize[0] : request.width;
  const int32_t height = request.readSize ? request.readSize[1] : request.height;
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  if (pixels) gl->ReadPixels(x, y, width, height, GLenum(request.pixelFormat), GL_UNSIGNED_BYTE, pixels);
  if (request.flags & 1) gl->Flush();
  SetHeldByView(false);
  if (prepared) SceneGraphOps().PrepTemplates(*graph, false, false);
  return true;
}

bool CFrameBuffer::CopyFrameTo(CFrameBuffer* target) {
  if (!target || m_outputWidth <= 0 || m_outputHeight <= 0) return false;
  CPBufferContext* context = GetNonDisplayContext(true);
  if (!context || !context->MakeCurrent(true)) return false;
  std::vector<uint8_t> own;
  uint8_t* pixels = GetReadbackBuffer(0);
  if (!pixels) {
    own.resize(size_t(m_outputWidth) * size_t(m_outputHeight) * 4);
    pixels = own.data();
  }
  RenderBufferRequest request;
  request.width = m_outputWidth;
  request.height = m_outputHeight;
  request.pixels = pixels;
  request.pixelFormat =
      target->GetReadbackPixelFormat() == kPixelFormatRGBA ? kPixelFormatRGBA : kPixelFormatBGRA;
  const int32_t playFrame = GetPlayFrame();
  SetPlayFrame(GetCurrentFrame());
  const bool rendered = RenderToBuffer(request);
  SetPlayFrame(playFrame);
  context->MakeCurrent(false);
  return rendered && target->DownloadAnimation(nullptr, pixels);
}

// ---- into the view window ----

bool CFrameBuffer::DrawToWindow(int32_t flags, void* deviceContext) {
  (void)deviceContext;  // the view's context draws into its own window
  CSceneGraph* graph = CanvasGraph();
  IChannelView* view = GetView();
  if (!view || !graph) return false;
  if (IsPreviewPlaying() && !IsHeldByView()) return false;
  if (!view->MakeContextCurrent(true)) {
    SetHeldByView(false);
    return false;
  }
  render::CDriverTurn turn;
  if (flags & 8) {
    SetHeldByView(true);
    if (!IsPlaying()) SetPlayFrame(GetCurrentFrame());
  }
  CGL* host = GL(kWindowDevice);
  const RECT client = view->ClientRect();
  if (!view->IsCanvasView()) host->Viewport(0, 0, client.right - client.left, client.bottom - client.top);
  if (flags & 4) host->DepthMask(GL_TRUE);
  host->Clear((flags & 1) ? GL_DEPTH_BUFFER_BIT : (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
  RenderScene(0, graph->GetRecord());
  // The view's frames and overlays are drawn over the picture, not part of the scene: in a pick pass they
  // would be hit everywhere under the last node's name.
  GLint renderMode = GL_RENDER;
  host->GetIntegerv(GL_RENDER_MODE, &renderMode);
  const bool picking = renderMode == GL_SELECT;
  if (!(flags & 8) && view->IsCanvasView() && !picking) {
    const int32_t regions = IsChannelMultiView() ? 4 : 1;
    for (int32_t i = 0; i < regions; ++i) {
      const int32_t region = regions == 4 ? i : m_currentRegion.load();
      const RECT viewport = IsEmpty(m_regions[region].viewport) ? client : m_regions[region].viewport;
      host->Viewport(viewport.left, viewport.top, viewport.right - viewport.left, viewport.bottom - viewport.top);
      host->Disable(GL_TEXTURE_2D, nullptr);
      view->DrawRegionFrame(region);
    }
  }
  if (view->IsCanvasView() && !picking) view->DrawOverlay(client);
  host->Flush();
  if (!(flags & 2)) {
    view->SwapBuffers();
    host->Finish();
  }
  view->AfterDraw();
  turn.Complete();
  view->MakeContextCurrent(false);
  SetHeldByView(false);
  return true;
}

// ---- grabs ----

bool CFrameBuffer::FullPageGrab() {
  IChannelView* canvas = GetCanvasViewWindow();
  if (!canvas || !canvas->MakeContextCurrent(true)) return false;
  CGL* gl = GL(kThreadType);
  GLint viewport[4] = {};
  gl->GetIntegerv(GL_VIEWPORT, viewport);
  bool placed = false;
  if (viewport[2] > 0 && viewport[3] > 0) {
    std::vector<uint8_t> pixels(size_t(viewport[2]) * size_t(viewport[3]) * 4);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    placed = canvas->PlaceFullPage(pixels.data(), viewport[2], viewport[3], GetFullPageNode());
  }
  canvas->MakeContextCurrent(false);
  m_fullPagePending.store(false);
  return placed;
}

// ---- the scene as one picture ----

bool CFrameBuffer::FlattenSceneToImage() {
  CSceneGraph* graph = CanvasGraph();
  const ChannelServices::SceneImageMaker maker = ChannelServices::GetSceneImageMaker();
  const int32_t width = m_outputWidth.load(), height = m_outputHeight.load();
  if (graph == nullptr || maker == nullptr || width <= 0 || height <= 0) return false;
  bool wasCurrent = false;
  if (!MakeNonDisplayCurrent(&wasCurrent)) return false;
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> pixels(row * size_t(height));
  RenderBufferRequest request;
  request.width = width;
  request.height = height;
  request.pixels = pixels.data();
  request.pixelFormat = kPixelFormatBGRA;
  const int32_t playFrame = GetPlayFrame();
  SetPlayFrame(GetCurrentFrame());
  const bool rendered = RenderToBuffer(request);
  SetPlayFrame(playFrame);
  // The channel reads its frame back top row first, as the boards take it.
  CPrimitive* image = rendered ? maker(pixels.data(), width, height, GetChannelPixelAspect()) : nullptr;
  ReleaseNonDisplayCurrent(wasCurrent);
  if (image == nullptr) return false;
  // The picture stands for every element the scene held, over the scene's whole length. The elements go
  // the way a closing scene's go, so the document lets go of them (undo steps, current nodes) too.
  const int32_t last = std::max(0, GetEndFrame());
  if (!CloseScene(4, nullptr) || CanvasGraph() != graph) {
    delete image;
    return false;
  }
  auto* node = new CNode(image, graph, true);
  node->SetName(kFlattenedImageName);
  graph->AddNode(node, nullptr, -1, false);
  image->ResetTransformKeys();
  node->SetOutFrame(last, false, false);
  if (IChannelDocument* document = GetChannelDocument()) document->NotifyViews(kHintSceneChanged, nullptr);
  return true;
}

bool CFrameBuffer::LoadMessageAsImage(const std::string& name, uint8_t option, bool notify) {
  if (name.empty()) return false;
  if (m_manager != nullptr && m_manager->GetCurrentChannelNumber() != GetNumber())
    m_manager->MakeCurrentChannel(this, true);
  if (SendReadMessage(name) != 1) {
    if (IChannelDocument* document = GetChannelDocument(); document && notify)
      document->NotifyViews(kHintSceneChanged, nullptr);
    return false;
  }
  if (option == 0) SetCurrentFrame(GetEndFrame(), false);
  return FlattenSceneToImage();
}

CNode* CFrameBuffer::GetFlattenedImageNode() const {
  CSceneGraph* graph = CanvasGraph();
  return graph != nullptr ? graph->FindNodeByName(kFlattenedImageName) : nullptr;
}

// ---- rasters ----

SceneRaster CFrameBuffer::GetSceneRaster(const CSceneElements* scene) const {
  const CSceneElements* record = scene ? scene : GetCurrentScene();
  if (record) return record->GetRaster(3);
  SceneRaster raster = FallbackSceneRaster();
  if (IChannelMainFrame* frame = GetChannelMainFrame()) frame->GetCanvasResolution(&raster);
  return raster;
}

bool CFrameBuffer::SetCurrentSceneRaster(const SceneRaster& raster) {
  CSceneElements* record = GetCurrentScene();
  if (!record) return false;
  record->SetRaster(raster);
  return true;
}

SceneRaster CFrameBuffer::GetRaster() const {
  if (CSceneElements* record = GetCurrentScene()) return record->GetRaster(2);
  std::lock_guard<std::mutex> lock(m_rasterLock);
  if (m_channelRaster.height != 0) return m_channelRaster;
  return DefaultSceneRaster();
}

// The scene raster and the output raster both: what is set reads back, is saved with the message and
// outlasts the scene's next activation (which copies the scene raster into the output raster).
void CFrameBuffer::SetRaster(const SceneRaster& raster) {
  if (CSceneElements* record = GetCurrentScene()) record->SetChannelRaster(raster);
  std::lock_guard<std::mutex> lock(m_rasterLock);
  m_channelRaster = raster;
  m_channelRaster.word1 = 0;
  m_channelRaster.word2 = 0;
}

float CFrameBuffer::GetChannelPixelAspect() const {
  std::lock_guard<std::mutex> lock(m_rasterLock);
  return m_channelRaster.aspectDen ? float(m_channelRaster.aspectNum) / float(m_channelRaster.aspectDen) : 1.0f;
}

bool CFrameBuffer::GetStandardSize(SIZE* size) const { return kesto::GetVideoStandardSize(m_videoStandard, size); }

bool CFrameBuffer::GetVideoStandardSize(int32_t standard, SIZE* size) {
  return kesto::GetVideoStandardSize(standard, size);
}

bool CFrameBuffer::IsSupportedRaster(int32_t width, int32_t height) { return kesto::IsSupportedRaster(width, height); }

bool CFrameBuffer::CopyFieldLines(uint8_t* destination, const uint8_t* source, int32_t firstLine) const {
  if (!destination || !source || m_outputHeight <= 0) return false;
  if (firstLine >= m_outputHeight) return true;
  return kesto::CopyFieldLines(destination, source, firstLine, m_outputHeight);
}

}  // namespace kesto
