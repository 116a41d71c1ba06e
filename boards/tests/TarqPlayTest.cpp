// Scenes on an emulated Tarq board over headless GL: the channel found by board discovery plays a
// scene through its output scene manager and the board's field thread, stills go straight into board
// memory on PAL and NTSC, and an abort during an effect leaves the main source current.

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <fstream>
#include <iterator>

#include "boards/BoardChannels.h"
#include "boards/tests/ZirnFixture.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnBoardDiscovery.h"
#include "boards/zirn/ZirnInterface.h"
#include "boards/zirn/ZirnTransferHost.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/FlipbookPrimitive.h"
#include "gl_resources/textures/TextureManager.h"
#include "scene/AnimParam.h"
#include "platform/InputState.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/tests/TextWindowSupport.h"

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

// ---- the board's own player ----

// A transfer file of board 0 read back as its 32-bit little-endian values.
std::vector<int32_t> TransferValues(int n) {
  std::ifstream in(CZirnInterface::TransferFolder() / CZirnInterface::TransferFileName(0, n), std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<int32_t> values(bytes.size() / 4);
  std::memcpy(values.data(), bytes.data(), values.size() * 4);
  return values;
}

// A 400 x 120 window of white text on its own node, its animation `frames` long.
CWindow2D* AddScrollWindow(CSceneGraph& graph, int kind, const std::u16string& text, int32_t frames) {
  CWindow2D* window = MakeTextWindow(kind, 400, 120, text).release();
  auto* node = new CNode(window, &graph, true);
  node->SetName("scroll" + std::to_string(graph.CountNodesWithNamePrefix("scroll")));
  graph.AddNode(node, nullptr, -1, false);
  node->GetAnimation()->SetDuration(frames);
  return window;
}

// A scene of the canvas's size holding one scroll window of white text at its top left.
CWindow2D* PutScrollScene(CFrameBuffer& channel, int kind, const std::u16string& text, int32_t frames) {
  auto* graph = new CSceneGraph(false, nullptr);
  graph->SetName("scroll");
  const SceneRaster raster{720, 576, 1, 1, 0, 0, 25.0f};
  auto* record = new CSceneElements(graph, raster, raster);
  record->SetName("scroll");
  graph->SetRecord(record);
  graph->SetChannel(channel.GetNodeChannel());
  record->SetFrameBuffer(channel.GetNodeChannel());
  CWindow2D* window = AddScrollWindow(*graph, kind, text, frames);
  channel.PutSceneOnCanvas(record, "", false);
  return window;
}

// Columns of the output's top 120 lines that carry light pixels (the white text).
std::vector<int> InkColumns(const zirn_emulator::Frame& frame) {
  std::vector<int> columns;
  for (int x = 0; x < frame.width; ++x)
    for (int y = 0; y < std::min(frame.height, 120); ++y)
      if ((OutputRgb(frame, x, y) & 0xFF) > 0x80) {
        columns.push_back(x);
        break;
      }
  return columns;
}

TEST_F(TarqPlayTest, AShiftTakeOfACrawlHandsItsFilesToTheBoardsOwnPlayer) {
  zirn_emulator::ManualFields(true);
  CFrameBufferTarq* tarq = Discover();
  ASSERT_NE(tarq, nullptr);
  PutScrollScene(*tarq, CWindow2D::kCrawl, u"ABAB\rBA", 100);
  // An earlier run left a file and a link under the names: neither blocks the transfer, and the link's
  // target is never written.
  const fs::path folder = CZirnInterface::TransferFolder();
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(folder / CZirnInterface::TransferFileName(0, 1)) << "stale";
  fs::create_symlink(config / "elsewhere", folder / CZirnInterface::TransferFileName(0, 2));
  FixedInputState keys;
  keys.SetKeyDown(VK_SHIFT, true);
  SetInputState(&keys);
  zirn_emulator::ClearJournal();
  const bool taken = tarq->TakeWithEffect(false, 0, 0);
  SetInputState(nullptr);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(tarq->GetZirnInterface()->IsTransferActive());

  const auto commands = zirn_emulator::Commands(0);
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[commands.size() - 3], "\\VM\\C\\B\\1\\\\");
  EXPECT_EQ(commands[commands.size() - 2], "\\PB\\N\\\\");
  EXPECT_EQ(commands.back().substr(0, 7), "\\ME\\CB\\");
  EXPECT_NE(commands.back().find("\\L\\[C:\\File0]\\\\"), std::string::npos) << commands.back();

  // File 2 indexes each record of File 1; the records hold width x height pixels each.
  const std::vector<int32_t> images = TransferValues(1), index = TransferValues(2), rows = TransferValues(3);
  ASSERT_FALSE(index.empty());
  EXPECT_EQ(index[0], 1);
  EXPECT_EQ(images.at(0), 1);
  const size_t distinct = index.size() - 1;
  EXPECT_EQ(distinct, 2u) << "A and B, each written once";
  for (size_t i = 1; i < index.size(); ++i) {
    const size_t at = size_t(index[i]) / 4;
    ASSERT_LT(at + 1, images.size());
    const size_t end = i + 1 < index.size() ? size_t(index[i + 1]) / 4 : images.size();
    EXPECT_EQ(end - at - 2, size_t(images[at]) * size_t(images[at + 1])) << "record " << i;
    EXPECT_GT(images[at] * images[at + 1], 0);
  }
  // File 3: the window, then two rows of 4 and 2 placements within the images written.
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0], 1);
  EXPECT_EQ(rows[3], 400) << "the window's width in output pixels";
  size_t at = 5;
  std::vector<int> counts;
  while (at + 3 <= rows.size()) {
    const int n = rows[at + 2];
    counts.push_back(n);
    for (int c = 0; c < n; ++c) EXPECT_LT(uint32_t(rows[at + 3 + size_t(c) * 3]) & 0x7FFFFFFFu, distinct);
    at += 3 + size_t(n) * 3;
  }
  EXPECT_EQ(at, rows.size());
  EXPECT_EQ(counts, (std::vector<int>{4, 2}));
  EXPECT_EQ(TransferValues(4).at(0), 1);
  EXPECT_FALSE(fs::exists(config / "elsewhere"));
  EXPECT_FALSE(fs::is_symlink(folder / CZirnInterface::TransferFileName(0, 2)));

  // The host put out the scene without the text; the board's player moves it in from the right.
  EXPECT_TRUE(InkColumns(zirn_emulator::Output(0)).empty());
  zirn_emulator::TickFields(40);
  const std::vector<int> early = InkColumns(zirn_emulator::Output(0));
  zirn_emulator::TickFields(40);
  const std::vector<int> later = InkColumns(zirn_emulator::Output(0));
  ASSERT_FALSE(early.empty());
  ASSERT_FALSE(later.empty());
  EXPECT_LT(later.front(), early.front()) << "the crawl moves left";
  EXPECT_LT(later.back(), 400) << "it stays in its window";

  // A still afterwards stops the board's player first.
  ASSERT_TRUE(tarq->DownloadAnimation(nullptr, nullptr));
  EXPECT_FALSE(tarq->GetZirnInterface()->IsTransferActive());
}

