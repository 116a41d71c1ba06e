// What a play makes on the output side goes with the scene: the same message read, played on the memory
// channel and erased again and again leaves as many live textures as its first play did. The textures
// are counted by name in the share group of the canvas and the channel.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/ui/EngineServices.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/PngFile.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBufferMemory.h"
#include "playout/MemorySrc.h"
#include "playout/PlayThread.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "text2d/Window2D.h"

namespace kesto::channel_testing {
namespace {

using kesto::testing::WaitUntil;

constexpr int32_t kProgressive = 0x20;  // scan 2 (progressive), standard 0: 720 x 486
constexpr int32_t kFramesPerPlay = 4;
constexpr int kPlays = 4;

// Texture names alive in the share group of the context current on this thread.
int LiveTextures() {
  int live = 0;
  for (GLuint name = 1; name < 65536; ++name) live += glIsTexture(name) ? 1 : 0;
  return live;
}

// A picture file of its own for the test.
std::filesystem::path Picture() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kesto-play-textures-" + std::to_string(::getpid()) + ".png");
  std::vector<uint8_t> pixels(size_t(160) * 90 * 4, 0xC0);
  WriteRgbaPng(file, pixels.data(), 160, 90);
  return file;
}

// Counts the play cycles the play thread reports.
class PlayCycles : public IApplicationEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant&) override {
    if (event == kEventPlayBegins) ++begins;
    if (event == kEventPlayEnds) ++ends;
  }
  // A cycle began after `begun` cycles and every cycle begun has ended.
  bool Settled(int begun) const { return begins.load() > begun && ends.load() == begins.load(); }
  std::atomic<int> begins{0};
  std::atomic<int> ends{0};
};

enum Content { kPicture = 1, kCrawl = 2, kTextWindow = 4 };

struct MessageCase {
  const char* name;
  int content;
};

class PlayTextures : public ::testing::TestWithParam<MessageCase> {
protected:
  void SetUp() override {
    ASSERT_TRUE(DiscoverGL());
    SetApplicationEvents(&events);
    view = std::make_unique<FakeCanvasView>(64, 64);
    manager.canvas = view.get();
    manager.current = 1;
    channel = std::make_unique<CFrameBufferMemory>(&manager, 4);
    channel->AttachView(view.get());
    ASSERT_TRUE(channel->SetVideoFormat(kProgressive));
    ASSERT_TRUE(channel->InitBoard(0, nullptr, false));
    consumer = std::thread([this] { Consume(); });
    picture = Picture();
  }
  void TearDown() override {
    consuming.store(false);
    if (consumer.joinable()) consumer.join();
    channel.reset();
    SetApplicationEvents(nullptr);
    ReleaseContexts();
    std::filesystem::remove(picture);
  }

  // The message read onto the canvas in place of the one before, as a fresh read of its file makes it.
  void ReadMessage(int content) {
    ASSERT_TRUE(view->MakeContextCurrent(true));
    auto* graph = new CSceneGraph(false, nullptr);
    graph->SetName("headline");
    const SceneRaster raster{720, 486, 1, 1, 0, 0, 29.97f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName("headline");
    graph->SetRecord(record);
    graph->SetChannel(channel->GetNodeChannel());
    record->SetFrameBuffer(channel->GetNodeChannel());
    channel->PutSceneOnCanvas(record, "", true);
    if (content & kPicture) {
      auto* image = new C2DObjectPrimitive();
      ASSERT_TRUE(image->OpenImage(picture.string(), true));
      AddNode(*graph, image, "Picture", 0.2, 0.2);
    }
    if (content & kCrawl) AddText(*graph, CWindow2D::kCrawl, u"Storm warning for the coast tonight", 700, 60, -0.9, -0.7);
    if (content & kTextWindow) AddText(*graph, CWindow2D::kText, u"Weather", 300, 60, -0.9, 0.7);
    view->MakeContextCurrent(false);
  }

  // Plays the canvas message to its end (its last frame, or its only one for a still) and gives the
  // live textures counted then, with the message still on the output.
  int PlayToEnd() {
    const int begun = events.begins.load();
    channel->StartPlayback(false);
    if (!WaitUntil([&] { return events.Settled(begun); })) return -1;
    return CountOnCanvas();
  }

  // Erases the output; the play thread then runs a cycle of its own over the empty output, which ends
  // before the next message is read.
  int EraseAndCount() {
    const int begun = events.begins.load();
    channel->Erase();
    if (!WaitUntil([&] { return events.Settled(begun); })) return -1;
    return CountOnCanvas();
  }

  int CountOnCanvas() {
    if (!view->MakeContextCurrent(true)) return -1;
    const int live = LiveTextures();
    view->MakeContextCurrent(false);
    return live;
  }

  EngineServices services;
  PlayCycles events;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBufferMemory> channel;
  std::filesystem::path picture;

private:
  static void AddNode(CSceneGraph& graph, CPrimitive* element, const char* name, double x, double y) {
    auto* node = new CNode(element, &graph, true);
    node->SetName(name);
    graph.AddNode(node, nullptr, -1, false);
    element->ResetTransformKeys();
    node->SetOutFrame(node->GetInFrame() + kFramesPerPlay - 1, false, true);
    node->SetKey(XPosition, node->GetInFrame(), x, ModeDefault, true);
    node->SetKey(YPosition, node->GetInFrame(), y, ModeDefault, true);
    node->SetKey(ZPosition, node->GetInFrame(), -2.0, ModeDefault, true);
  }

  static void AddText(CSceneGraph& graph, int kind, const std::u16string& text, int width, int height, double x,
                      double y) {
    auto* window = new CWindow2D(kind);
    LOGFONTA font{};
    font.lfHeight = -40;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
    ASSERT_TRUE(window->CreateEngineWindow(nullptr, width, height));
    window->Engine().DLObject().SetWideText(text.c_str());
    AddNode(graph, window, "Text", x, y);
    window->InitAnimationKeys();
  }

  void Consume() {
    while (consuming.load()) {
      CMemorySrc* source = channel->GetMemorySource();
      std::unique_ptr<CCaptureFrameItem> slot = source ? source->TakeFrame(false) : nullptr;
      if (!slot) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      source->ReturnFrame(std::move(slot));
    }
  }

  std::atomic<bool> consuming{true};
  std::thread consumer;
};

TEST_P(PlayTextures, EachPlayGivesBackWhatItMade) {
  const int before = CountOnCanvas();
  ASSERT_GE(before, 0) << "the canvas context cannot be made current";
  std::vector<int> onAir, erased;
  for (int play = 1; play <= kPlays; ++play) {
    ReadMessage(GetParam().content);
    onAir.push_back(PlayToEnd());
    erased.push_back(EraseAndCount());
  }
  for (int live : onAir) EXPECT_GT(live, before) << "the message on air shows no texture";
  EXPECT_EQ(erased, std::vector<int>(kPlays, before)) << "live textures after each erase";
}

INSTANTIATE_TEST_SUITE_P(Messages, PlayTextures,
                         ::testing::Values(MessageCase{"Picture", kPicture}, MessageCase{"Crawl", kCrawl},
                                           MessageCase{"TextWindow", kTextWindow},
                                           MessageCase{"PictureCrawlAndText", kPicture | kCrawl | kTextWindow}),
                         [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto::channel_testing
