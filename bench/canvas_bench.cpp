// One canvas draw pass: the canvas of a scene document draws its channel's canvas scene (a quad) into
// its 720 x 486 window surface, presents it and feeds the preview clone with one read-back of the
// client area. The figure the canvas's editing frame rate is judged by.
// One pick pass: PickNodeAt on a 1920 x 1080 canvas whose scene holds 200 elements and 10 text windows
// (the hover path renders one pick per mouse move).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "canvas/ChildFrame.h"
#include "gl_resources/contexts/GLSurface.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/Registry.h"
#include "platform/testing/EglContext.h"
#include "playout/FrameBufferMemory.h"
#include "playout/FrameBufferMgr.h"
#include "playout/tests/ChannelFakes.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 486;

// Gives the view an off-screen surface in place of a desktop window: the view's device context and
// Present calls go straight to the surface, and the client area keeps the size given at
// construction.
class BenchWindow : public IViewWindow {
public:
  // Inside the initializers width and height mean the parameters, not the members. That matters
  // because surface is declared, and so built, before the two members have values.
  BenchWindow(int32_t width = kWidth, int32_t height = kHeight) : surface(width, height), width(width), height(height) {
    surface.Resize(width, height);
  }
  bool Exists() const override { return true; }
  RECT ClientRect() const override { return RECT{0, 0, width, height}; }
  void* AcquireDC() override { return surface.AcquireDC(); }
  void ReleaseDC(void* dc) override { surface.ReleaseDC(dc); }
  void Present() override { surface.Present(); }
  CPbufferSurface surface;
  int32_t width;
  int32_t height;
};

// A small square at its node's place, drawn in the pass's projection (so a pick finds it).
class BenchSquare : public CPrimitive {
public:
  BenchSquare() { kind = Kind3DObject; }
  // Without frame values nothing is drawn and 0 is returned. Otherwise the centre comes from the
  // position values, which PutPickScene sets as keys on the node.
  int32_t RenderAt(const FrameValues* values, int32_t, int32_t) override {
    if (!values) return 0;
    CGL* gl = GL(-1);
    const float x = float((*values)[XPosition]), y = float((*values)[YPosition]);
    gl->Begin(GL_QUADS);
    // The square is 0.1 wide at a fixed depth of -2. A node at x -0.7, y -0.6 covers -0.75 to
    // -0.65 across and -0.65 to -0.55 up.
    gl->Vertex3f(x - 0.05f, y - 0.05f, -2.0f);
    gl->Vertex3f(x + 0.05f, y - 0.05f, -2.0f);
    gl->Vertex3f(x + 0.05f, y + 0.05f, -2.0f);
    gl->Vertex3f(x - 0.05f, y + 0.05f, -2.0f);
    gl->End();
    return 1;
  }
};

// 200 squares over the view and 10 text windows, as the canvas scene of the channel.
void PutPickScene(CFrameBuffer& channel, CMfcglView& view) {
  auto* graph = new CSceneGraph(false, nullptr);
  graph->SetName("pick");
  const SceneRaster raster{1920, 1080, 1, 1, 0, 0, 30.0f};
  // The elements are built on the graph and then set as its record, so the two refer to each
  // other; both are given the same node channel.
  auto* record = new CSceneElements(graph, raster, raster);
  record->SetName("pick");
  graph->SetRecord(record);
  graph->SetChannel(channel.GetNodeChannel());
  record->SetFrameBuffer(channel.GetNodeChannel());
  for (int i = 0; i < 200; ++i) {
    auto* node = new CNode(new BenchSquare(), graph, true);
    graph->AddNode(node, nullptr, -1, false);
    // The remainder picks one of 20 columns and the integer quotient one of 10 rows: i = 45 is
    // column 5, row 2, at x -0.35, y -0.36. Columns are 0.07 apart, less than a square's width, so
    // neighbours in a row overlap by 0.03; rows 0.12 apart leave a gap.
    node->SetKey(XPosition, 0, -0.7 + 0.07 * double(i % 20), 0, true);
    node->SetKey(YPosition, 0, -0.6 + 0.12 * double(i / 20), 0, true);
  }
  // The earlier state is kept so that ReleaseCurrent can be told whether the context was already
  // current. If MakeCurrent fails, the scene holds the squares alone.
  const bool wasCurrent = view.IsContextCurrent();
  if (view.MakeCurrent()) {
    for (int i = 0; i < 10; ++i) {
      auto* window = new CWindow2D(CWindow2D::kText);
      // A window whose engine cannot be created belongs to no node yet, so it is deleted here and
      // the loop goes on; the scene then has fewer than ten text windows.
      if (!window->CreateEngineWindow(nullptr, 300, 60)) {
        delete window;
        continue;
      }
      window->Engine().DLObject().SetWideText(u"Pick");
      auto* node = new CNode(window, graph, true);
      graph->AddNode(node, nullptr, -1, false);
      window->ResetTransformKeys();
    }
    view.ReleaseCurrent(wasCurrent);
  }
  channel.PutSceneOnCanvas(record, "", false);
}

// Serves as both the titled window and the pixel receiver of the preview. It shows nothing, and
// touches one byte so that the delivered pixels count as used.
class BenchClone : public ITitledWindow, public CMfcglView::IPreviewPixels {
public:
  void SetTitle(const std::string&) override {}
  void ShowWindow() override {}
  void SetPixels(const uint8_t* bgra, int32_t, int32_t) override { benchmark::DoNotOptimize(bgra[0]); }
};

// Ignores the board kind it is asked for, so a request for kBoardKindTarq yields a memory channel
// and needs no board.
std::unique_ptr<CFrameBuffer> MakeMemory(int32_t, IChannelManager* manager) {
  return std::make_unique<CFrameBufferMemory>(manager, 4);
}