TEST_F(TarqPlayTest, TheBoardsWindowStaysOnTheOutputAndItsSpeedAtTen) {
  struct Case {
    const char* name;
    int first, second;  // the window kinds in window order (-1: none)
    int left, top;      // the first window's place on the canvas
    int32_t frames;
    const char* command;  // how the start command begins
    int edge, width, height;  // the window as File 3 gives it
  };
  const Case cases[] = {
      {"a crawl before a roll goes first", CWindow2D::kCrawl, CWindow2D::kRoll, 0, 0, 1000, "\\ME\\CB\\", 120, 400, 119},
      {"a roll reaching the last line ends a line above it", CWindow2D::kRoll, -1, 0, 500, 1000, "\\ME\\RB\\", 500, 400, 75},
      {"a crawl past 720 pixels is cut there", CWindow2D::kCrawl, -1, 500, 0, 1000, "\\ME\\CB\\", 120, 220, 119},
      {"a fast roll goes at 10.00", CWindow2D::kRoll, -1, 0, 0, 2, "\\ME\\RB\\10.00\\", 0, 400, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameBufferTarq* tarq = Discover();
    ASSERT_NE(tarq, nullptr);
    CWindow2D* window = PutScrollScene(*tarq, c.first, u"AB\rBA", c.frames);
    window->m_rcWindow.left = c.left;
    window->m_rcWindow.top = c.top;
    if (c.second >= 0) AddScrollWindow(*tarq->GetSceneGraph(), c.second, u"CD", c.frames);
    FixedInputState keys;
    keys.SetKeyDown(VK_SHIFT, true);
    SetInputState(&keys);
    zirn_emulator::ClearJournal();
    EXPECT_TRUE(tarq->TakeWithEffect(false, 0, 0));
    SetInputState(nullptr);
    ASSERT_FALSE(zirn_emulator::Commands(0).empty());
    const std::string start = zirn_emulator::Commands(0).back();
    EXPECT_EQ(start.rfind(c.command, 0), 0u) << start;
    const std::vector<int32_t> rows = TransferValues(3);
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[1], c.left);
    EXPECT_EQ(rows[2], c.edge) << "the top of a roll, the bottom of a crawl";
    EXPECT_EQ(rows[3], c.width);
    EXPECT_EQ(rows[4], c.height);
    manager.reset();
  }
}

