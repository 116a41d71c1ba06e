// A scene of a flipbook, a video region and two chained clip elements played on the memory channel's
// play thread over headless GL: each output frame shows the flipbook's image of that frame over the
// region's colour bars, and the clip devices are cued, started and stopped at their nodes' frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "elements/VideoRegionPrimitive.h"
#include "media/clip/ClipElements.h"
#include "media/clip/ClipPrimitive.h"
#include "elements/tests/ImageTestSupport.h"
#include "gl_resources/textures/TextureManager.h"
#include "media/tests/ClipFixtures.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBufferMemory.h"
#include "playout/PlayThread.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto::testing {
namespace {

using channel_testing::FakeCanvasView;
using channel_testing::FakeManager;

constexpr int32_t kProgressiveFormat = 0x20;  // 720 x 486, progressive
constexpr int kWidth = 720, kHeight = 486, kFrames = 6;

struct Rgb8 {
  uint8_t r, g, b;
};
// The flipbook's image n, as the server hands pixels (0xAARRGGBB).
uint32_t PageColour(int n) { return 0xFF000000u | uint32_t(40 + 60 * n) << 16 | 0x30u << 8 | uint32_t(200 - 60 * n); }

class PlayEnds : public IApplicationEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant&) override {
    if (event == kEventPlayEnds) ended.store(true);
  }
  std::atomic<bool> ended{false};
};

// Takes every queued frame as a board would and keeps its pixels.
class FrameTaker {
public:
  ~FrameTaker() { Stop(); }
  void Start(CFrameBufferMemory* channel) {
    m_channel = channel;
    m_thread = std::thread([this] {
      while (m_running.load()) {
        auto slot = m_channel->GetMemorySource()->TakeFrame(false);
        if (!slot) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(slot->pixels.data());
        {
          std::lock_guard lock(m_lock);
          m_frames.push_back({slot->frame, std::vector<uint8_t>(bytes, bytes + size_t(kWidth) * kHeight * 4)});
        }
        m_channel->GetMemorySource()->ReturnFrame(std::move(slot));
      }
    });
  }
  void Stop() {
    m_running.store(false);
    if (m_thread.joinable()) m_thread.join();
  }
  size_t Count() {
    std::lock_guard lock(m_lock);
    return m_frames.size();
  }
  int32_t FrameNumber(size_t i) {
    std::lock_guard lock(m_lock);
    return m_frames.at(i).first;
  }
  Rgb8 At(size_t i, int x, int y) {
    std::lock_guard lock(m_lock);
    const uint8_t* p = m_frames.at(i).second.data() + (size_t(y) * kWidth + x) * 4;
    return {p[0], p[1], p[2]};
  }
  int CountColour(size_t i, Rgb8 c) {
    std::lock_guard lock(m_lock);
    const std::vector<uint8_t>& f = m_frames.at(i).second;
    auto near = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 3; };
    int n = 0;
    for (size_t k = 0; k + 3 < f.size(); k += 4) n += near(f[k], c.r) && near(f[k + 1], c.g) && near(f[k + 2], c.b);
    return n;
  }

private:
  CFrameBufferMemory* m_channel = nullptr;
  std::atomic<bool> m_running{true};
  std::mutex m_lock;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> m_frames;
  std::thread m_thread;
};

class ClipScenePlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    SetApplicationEvents(&events);
    SetImageElementHost(&imageHost);
    imageHost.mainFrame = true;
    imageHost.mode = 1;
    CClipData::SetLoadState(2);
    RegisterClipElements();
    ASSERT_TRUE(channel_testing::DiscoverGL());
    view = std::make_unique<FakeCanvasView>(64, 64);
    manager.canvas = view.get();
    manager.current = 1;
    channel = std::make_unique<CFrameBufferMemory>(&manager, 40);
    channel->AttachView(view.get());
    ASSERT_TRUE(channel->SetVideoFormat(kProgressiveFormat));
    ASSERT_TRUE(channel->InitBoard(0, nullptr, false));
    pool = std::make_unique<CTextureManager>();
    SetTextureManager(pool.get());
    taker.Start(channel.get());
  }
  void TearDown() override {
    taker.Stop();
    channel.reset();
    if (view->MakeContextCurrent(true)) {
      pool.reset();
      view->MakeContextCurrent(false);
    }
    SetTextureManager(nullptr);
    pool.reset();
    channel_testing::ReleaseContexts();
    view.reset();
    ChannelServices::SetClipElements(nullptr);
    CClipPrimitive::SetAlreadyCuedQuery(nullptr);
    SetImageElementHost(nullptr);
    SetApplicationEvents(nullptr);
    SetPrompt(nullptr);
  }
  CNode* AddNode(CSceneGraph* graph, CPrimitive* element, const std::string& name, int32_t in, int32_t out) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    element->ResetTransformKeys();
    node->GetAnimation()->SetDuration(kFrames);
    node->SetInFrame(in, false);
    node->SetOutFrame(out, false, false);
    return node;
  }
  CClipPrimitive* AddClip(CSceneGraph* graph, const std::string& device, const std::string& name, int32_t in,
                          int32_t out) {
    auto* clip = new CClipPrimitive();
    CClipData& record = *clip->GetClipRecord();
    record.SetHardwareName(device);
    record.SetClip({0, device, 10, 40, 30});
    record.FileName = "/clips/" + name + ".avi";
    record.SetVideo(true);
    AddNode(graph, clip, name, in, out);
    return clip;
  }

  ScriptedPrompt prompt;
  PlayEnds events;
  TestImageHost imageHost;
  PlacedClipDevices devices;
  TestClipHost clipHost;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBufferMemory> channel;
  std::unique_ptr<CTextureManager> pool;
  FrameTaker taker;
};

