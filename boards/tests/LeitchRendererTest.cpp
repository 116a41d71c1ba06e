// The Leitch renderer on the emulated board library with fields ticked by hand: the library binding,
// the frames from the input ring to air through the four workers, and the events they report.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "boards/leitch/LeitchBoards.h"
#include "boards/leitch/LeitchLibrary.h"
#include "boards/leitch/LeitchRenderer.h"
#include "outside/leitch/LeitchEmulator.h"
#include "platform/DynamicLibrary.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/ChannelHooks.h"

namespace kesto {
namespace {

namespace le = leitch_emulator;
using FrameEvent = std::pair<int32_t, int32_t>;  // frame number, kind

// A generous bound on each wait for the workers (scaled in the sanitizer builds); never reached when all is well.
constexpr int kBoundMs = 5000 * testing::kWaitBoundScale;

// Points the next load at one build of the emulated library; an empty name means the complete one.
// The unload is needed because LoadLeitchLibrary keeps a library that is already loaded, so the
// new folder would have no effect.
void UseLeitchVariant(const std::string& variant) {
  std::string folder = KESTO_LEITCH_LIB_DIR;
  if (!variant.empty()) folder += "/leitch_variants/" + variant;
  DynamicLibrary::SetLibraryFolder(folder);
  UnloadLeitchLibraryForTesting();
}

// Answers the renderer's questions from plain members. An option is set when its number is in the
// set, so a test changes the whole choice by assigning a new set before Configure.
class LeitchTestOwner : public ILeitchRendererOwner {
public:
  bool IsOptionSet(int option) const override { return options.count(option) != 0; }
  int32_t GetVerticalAdjust() const override { return adjust; }
  void SetBaseVerticalAdjust(int32_t lines) override { adjust = lines; }
  std::set<int> options = {38};  // no GL pack buffers: the workers read host memory
  int32_t adjust = 0;
};

// The frame events the renderer's callback delivers.
class LeitchEventLog {
public:
  // Called from the renderer's side while the test thread may be waiting, so the list is touched
  // under the lock. The log itself arrives as the user pointer given to SetFrameCallback.
  static int32_t Callback(int32_t frame, int32_t kind, void* user) {
    auto* log = static_cast<LeitchEventLog*>(user);
    std::lock_guard lock(log->m_lock);
    log->m_events.emplace_back(frame, kind);
    log->m_changed.notify_all();
    return 0;
  }
  // Waits until `count` events came; the events so far.
  std::vector<FrameEvent> WaitFor(size_t count) {
    // On a timeout the events so far are returned and nothing fails here; the caller's comparison
    // then shows which ones are missing. More than `count` may come back if they had already
    // arrived, which lets exact comparisons catch extra events.
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return m_events.size() >= count; });
    return m_events;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<FrameEvent> m_events;
};

// Each test starts with one 625 board whose fields move when the test ticks them. The usual path
// is OpenForPlayout, Submit, WaitForWritten, SignalStart and then Tick, with events and the
// emulator's journal as the evidence.
class LeitchRendererTest : public ::testing::Test {
protected:
  void SetUp() override { StartBoards("625"); }
  void TearDown() override {
    // Renderers go before the library: closing them calls through the bound functions, which are
    // gone after the unload.
    renderer.reset();
    ReleaseAllLeitchRenderers();
    unsetenv("KESTO_LEITCH_BOARDS");
    le::Reset();
    DynamicLibrary::SetLibraryFolder({});
    UnloadLeitchLibraryForTesting();
  }

  void StartBoards(const char* standards, const std::string& variant = "") {
    // The old renderer and its workers end before the boards are reset beneath them.
    renderer.reset();
    setenv("KESTO_LEITCH_BOARDS", standards, 1);
    le::Reset();
    // Switched on after the reset, so that the reset can't undo it, and before any renderer starts
    // to wait for fields.
    le::ManualFields(true);
    UseLeitchVariant(variant);
    ASSERT_EQ(LoadLeitchLibrary(), kLtvOk);
  }

