// The Leitch output channel on emulated Leitch boards: the channel found by board discovery plays the
// road's message through the renderer's rings to air, stills go into the framestore on air on SD and
// HD, an abort ends the waits for free input slots, and the board settings (formats, rates, queue
// limits, board swaps) follow the board.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <thread>

#include "boards/BoardChannels.h"
#include "boards/leitch/FrameBufferLeitch.h"
#include "boards/leitch/LeitchBoards.h"
#include "boards/leitch/LeitchLibrary.h"
#include "outside/leitch/LeitchEmulator.h"
#include "platform/DynamicLibrary.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

namespace le = leitch_emulator;
using channel_testing::PutQuadScene;

constexpr uint32_t kQuadBlue = 0x0000FF;  // the quad's colour as the scene takes it
constexpr uint32_t kBlue = 0xFF0000;      // blue as Rgb reads it, red in the low byte

// The on-air pixel at (x, y) from the top as RGB (red in the low byte), alpha dropped.
uint32_t Rgb(const le::Frame& frame, int x, int y) {
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0xDEADBEEF;
  const uint8_t* p = &frame.rgba[(size_t(y) * size_t(frame.width) + size_t(x)) * 4];
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// What the framestore on air holds now (a still is written into it directly).
le::Frame OnAirStore(int board) {
  const le::OnAir now = le::CurrentOnAir(board);
  return le::Framestore(board, now.channel, now.framestore, now.lineOffset);
}

// Colours within the tolerance of the board's video-range conversion.
bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

class LeitchHost : public IChannelManagerHost {
public:
  IChannelView* GetCanvasView() override { return &view; }
  IChannelMainFrame* GetMainFrame() override { return &frame; }
  channel_testing::FakeCanvasView view{64, 64};
  channel_testing::FakeMainFrame frame;
};

class LeitchDiscovery : public IBoardDiscoveryHost {
public:
  int32_t GetMakoBoardCount() override { return mako.GetMakoBoardCount(); }
  bool QueryMakoBoard(int32_t index, uint32_t* identity) override { return mako.QueryMakoBoard(index, identity); }
  std::string GetMakoVersionText() override { return mako.GetMakoVersionText(); }
  void FinishMakoSetup() override { mako.FinishMakoSetup(); }
  CLeitchBoardDiscovery mako;
};

class FrameBufferLeitchTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    ASSERT_TRUE(channel_testing::DiscoverGL());
  }
  void TearDown() override {
    own.clear();
    manager.reset();
    channels.reset();
    ReleaseAllLeitchRenderers();
    channel_testing::ReleaseContexts();
    SetPrompt(nullptr);
    unsetenv("KESTO_LEITCH_BOARDS");
    le::Reset();
    DynamicLibrary::SetLibraryFolder({});
    UnloadLeitchLibraryForTesting();
  }

  void Boards(const char* standards) {
    setenv("KESTO_LEITCH_BOARDS", standards, 1);
    le::Reset();
    le::ManualFields(false);
    DynamicLibrary::SetLibraryFolder(KESTO_LEITCH_LIB_DIR);
    UnloadLeitchLibraryForTesting();
  }

  // The board's channel as the program finds it: discovery over the Leitch library, the factory
  // making kind 32.
  CFrameBufferLeitch* Discover() {
    manager.reset();
    channels = std::make_unique<BoardChannels>();
    manager = std::make_unique<CFrameBufferMgr>(&host, &discovery);
    manager->DiscoverBoards();
    for (int32_t n = 0; n <= manager->GetHighestChannelNumber(); ++n)
      if (auto* leitch = dynamic_cast<CFrameBufferLeitch*>(manager->GetChannel(n).get())) return leitch;
    return nullptr;
  }
  CFrameBufferLeitch* Own(int32_t board) {
    fakeManager.canvas = &host.view;
    own.push_back(std::make_unique<CFrameBufferLeitch>(&fakeManager, 2));
    const int32_t devices[] = {board};
    EXPECT_TRUE(own.back()->InitBoard(1, devices, false));
    return own.back().get();
  }

  ScriptedPrompt prompt;
  LeitchHost host;
  LeitchDiscovery discovery;
  channel_testing::FakeManager fakeManager;
  std::unique_ptr<BoardChannels> channels;
  std::unique_ptr<CFrameBufferMgr> manager;
  std::vector<std::unique_ptr<CFrameBufferLeitch>> own;
};

