// The message information dialog and the message status bar's window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <memory>
#include <thread>

#include "document/TimelineDoc.h"
#include "document/ui/MessageInfoDialog.h"
#include "document/ui/MsgStatusBarWidget.h"

namespace kesto {
namespace {

// QApplication keeps references to argc and argv, so they are static and outlive the call. The
// instance is shared by the tests in the process, since Qt allows only one.
void EnsureMessageApplication() {
  static int argc = 1;
  static char name[] = "messagewindows";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

TEST(MessageWindowsTest, InformationDialogShowsTheNineTexts) {
  EnsureMessageApplication();
  MessageInfo info;
  // Filling from no message puts the "load a message first" text in the fields; the size is then
  // overwritten to show that each label finds its own text.
  info.Fill(nullptr);
  info.size = "1 KB (1536 bytes)";
  MessageInfoDialog dialog(info);
  EXPECT_EQ(dialog.windowTitle(), "Message Information");
  EXPECT_EQ(dialog.TextOf("Location:"), "Please load a message first!");
  EXPECT_EQ(dialog.TextOf("Size:"), "1 KB (1536 bytes)");
  EXPECT_EQ(dialog.TextOf("Frame Rate:"), "Please load a message first!");
}

TEST(MessageWindowsTest, StatusBarShowsTheChannelRowsAndHearsPostedUpdates) {
  EnsureMessageApplication();
  // The test's thread takes the part of the UI thread before the document is made.
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  CTimelineDoc doc;
  MsgStatusBarWidget bar([&doc] { return doc.GetChannelManager(); });
  EXPECT_EQ(bar.windowTitle(), "Message Status");
  bar.RefreshFromProgram();
  QTreeWidget* list = bar.List();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "FB0");
  EXPECT_EQ(list->topLevelItem(0)->text(2), "<None>");
  EXPECT_EQ(list->headerItem()->text(1), "Preview");
  // A refresh asked for from another thread arrives on this one.
  std::thread worker([] { RefreshMessageStatusBar(); });
  // After the join the request has been made. The list is then emptied, so the single row counted
  // at the end can only come from the refresh delivered by processEvents.
  worker.join();
  list->clear();
  QApplication::processEvents();
  EXPECT_EQ(list->topLevelItemCount(), 1);
}

}  // namespace
}  // namespace kesto

#include "document/ui/TransitionListPopup.h"

namespace kesto {
namespace {

TEST(MessageWindowsTest, FileDialogShowsItsCheckBoxTickedAndReportsItCleared) {
  EnsureMessageApplication();
  CGenericFileDialog model(false, "kst", "nodes.kst", "Nodes (*.kst)", true, "Export all Transitions");
  GenericFileDialog dialog(model);
  ASSERT_NE(dialog.CheckBox(), nullptr);
  EXPECT_TRUE(dialog.CheckBox()->isChecked());
  EXPECT_EQ(dialog.CheckBox()->text(), "Export all Transitions");
  // setChecked emits toggled as a click would, and that carries the cleared state into the model.
  dialog.CheckBox()->setChecked(false);
  EXPECT_FALSE(model.GetCheckState());
}

}  // namespace
}  // namespace kesto
