// What the running program's canvas frame and status bar hand on: the transport bar's Stop stops the
// audio clip device, the Frame Buffer Toolbar's "Edit scene on output" shows its pressed picture while the
// canvas edits on output, and a coloured status text (Delete Message's "Deleted ...") is written to the
// log once, under "StatusText"; the message-number bar's red digits stand whole inside the bar.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/KestoApp.h"
#include "app/tests/RunningProgram.h"
#include "app/tests/TestSupport.h"
#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "canvas/ui/MessageNumberWidget.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/testing/RecordingClipDevice.h"
#include "document/TimelineDoc.h"
#include "platform/testing/WaitUntil.h"
#include "playout/TransportCtrl.h"

namespace kesto {
namespace {

class CanvasFrameHooksProgramTest : public testing::RunningProgramTest {
protected:
  void TearDown() override {
    RunningProgramTest::TearDown();
    SetClipDevice(ClipDeviceKind::Audio, nullptr);
  }
  QAction* Button(QToolBar* bar, UINT command) {
    for (QAction* action : bar->actions())
      if (!action->isSeparator() && action->data().toUInt() == command) return action;
    return nullptr;
  }

  testing::FakeLogLibrary m_library;
  testing::ScopedLogLibrary m_installed{&m_library};
};

TEST_F(CanvasFrameHooksProgramTest, TheTransportBarsStopStopsTheAudioClipDevice) {
  testing::CRecordingClipDevice audio;
  SetClipDevice(ClipDeviceKind::Audio, &audio);
  StartProgram("kesto_canvas_stop_audio");
  ChildFrameWidget* frame = m_shell->GetMainWindow()->CanvasFrame();
  ASSERT_NE(frame, nullptr);
  QToolBar* transport = frame->BarWidget(CTransportCtrl::kBarId);
  ASSERT_NE(transport, nullptr);
  QAction* stop = Button(transport, CMfcglView::kCmdStop);
  ASSERT_NE(stop, nullptr) << "the transport bar has no Stop";
  audio.ClearJournal();
  stop->trigger();
  EXPECT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return !audio.JournalOf("Stop").empty();
  })) << "the canvas's Stop left the audio device playing";
  EXPECT_EQ(audio.JournalOf("Stop"), (std::vector<testing::ClipCall>{{"Stop", {0}}}));
}

TEST_F(CanvasFrameHooksProgramTest, EditSceneOnOutputShowsItsPressedPictureOnTheFrameBufferToolbar) {
  StartProgram("kesto_frame_buffer_toolbar");
  auto* bar = m_shell->GetMainWindow()->findChild<QToolBar*>(QString("Bar%1").arg(33111));
  ASSERT_NE(bar, nullptr) << "no Frame Buffer Toolbar";
  QAction* edit = Button(bar, 40052);
  ASSERT_NE(edit, nullptr) << "no \"Edit scene on output\" button";
  const auto shows = [&](int image) {
    return testing::WaitUntil([&] {
      m_shell->GetMainWindow()->UpdateCommandActions();
      QApplication::processEvents();
      return edit->property("image").toInt() == image;
    });
  };
  ASSERT_EQ(edit->property("image").toInt(), 0);
  edit->trigger();
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return m_session->Canvas()->IsEditingOnOutput();
  })) << "the button did not switch editing on output on";
  EXPECT_TRUE(shows(7)) << "the button does not show its pressed picture";
  edit->trigger();
  EXPECT_TRUE(shows(0)) << "the button stays pressed after editing on output went off";
}

TEST_F(CanvasFrameHooksProgramTest, TheMessageNumberBarsDigitsStandWholeInsideIt) {
  StartProgram("kesto_message_number_bar");
  m_shell->GetMainWindow()->show();
  QApplication::processEvents();
  ChildFrameWidget* frame = m_shell->GetMainWindow()->CanvasFrame();
  ASSERT_NE(frame, nullptr);
  QToolBar* bar = frame->BarWidget(CMessageNumber::kBarId);
  ASSERT_NE(bar, nullptr);
  auto* number = bar->findChild<MessageNumberWidget*>();
  ASSERT_NE(number, nullptr);
  // A canvas frame wide enough for the bar's whole button.
  for (QWidget* w = frame; w != nullptr; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) sub->resize(900, 600);
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return number->width() >= 150;
  })) << "the bar's button is " << number->width() << " wide";
  for (int32_t shown : {8, 12345678}) {
    Document().SetMessageNumber(shown);
    QApplication::processEvents();
    const QImage picture = number->grab().toImage();
    int top = picture.height(), bottom = -1, left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c.alpha() > 128 && c.red() > 150 && c.green() < 80 && c.blue() < 80) {
          top = std::min(top, y), bottom = std::max(bottom, y);
          left = std::min(left, x), right = std::max(right, x);
        }
      }
    ASSERT_GE(bottom, 0) << shown << ": no red digits drawn";
    // Cut by the bar (57 pixels of digits in a bar of 22), the ink ran to both edges.
    EXPECT_GT(top, 0) << shown << ": the digits run out at the top of a bar " << picture.height() << " high";
    EXPECT_LT(bottom, picture.height() - 1) << shown << ": the digits run out at the foot";
    EXPECT_GT(left, 0) << shown;
    EXPECT_LT(right, picture.width() - 1) << shown;
    // Large digits: half the bar's height at least.
    EXPECT_GE(bottom - top + 1, picture.height() / 2) << shown;
  }
}

TEST_F(CanvasFrameHooksProgramTest, AColouredStatusTextIsLoggedOnce) {
  StartProgram("kesto_status_log");
  m_app->ToggleLogging();
  ASSERT_TRUE(m_app->IsLogging());
  // Message 5 recorded, then Delete Message (Alt+F5) with its question answered OK.
  Document().SetMessageNumber(5);
  QAction* record = nullptr;
  for (QAction* action : m_shell->GetMainWindow()->findChildren<QAction*>())
    if (action->text() == "&Record Message") record = action;
  ASSERT_NE(record, nullptr);
  record->trigger();
  ASSERT_TRUE(std::filesystem::exists(MessagePath(5)));
  Document().SetMessageNumber(5);  // the record went on to the next number
  m_prompt.Answer(IDOK);
  QAction* remove = m_shell->GetMainWindow()->CommandAction(33119);
  ASSERT_NE(remove, nullptr);
  remove->trigger();
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return !std::filesystem::exists(MessagePath(5));
  })) << "Delete Message left the file";
  const auto logged = std::count_if(m_library.lines.begin(), m_library.lines.end(), [](const auto& line) {
    return line.category == "StatusText" && line.text.find("Deleted 00000005 in ") != std::string::npos;
  });
  EXPECT_EQ(logged, 1);
}

}  // namespace
}  // namespace kesto
