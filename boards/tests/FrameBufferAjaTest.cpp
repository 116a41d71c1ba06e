// The AJA output channel on emulated Xena boards: the channel found by board discovery plays the
// road's message into the board's AutoCirculate ring, stills go to the last two frame buffers, the
// output frame starts black, two AJA channels swap boards, the sink callback follows the board with
// the timeline and raises one stream error past the dropped-frame threshold, and the board settings
// (formats, rates, genlock, options, capture) act on the board's registers.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <cstring>

#include "boards/BoardChannels.h"
#include "boards/aja/AjaBoardDiscovery.h"
#include "boards/aja/FrameBufferAja.h"
#include "boards/tests/AjaFixture.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/BoardDiscovery.h"
#include "playout/FrameBufferMgr.h"
#include "playout/FrameReadback.h"
#include "playout/PlayThread.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "render_device/DrawnArea.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

using channel_testing::PutQuadScene;
using ntv2_emulator::Register;

constexpr uint32_t kBlue = 0x0000FF;  // the quad's colour as RGB; as BGRA bytes read as a word, too

// Copying the four BGRA bytes into a word gives 0xAARRGGBB on a little-endian machine, and the
// mask drops the alpha, so the bytes FF 00 00 FF come back as 0x0000FF. A point outside the frame
// gives 0xDEADBEEF. Its top byte is set, so it cannot equal a masked colour, and an empty or
// smaller frame fails a comparison instead of being read past its end.
uint32_t Rgb(const ntv2_emulator::Frame& frame, int x, int y) {
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0xDEADBEEF;
  uint32_t pixel = 0;
  std::memcpy(&pixel, &frame.bgra[(size_t(y) * size_t(frame.width) + size_t(x)) * 4], 4);
  return pixel & 0xFFFFFFu;
}

// The fakes are members, so the pointers handed to the manager stay good as long as the host does.
// Tests read the results straight from `frame`, such as the splash texts and the stream errors.
class AjaHost : public IChannelManagerHost {
public:
  IChannelView* GetCanvasView() override { return &view; }
  IChannelMainFrame* GetMainFrame() override { return &frame; }
  channel_testing::FakeCanvasView view{64, 64};
  channel_testing::FakeMainFrame frame;
};

// Both questions are passed on to the real CAjaBoardDiscovery, so what the manager learns about
// the boards comes from the emulated kit and not from answers written into the test.
class AjaDiscovery : public IBoardDiscoveryHost {
public:
  int32_t GetAjaBoardCount() override { return aja.GetAjaBoardCount(); }
  bool QueryAjaBoard(int32_t index, uint32_t* identity) override { return aja.QueryAjaBoard(index, identity); }
  CAjaBoardDiscovery aja;
};

// Offers two ways to a channel: Discover() goes through the manager and the board factory, while
// Own() builds a channel directly on a given board with a fake manager. The first suits tests of
// the whole path, the second suits tests that set the board index or drive the channel's parts by
// hand.
class FrameBufferAjaTest : public AjaFixture {
protected:
  void SetUp() override {
    AjaFixture::SetUp();
    SetPrompt(&prompt);
    ASSERT_TRUE(channel_testing::DiscoverGL());
  }
  void TearDown() override {
    // The channels go first, while the GL contexts, the prompt and the emulated boards they may
    // still use exist. The rest is then undone in the reverse order of SetUp.
    own.clear();
    manager.reset();
    channels.reset();
    channel_testing::ReleaseContexts();
    SetPrompt(nullptr);
    AjaFixture::TearDown();
  }

