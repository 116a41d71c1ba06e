// The Tools menu's "Video Input Settings" in the running program: the canvas shows the dialog over the
// live-video settings; OK stores the operator's choices, Cancel none.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

#include <chrono>

#include "app/tests/RunningProgram.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/VideoInputSettingsView.h"
#include "render_device/VideoTexture.h"

namespace kesto {
namespace {

// The source and shaping settings are static in CVideoTexture and outlive a test, so the fixture
// puts back what it found before the program is torn down.
class VideoSettingsProgramTest : public testing::RunningProgramTest {
protected:
  void TearDown() override {
    CVideoTexture::Source(m_source);
    CVideoTexture::ShapeEnable(m_shape);
    testing::RunningProgramTest::TearDown();
  }
  // The next video input settings dialog picks the HD capture input with shaping, then closes.
  static void AnswerWhenDialogOpens(bool ok, bool* answered) {
    // The answer has to be scheduled before the command runs, because a modal dialog can hold the
    // caller in its own event loop. The timer polls every 10 ms until the active modal widget is
    // the expected dialog.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, ok, answered] {
      auto* dialog = dynamic_cast<VideoInputSettingsView*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      timer->stop();
      // Deletion is deferred because this code runs inside the timer's own timeout signal.
      timer->deleteLater();
      dialog->Source()->setCurrentIndex(2);
      dialog->Shaping()->setChecked(true);
      if (ok)
        dialog->accept();
      else
        dialog->reject();
      *answered = true;
    });
    timer->start();
  }
  bool RunDialog(bool ok) {
    QAction* action = m_shell->GetMainWindow()->CommandAction(CMfcglView::kCmdVideoSettings);
    EXPECT_NE(action, nullptr) << "no menu command for the video input settings";
    if (action == nullptr) return false;
    EXPECT_EQ(action->statusTip().toStdString(), "Show Video Settings");
    bool answered = false;
    AnswerWhenDialogOpens(ok, &answered);
    action->trigger();
    // The loop covers a dialog that opens after trigger() has returned; 20 seconds bounds the
    // wait, and a false result tells the caller that no dialog was answered.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < until)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return answered;
  }

  // These initializers run when the fixture is constructed, before the test body changes either
  // setting.
  const int m_source = CVideoTexture::Source();
  const bool m_shape = CVideoTexture::ShapeEnable();
};

TEST_F(VideoSettingsProgramTest, TheToolsMenuShowsTheDialogAndOnlyOkStoresTheChoices) {
  StartProgram("kesto_video_settings");
  if (HasFatalFailure()) return;
  // Both starting values differ from what the dialog helper picks, so a Cancel that stored
  // anything would show up.
  CVideoTexture::Source(0);
  CVideoTexture::ShapeEnable(false);
  ASSERT_TRUE(RunDialog(false)) << "the dialog did not open";
  EXPECT_EQ(CVideoTexture::Source(), 0);
  EXPECT_FALSE(CVideoTexture::ShapeEnable());
  ASSERT_TRUE(RunDialog(true));
  EXPECT_EQ(CVideoTexture::Source(), 2);
  EXPECT_TRUE(CVideoTexture::ShapeEnable());
}

}  // namespace
}  // namespace kesto
