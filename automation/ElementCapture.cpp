// The image object's captures: an element object as it looks on the canvas, whole frames into the
// shared image memory and one video field or frame of an element.

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "automation/CanvasProxy.h"
#include "automation/ElementProxy.h"
#include "automation/ImageProxy.h"
#include "automation/VideoCaptureProxy.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "gl_resources/shaders/FrameBufferObject.h"
#include "outside/velmar2dcg/Dib.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// Marks the canvas as capturing for as long as it lives.
class CapturingMark {
public:
  explicit CapturingMark(CMfcglView* view) : m_view(view) { m_view->SetCapturing(true); }
  ~CapturingMark() { m_view->SetCapturing(false); }
  CapturingMark(const CapturingMark&) = delete;
  CapturingMark& operator=(const CapturingMark&) = delete;

private:
  CMfcglView* m_view;
};

// Switches the canvas's background-colour drawing off while it lives and puts it back as it was.
class BackgroundDrawingOff {
public:
  explicit BackgroundDrawingOff(CMfcglView* view) : m_view(view), m_was(view->IsDefaultBackground()) {
    m_view->SetDefaultBackground(false);
  }
  ~BackgroundDrawingOff() { m_view->SetDefaultBackground(m_was); }
  BackgroundDrawingOff(const BackgroundDrawingOff&) = delete;
  BackgroundDrawingOff& operator=(const BackgroundDrawingOff&) = delete;

private:
  CMfcglView* m_view;
  bool m_was;
};

// Moves a node's in-frame to the current frame while it lives, when the node lies outside it.
// The full-screen preparation of a template region's capture: the window is made full screen through
// the program and its node's transparency saved and cleared; both go back when the capture ends.
class FullScreenCapture {
public:
  FullScreenCapture(CElementProxy* elementObject, double& savedTransparency) : m_saved(savedTransparency) {
    if (elementObject == nullptr || elementObject->GetKind() != kTemplateElementKind) return;
    ElementHold element = elementObject->Hold();
    CNode* node = element ? element->GetNode() : nullptr;
    auto* graph = node != nullptr ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
    auto* window = node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
    if (graph == nullptr || window == nullptr || !graph->IsFullScreen2DText() || window->IsFullRasterWindow(false)) return;
    if (GetAutomationHost().PrepareFullScreenCapture(*node, m_saved)) m_node = node;
  }
  ~FullScreenCapture() {
    if (m_node != nullptr) GetAutomationHost().EndFullScreenCapture(*m_node, m_saved);
  }
  FullScreenCapture(const FullScreenCapture&) = delete;
  FullScreenCapture& operator=(const FullScreenCapture&) = delete;

private:
  double& m_saved;
  CNode* m_node = nullptr;
};

class InFrameMove {
public:
  InFrameMove(CNode* node, int32_t frame) : m_node(node) {
    if (m_node == nullptr) return;
    m_in = m_node->GetInFrame();
    if (frame >= m_in && frame <= m_node->GetOutFrame()) {
      m_node = nullptr;
      return;
    }
    m_node->SetInFrame(frame, true);
  }
  ~InFrameMove() {
    if (m_node != nullptr) m_node->SetInFrame(m_in, true);
  }
  InFrameMove(const InFrameMove&) = delete;
  InFrameMove& operator=(const InFrameMove&) = delete;

private:
  CNode* m_node;
  int32_t m_in = 0;
};

// Sets the channel's field mode for the capture and back to `after` at the end.
class FieldModeScope {
public:
  FieldModeScope(CFrameBuffer* channel, int32_t mode, int32_t after) : m_channel(channel), m_after(after) {
    if (m_channel) m_channel->SetFieldMode(mode);
  }
  ~FieldModeScope() {
    if (m_channel) m_channel->SetFieldMode(m_after);
  }
  FieldModeScope(const FieldModeScope&) = delete;
  FieldModeScope& operator=(const FieldModeScope&) = delete;

private:
  CFrameBuffer* m_channel;
  int32_t m_after;
};

}  // namespace

