// The playlist's waits: timer periods per kind, delays, timecodes before and after midnight, keys with
// the modify lock and Escape, GPI inputs, the window's show, keep and close, and the main frame's wait.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/MessageHub.h"
#include "playlist/PlayListWaits.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

// Plays the playlist window for the waits: it supplies the current timecode, the modify lock and
// the stop event from plain fields, and counts the stop and show messages that reach its receiver.
// The hub is pumped by hand in these tests, so posted messages are counted only after
// PumpMessages.
class Owner : public IPlayListWaitOwner {
public:
  explicit Owner(MessageHub& hub) : m_hub(hub), m_receiver(hub.AddReceiver("PlayListDialog")) {
    hub.SetHandler(m_receiver, plmsg::kStopPlayList, [this](Message&) -> LRESULT {
      ++stops;
      return 0;
    });
    hub.SetHandler(m_receiver, 0x7EC, [this](Message&) -> LRESULT {
      ++shows;
      return 0;
    });
    // A manual-reset event, initially unsignalled: once set it stays so for each later wait until
    // it is reset.
    stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  }
  ~Owner() override {
    CloseHandle(stop);
    // The handlers capture this object, so the receiver has to leave the hub before the object is
    // gone.
    m_hub.RemoveReceiver(m_receiver);
  }
  ReceiverId GetReceiver() const override { return m_receiver; }
  PlayListTimeCode GetCurrentTimecode() const override { return now; }
  bool IsModifyLocked() const override { return locked; }
  HANDLE GetStopEvent() const override { return stop; }
  void SetNow(const std::string& text) { now.FromText(text, 30.0f); }

  PlayListTimeCode now;
  bool locked = false;
  HANDLE stop = nullptr;
  int stops = 0;
  int shows = 0;

private:
  MessageHub& m_hub;
  ReceiverId m_receiver;
};

// Keeps the running timers by id instead of starting real ones, so a test can look up the period
// and fire ticks itself. An ended value of -1 means EndDialog has not been called.
class TimerView : public CPlayListWaitDialog::View {
public:
  void SetTimer(UINT id, UINT periodMs) override { timers[id] = periodMs; }
  void KillTimer(UINT id) override { timers.erase(id); }
  void EndDialog(int result) override { ended = result; }
  std::map<UINT, UINT> timers;
  int ended = -1;
};

// Makes the record for one wait, which takes ownership of the timecode. Without a text the
// timecode pointer stays null, which is different from a timecode of zero. The event handle is
// only lent: the tests share one between several waits and close it themselves.
std::unique_ptr<CPlayListWaitParams> Wait(int32_t kind, HANDLE event, const char* timecode = nullptr, float rate = 30.0f) {
  std::unique_ptr<PlayListTimeCode> value;
  if (timecode) {
    value = std::make_unique<PlayListTimeCode>();
    value->FromText(timecode, rate);
  }
  return std::make_unique<CPlayListWaitParams>(kind, event, std::move(value));
}

