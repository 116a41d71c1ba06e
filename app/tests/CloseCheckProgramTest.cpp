// Closing the program with a changed scene: the delay and loop check asks about each pause that waits
// for a key press or a GPI; Cancel keeps the program open, answering every question lets it close with
// the pauses made delays.

#include <QApplication>
#include <QTimer>

#include "app/tests/RunningProgram.h"
#include "canvas/MfcglView.h"
#include "scene/DelayLoopChange.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/ui/DelayLoopChangeDlg.h"
#include "widgets/TimeCode.h"

namespace kesto::testing {
namespace {

class CloseCheckProgramTest : public RunningProgramTest {
protected:
  // Answers the check's window once it shows: with a delay, or with Cancel (a negative delay).
  void AnswerWhenShown(int delay) {
    QTimer::singleShot(0, [this, delay] {
      auto* dialog = dynamic_cast<CDelayLoopChangeDlg*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      ++m_shown;
      if (delay < 0) {
        dialog->reject();
        return;
      }
      dialog->Delay()->SetFrames(delay);
      dialog->accept();
      // The scene goes with the program's close: its pause is read while the check's window closes.
      if (m_events != nullptr) m_events->GetPause(30, nullptr, &m_type, &m_timeout);
    });
  }
  int m_shown = 0;
  CNode* m_events = nullptr;
  int32_t m_type = 0, m_timeout = 0;
};

TEST_F(CloseCheckProgramTest, AKeyPressPauseIsAskedAboutBeforeTheProgramCloses) {
  StartProgram("close-check");
  CSceneGraph* scene = m_session->Canvas()->GetActiveSceneGraph();
  ASSERT_NE(scene, nullptr);
  bool create = true;
  CNode* events = scene->GetEventsNode(&create, "");
  ASSERT_NE(events, nullptr) << "the program makes the events object";
  events->SetOutFrame(120, false, true);
  ASSERT_TRUE(events->SetPause(30, 1, CDelayLoopChange::kKeyPressPause, 0));
  Document().SetModifiedFlag(true);
  MainWindow* main = m_shell->GetMainWindow();

  AnswerWhenShown(-1);
  EXPECT_FALSE(main->close()) << "Cancel keeps the program open";
  EXPECT_EQ(m_shown, 1);
  EXPECT_TRUE(main->isVisible());

  m_events = events;
  AnswerWhenShown(45);
  EXPECT_TRUE(main->close());
  EXPECT_EQ(m_shown, 2);
  EXPECT_EQ(m_type, CDelayLoopChange::kDelayPause);
  EXPECT_EQ(m_timeout, 45);
}

}  // namespace
}  // namespace kesto::testing