  // The board's channel as the program finds it: discovery over the AJA kit, the factory making kind 4.
  CFrameBufferAja* Discover() {
    // The old manager and its channels go before the factory is replaced. The assignment on the
    // next line builds the new BoardChannels before it destroys the old one, so a test that
    // discovers twice must reset `channels` itself beforehand, as FramesReadOnlyWhereTheyChanged
    // does.
    manager.reset();
    channels = std::make_unique<BoardChannels>();
    manager = std::make_unique<CFrameBufferMgr>(&host, &discovery);
    manager->DiscoverBoards();
    // The highest number is itself a channel number, hence the <=. The cast turns an empty number
    // or a channel of another kind into null, and the search goes on. The returned pointer is not
    // owned by the caller and must not be used after the manager is reset.
    for (int32_t n = 0; n <= manager->GetHighestChannelNumber(); ++n)
      if (auto* aja = dynamic_cast<CFrameBufferAja*>(manager->GetChannel(n).get())) return aja;
    return nullptr;
  }
  // A channel of its own on the board.
  template <class Channel = CFrameBufferAja>
  Channel* Own(int32_t board) {
    // The canvas has to be in the fake manager before the channel is built on it. The main frame
    // is left to the tests that need one.
    fakeManager.canvas = &host.view;
    auto channel = std::make_unique<Channel>(&fakeManager, 2);
    Channel* made = channel.get();
    // The fixture keeps the channel until TearDown, so a test may use the returned pointer to its
    // end but must not delete it.
    own.push_back(std::move(channel));
    const int32_t devices[] = {board};
    // An ASSERT cannot stand in a function that returns a value, so a board that fails to start
    // marks the test as failed and the channel is still handed back.
    EXPECT_TRUE(made->InitBoard(1, devices, false));
    return made;
  }
  // A run of `frames` frames of the play source, filled by hand with their index.
  void RunByHand(CFrameBufferAja& channel, int32_t frames) {
    // The whole run is queued before playback starts, so no frame can come late, and the end is
    // awaited, so the board's run is over when the helper returns. A failed ASSERT leaves this
    // helper but not the test that called it.
    ASSERT_TRUE(channel.PrepareFrameQueue(frames));
    for (int32_t i = 0; i < frames; ++i) {
      uint8_t* slot = channel.GetPlaySource()->GetSlotBuffer(i, true, i);
      ASSERT_NE(slot, nullptr);
      // Sixteen bytes are enough to mark the slot. The rest of the picture keeps whatever the slot
      // held, so tests using this helper should not look at whole frames.
      std::memset(slot, i, 16);
      channel.GetPlaySource()->MarkSlotReady(i);
    }
    ASSERT_TRUE(channel.StartBoardPlayback(frames));
    ASSERT_TRUE(channel.EndBoardPlayback(frames, true, false));
  }

  ScriptedPrompt prompt;
  AjaHost host;
  AjaDiscovery discovery;
  channel_testing::FakeManager fakeManager;
  std::unique_ptr<BoardChannels> channels;
  std::unique_ptr<CFrameBufferMgr> manager;
  std::vector<std::unique_ptr<CFrameBufferAja>> own;
};

TEST_F(FrameBufferAjaTest, ThePlayedMessageGoesOutThroughTheRingOfTheDiscoveredBoard) {
  Boards(1, 8, true);
  CFrameBufferAja* aja = Discover();
  ASSERT_NE(aja, nullptr) << "no AJA channel was made for the board";
  EXPECT_EQ(aja->GetBoardIndex(), 0);
  EXPECT_EQ(aja->GetOutputWidth(), 1920);
  EXPECT_EQ(aja->GetOutputHeight(), 1080);
  // With 8 buffers, numbered 0 to 7, the last one is 7. The check after the play relies on this
  // start value, because finding 6 or less there proves that the output moved to another buffer.
  EXPECT_EQ(Register(0, 3), 7u) << "the cleared board shows its last frame buffer";
  PutQuadScene(*aja, kBlue, "moving");
  CSceneGraph* graph = aja->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CNode* node = graph->FindNodeByName("moving");
  ASSERT_NE(node, nullptr);
  constexpr int32_t kFrames = 8;
  // Keys on frame 0 and frame 7 make the scene span all 8 frames, so that the ring gets a run and
  // not a single picture.
  node->GetAnimation()->SetDuration(kFrames);
  ASSERT_TRUE(node->SetKey(0, 0, 0.0, 0, true));
  ASSERT_TRUE(node->SetKey(0, kFrames - 1, 1.0, 0, true));

  ASSERT_TRUE(aja->CueOrPlay(false, 0, 0));
  // This wait has to come first. Before the play has begun nothing is playing either, so the next
  // wait alone could succeed at once and the test would look at a board that has shown nothing.
  // The sequencer is awaited last because the checks read the ring after it has come to rest.
  ASSERT_TRUE(WaitUntil([&] { return aja->IsPlayed(); }));
  ASSERT_TRUE(WaitUntil([&] { return !aja->GetOutputSceneManager()->IsPlaying() && !aja->IsPlaying(); }));
  ASSERT_TRUE(WaitUntil([&] {
    return aja->GetSequencer() && aja->GetSequencer()->GetState() == VEFrameBufferSequencer::kIdle;
  }));
  // One transfer fewer than the number of frames is accepted, so 7 transfers pass for 8 frames.
  EXPECT_GE(ntv2_emulator::TransferHistory(0).size(), size_t(kFrames) - 1) << "every frame went into the ring";
  const ntv2_emulator::Frame output = ntv2_emulator::FrameOnAir(0);
  ASSERT_EQ(output.height, 1080);
  EXPECT_LE(Register(0, 3), 6u) << "a ring frame is on air";
  // Rows 540 and 541 are neighbours and so belong to opposite fields of the interlaced raster. A
  // play that filled one field alone would leave one of the two black.
  EXPECT_EQ(Rgb(output, 960, 540), kBlue);
  EXPECT_EQ(Rgb(output, 960, 541), kBlue) << "both fields carry the picture";
  EXPECT_TRUE(prompt.Asked().empty());
}

