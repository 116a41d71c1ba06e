// The delay and loop check over a scene's events object: untimed pauses become delays (key-press
// pauses before GPI pauses), endless loops get a count, and a scene with nothing to ask passes at once.
// The window is checked offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <limits>
#include <memory>
#include <string>

#include "animation/EventPrimitive.h"
#include "animation/PlaybackEvents.h"
#include "scene/AnimParam.h"
#include "scene/DelayLoopChange.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"
#include "scene/ui/DelayLoopChangeDlg.h"
#include "widgets/SpinEdit.h"
#include "widgets/TimeCode.h"

namespace kesto {
namespace {

// Infinity is the count that makes a loop endless; a finite count such as 3.0 passes the check
// unasked.
constexpr double kEndlessRepeat = std::numeric_limits<double>::infinity();

// Supplies a real CEventPrimitive, because the tests read the loops back through its GetLoopInfo.
class EventsOnlyFactory : public testing::FakeFactory {
public:
  CPrimitive* CreateEventObject() override { return new CEventPrimitive(); }
};

// A scene with one member node and its events node, keyed by the test.
class DelayLoopCheck : public ::testing::Test {
protected:
  void SetUp() override {
    // The factory is registered by address and is a fixture member, so TearDown has to clear the
    // registration before the fixture is destroyed.
    SetSceneObjectFactory(&factory);
    InstallPlaybackEvents(true);
    scene = new CSceneGraph(false, nullptr);
    record = std::make_unique<CSceneElements>(scene, SceneRaster{}, SceneRaster{});
    auto* member = new CNode(new testing::FakeElement(), scene, true);
    member->SetName("Title");
    member->SetOutFrame(200, false, false);
    scene->AddNode(member, nullptr, -1, true);
    scene->ActivateTransition("Default", false);
    // The flag goes in by address as true, asking for an events node to be made, since this new
    // scene has none yet.
    bool create = true;
    events = scene->GetEventsNode(&create, "");
    ASSERT_NE(events, nullptr);
    // The node must reach past every key the tests set; the latest is the pause at frame 95.
    events->SetOutFrame(200, false, true);
    // The first argument is a mask and the second turns those checks on or off, leaving the others
    // as they were.
    check.SetChecks(CDelayLoopChange::kCheckLoops | CDelayLoopChange::kCheckPauses, true);
    check.SetSceneGraph(scene);
  }
  void TearDown() override {
    // The record is built over the scene, so it goes first, while the playback events and the
    // factory are still installed.
    record.reset();
    InstallPlaybackEvents(false);
    SetSceneObjectFactory(nullptr);
  }
  void Key(int32_t param, int32_t frame, double value) {
    // A failed ASSERT returns from this helper only: the test is marked as failed, but the caller
    // runs on.
    ASSERT_TRUE(events->SetKey(param, frame, value, ModeDefault, true)) << AnimParamName(param) << " at " << frame;
  }
  // A loop as the events object keys it: at its last frame, with its length and count.
  void Loop(int32_t end, int32_t length, double iterations) {
    // All three keys share the end frame, and the start follows from the length: an end of 30 with
    // a length of 10 starts at frame 20.
    Key(LoopEnabled, end, 1.0);
    Key(LoopFrames, end, length);
    Key(LoopIterations, end, iterations);
  }
  void ExpectPause(int32_t frame, int32_t type, int32_t timeout) {
    // Zeros make sure that an enabled flag left unwritten cannot pass for 1.
    int32_t enabled = 0, t = 0, d = 0;
    ASSERT_TRUE(events->GetPause(frame, &enabled, &t, &d));
    EXPECT_EQ(enabled, 1) << frame;
    EXPECT_EQ(t, type) << frame;
    EXPECT_EQ(d, timeout) << frame;
  }

