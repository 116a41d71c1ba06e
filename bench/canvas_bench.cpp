// One canvas draw pass: the canvas of a scene document draws its channel's canvas scene (a quad) into
// its 720 x 486 window surface, presents it and feeds the preview clone with one read-back of the
// client area. The figure the canvas's editing frame rate is judged by.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "canvas/ChildFrame.h"
#include "canvas/GLSurface.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/Registry.h"
#include "platform/testing/EglContext.h"
#include "playout/FrameBufferMemory.h"
#include "playout/FrameBufferMgr.h"
#include "playout/tests/ChannelFakes.h"

namespace kesto {
namespace {

constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 486;

class BenchWindow : public IViewWindow {
public:
  BenchWindow() : surface(kWidth, kHeight) { surface.Resize(kWidth, kHeight); }
  bool Exists() const override { return true; }
  RECT ClientRect() const override { return RECT{0, 0, kWidth, kHeight}; }
  void* AcquireDC() override { return surface.AcquireDC(); }
  void ReleaseDC(void* dc) override { surface.ReleaseDC(dc); }
  void Present() override { surface.Present(); }
  CPbufferSurface surface;
};

class BenchClone : public ITitledWindow, public CMfcglView::IPreviewPixels {
public:
  void SetTitle(const std::string&) override {}
  void ShowWindow() override {}
  void SetPixels(const uint8_t* bgra, int32_t, int32_t) override { benchmark::DoNotOptimize(bgra[0]); }
};

std::unique_ptr<CFrameBuffer> MakeMemory(int32_t, IChannelManager* manager) {
  return std::make_unique<CFrameBufferMemory>(manager, 4);
}

void CanvasDrawPass(benchmark::State& state) {
  testing::EglContext gl(64, 64);
  if (!gl.Ok()) {
    state.SkipWithError("no GL");
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kesto-canvas-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  Registry::SetFolder(folder);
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
        view->OnSize(0, kWidth, kHeight);
        channel_testing::PutQuadScene(*memory, 0x3080FF);
        view->SetPreviewClone(&clone);
        for (auto _ : state) view->OnDraw(nullptr);
        state.SetItemsProcessed(state.iterations());
        view->SetPreviewClone(nullptr);
        view->OnDestroy();
      }
      // The canvas goes before the document, as in the program.
      for (const CFrameBufferMgr::ChannelPtr& channel : document->GetChannelManager()->GetChannels(false))
        if (channel->GetView() == view.get()) channel->AttachView(nullptr);
      document->RemoveView(view.get());
      view.reset();
    }
    made.reset();  // the manager owns its channels; the lookup's reference goes first
    document.reset();
  }
  CFrameBufferMgr::SetChannelFactory(nullptr);
  Registry::SetFolder({});
  std::filesystem::remove_all(folder);
}
BENCHMARK(CanvasDrawPass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kesto