// Installs a hand-pumped hub as the global one and makes the event that a finished wait signals.
// The owner is declared after the hub, so it is destroyed first and can still remove its receiver.
struct WaitFixture : ::testing::Test {
  WaitFixture() : hub(QueueMessageHub::Mode::CallerPumps), owner(hub) {
    SetMessageHub(&hub);
    event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  }
  ~WaitFixture() override {
    CloseHandle(event);
    SetMessageHub(nullptr);
  }
  // A timeout of zero only looks at the state, and as the event is manual-reset, looking does not
  // clear it.
  bool Signalled() const { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

  testing::FakePlayListHost host;
  QueueMessageHub hub;
  Owner owner;
  HANDLE event = nullptr;
};

// A timecode wait polls once per frame: 1000 / 30 is cut to 33 ms, and 1000 / 25 is 40. A delay
// gets its whole length as one period: 1 s and 15 frames at 30 are 45 frames, or 1500 ms. A zero
// delay or a missing timecode falls back to 10 ms, and a period of 0 for keys means that no timer
// is started.
TEST_F(WaitFixture, TimerPeriodsFollowTheKind) {
  struct Case {
    int32_t kind;
    const char* timecode;
    float rate;
    UINT period;
  };
  const Case cases[] = {
      {kWaitKey, nullptr, 30.0f, 0},
      {kWaitGpi, nullptr, 30.0f, 1000},
      {kWaitTimecode, "10:00:00:00", 30.0f, 33},
      {kWaitTimecode, "10:00:00:00", 25.0f, 40},
      {kWaitTimecode, nullptr, 30.0f, 10},
      {kWaitDelay, "00:00:01:15", 30.0f, 1500},
      {kWaitDelay, "00:01:00:00", 25.0f, 60000},
      {kWaitDelay, "00:00:00:00", 30.0f, 10},
      {kWaitDelay, nullptr, 30.0f, 10},
  };
  for (const Case& c : cases) {
    auto wait = Wait(c.kind, event, c.timecode, c.rate);
    CPlayListWaitDialog dialog(*wait, owner);
    EXPECT_EQ(dialog.TimerPeriod(), c.period) << c.kind << " " << (c.timecode ? c.timecode : "none");
    TimerView view;
    dialog.SetView(&view);
    dialog.OnInitDialog();
    EXPECT_EQ(view.timers.count(CPlayListWaitDialog::kTimerId), c.kind == kWaitKey ? 0u : 1u);
  }
}

// The period already covers the whole delay, so the first tick ends the wait without looking at
// any clock. Ending signals the event, closes the dialog with kOk and stops the timer.
TEST_F(WaitFixture, ADelayEndsAtItsFirstTick) {
  auto wait = Wait(kWaitDelay, event, "00:00:01:15");
  CPlayListWaitDialog dialog(*wait, owner);
  TimerView view;
  dialog.SetView(&view);
  dialog.OnInitDialog();
  EXPECT_FALSE(Signalled());
  // Ticks with a foreign id are ignored, or an unrelated timer would cut the delay short.
  dialog.OnTimer(CPlayListWaitDialog::kTimerId + 1);  // another timer
  EXPECT_FALSE(dialog.HasEnded());
  dialog.OnTimer(CPlayListWaitDialog::kTimerId);
  EXPECT_TRUE(Signalled());
  EXPECT_EQ(view.ended, CPlayListWaitDialog::kOk);
  EXPECT_TRUE(view.timers.empty());
}

// The current timecode is polled and may skip the exact target frame, so reaching it means at or
// after. Two cases start later in the day than their target: one hour past it ends at the first
// tick, while 23:59:50 for 00:00:05 has to wait for the next day.
TEST_F(WaitFixture, ATimecodeIsReachedAtOrAfterItsTargetAcrossMidnight) {
  struct Case {
    const char* start;
    const char* target;
    std::vector<std::pair<const char*, bool>> ticks;
  };
  const Case cases[] = {
      {"09:59:59:00", "10:00:00:00", {{"09:59:59:29", false}, {"10:00:00:00", true}}},
      {"09:00:00:00", "10:00:00:00", {{"10:00:00:05", true}}},
      {"11:00:00:00", "10:00:00:00", {{"11:00:00:01", true}}},  // already past: at once
      // Before midnight for a target just after it: only the turn of the day reaches it.
      {"23:59:50:00", "00:00:05:00", {{"23:59:59:29", false}, {"00:00:04:29", false}, {"00:00:05:00", true}}},
  };
  for (const Case& c : cases) {
    // The cases share one manual-reset event, so without the reset the signal of the previous case
    // would satisfy the check at the end.
    ResetEvent(event);
    // The start has to be set before the dialog is made and initialised, because the time at which
    // the wait begins decides whether the target belongs to the next day.
    owner.SetNow(c.start);
    auto wait = Wait(kWaitTimecode, event, c.target);
    CPlayListWaitDialog dialog(*wait, owner);
    TimerView view;
    dialog.SetView(&view);
    dialog.OnInitDialog();
    for (const auto& [now, reached] : c.ticks) {
      owner.SetNow(now);
      dialog.OnTimer(CPlayListWaitDialog::kTimerId);
      EXPECT_EQ(dialog.HasEnded(), reached) << c.start << " -> " << c.target << " at " << now;
    }
    EXPECT_TRUE(Signalled());
  }
}

// OnKey returns 1 only for a key that completes the wait. Escape returns 0 although it ends the
// dialog, because it cancels: the event stays unsignalled and the owner is told to stop the
// playlist instead.
TEST_F(WaitFixture, KeysEndAKeyWaitUnlessLockedAndEscapeStops) {
  auto wait = Wait(kWaitKey, event);
  CPlayListWaitDialog dialog(*wait, owner);
  TimerView view;
  dialog.SetView(&view);
  dialog.OnInitDialog();
  owner.locked = true;
  EXPECT_EQ(dialog.OnKey('A'), 0);
  EXPECT_FALSE(dialog.HasEnded());
  owner.locked = false;
  EXPECT_EQ(dialog.OnKey('A'), 1);
  EXPECT_TRUE(Signalled());
  EXPECT_EQ(dialog.GetWaitText(), "Waiting for Keypress");

  ResetEvent(event);
  // A second dialog on the same record starts afresh, since the ended state belongs to the dialog
  // and not to the wait.
  CPlayListWaitDialog second(*wait, owner);
  second.SetView(&view);
  EXPECT_EQ(second.OnKey(27), 0);
  EXPECT_EQ(second.Result(), CPlayListWaitDialog::kCancel);
  EXPECT_FALSE(Signalled());
  // The stop request is a queued message, so the owner sees it only once the hub is pumped.
  hub.PumpMessages();
  EXPECT_EQ(owner.stops, 1);

  // Other kinds take only Escape.
  auto delay = Wait(kWaitDelay, event, "00:00:05:00");
  CPlayListWaitDialog third(*delay, owner);
  third.SetView(&view);
  EXPECT_EQ(third.OnKey('A'), 0);
  EXPECT_FALSE(third.HasEnded());
  EXPECT_EQ(third.GetWaitText(), "Waiting for Delay");
}

TEST_F(WaitFixture, AGpiWaitEndsAtThePollAfterItsInput) {
  // An auto-reset event, unlike the fixture's own: once set it stays signalled until one wait
  // takes it, so a short pulse between polls is not lost.
  HANDLE input = CreateEvent(nullptr, FALSE, FALSE, nullptr);  // the device's own event
  auto wait = Wait(kWaitGpi, input);
  CPlayListWaitDialog dialog(*wait, owner);
  TimerView view;
  dialog.SetView(&view);
  dialog.OnInitDialog();
  dialog.OnTimer(CPlayListWaitDialog::kTimerId);
  EXPECT_FALSE(dialog.HasEnded());
  SetEvent(input);  // pulsed between two polls, it stays signalled
  dialog.OnTimer(CPlayListWaitDialog::kTimerId);
  EXPECT_TRUE(dialog.HasEnded());
  EXPECT_EQ(dialog.Result(), CPlayListWaitDialog::kOk);
  CloseHandle(input);
}

// The window holds at most one wait, which is either kept for later or open in its dialog.
// OnShowWait with true keeps it, with false shows the given or the kept one, and it returns -1
// when it can do neither.
TEST_F(WaitFixture, TheWindowKeepsShowsAndClosesItsWait) {
  CPlayListWaits waits(owner);
  std::function<void(CPlayListWaitDialog&)> script;
  int runs = 0;
  // Replaces the modal dialog: the script does what would happen while it is open, and the call
  // returns once the script is done. The view is local, so it is detached before it goes out of
  // scope.
  waits.runDialog = [&](CPlayListWaitDialog& dialog) {
    ++runs;
    TimerView view;
    dialog.SetView(&view);
    dialog.OnInitDialog();
    if (script) script(dialog);
    dialog.SetView(nullptr);
    return dialog.Result();
  };
  // Kept until the line plays, then shown by a 0x7EC without a record.
  EXPECT_EQ(waits.OnShowWait(true, Wait(kWaitKey, event)), 0);
  EXPECT_TRUE(waits.HasCurrentWait());
  EXPECT_EQ(waits.WaitEvent(), event);
  EXPECT_EQ(runs, 0);
  script = [&](CPlayListWaitDialog& dialog) {
    EXPECT_EQ(waits.WaitText(), "Waiting for Keypress");
    // A wait that comes while the dialog is open is dropped.
    EXPECT_EQ(waits.OnShowWait(false, Wait(kWaitDelay, nullptr, "00:00:01:00")), -1);
    // Continuing acts like the awaited key: it ends the open dialog with success, so the event is
    // signalled and the wait is released afterwards.
    EXPECT_EQ(waits.ContinueWait(), 1);  // the space key
    EXPECT_TRUE(dialog.HasEnded());
  };
  EXPECT_EQ(waits.OnShowWait(false, nullptr), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(Signalled());
  EXPECT_FALSE(waits.HasCurrentWait());
  EXPECT_EQ(waits.WaitText(), "");
  EXPECT_EQ(waits.OnShowWait(false, nullptr), -1);  // nothing to show

  // A held-back wait that another replaces goes; closing drops the one kept.
  waits.OnShowWait(true, Wait(kWaitKey, event));
  waits.OnShowWait(true, Wait(kWaitDelay, event, "00:00:02:00"));
  EXPECT_TRUE(waits.CloseWait());
  EXPECT_FALSE(waits.HasCurrentWait());
  // The second close finds nothing, which shows that the delay had replaced the key wait and not
  // joined it.
  EXPECT_FALSE(waits.CloseWait());

  // Closing while the dialog runs ends it without stopping the playlist.
  script = [&](CPlayListWaitDialog& dialog) {
    EXPECT_TRUE(waits.CloseWait());
    EXPECT_EQ(dialog.Result(), CPlayListWaitDialog::kClosed);
  };
  // The first script left the event signalled, so it is cleared to show that closing does not set
  // it.
  ResetEvent(event);
  waits.OnShowWait(false, Wait(kWaitKey, event));
  EXPECT_FALSE(Signalled());
  hub.PumpMessages();
  // Closing is the third way out, next to success and Escape: it gives kClosed, neither signals
  // the event nor posts a stop.
  EXPECT_EQ(owner.stops, 0);
  // With no dialog open there is nothing to continue, and the call reports 0.
  EXPECT_EQ(waits.ContinueWait(), 0);
}

// The call blocks on the wait's event and the owner's stop event together and returns true only
// for the first. The test has a single thread, so one of the two is signalled before each call
// that really waits.
TEST_F(WaitFixture, TheMainFrameWaitsForTheCurrentWaitOrTheStop) {
  CPlayListWaits waits(owner);
  EXPECT_FALSE(waits.WaitForCurrentWait(0));  // no wait
  waits.OnShowWait(true, Wait(kWaitDelay, event, "00:00:01:00"));
  SetEvent(event);
  EXPECT_TRUE(waits.WaitForCurrentWait(1));
  hub.PumpMessages();
  EXPECT_EQ(owner.shows, 1);  // bit 0 opens the dialog
  // Both events are manual-reset, so the wait's own has to be cleared for the stop to be what ends
  // the next call.
  ResetEvent(event);
  SetEvent(owner.stop);
  // A value of 2 leaves bit 0 clear, so the dialog is not asked for. On a stop the call signals
  // the wait's event itself, so whoever is blocked on it is released.
  EXPECT_FALSE(waits.WaitForCurrentWait(2));
  EXPECT_TRUE(Signalled());  // the executor goes on either way
  // A wait without event is none to wait for.
  waits.OnShowWait(true, Wait(kWaitTimecode, INVALID_HANDLE_VALUE, "10:00:00:00"));
  EXPECT_FALSE(waits.WaitForCurrentWait(0));
}

}  // namespace
}  // namespace kesto