TEST_F(TarqPlayTest, AnInlinePictureGoesOverScaledOrStopsTheTransfer) {
  struct Case {
    const char* name;
    bool pixels;  // the picture holds pixels that can be scaled
  };
  for (const Case c : {Case{"picture", true}, Case{"empty picture", false}}) {
    SCOPED_TRACE(c.name);
    zirn_emulator::ManualFields(true);
    CFrameBufferTarq* tarq = Discover();
    ASSERT_NE(tarq, nullptr);
    CWindow2D* window = PutScrollScene(*tarq, CWindow2D::kRoll, u"AB", 100);
    // A 2 x 2 picture of half-transparent red shown 20 x 10 at the end of the text.
    C2DObjectPrimitive image;
    if (c.pixels) {
      image.ownBlock = std::make_unique<TexPixels>();
      image.ownBlock->width = image.ownBlock->height = 2;
      image.ownBlock->data.assign(16, 0);
      for (size_t p = 0; p < 16; p += 4) image.ownBlock->data[p] = 200, image.ownBlock->data[p + 3] = 128;
      image.block = image.ownBlock.get();
      image.finalName = 1;
    }
    window->Engine().DLObject().AddBmp(CMyElementObj::kImage, &image, 20, 10);
    window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    FixedInputState keys;
    keys.SetKeyDown(VK_SHIFT, true);
    SetInputState(&keys);
    zirn_emulator::ClearJournal();
    const bool taken = tarq->TakeWithEffect(false, 0, 0);
    SetInputState(nullptr);
    EXPECT_TRUE(taken) << "the take goes out either way";
    EXPECT_EQ(tarq->GetZirnInterface()->IsTransferActive(), c.pixels);
    bool started = false;
    for (const std::string& command : zirn_emulator::Commands(0)) started = started || command.rfind("\\ME\\RB\\", 0) == 0;
    EXPECT_EQ(started, c.pixels);
    const std::vector<int32_t> images = TransferValues(1), index = TransferValues(2);
    if (!c.pixels) {
      EXPECT_TRUE(images.empty()) << "no half-written files stay";
      EXPECT_TRUE(index.empty());
      manager.reset();
      continue;
    }
    ASSERT_EQ(index.size(), 4u) << "A, B and the picture";
    const size_t at = size_t(index[3]) / 4;
    ASSERT_EQ(images.size(), at + 2 + 20 * 10);
    EXPECT_EQ(images[at], 20);
    EXPECT_EQ(images[at + 1], 10);
    // Red 200 at alpha 128 goes over premultiplied: 200 x 128 / 255 = 100.
    EXPECT_EQ(uint32_t(images[at + 2]), 0x80000064u);
    manager.reset();
  }
}

// A flipbook of solid frames (straight RGBA, one colour a frame) under the name given, on its own node
// of the scene at the canvas position (x, y from the centre, y up).
CFlipbookPrimitive* AddFlipbook(CSceneGraph& graph, const std::string& name, const std::vector<uint32_t>& colours,
                                int size, double x, double y) {
  auto* book = new CFlipbookPrimitive();
  auto* node = new CNode(book, &graph, true);
  node->SetName(name + std::to_string(graph.CountNodesWithNamePrefix(name.c_str())));
  graph.AddNode(node, nullptr, -1, false);
  for (size_t i = 0; i < colours.size(); ++i) {
    auto* image = new C2DObjectPrimitive();
    image->ownBlock = std::make_unique<TexPixels>();
    image->ownBlock->width = image->ownBlock->height = size;
    image->ownBlock->data.resize(size_t(size) * size_t(size) * 4);
    for (size_t p = 0; p < image->ownBlock->data.size(); p += 4) std::memcpy(&image->ownBlock->data[p], &colours[i], 4);
    image->block = image->ownBlock.get();
    image->imageWidth = image->imageHeight = size;
    image->imagePath = name;
    image->finalName = 1;
    book->AdoptImage(int32_t(i), image);
  }
  book->FrameCount = int32_t(colours.size());
  node->SetKey(XPosition, 0, x, 0, true);
  node->SetKey(YPosition, 0, y, 0, true);
  return book;
}

