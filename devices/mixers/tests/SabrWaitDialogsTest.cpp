// The board playback dialogs: the key pause ends on Enter and Esc, the destination choice follows its
// availability and keys, and the preload time goes through its time control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "devices/mixers/SabrWaitDialogs.h"
#include "devices/mixers/ui/SabrWaitDialogWidgets.h"
#include "widgets/TimeCode.h"

namespace kesto {
namespace {

// Runs each dialog widget over its model and checks what the model or the modal run reports
// afterwards. Modal cases queue a key press with PressWhenShown first and then call Run, which
// blocks until that key ends the dialog; the other cases build the widget and drive it or its
// model directly. Every test calls App before it makes a widget, because Qt widgets need an
// application object. An existing one is reused, and argc and argv are static because QApplication
// keeps referring to them.
QApplication& App() {
  static int argc = 1;
  static char name[] = "sabr-dialogs";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qApp != nullptr ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
  return *app;
}

// Presses the key on the dialog once its modal loop runs.
void PressWhenShown(QWidget* (*find)(), Qt::Key key, const QString& text = {}) {
  // The zero timer fires only when an event loop runs, so this must be called before the blocking
  // Run. The dialog is looked up inside the callback because it does not exist yet when the timer
  // is queued.
  QTimer::singleShot(0, [find, key, text] {
    QWidget* dialog = find();
    ASSERT_NE(dialog, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(dialog, &press);
  });
}

QWidget* ActiveModal() { return QApplication::activeModalWidget(); }

TEST(SabrWaitDialogsTest, TheKeyPauseResumesOnEnterAndCancelsOnEscape) {
  App();
  struct Case {
    Qt::Key key;
    int result;
  };
  // Qt reports the main Return key and the keypad Enter as different codes, so both are tried.
  for (const Case& c : {Case{Qt::Key_Return, kDialogOk}, Case{Qt::Key_Enter, kDialogOk}, Case{Qt::Key_Escape, kDialogCancel}}) {
    SCOPED_TRACE(int(c.key));
    CDialogWaitForKeyPause model;
    PressWhenShown(&ActiveModal, c.key);
    EXPECT_EQ(WaitForKeyPauseWidget::Run(model), c.result);
  }
  CDialogWaitForKeyPause model;
  WaitForKeyPauseWidget widget(model);
  EXPECT_EQ(widget.windowTitle().toStdString(), "Animation Is Paused");
  auto* button = widget.findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "Press Enter Key to Resume");
  EXPECT_TRUE(button->isDefault());
  EXPECT_FALSE(model.OnKey('x'));
  EXPECT_FALSE(model.IsEnded());
}

TEST(SabrWaitDialogsTest, TheDestinationChoiceFollowsAvailabilityAndKeys) {
  App();
  // Channels are numbered from 1 here; 7 lies beyond the four buttons, so only 2 and 4 end up
  // enabled.
  const auto flags = CDlgSabrSwap::FlagsFor({2, 4, 7});
  {
    CDlgSabrSwap model;
    model.SetAvailable(flags.data());
    SabrSwapWidget widget(model);
    EXPECT_EQ(widget.windowTitle().toStdString(), "Choose Destination");
    const bool enabled[] = {false, true, false, true};
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(widget.Button(k)->isEnabled(), enabled[k - 1]) << k;
      EXPECT_EQ(widget.Button(k)->text().toStdString(), "&" + std::to_string(k));
    }
    EXPECT_FALSE(model.OnKey('c')) << "c passes on while channel 3 is not available";
    EXPECT_FALSE(model.IsEnded());
    model.OnButton(1);
    EXPECT_FALSE(model.IsEnded()) << "a disabled button chooses nothing";
  }
  {
    CDlgSabrSwap model;
    model.SetAvailable(flags.data());
    PressWhenShown(&ActiveModal, Qt::Key_D, "d");
    // The result is a zero-based index while the buttons count from 1: d is the fourth letter, so
    // it gives 3.
    EXPECT_EQ(SabrSwapWidget::Run(model), 3) << "d chooses channel 4";
  }
  {
    CDlgSabrSwap model;
    model.SetAvailable(flags.data());
    PressWhenShown(&ActiveModal, Qt::Key_Escape);
    EXPECT_EQ(SabrSwapWidget::Run(model), -1) << "Cancel leaves no choice";
  }
  CDlgSabrSwap all;
  // A null table makes all four channels available, so b is accepted here and gives index 1.
  all.SetAvailable(nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(all.IsAvailable(i));
  EXPECT_TRUE(all.OnKey('b'));
  EXPECT_EQ(all.GetChosen(), 1);
}

TEST(SabrWaitDialogsTest, ThePreloadTimeGoesThroughItsTimeControl) {
  App();
  struct Case {
    float rate;
    double shownRate;  // the control's rate after opening
  };
  // A rate of 0 means none is given, and the control stays at 29.97.
  for (const Case& c : {Case{25.0f, 25.0}, Case{0.0f, 29.97}}) {
    SCOPED_TRACE(c.rate);
    CDlgTarqPreload model;
    model.frameRate = c.rate;
    model.frames = 50;
    TarqPreloadWidget widget(model);
    EXPECT_EQ(widget.windowTitle().toStdString(), "Message Preload Time");
    EXPECT_DOUBLE_EQ(widget.TimeControl()->FrameRate(), c.shownRate) << "no rate leaves the control's own";
    EXPECT_EQ(widget.TimeControl()->Frames(), 50);
    widget.TimeControl()->SetFrames(75);
    widget.accept();
    EXPECT_EQ(model.GetResult(), kDialogOk);
    EXPECT_EQ(model.frames, 75);
  }
  CDlgTarqPreload model;
  model.frames = 10;
  TarqPreloadWidget widget(model);
  // The edit to 90 stays in the control, since reject leaves the model at 10, whereas accept above
  // carried 75 into it.
  widget.TimeControl()->SetFrames(90);
  widget.reject();
  EXPECT_EQ(model.frames, 10) << "Cancel changes nothing";
}

}  // namespace
}  // namespace kesto
