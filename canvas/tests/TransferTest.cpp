// Putting the canvas scene on air: the transfer to a memory channel's output (its play thread's frame
// shows the scene), a board channel's take, an offline channel left alone, the LIVE rendering toggle
// and the output refresh it drives, the update rules, the toolbar images, the capture target and the
// channel a new canvas shows first.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "canvas/tests/CanvasFixture.h"
#include "canvas/tests/DrawFakes.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "outside/velmar2dcg/CALFontCache.h"
#include "playout/PlayThread.h"
#include "playout/SceneManager.h"
#include "scene/SceneServices.h"
#include "playout/tests/ChannelFakes.h"
#include "platform/testing/WaitUntil.h"

namespace kesto::canvas_testing {
namespace {

using testing::WaitUntil;

// A board context without boards that reports itself usable: the channel counts as a Quon board
// channel.
class FakeBoardContext : public CQuonGLContext {
public:
  FakeBoardContext() : CQuonGLContext(false, 0, nullptr) {}
  // The index is ignored, so whichever context number a caller asks about is reported usable and
  // the code under test takes its board path without hardware.
  bool IsValid(int) override { return true; }
};

// Each call returns a new context that the caller owns, and the channel and sharing arguments are
// dropped. The fixture installs one maker for the whole test, so several board channels would
// still get separate contexts.
class FakeBoardContextMaker : public ChannelServices::IBoardContextMaker {
public:
  std::unique_ptr<CQuonGLContext> Make(CFrameBuffer*, int32_t, const int32_t*) override {
    return std::make_unique<FakeBoardContext>();
  }
};

// A Quon board channel (board kind 1 with a board context) that records its takes.
class BoardChannel : public CFrameBuffer {
public:
  using CFrameBuffer::CFrameBuffer;
  // Nothing is rendered or queued here: the arguments are stored and success is reported. Tests
  // therefore read the number of takes and their arguments, and a board's output scene manager
  // stays empty even after a successful transfer.
  bool TakeWithEffect(bool prepareOnly, int32_t effect, int32_t frame) override {
    takes.push_back({prepareOnly, effect, frame});
    return true;
  }
  bool DownloadAnimation(CSceneElements*, const uint8_t*) override {
    ++downloads;
    return true;
  }
  struct Take {
    bool prepareOnly;
    int32_t effect, frame;
  };
  std::vector<Take> takes;
  int downloads = 0;
};

// The memory back-end, counting its downloads.
class CountingMemoryChannel : public CFrameBufferMemory {
public:
  explicit CountingMemoryChannel(IChannelManager* manager) : CFrameBufferMemory(manager, 8) {}
  // The counter goes up before the result is returned, so it counts attempts and not successes.
  // With downloadResult false a call still adds one, which the refresh test relies on when it
  // expects 2 downloads but a single status post.
  bool DownloadAnimation(CSceneElements*, const uint8_t*) override {
    ++downloads;
    return downloadResult;
  }
  int downloads = 0;
  bool downloadResult = true;
};

// The signature is the one SetChannelFactory expects. The first argument is not needed and is left
// unnamed; the manager must be passed on to the channel's constructor.
std::unique_ptr<CFrameBuffer> MakeBoardChannel(int32_t, IChannelManager* manager) {
  return std::make_unique<BoardChannel>(manager);
}
std::unique_ptr<CFrameBuffer> MakeCountingChannel(int32_t, IChannelManager* manager) {
  return std::make_unique<CountingMemoryChannel>(manager);
}

// Adds output recording, fake board contexts and extra channels to the canvas fixture. The hosts
// and the express cache flag are static state shared by the whole process, so whatever SetUp
// installs TearDown has to take out again, or it would leak into the next test.
class TransferTest : public CanvasFixture {
protected:
  // The base fixture runs first. The express cache flag is saved because the tests overwrite it
  // freely, and TearDown writes the saved value back.
  void SetUp() override {
    CanvasFixture::SetUp();
    CMfcglView::SetOutputHost(&output);
    ChannelServices::SetBoardContextMaker(&boards);
    m_express = CCALFontCache::M_bExpressCache;
  }
  void TearDown() override {
    // The canvas was shown on other channels too; they let go of it before it goes.
    if (document) {
      // Only channels that still point at this view are detached, and the memory channel is passed
      // over. This must happen before the base TearDown, while both the document and the view
      // still exist.
      for (const CFrameBufferMgr::ChannelPtr& channel : document->GetChannelManager()->GetChannels(false))
        if (channel.get() != memory && channel->GetView() == view.get()) channel->AttachView(nullptr);
    }
    CCALFontCache::M_bExpressCache = m_express;
    ChannelServices::SetBoardContextMaker(nullptr);
    CMfcglView::SetOutputHost(nullptr);
    CanvasFixture::TearDown();
  }
  // A Quon board channel, made current.
  BoardChannel* AddBoardChannel() {
    // The factory is swapped for this one creation and put back at once, so channels made later in
    // the test are memory channels again. Returning early between the two calls would leave the
    // wrong factory installed.
    CFrameBufferMgr::SetChannelFactory(&MakeBoardChannel);
    CFrameBufferMgr::ChannelPtr made = document->GetChannelManager()->CreateChannel(kBoardKindTarq, 0, nullptr, false);
    CFrameBufferMgr::SetChannelFactory(&MakeMemoryChannel);
    auto* board = dynamic_cast<BoardChannel*>(made.get());
    // The cast fails if the manager did not use the swapped factory, and InitBoard can fail too.
    // Both give null, which is why callers assert on the result before using it. The raw pointer
    // outlives the local handle, so it depends on the manager keeping the channel.
    if (!board || !board->InitBoard(0, nullptr, false)) return nullptr;
    document->GetChannelManager()->SwitchCurrentChannel(board->GetNumber());
    return board;
  }
  // Uses the same board kind as AddBoardChannel but does not call InitBoard, so this helper sets
  // up no board context. That is the difference that sends the canvas down the download path
  // instead of the take path.
  CountingMemoryChannel* AddCountingChannel() {
    CFrameBufferMgr::SetChannelFactory(&MakeCountingChannel);
    CFrameBufferMgr::ChannelPtr made = document->GetChannelManager()->CreateChannel(kBoardKindTarq, 0, nullptr, false);
    CFrameBufferMgr::SetChannelFactory(&MakeMemoryChannel);
    auto* channel = dynamic_cast<CountingMemoryChannel*>(made.get());
    if (!channel) return nullptr;
    document->GetChannelManager()->SwitchCurrentChannel(channel->GetNumber());
    return channel;
  }
  // A failing ASSERT_NE returns from this helper only, and the calling test carries on. Lines()
  // therefore has to cope with a missing selection itself.
  void Record() {
    macros.recording = true;
    ASSERT_NE(macros.selection, nullptr);
  }
  std::vector<std::string> Lines() const { return macros.selection ? macros.selection->lines : std::vector<std::string>{}; }