TEST_F(TarqPlayTest, AFlipbookUsedTwiceGoesToBoardMemoryOnceAndPlaysTwice) {
  zirn_emulator::ManualFields(true);
  CFrameBufferTarq* tarq = Discover();
  ASSERT_NE(tarq, nullptr);
  PutScrollScene(*tarq, CWindow2D::kText, u"", 10);
  CSceneGraph* graph = tarq->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  // Red, green, blue as R G B A bytes read as a little-endian word.
  const std::vector<uint32_t> colours = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
  AddFlipbook(*graph, "book", colours, 16, -200, 100);
  AddFlipbook(*graph, "book", colours, 16, 200, -100);
  FixedInputState keys;
  keys.SetKeyDown(VK_SHIFT, true);
  SetInputState(&keys);
  zirn_emulator::ClearJournal();
  const bool taken = tarq->TakeWithEffect(false, 0, 0);
  SetInputState(nullptr);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(tarq->GetZirnInterface()->IsTransferActive());

  std::vector<std::string> memory, plays, places;
  for (const std::string& c : zirn_emulator::Commands(0)) {
    if (c.rfind("\\AA\\", 0) == 0) memory.push_back(c);
    if (c.rfind("\\PA\\", 0) == 0) plays.push_back(c);
    if (c.rfind("\\FD\\", 0) == 0) places.push_back(c);
  }
  EXPECT_EQ(memory, (std::vector<std::string>{"\\AA\\1\\3\\16\\16\\\\"})) << "the same images go over once";
  ASSERT_EQ(plays.size(), 1u);
  // One write: both flipbooks from slot 1, in play slots 1 and 2, once each (no loop), at their places.
  EXPECT_EQ(plays[0], "\\PA\\1\\1\\0\\1\\152\\381\\1\\0\\0\\\\\\PA\\1\\2\\0\\1\\552\\181\\1\\0\\0\\\\");
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0], "\\FD\\1\\152\\381\\0\\\\\\FD\\2\\552\\181\\0\\\\");

  // Both play on the board, a frame every two fields: red, then green.
  const int top1 = 576 - 381 - 16, top2 = 576 - 181 - 16;
  zirn_emulator::TickFields(2);
  zirn_emulator::Frame frame = zirn_emulator::Output(0);
  EXPECT_EQ(OutputRgb(frame, 160, top1 + 8), 0x0000FFu);
  EXPECT_EQ(OutputRgb(frame, 560, top2 + 8), 0x0000FFu);
  zirn_emulator::TickFields(2);
  frame = zirn_emulator::Output(0);
  EXPECT_EQ(OutputRgb(frame, 160, top1 + 8), 0x00FF00u);
  EXPECT_EQ(OutputRgb(frame, 560, top2 + 8), 0x00FF00u);
}

TEST_F(TarqPlayTest, FlipbooksBeyondTheBoardsMemoryWarnAndGoOutAsAPlainTake) {
  SetBoards("0x800");  // 15 MB for flipbooks: four 1024 x 1024 frames do not fit
  CFrameBufferTarq* tarq = Discover();
  ASSERT_NE(tarq, nullptr);
  PutScrollScene(*tarq, CWindow2D::kText, u"", 10);
  AddFlipbook(*tarq->GetSceneGraph(), "large", std::vector<uint32_t>(4, 0xFF0000FFu), 1024, 0, 0);
  FixedInputState keys;
  keys.SetKeyDown(VK_SHIFT, true);
  SetInputState(&keys);
  zirn_emulator::ClearJournal();
  const bool taken = tarq->TakeWithEffect(false, 0, 0);
  SetInputState(nullptr);
  EXPECT_TRUE(taken);
  EXPECT_FALSE(tarq->GetZirnInterface()->IsTransferActive());
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Not enough memory to transfer entire animation!");
  EXPECT_EQ(asked[0].type, MB_OK | MB_ICONWARNING);
  for (const std::string& command : zirn_emulator::Commands(0)) EXPECT_NE(command.substr(0, 4), "\\AA\\") << "nothing asked of board memory";
}


