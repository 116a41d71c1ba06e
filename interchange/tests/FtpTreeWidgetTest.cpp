// The FTP trees on screen: clicks go to the model, the view shows the model's selection, and opening a
// folder in the view lists it from a real FTP server on loopback.
#include "interchange/ui/FtpTreeWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include "interchange/FtpBrowseTree.h"
#include "interchange/tests/MorventMachine.h"

namespace kesto {
namespace {

using Strings = std::vector<std::string>;

// QApplication keeps referring to argc and argv, so they are static like the object itself. One
// instance serves all tests and is never deleted.
QApplication* App() {
  static int argc = 1;
  static char name[] = "interchange_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Searches every level, closed folders included, and returns the first match or null.
QTreeWidgetItem* Find(FtpTreeWidget& widget, const char* text) {
  const auto found = widget.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

// Sends press and release straight to the viewport, whose coordinates visualItemRect uses. The
// item must not be null and must lie in an open folder, or it has no place on screen.
void Click(FtpTreeWidget& widget, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at = widget.visualItemRect(item).center();
  const QPointF global = widget.viewport()->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
  QApplication::sendEvent(widget.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
  QApplication::sendEvent(widget.viewport(), &release);
}

// Reads the selection from the view, not the model, in tree order from the top, so the order of
// clicks doesn't affect the result.
Strings Shown(FtpTreeWidget& widget) {
  Strings texts;
  for (QTreeWidgetItemIterator it(&widget, QTreeWidgetItemIterator::Selected); *it; ++it)
    texts.push_back((*it)->text(0).toStdString());
  return texts;
}

bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // Asked once more, so a condition met just as the ten seconds run out still counts.
  return done();
}

class FtpTreeWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A widget needs a QApplication first. This is also why the widget is held by pointer and made
    // here: a plain member would be built before SetUp runs.
    App();
    if (!m_machine.Running()) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
    m_connection = m_machine.Connect();
    ASSERT_NE(m_connection, nullptr);
    m_owned = std::make_unique<FtpTreeWidget>();
    m_owned->resize(320, 480);
    m_owned->show();
  }
  // Members are destroyed in reverse order: the widget goes first, then the session, then the
  // server it talks to.
  testing::MorventMachine m_machine;
  std::unique_ptr<FtpSession> m_connection;
  std::unique_ptr<FtpTreeWidget> m_owned;
  FtpTreeWidget& Widget() { return *m_owned; }
};

TEST_F(FtpTreeWidgetTest, ClicksWithControlAndShiftSelectThroughTheModel) {
  FtpTreeWidget& widget = Widget();
  CTreeCtrlEx tree;
  tree.InitFtpTree(m_connection.get(), "C/MSGS/IN", true, {});
  widget.SetMulti(&tree);
  Click(widget, Find(widget, ".0041"));
  Click(widget, Find(widget, ".0044"), Qt::ControlModifier);
  EXPECT_EQ(Shown(widget), (Strings{".0041", ".0044"}));
  // Shift selects from the anchor, still .0041 after the Ctrl click, down to README. That takes in
  // .0041.TN and .12345678, which were never clicked: five rows.
  Click(widget, Find(widget, "README"), Qt::ShiftModifier);
  EXPECT_EQ(Shown(widget), (Strings{".0041", ".0041.TN", ".0044", ".12345678", "README"}));
  EXPECT_EQ(tree.SelectedCount(), 5);
  // Up without Shift drops the multiple selection and moves the caret one row from README to
  // .12345678.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(&widget, &down);
  EXPECT_EQ(Shown(widget), Strings{".12345678"});
}

TEST_F(FtpTreeWidgetTest, OpeningAFolderListsItAndFilesStayUnselectable) {
  FtpTreeWidget& widget = Widget();
  CFTPTreeCtrl tree;
  tree.Fill(m_connection.get(), "C/MSGS/IN", true);
  widget.SetSingle(&tree);
  EXPECT_EQ(Shown(widget), Strings{"IN"});
  // The model refuses files, so the view must go on showing IN rather than keep a selection of its
  // own.
  Click(widget, Find(widget, ".0044"));
  EXPECT_EQ(Shown(widget), Strings{"IN"});
  // FONTS hasn't been opened, so its files are not in the view yet.
  EXPECT_EQ(Find(widget, ".0001"), nullptr);
  QTreeWidgetItem* fonts = Find(widget, "FONTS");
  ASSERT_NE(fonts, nullptr);
  fonts->setExpanded(true);
  // The listing may arrive through the event loop, so events are processed until the file appears.
  ASSERT_TRUE(WaitFor([&] { return Find(widget, ".0001") != nullptr; }));
  // Looked up again, so the test doesn't rely on the earlier item pointer surviving the refill.
  Click(widget, Find(widget, "FONTS"));
  EXPECT_EQ(Shown(widget), Strings{"FONTS"});
  EXPECT_EQ(tree.ServerPath(tree.GetSelectedItem()), "C/FONTS");
}

}  // namespace
}  // namespace kesto
