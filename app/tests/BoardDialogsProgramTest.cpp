// The board playback dialogs in the running program: the canvas's "Set Message Preload Time" stores
// the time on OK and keeps it on Cancel, and a key pause asked of the main frame shows "Animation Is
// Paused" and answers with how the operator ended it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "app/tests/RunningProgram.h"
#include "canvas/MfcglView.h"
#include "devices/mixers/ui/SabrWaitDialogWidgets.h"
#include "platform/CommandTarget.h"
#include "playout/PlayThread.h"
#include "scene/SceneGraph.h"
#include "widgets/TimeCode.h"

namespace kesto::testing {
namespace {

constexpr UINT kPreloadTimeCommand = 40059;

class BoardDialogsProgramTest : public RunningProgramTest {};

TEST_F(BoardDialogsProgramTest, ThePreloadTimeCommandStoresTheTimeOnOk) {
  StartProgram("kesto-board-dialogs");
  CMfcglView* canvas = m_session->Canvas();
  ASSERT_NE(canvas, nullptr);
  CSceneGraph* graph = canvas->GetActiveSceneGraph();
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(canvas->HasCommandHandler(kPreloadTimeCommand));
  struct Case {
    bool ok;
    int32_t typed;
    int32_t stored;
  };
  const int32_t before = graph->GetPreloadFrame();
  for (const Case& c : {Case{true, 45, 45}, Case{false, 80, 45}}) {
    SCOPED_TRACE(c.ok);
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TarqPreloadWidget*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      shown = true;
      dialog->TimeControl()->SetFrames(c.typed);
      if (c.ok) dialog->accept();
      else dialog->reject();
    });
    EXPECT_TRUE(canvas->OnCmdMsg(kPreloadTimeCommand, CN_COMMAND, nullptr));
    EXPECT_TRUE(shown);
    EXPECT_EQ(graph->GetPreloadFrame(), c.stored);
  }
  EXPECT_NE(before, 45);
}

// A scene without a preload time of its own takes the streaming preload the Preferences sheet stores
// ("Default Stream Size"), never less than two frames; the play threads read the same value.
TEST_F(BoardDialogsProgramTest, AScenesPreloadFollowsTheStreamingPreloadPreference) {
  StartProgram("kesto-stream-preload");
  CSceneGraph* graph = m_session->Canvas()->GetActiveSceneGraph();
  ASSERT_NE(graph, nullptr);
  for (const auto& [stored, preload] : {std::pair{7, 7}, std::pair{1, 2}}) {
    m_frame->SetTarqPreloadFrames(stored);
    EXPECT_EQ(graph->GetPreloadFrame(), preload) << stored;
    ASSERT_NE(InstalledPlayPreferences(), nullptr);
    EXPECT_EQ(InstalledPlayPreferences()->GetTarqPreloadFrames(), preload) << stored;
  }
}

TEST_F(BoardDialogsProgramTest, AKeyPauseShowsItsDialogAndAnswersWithItsEnd) {
  StartProgram("kesto-key-pause");
  for (const int result : {1, 2}) {
    std::string title;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      title = dialog->windowTitle().toStdString();
      if (result == 1) dialog->findChild<QPushButton*>()->click();
      else qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(SendToFrame(1525, 0, 0), result);
    EXPECT_EQ(title, "Animation Is Paused");
  }
}

}  // namespace
}  // namespace kesto::testing