TEST_F(FrameBufferLeitchTest, ThePlayedMessageReachesAirOnTheDiscoveredBoard) {
  Boards("625");
  CFrameBufferLeitch* leitch = Discover();
  ASSERT_NE(leitch, nullptr) << "no Leitch channel was made for the board";
  EXPECT_EQ(leitch->GetBoardIndex(), 0);
  EXPECT_EQ(leitch->GetVideoStandard(), 1) << "the channel follows the board's 625-line standard";
  EXPECT_EQ(leitch->GetOutputWidth(), 720);
  EXPECT_EQ(leitch->GetOutputHeight(), 576);
  PutQuadScene(*leitch, kQuadBlue, "moving");
  CSceneGraph* graph = leitch->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CNode* node = graph->FindNodeByName("moving");
  ASSERT_NE(node, nullptr);
  constexpr int32_t kFrames = 8;
  node->GetAnimation()->SetDuration(kFrames);
  ASSERT_TRUE(node->SetKey(0, 0, 0.0, 0, true));
  ASSERT_TRUE(node->SetKey(0, kFrames - 1, 1.0, 0, true));
  const size_t before = le::OnAirHistory(0).size();

  ASSERT_TRUE(leitch->CueOrPlay(false, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return le::OnAirHistory(0).size() > before; })) << "no frame went on air";
  ASSERT_TRUE(WaitUntil([&] { return !leitch->GetOutputSceneManager()->IsPlaying() && !leitch->IsPlaying(); }));
  const le::Frame output = le::FrameOnAir(0);
  ASSERT_EQ(output.height, 576);
  EXPECT_TRUE(Near(Rgb(output, 360, 288), kBlue)) << std::hex << Rgb(output, 360, 288);
  EXPECT_TRUE(Near(Rgb(output, 360, 289), kBlue)) << "both fields carry the picture";
  EXPECT_TRUE(prompt.Asked().empty());
}

// A still of a quad over the top half, on a board of that standard, reaches the framestore on air
// top side up; the output frame reads it back and a clear blackens it.
void ExpectStill(FrameBufferLeitchTest* test, CFrameBufferLeitch* leitch, int width, int height) {
  (void)test;
  ASSERT_NE(leitch, nullptr);
  ASSERT_EQ(leitch->GetOutputHeight(), height);
  PutQuadScene(*leitch, kQuadBlue, "still", -1, 0, 1, 1);
  EXPECT_FALSE(leitch->DownloadAnimation(nullptr, nullptr)) << "a still always answers false";
  const le::Frame output = OnAirStore(0);
  ASSERT_EQ(output.height, height);
  EXPECT_TRUE(Near(Rgb(output, width / 2, height / 4), kBlue)) << std::hex << Rgb(output, width / 2, height / 4);
  EXPECT_TRUE(Near(Rgb(output, width / 2, height * 3 / 4), 0)) << "the bottom half stays black";
  std::vector<uint8_t> read(size_t(width) * size_t(height) * 4, 0xAB);
  ASSERT_EQ(leitch->GetOutgoingFrame(read.data()), read.data());
  ASSERT_TRUE(leitch->ClearOutput(0));
  EXPECT_TRUE(Near(Rgb(OnAirStore(0), width / 2, height / 4), 0)) << "cleared";
  EXPECT_NE(leitch->GetOutgoingFrame(nullptr), nullptr);
}

TEST_F(FrameBufferLeitchTest, AStillGoesIntoTheFramestoreOnAirTopSideUpOnSd) {
  Boards("625");
  ExpectStill(this, Discover(), 720, 576);
}

TEST_F(FrameBufferLeitchTest, AStillGoesIntoTheFramestoreOnAirTopSideUpOnHd) {
  Boards("150");
  ExpectStill(this, Discover(), 1920, 1080);
}

TEST_F(FrameBufferLeitchTest, FormatsMapToLibraryStandardsBothWays) {
  struct Case {
    int32_t standard;
    int32_t code;
  };
  const Case read[] = {{150, 0x312}, {159, 0x212}, {160, 0x112}, {225, 0x632}, {224, 0x732}, {223, 0x832},
                       {350, 0x323}, {359, 0x223}, {360, 0x123}, {525, 0x210}, {625, 0x311}, {324, -1}};
  for (const Case& c : read) {
    EXPECT_EQ(LeitchStandardToFormatCode(c.standard), c.code) << c.standard;
    if (c.code >= 0) {
      EXPECT_EQ(LeitchFormatCodeToStandard(c.code), c.standard) << c.code;
    }
  }
  const Case plain[] = {{525, 0}, {625, 1}, {159, 2}, {359, 3}, {-1, 4}, {-1, 0x999}};
  for (const Case& c : plain) EXPECT_EQ(LeitchFormatCodeToStandard(c.code), c.standard) << c.code;

  Boards("625");
  CFrameBufferLeitch* leitch = Own(0);
  EXPECT_FLOAT_EQ(leitch->GetFrameRate(), 25.0f);
  EXPECT_FALSE(leitch->IsHighDefinition());
  ASSERT_TRUE(leitch->SetVideoFormat(3));
  int32_t running = 0;
  ASSERT_GE(leitch->GetRenderer()->GetVideoStandard(&running), 0);
  EXPECT_EQ(running, 359);
  EXPECT_TRUE(leitch->IsHighDefinition());
  EXPECT_NEAR(leitch->GetFrameRate(), 59.94f, 0.01f);
  EXPECT_FALSE(leitch->SetVideoFormat(4)) << "a code without a library standard is refused";
  int32_t code = 0;
  ASSERT_TRUE(leitch->GetVideoFormat(&code));
  EXPECT_EQ(code, 0x223);
  EXPECT_EQ(leitch->GetGenlockSourceMask(), 27);
  std::string text;
  EXPECT_TRUE(leitch->GetBoardTypeText(&text));
  EXPECT_EQ(text, "Mako");
  EXPECT_EQ(leitch->GetCaptionSuffix(), " Graphics 1");
  EXPECT_TRUE(leitch->SupportsVideoInput()) << "the emulated board has video inputs";
}