// The program's side of a transfer as a test sets it: a canvas view twice the raster's size whose camera
// sees the scene 100 pixels right and 500 pixels up of the view's lower left corner, a status line, a
// playlist that runs or not, and the canvas rendering hold.
class TransferHost : public IZirnTransferHost {
public:
  TransferHost() { SetZirnTransferHost(this); }
  ~TransferHost() override { SetZirnTransferHost(nullptr); }
  std::unique_lock<std::recursive_mutex> LockCanvasRendering() override {
    return std::unique_lock<std::recursive_mutex>(rendering);
  }
  bool ProjectToCanvasView(const double point[3], double& x, double& y, int& width, int& height) override {
    x = (point[0] + 100) * 2;
    y = (point[1] + 500) * 2;
    width = 1440;
    height = 1152;
    return true;
  }
  void SetStatusText(const std::string& text) override {
    // Whether the canvas could draw now: another thread tries to take its rendering.
    const bool free = std::async(std::launch::async, [this] {
                        if (!rendering.try_lock()) return false;
                        rendering.unlock();
                        return true;
                      }).get();
    statuses.push_back(text);
    drawable.push_back(free);
  }
  bool IsPlaylistRunning() override { return playlist; }

  std::recursive_mutex rendering;
  std::vector<std::string> statuses;
  std::vector<bool> drawable;
  bool playlist = false;
};

// A picture of `size` x `size` pixels of half-transparent red (R G B A), owned by the image.
void FillRed(C2DObjectPrimitive& image, int size) {
  image.ownBlock = std::make_unique<TexPixels>();
  image.ownBlock->width = image.ownBlock->height = size;
  image.ownBlock->data.assign(size_t(size) * size_t(size) * 4, 0);
  for (size_t p = 0; p < image.ownBlock->data.size(); p += 4) image.ownBlock->data[p] = 200, image.ownBlock->data[p + 3] = 128;
  image.block = image.ownBlock.get();
  image.finalName = 1;
}

// A movie element as a text embeds it, showing one frame: 2 x 2 pixels in a 4 x 4 texture block, rows
// bottom first as movie frames are uploaded: blue at the bottom, red at the top.
class StillMovie : public CPrimitive, public IEmbeddedMovie {
public:
  StillMovie() {
    frame.ownBlock = std::make_unique<TexPixels>();
    frame.ownBlock->width = frame.ownBlock->height = 4;
    frame.ownBlock->data.assign(4 * 4 * 4, 0);
    for (int x = 0; x < 2; ++x) {
      uint8_t* bottom = &frame.ownBlock->data[size_t(x) * 4];
      uint8_t* top = &frame.ownBlock->data[(4 + size_t(x)) * 4];
      bottom[2] = 200, bottom[3] = 255;
      top[0] = 200, top[3] = 255;
    }
    frame.block = frame.ownBlock.get();
    frame.imageWidth = frame.imageHeight = 2;
    frame.finalName = 1;
    frame.flip = 1;
  }
  void SetMovieOptions(const std::string&, const std::array<bool, 8>&) override {}
  void SetMovieRange(int32_t, int32_t, int32_t) override {}
  void SetPreload(bool, bool) override {}
  bool LoadMovie(int32_t) override { return true; }
  C2DObjectPrimitive* GetImageElement() override { return &frame; }
  void SetInvertAlpha(bool) override {}
  bool RefreshTexture() override { return true; }
  C2DObjectPrimitive frame;
};