// A text window's capture rectangle off screen, in the raster's pixels. `scaled` is the canvas
// rectangle taken to the raster; a template field's canvas rectangle is instead taken back into the
// window's own pixels (less the window's origin, over its scale factors, rounded up). The horizontal
// edges then go to the raster's pixel aspect (the left one rounded down, the right one up), and the
// rectangle is kept inside the raster.
void TextWindowRasterRect(CWindow2D& window, const SceneRaster& raster, const int32_t canvas[4], const int32_t scaled[4],
                          bool templateField, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
  const CVelmar2dCGWnd& engine = window.Engine();
  double l = scaled[0], t = scaled[1], rr = scaled[2], b = scaled[3];
  if (templateField) {
    const double sx = engine.m_dPixelScaleX != 0 ? engine.m_dPixelScaleX : 1.0;
    const double sy = engine.m_dPixelScaleY != 0 ? engine.m_dPixelScaleY : 1.0;
    l = std::ceil((canvas[0] - engine.m_rcFrame.left) / sx);
    rr = std::ceil((canvas[2] - engine.m_rcFrame.left) / sx);
    t = std::ceil((canvas[1] - engine.m_rcFrame.top) / sy);
    b = std::ceil((canvas[3] - engine.m_rcFrame.top) / sy);
  }
  const double aspect =
      raster.aspectNum > 0 && raster.aspectDen > 0 ? double(raster.aspectNum) / double(raster.aspectDen) : 1.0;
  left = std::clamp(int32_t(std::floor(l / aspect)), 0, raster.width);
  right = std::clamp(int32_t(std::ceil(rr / aspect)), 0, raster.width);
  top = std::clamp(int32_t(t), 0, raster.height);
  bottom = std::clamp(int32_t(b), 0, raster.height);
}

bool CImageProxy::RenderRegion(bool offscreen, int32_t width, int32_t height, int32_t x, int32_t y, int32_t regionWidth,
                               int32_t regionHeight, uint8_t* into, uint32_t format) {
  CMfcglView* view = GetBoundCanvasView();
  CFrameBuffer* channel = view ? view->GetCurrentFrameBuffer() : nullptr;
  if (channel == nullptr || width <= 0 || height <= 0 || regionWidth <= 0 || regionHeight <= 0) return false;
  if (!view->MakeContextCurrent(true)) return false;
  CFrameBufferObject* target = nullptr;
  if (offscreen) {
    target = view->PrepareCaptureTarget(SIZE{width, height}, false, 0) ? view->GetCaptureTarget() : nullptr;
    if (target == nullptr) {
      view->MakeContextCurrent(false);
      return false;
    }
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const int32_t origin[2] = {x, y};
  const int32_t size[2] = {regionWidth, regionHeight};
  RenderBufferRequest request;
  request.width = width;
  request.height = height;
  request.pixels = into;
  request.pixelFormat = int32_t(format);
  request.origin = origin;
  request.readSize = size;
  request.forceViewport = 1;
  if (target) target->Bind();
  const bool rendered = channel->RenderToBuffer(request);
  if (target) target->Unbind();
  glFlush();
  view->MakeContextCurrent(false);
  return rendered;
}

bool CImageProxy::ReadDrawnCanvas(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* into) {
  CMfcglView* view = GetBoundCanvasView();
  CFrameBuffer* channel = view ? view->GetCurrentFrameBuffer() : nullptr;
  if (channel == nullptr || width <= 0 || height <= 0) return false;
  if (!view->MakeContextCurrent(true)) return false;
  // The canvas's own drawing of its channel, read back from the window's context: the channel's
  // pixel capture is not asked for while a scene is being saved. A whole-frame pass (8) that is
  // not shown (2): the window keeps what it showed.
  constexpr int32_t kWholeUnshownPass = 8 | 2;
  const bool drawn = channel->DrawToWindow(kWholeUnshownPass, nullptr);
  if (drawn && view->MakeCurrent()) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, into);
    glFlush();
  }
  view->MakeContextCurrent(false);
  return drawn;
}

