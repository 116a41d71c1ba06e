// The clock render thread and the streamed board animation on the emulated Quon board: when passes
// run, what each pass hands the board, the empty layer after the last clock is hidden, holds, and the
// chunks of a stream against the board's field clock, which the test advances.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "animation/BoardAnimation.h"
#include "animation/ClockTimerMgr.h"
#include "animation/StreamAnimation.h"
#include "gl_resources/contexts/BoardServices.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "outside/quon/QuonEmulator.h"
#include "platform/Prompt.h"
#include "platform/testing/EglFixture.h"
#include "platform/testing/WaitUntil.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBuffer.h"
#include "render_device/QuonGL.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

namespace emu = quon_emulator;
using kesto::testing::WaitUntil;

// Describes a single channel, number 0, at 29.97 frames per second. Making a channel current
// succeeds each time, so no pass is held up by it.
class ClockThreadManager : public IChannelManager {
public:
  int32_t GetCurrentChannelNumber() const override { return 0; }
  int32_t GetHighestChannelNumber() const override { return 0; }
  float GetFrameRate() const override { return 29.97f; }
  bool MakeCurrentChannel(CFrameBuffer*, bool) override { return true; }
};

// Counts since the journal was last cleared, which MakeChannel does after the board context has
// been set up.
size_t PlayCount() { return emu::JournalOf("vlmAnimPlay").size(); }

// Pair bytes of every AnimAddFields call, in order.
std::vector<std::vector<VlmPair>> SentBatches() {
  std::vector<std::vector<VlmPair>> batches;
  for (const emu::Call& call : emu::JournalOf("vlmAnimAddFields")) {
    // One entry is made for every call, even one without bytes, so the number of batches equals
    // the number of calls. The bytes are copied because the journal keeps them raw, and the copy
    // is skipped when empty since memcpy must not be given a null pointer.
    std::vector<VlmPair> pairs(call.bytes.size() / sizeof(VlmPair));
    if (!pairs.empty()) std::memcpy(pairs.data(), call.bytes.data(), pairs.size() * sizeof(VlmPair));
    batches.push_back(std::move(pairs));
  }
  return batches;
}

// Gives each test an emulated board, a device file in a temporary folder and a way to make a board
// channel. The channel is made by the test itself, because some hooks have to be installed before
// it exists.
class ClockBoardTest : public kesto::testing::EglTest {
protected:
  void SetUp() override {
    EglTest::SetUp();
    emu::Reset();
    emu::SetVideoType(0);
    GL(kQuonDevice)->LoadFunctionTable();
    ASSERT_TRUE(static_cast<CQuonGL*>(GL(kQuonDevice))->Present()) << "the emulated board libraries were not loaded";
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kesto-clockboardXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    previousPattern = gl::BoardDevicePattern();
    gl::SetBoardDevicePattern((folder / "obel%d").string());
    // The pattern with %d replaced by 0 names this file, so discovery finds exactly one board, the
    // device 0 that MakeChannel asks for.
    std::ofstream(folder / "obel0") << "board";
    SetPrompt(&prompt);
    ChannelServices::SetBoardContextMaker(&maker);
  }
  void TearDown() override {
    // The channel goes first, while the context maker, the prompt and the device pattern it was
    // made with are still in place.
    channel.reset();
    InstallClockRenderThread(false);
    ChannelServices::SetBoardContextMaker(nullptr);
    SetPrompt(nullptr);
    gl::SetBoardDevicePattern(previousPattern);
    std::filesystem::remove_all(folder);
    GL(kWindowDevice);
    EglTest::TearDown();
  }
  void MakeChannel() {
    channel = std::make_unique<CFrameBuffer>(&manager);
    const int32_t devices[] = {0};
    ASSERT_TRUE(channel->InitBoard(1, devices, false));
    ASSERT_TRUE(channel->HasBoardContext());
    // The context's own set-up played board animations; this test counts its own.
    emu::ClearJournal();
  }