// A box 200 x 100 pixels that moves 40 pixels to the right a frame, drawn through the device's scissor
// box as a text window draws, so that the device knows where it drew.
class MovingBox : public channel_testing::QuadElement {
public:
  MovingBox() : QuadElement(kBlue) {}
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override {
    CGL* gl = GL(-1);
    // GL counts scissor rows from the bottom, so the box covers rows 100 to 199 above the lower
    // edge. Its left side follows the frame number alone: frame 0 spans x 100 to 299 and frame 11
    // spans 540 to 739. The key values are not used for the position.
    gl->Scissor(100 + 40 * frame, 100, 200, 100);
    gl->Enable(GL_SCISSOR_TEST, nullptr);
    QuadElement::RenderAt(values, frame, field);
    // The scissor is switched off again because it is context state. Left on, it would clip
    // whatever is drawn next, including a clear, to the box.
    gl->Disable(GL_SCISSOR_TEST, nullptr);
    return 1;
  }
};

TEST_F(FrameBufferAjaTest, FramesReadOnlyWhereTheyChangedAreTheFramesOfWholeReads) {
  // A box moving across the raster: each frame is read straight into its ring slot turned over, taking
  // only what changed since the frame the slot carried, and every frame the ring takes is the one a
  // whole read gives, on both scans.
  constexpr int32_t kFrames = 12;
  constexpr int32_t k1080i = 274, k720p = 291;  // the board's codes of the two rasters
  // Each play on a channel discovered afresh, as a program started for it would find the board.
  const auto play = [&](int32_t format, bool follow) {
    // The switch is set before the channel is discovered, so the whole play runs in one mode.
    kesto::render::SetFollowDrawnAreas(follow);
    manager.reset();
    channels.reset();  // the factory goes before the next registers
    Boards(1, 8, true);
    CFrameBufferAja* channel = Discover();
    EXPECT_NE(channel, nullptr);
    // A board that cannot take the format gives an empty list, which the size checks below then
    // report. The lambda returns a value, so it cannot use ASSERT itself.
    if (!channel || !channel->SetVideoFormat(format)) return std::vector<uint64_t>{};
    CFrameBufferAja& aja = *channel;
    CNode* node = channel_testing::PutElementScene(aja, new MovingBox(), "box");
    // Keyed, so that the scene plays its frames (a scene without keys is taken as one).
    node->GetAnimation()->SetDuration(kFrames);
    EXPECT_TRUE(node->SetKey(XPosition, 0, 0.0, 0, true));
    EXPECT_TRUE(node->SetKey(XPosition, kFrames - 1, 1.0, 0, true));
    // Transfers made before the play, if there were any, are counted here so that they can be cut
    // from the result.
    const size_t before = ntv2_emulator::TransferHashes(0).size();
    EXPECT_TRUE(aja.CueOrPlay(false, 0, 0));
    EXPECT_TRUE(WaitUntil([&] { return aja.IsPlayed(); }));
    EXPECT_TRUE(WaitUntil([&] { return !aja.GetOutputSceneManager()->IsPlaying() && !aja.IsPlaying(); }));
    EXPECT_TRUE(WaitUntil([&] {
      return aja.GetSequencer() && aja.GetSequencer()->GetState() == VEFrameBufferSequencer::kIdle;
    }));
    const std::vector<uint64_t> hashes = ntv2_emulator::TransferHashes(0);
    // The minimum keeps the start iterator inside the vector should the list be shorter than it
    // was before the play. The result is then empty and fails the size check, where an unchecked
    // offset would run past the end.
    return std::vector<uint64_t>(hashes.begin() + long(std::min(before, hashes.size())), hashes.end());
  };
  for (const int32_t format : {k1080i, k720p}) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    const std::vector<uint64_t> whole = play(format, false);
    // The counter belongs to the class and runs on across channels, so it is read between the two
    // plays and the growth is judged, not the value.
    const long long narrowed = CFrameReadback::NarrowedReads();
    std::vector<uint64_t> kept = play(format, true);
    ASSERT_GE(whole.size(), size_t(kFrames) - 1);
    ASSERT_GE(kept.size(), size_t(kFrames) - 1);
    // More than 6 different pictures are required. Without this, a box that failed to move would
    // give equal lists in both modes and the comparison below would prove nothing.
    EXPECT_GT(std::set<uint64_t>(whole.begin(), whole.end()).size(), size_t(kFrames) / 2) << "the box stood still";
    // The two plays may differ by a frame in length. Cutting the second list to the shorter length
    // keeps std::equal, which is given no end for the first list, from reading beyond it.
    kept.resize(std::min(kept.size(), whole.size()));
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), whole.begin())) << "a frame differs from its whole read";
    EXPECT_GT(CFrameReadback::NarrowedReads(), narrowed + kFrames / 2) << "the reads were not narrowed";
    // The board takes the top row first: the box, 100 to 200 rows up from the bottom, stands there.
    const ntv2_emulator::Frame output = ntv2_emulator::FrameOnAir(0);
    // In the last frame, 11, the box spans x 540 to 739, so x 640 lies inside it. On 1080 rows,
    // height - 150 is row 930, which is 149 rows above the lowest one and so within the box. Row
    // 150 from the top must be black. A picture left upside down would swap the two answers.
    EXPECT_EQ(Rgb(output, 640, output.height - 150), kBlue);
    EXPECT_EQ(Rgb(output, 640, 150), 0u);
  }
  kesto::render::SetFollowDrawnAreas(true);
}

