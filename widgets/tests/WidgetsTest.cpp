// The shared controls on the off-screen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QTimer>

#include <cstdlib>
#include <vector>

#include "widgets/EntryDialogs.h"
#include "widgets/SpinEdit.h"
#include "widgets/TimeCode.h"

namespace kesto {
namespace {

QApplication& WidgetsApplication() {
  static int argc = 1;
  static char name[] = "kesto_widgets_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

class WidgetsTest : public ::testing::Test {
protected:
  void SetUp() override { WidgetsApplication(); }
};

TEST_F(WidgetsTest, TheTimecodeControlShowsAndTakesTimecodeAtItsRate) {
  struct Case {
    double rate;
    int frames;
    const char* text;
  };
  for (const Case& c : {Case{25.0, 25 * 61 + 3, "00:01:01:03"}, Case{29.97, 30 * 3600 + 29, "01:00:00:29"},
                        Case{30.0, 30 * 59, "00:00:59:00"}}) {
    SCOPED_TRACE(c.text);
    CTimeCode control;
    control.SetFrameRate(c.rate);
    control.SetFrames(c.frames);
    EXPECT_EQ(control.text().toStdString(), c.text);
    CTimeCode typed;
    typed.SetFrameRate(c.rate);
    std::vector<int> entered;
    QObject::connect(&typed, &CTimeCode::frameEntered, [&](int frames) { entered.push_back(frames); });
    typed.setText(c.text);
    emit typed.editingFinished();
    EXPECT_EQ(entered, std::vector<int>{c.frames});
    EXPECT_EQ(typed.Frames(), c.frames);
  }
  CTimeCode control;
  control.SetFrames(45);
  int entered = 0;
  QObject::connect(&control, &CTimeCode::frameEntered, [&](int) { ++entered; });
  control.setText("00:00:99:00");
  emit control.editingFinished();
  EXPECT_EQ(entered, 0);
  EXPECT_EQ(control.text(), "00:00:01:15");  // back to the last good value
  control.SetFrameRate(25.0);
  EXPECT_EQ(control.text(), "00:00:01:20");
  EXPECT_EQ(control.property("frames").toInt(), 45);
}

TEST_F(WidgetsTest, TheNumericEntryAnswersTheValueWithinItsRange) {
  CNumericEntryDlg dialog(5, 1, 10, "Frames");
  EXPECT_EQ(dialog.windowTitle(), "Frames");
  QTimer::singleShot(0, &dialog, [&] {
    dialog.Edit()->setValue(42);  // clamped to the maximum
    emit dialog.findChild<QDialogButtonBox*>()->accepted();
  });
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_EQ(dialog.Value(), 10);
  EXPECT_TRUE(CSpinEdit::IsInside(dialog.Edit()));
  EXPECT_FALSE(CSpinEdit::IsInside(&dialog));

  CNumericEntryDlg cancelled(5, 1, 10, "Frames");
  QTimer::singleShot(0, &cancelled, [&] { cancelled.reject(); });
  EXPECT_EQ(cancelled.DoModal(), 2);
  EXPECT_EQ(cancelled.Value(), 5);
}

TEST_F(WidgetsTest, TheProgressDialogKeepsPositionAndText) {
  CProgressDlg dialog("Exporting");
  dialog.SetRange(0, 200);
  dialog.SetPos(150);
  dialog.SetText("Frame 150");
  EXPECT_EQ(dialog.Pos(), 150);
  EXPECT_EQ(dialog.Text(), "Frame 150");
}

}  // namespace
}  // namespace kesto
