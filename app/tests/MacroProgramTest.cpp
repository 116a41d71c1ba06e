// Macros in the running program: the program starts the macro engine; a macro selects a text window,
// types into it through ActiveCanvas.Selection and runs canvas commands; Escape stops a running macro;
// the canvas objects a script holds follow the canvas when it is closed and opened again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>

#include "app/tests/RunningProgram.h"
#include "automation/AutomationErrors.h"
#include "automation/CanvasProxy.h"
#include "automation/Selection.h"
#include "canvas/MfcglView.h"
#include "document/UndoList.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/ScriptSite.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// An edit that counts how often it was undone and redone.
class CountedEdit : public CUndoEvent {
public:
  CountedEdit(int& undone, int& redone) : m_undone(undone), m_redone(redone) {}
  bool Undo() override { return ++m_undone, true; }
  bool Redo() override { return ++m_redone, true; }

private:
  int& m_undone;
  int& m_redone;
};

class MacroProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-macros"); }

  // A text window on the canvas scene of the current channel, made the document's current node.
  CWindow2D* AddCurrentTextWindow(const std::u16string& text) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    if (graph == nullptr || canvas == nullptr || !canvas->MakeCurrent()) return nullptr;
    auto* window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -48;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    if (!window->CreateEngineWindow(nullptr, 400, 100)) {
      delete window;
      canvas->ReleaseCurrent(false);
      return nullptr;
    }
    window->Engine().DLObject().SetWideText(text.c_str());
    auto* node = new CNode(window, graph, true);
    node->SetName("Typed");
    graph->AddNode(node, nullptr, -1, false);
    canvas->ReleaseCurrent(false);
    Document().SetCurrentNode(node, nullptr);
    return window;
  }
};

TEST_F(MacroProgramTest, AMacroTypesIntoTheCurrentTextWindowAndRunsCanvasCommands) {
  ASSERT_NE(GetScriptSite(), nullptr) << "the program did not start the macro engine";
  CWindow2D* window = AddCurrentTextWindow(u"Old text");
  ASSERT_NE(window, nullptr);
  const int32_t result = RunMacroScript(
      "With ActiveCanvas.Selection\r\n"
      "  .Execute \"select all text\"\r\n"
      "  .Text = \"Kesto\"\r\n"
      "  .Backspace\r\n"
      "  .Left scShift, 2\r\n"
      "  .Text = \"X\"\r\n"
      "  .End\r\n"
      "  .Text = \"!\"\r\n"
      "  .Execute \"Quon Transfer\"\r\n"
      "End With\r\n");
  ASSERT_EQ(result, 0) << GetMacroEngineErrorText();
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"KeX!");
  EXPECT_FALSE(IsMacroRunning());
}

TEST_F(MacroProgramTest, EscapeStopsARunningMacro) {
  ASSERT_NE(GetScriptSite(), nullptr);
  QWidget* main = m_shell->GetMainWindow();
  QTimer::singleShot(50, main, [main] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(main, &press);
  });
  EXPECT_EQ(uint32_t(RunMacroScript("Do\r\n  x = x + 1\r\nLoop\r\n")), kAutoErrAbort);
  EXPECT_FALSE(IsMacroRunning());
  EXPECT_EQ(RunMacroScript("Kesto.Status = \"again\""), 0) << GetMacroEngineErrorText();
}

TEST_F(MacroProgramTest, RemoteKeyUndoesAndRedoesTheDocumentsEdits) {
  int undone = 0, redone = 0;
  Document().GetUndoList()->Push(new CountedEdit(undone, redone));
  ASSERT_EQ(RunMacroScript("ActiveCanvas.RemoteKey &H102, 26, 0, 0"), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(undone, 1);
  ASSERT_EQ(RunMacroScript("ActiveCanvas.RemoteKey &H102, 25, 0, 0"), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(redone, 1);
}

TEST_F(MacroProgramTest, HeldCanvasObjectsFollowTheCanvasWhenItIsClosedAndOpenedAgain) {
  auto* canvas = new CActiveCanvasProxy();
  EXPECT_EQ(canvas->GetView(), m_session->Canvas());
  Variant selection;
  ASSERT_EQ(InvokeByName(canvas, "Selection", DISPATCH_PROPERTYGET, {}, &selection), S_OK);
  ASSERT_NE(selection.DispatchValue(), nullptr);

  m_shell->GetMainWindow()->CloseSceneDocument();
  EXPECT_EQ(canvas->GetView(), nullptr);
  Variant frame;
  ASSERT_EQ(InvokeByName(canvas, "GetFrame", DISPATCH_METHOD, {}, &frame), S_OK);
  EXPECT_EQ(frame.I4(), 0);
  // The selection kept by the script no longer reaches the view that went.
  EXPECT_EQ(InvokeByName(selection.DispatchValue(), "Tab", DISPATCH_METHOD, {}, nullptr), S_OK);
  selection.Clear();

  ASSERT_TRUE(m_shell->NewDocument());
  m_session = m_shell->GetMainWindow()->Session();
  ASSERT_NE(m_session, nullptr);
  EXPECT_EQ(canvas->GetView(), m_session->Canvas());
  canvas->Release();
}

}  // namespace
}  // namespace kesto