  std::filesystem::path folder;
  std::string previousPattern;
  ScriptedPrompt prompt;
  CQuonBoardContextMaker maker;
  ClockThreadManager manager;
  std::unique_ptr<CFrameBuffer> channel;
};

TEST_F(ClockBoardTest, AManagerWithoutChannelsIdlesAndEndsAtOnceWhenStopped) {
  auto idle = std::make_unique<CClockTimerMgr>(nullptr);
  EXPECT_EQ(idle->ChannelCount(), 0);
  EXPECT_TRUE(idle->ThreadRunning());
  idle->Signal();
  EXPECT_EQ(idle->PassCount(), 0);
  // Only the destructor is timed. Staying under the stop limit shows that the idle thread answered
  // the stop and that the wait for it did not simply run out.
  const auto start = std::chrono::steady_clock::now();
  idle.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(CClockTimerMgr::kStopLimitMs));
}

TEST_F(ClockBoardTest, BoardChannelsMakeTheirManagerAndThePlayLoopWakesIt) {
  // This has to come before the channel is made, since the channel creates its clock manager
  // during its own set-up.
  InstallClockRenderThread(true);
  MakeChannel();
  IClockManager* made = channel->GetClockManager();
  ASSERT_NE(made, nullptr);
  auto* clocks = dynamic_cast<CClockTimerMgr*>(made);
  ASSERT_NE(clocks, nullptr);
  EXPECT_EQ(clocks->ChannelCount(), 1);
  EXPECT_TRUE(channel->WakeClocks());
  ASSERT_TRUE(WaitUntil([&] { return clocks->PassCount() >= 1; }));
  EXPECT_EQ(PlayCount(), 0u) << "no clock, nothing on the board";
  // The manager goes with the board, so the pointers taken above are not used after this call.
  channel->ShutdownBoard();
  EXPECT_EQ(channel->GetClockManager(), nullptr);
}

TEST_F(ClockBoardTest, RemovingTheLastChannelEndsTheThread) {
  MakeChannel();
  // The constructor attaches the channel already. Adding it again answers true but leaves the
  // count at 1, so a single removal is enough to detach it.
  CClockTimerMgr clocks(channel.get());
  EXPECT_TRUE(clocks.ThreadRunning());
  EXPECT_FALSE(clocks.RemoveChannel(nullptr));
  EXPECT_TRUE(clocks.AddChannel(channel.get()));
  EXPECT_EQ(clocks.ChannelCount(), 1) << "a channel is attached once";
  EXPECT_TRUE(clocks.RemoveChannel(channel.get()));
  // Checked without waiting: the thread has ended by the time RemoveChannel returns. Removing the
  // channel a second time answers false.
  EXPECT_FALSE(clocks.ThreadRunning());
  EXPECT_FALSE(clocks.RemoveChannel(channel.get()));
}

TEST_F(ClockBoardTest, AHoldBlocksPassesUntilReleased) {
  MakeChannel();
  CClockTimerMgr clocks(channel.get());
  clocks.Hold(true, true);
  EXPECT_TRUE(clocks.IsHeld());
  // This wake arrives during the hold. No further Signal follows the release, yet a pass runs, so
  // a wake during a hold costs the caller nothing.
  clocks.Signal();
  EXPECT_FALSE(WaitUntil([&] { return clocks.PassCount() > 0; }, std::chrono::milliseconds(150)));
  clocks.Hold(false, true);
  EXPECT_FALSE(clocks.IsHeld());
  EXPECT_TRUE(WaitUntil([&] { return clocks.PassCount() > 0; }));
}