TEST_F(FrameBufferLeitchTest, GenlockSourcesAndOptionsGoToTheBoard) {
  Boards("625");
  CFrameBufferLeitch* leitch = Own(0);
  struct Case {
    int32_t index;
    int32_t read;  // the index read back
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{4, 4}, Case{2, -1}, Case{9, -1}}) {
    ASSERT_TRUE(leitch->SetGenlockSource(c.index)) << c.index;
    int32_t source = 99;
    ASSERT_TRUE(leitch->GetGenlockSource(&source));
    EXPECT_EQ(source, c.read) << c.index;
  }
  le::ClearJournal();
  EXPECT_TRUE(leitch->SetVideoOption(3, 1));
  EXPECT_TRUE(leitch->SetVideoOption(2, 1));
  const auto effects = le::JournalOf("LtvMixSetMixEffects");
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].args.at(0), 0) << "video-in layer on";
  EXPECT_EQ(effects[1].args.at(0), 3) << "video-in layer off";
  EXPECT_TRUE(leitch->SetVideoOption(17, 5));
  EXPECT_TRUE(leitch->SetVideoOption(18, 7));
  EXPECT_FALSE(leitch->SetVideoOption(40, 1));
}

TEST_F(FrameBufferLeitchTest, TheFrameQueueKeepsToItsLimits) {
  Boards("625");
  CFrameBufferLeitch* leitch = Own(0);
  struct Case {
    int32_t asked;
    bool framePlugin;
    int32_t depth;
  };
  for (const Case& c : {Case{1000, false, 300}, Case{1, false, 4}, Case{1, true, 8}, Case{20, false, 20}}) {
    leitch->SetFramePlugin(c.framePlugin);
    EXPECT_TRUE(leitch->PrepareFrameQueue(c.asked));
    EXPECT_EQ(leitch->GetQueueDepth(), c.depth) << c.asked;
    ASSERT_NE(leitch->GetRenderer()->InputRing(), nullptr);
    EXPECT_EQ(int32_t(leitch->GetRenderer()->InputRing()->Count()), c.depth);
  }
  le::ClearJournal();
  leitch->SetVerticalAdjust(3);
  EXPECT_FALSE(le::JournalOf("LtvGfxWrite").empty()) << "the framestores were erased first";
  EXPECT_EQ(leitch->GetVerticalAdjust(), 3);
  leitch->SetOutputDelay(9);
  EXPECT_EQ(leitch->GetOutputDelay(), 7);
  EXPECT_TRUE(leitch->HasPendingPlayData());
  EXPECT_TRUE(leitch->ReleasePlaybackResources());
  EXPECT_FALSE(leitch->HasPendingPlayData());
}

TEST_F(FrameBufferLeitchTest, AnAbortEndsTheWaitForAFreeInputSlot) {
  Boards("625");
  CFrameBufferLeitch* leitch = Own(0);
  le::ManualFields(true);  // nothing goes on air: the ring stays full
  ASSERT_TRUE(leitch->PrepareFrameQueue(4));
  CLeitchRenderer* renderer = leitch->GetRenderer();
  // Fill every slot; the workers hold them while no field comes.
  std::vector<CLtvPixelBuffer*> held;
  for (unsigned i = 0; i < renderer->InputRing()->Count(); ++i) {
    CLtvPixelBuffer* buffer = renderer->AcquireInputFrame();
    ASSERT_NE(buffer, nullptr);
    held.push_back(buffer);
  }
  std::atomic<bool> ended{false};
  std::thread player([&] {
    leitch->ShowQueuedFrame(0, true);
    ended.store(true);
  });
  leitch->SetAbort(true);
  EXPECT_TRUE(WaitUntil([&] { return ended.load(); })) << "the abort ended the wait";
  player.join();
  EXPECT_FALSE(leitch->IsPlaying());
  leitch->SetAbort(false);
}

TEST_F(FrameBufferLeitchTest, SwappingExchangesBoardNumbersOnlyBetweenLeitchChannels) {
  Boards("625,625");
  CFrameBufferLeitch* first = Own(0);
  CFrameBufferLeitch* second = Own(1);
  channel_testing::FakeManager other;
  CFrameBuffer plain(&other);
  EXPECT_FALSE(first->SwapBoardWith(kBoardKindLeitch, &plain));
  EXPECT_EQ(first->GetBoardIndex(), 0);
  EXPECT_FALSE(first->SwapBoardWith(kBoardKindLeitch, second)) << "a swap answers false";
  EXPECT_EQ(first->GetBoardIndex(), 1);
  EXPECT_EQ(second->GetBoardIndex(), 0);
  // The renderers stay with their boards.
  EXPECT_EQ(first->GetRenderer(), GetLeitchRenderer(1, false));
  first->SwapBoardWith(kBoardKindLeitch, second);
}

}  // namespace
}  // namespace kesto::testing