  // An opened renderer configured for playout, its callback logging.
  void OpenForPlayout(int32_t standard, unsigned depth = 4) {
    // The callback is set before Configure, so no frame can pass through the new rings unreported.
    // A depth of 4 lets a test queue four frames before play starts.
    renderer = std::make_unique<CLeitchRenderer>(&owner);
    ASSERT_GE(renderer->Open(0, 1), 0);
    renderer->SetFrameCallback(&LeitchEventLog::Callback, events.get());
    ASSERT_EQ(renderer->Configure(LeitchConfig{kLeitchPlayout, depth, standard}), kLtvOk);
  }

  // A frame of one colour (blue, green, red, alpha bytes) into the input ring.
  void Submit(int32_t frame, uint8_t red) {
    // Waits for a free input slot and gives null after an abort. An assertion in a helper leaves
    // just the helper, so the test body goes on to its own checks.
    CLtvPixelBuffer* buffer = renderer->AcquireInputFrame();
    ASSERT_NE(buffer, nullptr);
    auto* pixels = static_cast<uint8_t*>(buffer->Data());
    // The bound i + 3 keeps the write inside the buffer even if its size were not a multiple of 4.
    for (size_t i = 0; i + 3 < buffer->Size(); i += 4) pixels[i] = 0, pixels[i + 1] = 0, pixels[i + 2] = red, pixels[i + 3] = 255;
    buffer->SetFrameNumber(frame);
    ASSERT_EQ(renderer->SubmitFrame(buffer, false), kLtvOk);
  }

