// The shared controls on the off-screen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QTimer>

#include <cstdlib>
#include <vector>

#include <QKeyEvent>
#include <QMouseEvent>

#include "widgets/CircularSlider.h"
#include "widgets/EntryDialogs.h"
#include "widgets/SpinEdit.h"
#include "widgets/TimeCode.h"

namespace kesto {
namespace {

// Checks the timecode box, the entry and progress dialogs, the spin edit and the circular slider
// by setting values and collecting the signals they emit. Lists filled by connected lambdas show
// both the values and how often a signal came, which matters because setting an unchanged value
// must stay silent. User input is imitated by sending key and mouse events or by emitting the Qt
// signal that would follow. Modal dialogs are answered by a timer queued before they open.
QApplication& WidgetsApplication() {
  static int argc = 1;
  static char name[] = "kesto_widgets_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

// Makes the application before the test body runs, since a QWidget cannot be built without one.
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
  // At 29.97 a second is counted as 30 frames with none dropped: 30 × 3600 + 29 frames read
  // 01:00:00:29. At 25, 25 × 61 + 3 gives one minute, one second and three frames.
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
    // setText does not emit editingFinished, so the end of typing is signalled by hand.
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
  // 99 seconds is refused without a signal, and the box returns to 45 frames, one second and 15 at
  // the default rate. At 25 the same 45 frames read one second and 20: changing the rate rewrites
  // the text, not the frame count.
  EXPECT_EQ(control.text(), "00:00:01:15");  // back to the last good value
  control.SetFrameRate(25.0);
  EXPECT_EQ(control.text(), "00:00:01:20");
  EXPECT_EQ(control.property("frames").toInt(), 45);
  // Focus leaving the box without an edit enters nothing; the same frame typed again is entered.
  control.setText(control.text());
  emit control.editingFinished();
  EXPECT_EQ(entered, 0);
  // setText clears the modified flag of the line edit. Setting it again stands for a user who
  // typed the same frame, which counts as an entry.
  control.setModified(true);
  emit control.editingFinished();
  EXPECT_EQ(entered, 1);
}

TEST_F(WidgetsTest, TheNumericEntryAnswersTheValueWithinItsRange) {
  CNumericEntryDlg dialog(5, 1, 10, "Frames");
  EXPECT_EQ(dialog.windowTitle(), "Frames");
  // DoModal blocks in its own event loop, so the answer has to be queued first; it runs once that
  // loop starts.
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
  // A cancel returns 2 instead of 1, and the value is still the initial 5.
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

TEST_F(WidgetsTest, TheSpinEditStepsWithinItsLimitsAndReportsEachValue) {
  CSpinEdit spin;
  std::vector<double> seen;
  // Connected before SetRange, because the initial value 5 is itself reported as the first change.
  QObject::connect(&spin, &CSpinEdit::changed, [&](double v) { seen.push_back(v); });
  spin.SetRange(-1000, 1000, 5, 1, 10);
  EXPECT_EQ(spin.Minimum(), -1000);
  EXPECT_EQ(spin.Maximum(), 1000);
  EXPECT_EQ(spin.SmallStep(), 1);
  EXPECT_EQ(spin.LargeStep(), 10);
  spin.stepBy(1);
  QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
  QApplication::sendEvent(&spin, &pageUp);
  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(&spin, &pageDown);
  QApplication::sendEvent(&spin, &pageDown);
  // From 5, one small step gives 6, Page Up adds 10 for 16, and two Page Downs lead to 6 and -4.
  EXPECT_EQ(seen, (std::vector<double>{5, 6, 16, 6, -4}));
  spin.SetValue(5000);  // clamped to the maximum
  EXPECT_EQ(spin.GetValue(), 1000);
  spin.SetValue(-5000);
  EXPECT_EQ(spin.GetValue(), -1000);
  seen.clear();
  spin.SetValue(-1000);  // no change, no event
  EXPECT_TRUE(seen.empty());
  spin.Enable(false);
  EXPECT_FALSE(spin.isEnabled());
}

TEST_F(WidgetsTest, TheSpinEditShowsItsDecimalsAndKeepsTheValueAskedFor) {
  CSpinEdit spin;
  spin.SetRange(0, 2, 1.25, 0.25, 0.5);
  // The box rounds 1.25 to 1 while it has no decimals but remembers the value asked for, so
  // SetDecimals(2) brings 1.25 back.
  EXPECT_EQ(spin.GetValue(), 1);  // shown without decimals
  EXPECT_EQ(spin.text(), "1");
  spin.SetDecimals(2);
  EXPECT_DOUBLE_EQ(spin.GetValue(), 1.25);
  EXPECT_EQ(spin.text(), "1.25");
  spin.stepBy(1);
  EXPECT_DOUBLE_EQ(spin.GetValue(), 1.5);
  spin.stepBy(3);
  // Three steps of 0.25 from 1.5 would reach 2.25, so the maximum of 2 stops them.
  EXPECT_DOUBLE_EQ(spin.GetValue(), 2);
  // The integer constructor keeps the plain edit its older callers use.
  CSpinEdit plain(nullptr, 0, 50);
  plain.setValue(7);
  EXPECT_EQ(int(plain.value()), 7);
  EXPECT_EQ(plain.text(), "7");
}

TEST_F(WidgetsTest, TheCircularSliderMapsAnglesToItsRange) {
  struct Case {
    double minimum, maximum, start, value, angle;
  };
  // The angle is the start angle plus the value's share of a full turn, wrapped at 360. With start
  // 270, the value 0.5 of 0 to 1 gives 270 + 180 = 450, which is 90.
  for (const Case& c : {Case{0, 360, 0, 90, 90}, Case{0, 100, 0, 25, 90}, Case{-180, 180, 180, 0, 0},
                        Case{0, 1, 270, 0.5, 90}, Case{0, 100, 0, 100, 0}}) {
    SCOPED_TRACE(c.value);
    CCircularSlider slider(nullptr, c.minimum, c.maximum);
    slider.SetStartAngle(c.start);
    EXPECT_DOUBLE_EQ(slider.AngleForValue(c.value), c.angle);
    // Minimum and maximum lie at the same angle, so the way back from the maximum is ambiguous and
    // is left out.
    if (c.value != c.maximum) EXPECT_DOUBLE_EQ(slider.ValueForAngle(c.angle), c.value);
  }
  CCircularSlider slider(nullptr, 0, 100);
  slider.resize(100, 100);
  std::vector<double> seen;
  QObject::connect(&slider, &CCircularSlider::changed, [&](double v) { seen.push_back(v); });
  EXPECT_DOUBLE_EQ(slider.AngleAt(QPointF(100, 50)), 90);  // right of the centre
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 100), QPointF(50, 100), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&slider, &press);  // below the centre: half a turn
  QMouseEvent move(QEvent::MouseMove, QPointF(0, 50), QPointF(0, 50), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&slider, &move);  // left: three quarters
  // Angles run clockwise from the top: below the centre is 180 degrees, or 50 of 100, and left is
  // 270, or 75. The move reports the left button as held, which makes it a drag.
  EXPECT_EQ(seen, (std::vector<double>{50, 75}));
  slider.SetValue(250);
  EXPECT_EQ(slider.Value(), 100);
  EXPECT_EQ(slider.property("value").toDouble(), 100);
}

TEST_F(WidgetsTest, TheTimecodeControlTakesTextAndReportsChangesAt25And2997) {
  for (double rate : {25.0, 29.97}) {
    SCOPED_TRACE(rate);
    CTimeCodeCtrl control;
    control.SetFrameRate(rate);
    std::vector<int> changes;
    QObject::connect(&control, &CTimeCode::framesChanged, [&](int f) { changes.push_back(f); });
    EXPECT_TRUE(control.SetTimeCodeText("00:00:02:10"));
    // Both rates wrap at a whole number of frames, so 00:00:02:10 is 60 frames at 25 and 70 at
    // 29.97.
    const int second = rate == 25.0 ? 25 : 30;
    EXPECT_EQ(control.Frames(), 2 * second + 10);
    EXPECT_FALSE(control.SetTimeCodeText("00:00:02:40"));  // no such frame at either rate
    EXPECT_EQ(control.Frames(), 2 * second + 10);
    control.SetFrames(2 * second + 10);  // the same value: no event
    // One entry covers all three calls: the refused text and the repeated value added nothing.
    EXPECT_EQ(changes, std::vector<int>{2 * second + 10});
    EXPECT_EQ(control.TimeCodeText(), "00:00:02:10");
  }
}

}  // namespace
}  // namespace kesto