namespace {

// The window rendered alone by its scene graph, the rectangle (in the picture's pixels, clipped to it)
// copied out. The picture's rows and alpha are as they are; the buffer keeps the capture's own form
// (rows bottom-up, alpha complemented) so the working image turns them back.
bool WindowAlone(CMfcglView* view, CSceneGraph& graph, CWindow2D& window, int32_t left, int32_t top, int32_t w,
                 int32_t h, CapturedPixels& out) {
  const bool current = view->MakeContextCurrent(true);
  std::unique_ptr<CDib> picture(graph.CreateObjectSnapshot(&window));
  if (current) view->MakeContextCurrent(false);
  if (!picture || !picture->IsValid()) return false;
  const int32_t x0 = std::clamp(left, 0, picture->Width()), y0 = std::clamp(top, 0, picture->Height());
  const int32_t x1 = std::clamp(left + w, 0, picture->Width()), y1 = std::clamp(top + h, 0, picture->Height());
  if (x1 <= x0 || y1 <= y0) return false;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* s = picture->Pixels() + (size_t(y) * size_t(picture->Width()) + size_t(x0)) * 4;
    uint8_t* d = out.rgba.data() + size_t(out.height - 1 - (y - y0)) * size_t(out.width) * 4;
    for (int32_t x = x0; x < x1; ++x, s += 4, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = uint8_t(255 - s[3]);
    }
  }
  return true;
}

}  // namespace

bool CImageProxy::CaptureElement(CapturedPixels& out) {
  CMfcglView* view = GetBoundCanvasView();
  if (m_elementObject == nullptr || view == nullptr) return false;
  CapturingMark capturing(view);
  // A hidden or covered canvas has drawn nothing lately: its channel is drawn once first.
  if (view->IsClipBoxEmpty() && view->MakeContextCurrent(true)) {
    view->DrawFrameBuffer(nullptr, true);
    view->MakeContextCurrent(false);
  }
  // A template region's window in a full-screen text scene is captured full screen: prepared here and
  // taken back however the capture ends.
  FullScreenCapture fullScreen(m_elementObject, m_savedTransparency);
  int32_t r[4] = {0, 0, 0, 0};
  if (!m_elementObject->ComputeScreenRect(r)) return false;
  if (m_elementObject->ReadAntiAlias()) {
    r[0] += 3;
    r[1] += 2;
    r[2] -= 2;
    r[3] -= 2;
  }
  ElementHold element = m_elementObject->Hold();
  CNode* node = element ? element->GetNode() : nullptr;
  CFrameBuffer* channel = view->GetCurrentFrameBuffer();
  bool filled = false;
  // While a scene is being saved the on-screen capture reads the drawn canvas instead.
  const bool saving = CTimelineDoc::IsAnySceneDocBeingSaved();
  {
    BackgroundDrawingOff background(view);
    InFrameMove inFrame(node, channel ? channel->GetCurrentFrame() : 0);
    const RECT client = view->ClientRect();
    const int32_t clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    int32_t left = r[0], top = r[1], right = r[2], bottom = r[3];
    if (m_usePBuffer && channel != nullptr) {
      // Off screen at the channel's raster: the canvas rectangle scaled from the client area.
      const SceneRaster raster = channel->GetSceneRaster();
      if (raster.width > 0 && raster.height > 0 && clientWidth > 0 && clientHeight > 0) {
        const double sx = double(raster.width) / clientWidth, sy = double(raster.height) / clientHeight;
        const int32_t l = int32_t(std::floor(left * sx)), t = int32_t(std::floor(top * sy));
        const int32_t rr = int32_t(std::ceil(right * sx)), b = int32_t(std::ceil(bottom * sy));
        if (node == nullptr) {
          left = 0, top = 0, right = raster.width, bottom = raster.height;
        } else if (CWindow2D* window = dynamic_cast<CWindow2D*>(node->GetPrimitive())) {
          const int32_t scaled[4] = {l, t, rr, b};
          TextWindowRasterRect(*window, raster, r, scaled, m_elementObject->GetKind() == kTemplateElementKind, left, top,
                               right, bottom);
        } else {
          left = l, top = t, right = rr, bottom = b;
        }
        channel->SetPlayFrame(channel->GetCurrentFrame());
        const int32_t w = right - left, h = bottom - top;
        CWindow2D* window = node != nullptr ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
        auto* graph = node != nullptr ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
        if (w > 0 && h > 0 && saving && window != nullptr && graph != nullptr) {
          // While a scene is saved the window is drawn alone, without the rest of its scene.
          filled = WindowAlone(view, *graph, *window, left, top, w, h, out);
        } else if (w > 0 && h > 0) {
          out.rgba.assign(size_t(w) * size_t(h) * 4, 0);
          filled = RenderRegion(true, raster.width, raster.height, left, raster.height - bottom, w, h, out.rgba.data(),
                                GL_RGBA);
          if (filled) out.width = w, out.height = h;
        }
      }
      if (!filled) {
        // No off-screen target: this object captures on screen from now on.
        m_usePBuffer = false;
        left = r[0], top = r[1], right = r[2], bottom = r[3];
      }
    }
    if (!filled && !m_usePBuffer) {
      const int32_t w = right - left, h = bottom - top;
      if (w > 0 && h > 0) {
        out.rgba.assign(size_t(w) * size_t(h) * 4, 0);
        filled = saving ? ReadDrawnCanvas(left, clientHeight - bottom, w, h, out.rgba.data())
                        : RenderRegion(false, clientWidth, clientHeight, left, clientHeight - bottom, w, h,
                                       out.rgba.data(), GL_RGBA);
        if (filled) out.width = w, out.height = h;
      }
    }
  }
  if (filled && m_removePremultiply) RemovePremultipliedAlpha(out.rgba.data(), size_t(out.width) * size_t(out.height));
  if (AutomationLogging()) {
    const char* head = filled ? "Loaded image from element " : "Could not load image from element ";
    if (node != nullptr) {
      AutomationLog("Plugin", filled ? 1 : 7, "%sNode=%s %dx%d PBuf=%d Ctx=%p", head, node->GetName().c_str(), out.width,
                    out.height, int(m_usePBuffer), static_cast<void*>(view->GetGLContext()));
    } else {
      AutomationLog("Plugin", filled ? 1 : 7, "%s%p %dx%d PBuf=%d  Ctx=%p", head, static_cast<void*>(m_elementObject),
                    out.width, out.height, int(m_usePBuffer), static_cast<void*>(view->GetGLContext()));
    }
  }
  if (!filled) out = CapturedPixels();
  return filled;
}