  // Submitted frames reach the framestores through the workers some time later, so this polls the
  // filled count. It belongs before SignalStart: once the display worker takes slots out again,
  // the count falls and may never reach the number asked for.
  void WaitForWritten(int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (renderer->GraphicsRing()->Filled() < count && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(renderer->GraphicsRing()->Filled(), count);
  }

  // One top of field once the display worker waits for it; then it waits for the next one again.
  void Tick(unsigned vbiStep = 1) {
    // The first wait makes sure the tick is not lost on a worker that isn't listening yet, the
    // second that the worker has dealt with this field. vbiStep is how far the field counter
    // advances; above 1 it looks like missed fields.
    ASSERT_TRUE(le::WaitForFieldWaiter(0, kBoundMs));
    le::TickFields(1, vbiStep);
    ASSERT_TRUE(le::WaitForFieldWaiter(0, kBoundMs));
  }

  LeitchTestOwner owner;
  // Declared before the renderer and so destroyed after it, since the renderer holds its raw
  // pointer. A test that replaces the log must first drop the renderer, as StartBoards does.
  std::unique_ptr<LeitchEventLog> events = std::make_unique<LeitchEventLog>();
  std::unique_ptr<CLeitchRenderer> renderer;
};

// Transcode and an open function are required, the counter is optional, and the older names serve
// as well. Without the counter the library still binds and leaves that one pointer null.
TEST_F(LeitchRendererTest, TheBindingNeedsTranscodeAndOneOpenName) {
  struct BindingCase {
    const char* variant;
    bool binds;
    bool vbi;
  };
  for (const BindingCase& c : {BindingCase{"without_transcode", false, false}, BindingCase{"without_open", false, false},
                               BindingCase{"without_vbi", true, false}, BindingCase{"old_names", true, true},
                               BindingCase{"", true, true}}) {
    SCOPED_TRACE(c.variant);
    UseLeitchVariant(c.variant);
    const int32_t status = LoadLeitchLibrary();
    EXPECT_EQ(status >= 0, c.binds);
    EXPECT_EQ(IsLeitchLibraryLoaded(), c.binds);
    if (!c.binds) {
      // The HRESULT form of Win32 error 0x7F, procedure not found. As an int32_t it is negative,
      // which is what the status >= 0 test relies on.
      EXPECT_EQ(status, int32_t(0x8007007Fu)) << "a failure is never reported as success";
      // A failed binding leaves no half-filled table behind.
      EXPECT_EQ(Leitch().OpenDevice, nullptr);
      continue;
    }
    EXPECT_NE(Leitch().OpenDevice, nullptr);
    EXPECT_NE(Leitch().MixSetMixLayer, nullptr);
    EXPECT_EQ(Leitch().ClockGetVbiCount != nullptr, c.vbi);
  }
  DynamicLibrary::SetLibraryFolder("/nonexistent-leitch-folder");
  UnloadLeitchLibraryForTesting();
  // This time error 0x7E, module not found: the library is missing, not one of its functions.
  // Counting devices afterwards gives 0.
  EXPECT_EQ(LoadLeitchLibrary(), int32_t(0x8007007Eu));
  EXPECT_EQ(CountLeitchDevices(), 0);
}

class LeitchLogLines : public ChannelServices::ILog {
public:
  void Write(const std::string& category, int32_t level, const std::string& text) override {
    // Joined into one string, so a single search for "SplashScreen 1 " checks the category and the
    // level together.
    lines.push_back(category + " " + std::to_string(level) + " " + text);
  }
  std::vector<std::string> lines;
};

TEST_F(LeitchRendererTest, LoadingTwiceLoadsOnceAndTheCountWarningShowsOnce) {
  // SetUp has already loaded the library; without this the first call below would load nothing and
  // log nothing.
  UnloadLeitchLibraryForTesting();
  LeitchLogLines log;
  ChannelServices::SetLog(&log);
  EXPECT_EQ(LoadLeitchLibrary(), kLtvOk);
  EXPECT_EQ(LoadLeitchLibrary(), kLtvOk);
  ChannelServices::SetLog(nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("SplashScreen 1 "), std::string::npos);
  EXPECT_NE(log.lines[0].find("libLtvDdr.so loaded successfully"), std::string::npos);

  EXPECT_EQ(CountLeitchDevices(), 1);
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  // Two failures, one for each count below. Both counts give 0, but the prompt is asked once.
  le::FailNext("LtvDdrQueryNumDevices", 2);
  EXPECT_EQ(CountLeitchDevices(), 0);
  EXPECT_EQ(CountLeitchDevices(), 0);
  SetPrompt(nullptr);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Error loading LtvDdr.dll\nCannot query number of devices");
}

// The renderer has no owner here. Open(0, 2) takes two handles on board 0; the current one is the
// first, and index 2 lies past the last and gives null.
TEST_F(LeitchRendererTest, OpenErasesTheFramestoreOnAirAndCloseGivesBackEveryHandle) {
  renderer = std::make_unique<CLeitchRenderer>();
  EXPECT_EQ(renderer->CurrentDeviceHandle(), nullptr);
  EXPECT_EQ(renderer->Open(0, 2), 1) << "the erase wrote the framestore";
  EXPECT_EQ(le::OpenHandles(0), 2);
  EXPECT_EQ(renderer->CurrentDeviceHandle(), renderer->GetDeviceHandle(0));
  EXPECT_EQ(renderer->GetDeviceHandle(2), nullptr);
  const auto writes = le::JournalOf("LtvGfxWrite");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].args[3], 0) << "the still's type";
  EXPECT_EQ(renderer->Close(), kLtvOk);
  EXPECT_EQ(le::OpenHandles(0), 0);
  EXPECT_EQ(renderer->CurrentDeviceHandle(), nullptr);

  CLeitchRenderer missing;
  EXPECT_LT(missing.Open(5, 1), 0) << "no such board";
  EXPECT_EQ(missing.Configure(LeitchConfig{kLeitchPlayout, 4, 0}), kLtvHandle);
  // The renderer still has no device, yet the answer is about the argument and not the handle, so
  // the mode is checked first.
  EXPECT_EQ(missing.Configure(LeitchConfig{1, 4, 625}), kLtvInvalidArg);
}

