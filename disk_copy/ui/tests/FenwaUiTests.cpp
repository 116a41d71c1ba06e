#include "disk_copy/Fenwa.h"
#include "disk_copy/ui/CopyStatusWidget.h"
#include "disk_copy/ui/ReplaceDialog.h"
#include "app/tests/OffscreenApplication.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace kesto::fenwa {
namespace {

QApplication& App() { return kesto::testing::Application(); }

// Clicks the named button of the replace question as soon as it is up.
void ClickWhenShown(const QString& button) {
  QTimer::singleShot(0, [button] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "ConfirmFileReplace" && top->isVisible())
        if (auto* target = top->findChild<QPushButton*>(button)) target->click();
  });
}

TEST(FenwaUiTest, ReplaceQuestionAnswersByButton) {
  App();
  CopyStatusWidget status;
  g_statusDlg.Create(&status);
  ReplaceDialogPrompt prompt;
  g_replaceDlg.SetPrompt(&prompt);
  const std::vector<std::pair<QString, int>> cases = {
      {"Yes", kReplaceYes}, {"Yes to All", kReplaceYesToAll}, {"No", kReplaceNo}, {"Cancel", kReplaceCancel}};
  for (const auto& [button, answer] : cases) {
    ClickWhenShown(button);
    g_replaceDlg.m_strReplaceFile = "/tmp/out/A";
    EXPECT_EQ(g_replaceDlg.DoModal(), answer) << button.toStdString();
  }
  // Cancel in the status window: the copy stops and the question answers No without showing itself.
  status.reject();
  EXPECT_TRUE(g_bCancel);
  EXPECT_FALSE(g_statusDlg.IsActive());
  EXPECT_EQ(g_replaceDlg.DoModal(), kReplaceNo);
  g_replaceDlg.SetPrompt(nullptr);
  g_statusDlg.DestroyWindow();
  g_bCancel = false;
}

TEST(FenwaUiTest, StatusWindowShowsProgressAndAnimates) {
  App();
  CopyStatusWidget status;
  g_statusDlg.Create(&status);
  g_statusDlg.SetTexts("A:\\DIR\\F", "/tmp/out");
  g_statusDlg.SetProgressRange(100);
  g_statusDlg.SetProgressPos(40);
  EXPECT_EQ(g_statusDlg.ProgressPosition(), 40);
  EXPECT_TRUE(g_statusDlg.IsAnimating());
  QEventLoop loop;
  QTimer::singleShot(350, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_GT(status.AnimationFrame(), 0);
  g_statusDlg.DestroyWindow();
  // After the window is gone nothing is touched.
  g_statusDlg.SetProgressPos(90);
  EXPECT_EQ(g_statusDlg.ProgressPosition(), 40);
}

}  // namespace
}  // namespace kesto::fenwa
