// The running program's "&Spell Check" (F7) over the canvas's text windows with the en_US dictionary:
// a misspelt word corrected through the correction dialog (one undo step of the document), and correct
// text ending with "The spelling check is complete.", and the command as a line of a macro being recorded.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramSpellCheck.h"
#include "canvas/MfcglView.h"
#include "document/UndoList.h"
#include "scene/Node.h"
#include "scripting/MacroLibrary.h"
#include "scripting/MacroShotBox.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
#include "text2d/ui/SpellCorrectionDialog.h"

namespace kesto {
namespace {

// Drives the spell check command from its action in the main window to the text it leaves behind.
// A test starts the program, puts a text window into the channel's scene, registers a handler for
// the dialog it expects and then triggers the action. The handler has to be in place before the
// trigger, because the results are read as soon as trigger() returns. What a handler learns goes
// into locals captured by reference.
class SpellCheckProgramTest : public testing::RunningProgramTest {
protected:
  CWindow2D* AddTextWindow(const char* name, const std::u16string& text) {
    CMfcglView* view = m_session->Canvas();
    CSceneGraph* graph = Channel()->GetSceneGraph();
    // The view is made current before the window is built on it. A failure here returns null with
    // nothing to release, and the callers stop on the null.
    if (!view || !graph || !view->MakeCurrent()) return nullptr;
    auto* window = new CWindow2D(CWindow2D::kText);
    // EXPECT and not ASSERT, because a fatal gtest assertion needs a function returning void.
    EXPECT_TRUE(window->CreateEngineWindow(view, 400, 120));
    window->Engine().DLObject().SetWideText(text.c_str());
    auto* node = new CNode(window, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    view->ReleaseCurrent(false);
    return window;
  }
  QAction* SpellCommand() {
    // The command number is matched against the action's data(); an action without data gives 0
    // and cannot match.
    for (QAction* action : m_shell->GetMainWindow()->findChildren<QAction*>())
      if (action->data().toUInt() == 32896) return action;
    return nullptr;
  }
};

TEST_F(SpellCheckProgramTest, F7CorrectsAMisspeltWordThroughTheDialog) {
  StartProgram("kesto_spell_check");
  CWindow2D* window = AddTextWindow("Spelt", u"A quiet evenning.");
  ASSERT_NE(window, nullptr);
  QAction* command = SpellCommand();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->shortcut(), QKeySequence(Qt::Key_F7));
  CUndoList* undo = Document().GetUndoList();
  ASSERT_NE(undo, nullptr);
  // Counted after the text window is in, so a step left by the setup cannot pass for the
  // correction.
  const size_t steps = undo->UndoableCount();
  QString asked;
  testing::WhenModalOpens("SpellCorrectionDialog", [&asked](QDialog* dialog) {
    auto* correction = static_cast<CSpellCorrectionDialog*>(dialog);
    asked = correction->findChild<QLineEdit*>()->text();
    correction->ChangeEdit()->setText("evening");
    correction->ChangeButton()->click();
  });
  command->trigger();
  EXPECT_FALSE(asked.isEmpty());  // the dialog came up with a suggestion
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"A quiet evening.");
  // Asks for at least one more step, not for exactly one.
  EXPECT_GT(undo->UndoableCount(), steps);
}

TEST_F(SpellCheckProgramTest, CorrectTextEndsWithTheCompleteMessage) {
  StartProgram("kesto_spell_complete");
  ASSERT_NE(AddTextWindow("Correct", u"A quiet evening."), nullptr);
  QString shown;
  testing::WhenModalOpens("SpellCheckMessage", [&shown](QDialog* box) {
    // If the box never opens, shown stays empty and the comparison below fails.
    shown = static_cast<QMessageBox*>(box)->text();
    box->accept();
  });
  SpellCommand()->trigger();
  EXPECT_EQ(shown, QStringLiteral("The spelling check is complete."));
  EXPECT_FALSE(GetSpellPath().empty());
}

TEST_F(SpellCheckProgramTest, WhileRecordingTheCommandBecomesAMacroLine) {
  StartProgram("kesto_spell_record");
  ASSERT_NE(AddTextWindow("Correct", u"A quiet evening."), nullptr);
  CMacroShotBox* box = GetMacroShotBoxModel();
  ASSERT_NE(box, nullptr) << "the program made no macro shot box";
  box->NewMacro();
  box->Record();
  ASSERT_TRUE(box->IsRecording());
  testing::WhenModalOpens("SpellCheckMessage", [](QDialog* message) { message->accept(); });
  SpellCommand()->trigger();
  box->StopRecording();
  // A substring search, so other lines in the recorded script do no harm; a failure prints the
  // whole script.
  EXPECT_NE(box->ScriptField().GetText().find("ActiveCanvas.Selection.Execute(\"SpellCheck\")"), std::string::npos)
      << box->ScriptField().GetText();
}

}  // namespace
}  // namespace kesto