TEST_F(LeitchRendererTest, ConfigureBuildsTheRingsOfTheStandard) {
  OpenForPlayout(0);  // the board's own standard
  // Standard 0 was asked for and 625 came out, the standard the board was started with.
  EXPECT_EQ(renderer->InputRing()->Standard(), 625);
  EXPECT_EQ(renderer->InputRing()->Count(), 4u);
  EXPECT_EQ(renderer->TranscodeRing(), nullptr);
  // Six slots are three framestores with two banks of lines each. The 1080-line standard below has
  // four framestores and so eight slots.
  EXPECT_EQ(renderer->GraphicsRing()->Count(), 6u);
  EXPECT_EQ(renderer->EventRing()->Count(), 30u);
  ASSERT_NE(renderer->GraphicsRing()->GetCurrent(), nullptr);
  EXPECT_EQ(renderer->GraphicsRing()->GetCurrent()->index, 0u) << "framestore 0 at line 0 is on air";

  owner.options = {35, 36, 38};
  // A second Configure on the open renderer replaces the rings: depth 3 now, and a transcode ring
  // that SD did without. Options 35 and 36 give plane types 16 and 261; in the end-of-stream test,
  // without them, the transcode is called with 513 and 512.
  ASSERT_EQ(renderer->Configure(LeitchConfig{kLeitchPlayout, 3, 150}), kLtvOk);
  ASSERT_NE(renderer->TranscodeRing(), nullptr);
  EXPECT_EQ(renderer->TranscodeRing()->GetPlaneType(0), 16u);
  EXPECT_EQ(renderer->TranscodeRing()->GetPlaneType(1), 261u);
  EXPECT_EQ(renderer->InputRing()->Count(), 3u);
  EXPECT_EQ(renderer->GraphicsRing()->Count(), 8u);
}

TEST_F(LeitchRendererTest, FramesReachAirInOrderWithOnAirEvents) {
  OpenForPlayout(625);
  const uint8_t reds[] = {40, 80, 120, 160};
  for (int32_t frame = 0; frame < 4; ++frame) Submit(frame, reds[frame]);
  // With all four written before the start, no field finds the queue empty until the frames run
  // out.
  WaitForWritten(4);
  ASSERT_EQ(renderer->SignalStart(), kLtvOk);
  for (int field = 0; field < 5; ++field) Tick();
  // Kind 1 reports a frame going on air, kind 2 a field on which the frame had to stay. Four
  // frames and five fields leave one field over, and frame 3 takes it.
  const std::vector<FrameEvent> expected = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {3, 2}};
  EXPECT_EQ(events->WaitFor(expected.size()), expected);
  const auto history = le::OnAirHistory(0);
  // Staying on air is not a new switch, so five fields leave four entries.
  ASSERT_EQ(history.size(), 4u);
  const std::pair<uint32_t, uint32_t> framestores[] = {{1, 0}, {2, 0}, {0, 576}, {1, 576}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(history[i].framestore, framestores[i].first) << i;
    EXPECT_EQ(history[i].lineOffset, framestores[i].second) << i;
  }
  const le::Frame shown = le::FrameOnAir(0);
  ASSERT_EQ(shown.width, 720);
  ASSERT_EQ(shown.height, 576);
  // The red byte of the last frame. It was submitted as the third byte of a pixel and is the first
  // one here.
  EXPECT_EQ(shown.rgba[0], 160);
  EXPECT_EQ(shown.rgba[3], 255);
  const auto writes = le::JournalOf("LtvGfxWrite");
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes.back().args[4], 2) << "SD scan";
  EXPECT_EQ(writes.back().args[9], 0) << "no HD or packed flags";
}

TEST_F(LeitchRendererTest, LateFramesAndCounterJumpsAreReportedOncePerField) {
  struct LateCase {
    const char* variant;
    std::vector<FrameEvent> expected;
  };
  // Four ticks give four events without the counter. With it, the jump of 5 adds {0, 2} once and
  // not once per missed field. The two closing {1, 2} come from the empty queue and appear in
  // both.
  for (const LateCase& c : {LateCase{"", {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {1, 2}}},
                            LateCase{"without_vbi", {{0, 1}, {1, 1}, {1, 2}, {1, 2}}}}) {
    SCOPED_TRACE(c.variant[0] ? c.variant : "with the counter");
    StartBoards("625", c.variant);
    events = std::make_unique<LeitchEventLog>();
    OpenForPlayout(625);
    Submit(0, 10);
    Submit(1, 20);
    WaitForWritten(2);
    renderer->SignalStart();
    Tick();
    Tick();
    Tick(5);  // the counter jumps while frame 0 is on air
    Tick();
    EXPECT_EQ(events->WaitFor(c.expected.size()), c.expected);
  }
}