Variant CImageProxy::ElementImageData(const DispatchArgs& args) {
  const std::string map = args.Str(1).empty() ? std::string("RGBA") : args.Str(1);
  std::vector<uint8_t> bytes;
  CapturedPixels captured;
  if (map.size() <= 4 && m_elementObject && CaptureElement(captured)) {
    // Rows top-down, colours as captured and alpha as the working image holds it (255 - a).
    bytes.resize(size_t(captured.width) * size_t(captured.height) * map.size());
    try {
      std::vector<uint8_t> top(captured.rgba.size());
      const size_t row = size_t(captured.width) * 4;
      for (int32_t y = 0; y < captured.height; ++y) {
        std::memcpy(top.data() + size_t(y) * row, captured.rgba.data() + size_t(captured.height - 1 - y) * row, row);
      }
      for (size_t i = 3; i < top.size(); i += 4) top[i] = uint8_t(255 - top[i]);
      Magick::Image image(size_t(captured.width), size_t(captured.height), "RGBA", Magick::CharPixel, top.data());
      image.write(0, 0, size_t(captured.width), size_t(captured.height), map, Magick::CharPixel, bytes.data());
    } catch (const Magick::Exception&) {
      bytes.clear();
    }
  }
  if (args[0].IsByRef()) {
    Variant result(std::move(bytes));
    (void)args[0].AssignThroughRef(result);
  }
  return {};
}

Variant CImageProxy::OpenSharedMemory(const DispatchArgs& args) {
  size_t size = kSharedImageMinimum;
  if (CMfcglView* view = GetBoundCanvasView()) {
    if (CFrameBuffer* channel = view->GetCurrentFrameBuffer()) {
      const SceneRaster raster = channel->GetSceneRaster();
      if (raster.width > 0 && raster.height > 0) {
        size = std::max(size, size_t(raster.width) * size_t(raster.height) * 4 + kSharedImageHeader);
      }
    }
  }
  // A second call releases the first mapping before it makes the new one.
  return Variant::Bool(m_shared.Open(args.Str(0), size));
}

