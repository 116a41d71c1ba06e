/*
 * Drives the animation save dialog without a user: a single test picks a file type, types a width
 * and accepts, then checks the dialog's controls together with the model behind it. The chosen
 * filter is also kept in LastFilterIndex, which outlives the dialog, so the test sets it before
 * building the dialog and sets it again at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "media/ui/AnimationSaveDialog.h"

namespace kesto {
namespace {

QApplication& DialogTestApplication() {
  static int argc = 1;
  static char name[] = "media_ui_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the program's GL thread storage outlives the tests and must not meet a dead application.
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

TEST(AnimationSaveDialogTest, FollowsFilterAndRefusesEntries) {
  DialogTestApplication();
  LastFilterIndex() = 3;
  CAnimationSaveDlg model;
  CAnimationSaveDlg::ChannelInfo channel;
  channel.frameCount = 60;
  channel.currentFrame = 7;
  AnimationSaveDialog dialog(model, channel, QString::fromStdString(::testing::TempDir()), "123");
  dialog.SetQuiet(true);
  EXPECT_EQ(dialog.windowTitle(), "Save Animation");
  EXPECT_EQ(dialog.nameFilters().size(), 27);
  EXPECT_EQ(dialog.EndEdit()->text(), "60");
  EXPECT_TRUE(dialog.CreateMatteBox()->isEnabled());
  // An image type: the current frame only, "Field Render" cleared.
  dialog.selectNameFilter("PNG (*.png)");
  // Emitted by hand because no user picks from the list here; the checks below depend on the
  // dialog's handler for this signal.
  emit dialog.filterSelected("PNG (*.png)");
  EXPECT_EQ(model.FilterIndex(), 18);
  EXPECT_EQ(LastFilterIndex(), 18);
  EXPECT_EQ(dialog.StartEdit()->text(), "7");
  EXPECT_EQ(dialog.EndEdit()->text(), "7");
  EXPECT_FALSE(dialog.FieldRenderBox()->isChecked());
  EXPECT_FALSE(dialog.CreateMatteBox()->isEnabled());
  dialog.WidthEdit()->setText("99");
  dialog.selectFile("out.png");
  dialog.accept();
  EXPECT_EQ(dialog.LastRefusal(), "Image Width must be greater than or equal to 100");
  // A result of 0 is QDialog::Rejected, so the refused accept() did not close the dialog as
  // accepted. The width 99 lies one below the limit and 100 exactly on it.
  EXPECT_EQ(dialog.result(), 0);
  dialog.WidthEdit()->setText("100");
  dialog.accept();
  EXPECT_TRUE(dialog.LastRefusal().isEmpty());
  EXPECT_EQ(model.Width, 100);
  EXPECT_EQ(model.StartFrame, 7);
  EXPECT_EQ(model.GetExportExtension(), "png");
  LastFilterIndex() = 1;
}

}  // namespace
}  // namespace kesto