// With a single frame the 625 board has reported two events after the second tick, and the
// 720-line one after the third; from there both add one per field.
TEST_F(LeitchRendererTest, SevenHundredTwentyLineStandardsReportOneFieldLater) {
  struct DelayCase {
    const char* standards;
    int32_t standard;
    std::vector<size_t> countsAfterTicks;
  };
  for (const DelayCase& c : {DelayCase{"625", 625, {0, 2, 3, 4}}, DelayCase{"330", 330, {0, 0, 2, 3}}}) {
    SCOPED_TRACE(c.standard);
    StartBoards(c.standards);
    events = std::make_unique<LeitchEventLog>();
    owner.options = {38};
    OpenForPlayout(c.standard);
    Submit(0, 50);
    WaitForWritten(1);
    renderer->SignalStart();
    for (size_t tick = 0; tick < c.countsAfterTicks.size(); ++tick) {
      Tick();
      const std::vector<FrameEvent> seen = events->WaitFor(c.countsAfterTicks[tick]);
      // Asserted, because the counts of later ticks build on this one.
      ASSERT_EQ(seen.size(), c.countsAfterTicks[tick]) << "after tick " << tick + 1;
      if (!seen.empty()) {
        EXPECT_EQ(seen[0], FrameEvent(0, 1));
      }
    }
  }
}

TEST_F(LeitchRendererTest, TheEndOfStreamMarkerDrainsTheRingsAndStopsTheWorkers) {
  for (const char* board : {"625", "150"}) {
    SCOPED_TRACE(board);
    StartBoards(board);
    events = std::make_unique<LeitchEventLog>();
    OpenForPlayout(std::atoi(board));
    Submit(0, 200);
    ASSERT_EQ(renderer->QueueEndOfStream(), kLtvOk);
    // The marker takes a slot like a frame does, so one frame and the marker make two.
    WaitForWritten(2);
    renderer->SignalStart();
    Tick();
    // Ticked directly from here, because after the last tick the worker ends and never waits for a
    // field again; Tick() would run into its time limit.
    le::TickFields(1);  // frame 0 goes on air and the marker is met
    ASSERT_TRUE(le::WaitForFieldWaiter(0, kBoundMs));
    le::TickFields(1);  // the drained queue ends the play
    EXPECT_EQ(renderer->WaitUntilIdle(kBoundMs), kLtvOk);
    // An exact comparison: no late event is reported for the field on which the stream ends.
    EXPECT_EQ(events->WaitFor(1), std::vector<FrameEvent>({{0, 1}}));
    EXPECT_EQ(le::OnAirHistory(0).size(), 1u) << "the marker never goes on air";
    const le::Frame shown = le::FrameOnAir(0);
    ASSERT_FALSE(shown.rgba.empty());
    EXPECT_NEAR(shown.rgba[0], 200, 3) << "through the transcode for HD";
    EXPECT_NEAR(shown.rgba[3], 255, 1);
    // Every framestore is back in circulation but the one on air.
    CGfxRingBuffer* graphics = renderer->GraphicsRing();
    EXPECT_EQ(graphics->Filled(), 0);
    // Counts the free slots by taking them until none is left, which uses up the ring and so comes
    // after the play. It gives 5 of 6 for 625 and 7 of 8 for 150.
    unsigned free = 0;
    while (graphics->AcquireWrite(0) != kNoSlot) ++free;
    EXPECT_EQ(free, graphics->Count() - 1);
    if (std::string(board) == "150") {
      const auto transcodes = le::JournalOf("LtvGfxTransCodeImage61");
      // One frame, one transcode: the marker passes through without being converted.
      ASSERT_EQ(transcodes.size(), 1u);
      EXPECT_EQ(transcodes[0].args[3], 513);
      EXPECT_EQ(transcodes[0].args[4], 512);
      EXPECT_EQ(transcodes[0].args[5], 1) << "studio range without option 34";
      const auto writes = le::JournalOf("LtvGfxWrite");
      ASSERT_GE(writes.size(), 3u);
      // An HD frame is written in two parts, fill and then key, so they are the last two writes.
      // Flag 2 on the first and flag 1 on the second tell them apart.
      EXPECT_EQ(writes[writes.size() - 2].args[9], 0x10 | 0x40 | 2) << "HD packed fill, key follows";
      EXPECT_EQ(writes.back().args[9], 0x10 | 0x40 | 1) << "HD packed key";
    }
  }
}

