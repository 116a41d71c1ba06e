// Scenes on an emulated Tarq board over headless GL: the channel found by board discovery plays a
// scene through its output scene manager and the board's field thread, stills go straight into board
// memory on PAL and NTSC, and an abort during an effect leaves the main source current.

#include <gtest/gtest.h>

#include <cstring>

#include "boards/BoardChannels.h"
#include "boards/tests/ZirnFixture.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnBoardDiscovery.h"
#include "boards/zirn/ZirnInterface.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto::testing {
namespace {

using channel_testing::PutQuadScene;

// The output pixel at (x, y) from the top, as the channel wrote it (RGBA bytes), without alpha.
uint32_t OutputRgb(const zirn_emulator::Frame& frame, int x, int y) {
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0xDEADBEEF;
  uint32_t pixel;
  std::memcpy(&pixel, &frame.bgra[(size_t(y) * size_t(frame.width) + size_t(x)) * 4], 4);
  return pixel & 0xFFFFFFu;
}

constexpr uint32_t kBlue = 0x0000FF;         // the quad's colour as RGB
constexpr uint32_t kBlueOnBoard = 0xFF0000;  // its RGBA bytes read as a little-endian word

// The program's canvas as the channel manager hands it to its channels.
class CanvasHost : public IChannelManagerHost {
public:
  IChannelView* GetCanvasView() override { return &view; }
  channel_testing::FakeCanvasView view{64, 64};
};

class TarqPlayTest : public ZirnFixture {
protected:
  void SetUp() override {
    ZirnFixture::SetUp();
    SetPrompt(&prompt);
    ASSERT_TRUE(channel_testing::DiscoverGL());
    SetBoards("0x900");
    PutAllFirmware();
  }
  void TearDown() override {
    manager.reset();
    discovery.reset();
    channels.reset();
    channel_testing::ReleaseContexts();
    SetPrompt(nullptr);
    ZirnFixture::TearDown();
  }

  // The board's channel as the program finds it: board discovery over the Zirn library, the board
  // channel factory making kind 8.
  CFrameBufferTarq* Discover() {
    manager.reset();
    discovery.reset();
    channels.reset();
    channels = std::make_unique<BoardChannels>();
    discovery = std::make_unique<CZirnBoardDiscovery>();
    manager = std::make_unique<CFrameBufferMgr>(&host, discovery.get());
    manager->DiscoverBoards();
    for (int32_t n = 0; n <= manager->GetHighestChannelNumber(); ++n)
      if (auto* tarq = dynamic_cast<CFrameBufferTarq*>(manager->GetChannel(n).get())) return tarq;
    return nullptr;
  }

  ScriptedPrompt prompt;
  CanvasHost host;
  std::unique_ptr<BoardChannels> channels;
  std::unique_ptr<CZirnBoardDiscovery> discovery;
  std::unique_ptr<CFrameBufferMgr> manager;
};

TEST_F(TarqPlayTest, APlayedSceneGoesOutFieldByFieldOnTheDiscoveredBoard) {
  // The board's field clock runs by itself, as on the air.
  zirn_emulator::ManualFields(false);
  CFrameBufferTarq* tarq = Discover();
  ASSERT_NE(tarq, nullptr) << "no Tarq channel was made for the board";
  ASSERT_TRUE(tarq->IsBoardBooted());
  EXPECT_EQ(tarq->GetOutputWidth(), 720);
  EXPECT_EQ(tarq->GetOutputHeight(), 576);
  PutQuadScene(*tarq, kBlue, "moving");
  CSceneGraph* graph = tarq->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CNode* node = graph->FindNodeByName("moving");
  ASSERT_NE(node, nullptr);
  constexpr int32_t kFrames = 12;
  node->GetAnimation()->SetDuration(kFrames);
  ASSERT_TRUE(node->SetKey(0, 0, 0.0, 0, true));
  ASSERT_TRUE(node->SetKey(0, kFrames - 1, 1.0, 0, true));
  zirn_emulator::ClearJournal();

  ASSERT_TRUE(tarq->CueOrPlay(false, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return zirn_emulator::FieldsShown(0) > 0; })) << "no field reached the output";
  ASSERT_TRUE(WaitUntil([&] { return !tarq->GetOutputSceneManager()->IsPlaying() && !tarq->IsPlaying(); }));
  ASSERT_TRUE(WaitUntil([&] { return !zirn_emulator::IsFieldPlaying(0); }));

