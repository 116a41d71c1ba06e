// The pause points of a board play: delays, holds, GPI outputs, and the key and GPI waits released
// from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChannelFakes.h"
#include "platform/Sync.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBuffer.h"
#include "scene/GpiManager.h"

namespace kesto::channel_testing {
namespace {

// A GPI manager whose pins' pause events the test sets, as a GPI input would.
class PauseGpi : public IGpiManager {
public:
  // An auto-reset event that starts unset: one signal lets one wait through, and a signal given
  // just before the wait begins is kept for it.
  PauseGpi() : event(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  ~PauseGpi() override { CloseHandle(event); }
  bool AddTransitionGPI(int32_t, int32_t, int32_t, const std::string&) override { return false; }
  bool RemoveTransitionGPI(int32_t, int32_t, int32_t, const std::string&) override { return false; }
  CGpiPin* FindGPI(int32_t number) override {
    found.push_back(number);
    return reinterpret_cast<CGpiPin*>(this);
  }
  int FireGPIOutput(int number, int mode) override {
    fired.push_back({number, mode});
    return 1;
  }
  bool IsPauseReleased(CGpiPin*) override { return released.load(); }
  bool TriggerPauseGPI(CGpiPin*) override { return false; }
  bool SignalPauseEvent(CGpiPin*) override { return SetEvent(event); }
  // Counts the event as lent until ReleasePauseEvent takes it back. A test sees from a count of 1
  // that the play thread has reached its wait, and from 0 that the wait cleaned up.
  void* GetPauseEvent(CGpiPin*) override {
    ++waiters;
    return event;
  }
  void ReleasePauseEvent(CGpiPin*) override { --waiters; }
  HANDLE event;
  // Not guarded by a lock: when a play thread fills this list, the test reads it only after
  // joining that thread.
  std::vector<int32_t> found;
  std::vector<std::pair<int, int>> fired;
  std::atomic<bool> released{false};
  std::atomic<int> waiters{0};
};

class PauseFrame : public FakeMainFrame {
public:
  IGpiManager* GetGpiManager() const override { return gpi; }
  // Null unless a test sets it, which gives the channel a main frame without GPI.
  IGpiManager* gpi = nullptr;
};

class PauseFixture : public ::testing::Test {
protected:
  void SetUp() override {
    manager.frame = &frame;
    channel = std::make_unique<CFrameBuffer>(&manager);  // FB1
  }
  std::vector<std::string> Statuses() {
    std::vector<std::string> texts;
    for (const auto& [kind, text] : reported.events.statuses) texts.push_back(text);
    return texts;
  }
  EventsGuard reported;
  PauseGpi gpi;
  PauseFrame frame;
  FakeManager manager;
  // Declared last, so the channel is destroyed before the manager, frame and GPI fake it works
  // with.
  std::unique_ptr<CFrameBuffer> channel;
};

struct PauseCase {
  std::string name;
  // The first value selects the kind of pause: 1 key, 2 delay, 3 GPI wait, 4 hold, 5 GPI output.
  // The second is the number of frames for a delay and the GPI number for kinds 3 and 5.
  PAUSETABLE entry;
  bool pending;  // through ResumePause, else direct HandlePause calls
  bool withGpi;
  // The upper limit of calls; the loop stops earlier, at the first call that reports the pause
  // over.
  int32_t calls;
  int32_t overAt;  // the call (from 1) that reports the pause over; 0: never
  std::vector<std::string> statuses;
};

class PauseTable : public PauseFixture, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseTable, ReportsOverAtTheRightCallWithItsStatusTexts) {
  const PauseCase& c = GetParam();
  if (c.withGpi) frame.gpi = &gpi;
  int32_t overAt = 0;
  for (int32_t call = 1; call <= c.calls && !overAt; ++call) {
    // A pending pause gets its entry once and is then polled with null, while the direct form is
    // given the same entry on every call.
    const bool over = c.pending ? channel->ResumePause(call == 1 ? &c.entry : nullptr) : channel->HandlePause(&c.entry);
    if (over) overAt = call;
  }
  EXPECT_EQ(overAt, c.overAt);
  EXPECT_EQ(Statuses(), c.statuses);
  if (overAt) {
    EXPECT_EQ(channel->GetPauseCountdown(), 0);
    EXPECT_FALSE(channel->IsPauseHeld());
  }
}

// Shared by the direct and the pending delay, which must report the same texts.
const std::vector<std::string> kDelay12{"FB1 Paused for Delay", "FB1 Paused for Delay. 10 Frames Remain",
                                        "FB1 Paused for Delay. 5 Frames Remain", "FB1 Resumed"};

// Key and GPI waits appear only as pending rows, because a direct HandlePause would block the
// test's own thread until a release; the tests with a play thread cover those. The row names
// become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PauseTable,
    ::testing::Values(
        // "Paused for Delay" first, the count at 10 and 5, over after 12 further calls.
        PauseCase{"Delay12", {2, 12, 30, 0}, false, false, 20, 13, kDelay12},
        PauseCase{"Delay12Pending", {2, 12, 30, 0}, true, false, 20, 13, kDelay12},
        PauseCase{"Delay0IsOverAtOnce", {2, 0, 30, 0}, false, false, 5, 1, {"FB1 Paused for Delay", "FB1 Resumed"}},
        PauseCase{"HoldIsNeverOver", {4, 0, 30, 0}, false, false, 50, 0, {}},
        PauseCase{"HoldPendingIsNeverOver", {4, 0, 30, 0}, true, false, 50, 0, {}},
        PauseCase{"GpiOutputGoesOn", {5, 7, 30, 0}, false, true, 3, 1, {}},
        PauseCase{"GpiOutputWithoutGpiGoesOn", {5, 7, 30, 0}, false, false, 3, 1, {}},
        // A pending key pause is held until released.
        PauseCase{"KeyPendingHolds", {1, 0, 30, 0}, true, false, 20, 0, {"FB1 Paused for Keypress"}},
        PauseCase{"GpiPendingHolds", {3, 4, 30, 0}, true, true, 20, 0, {"FB1 Paused for GPI 4"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(PauseFixture, AGpiOutputPauseFiresItsOutputAsAPulse) {
  frame.gpi = &gpi;
  const PAUSETABLE entry{5, 7, 30, 0};
  EXPECT_TRUE(channel->HandlePause(&entry));
  EXPECT_EQ(gpi.fired, (std::vector<std::pair<int, int>>{{7, 0}}));
}

// HandlePause blocks its thread here, so it runs on a second one. A countdown of -1 marks that the
// wait has begun; releasing before that could find nobody waiting, which ReleaseKeyPause's result
// would show.
TEST_F(PauseFixture, ADirectKeyPauseWaitsUntilTheKeyIsReleased) {
  const PAUSETABLE entry{1, 0, 30, 0};
  std::atomic<bool> over{false};
  std::thread play([&] { over.store(channel->HandlePause(&entry)); });
  ASSERT_TRUE(testing::WaitUntil([&] { return channel->GetPauseCountdown() == -1; }));
  EXPECT_FALSE(over.load());
  EXPECT_TRUE(channel->ReleaseKeyPause(1));
  play.join();
  EXPECT_TRUE(over.load());
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"FB1 Paused for Keypress", "FB1 Resumed"}));
  EXPECT_FALSE(channel->ReleaseHeldPause());  // nobody waits any more
}

// With a GPI manager the wait is on the pin's event, so the test watches the lent event rather
// than the countdown before it signals.
TEST_F(PauseFixture, ADirectGpiPauseIsReleasedByTheGpiEvent) {
  frame.gpi = &gpi;
  const PAUSETABLE entry{3, 4, 30, 0};
  std::atomic<bool> over{false};
  std::thread play([&] { over.store(channel->HandlePause(&entry)); });
  ASSERT_TRUE(testing::WaitUntil([&] { return gpi.waiters.load() == 1; }));
  EXPECT_FALSE(over.load());
  EXPECT_TRUE(gpi.SignalPauseEvent(nullptr));
  play.join();
  EXPECT_TRUE(over.load());
  EXPECT_EQ(gpi.found, std::vector<int32_t>{4});
  EXPECT_EQ(gpi.waiters.load(), 0);  // the wait gave its event back
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"FB1 Paused for GPI 4", "FB1 Resumed"}));
}