TEST_F(ClockBoardTest, PublishedClocksBelongToTheRenderThread) {
  MakeChannel();
  CClockTimerMgr clocks(channel.get());
  CSceneGraph scene{false, nullptr};
  scene.SetChannel(channel->GetNodeChannel());
  auto* clock = new CClockTimer(nullptr, CWindow2D::kClock);
  CNode* node = new CNode(clock, &scene, true);
  // The node is not added to the scene, only told which scene it belongs to, so the test keeps a
  // reference of its own and gives it back with Release.
  node->AddRef();
  node->SetScene(&scene);
  ChannelClockHost host;
  EXPECT_FALSE(host.HasRenderThread(*clock)) << "not yet published";
  std::shared_ptr<CClockTimerList> list = ClockTimerListOf(channel.get());
  // Publish takes ownership of the list and replaces the former one as a whole. A clock is handed
  // over by being in the list and taken back by publishing a list without it.
  list->Publish(std::make_unique<ClockNodeList>(ClockNodeList{node}));
  EXPECT_TRUE(host.HasRenderThread(*clock));
  EXPECT_TRUE(clocks.Draws(channel->GetNodeChannel(), node));
  clocks.Signal();
  // PassCount only grows, so each step waits for one more than the step before. Passes run on
  // another thread and cannot be checked straight after Signal.
  ASSERT_TRUE(WaitUntil([&] { return clocks.PassCount() >= 1; }));
  list->Publish(std::make_unique<ClockNodeList>());
  EXPECT_FALSE(host.HasRenderThread(*clock));
  clocks.Signal();
  ASSERT_TRUE(WaitUntil([&] { return clocks.PassCount() >= 2; }));

  // A deleted clock leaves the lists before its node goes, so no pass draws it afterwards.
  CClockTimer::SetHost(&host);
  list->Publish(std::make_unique<ClockNodeList>(ClockNodeList{node}));
  clocks.Signal();
  ASSERT_TRUE(WaitUntil([&] { return clocks.PassCount() >= 3; }));
  // The address is kept for comparing only, as the node is gone after Release. The host set above
  // is what lets the dying clock reach the lists, so it must be set before the release and cleared
  // before it goes out of scope.
  const CNode* gone = node;
  CNode::Release(node);
  EXPECT_FALSE(list->Holds(gone));
  clocks.Signal();
  ASSERT_TRUE(WaitUntil([&] { return clocks.PassCount() >= 4; }));
  CClockTimer::SetHost(nullptr);
}

// A clock whose text window has nothing to draw on the board (no glyphs in this headless run) puts no
// layer on an output that had none; once hidden, the pass drops the board animation.
TEST_F(ClockBoardTest, AShownClockThatDrawsNothingSendsNoLayer) {
  MakeChannel();
  CClockTimerMgr clocks(channel.get());
  CSceneGraph scene{false, nullptr};
  scene.SetChannel(channel->GetNodeChannel());
  auto* clock = new CClockTimer(nullptr, CWindow2D::kClock);
  CNode* node = new CNode(clock, &scene, true);
  node->AddRef();
  node->SetScene(&scene);
  clock->SetFlagsWord(CClockTimer::kShown);
  ASSERT_TRUE(clock->IsShown());
  ClockTimerListOf(channel.get())->Publish(std::make_unique<ClockNodeList>(ClockNodeList{node}));
  // The argument is the total number of passes so far, not how many more to wait for, so the calls
  // go up by one each time.
  auto pass = [&](int n) {
    clocks.Signal();
    ASSERT_TRUE(WaitUntil([&] { return clocks.PassCount() >= n; }));
  };
  pass(1);
  EXPECT_EQ(emu::JournalOf("vlmCreateAnimation").size(), 1u) << "a shown clock makes the board animation";
  EXPECT_EQ(PlayCount(), 0u);
  EXPECT_FALSE(ClockLayerDrawnLast(1));
  pass(2);
  EXPECT_EQ(emu::JournalOf("vlmCreateAnimation").size(), 1u) << "and reuses it";
  EXPECT_TRUE(emu::JournalOf("vlmDeleteAnimation").empty());
  clock->SetFlagsWord(0);
  pass(3);
  EXPECT_EQ(PlayCount(), 0u);
  EXPECT_EQ(emu::JournalOf("vlmDeleteAnimation").size(), 1u) << "nothing shown: the board animation is dropped";
  // No host is set in this test, so a deleted clock would not leave the list by itself. The list
  // is dropped and one more pass completes before the node is released, so no pass can still be
  // using it.
  ClockTimerListOf(channel.get())->Publish(nullptr);
  pass(4);
  CNode::Release(node);
}

