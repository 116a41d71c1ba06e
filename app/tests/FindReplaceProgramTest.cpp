// The running program's "&Find/Replace..." over the canvas's text windows: the command opens the
// modeless dialog, Replace All changes the text windows but not a clock and reports the count, and one
// undo of the document takes a window's replacement back.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramFindReplace.h"
#include "canvas/MfcglView.h"
#include "document/UndoList.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/FindReplace.h"
#include "text2d/Window2D.h"
#include "text2d/ui/FindReplaceDialog.h"

namespace kesto {
namespace {

class FindReplaceProgramTest : public testing::RunningProgramTest {
protected:
  CWindow2D* AddTextWindow(int kind, const char* name, const std::u16string& text) {
    CMfcglView* view = m_session->Canvas();
    CSceneGraph* graph = Channel()->GetSceneGraph();
    if (!view || !graph || !view->MakeCurrent()) return nullptr;
    auto* window = new CWindow2D(kind);
    EXPECT_TRUE(window->CreateEngineWindow(view, 300, 120));
    window->Engine().DLObject().SetWideText(text.c_str());
    auto* node = new CNode(window, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    view->ReleaseCurrent(false);
    return window;
  }
};

TEST_F(FindReplaceProgramTest, TheCommandReplacesInTextWindowsButNotInClocks) {
  StartProgram("kesto_find_replace");
  CWindow2D* first = AddTextWindow(CWindow2D::kText, "First", u"red sky");
  CWindow2D* clock = AddTextWindow(CWindow2D::kClock, "Clock", u"red");
  CWindow2D* second = AddTextWindow(CWindow2D::kCrawl, "Second", u"a red red car");
  ASSERT_TRUE(first && clock && second);

  QAction* command = nullptr;
  for (QAction* action : m_shell->GetMainWindow()->findChildren<QAction*>())
    if (action->data().toUInt() == 57636) command = action;
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->shortcut(), QKeySequence("Ctrl+H"));
  command->trigger();
  auto* dialog = m_shell->GetMainWindow()->findChild<CFindReplaceDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Find/Replace"));

  dialog->FindEdit()->setText("red");
  dialog->ReplaceEdit()->setText("blue");
  QString shown;
  testing::WhenModalOpens("FindReplaceMessage", [&shown](QDialog* box) {
    shown = static_cast<QMessageBox*>(box)->text();
    box->accept();
  });
  CUndoList* undo = Document().GetUndoList();
  ASSERT_NE(undo, nullptr);
  const size_t steps = undo->UndoableCount();
  dialog->ReplaceAllButton()->click();
  EXPECT_EQ(shown, QStringLiteral("3 replacements made"));
  EXPECT_EQ(first->Engine().DLObject().GetWideText(), u"blue sky");
  EXPECT_EQ(second->Engine().DLObject().GetWideText(), u"a blue blue car");
  EXPECT_EQ(clock->Engine().DLObject().GetWideText(), u"red");
  EXPECT_GT(undo->UndoableCount(), steps);
  // The undo step names what was replaced with what.
  ASSERT_FALSE(undo->GetEvents().empty());
  const std::string step = undo->GetEvents().back()->GetText();
  EXPECT_NE(step.find("\"red\" with \"blue\""), std::string::npos) << step;

  // Find Next finds nothing left and says so with the text.
  shown.clear();
  testing::WhenModalOpens("FindReplaceMessage", [&shown](QDialog* box) {
    shown = static_cast<QMessageBox*>(box)->text();
    box->accept();
  });
  dialog->FindNextButton()->click();
  EXPECT_EQ(shown, QStringLiteral("Can't find string 'red'"));

  // Closing the dialog forgets it; the command makes it again.
  dialog->close();
  EXPECT_FALSE(GetFindReplace()->DialogOpen());
  command->trigger();
  EXPECT_TRUE(GetFindReplace()->DialogOpen());
}

}  // namespace
}  // namespace kesto