// Without a GPI manager no event can arrive, and the wait ends by SetContinue instead. An abort
// also makes HandlePause return true, so the result alone does not tell a caller why the wait
// ended.
TEST_F(PauseFixture, AGpiPauseWithoutGpiWaitsForAContinueAndAnyWaitEndsOnAbort) {
  const PAUSETABLE gpiEntry{3, 4, 30, 0};
  std::thread play([&] { EXPECT_TRUE(channel->HandlePause(&gpiEntry)); });
  ASSERT_TRUE(testing::WaitUntil([&] { return channel->GetPauseCountdown() == -1; }));
  channel->SetContinue(true);
  play.join();

  const PAUSETABLE key{1, 0, 30, 0};
  std::thread aborted([&] { EXPECT_TRUE(channel->HandlePause(&key)); });
  // The countdown is 0 again after a finished pause, so -1 here belongs to the key wait and not to
  // the GPI wait before it.
  ASSERT_TRUE(testing::WaitUntil([&] { return channel->GetPauseCountdown() == -1; }));
  channel->SetAbort(true);
  aborted.join();
  channel->SetAbort(false);
}

// The pending form does not block: the first call starts the pause, and each later one asks the
// manager again. Setting the flag is enough to end it, with no event signalled.
TEST_F(PauseFixture, APendingGpiPauseEndsWhenTheManagerSaysReleased) {
  frame.gpi = &gpi;
  const PAUSETABLE entry{3, 4, 30, 0};
  EXPECT_FALSE(channel->ResumePause(&entry));
  EXPECT_TRUE(channel->IsPauseHeld());
  EXPECT_FALSE(channel->ResumePause(nullptr));
  gpi.released.store(true);
  EXPECT_TRUE(channel->ResumePause(nullptr));
  EXPECT_FALSE(channel->IsPauseHeld());
  EXPECT_TRUE(channel->ResumePause(nullptr));  // no pending pause: nothing to wait for
}

// The delay of 0 frames is over at its first call, so the answer is true with a channel as well as
// without one.
TEST_F(PauseFixture, ThePauseCallbackAnswersTrueWithoutChannel) {
  const PAUSETABLE entry{2, 0, 30, 0};
  EXPECT_TRUE(CFrameBuffer::PauseCallback(&entry, nullptr));
  EXPECT_TRUE(CFrameBuffer::PauseCallback(&entry, channel.get()));
}

}  // namespace
}  // namespace kesto::channel_testing
