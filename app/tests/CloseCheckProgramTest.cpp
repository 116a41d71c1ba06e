// Closing the program with a changed scene: "Save changes to <title>?" comes first. Cancel keeps the
// program open; No closes it without the check and without a save; Yes runs the delay and loop check,
// which asks about each pause that waits for a key press or a GPI (Cancel there keeps the program
// open), and then saves the scene with its pauses made delays.

#include <QApplication>
#include <QTimer>

#include <filesystem>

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
  // A changed scene with a key-press pause, kept in the message file `m_file` (not written yet).
  void StartWithChangedScene() {
    StartProgram("close-check");
    CSceneGraph* scene = m_session->Canvas()->GetActiveSceneGraph();
    ASSERT_NE(scene, nullptr);
    bool create = true;
    m_pauses = scene->GetEventsNode(&create, "");
    ASSERT_NE(m_pauses, nullptr) << "the program makes the events object";
    m_pauses->SetOutFrame(120, false, true);
    ASSERT_TRUE(m_pauses->SetPause(30, 1, CDelayLoopChange::kKeyPressPause, 0));
    m_file = MessagePath(7);
    std::filesystem::create_directories(std::filesystem::path(m_file).parent_path());
    Document().SetPathName(m_file, false);
    Document().SetModifiedFlag(true);
  }
  // Answers the check's window once it shows: with a delay, or with Cancel (a negative delay).
  void AnswerCheckWhenShown(int delay) {
    QTimer::singleShot(0, [this, delay] {
      auto* dialog = dynamic_cast<CDelayLoopChangeDlg*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      ++m_checks;
      if (delay < 0) {
        dialog->reject();
        return;
      }
      dialog->Delay()->SetFrames(delay);
      dialog->accept();
      // The scene goes with the program's close: its pause is read while the check's window closes.
      m_pauses->GetPause(30, nullptr, &m_type, &m_timeout);
    });
  }
  int SaveQuestions() const {
    int asked = 0;
    for (const auto& question : m_prompt.Asked())
      if (question.text == "Save changes to " + std::filesystem::path(m_file).filename().string() + "?" &&
          (question.type & 0x0F) == MB_YESNOCANCEL)
        ++asked;
    return asked;
  }
  bool Saved() const { return std::filesystem::exists(m_file); }

  CNode* m_pauses = nullptr;
  std::string m_file;
  int m_checks = 0;
  int32_t m_type = 0, m_timeout = 0;
};

TEST_F(CloseCheckProgramTest, YesChecksThePausesAndSavesTheScene_CancelKeepsTheProgramOpen) {
  StartWithChangedScene();
  MainWindow* main = m_shell->GetMainWindow();

  m_prompt.Answer(IDCANCEL);
  AnswerCheckWhenShown(-1);
  EXPECT_FALSE(main->close()) << "Cancel to the question keeps the program open";
  EXPECT_EQ(SaveQuestions(), 1);
  EXPECT_EQ(m_checks, 0) << "no check before the operator said Yes";
  QApplication::processEvents();

  m_prompt.Answer(IDYES);
  AnswerCheckWhenShown(-1);
  EXPECT_FALSE(main->close()) << "Cancel in the check keeps the program open";
  EXPECT_EQ(SaveQuestions(), 2);
  EXPECT_EQ(m_checks, 1);
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(Saved()) << "nothing is saved before the check was answered";

  m_prompt.Answer(IDYES);
  AnswerCheckWhenShown(45);
  EXPECT_TRUE(main->close());
  EXPECT_EQ(SaveQuestions(), 3);
  EXPECT_EQ(m_checks, 2);
  EXPECT_EQ(m_type, CDelayLoopChange::kDelayPause);
  EXPECT_EQ(m_timeout, 45);
  EXPECT_TRUE(Saved()) << "Yes saves the scene over its file";
}

TEST_F(CloseCheckProgramTest, NoClosesWithoutTheCheckOrASave) {
  StartWithChangedScene();
  MainWindow* main = m_shell->GetMainWindow();
  m_prompt.Answer(IDNO);
  AnswerCheckWhenShown(45);
  EXPECT_TRUE(main->close());
  EXPECT_EQ(SaveQuestions(), 1);
  EXPECT_EQ(m_checks, 0);
  EXPECT_FALSE(Saved());
}

// Off screen no one can pick a file for a scene that never had one: Yes lets the program close
// rather than wait on a Save As window no one sees.
TEST_F(CloseCheckProgramTest, YesForAnUntitledSceneOffScreenClosesWithoutWaitingForAFile) {
  StartWithChangedScene();
  Document().SetPathName("", false);
  Document().SetModifiedFlag(true);
  m_prompt.Answer(IDYES);
  AnswerCheckWhenShown(45);
  EXPECT_TRUE(m_shell->GetMainWindow()->close());
  EXPECT_EQ(m_checks, 1);
  int asked = 0;
  for (const auto& question : m_prompt.Asked()) asked += question.text == "Save changes to Untitled?";
  EXPECT_EQ(asked, 1);
}

TEST_F(CloseCheckProgramTest, AnUnchangedSceneClosesWithoutAQuestion) {
  StartProgram("close-check");
  Document().SetModifiedFlag(false);
  EXPECT_TRUE(m_shell->GetMainWindow()->close());
  for (const auto& question : m_prompt.Asked()) EXPECT_NE(question.text.rfind("Save changes", 0), 0u) << question.text;
}

}  // namespace
}  // namespace kesto::testing
