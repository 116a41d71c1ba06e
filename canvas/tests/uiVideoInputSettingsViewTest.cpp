// The "Video Input Settings" view: it shows the model's values and states, OK hands back every choice,
// Cancel hands back none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "canvas/ui/VideoInputSettingsView.h"

namespace kesto {
namespace {

// Qt allows one QApplication per process, so a running one is reused and a new one is never
// deleted. argc and argv are static because QApplication keeps referring to them for its whole
// life.
QApplication& Application() {
  static int argc = 1;
  static char program[] = "kesto_canvas_tests";
  static char* argv[] = {program, nullptr};
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
  return *new QApplication(argc, argv);
}

// The shaping flag and the key level are left at their defaults, which the tests expect to be
// false and 0.
CVideoInputSettingsDlg Opened() {
  CVideoInputSettingsDlg model;
  model.sourceIndex = 1;
  model.sizeIndex = 2;
  model.sizeEnabled = false;
  model.keyCapture = true;
  model.transparency = true;
  return model;
}

TEST(VideoInputSettingsView, ShowsTheModelAndKeepsTransparencyOutOfReach) {
  Application();
  CVideoInputSettingsDlg model = Opened();
  VideoInputSettingsView view(model);
  EXPECT_EQ(view.windowTitle().toStdString(), "Video Input Settings");
  EXPECT_EQ(view.Source()->count(), 3);
  EXPECT_EQ(view.Source()->currentIndex(), 1);
  EXPECT_EQ(view.Size()->currentText().toStdString(), "512 x 256");
  EXPECT_FALSE(view.Size()->isEnabled()) << "a live-video texture is in use";
  EXPECT_TRUE(view.KeyCapture()->isChecked());
  EXPECT_FALSE(view.Shaping()->isChecked());
  EXPECT_TRUE(view.Transparency()->isChecked());
  EXPECT_FALSE(view.Transparency()->isEnabled());
  // The view is never shown here, so isVisible() would be false for every widget; isHidden() tells
  // that this box was hidden explicitly.
  EXPECT_TRUE(view.Transparency()->isHidden());
}

// Each choice is moved away from its value in Opened(), so a field that OK fails to write, or that
// Cancel writes by mistake, shows up in the checks.
TEST(VideoInputSettingsView, OkHandsBackTheChoicesAndCancelNone) {
  Application();
  for (bool ok : {true, false}) {
    CVideoInputSettingsDlg model = Opened();
    model.sizeEnabled = true;
    VideoInputSettingsView view(model);
    view.Source()->setCurrentIndex(2);
    view.Size()->setCurrentIndex(0);
    view.KeyCapture()->setChecked(false);
    view.Shaping()->setChecked(true);
    view.Level709()->setChecked(true);
    if (ok)
      view.accept();
    else
      view.reject();
    EXPECT_EQ(model.sourceIndex, ok ? 2 : 1) << ok;
    EXPECT_EQ(model.sizeIndex, ok ? 0 : 2) << ok;
    // The model starts with key capture on and the view unticks it, so OK leaves false and Cancel
    // leaves true.
    EXPECT_EQ(model.keyCapture, !ok) << ok;
    EXPECT_EQ(model.videoShaping, ok) << ok;
    EXPECT_EQ(model.keyLevel, ok ? 1 : 0) << ok;
    EXPECT_TRUE(model.transparency) << "the hidden box is handed back as it was";
  }
}

}  // namespace
}  // namespace kesto