TEST_F(LeitchRendererTest, AStopIsSeenWithinOneFieldAndIdleWaitsAreBounded) {
  OpenForPlayout(625);
  renderer->SignalStart();
  ASSERT_TRUE(le::WaitForFieldWaiter(0, kBoundMs));
  // A wait of 0 just asks and returns at once. The worker is held in its field wait, since no
  // field has been ticked.
  EXPECT_EQ(renderer->WaitUntilIdle(0), kLtvAbort) << "the display worker is busy";
  EXPECT_EQ(renderer->WaitUntilIdle(20), kLtvAbort);
  ASSERT_EQ(renderer->SetStop(true), kLtvOk);
  // The stop is noticed when the field wait returns, so one more field is needed to let the worker
  // go.
  le::TickFields(1);
  EXPECT_EQ(renderer->WaitUntilIdle(kBoundMs), kLtvOk);
  EXPECT_EQ(renderer->WaitUntilIdle(0), kLtvOk);

  // A second play on the same renderer: the workers run again.
  ASSERT_EQ(renderer->Configure(LeitchConfig{kLeitchPlayout, 4, 625}), kLtvOk);
  Submit(7, 99);
  WaitForWritten(1);
  renderer->SignalStart();
  // Two fields, because the first one after a start brings no event; frame 7 is reported on the
  // second.
  Tick();
  Tick();
  const std::vector<FrameEvent> seen = events->WaitFor(1);
  ASSERT_FALSE(seen.empty()) << "the second play delivered no frame";
  EXPECT_EQ(seen.front(), FrameEvent(7, 1));
  EXPECT_EQ(renderer->Close(), kLtvOk);
  EXPECT_EQ(le::OpenHandles(0), 0);
}

TEST_F(LeitchRendererTest, AnAbortReleasesTheChannelWaitingForAnInputSlot) {
  OpenForPlayout(625, 2);
  // The stop comes before the frames, so no worker empties the input ring and two frames fill its
  // two slots.
  renderer->SetStop(true);  // nothing moves on: the input ring stays full
  ASSERT_EQ(renderer->WaitUntilIdle(kBoundMs), kLtvOk);
  for (int32_t frame = 0; frame < 2; ++frame) Submit(frame, 1);
  ASSERT_EQ(renderer->SetAbort(true), kLtvOk);
  // The ring is full, so without the abort this call would go on waiting. After it the call gives
  // null, and the end-of-stream marker is refused as well.
  EXPECT_EQ(renderer->AcquireInputFrame(), nullptr);
  EXPECT_EQ(renderer->QueueEndOfStream(), kLtvPointer);
}

// The list "625,150" makes two boards, numbered 0 and 1. Opening renderer 1 must leave board 0
// alone.
TEST_F(LeitchRendererTest, TheDiscoveryHostAnswersTheMakoBoards) {
  StartBoards("625,150");
  le::SetVersionText("3.1 Build 75");
  CLeitchBoardDiscovery mako;
  EXPECT_EQ(mako.GetMakoBoardCount(), 2);
  uint32_t identity = 0;
  EXPECT_TRUE(mako.QueryMakoBoard(1, &identity));
  EXPECT_EQ(identity, kMakoBoardIdentity);
  EXPECT_EQ(mako.GetMakoVersionText(), "3.1.75");
  mako.OpenMakoRenderer(1);
  // False looks up an existing renderer and makes none, which is why board 0 still gives null at
  // the end.
  CLeitchRenderer* opened = GetLeitchRenderer(1, false);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetDeviceIndex(), 1);
  EXPECT_EQ(le::OpenHandles(1), 1);
  // Opening has already written the erase, so the journal is cleared to count the writes of
  // FinishMakoSetup by themselves.
  le::ClearJournal();
  mako.FinishMakoSetup();
  const auto writes = le::JournalOf("LtvGfxWrite");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].board, 1);
  EXPECT_EQ(GetLeitchRenderer(0, false), nullptr);
  // The renderer opened through the discovery host is held in the shared list and not by this
  // test, so its handle is given back here.
  ReleaseAllLeitchRenderers();
  EXPECT_EQ(le::OpenHandles(1), 0);
}

}  // namespace
}  // namespace kesto