TEST_F(TarqPlayTest, ARollMapsThroughTheCanvasViewAndShowsItsCharactersOnTheStatusLine) {
  TransferHost host;
  zirn_emulator::ManualFields(true);
  CFrameBufferTarq* tarq = Discover();
  ASSERT_NE(tarq, nullptr);
  CWindow2D* window = PutScrollScene(*tarq, CWindow2D::kRoll, u"ABA", 100);
  window->GetNode()->SetKey(XScale, 0, 1.0, 0, true);
  window->GetNode()->SetKey(YScale, 0, 1.0, 0, true);
  // A flipbook in the text goes over as a picture: its first page, scaled to its place in the text.
  CFlipbookPrimitive book;
  auto* page = new C2DObjectPrimitive();
  FillRed(*page, 2);
  book.AdoptImage(0, page);
  window->Engine().DLObject().AddBmp(CMyElementObj::kFlipbook, &book, 20, 10);
  StillMovie movie;
  window->Engine().DLObject().AddBmp(CMyElementObj::kMovie, &movie, 4, 4);
  window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
  FixedInputState keys;
  keys.SetKeyDown(VK_SHIFT, true);
  SetInputState(&keys);
  const bool taken = tarq->TakeWithEffect(false, 0, 0);
  SetInputState(nullptr);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(tarq->GetZirnInterface()->IsTransferActive());

  // Each distinct image (A, B, the flipbook, the movie) is scaled, then written, and the line cleared;
  // the canvas does not draw meanwhile.
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i) expected.insert(expected.end(), {"Scaling Character", "Writing Character", ""});
  EXPECT_EQ(host.statuses, expected);
  EXPECT_EQ(host.drawable, std::vector<bool>(expected.size(), false));

  // The window's origin at the view's (200, 1000) from its lower left, 152 from its top; its 400 x 120
  // pixels there, all halved to the output.
  const std::vector<int32_t> rows = TransferValues(3), images = TransferValues(1), index = TransferValues(2);
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(std::vector<int32_t>(rows.begin() + 1, rows.begin() + 5), (std::vector<int32_t>{100, 76, 200, 60}));
  ASSERT_EQ(index.size(), 5u);
  const size_t at = size_t(index[3]) / 4;
  ASSERT_EQ(size_t(index[4]) / 4, at + 2 + 20 * 10);
  EXPECT_EQ(uint32_t(images[at + 2]), 0x80000064u);
  // The movie's frame without the rest of its block, top row first: red above, blue below.
  const size_t movieAt = size_t(index[4]) / 4;
  ASSERT_EQ(images.size(), movieAt + 2 + 4 * 4);
  EXPECT_EQ(images[movieAt], 4);
  EXPECT_EQ(images[movieAt + 1], 4);
  EXPECT_EQ(uint32_t(images[movieAt + 2]), 0xFF0000C8u);
  EXPECT_EQ(uint32_t(images[movieAt + 2 + 15]), 0xFFC80000u);
}

TEST_F(TarqPlayTest, TheBoardsPlayerStartsWithoutAQuestionWhileAPlaylistRuns) {
  struct Case {
    const char* name;
    bool playlist;
    bool asked, started;  // declined when asked
  };
  for (const Case& c : {Case{"a playlist runs", true, false, true}, Case{"no playlist", false, true, false}}) {
    SCOPED_TRACE(c.name);
    TransferHost host;
    host.playlist = c.playlist;
    CFrameBufferTarq* tarq = Discover();
    ASSERT_NE(tarq, nullptr);
    tarq->SetPromptToPlayPreference(true);
    PutScrollScene(*tarq, CWindow2D::kText, u"", 10);
    AddFlipbook(*tarq->GetSceneGraph(), "book", {0xFF0000FFu, 0xFF00FF00u}, 16, 0, 0);
    const size_t before = prompt.Asked().size();
    prompt.Answer(IDCANCEL);
    FixedInputState keys;
    keys.SetKeyDown(VK_SHIFT, true);
    SetInputState(&keys);
    zirn_emulator::ClearJournal();
    EXPECT_TRUE(tarq->TakeWithEffect(false, 0, 0));
    SetInputState(nullptr);
    const auto asked = prompt.Asked();
    EXPECT_EQ(asked.size() - before, c.asked ? 1u : 0u);
    if (c.asked) EXPECT_EQ(asked.back().text, "Animation Ready. Continue?");
    EXPECT_EQ(tarq->GetZirnInterface()->IsTransferActive(), c.started);
    bool played = false;
    for (const std::string& command : zirn_emulator::Commands(0)) played = played || command.rfind("\\PA\\", 0) == 0;
    EXPECT_EQ(played, c.started);
    // The flipbook's place follows the canvas view's camera: (200, 1000) of 1440 x 1152 is output
    // (100 - 8, 576 * (1001 - 1152) / 1152 + 576 - 8).
    if (c.started) {
      bool placed = false;
      for (const std::string& command : zirn_emulator::Commands(0)) placed = placed || command == "\\FD\\1\\92\\492\\0\\\\";
      EXPECT_TRUE(placed);
    }
    manager.reset();
  }
}

}  // namespace
}  // namespace kesto::testing
