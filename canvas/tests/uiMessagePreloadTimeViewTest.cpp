// The message preload time dialog: it opens on the scene's frame at the channel's rate, and OK hands
// back the timecode typed (or nothing for no time at all).
#include <gtest/gtest.h>

#include <QApplication>

#include "canvas/ui/MessagePreloadTimeView.h"
#include "widgets/TimeCode.h"

namespace kesto {
namespace {

QApplication& Application() {
  static int argc = 1;
  static char program[] = "kesto_canvas_tests";
  static char* argv[] = {program, nullptr};
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  return *new QApplication(argc, argv);
}

TEST(MessagePreloadTimeViewTest, OkTakesTheTypedTimecodeAndRefusesNoTime) {
  Application();
  struct Case {
    double rate;
    int32_t frame;       // what the scene has
    const char* typed;   // empty: left as opened
    bool accepted;
    int32_t after;
  };
  const Case cases[] = {
      {25.0, 50, "", true, 50},
      {25.0, 50, "00:00:03:00", true, 75},
      {30.0, -1, "00:00:00:10", true, 10},  // an unset preload opens at zero
      {25.0, 50, "00:00:00:00", false, 50},
  };
  for (const Case& c : cases) {
    CMessagePreloadTime values;
    values.frameRate = c.rate;
    values.frame = c.frame;
    MessagePreloadTimeView view(values);
    EXPECT_EQ(view.windowTitle().toStdString(), "Message Preload Time");
    EXPECT_EQ(view.TimeCode()->Frames(), c.frame > 0 ? c.frame : 0) << c.typed;
    EXPECT_DOUBLE_EQ(view.TimeCode()->FrameRate(), c.rate);
    if (*c.typed) view.TimeCode()->setText(c.typed);
    view.accept();
    EXPECT_EQ(view.result() == QDialog::Accepted, c.accepted) << c.typed;
    EXPECT_EQ(values.frame, c.accepted ? c.after : c.frame) << c.typed;
  }
}

}  // namespace
}  // namespace kesto