// The interface publishes lists, holds and wakes while the render thread runs its passes (the case the
// thread-sanitizer build watches).
TEST_F(ClockBoardTest, InterfaceEditsWhileThePassesRun) {
  MakeChannel();
  CClockTimerMgr clocks(channel.get());
  CSceneGraph scene{false, nullptr};
  scene.SetChannel(channel->GetNodeChannel());
  std::vector<CNode*> nodes;
  for (int i = 0; i < 4; ++i) {
    auto* clock = new CClockTimer(nullptr, CWindow2D::kClock);
    CNode* node = new CNode(clock, &scene, true);
    node->AddRef();
    node->SetScene(&scene);
    clock->SetFlagsWord(CClockTimer::kShown);
    nodes.push_back(node);
  }
  std::shared_ptr<CClockTimerList> list = ClockTimerListOf(channel.get());
  std::atomic<bool> editing{true};
  // Wakes come without a break, so passes overlap the edits made below on the main thread.
  std::thread wakes([&] {
    while (editing.load()) clocks.Signal();
  });
  ChannelClockHost host;
  for (int round = 0; round < 200; ++round) {
    // The length goes through 0, 1, 2, 3, 4 and starts again: round 4 publishes all four nodes,
    // round 5 none. The first node is therefore with the render thread exactly when round % 5 is
    // above 0.
    auto published = std::make_unique<ClockNodeList>(nodes.begin(), nodes.begin() + round % 5);
    list->Publish(std::move(published));
    // Rounds 0, 7, 14 and so on put a hold between two lists and release it at once, so holds also
    // meet running passes.
    if (round % 7 == 0) {
      clocks.Hold(true, true);
      clocks.Hold(false, true);
    }
    EXPECT_EQ(host.HasRenderThread(*CClockTimer::AsClockTimer(nodes[0])), round % 5 > 0);
  }
  editing.store(false);
  // The waking thread uses clocks through a reference, so it must be finished before clocks is
  // destroyed. After the join the pass count can be compared with a fixed starting value.
  wakes.join();
  const int before = clocks.PassCount();
  clocks.Signal();
  EXPECT_TRUE(WaitUntil([&] { return clocks.PassCount() > before; }));
  // The list is emptied and further passes are waited for before the nodes are released, as no
  // host takes them out of the list.
  list->Publish(nullptr);
  clocks.Signal();
  EXPECT_TRUE(WaitUntil([&] { return clocks.PassCount() > before + 1; }));
  for (CNode* node : nodes) CNode::Release(node);
}