TEST_F(FrameBufferAjaTest, StillsAlternateBetweenTheLastTwoFrameBuffers) {
  Boards(1, 8, true);
  CFrameBufferAja* aja = Discover();
  ASSERT_NE(aja, nullptr);
  PutQuadScene(*aja, kBlue);
  ASSERT_TRUE(aja->DownloadAnimation(nullptr, nullptr));
  // The discovered board shows buffer 7, so the first still goes to 6 and the second back to 7.
  // Each still is thus written to the buffer that is not on air, and the picture being shown is
  // not overwritten.
  EXPECT_EQ(Register(0, 3), 6u);
  EXPECT_EQ(Rgb(ntv2_emulator::FrameOnAir(0), 960, 540), kBlue);
  ASSERT_TRUE(aja->DownloadAnimation(nullptr, nullptr));
  EXPECT_EQ(Register(0, 3), 7u);
  std::vector<uint8_t> out(size_t(1920) * 1080 * 4);
  // The channel fills the caller's buffer and returns that same pointer. The buffer must hold a
  // whole frame, here 1920 x 1080 x 4 bytes.
  ASSERT_EQ(aja->GetOutgoingFrame(out.data()), out.data());
  uint32_t pixel = 0;
  std::memcpy(&pixel, &out[(size_t(540) * 1920 + 960) * 4], 4);
  EXPECT_EQ(pixel & 0xFFFFFFu, kBlue) << "the output frame is the still on air";
  ASSERT_TRUE(aja->ClearOutput(0));
  EXPECT_EQ(Rgb(ntv2_emulator::FrameOnAir(0), 960, 540), 0u);
  EXPECT_TRUE(aja->IsOutputCleared());
}

TEST_F(FrameBufferAjaTest, TheOutputFrameBeforeAnythingWasShownIsBlack) {
  Boards(1, 8, true);
  CFrameBufferAja* aja = Own(0);
  // The buffer starts as 0xAB so that bytes the channel did not write would show. The check covers
  // the alpha too: the black frame is zero in all four bytes of a pixel.
  std::vector<uint8_t> out(size_t(1920) * 1080 * 4, 0xAB);
  ASSERT_EQ(aja->GetOutgoingFrame(out.data()), out.data());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0; }));
  // Called without a buffer, the channel answers with a frame of its own instead of null.
  EXPECT_NE(aja->GetOutgoingFrame(nullptr), nullptr);
}

TEST_F(FrameBufferAjaTest, TwoAjaChannelsSwapTheirBoardsButAnswerFalse) {
  Boards(2, 8, true);
  CFrameBufferAja* first = Own(0);
  CFrameBufferAja* second = Own(1);
  // The false is not a sign of failure here: the boards have changed places all the same, as the
  // indices, the card and the sink show. A caller has to look at the board index to learn whether
  // a swap took place.
  EXPECT_FALSE(first->SwapBoardWith(kBoardKindAja, second));
  EXPECT_EQ(first->GetBoardIndex(), 1);
  EXPECT_EQ(second->GetBoardIndex(), 0);
  ASSERT_NE(first->GetCard(), nullptr);
  EXPECT_EQ(first->GetCard()->BoardNumber(), 1u);
  EXPECT_EQ(second->GetSink()->GetBoard(), 0);
  // A missing partner gives the same false, but the channel keeps the board it has. The still
  // below goes to board 1, the one gained in the first swap.
  EXPECT_FALSE(first->SwapBoardWith(kBoardKindAja, nullptr));
  // The pixels are a temporary that is gone once the call returns. All bytes are equal, so the
  // check depends neither on the channel order nor on which row comes first.
  ASSERT_TRUE(first->DownloadAnimation(nullptr, std::vector<uint8_t>(size_t(1920) * 1080 * 4, 0x7F).data()));
  EXPECT_EQ(Rgb(ntv2_emulator::FrameOnAir(1), 5, 5), 0x7F7F7Fu) << "the still goes to the swapped-in board";
}

