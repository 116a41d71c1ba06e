/*
 * Surrounds an output channel with what it needs in a test and keeps a record of its calls for
 * later checks. A test hands a FakeManager to the channel and can point that manager at a main
 * frame, document and canvas view. The view draws through its own window context onto a memory
 * surface. PutQuadScene wraps a QuadElement in a node, graph and record and puts the scene on the
 * channel; the element then logs the frame and field of each render.
 */
#pragma once
// Stand-ins for what surrounds an output channel (its manager, the document, the main frame, the
// canvas view, plug-in events), recording what the channel asks of them; and a quad element.

#include <GL/gl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gl_resources/contexts/WinGLContext.h"
#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/Wgl.h"
#include "render_device/ThreadDeviceState.h"
#include "playout/ChannelHooks.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::channel_testing {

class FakeDocument : public IChannelDocument {
public:
  // Keeps the hint alone, so a test can check which hints came and in what order, but not the
  // pointer sent with them.
  void NotifyViews(int32_t hint, void*) override { hints.push_back(hint); }
  bool IsStandardDefinition() const override { return standardDefinition; }
  bool standardDefinition = false;
  std::vector<int32_t> hints;
};

class FakeMainFrame : public IChannelMainFrame {
public:
  ReceiverId Receiver() const override { return receiver; }
  // Writes through raster unchecked and reports success, so the caller has to pass a valid
  // pointer.
  bool GetCanvasResolution(SceneRaster* raster) const override {
    *raster = canvasResolution;
    return true;
  }
  std::string GetAssetDirectory(const std::string&) const override { return "C:\\Msgs"; }
  bool ReportStreamError(int32_t code, int32_t channel) override {
    streamErrors.push_back({code, channel});
    return true;
  }
  void ShowSplashStatus(const std::string& text) override { splash.push_back(text); }
  ReceiverId receiver = 0;
  std::vector<std::string> splash;
  SceneRaster canvasResolution{640, 480, 1, 1, 0, 0, 30.0f};
  std::vector<std::pair<int32_t, int32_t>> streamErrors;
};

// The window of a view: a memory drawing surface of the client size.
class MemorySurface : public IContextView {
public:
  MemorySurface(int width, int height) : m_client{0, 0, width, height} {}
  // Frees the DCs that were acquired and not given back. ReleaseDC takes a DC off the list, so
  // none is freed twice.
  ~MemorySurface() override {
    // Without the namespace the name would find the member, which erases from m_dcs while this
    // loop walks it.
    for (void* dc : m_dcs) kesto::ReleaseDC(dc);
  }
  bool WindowExists() const override { return true; }
  // Makes a new DC on each call. A null one goes back to the caller but stays off the list.
  void* AcquireDC() override {
    void* dc = kesto::CreateMemoryDC(int(m_client.right), int(m_client.bottom));
    if (dc) m_dcs.push_back(dc);
    return dc;
  }
  void ReleaseDC(void* dc) override {
    std::erase(m_dcs, dc);
    kesto::ReleaseDC(dc);
  }
  RECT ClientRect() const override { return m_client; }
  CGLContext* WindowContext() override { return context; }
  CGLContext* context = nullptr;

private:
  RECT m_client;
  std::vector<void*> m_dcs;
};

// Fresh extension discovery over the real WGL layer (pbuffers need it).
inline bool DiscoverGL() {
  // Set before discovery, so a source installed by an earlier test is no longer in force when it
  // runs.
  SetGLExtensionSource({});
  return RunGLDiscovery();
}

// wglMakeCurrent acts on the calling thread alone, so call this on the thread whose context is to
// go.
inline void ReleaseContexts() {
  kesto::wglMakeCurrent(nullptr, nullptr);
  kesto::render::ForgetThreadContext();
}

// A canvas view drawing into a memory surface through its own window context.
class FakeCanvasView : public IChannelView {
public:
  FakeCanvasView(int width, int height, bool canvas = true) : surface(width, height), canvas(canvas) {
    VideoResolution raster;
    raster.width = width;
    raster.height = height;
    // The context takes the address of the surface; the link back can be set only once the context
    // exists.
    context = std::make_unique<CWinGLContext>(raster, &surface, nullptr);
    surface.context = context.get();
  }
  bool IsCanvasView() const override { return canvas; }
  CGLContext* GetContext() override { return context.get(); }
  bool MakeContextCurrent(bool current) override { return context->MakeCurrent(current); }
  RECT ClientRect() const override { return surface.ClientRect(); }
  IContextView* ContextView() override { return &surface; }
  void SetPlaying(bool on) override { playing = on; }
  // On false neither output is written, so the caller's values stay as they were.
  bool GetCanvasColour(COLORREF* colour, bool* checker) const override {
    if (!showsCanvasColour) return false;
    *colour = canvasColour;
    *checker = false;
    return true;
  }
  // Logs the size asked for and reports success without creating a target.
  bool PrepareCaptureTarget(int32_t width, int32_t height) override {
    captureTargets.push_back({width, height});
    return true;
  }

  // Declared before context, which points to it: members are built in this order and destroyed in
  // reverse, so the surface outlives the context.
  MemorySurface surface;
  std::unique_ptr<CWinGLContext> context;
  bool canvas = true;
  bool playing = false;
  bool showsCanvasColour = false;
  // A COLORREF holds red in its low byte, so this blue is 0x00FF0000. QuadElement::rgb holds red
  // in the high byte and would show the same number as red.
  COLORREF canvasColour = RGB(0, 0, 255);
  std::vector<std::pair<int32_t, int32_t>> captureTargets;
};