// A clock of the scene the channel shows hands itself to the render thread at its first change; the
// channel's clock refresh takes the clocks over at once; another scene's clocks leave with their scene.
TEST_F(ClockBoardTest, OnAirClocksGoToTheRenderThreadAtTheirFirstChange) {
  MakeChannel();
  CClockTimerMgr clocks(channel.get());
  ASSERT_TRUE(channel->CreateNewScene(false, nullptr, true));
  CSceneGraph* shown = channel->GetSceneGraph();
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(channel->GetOutputActiveScene(), nullptr);
  auto* clock = new CClockTimer(nullptr, CWindow2D::kClock);
  CNode* node = new CNode(clock, shown, true);
  node->SetName("Clock 1");
  shown->AddNode(node, nullptr, -1, false);
  CSceneGraph elsewhere{false, nullptr};
  elsewhere.SetChannel(channel->GetNodeChannel());
  auto* other = new CClockTimer(nullptr, CWindow2D::kClock);
  CNode* otherNode = new CNode(other, &elsewhere, true);
  // This clock is tied to a scene the channel does not show. It is there to prove that being awake
  // is not enough to be handed over.
  otherNode->AddRef();
  otherNode->SetScene(&elsewhere);

  ChannelClockHost host;
  CClockTimer::SetHost(&host);  // a deleted clock leaves the lists
  // Passes before the change publish what the channel shows (its clock) as the scene is new to them.
  clocks.Signal();
  ASSERT_TRUE(WaitUntil([&] { return clocks.PassCount() >= 1; }));
  EXPECT_TRUE(host.HasRenderThread(*clock)) << "a scene new on the channel hands its clocks over";
  EXPECT_FALSE(host.HasRenderThread(*other));
  // Takes the clock back by hand, so that a later handover can be told from the one the first pass
  // made.
  ClockTimerListOf(channel.get())->Publish(std::make_unique<ClockNodeList>());
  EXPECT_FALSE(host.HasRenderThread(*clock));
  host.WakeRenderThread(*other);  // not on the channel: nothing changes hands
  // The pass really ran, and it did not publish the shown clock again because the scene is no
  // longer new to the channel.
  ASSERT_TRUE(WaitUntil([&] { return clocks.PassCount() >= 2; }));
  EXPECT_FALSE(host.HasRenderThread(*clock));
  EXPECT_FALSE(host.HasRenderThread(*other));
  host.WakeRenderThread(*clock);
  ASSERT_TRUE(WaitUntil([&] { return host.HasRenderThread(*clock); })) << "the first change hands the clock over";

  // The list is emptied once more, then checked directly after the refresh. No wait is needed, as
  // the handover is done before RefreshDialog returns.
  ClockTimerListOf(channel.get())->Publish(std::make_unique<ClockNodeList>());
  clocks.RefreshDialog(false);
  EXPECT_TRUE(host.HasRenderThread(*clock)) << "the refresh takes the clocks over at once";

  // The channel shows another scene: the next pass lets the old one's clock go.
  const int before = clocks.PassCount();
  ASSERT_TRUE(channel->CreateNewScene(false, nullptr, true));
  ASSERT_NE(channel->GetSceneGraph(), shown);
  clocks.Signal();
  // The node belonged to the scene just replaced, so it is only looked up by address here. Both
  // conditions are needed: a new pass has run and the list has let the clock go.
  EXPECT_TRUE(WaitUntil([&] { return clocks.PassCount() > before && ClockTimerListOf(channel.get())->Holds(node) == false; }));
  CNode::Release(otherNode);
  CClockTimer::SetHost(nullptr);
}

// The board context fills its buffers with a field animation of its own; the wait steps the board one
// field at a time and is bounded.
TEST_F(ClockBoardTest, BoardContextsFillTheirBuffersWithFieldAnimations) {
  // Installed before the channel is made, so that the fills during the context's own set-up use it
  // too.
  InstallBoardFillAnimation(true);
  MakeChannel();
  CQuonGLContext* context = channel->GetBoardContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(context->MakeCurrent(true));  // making it current fills the buffers too
  // The set-up and MakeCurrent have already filled the buffers. Clearing here makes the counts
  // below belong to the one explicit fill: one animation made, played and deleted.
  emu::ClearJournal();
  const uint64_t fieldsBefore = emu::FieldClock();
  ASSERT_TRUE(context->FillBoardBuffers(1, 4));
  EXPECT_EQ(emu::JournalOf("vlmCreateAnimation").size(), 1u);
  EXPECT_EQ(PlayCount(), 1u) << "the fill played on the board";
  const std::vector<std::vector<VlmPair>> sent = SentBatches();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_GE(sent[0].size(), 1u);
  EXPECT_EQ(sent[0][0].key, 4u) << "the buffer it fills";
  EXPECT_EQ(emu::JournalOf("vlmDeleteAnimation").size(), 1u) << "released after the run";
  EXPECT_GT(emu::FieldClock(), fieldsBefore) << "the wait stepped the board's fields";

  // Standing alone: a run of two fields ends within the bound.
  std::unique_ptr<IBoardFieldAnimation> made = gl::MakeBoardAnimation(1, 1);
  auto* fill = dynamic_cast<CBoardFillAnimation*>(made.get());
  ASSERT_NE(fill, nullptr);
  CGL* board = GL(kQuonDevice);
  ASSERT_TRUE(fill->Create(1, 1, nullptr));
  // An empty display list is enough, since this part is about the run and its wait, not about what
  // is drawn.
  const GLuint list = board->GenLists(1);
  board->NewList(list, GL_COMPILE);
  board->EndList();
  const BoardFieldPair pair{1, list};
  ASSERT_TRUE(fill->AddField(1, &pair, board, true));
  fill->ClearChain(-1);
  ASSERT_TRUE(fill->Start(board));
  // The time limit is the largest unsigned value, so the wait has to be ended by the field count.
  // For two fields the bound is 4 * 2 + 8 = 16 steps.
  EXPECT_TRUE(fill->WaitUntilDone(unsigned(-1)));
  EXPECT_GT(fill->WaitedFields(), 0);
  EXPECT_LE(fill->WaitedFields(), 4 * fill->Animation().FieldCount() + 8);
  // The animation refers to the display list through its pair, so it is destroyed before the list.
  made.reset();
  board->DeleteLists(list, 1);
  context->MakeCurrent(false);
  InstallBoardFillAnimation(false);
  EXPECT_EQ(gl::MakeBoardAnimation(1, 1), nullptr);
}