Variant CImageProxy::WriteToSharedMemory(const DispatchArgs&) {
  if (m_elementObject == nullptr || !m_shared.IsOpen()) return Variant::Bool(false);
  CMfcglView* view = GetBoundCanvasView();
  CFrameBuffer* channel = view ? view->GetCurrentFrameBuffer() : nullptr;
  if (view == nullptr || channel == nullptr || !MainWindowIsMainFrame()) return Variant::Bool(true);
  CapturingMark capturing(view);
  const SceneRaster raster = channel->GetSceneRaster();
  // The whole frame, off screen at the channel's raster; where that cannot be had, the client area.
  int32_t width = raster.width, height = raster.height;
  bool offscreen = width > 0 && height > 0;
  if (!offscreen) {
    const RECT client = view->ClientRect();
    width = client.right - client.left;
    height = client.bottom - client.top;
  }
  uint8_t* pixels = m_shared.BeginFrame(width, height);
  if (pixels == nullptr) return Variant::Bool(false);
  channel->SetPlayFrame(channel->GetCurrentFrame());
  bool rendered = RenderRegion(offscreen, width, height, 0, 0, width, height, pixels, kPixelFormatBGRA);
  if (!rendered && offscreen) {
    const RECT client = view->ClientRect();
    const int32_t cw = client.right - client.left, ch = client.bottom - client.top;
    if (cw == width && ch == height) rendered = RenderRegion(false, cw, ch, 0, 0, cw, ch, pixels, kPixelFormatBGRA);
  }
  if (!rendered) {
    m_shared.AbandonFrame();
    return Variant::Bool(false);
  }
  m_shared.CompleteFrame();
  return Variant::Bool(true);
}

Variant CImageProxy::ElementFieldData(const DispatchArgs& args) {
  Variant converted;
  if (FAILED(VariantChangeType(converted, FollowReferences(args[7]), 0, VT_I4))) {
    RaiseAutomationError(kAutoErrInvalidArgument, "ElementFieldData");
  }
  CMfcglView* view = GetBoundCanvasView();
  CFrameBuffer* channel = view ? view->GetCurrentFrameBuffer() : nullptr;
  if (view == nullptr || channel == nullptr || m_elementObject == nullptr) return {};
  const int32_t field = args.I4(1);
  const bool wholeFrame = args.Bool(2);
  const int32_t keepOrder = args.I4(3);
  const int32_t flagA = args.I4(4);
  const bool flagB = args.Bool(5);
  const int32_t rendered = field == 0 || keepOrder != 0 ? field : (field == 1 ? 2 : field == 2 ? 1 : field);
  int32_t r[4] = {0, 0, 0, 0};
  if (!m_elementObject->ComputeScreenRect(r)) return {};
  const int32_t w = r[2] - r[0], h = r[3] - r[1];
  if (w <= 0 || h <= 0) return {};
  std::vector<uint8_t> frame(size_t(w) * size_t(h) * 4, 0);
  bool captured = false;
  {
    CapturingMark capturing(view);
    BackgroundDrawingOff background(view);
    FieldModeScope mode(channel, rendered, field);
    const RECT client = view->ClientRect();
    const int32_t cw = client.right - client.left, ch = client.bottom - client.top;
    if (m_usePBuffer) {
      channel->SetPlayFrame(channel->GetCurrentFrame());
      captured = RenderRegion(true, cw, ch, r[0], ch - r[3], w, h, frame.data(), GL_RGBA);
      if (!captured) m_usePBuffer = false;
    }
    if (!captured) captured = RenderRegion(false, cw, ch, r[0], ch - r[3], w, h, frame.data(), GL_RGBA);
  }
  if (!captured) return {};
  std::vector<uint8_t> data;
  const size_t row = size_t(w) * 4;
  if (wholeFrame) {
    data = std::move(frame);
  } else {
    const int holding = int(field == 1) + int(flagA == 0) + int(!flagB);
    const int32_t first = (holding == 1 || holding == 3) ? 1 : 0;
    for (int32_t y = first, taken = 0; y < h && taken < h / 2; y += 2, ++taken) {
      data.insert(data.end(), frame.begin() + std::ptrdiff_t(size_t(y) * row), frame.begin() + std::ptrdiff_t(size_t(y + 1) * row));
    }
  }
  if (args[0].IsByRef()) (void)args[0].AssignThroughRef(Variant(std::move(data)));
  return {};
}

}  // namespace kesto