  const auto commands = zirn_emulator::Commands(0);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "\\BA\\2\\-1\\\\");
  // The board's animation flag drops once its player thread has seen the last field.
  EXPECT_TRUE(WaitUntil([&] { return !tarq->GetZirnInterface()->IsAnimationRunning(); }));
  const zirn_emulator::Frame output = zirn_emulator::Output(0);
  ASSERT_EQ(output.height, 576);
  EXPECT_EQ(OutputRgb(output, 360, 288), kBlueOnBoard);
  EXPECT_EQ(OutputRgb(output, 360, 289), kBlueOnBoard) << "both fields carry the picture";
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(TarqPlayTest, AStillGoesIntoBoardMemoryOneLineLowerOnPal) {
  struct Case {
    const char* name;
    int32_t format;
    int lines;
    uint32_t firstLine;  // line 0 of the output
  };
  const Case cases[] = {{"PAL", 0x311, 576, 0}, {"NTSC", 0x210, 486, kBlueOnBoard}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameBufferTarq* tarq = Discover();
    ASSERT_NE(tarq, nullptr);
    ASSERT_TRUE(tarq->SetVideoFormat(c.format));
    // The quad covers the top half of the picture.
    PutQuadScene(*tarq, kBlue, "still", -1, 0, 1, 1);
    zirn_emulator::ClearJournal();
    ASSERT_TRUE(tarq->DownloadAnimation(nullptr, nullptr));
    EXPECT_FALSE(tarq->IsPlaying());
    const auto writes = zirn_emulator::JournalOf("DBltPixels");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].args[2], -c.lines);
    EXPECT_EQ(zirn_emulator::Commands(0), std::vector<std::string>{"\\ME\\DS\\-1\\1\\\\"});
    const zirn_emulator::Frame output = zirn_emulator::Output(0);
    ASSERT_EQ(output.height, c.lines);
    EXPECT_EQ(OutputRgb(output, 360, 0), c.firstLine);
    EXPECT_EQ(OutputRgb(output, 360, 1), kBlueOnBoard);
    EXPECT_EQ(OutputRgb(output, 360, c.lines * 3 / 4), 0u) << "the bottom half stays black";
    // What the board shows reads back the same.
    std::vector<uint32_t> read(720 * 576, 0);
    tarq->GetOutgoingFrame(reinterpret_cast<uint8_t*>(read.data()));
    EXPECT_EQ(read[720 + 360] & 0xFFFFFFu, kBlueOnBoard);
    manager.reset();
  }
}

// A channel whose abort request comes as soon as its board plays.
class AbortingTarq : public CFrameBufferTarq {
public:
  using CFrameBufferTarq::CFrameBufferTarq;
  bool IsAborted() const override {
    const CZirnInterface* zirn = GetZirnInterface();
    return CFrameBufferTarq::IsAborted() || (zirn && zirn->IsAnimationRunning());
  }
};

TEST_F(TarqPlayTest, AnAbortDuringAnEffectLeavesTheMainSourceCurrent) {
  channel_testing::FakeManager fakeManager;
  fakeManager.canvas = &host.view;
  AbortingTarq tarq(&fakeManager, 1);
  const int32_t board = 0;
  ASSERT_TRUE(tarq.InitBoard(1, &board, false));
  std::vector<uint32_t> still(720 * 576, 0xFF00FF00u);
  // The field thread holds on the abort; the effect stops it and goes back to the main source.
  EXPECT_TRUE(tarq.PlayEffectOnBoard(reinterpret_cast<const uint8_t*>(still.data()), true));
  CZirnInterface* zirn = tarq.GetZirnInterface();
  EXPECT_EQ(zirn->GetFrameSource(), tarq.GetMainSource());
  EXPECT_FALSE(zirn->GetPlayMode());
  EXPECT_FALSE(zirn->IsAnimationRunning());
  EXPECT_FALSE(tarq.IsPlaying());
  EXPECT_FALSE(tarq.CFrameBufferTarq::IsAborted());
  EXPECT_EQ(zirn_emulator::Commands(0).back(), "\\BA\\2\\2\\\\");
}