TEST_F(FrameBufferAjaTest, TheTimelineFollowsTheFramesTheBoardEmitted) {
  Boards(1, 8, true);
  CFrameBufferAja* aja = Own(0);
  RunByHand(*aja, 6);
  // The guard starts after the run, so the list holds what the calls below cause and not the
  // events of the playback itself. Reset then makes the callback forget how far that run had come.
  channel_testing::EventsGuard guard;
  CSinkCallback* callback = aja->GetSinkCallback();
  ASSERT_NE(callback, nullptr);
  callback->Reset();
  const auto framesShown = [&] {
    std::vector<int32_t> out;
    for (const auto& e : guard.events.frames)
      if (e.kind == 1) out.push_back(e.frame);
    return out;
  };
  // The run gave its six frames the numbers 0 to 5. A report of frame 3 straight after the reset
  // brings the events 0, 1, 2 and 3, so listeners see each number even when the board reports
  // late.
  callback->SinkProcessedFrame(3, 0);
  EXPECT_EQ(framesShown(), (std::vector<int32_t>{0, 1, 2, 3})) << "skipped numbers are stepped through";
  callback->SinkProcessedFrame(3, 0);
  EXPECT_EQ(framesShown().size(), 4u) << "a number already reported is ignored";
  callback->SinkProcessedFrame(1, 0);
  EXPECT_EQ(framesShown().back(), 1) << "a smaller number moves the timeline back";
  // The run had six frames, so index 200 has no number to report and the timeline stays at 1.
  callback->SinkProcessedFrame(200, 0);
  EXPECT_EQ(framesShown().back(), 1) << "an index without a number is ignored";
}

TEST_F(FrameBufferAjaTest, DroppedFramesRaiseOneStreamErrorPastTheThreshold) {
  struct Case {
    const char* name;
    int32_t threshold;
    std::vector<std::pair<int32_t, int32_t>> reports;  // emitted, dropped
    // The emitted counts at which an error is expected. The test compares them with the code
    // carried by each stream error.
    std::vector<int32_t> errorsAt;
  };
  // With -1, in the second case, 2 and then 3 dropped frames pass in silence, 4 at emitted frame 3
  // raises the error, and 9 at frame 4 adds no second one. With 0 the first drop counts, at
  // emitted frame 2. With INT_MAX even 100 dropped frames stay below the threshold.
  const Case cases[] = {
      {"drops at start-up are ignored", -1, {{1, 2}, {2, 3}}, {}},
      {"growth beyond them is reported once", -1, {{1, 2}, {2, 3}, {3, 4}, {4, 9}}, {3}},
      {"no threshold reports the first drop", 0, {{1, 0}, {2, 1}, {3, 5}}, {2}},
      {"ignoring drops", INT_MAX, {{1, 50}, {2, 100}}, {}},
      {"a drop count of 0 changes nothing", -1, {{1, 0}, {2, 0}}, {}},
  };
  Boards(1, 8, true);
  CFrameBufferAja* aja = Own(0);
  fakeManager.frame = &host.frame;
  RunByHand(*aja, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.frame.streamErrors.clear();
    // All cases share one channel. The reset gives each case its one error back; without it, a
    // case after one that had reported would stay silent.
    aja->GetSinkCallback()->Reset();
    aja->GetSinkCallback()->SetIgnoreThreshold(c.threshold);
    for (const auto& [emitted, dropped] : c.reports) aja->GetSinkCallback()->SinkProcessedFrame(emitted, dropped);
    std::vector<int32_t> at;
    for (const auto& [code, channel] : host.frame.streamErrors)
      if (code != 0) at.push_back(code);
    EXPECT_EQ(at, c.errorsAt);
  }
  aja->SetIgnoreDroppedFrames(true);
  // Ignoring drops is stored as the highest threshold, which no count can exceed, and not as a
  // separate flag. Switching it off returns to -1, the setting that tolerates the drops of the
  // start-up.
  EXPECT_EQ(aja->GetSinkCallback()->GetIgnoreThreshold(), INT_MAX);
  aja->SetIgnoreDroppedFrames(false);
  EXPECT_EQ(aja->GetSinkCallback()->GetIgnoreThreshold(), -1);
}

TEST_F(FrameBufferAjaTest, TheBoardsBootIsShownOnTheSplashScreen) {
  Boards(2, 8, true);
  // The main frame is set before Own(), because the text appears while InitBoard runs. The board
  // index 1 is shown to the user as number 2.
  fakeManager.frame = &host.frame;
  Own(1);
  EXPECT_EQ(host.frame.splash, std::vector<std::string>{"Booting HD Board 2"});
}