  // Both fakes are installed by address. They are members, so they live until after TearDown has
  // reset the static pointers to null.
  RecordingOutputHost output;
  FakeBoardContextMaker boards;

private:
  bool m_express = false;
};

// The carriage return and line feed belong to the recorded text, so comparisons must include them.
constexpr const char* kTransferLine = "ActiveCanvas.Selection.Execute(\"Quon Transfer\")\r\n";

TEST_F(TransferTest, ATransferOnTheMemoryChannelPutsTheSceneOnItsOutput) {
  InitialUpdate();
  ASSERT_EQ(view->GetCurrentFrameBuffer(), memory);
  channel_testing::PutQuadScene(*memory, 0xFF0000);
  Record();
  view->TransferSceneToOutput();

  // Comparing the whole vector checks count and order together: exactly one true followed by one
  // false. A missing closing call or a second transfer would both fail here.
  EXPECT_EQ(output.sceneWindows, (std::vector<bool>{true, false}));
  EXPECT_NE(memory->GetOutputSceneManager()->GetOutputScene(), nullptr);
  // The output play thread renders the scene into the channel's frame memory.
  std::unique_ptr<CCaptureFrameItem> frame;
  // The frame arrives from another thread, so TakeFrame may give null at first and is polled. The
  // lambda stores the frame in the outer variable because WaitUntil reports only whether the
  // condition was met.
  ASSERT_TRUE(WaitUntil([&] {
    frame = memory->GetMemorySource()->TakeFrame(false);
    return frame != nullptr;
  }));
  const int32_t width = memory->GetOutputWidth();
  const int32_t height = memory->GetOutputHeight();
  ASSERT_GT(width, 0);
  // Pixels are stored row by row, so the index is row times width plus column. At 1920 by 1080 the
  // centre would be 540 * 1920 + 960 = 1037760. Widening to size_t before multiplying keeps the
  // product out of 32-bit arithmetic.
  const uint32_t centre = frame->pixels[size_t(height / 2) * size_t(width) + size_t(width / 2)];
  // Looking at the bytes in memory order avoids depending on the machine's byte order. The scene
  // colour 0xFF0000 must come out as 255, 0, 0, so swapped red and blue channels would be noticed.
  const auto* rgba = reinterpret_cast<const uint8_t*>(&centre);
  EXPECT_EQ(rgba[0], 255);
  EXPECT_EQ(rgba[1], 0);
  EXPECT_EQ(rgba[2], 0);
  // The frame's ownership goes back to the memory source. The local pointer is empty afterwards,
  // so the pixel has to be read before this point.
  memory->GetMemorySource()->ReturnFrame(std::move(frame));
  EXPECT_EQ(Lines(), std::vector<std::string>{kTransferLine});
}

TEST_F(TransferTest, AnOfflineChannelIsLeftAloneButTheLineIsRecorded) {
  InitialUpdate();
  document->GetChannelManager()->SwitchCurrentChannel(0);  // the canvas-only channel, no board
  CFrameBuffer* offline = view->GetCurrentFrameBuffer();
  ASSERT_NE(offline, nullptr);
  ASSERT_EQ(offline->GetBoardKind(), kBoardKindBase);
  Record();
  view->TransferSceneToOutput();
  EXPECT_EQ(offline->GetOutputSceneManager()->GetSceneCount(), 0);
  EXPECT_TRUE(output.sceneWindows.empty());
  EXPECT_EQ(Lines(), std::vector<std::string>{kTransferLine});
  // The update handler writes its verdict into this object, so a disabled command shows up as
  // enabled being false after the call.
  CMfcglView::CCmdUI cmd{CMfcglView::kCmdTransfer};
  view->OnUpdateTransfer(&cmd);
  EXPECT_FALSE(cmd.enabled);
}

TEST_F(TransferTest, ABoardChannelTakesTheSceneUnlessItIsBusy) {
  InitialUpdate();
  BoardChannel* board = AddBoardChannel();
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(view->GetCurrentFrameBuffer(), board);
  // Starting from false makes the later check meaningful: only the transfer can have turned the
  // flag on.
  CCALFontCache::M_bExpressCache = false;
  view->TransferSceneToOutput();
  ASSERT_EQ(board->takes.size(), 1u);
  EXPECT_FALSE(board->takes[0].prepareOnly);
  EXPECT_EQ(board->takes[0].frame, -1);
  EXPECT_TRUE(CCALFontCache::M_bExpressCache);
  EXPECT_FALSE(view->IsTransferring());

  // Cueing and being held by the view are raised one at a time, each cleared before the next, so
  // each has to block the take by itself. The count stays at the 1 left by the first transfer.
  board->SetCueing(true);
  view->TransferSceneToOutput();
  board->SetCueing(false);
  board->SetHeldByView(true);
  view->TransferSceneToOutput();
  board->SetHeldByView(false);
  EXPECT_EQ(board->takes.size(), 1u);
  EXPECT_EQ(board->GetOutputSceneManager()->GetSceneCount(), 0);
}

TEST_F(TransferTest, LiveRenderingOnABackEndDownloadsTheAnimation) {
  InitialUpdate();
  CountingMemoryChannel* channel = AddCountingChannel();
  ASSERT_NE(channel, nullptr);
  Record();
  // Set to true first, so that finding it false afterwards shows the toggle cleared it.
  CCALFontCache::M_bExpressCache = true;
  view->ToggleLiveRendering();
  EXPECT_TRUE(view->IsEditingOnOutput());
  EXPECT_EQ(channel->downloads, 1);
  EXPECT_FALSE(CCALFontCache::M_bExpressCache);
  EXPECT_EQ(output.logLines, std::vector<std::string>{"Main 3 Enabling LIVE rendering mode"});
  EXPECT_EQ(Lines(), std::vector<std::string>{"ActiveCanvas.Selection.Toggle \"Quon Render\", true\r\n"});
}

TEST_F(TransferTest, LiveRenderingOnAPlayingBackEndOnlyFlipsTheFlag) {
  InitialUpdate();
  CountingMemoryChannel* channel = AddCountingChannel();
  ASSERT_NE(channel, nullptr);
  Record();
  // While the channel plays, the toggle still changes the flag and writes the log line, but
  // neither downloads nor records a macro line.
  channel->SetPlaying(true);
  view->ToggleLiveRendering();
  channel->SetPlaying(false);
  EXPECT_TRUE(view->IsEditingOnOutput());
  EXPECT_EQ(channel->downloads, 0);
  EXPECT_EQ(output.logLines, std::vector<std::string>{"Main 3 Enabling LIVE rendering mode"});
  EXPECT_TRUE(Lines().empty());
}

TEST_F(TransferTest, LiveRenderingOffNeitherTransfersNorTouchesTheExpressCache) {
  InitialUpdate();
  BoardChannel* board = AddBoardChannel();
  ASSERT_NE(board, nullptr);
  // The flag is set directly and not by a first toggle, so no take, log line or macro line from
  // switching on can mix with what switching off produces.
  view->SetEditingOnOutput(true);
  Record();
  CCALFontCache::M_bExpressCache = true;
  view->ToggleLiveRendering();
  EXPECT_FALSE(view->IsEditingOnOutput());
  EXPECT_TRUE(board->takes.empty());
  EXPECT_TRUE(CCALFontCache::M_bExpressCache);
  EXPECT_EQ(output.logLines, std::vector<std::string>{"Main 3 Disabling LIVE rendering mode"});
  EXPECT_EQ(Lines(), std::vector<std::string>{"ActiveCanvas.Selection.Toggle \"Quon Render\", false\r\n"});
}

TEST_F(TransferTest, LiveRenderingOnABoardTransfersAndThenClearsTheExpressCache) {
  InitialUpdate();
  BoardChannel* board = AddBoardChannel();
  ASSERT_NE(board, nullptr);
  Record();
  // A transfer turns the express cache on, so the toggle has to clear it after the transfer; in
  // the reverse order the flag would end up true. The macro lines show the same sequence, with the
  // transfer line before the toggle line.
  view->ToggleLiveRendering();
  EXPECT_EQ(board->takes.size(), 1u);
  EXPECT_FALSE(CCALFontCache::M_bExpressCache);
  EXPECT_EQ(Lines(), (std::vector<std::string>{kTransferLine,
                                               "ActiveCanvas.Selection.Toggle \"Quon Render\", true\r\n"}));
}

TEST_F(TransferTest, EachDrawOnALiveBoardTakesTheSceneOnce) {
  InitialUpdate();
  BoardChannel* board = AddBoardChannel();
  ASSERT_NE(board, nullptr);
  view->RefreshOutput();
  EXPECT_TRUE(board->takes.empty()) << "no take without edit-on-output";

  view->SetEditingOnOutput(true);
  view->OnDraw(nullptr);  // the draw refreshes the output once, before or after drawing
  ASSERT_EQ(board->takes.size(), 1u);
  EXPECT_FALSE(board->takes[0].prepareOnly);
  EXPECT_EQ(output.statusPosts, std::vector<int32_t>{board->GetNumber()});
  EXPECT_FALSE(view->IsOutputStarted());

  // While a message is read into the channel the take only builds, and once it has completed the
  // next draw does not take again.
  output.readState = 1;
  // Across the three refreshes from the draw onwards the takes go 1, 2, 2 while the status posts
  // stay at 1. The build-only take sets the output-started flag and posts no status, and that flag
  // makes the following refresh skip its take.
  view->RefreshOutput();
  ASSERT_EQ(board->takes.size(), 2u);
  EXPECT_TRUE(board->takes[1].prepareOnly);
  EXPECT_TRUE(view->IsOutputStarted());
  view->RefreshOutput();
  EXPECT_EQ(board->takes.size(), 2u);
  EXPECT_EQ(output.statusPosts.size(), 1u);
}

TEST_F(TransferTest, TheOutputRefreshStaysAwayFromLoopingSuspendedOrPendingChannels) {
  InitialUpdate();
  BoardChannel* board = AddBoardChannel();
  ASSERT_NE(board, nullptr);
  view->SetEditingOnOutput(true);
  // Edit-on-output stays on throughout, so a refresh would normally take the scene. Loop mode and
  // suspension are each lowered before the next condition is raised, so neither can hide the
  // other.
  board->SetLoopMode(true);
  view->RefreshOutput();
  board->SetLoopMode(false);
  view->SetOutputSuspended(true);
  view->RefreshOutput();
  view->SetOutputSuspended(false);
  view->SetDrawPending(true);
  view->RefreshOutput();
  board->SetPlaying(true);
  view->RefreshOutput();
  board->SetPlaying(false);
  EXPECT_TRUE(board->takes.empty());
}

TEST_F(TransferTest, TheOutputRefreshDownloadsToALiveBackEnd) {
  InitialUpdate();
  CountingMemoryChannel* channel = AddCountingChannel();
  ASSERT_NE(channel, nullptr);
  view->SetEditingOnOutput(true);
  view->RefreshOutput();
  EXPECT_EQ(channel->downloads, 1);
  EXPECT_EQ(output.statusPosts, std::vector<int32_t>{channel->GetNumber()});
  // Read state 2 stops the refresh altogether, unlike state 1, which on a board still allows a
  // build-only take.
  output.readState = 2;  // another read runs: no download
  view->RefreshOutput();
  EXPECT_EQ(channel->downloads, 1);
  output.readState = 0;
  // The failed download is attempted, so downloads goes from 1 to 2, but status posts stay at 1
  // because a status is posted only after a successful download.
  channel->downloadResult = false;
  view->RefreshOutput();
  EXPECT_EQ(channel->downloads, 2);
  EXPECT_EQ(output.statusPosts.size(), 1u);
}

TEST_F(TransferTest, TheUpdateRulesFollowTheChannel) {
  InitialUpdate();
  output.mainFrame = true;
  CMfcglView::CCmdUI live{CMfcglView::kCmdLiveRendering};
  CMfcglView::CCmdUI transfer{CMfcglView::kCmdTransfer};

  // The memory back-end: both enabled; LIVE is disabled while it plays, the transfer is not.
  view->SetEditingOnOutput(true);
  view->OnUpdateLiveRendering(&live);
  view->OnUpdateTransfer(&transfer);
  EXPECT_TRUE(live.enabled);
  EXPECT_EQ(live.check, 1);
  EXPECT_TRUE(transfer.enabled);
  EXPECT_EQ(output.toolbarImages[0], 7) << "the pressed LIVE button";
  memory->SetPlaying(true);
  view->OnUpdateLiveRendering(&live);
  view->OnUpdateTransfer(&transfer);
  memory->SetPlaying(false);
  EXPECT_FALSE(live.enabled);
  // The check mark goes away although edit-on-output is still set, so the mark depends on the
  // command being enabled as well as on the flag.
  EXPECT_EQ(live.check, 0);
  EXPECT_TRUE(transfer.enabled);

  // A board channel that plays keeps LIVE unless the manager is switching channels.
  BoardChannel* board = AddBoardChannel();
  ASSERT_NE(board, nullptr);
  board->SetPlaying(true);
  // The same command object is used again and still holds false from the memory channel, so the
  // handler must actively set it back to true.
  view->OnUpdateLiveRendering(&live);
  EXPECT_TRUE(live.enabled);
  view->SetChannelSwitching(true);
  view->OnUpdateLiveRendering(&live);
  EXPECT_FALSE(live.enabled);
  view->SetChannelSwitching(false);
  board->SetPlaying(false);

  // Without a channel both are off.
  document->GetChannelManager()->SwitchCurrentChannel(9);
  // No channel has number 9 here, so the view is left without a current one and both handlers must
  // cope with that.
  view->OnUpdateLiveRendering(&live);
  view->OnUpdateTransfer(&transfer);
  EXPECT_FALSE(live.enabled);
  EXPECT_EQ(live.check, 0);
  EXPECT_FALSE(transfer.enabled);
}

TEST_F(TransferTest, TheFrameBufferToolbarShowsPressedImagesWhereItHasThem) {
  CreateCanvas();
  output.mainFrame = true;
  view->SetFrameBufferToolbarButton(40053, true);  // button 1 has no pressed image
  EXPECT_EQ(output.toolbarChanges, 0);
  const int before = window->invalidations;
  // Command 1544 drives button 0 and command 3403 drives button 6. The change counter rises for
  // 1544 on, 3403 on and 1544 off, which makes 3; the repeated request and the unknown id 12345
  // add nothing.
  view->SetFrameBufferToolbarButton(1544, true);
  EXPECT_EQ(output.toolbarImages[0], 7);
  EXPECT_EQ(output.toolbarChanges, 1);
  EXPECT_GT(window->invalidations, before);
  view->SetFrameBufferToolbarButton(1544, true);  // already shown
  EXPECT_EQ(output.toolbarChanges, 1);
  view->SetFrameBufferToolbarButton(3403, true);
  EXPECT_EQ(output.toolbarImages[6], 11);
  view->SetFrameBufferToolbarButton(1544, false);
  EXPECT_EQ(output.toolbarImages[0], 0);
  view->SetFrameBufferToolbarButton(12345, true);
  EXPECT_EQ(output.toolbarChanges, 3);
  // Without a main frame the request is dropped, so button 0 keeps image 0 instead of changing to
  // 7.
  output.mainFrame = false;
  view->SetFrameBufferToolbarButton(1544, true);
  EXPECT_EQ(output.toolbarImages[0], 0);
}

TEST_F(TransferTest, RestartingABoardAnimationClearsTheOutputStartedFlag) {
  InitialUpdate();
  view->SetOutputStarted(true);
  view->RestartBoardAnimation();  // the memory channel has no board context
  EXPECT_TRUE(view->IsOutputStarted());
  BoardChannel* board = AddBoardChannel();
  ASSERT_NE(board, nullptr);
  view->RestartBoardAnimation();
  EXPECT_FALSE(view->IsOutputStarted());
}

TEST_F(TransferTest, TheCaptureTargetIsKeptWhileItFits) {
  CreateCanvas();
  ASSERT_TRUE(GLExtensions().framebufferObject);
  ASSERT_TRUE(view->MakeContextCurrent(true));
  ASSERT_TRUE(view->PrepareCaptureTarget(SIZE{64, 48}, false, 0));
  CFrameBufferObject* first = view->GetCaptureTarget();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->HasSize(SIZE{64, 48}));
  EXPECT_TRUE(view->PrepareCaptureTarget(SIZE{64, 48}, false, 0));
  EXPECT_EQ(view->GetCaptureTarget(), first);
  // The size still fits, but the depth format differs, so the target has to change. From here on
  // the properties are checked and not the pointer, as a new object could be given the address of
  // a freed one.
  ASSERT_TRUE(view->PrepareCaptureTarget(SIZE{64, 48}, false, kFboDepth16));
  EXPECT_TRUE(view->GetCaptureTarget()->HasDepthFormat(kFboDepth16));
  ASSERT_TRUE(view->PrepareCaptureTarget(SIZE{32, 32}, false, kFboDepth16));
  EXPECT_TRUE(view->GetCaptureTarget()->HasSize(SIZE{32, 32}));
  ASSERT_TRUE(view->PrepareCaptureTarget(SIZE{32, 32}, true, kFboDepth16));
  EXPECT_TRUE(view->GetCaptureTarget()->IsValid());
  view->MakeContextCurrent(false);
}

TEST_F(TransferTest, WithoutTheContextCurrentTheCaptureTargetIsOnlyKeptOrDiscarded) {
  CreateCanvas();
  ASSERT_FALSE(view->IsContextCurrent());
  EXPECT_FALSE(view->PrepareCaptureTarget(SIZE{64, 48}, false, 0));
  EXPECT_EQ(view->GetCaptureTarget(), nullptr);
  EXPECT_FALSE(view->IsContextCurrent());

  ASSERT_TRUE(view->MakeContextCurrent(true));
  ASSERT_TRUE(view->PrepareCaptureTarget(SIZE{64, 48}, false, 0));
  view->MakeContextCurrent(false);
  EXPECT_TRUE(view->PrepareCaptureTarget(SIZE{64, 48}, false, 0)) << "a fitting object is kept";
  // A call that returns false can still change state: the 64 by 48 object is released because it
  // does not fit 80 by 60, and no new one can be made without the context. Callers must not hold
  // on to the old pointer.
  EXPECT_FALSE(view->PrepareCaptureTarget(SIZE{80, 60}, false, 0)) << "an unfit one is only discarded";
  EXPECT_EQ(view->GetCaptureTarget(), nullptr);
  EXPECT_FALSE(view->IsContextCurrent());
}

TEST_F(TransferTest, AChannelTakesItsOwnCaptureTarget) {
  CreateCanvas();
  ASSERT_TRUE(view->MakeContextCurrent(true));
  // The call goes through the channel's interface, which passes width and height as separate
  // integers; 100 and 50 must arrive in that order.
  IChannelView* asChannelView = view.get();
  EXPECT_TRUE(asChannelView->PrepareCaptureTarget(100, 50));
  ASSERT_NE(view->GetCaptureTarget(), nullptr);
  EXPECT_TRUE(view->GetCaptureTarget()->HasSize(SIZE{100, 50}));
  view->MakeContextCurrent(false);
}

// One row of the channel choice table. The facts are filled in by position, so adding or
// reordering a field in InitialChannelFacts silently shifts the values in the rows.
struct PickCase {
  const char* name;
  CMfcglView::InitialChannelFacts facts;
  // Negative values are not channel numbers: -1 keeps the current channel and -2 means none.
  int32_t chosen;
};

TEST(TransferRulesTest, TheInitialChannelFollowsTheBoards) {
  using Facts = CMfcglView::InitialChannelFacts;
  const std::vector<PickCase> cases{
      {"several channels with a board context: the current one again", Facts{3, true, 2, false, false, 0}, -1},
      {"only channel 0 with a context: none", Facts{0, true, 0, false, false, 0}, -2},
      {"channel 0 a back-end without context", Facts{0, false, 0, true, false, 0}, 0},
      {"channel 1 a back-end without context", Facts{1, false, 0, false, true, 0}, 1},
      {"channel 1 a back-end with context: the context's output", Facts{1, true, 3, false, true, 0}, 3},
      {"one board channel with context", Facts{1, true, 1, false, false, 0}, 1},
      {"no context: the first board found", Facts{2, false, 0, false, false, 2}, 2},
      {"no board at all", Facts{2, false, 0, false, false, 0}, 0},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the row's name identifies the
  // failing case.
  for (const PickCase& c : cases) EXPECT_EQ(CMfcglView::PickInitialChannel(c.facts), c.chosen) << c.name;
}

TEST_F(TransferTest, ANewCanvasShowsTheMemoryChannelWithItsOffscreenContext) {
  InitialUpdate();
  EXPECT_EQ(document->GetChannelManager()->GetCurrentChannelNumber(), 1);
  EXPECT_NE(memory->GetNonDisplayContext(false), nullptr);
  EXPECT_EQ(output.warmUps, 1);
}

// A plug-in with an "OnCommand" method that answers with a fixed handled value.
class AnsweringPlugin : public ICanvasCommandPlugin {
public:
  explicit AnsweringPlugin(int32_t answer, bool hasMethod = true) : answer(answer), hasMethod(hasMethod) {}
  bool HasOnCommand() const override { return hasMethod; }
  // The verdict travels through handled, not through the return value 17, which is there to show
  // that the canvas does not mistake it for one. Each plug-in must find handled at 0, so the
  // caller has to reset it after an earlier plug-in wrote 2.
  int32_t OnCommand(const std::string& name, int32_t* handled) override {
    names.push_back(name);
    EXPECT_EQ(*handled, 0);
    *handled = answer;
    return 17;
  }
  int32_t answer;
  bool hasMethod;
  std::vector<std::string> names;
};

TEST_F(TransferTest, APluginThatTakesACommandReplacesTheCanvasHandler) {
  InitialUpdate();
  Record();
  AnsweringPlugin noMethod(1, false), declines(2), takes(1), never(1);
  // The order matters: one without the method is passed over, one that answers 2 is asked but does
  // not stop the search, one that answers 1 ends it, and the last must not be asked.
  host.plugins = {&noMethod, &declines, &takes, &never};
  EXPECT_TRUE(view->OnCmdMsg(CMfcglView::kCmdTransfer, CN_COMMAND, nullptr));
  EXPECT_TRUE(output.sceneWindows.empty());
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(noMethod.names.empty());
  EXPECT_EQ(declines.names, std::vector<std::string>{"Quon Transfer"});
  EXPECT_EQ(takes.names, std::vector<std::string>{"Quon Transfer"});
  EXPECT_TRUE(never.names.empty());

  // Update queries never reach the plug-ins.
  CMfcglView::CCmdUI query{CMfcglView::kCmdTransfer};
  EXPECT_TRUE(view->OnCmdMsg(CMfcglView::kCmdTransfer, CN_UPDATE_COMMAND_UI, &query));
  EXPECT_TRUE(query.enabled);
  EXPECT_EQ(takes.names.size(), 1u);

  // Handled set to 2 is no answer: the canvas runs its own handler.
  host.plugins = {&declines};
  EXPECT_TRUE(view->OnCmdMsg(CMfcglView::kCmdTransfer, CN_COMMAND, nullptr));
  EXPECT_EQ(Lines(), std::vector<std::string>{kTransferLine});
}

TEST_F(TransferTest, TheClipControlPanelGoesToTheApplicationAndUnnamedCommandsSkipThePlugins) {
  InitialUpdate();
  AnsweringPlugin takes(1);
  host.plugins = {&takes};
  std::vector<std::pair<UINT, int>> routed;
  // Stands in for the application's command routing and notes each id with its code, so the test
  // can tell the command from its update query.
  host.application = [&](UINT id, int code, CCmdUI*) {
    routed.emplace_back(id, code);
    return true;
  };
  CMfcglView::CCmdUI query{CMfcglView::kCmdClipControlPanel};
  EXPECT_TRUE(view->OnCmdMsg(CMfcglView::kCmdClipControlPanel, CN_COMMAND, nullptr));
  EXPECT_TRUE(view->OnCmdMsg(CMfcglView::kCmdClipControlPanel, CN_UPDATE_COMMAND_UI, &query));
  EXPECT_EQ(routed, (std::vector<std::pair<UINT, int>>{{33160, CN_COMMAND}, {33160, CN_UPDATE_COMMAND_UI}}));
  EXPECT_TRUE(takes.names.empty());
  // An id the canvas has no name and no handler for reaches nobody.
  EXPECT_FALSE(view->OnCmdMsg(65000, CN_COMMAND, nullptr));
  EXPECT_TRUE(takes.names.empty());
}

TEST_F(TransferTest, BeforeTheFirstUpdateNoCommandIsOffered) {
  AnsweringPlugin takes(1);
  host.plugins = {&takes};
  // InitialUpdate is left out on purpose here, so even a plug-in that would take the command must
  // not be asked.
  EXPECT_FALSE(view->OfferCommandToPlugins(CMfcglView::kCmdTransfer));
  EXPECT_TRUE(takes.names.empty());
}

}  // namespace
}  // namespace kesto::canvas_testing