TEST(StreamAnimationChunks, SizeFromThePreferenceInterlaceAndOutputs) {
  // The preference counts frames. Interlace doubles it, 30 to 60 and 7 to 14, and the result is
  // rounded up to a multiple of the outputs, so 30 with four outputs gives 32. A preference of 0
  // falls back to 30.
  struct Case {
    int preference;
    bool interlaced;
    int outputs;
    int chunk;
  } cases[] = {{30, true, 4, 60}, {30, false, 4, 32}, {30, false, 1, 30}, {0, false, 1, 30}, {7, true, 2, 14}};
  // Static, so the lambda can read it without a capture while the loop changes it from case to
  // case.
  static int s_preference = 30;
  SetAnimationPreferenceReader([](const char* name, int fallback) {
    return std::strcmp(name, "DEFAULTSTREAMSIZE") == 0 ? s_preference : fallback;
  });
  for (const Case& c : cases) {
    s_preference = c.preference;
    CStreamAnimation stream(29.97f, c.interlaced, 2, c.outputs, nullptr);
    EXPECT_EQ(stream.ChunkSize(), c.chunk) << c.preference << " " << c.interlaced << " " << c.outputs;
  }
  SetAnimationPreferenceReader(nullptr);
}

TEST_F(ClockBoardTest, StreamPadsChunksKeepsTwoQueuedAndReclaimsInOrder) {
  MakeChannel();
  CQuonGLContext* context = channel->GetBoardContext();
  CGL* board = GL(kQuonDevice);
  ASSERT_TRUE(board->MakeCurrent(context->GetContextHandle(), nullptr));
  static int s_size = 4;
  // The reader is installed before the stream is made and answers 4 whatever name is asked for,
  // which gives chunks of four fields.
  SetAnimationPreferenceReader([](const char*, int) { return s_size; });
  {
    CStreamAnimation stream(29.97f, false, 2, 1, board);
    ASSERT_EQ(stream.ChunkSize(), 4);
    auto addField = [&] {
      const uint32_t a = stream.ListIdFor(1, board), b = stream.ListIdFor(2, board);
      ASSERT_NE(a, 0u);
      const VlmPair pairs[] = {{1, a}, {2, b}};
      ASSERT_TRUE(stream.AddFields(2, pairs, board));
    };
    // Eight fields fill two chunks of four. The board's field clock has not been moved, so both
    // are still queued and the feeding did not have to wait.
    for (int i = 0; i < 8; ++i) addField();
    EXPECT_EQ(stream.QueueDepth(), 2u) << "two full chunks on the board";
    CVlmAnimation* first = nullptr;
    EXPECT_EQ(PlayCount(), 2u);
    const auto plays = emu::JournalOf("vlmAnimPlay");
    uint32_t words[13];
    std::memcpy(words, plays[1].bytes.data(), sizeof words);
    EXPECT_EQ(words[2] & CVlmAnimation::kChainFlag, CVlmAnimation::kChainFlag) << "the second chunk follows the first";
    (void)first;

    // The third chunk waits until the board has played the first.
    std::atomic<bool> third{false};
    // The feeding goes to a thread of its own because it will block, and only the main thread
    // moves the field clock that lets it go on. The context is made current there too, for the
    // board calls it makes.
    std::thread feeder([&] {
      ASSERT_TRUE(board->MakeCurrent(context->GetContextHandle(), nullptr));
      for (int i = 0; i < 3; ++i) addField();
      ASSERT_TRUE(stream.Play(board)) << "the last chunk, padded";
      third.store(true);
      board->MakeCurrent(nullptr, nullptr);
    });
    // The queue is full and no field passes during this wait, so the feeder cannot finish. The
    // next wait moves the board one field at each try until it does.
    EXPECT_FALSE(WaitUntil([&] { return third.load(); }, std::chrono::milliseconds(100)));
    EXPECT_TRUE(WaitUntil([&] {
      emu::AdvanceFields(1);
      return third.load();
    }));
    feeder.join();
    EXPECT_LE(stream.QueueDepth(), 2u);
    const auto batches = SentBatches();
    ASSERT_EQ(batches.size(), 3u);
    // Three fields were added and Play fills the fourth: 4 fields with 2 pairs each are 8 pairs.
    EXPECT_EQ(batches[2].size(), 8u) << "three fields padded to four, two pairs each";
    EXPECT_EQ(emu::JournalOf("AnimationEnded").size() >= 1, true);
    // The board is stepped until the stream has nothing left to play, before the stream goes out
    // of scope.
    EXPECT_TRUE(WaitUntil([&] {
      emu::AdvanceFields(1);
      return stream.Wait(0);
    }));
  }
  SetAnimationPreferenceReader(nullptr);
  board->MakeCurrent(nullptr, nullptr);
}