TEST_F(FrameBufferAjaTest, AStoppedRunEndsOneFrameEarlier) {
  Boards(1, 8, true);
  CFrameBufferAja* aja = Own(0);
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    ASSERT_TRUE(aja->PrepareFrameQueue(6));
    // The lambda leaves only itself when its ASSERT fails, so the steps after it still run.
    const auto produce = [&](int32_t i) {
      ASSERT_NE(aja->GetPlaySource()->GetSlotBuffer(i, true, i), nullptr);
      aja->GetPlaySource()->MarkSlotReady(i);
    };
    produce(0);  // the preroll frame
    // The announced length of 100 is far more than the frames produced. The end must therefore
    // come from EndBoardPlayback, which cuts the run to 6.
    ASSERT_TRUE(aja->StartBoardPlayback(100));
    // The end is known before the frames after the first are rendered.
    ASSERT_TRUE(aja->EndBoardPlayback(6, false, stop));
    for (int32_t i = 1; i < 6; ++i) produce(i);
    // The earlier call passed false for the wait and returned while frames were still to come.
    // This one waits for the end, so the position read next is final: 6 frames for a plain end, 5
    // for a stopped one.
    ASSERT_TRUE(aja->EndBoardPlayback(6, true, stop));
    EXPECT_EQ(aja->GetPlaySource()->GetPosition(), stop ? 5 : 6);
  }
}

TEST_F(FrameBufferAjaTest, StandardsAndFormatsFollowTheFormatTable) {
  struct Entry {
    int32_t kit, code;
  };
  for (const Entry& e : {Entry{1, 786}, Entry{2, 530}, Entry{3, 274}, Entry{4, 547}, Entry{5, 291}, Entry{6, 2098},
                         Entry{7, 1842}, Entry{32, 528}, Entry{33, 785}}) {
    // The table is read in both directions. Kit formats 32 and 33 turn into codes, but their codes
    // turn back into -1, so a channel can report such a format from the board and cannot set it.
    EXPECT_EQ(AjaKitFormatToCode(e.kit), e.code);
    EXPECT_EQ(AjaCodeToKitFormat(e.code), e.kit >= 32 ? -1 : e.kit) << "the SD formats are read only";
  }
  EXPECT_EQ(AjaKitFormatToCode(8), -1);
  // The short codes 2 and 3 are accepted as well. They give kit formats 2 and 4, the same answers
  // as the full codes 530 and 547.
  EXPECT_EQ(AjaCodeToKitFormat(2), 2);
  EXPECT_EQ(AjaCodeToKitFormat(3), 4);
  for (const auto& [code, fps] : std::vector<std::pair<uint32_t, float>>{
           {1, 60.0f}, {2, 59.94f}, {3, 30.0f}, {5, 25.0f}, {6, 24.0f}, {7, 23.98f}, {0, 29.97f}, {4, 29.97f}})
    EXPECT_FLOAT_EQ(AjaFrameRateOfCode(code), fps) << code;

  Boards(1, 8, true);
  CFrameBufferAja* aja = Own(0);
  {
    // A second card object changes the format without the channel's knowledge. The answers below
    // are right only if the channel reads the format from the board and does not rely on what it
    // set last. The inner scope closes this card before the channel is asked.
    CNTV2Card card(0);
    ASSERT_TRUE(card.SetVideoFormat(7));
  }
  int32_t code = 0;
  ASSERT_TRUE(aja->GetVideoFormat(&code));
  EXPECT_EQ(code, 1842);
  EXPECT_EQ(aja->GetVideoStandard(), 2);
  EXPECT_FLOAT_EQ(aja->GetFrameRate(), 24.0f);

  // The journal is emptied so that an entry found after the refused call could only come from that
  // call. Code 785 belongs to kit format 33, which cannot be set.
  ntv2_emulator::ClearJournal();
  EXPECT_FALSE(aja->SetVideoFormat(785));
  EXPECT_TRUE(ntv2_emulator::JournalOf("NTV2SetVideoFormat").empty()) << "the board is not touched";
  ASSERT_TRUE(aja->SetVideoFormat(291));
  EXPECT_EQ((Register(0, 0) >> 7) & 7u, 1u);
  EXPECT_EQ(ntv2_emulator::VideoFormat(0), 5);
  EXPECT_EQ(aja->GetVideoStandard(), 3);
  EXPECT_EQ(aja->GetOutputWidth(), 1280);
  EXPECT_FLOAT_EQ(aja->GetFrameRate(), 60.0f);

  // The refusal leaves the 720p format in place. Standard 2 then changes the raster back, which
  // the height shows by going from 720 to 1080.
  EXPECT_FALSE(aja->SetVideoStandard(1));
  EXPECT_TRUE(aja->SetVideoStandard(2));
  EXPECT_EQ(aja->GetOutputHeight(), 1080);
}