TEST_F(ClipScenePlayTest, FlipbookVideoRegionAndChainedClipsPlayTogether) {
  auto* graph = new CSceneGraph(false, nullptr);
  graph->SetName("together");
  const SceneRaster raster{kWidth, kHeight, 1, 1, 0, 0, 25.0f};
  auto* record = new CSceneElements(graph, raster, raster);
  record->SetName("together");
  graph->SetRecord(record);
  graph->SetChannel(channel->GetNodeChannel());
  record->SetFrameBuffer(channel->GetNodeChannel());

  auto* region = new CVideoRegionPrimitive();
  AddNode(graph, region, "Live", 0, kFrames - 1);
  auto* book = new CFlipbookPrimitive();
  book->Loop = 0;
  AddNode(graph, book, "Book", 0, kFrames - 1);
  ASSERT_TRUE(view->MakeContextCurrent(true));
  for (int n = 0; n < 3; ++n) {
    auto* image = new C2DObjectPrimitive();
    const std::vector<uint32_t> pixels(8 * 8, PageColour(n));
    image->SetImageFromServerPixels(pixels.data(), 8, 8);
    ASSERT_TRUE(book->AdoptImage(n, image));
  }
  book->FrameCount = 3;
  view->MakeContextCurrent(false);
  CClipPrimitive* first = AddClip(graph, "Quon", "Opener", 0, 2);
  CClipPrimitive* second = AddClip(graph, "Tavisk DDR", "Closer", 3, kFrames - 1);
  channel_testing::ReleaseContexts();
  channel->PutSceneOnCanvas(record, "", false);
  // The channel prepares the scene: the chain is built and the DDR clip waits for its in point.
  ASSERT_TRUE(channel->PrepareSceneGraph(nullptr));
  ASSERT_EQ(first->GetNextClip(), second);
  EXPECT_EQ(devices.tavisk.JournalOf("WaitForTimecode").size(), 1u);
  devices.ClearJournals();

  ASSERT_FALSE(channel->StartPlayback(false));  // false: the play started
  ASSERT_TRUE(WaitUntil([&] { return events.ended.load() && !channel->GetOutputSceneManager()->IsPlaying(); }));
  ASSERT_TRUE(WaitUntil([&] { return int32_t(taker.Count()) == channel->GetRenderedCount(); }));
  ASSERT_GE(taker.Count(), size_t(kFrames));
  for (size_t n = 0; n < size_t(kFrames); ++n) {
    SCOPED_TRACE("output frame " + std::to_string(n));
    EXPECT_EQ(taker.FrameNumber(n), int32_t(n));
    // The flipbook's image of the frame (the last one holds) in the middle.
    const uint32_t c = PageColour(std::min<int>(int(n), 2));
    const Rgb8 centre = taker.At(n, kWidth / 2, kHeight / 2);
    EXPECT_NEAR(centre.r, int((c >> 16) & 0xFF), 3);
    EXPECT_NEAR(centre.g, int((c >> 8) & 0xFF), 3);
    EXPECT_NEAR(centre.b, int(c & 0xFF), 3);
    // The region's picture around it (the scene's blending puts its background over the bars).
    EXPECT_GT(taker.CountColour(n, {0x80, 0x80, 0xFF}), kWidth * kHeight / 4);
  }
  // The first clip started at its in-frame and stopped at its out-frame, where the second was cued;
  // the second started at its own in-frame.
  EXPECT_EQ(devices.quon.JournalOf("Play").size(), 1u);
  // Stopped twice: by the second clip's start trigger and by its own end trigger.
  EXPECT_EQ(devices.quon.JournalOf("Stop").size(), 2u);
  EXPECT_EQ(devices.tavisk.JournalOf("Play").size(), 1u);
  EXPECT_EQ(CClipPrimitive::CurrentClipOf(graph), second);
  EXPECT_FALSE(first->IsCued());
  const std::vector<std::string> quon = devices.quon.CommandNames();
  ASSERT_FALSE(quon.empty());
  EXPECT_EQ(quon.back(), "Stop");
  // A reset of the channel's scene state stops what still runs.
  devices.ClearJournals();
  channel->ResetSceneState(true);
  EXPECT_EQ(devices.tavisk.JournalOf("Stop").size(), 1u);
  EXPECT_FALSE(second->IsCued());
}

}  // namespace
}  // namespace kesto::testing
