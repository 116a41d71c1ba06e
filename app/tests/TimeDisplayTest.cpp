/*
 * Drives the application's time display against fake windows and checks who hears of a frame or
 * rate change, in what order, and what the status line and prompt then say. Receivers on a message
 * hub record what reaches them, the tests register their ids with the application, and an update
 * returns an answer that the records can be compared with. The fixture's hub delivers posted
 * messages when the test pumps it, while the thread test uses a hub with its own thread and a
 * timer as the source of frames. The last test checks how the scene windows are hidden and shown,
 * through a log of calls.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/KestoApp.h"
#include "app/tests/TestSupport.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "platform/Timer.h"

namespace kesto {
namespace {

// Windows on a hub: every message they get, in order.
class Windows {
public:
  // For a frame change, lParam carries the frame and wParam is 1 while playing, 0 otherwise.
  struct Got {
    ReceiverId window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  explicit Windows(MessageHub& hub) : m_hub(hub) {}
  ReceiverId Add() {
    ReceiverId id = m_hub.AddReceiver("time window");
    for (UINT m : {kFrameChangeMessage, kTimeNotifyMessage}) {
      // The handler captures this and the id, so the object has to stay in place for as long as
      // the hub can deliver to its receivers.
      m_hub.SetHandler(id, m, [this, id](Message& msg) {
        // Delivery may come from another thread than the one reading the record, so both sides
        // take the lock.
        std::lock_guard lock(m_lock);
        m_got.push_back({id, msg.message, msg.wParam, msg.lParam});
        m_changed.notify_all();
        // Answering with the window's own id lets a test tell from the sender's result which
        // window replied.
        return LRESULT(id);
      });
    }
    return id;
  }
  // Returns a copy made under the lock, so a test can go through it while more messages arrive.
  std::vector<Got> Of(ReceiverId window) const {
    std::lock_guard lock(m_lock);
    std::vector<Got> out;
    for (const Got& g : m_got) {
      if (g.window == window) out.push_back(g);
    }
    return out;
  }
  // Waits for an event, not for a time: the bound only keeps a broken build from hanging.
  bool WaitFor(ReceiverId window, size_t count) {
    // Counts what is already recorded as well as what comes later, so a message that arrived
    // before the call is not missed. The result is false if the count is still short after 30
    // seconds.
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
      size_t n = 0;
      for (const Got& g : m_got) n += g.window == window;
      return n >= count;
    });
  }

private:
  MessageHub& m_hub;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Got> m_got;
};

class TimeDisplayTest : public ::testing::Test {
protected:
  // The prompt and hub are installed before the application is built; teardown destroys the
  // application first and then takes them away, so it never outlives them.
  void SetUp() override {
    SetPrompt(&m_prompt);
    SetMessageHub(&m_hub);
    m_app = std::make_unique<CKestoApp>(&m_shell, std::vector<std::string>{}, (m_folder.Path() / "kesto").string());
    ASSERT_TRUE(m_app->InitInstance());
  }
  void TearDown() override {
    m_app->ExitInstance();
    m_app.reset();
    SetMessageHub(nullptr);
    SetPrompt(nullptr);
  }
  std::vector<std::string>& Status() { return m_shell.frameHost.statusTexts; }

  testing::ConfigFolder m_folder;
  testing::FakeShell m_shell;
  testing::FakeLogLibrary m_library;
  testing::ScopedLogLibrary m_installed{&m_library};
  ScriptedPrompt m_prompt;
  QueueMessageHub m_hub{QueueMessageHub::Mode::CallerPumps};
  // Declared after the hub because it keeps a reference to it; members are destroyed in reverse
  // order.
  Windows m_windows{m_hub};
  std::unique_ptr<CKestoApp> m_app;
};

TEST_F(TimeDisplayTest, AFrameChangeReachesEveryOtherLiveWindow) {
  ReceiverId slider = m_windows.Add(), timeline = m_windows.Add(), gone = m_windows.Add();
  int frame = -1;
  float rate = 0;
  m_app->RegisterTimeWindow(slider, &frame, &rate);
  EXPECT_EQ(frame, 0);
  EXPECT_FLOAT_EQ(rate, 29.97f);
  m_app->RegisterTimeWindow(timeline);
  m_app->RegisterTimeWindow(gone);
  m_hub.RemoveReceiver(gone);  // destroyed without unregistering
  Status().clear();

  // The source is left out and the removed receiver is passed over, so the result is the
  // timeline's answer.
  EXPECT_EQ(m_app->UpdateTimeDisplay(slider, 95, false, false), LRESULT(timeline));
  EXPECT_EQ(m_app->GetCurrentFrame(), 95);
  EXPECT_TRUE(m_windows.Of(slider).empty());
  auto got = m_windows.Of(timeline);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, kFrameChangeMessage);
  EXPECT_EQ(got[0].wParam, 0u);
  EXPECT_EQ(got[0].lParam, 95);
  // Counted at 30 frames to the second: 95 = 3 * 30 + 5, shown as 3 seconds and 5 frames.
  EXPECT_EQ(Status(), std::vector<std::string>{"Time updated to 00:00:03:05"});

  // The same frame again, or a frame while playing: no status text.
  m_app->UpdateTimeDisplay(slider, 95, false, false);
  m_app->UpdateTimeDisplay(slider, 96, true, false);
  EXPECT_EQ(Status().size(), 1u);
  EXPECT_EQ(m_windows.Of(timeline).back().wParam, 1u);

  m_app->UnregisterTimeWindow(timeline);
  m_app->UnregisterTimeWindow(timeline);  // twice is harmless
  m_app->UpdateTimeDisplay(slider, 97, false, false);
  // Frames 95, 95 and 96 arrived: a repeated frame is still sent, though it writes no status text.
  // Frame 97 came after the unregistering.
  EXPECT_EQ(m_windows.Of(timeline).size(), 3u);
}

TEST_F(TimeDisplayTest, PastTheMaximumLengthTheSourceIsSentBack) {
  ReceiverId slider = m_windows.Add();
  m_app->RegisterTimeWindow(slider);
  // Source 0 matches no window, so the slider hears this one too; it is the first message counted
  // below.
  m_app->UpdateTimeDisplay(0, 120, false, false);
  // 30 minutes of 60 seconds at 30 frames is 54000, so this is frame 54001, the first one over the
  // limit.
  const int beyond = 30 * 60 * 30 + 1;
  m_app->UpdateTimeDisplay(slider, beyond, false, false);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Maximum animation length is 30 minutes");
  EXPECT_EQ(m_windows.Of(slider).size(), 1u) << "posted, not sent";
  // The frame sent back, 120, waits in the queue until this call delivers it.
  m_hub.PumpMessages();
  auto got = m_windows.Of(slider);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].message, kFrameChangeMessage);
  EXPECT_EQ(got[1].lParam, 120);
  EXPECT_EQ(m_app->GetCurrentFrame(), beyond);  // until the source's answer brings it back
  // Frame 54000 is still allowed, so the prompt count stays at one.
  m_app->UpdateTimeDisplay(slider, beyond - 1, false, false);
  EXPECT_EQ(m_prompt.Asked().size(), 1u);
}

TEST_F(TimeDisplayTest, ToTheCanvasOnlyTheCanvasHears) {
  ReceiverId timeline = m_windows.Add();
  m_app->RegisterTimeWindow(timeline);
  std::vector<std::pair<bool, int>> canvas;
  // The hook's 42 comes back as the result of the update, which shows that the canvas's answer is
  // passed on.
  m_app->Services().frameToCanvas = [&](bool playing, int frame) -> std::optional<LRESULT> {
    canvas.emplace_back(playing, frame);
    return 42;
  };
  EXPECT_EQ(m_app->UpdateTimeDisplay(0, 10, true, true), 42);
  EXPECT_EQ(canvas, (std::vector<std::pair<bool, int>>{{true, 10}}));
  EXPECT_TRUE(m_windows.Of(timeline).empty());
}

TEST_F(TimeDisplayTest, RatesAndRateChangesOfTheTimeWindows) {
  ReceiverId window = m_windows.Add();
  float rate = 0;
  m_app->Services().channelFrameRate = [] { return std::optional<float>(25.0f); };
  m_app->RegisterTimeWindow(window, nullptr, &rate);
  EXPECT_FLOAT_EQ(rate, 25.0f);
  m_app->GetMainFrame()->SetFramesPerSecond(24.0f);
  auto got = m_windows.Of(window);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, kTimeNotifyMessage);
  m_app->CloseMainFrame();
  m_app->RegisterTimeWindow(window, nullptr, &rate);
  // With the main frame closed, registering reports 30 rather than the 25 given before.
  EXPECT_FLOAT_EQ(rate, 30.0f);
}

TEST(TimeDisplayThreadTest, TheTimerThreadFeedsWindowsWhileOthersComeAndGo) {
  testing::ConfigFolder folder;
  testing::FakeShell shell;
  QueueMessageHub hub(QueueMessageHub::Mode::OwnThread);
  SetMessageHub(&hub);
  Windows windows(hub);
  {
    CKestoApp app(&shell, {}, (folder.Path() / "kesto").string());
    ASSERT_TRUE(app.InitInstance());
    ReceiverId steady = windows.Add();
    app.RegisterTimeWindow(steady);
    PeriodicTimer timer;
    std::atomic<int> frame{0};
    ASSERT_TRUE(timer.Start(1, [&] { app.UpdateTimeDisplay(0, ++frame, true, false); }));
    // Registers and removes 300 short-lived windows while the timer thread sends frames, so the
    // window list changes during updates.
    for (int i = 0; i < 300; ++i) {
      ReceiverId passing = windows.Add();
      app.RegisterTimeWindow(passing);
      app.UnregisterTimeWindow(passing);
      hub.RemoveReceiver(passing);
    }
    EXPECT_TRUE(windows.WaitFor(steady, 20));
    // The callback uses the frame counter and the application by reference, so the timer is
    // stopped before either goes out of scope.
    timer.Stop();
    auto got = windows.Of(steady);
    // Frames may be skipped but not repeated or reordered: each one is greater than the one
    // before.
    for (size_t i = 1; i < got.size(); ++i) EXPECT_GT(got[i].lParam, got[i - 1].lParam);
    EXPECT_EQ(app.TimeWindows().Windows(), std::vector<ReceiverId>{steady});
    app.ExitInstance();
  }
  hub.Shutdown();
  SetMessageHub(nullptr);
}

// Writes each command as text into one list, so that a test compares order and arguments together;
// the three flags set what the queries answer.
class FakeSceneWindows : public SceneWindows {
public:
  bool document = true, graph = true, timeline = true;
  std::vector<std::string> calls;
  bool HasSceneDocument() const override { return document; }
  bool SceneGraphWindowExists() const override { return graph; }
  bool TimelineWindowExists() const override { return timeline; }
  void SetMenuItem(int command, bool checked, bool enabled) override {
    calls.push_back("menu " + std::to_string(command) + (checked ? " checked" : "") + (enabled ? " enabled" : ""));
  }
  void LockRedraw(bool locked) override { calls.push_back(locked ? "lock" : "unlock"); }
  // A fixed id, so "activate 7" in the log proves that the child active before the windows were
  // shown is made active again.
  intptr_t ActiveChild() const override { return 7; }
  void ActivateChild(intptr_t child) override { calls.push_back("activate " + std::to_string(child)); }
  void ShowSceneGraph(bool show) override { calls.push_back(show ? "show graph" : "hide graph"); }
  void ShowTimeline(bool show, bool updateOnly) override {
    calls.push_back(std::string(show ? "show timeline" : "hide timeline") + (updateOnly ? " update" : ""));
  }
};

TEST_F(TimeDisplayTest, SceneWindowsHideAndShowAsAPair) {
  FakeSceneWindows scene;
  m_app->SetSceneWindows(&scene);
  struct Case {
    bool document, graphExists, playout, hide;
    std::vector<std::string> calls;
  };
  // The rows run in order on one application and depend on each other: the fifth finds no graph
  // window and unchecks 32934, so the sixth shows the timeline alone although the graph exists
  // again. In playout mode the third row hides the graph but leaves the timeline, and without a
  // document the fourth just disables the menu items.
  const std::vector<Case> cases = {
      {true, true, false, true,
       {"menu 32934 checked enabled", "menu 32891 checked enabled", "lock", "hide graph", "hide timeline", "unlock"}},
      {true, true, false, false, {"lock", "show graph", "show timeline", "activate 7", "unlock"}},
      {true, true, true, true,
       {"menu 32934 checked enabled", "menu 32891 checked enabled", "lock", "hide graph", "unlock"}},
      {false, true, false, true, {"menu 32934 checked", "menu 32891 checked"}},
      // A graph window closed by the operator clears its flag for good.
      {true, false, false, true,
       {"menu 32934 enabled", "menu 32891 checked enabled", "lock", "hide timeline", "unlock"}},
      {true, true, false, false, {"lock", "show timeline", "activate 7", "unlock"}},
  };
  for (const Case& c : cases) {
    scene.calls.clear();
    scene.document = c.document;
    scene.graph = c.graphExists;
    m_app->GetMainFrame()->SetPlayoutMode(c.playout);
    m_app->HideSceneWindows(c.hide);
    EXPECT_EQ(scene.calls, c.calls);
  }
  m_app->GetMainFrame()->SetPlayoutMode(false);
}

}  // namespace
}  // namespace kesto