TEST_F(FrameBufferAjaTest, IdentityGenlockAndOutputOptionsActOnTheBoard) {
  Boards(1, 8, true);
  CFrameBufferAja* aja = Own(0);
  std::string text;
  EXPECT_TRUE(aja->GetBoardTypeText(&text));
  EXPECT_EQ(text, "Aja/HD");
  ASSERT_TRUE(aja->GetBoardId(&text));
  EXPECT_EQ(text, std::to_string(kXenaBoardIdentity));
  uint32_t id = 0;
  EXPECT_TRUE(GetAjaBoardId(0, &id));
  EXPECT_EQ(id, kXenaBoardIdentity);
  ASSERT_TRUE(aja->GetBoardVersionText(&text));
  EXPECT_NE(text.find("Xena"), std::string::npos);
  EXPECT_EQ(aja->GetGenlockSourceMask(), 15);

  // The source lands in bits 10 and 11 of register 0. Values outside 0 to 3, here 7 and -1, are
  // taken as 3 instead of being refused, and reading back gives the stored 3 and not the value
  // passed in.
  for (const auto& [source, field] : std::vector<std::pair<int32_t, uint32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {-1, 3}}) {
    SCOPED_TRACE(source);
    ASSERT_TRUE(aja->SetGenlockSource(source));
    EXPECT_EQ((Register(0, 0) >> 10) & 3u, field);
    int32_t back = -9;
    ASSERT_TRUE(aja->GetGenlockSource(&back));
    EXPECT_EQ(back, int32_t(field));
  }

  struct Timing {
    int32_t option, value;
    bool accepted;
  };
  // Each option is tried at its limit and one step past it: 1124 and 1125 for option 17, 2192 and
  // 2193 for option 18. Zero is refused by option 17 and accepted by option 18.
  for (const Timing& t : {Timing{17, 1124, true}, Timing{17, 1125, false}, Timing{17, 0, false}, Timing{18, 2192, true},
                          Timing{18, 2193, false}, Timing{18, 0, true}}) {
    SCOPED_TRACE(::testing::Message() << t.option << " " << t.value);
    // The register is zeroed before each try, so a refused value must leave 0 behind. Option 17
    // uses the upper 16 bits of the register and option 18 the lower 16.
    ntv2_emulator::SetRegister(0, 14, 0);
    EXPECT_EQ(aja->SetVideoOption(t.option, t.value), t.accepted);
    const uint32_t written = t.option == 17 ? Register(0, 14) >> 16 : Register(0, 14) & 0xFFFFu;
    EXPECT_EQ(written, t.accepted ? uint32_t(t.value) : 0u);
  }
  int32_t minimum = 0, nominal = 0, maximum = 0;
  ASSERT_TRUE(aja->GetOutputGeometry(&minimum, &nominal, &maximum, 1));
  EXPECT_EQ(nominal, 1902);

  // Both options are given the value 0, so the option number alone decides the mode: 3 sets bit 10
  // of register 9 and 2 clears it.
  ASSERT_TRUE(aja->SetVideoOption(3, 0));
  EXPECT_NE(Register(0, 9) & (1u << 10), 0u) << "keyed mode";
  ASSERT_TRUE(aja->SetVideoOption(2, 0));
  EXPECT_EQ(Register(0, 9) & (1u << 10), 0u) << "fill mode";
  EXPECT_FALSE(aja->SetVideoOption(40, 0));
}

TEST_F(FrameBufferAjaTest, ACaptureWithoutKeyIsOpaqueAndTwoShowsAreRestoredLastInFirstOut) {
  Boards(1, 8, true);
  CFrameBufferAja* aja = Own(0);
  // The routing registers get values that differ from one another, so a register restored from the
  // wrong place would be noticed at the end.
  ntv2_emulator::SetRegister(0, 4, 2);  // channel 1 input frame
  ntv2_emulator::SetRegister(0, 8, 3);
  ntv2_emulator::SetRegister(0, 7, 1);
  ntv2_emulator::SetRegister(0, 2, 5);
  ntv2_emulator::SetRegister(0, 6, 4);
  // Taken after the registers were seeded and before the first capture, these are the values the
  // board must return to.
  const uint32_t shown = Register(0, 3), control = Register(0, 1);
  EXPECT_FALSE(aja->FreezeCapture(0)) << "nothing captured yet";
  ASSERT_TRUE(aja->CaptureStill(0));
  EXPECT_TRUE(aja->IsCaptured());
  uint8_t* pixels = aja->GetCapturedFrame();
  ASSERT_NE(pixels, nullptr);
  bool opaque = true;
  // The alpha is each fourth byte, starting at index 3. The result is gathered in one flag so that
  // a bad capture gives a single failure and not two million.
  for (size_t i = 3; i < size_t(1920) * 1080 * 4; i += 4) opaque = opaque && pixels[i] == 255;
  EXPECT_TRUE(opaque);
  uint32_t first = 0;
  std::memcpy(&first, pixels, 4);
  EXPECT_EQ(first & 0xFFFFFFu, ntv2_emulator::TestPatternPixel(0, 0, 1920) & 0xFFFFFFu);
  EXPECT_EQ(Register(0, 3), shown) << "the capture puts the routing back";
  EXPECT_EQ(Register(0, 2), 5u);

  ASSERT_TRUE(aja->FreezeCapture(0));
  // Register 3 now holds the 2 that was put into register 4 above: the output shows the buffer the
  // input writes to.
  EXPECT_EQ(Register(0, 3), 2u) << "channel 1 shows its input frame";
  EXPECT_EQ(Register(0, 1) & (1u << 10), 0u) << "output control off";
  ntv2_emulator::SetRegister(0, 7, 6);  // the second show starts from another routing
  ASSERT_TRUE(aja->FreezeCapture(0));
  EXPECT_EQ(aja->GetSavedRoutingCount(), 2u);
  // One release undoes both shows, newest first. Register 7 goes back to 6, the value at the
  // second show, and then to 1, the value at the first. In the opposite order it would end at 6
  // and the original routing would be lost.
  ASSERT_TRUE(aja->ReleaseCapture(0));
  EXPECT_EQ(aja->GetSavedRoutingCount(), 0u);
  EXPECT_FALSE(aja->IsCaptured());
  EXPECT_EQ(Register(0, 3), shown) << "the first record, restored last, wins";
  EXPECT_EQ(Register(0, 7), 1u);
  EXPECT_EQ(Register(0, 2), 5u);
  EXPECT_EQ(Register(0, 6), 4u);
  EXPECT_EQ(Register(0, 1), control) << "pixel format and output control back";
}