TEST_F(TarqPlayTest, EverySabrBoardTypeBootsAndShowsAStill) {
  struct Case {
    const char* type;
    bool squeezeBoard;  // it also reads its channel back as RGBA
  };
  const Case cases[] = {{"0x800", false}, {"0x900", false}, {"0x950", false}, {"0xB00", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SetBoards(c.type);
    CFrameBufferTarq* tarq = Discover();
    ASSERT_NE(tarq, nullptr) << "no channel was made for the board";
    ASSERT_TRUE(tarq->IsBoardBooted());
    EXPECT_EQ(tarq->IsSqueezeBackBoard(), c.squeezeBoard);
    if (c.squeezeBoard) EXPECT_EQ(tarq->GetReadbackPixelFormat(), kPixelFormatRGBA);
    PutQuadScene(*tarq, kBlue, "still");
    ASSERT_TRUE(tarq->DownloadAnimation(nullptr, nullptr));
    const zirn_emulator::Frame output = zirn_emulator::Output(0);
    ASSERT_EQ(output.height, 576);
    EXPECT_NE(OutputRgb(output, 360, 288), 0u) << "the still is on the board";
    manager.reset();
  }
}

TEST_F(TarqPlayTest, AStillShowsItsActiveTransitionAtTheDisplayFrame) {
  CFrameBufferTarq* tarq = Discover();
  ASSERT_NE(tarq, nullptr);
  PutQuadScene(*tarq, kBlue, "still");
  CSceneGraph* graph = tarq->GetSceneGraph();
  CNode* node = graph->FindNodeByName("still");
  ASSERT_NE(node, nullptr);
  CTransformEvent* transition = graph->GetTransformEvent(graph->GetActiveTransitionName(), true, false);
  ASSERT_NE(transition, nullptr);
  ASSERT_TRUE(transition->AddNode(node));
  node->GetAnimation()->SetPlayFrame(-1);
  tarq->SetCurrentFrame(7, false);
  ASSERT_TRUE(tarq->DownloadAnimation(nullptr, nullptr));
  EXPECT_EQ(node->GetAnimation()->GetPlayFrame(), 7);
}

TEST_F(TarqPlayTest, ANewFrameQueueStartsWithoutAnEarlierPlaysPauses) {
  CFrameBufferTarq* tarq = Discover();
  ASSERT_NE(tarq, nullptr);
  // A delay pause left counting by an earlier play.
  const PAUSETABLE delay{2, 5, 0, 0};
  EXPECT_FALSE(tarq->HandlePause(&delay));
  ASSERT_EQ(tarq->GetPauseCountdown(), 5);
  tarq->GetZirnInterface()->AddPause(delay);
  ASSERT_TRUE(tarq->PrepareFrameQueue(1));
  EXPECT_EQ(tarq->GetPauseCountdown(), 0);
  EXPECT_FALSE(tarq->IsPauseHeld());
  EXPECT_EQ(tarq->GetZirnInterface()->PauseCount(), 0u);
  EXPECT_EQ(tarq->GetMainSource()->GetFrameCount(), 3);
}

TEST_F(TarqPlayTest, AStillAfterABoardTransferResetsTheBoardsPlayerFirst) {
  CFrameBufferTarq* tarq = Discover();
  ASSERT_NE(tarq, nullptr);
  PutQuadScene(*tarq, kBlue, "still");
  tarq->GetZirnInterface()->SetTransferActive(true);
  zirn_emulator::ClearJournal();
  ASSERT_TRUE(tarq->DownloadAnimation(nullptr, nullptr));
  EXPECT_EQ(zirn_emulator::JournalOf("DBreakPCZIRN").size(), 2u);
  EXPECT_EQ(zirn_emulator::Commands(0),
            (std::vector<std::string>{"\\VM\\B\\F\\1\\\\", "\\UA\\0\\\\", "\\ME\\DS\\-1\\1\\\\"}));
  EXPECT_FALSE(tarq->GetZirnInterface()->IsTransferActive());
}

}  // namespace
}  // namespace kesto::testing