// Builds document, channel, window and view, times OnDraw alone, then takes everything down in a
// fixed order: view, channel reference, document, and last the process-wide settings.
void CanvasDrawPass(benchmark::State& state) {
  testing::EglContext gl(64, 64);
  if (!gl.Ok()) {
    state.SkipWithError("no GL");
    return;
  }
  // The process id in the name keeps two runs at the same time from sharing, and deleting, one
  // folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kesto-canvas-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  Registry::SetFolder(folder);
  // The factory has to be in place before CreateChannel below, which is where the channel gets
  // made.
  CFrameBufferMgr::SetChannelFactory(&MakeMemory);
  SetGLExtensionSource({});
  {
    auto document = std::make_unique<CTimelineDoc>();
    CFrameBufferMgr::ChannelPtr made = document->GetChannelManager()->CreateChannel(kBoardKindTarq, 0, nullptr, false);
    auto* memory = dynamic_cast<CFrameBufferMemory*>(made.get());
    BenchWindow window;
    CChildFrame frame;
    auto view = std::make_unique<CMfcglView>();
    BenchClone clone;
    // The tests run left to right: the null check on memory guards the calls after it, and the
    // video format is set before the board is initialised.
    if (!RunGLDiscovery() || !memory || !memory->SetVideoFormat(0x20) || !memory->InitBoard(0, nullptr, false)) {
      state.SkipWithError("no memory channel");
    } else {
      view->SetDocument(document.get());
      view->SetParentFrame(&frame);
      frame.SetActiveView(view.get());
      document->AddView(view.get());
      if (view->OnCreate(&window) != 0) {
        state.SkipWithError("no canvas context");
      } else {
        // The channel is attached and the view sized before the scene is put on, so the loop
        // starts with a complete canvas.
        view->AttachChannel(memory);
        view->OnInitialUpdate();
        view->OnSize(0, kWidth, kHeight);
        channel_testing::PutQuadScene(*memory, 0x3080FF);
        view->SetPreviewClone(&clone);
        for (auto _ : state) view->OnDraw(nullptr);
        state.SetItemsProcessed(state.iterations());
        // The clone is declared after the view and would be destroyed before it, so the view must
        // drop the pointer first.
        view->SetPreviewClone(nullptr);
        view->OnDestroy();
      }
      // The canvas goes before the document, as in the program.
      for (const CFrameBufferMgr::ChannelPtr& channel : document->GetChannelManager()->GetChannels(false))
        if (channel->GetView() == view.get()) channel->AttachView(nullptr);
      // The document forgets the view while it still exists; resetting the view first would leave
      // the document with a dangling pointer.
      document->RemoveView(view.get());
      view.reset();
    }
    made.reset();  // the manager owns its channels; the lookup's reference goes first
    document.reset();
  }
  // Factory and registry folder are process-wide, so they are cleared for the next benchmark. The
  // folder is deleted last, once the registry no longer points to it.
  CFrameBufferMgr::SetChannelFactory(nullptr);
  Registry::SetFolder({});
  std::filesystem::remove_all(folder);
}
BENCHMARK(CanvasDrawPass)->Unit(benchmark::kMillisecond);

// Uses the same set-up and teardown order as CanvasDrawPass, but with a larger window, the pick
// scene and no preview clone.
void CanvasPickPass(benchmark::State& state) {
  testing::EglContext gl(64, 64);
  if (!gl.Ok()) {
    state.SkipWithError("no GL");
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kesto-canvas-pick-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  Registry::SetFolder(folder);
  CFrameBufferMgr::SetChannelFactory(&MakeMemory);
  SetGLExtensionSource({});
  {
    auto document = std::make_unique<CTimelineDoc>();
    CFrameBufferMgr::ChannelPtr made = document->GetChannelManager()->CreateChannel(kBoardKindTarq, 0, nullptr, false);
    auto* memory = dynamic_cast<CFrameBufferMemory*>(made.get());
    BenchWindow window(1920, 1080);
    CChildFrame frame;
    auto view = std::make_unique<CMfcglView>();
    if (!RunGLDiscovery() || !memory || !memory->SetVideoFormat(0x20) || !memory->InitBoard(0, nullptr, false)) {
      state.SkipWithError("no memory channel");
    } else {
      view->SetDocument(document.get());
      view->SetParentFrame(&frame);
      frame.SetActiveView(view.get());
      document->AddView(view.get());
      if (view->OnCreate(&window) != 0) {
        state.SkipWithError("no canvas context");
      } else {
        view->AttachChannel(memory);
        view->OnInitialUpdate();
        // This size has to agree with the one given to BenchWindow above, since ClientRect reports
        // that one.
        view->OnSize(0, 1920, 1080);
        PutPickScene(*memory, *view);
        int32_t x = 0;
        for (auto _ : state) {
          benchmark::DoNotOptimize(view->PickNodeAt(200 + x, 540));
          // The pick moves along the line y = 540 between x 200 and 1699. As 37 and 1500 share no
          // factor, all 1500 places come up before one repeats: after offset 1480 comes 1517 -
          // 1500 = 17.
          x = (x + 37) % 1500;
        }
        state.SetItemsProcessed(state.iterations());
        view->OnDestroy();
      }
      for (const CFrameBufferMgr::ChannelPtr& channel : document->GetChannelManager()->GetChannels(false))
        if (channel->GetView() == view.get()) channel->AttachView(nullptr);
      document->RemoveView(view.get());
      view.reset();
    }
    made.reset();
    document.reset();
  }
  CFrameBufferMgr::SetChannelFactory(nullptr);
  Registry::SetFolder({});
  std::filesystem::remove_all(folder);
}
BENCHMARK(CanvasPickPass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kesto