namespace kesto::canvas_testing {
namespace {

// Gives an empty string when the key cannot be opened, which the test reads as nothing stored. The
// key is closed only if it was opened.
std::string StoredDefaultCutIn() {
  HKEY key = nullptr;
  std::string value;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects", &key) == LONG(ERROR_SUCCESS)) {
    RegGetString(key, "EFFECT IN", &value);
    RegCloseKey(key);
  }
  return value;
}

TEST_F(TransferTest, TheDefaultEffectDialogRunsOnBackEndsOnlyAndOkStoresTheTransitions) {
  InitialUpdate();
  CFrameBuffer* backEnd = view->GetCurrentFrameBuffer();
  ASSERT_NE(backEnd, nullptr);
  ASSERT_TRUE(CMfcglView::IsBackEndChannel(backEnd));

  // Cancel: shown on the current channel, nothing stored.
  EXPECT_TRUE(view->OnCmdMsg(CMfcglView::kCmdDefaultEffect, CN_COMMAND, nullptr));
  EXPECT_EQ(host.cutEffectDialogs, std::vector<CFrameBuffer*>{backEnd});
  EXPECT_EQ(StoredDefaultCutIn(), "");

  host.cutEffectDialogOk = true;
  EXPECT_TRUE(view->OnCmdMsg(CMfcglView::kCmdDefaultEffect, CN_COMMAND, nullptr));
  EXPECT_EQ(host.cutEffectDialogs.size(), 2u);
  EXPECT_EQ(StoredDefaultCutIn(), "None");

  // A board output is no back-end: the command does nothing there.
  BoardChannel* board = AddBoardChannel();
  ASSERT_NE(board, nullptr);
  ASSERT_FALSE(CMfcglView::IsBackEndChannel(board));
  // The dialog would still answer OK, so an unchanged count of 2 shows that it was not opened for
  // the board at all.
  view->OnCmdMsg(CMfcglView::kCmdDefaultEffect, CN_COMMAND, nullptr);
  EXPECT_EQ(host.cutEffectDialogs.size(), 2u);
}

// The channel's transitions as far as Default Effect records them.
class MacroLineCuts : public ICutTransitions {
public:
  ICutEffect* GetCutIn() override { return nullptr; }
  ICutEffect* GetCutOut() override { return nullptr; }
  ICutEffect* GetTakeCutOut(CSceneElements&) override { return nullptr; }
  int32_t GetFrameCount(ICutEffect&) override { return 0; }
  bool IsSetUp(ICutEffect&) override { return true; }
  void Setup(ICutEffect&) override {}
  void BindTarget(bool) override {}
  void RenderFrame(ICutEffect&, int32_t, int32_t, bool) override {}
  // An empty list means that this side has no transition. Only the outgoing side can be switched
  // off, and each block is two lines long, so recording both sides gives four.
  std::vector<std::string> DefaultMacroLines(bool out) const override {
    if (out && !hasOut) return {};
    return {out ? "With outgoing" : "With incoming", "End With"};
  }
  bool hasOut = true;
};

// Stores each line it is handed without looking at the recording flag, so holding lines back while
// not recording is up to the caller.
class LineRecorder : public IMacroRecorder {
public:
  bool IsMacroRecording() const override { return recording; }
  void RecordMacroLine(const std::string& line) override { lines.push_back(line); }
  bool recording = false;
  std::vector<std::string> lines;
};

TEST_F(TransferTest, DefaultEffectRecordsTheOutgoingThenTheIncomingTransitionWhileRecording) {
  InitialUpdate();
  CFrameBuffer* backEnd = view->GetCurrentFrameBuffer();
  ASSERT_NE(backEnd, nullptr);
  ICutTransitions* own = backEnd->GetCutTransitions();
  MacroLineCuts cuts;
  // The channel and the recorder hook now point at locals of this test, so both must be reset
  // before it returns. A failing ASSERT after this point would skip that reset, which is why the
  // checks below use EXPECT.
  backEnd->SetCutTransitions(&cuts);
  LineRecorder recorder;
  SetMacroRecorder(&recorder);

  view->OnCmdMsg(CMfcglView::kCmdDefaultEffect, CN_COMMAND, nullptr);
  EXPECT_TRUE(recorder.lines.empty());  // not recording
  recorder.recording = true;
  host.cutEffectDialogOk = true;
  view->OnCmdMsg(CMfcglView::kCmdDefaultEffect, CN_COMMAND, nullptr);
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"With outgoing", "End With", "With incoming", "End With"}));
  // A side without transition has no block.
  recorder.lines.clear();
  cuts.hasOut = false;
  view->OnCmdMsg(CMfcglView::kCmdDefaultEffect, CN_COMMAND, nullptr);
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"With incoming", "End With"}));

  SetMacroRecorder(nullptr);
  backEnd->SetCutTransitions(own);
}

}  // namespace
}  // namespace kesto::canvas_testing