  EventsOnlyFactory factory;
  CSceneGraph* scene = nullptr;
  std::unique_ptr<CSceneElements> record;
  CNode* events = nullptr;
  CDelayLoopChange check;
};

TEST_F(DelayLoopCheck, KeyPressPausesAreAskedBeforeGpiPausesAndBecomeDelays) {
  // The pauses are keyed out of order on purpose. The GPI pause has the earliest frame, so asking
  // in plain frame order would begin at 20 instead of 40.
  ASSERT_TRUE(events->SetPause(20, 1, CDelayLoopChange::kGpiPause, 4));
  ASSERT_TRUE(events->SetPause(95, 1, CDelayLoopChange::kKeyPressPause, 0));
  ASSERT_TRUE(events->SetPause(40, 1, CDelayLoopChange::kKeyPressPause, 0));
  ASSERT_TRUE(events->SetPause(60, 1, CDelayLoopChange::kDelayPause, 15));  // timed already: not asked
  // The rate only shapes the time in the message: at 29.97 the code counts 30 frames to a second,
  // so 95 is 3 * 30 + 5.
  check.SetFrameRate(29.97);

  // Start and Answer report in opposite senses: Start returns true when there is a question,
  // Answer returns true when none is left.
  ASSERT_TRUE(check.Start());
  EXPECT_EQ(check.GetMode(), CDelayLoopChange::kAskDelay);
  EXPECT_EQ(check.GetAskedNode(), events);
  EXPECT_EQ(check.GetPauseFrame(), 40);
  EXPECT_EQ(check.GetTitle(), "Detected a pause for key press");
  EXPECT_EQ(check.GetLabel(), "Pause Delay:");

  // The answer is keyed on the pause being asked about, frame 40, before the check moves on to the
  // next key-press pause at 95.
  EXPECT_FALSE(check.Answer(60));
  ExpectPause(40, CDelayLoopChange::kDelayPause, 60);
  EXPECT_EQ(check.GetPauseFrame(), 95);
  // 95 frames at 29.97 frames a second: 3 seconds and 5 frames, the seconds two characters wide.
  EXPECT_EQ(check.GetMessage(), "There is a pause for key press at  3:05\nPlease specify a delay.");

  EXPECT_FALSE(check.Answer(30));
  EXPECT_EQ(check.GetPauseFrame(), 20);
  EXPECT_EQ(check.GetTitle(), "Detected a pause for GPI");
  EXPECT_TRUE(check.Answer(90)) << "nothing left to ask";
  EXPECT_EQ(check.GetMode(), CDelayLoopChange::kNothingAsked);
  EXPECT_EQ(check.GetAskedNode(), nullptr);
  ExpectPause(20, CDelayLoopChange::kDelayPause, 90);
  ExpectPause(95, CDelayLoopChange::kDelayPause, 30);
  ExpectPause(60, CDelayLoopChange::kDelayPause, 15);
  // The check reads the keyed pauses afresh, and all four are delays by now.
  EXPECT_FALSE(check.Start()) << "a checked scene passes the next check unasked";
}

TEST_F(DelayLoopCheck, AnEndlessLoopIsAskedOnceAndKeepsTheCountGiven) {
  Loop(30, 10, kEndlessRepeat);
  Loop(80, 5, 3.0);  // bounded: not asked
  check.SetFrameRate(30.0);

  ASSERT_TRUE(check.Start());
  EXPECT_EQ(check.GetMode(), CDelayLoopChange::kAskIterations);
  // The loop is named by its start, 30 - 10 = 20. At 30 frames a second that reads 0:20 in the
  // message, and the end frame 30 reads 1:00.
  EXPECT_EQ(check.GetLoopFrame(), 20);
  EXPECT_EQ(check.GetTitle(), "Detected an infinite loop");
  EXPECT_EQ(check.GetLabel(), "Iterations:");
  EXPECT_EQ(check.GetMessage(),
            "There is an infinite loop starting at 0:20\nand ending at frame 1:00.  Please specify\n"
            "an actual number of iterations.");
  EXPECT_TRUE(check.Answer(4));
  // GetLoopInfo takes a frame within the loop: 25 lies in 20 to 30, and 78 below lies in 75 to 80.
  std::unique_ptr<LoopInfo> loop = events->GetPrimitive()->GetLoopInfo(25);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->iterations, 4.0) << "the events object reads the count the check keyed";
  EXPECT_EQ(events->GetPrimitive()->GetLoopInfo(78)->iterations, 3.0);
}

TEST_F(DelayLoopCheck, OnlyTheChecksAskedForAreMadeAndOtherNodesArePassedOver) {
  Loop(30, 10, kEndlessRepeat);
  ASSERT_TRUE(events->SetPause(50, 1, CDelayLoopChange::kKeyPressPause, 0));
  int32_t kind = 0;
  // The first node after null is the member added in SetUp; -1 means that no pause was found.
  EXPECT_EQ(check.FindUntimedPause(scene->GetNextNode(nullptr), &kind), -1) << "a member node holds no pauses";
  check.SetChecks(CDelayLoopChange::kCheckPauses, false);
  ASSERT_TRUE(check.Start());
  EXPECT_EQ(check.GetMode(), CDelayLoopChange::kAskIterations);
  EXPECT_TRUE(check.Answer(2)) << "the pause is not checked";
  // The pause at frame 50 is still untimed here, so Start returns false only because both checks
  // are off.
  check.SetChecks(CDelayLoopChange::kCheckLoops | CDelayLoopChange::kCheckPauses, false);
  EXPECT_FALSE(check.Start());
}

TEST_F(DelayLoopCheck, TheWindowAsksEachQuestionAndClosesWithOk) {
  // QApplication keeps references to argc and argv, so they are static and live as long as the
  // application, which is never deleted.
  static int argc = 1;
  static char name[] = "kesto_animation_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  ASSERT_TRUE(events->SetPause(10, 1, CDelayLoopChange::kKeyPressPause, 0));
  Loop(30, 10, kEndlessRepeat);
  CDelayLoopChangeDlg dialog(check, 25.0, nullptr);
  EXPECT_EQ(check.GetFrameRate(), 25.0) << "the main window's rate";
  bool sawDelay = false, sawIterations = false;
  // The zero timer fires once DoModal runs its event loop. The first accept answers the delay and
  // brings up the loop question in the same window; the second answers that and closes it.
  QTimer::singleShot(0, &dialog, [&] {
    sawDelay = dialog.Delay()->isVisibleTo(&dialog) && !dialog.Iterations()->isVisibleTo(&dialog);
    dialog.Delay()->SetFrames(12);
    dialog.accept();
    sawIterations = dialog.Iterations()->isVisibleTo(&dialog) && !dialog.Delay()->isVisibleTo(&dialog);
    EXPECT_EQ(dialog.Label()->text().toStdString(), "Iterations:");
    dialog.Iterations()->setValue(7);
    dialog.accept();
  });
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_TRUE(sawDelay);
  EXPECT_TRUE(sawIterations);
  ExpectPause(10, CDelayLoopChange::kDelayPause, 12);
  EXPECT_EQ(events->GetPrimitive()->GetLoopInfo(25)->iterations, 7.0);

  // A rate of zero stands for having no main window, and the check falls back to 30.
  CDelayLoopChangeDlg again(check, 0.0, nullptr);
  EXPECT_EQ(again.DoModal(), 1) << "nothing to ask: closes unseen";
  EXPECT_EQ(check.GetFrameRate(), 30.0) << "without a main window";

  ASSERT_TRUE(events->SetPause(70, 1, CDelayLoopChange::kGpiPause, 2));
  CDelayLoopChangeDlg cancelled(check, 30.0, nullptr);
  QTimer::singleShot(0, &cancelled, [&] { cancelled.reject(); });
  // Cancelling returns 2 where OK returns 1, and the pause asked about keeps its type and its
  // value of 2.
  EXPECT_EQ(cancelled.DoModal(), 2);
  ExpectPause(70, CDelayLoopChange::kGpiPause, 2);
}

}  // namespace
}  // namespace kesto