class FakeManager : public IChannelManager {
public:
  int32_t GetCurrentChannelNumber() const override { return current; }
  int32_t GetHighestChannelNumber() const override { return highest; }
  float GetFrameRate() const override { return rate; }
  // Reads the number from the channel, which must not be null; GetCurrentChannelNumber answers it
  // from then on.
  bool MakeCurrentChannel(CFrameBuffer* channel, bool) override {
    current = channel->GetNumber();
    return true;
  }
  IChannelMainFrame* GetMainFrame() const override { return frame; }
  IChannelDocument* GetDocument() const override { return document; }
  IChannelView* GetCanvasView() const override { return canvas; }

  int32_t current = -1;
  int32_t highest = 0;
  float rate = 25.0f;
  // These three are borrowed: the test owns what they point to and must keep it alive while the
  // channel can ask for it.
  IChannelMainFrame* frame = nullptr;
  IChannelDocument* document = nullptr;
  IChannelView* canvas = nullptr;
};

class FakeEvents : public IChannelEvents {
public:
  void FireKestoStatus(int32_t kind, const std::string& text) override { statuses.push_back({kind, text}); }
  void FireKestoFrame(int32_t kind, int32_t channel, int32_t frame) override {
    frames.push_back({kind, channel, frame});
  }
  std::vector<std::pair<int32_t, std::string>> statuses;
  struct FrameEvent {
    int32_t kind, channel, frame;
  };
  std::vector<FrameEvent> frames;
};

// Installs the channel's process-wide events for one test.
struct EventsGuard {
  EventsGuard() { ChannelServices::SetChannelEvents(&events); }
  // Runs while events still exists, since members are destroyed after the destructor body. Guards
  // don't nest: the end of an inner one leaves null, not the outer one's events.
  ~EventsGuard() { ChannelServices::SetChannelEvents(nullptr); }
  FakeEvents events;
};

// A quad in one colour over a rectangle of normalised coordinates.
class QuadElement : public CPrimitive {
public:
  // The default corners fill the whole viewport, because RenderAt draws with identity matrices.
  explicit QuadElement(uint32_t rgb, float left = -1, float bottom = -1, float right = 1, float top = 1)
      : rgb(rgb), left(left), bottom(bottom), right(right), top(top) {
    typeId = TypeGroup;
    kind = Kind3DObject;
  }
  // Ignores the scene's matrices and restores both afterwards. The matrix mode is left at
  // modelview, and the current colour stays changed.
  int32_t RenderAt(const FrameValues*, int32_t frame, int32_t field) override {
    renders.push_back({frame, field});
    CGL* gl = GL(-1);
    gl->MatrixMode(GL_PROJECTION);
    gl->PushMatrix();
    gl->LoadIdentity();
    gl->MatrixMode(GL_MODELVIEW);
    gl->PushMatrix();
    gl->LoadIdentity();
    // Scales each byte to 0..1: 0xFF8000 gives 1.0, 128/255 or about 0.502, and 0.0.
    gl->Color4f(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
                1.0f);
    gl->Begin(GL_QUADS);
    gl->Vertex2f(left, bottom);
    gl->Vertex2f(right, bottom);
    gl->Vertex2f(right, top);
    gl->Vertex2f(left, top);
    gl->End();
    // A pop acts on the stack of the selected mode, still modelview here; projection must be
    // selected again before its own pop.
    gl->PopMatrix();
    gl->MatrixMode(GL_PROJECTION);
    gl->PopMatrix();
    gl->MatrixMode(GL_MODELVIEW);
    return 1;
  }
  uint32_t rgb;
  float left, bottom, right, top;
  std::vector<std::pair<int32_t, int32_t>> renders;
};

// A scene record over a graph holding one quad, bound to the channel and put on its canvas side.
// A scene of its own holding the element on a node of the name, put on the channel's canvas.
inline CNode* PutElementScene(CFrameBuffer& channel, CPrimitive* element, const std::string& name) {
  auto* graph = new CSceneGraph(false, nullptr);
  graph->SetName(name);
  // Passed as both rasters of the record, so a channel showing this scene answers a width of 64
  // until another raster is set.
  const SceneRaster raster{64, 64, 1, 1, 0, 0, 30.0f};
  auto* record = new CSceneElements(graph, raster, raster);
  record->SetName(name);
  // The record got its graph in its constructor; this is the link the other way. Both are then
  // bound to the same node channel before the scene reaches the canvas.
  graph->SetRecord(record);
  graph->SetChannel(channel.GetNodeChannel());
  record->SetFrameBuffer(channel.GetNodeChannel());
  auto* node = new CNode(element, graph, true);
  node->SetName(name);
  graph->AddNode(node, nullptr, -1, false);
  channel.PutSceneOnCanvas(record, "", false);
  return node;
}

// Returns the element, not the node, so the test can read its renders.
inline QuadElement* PutQuadScene(CFrameBuffer& channel, uint32_t rgb, const std::string& name = "quad",
                                 float left = -1, float bottom = -1, float right = 1, float top = 1) {
  auto* element = new QuadElement(rgb, left, bottom, right, top);
  PutElementScene(channel, element, name);
  return element;
}

}  // namespace kesto::channel_testing