TEST_F(ClockBoardTest, AStopEndsTheWaitForTheBoard) {
  MakeChannel();
  CGL* board = GL(kQuonDevice);
  ASSERT_TRUE(board->MakeCurrent(channel->GetBoardContext()->GetContextHandle(), nullptr));
  SetAnimationPreferenceReader([](const char*, int) { return 2; });
  // An automatic event: a successful wait resets it. The stream therefore must not use up the
  // signal for good when it notices the stop, which the wait on the same event checks below.
  HANDLE stop = CreateEventA(nullptr, FALSE, TRUE, nullptr);  // already signalled: the owner is stopping
  {
    CStreamAnimation stream(29.97f, false, 1, 1, board);
    stream.SetStopEvent(stop);
    bool added = true;
    // Chunks hold two fields, so four fields fill the two queue places. The board is never stepped
    // here, so without the stop the third chunk would wait for good; six rounds are enough to
    // reach it.
    for (int i = 0; i < 6 && added; ++i) {
      const VlmPair pair{1, stream.ListIdFor(1, board)};
      added = stream.AddFields(1, &pair, board);
    }
    EXPECT_FALSE(added) << "the third chunk would wait for the board";
    EXPECT_TRUE(stream.Stopped());
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0) << "the stop stays visible to its owner";
    // Once stopped, the stream refuses further fields at once.
    const VlmPair pair{1, 1};
    EXPECT_FALSE(stream.AddFields(1, &pair, board));
  }
  // The stream was given this handle, so it is closed only after the stream's block has ended.
  CloseHandle(stop);
  SetAnimationPreferenceReader(nullptr);
  board->MakeCurrent(nullptr, nullptr);
}

}  // namespace
}  // namespace kesto