// A default cut-in that counts the frames drawn through it on the channel's own take.
class CountingDefaultCut : public ICutTransitions {
public:
  ICutEffect* GetCutIn() override { return nullptr; }
  ICutEffect* GetCutOut() override { return nullptr; }
  ICutEffect* GetTakeCutOut(CSceneElements&) override { return nullptr; }
  int32_t GetFrameCount(ICutEffect&) override { return 8; }
  bool IsSetUp(ICutEffect&) override { return true; }
  void Setup(ICutEffect&) override {}
  void BindTarget(bool) override {}
  void RenderFrame(ICutEffect&, int32_t, int32_t, bool) override {}
  // There is a default for the cut-in and none for the cut-out. The element effects above are
  // null, so a take has nothing but this default to use.
  bool HasDefault(bool out) const override { return !out; }
  int32_t PrepareDefaults(int32_t, int32_t, const uint8_t*, const uint8_t*) override { return 8; }
  // Records each frame number asked for. The test expects this list to stay empty, which shows
  // that the channel did not draw the transition itself.
  bool RenderDefaults(int32_t n, uint8_t*, const DefaultFieldPasses&) override {
    rendered.push_back(n);
    return true;
  }
  std::vector<int32_t> rendered;
};

TEST_F(FrameBufferAjaTest, ATakeWithADefaultTransitionGoesToTheOutputSceneManager) {
  // Every channel has an output scene manager, so the take always goes there and the board-side
  // take frame by frame is never reached.
  Boards(1, 8, true);
  CFrameBufferAja* aja = Own(0);
  CountingDefaultCut cut;
  aja->SetCutTransitions(&cut);
  PutQuadScene(*aja, kBlue, "taken");
  EXPECT_TRUE(aja->TakeWithEffect(false, 0, -1));
  // The channel lives in the fixture until TearDown, longer than the local `cut`, so the pointer
  // has to be taken back before the test ends.
  aja->SetCutTransitions(nullptr);
  EXPECT_TRUE(cut.rendered.empty());
  // The output side's play puts the scene on air.
  EXPECT_TRUE(WaitUntil([&] { return Rgb(ntv2_emulator::FrameOnAir(0), 960, 540) == kBlue; }));
  // The play is allowed to finish before TearDown destroys the channel under it.
  ASSERT_TRUE(WaitUntil([&] { return !aja->GetOutputSceneManager()->IsPlaying() && !aja->IsPlaying(); }));
}

TEST_F(FrameBufferAjaTest, WithoutTheKitThereAreNoAjaBoards) {
  // The folder is changed before the kit is unloaded, so that the next load looks in the new
  // place. The configuration is reset as well, since boards it had already found would otherwise
  // still be counted.
  DynamicLibrary::SetLibraryFolder(config);  // a folder without the kit
  UnloadNtv2KitForTesting();
  VEXenaConfig::ResetForTesting();
  EXPECT_EQ(discovery.GetAjaBoardCount(), 0);
  // Own() is not used here because it expects InitBoard to succeed. The channel must stay usable
  // without a board: the index remains -1 and the calls below answer false.
  CFrameBufferAja channel(&fakeManager, 2);
  const int32_t devices[] = {0};
  EXPECT_FALSE(channel.InitBoard(1, devices, false));
  EXPECT_EQ(channel.GetBoardIndex(), -1);
  EXPECT_FALSE(channel.SetVideoFormat(530));
  EXPECT_FALSE(channel.CaptureStill(0));
}

}  // namespace
}  // namespace kesto::testing
