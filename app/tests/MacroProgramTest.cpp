// Macros in the running program: the program starts the macro engine; a macro selects a text window,
// types into it through ActiveCanvas.Selection and runs canvas commands; Escape stops a running macro;
// the canvas objects a script holds follow the canvas when it is closed and opened again; macros written
// with classes, ExecuteGlobal, Eval and For Each over the program's collections.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStatusBar>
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
#include "platform/testing/WaitUntil.h"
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

  std::string StatusText() { return m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(); }

  // Presses Escape on the main window once the macro about to run is under way.
  void PressEscapeSoon() {
    QWidget* main = m_shell->GetMainWindow();
    QTimer::singleShot(50, main, [main] {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(main, &press);
    });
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

// A command the canvas view leaves to the main frame ("Toggle Window Frames" has no state of its own
// there: the frame answers it enabled and unchecked) runs only when the wanted state differs.
TEST_F(MacroProgramTest, ToggleRunsAMainFrameCommandWhenItsStateDiffers) {
  ASSERT_NE(AddCurrentTextWindow(u"Frames"), nullptr);
  struct Case {
    const char* wanted;
    bool flips;
  };
  for (const Case& c : {Case{"False", false}, Case{"True", true}}) {
    SCOPED_TRACE(c.wanted);
    const bool before = CMfcglView::Are2DFramesShown();
    ASSERT_EQ(RunMacroScript(std::string("ActiveCanvas.Selection.Toggle \"Toggle Window Frames\", ") + c.wanted), 0)
        << GetMacroEngineErrorText();
    // The frame relays the command to the canvas through its queue.
    if (c.flips) {
      EXPECT_TRUE(testing::WaitUntil([before] {
        QApplication::processEvents();
        return CMfcglView::Are2DFramesShown() != before;
      }));
    } else {
      QApplication::processEvents();
      EXPECT_EQ(CMfcglView::Are2DFramesShown(), before);
    }
  }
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

TEST_F(MacroProgramTest, AMacrosClassGoesToAnAutomationMemberByItsDefaultProperty) {
  ASSERT_NE(GetScriptSite(), nullptr);
  ASSERT_EQ(RunMacroScript("Class Headline\r\n"
                           "  Private m_text\r\n"
                           "  Public Default Property Get Text\r\n"
                           "    Text = \"News: \" & m_text\r\n"
                           "  End Property\r\n"
                           "  Public Property Let Text(value)\r\n"
                           "    m_text = UCase(value)\r\n"
                           "  End Property\r\n"
                           "End Class\r\n"
                           "Set h = New Headline\r\n"
                           "h.Text = \"flood\"\r\n"
                           "Kesto.Status h\r\n"),
            0)
      << GetMacroEngineErrorText();
  // The status member read the instance's default property itself.
  EXPECT_EQ(StatusText(), "News: FLOOD");
  EXPECT_EQ(RunMacroScript("h.Text = \"rain\" : Kesto.Status = h.Text & \"!\""), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(StatusText(), "News: RAIN!");
  EXPECT_EQ(RunMacroScript("h.Missing = 1"), int32_t(0x800A01B6)) << "438: no such member";
  EXPECT_NE(GetMacroEngineErrorText().find("at line: 1"), std::string::npos) << GetMacroEngineErrorText();
}

TEST_F(MacroProgramTest, ExecuteGlobalDefinesAProcedureForLaterMacrosAndEvalGivesAValue) {
  ASSERT_NE(GetScriptSite(), nullptr);
  ASSERT_EQ(RunMacroScript("ExecuteGlobal \"Sub ShowLater(n)\" & vbCrLf & \"Kesto.Status = \"\"later \"\" & n\" & vbCrLf & \"End Sub\""),
            0)
      << GetMacroEngineErrorText();
  ASSERT_EQ(RunMacroScript("ShowLater Eval(\"6 * 7\")"), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(StatusText(), "later 42");
  // A syntax error in the text counts its lines from the text's own first line.
  EXPECT_EQ(RunMacroScript("Execute \"y = 1\" & vbLf & \"y = (\"\r\nx = 1"), int32_t(0x800A03FF));
  EXPECT_EQ(GetMacroErrorLine(), 2);
}

TEST_F(MacroProgramTest, ForEachWalksASceneNodesKeyFrameList) {
  ASSERT_NE(GetScriptSite(), nullptr);
  ASSERT_NE(AddCurrentTextWindow(u"Keys"), nullptr);
  const int32_t result = RunMacroScript(
      "For Each n In Kesto.FrameBufferScene(1).Nodes\r\n"
      "  If n.Name = \"Typed\" Then Set node = n\r\n"
      "Next\r\n"
      "Set keys = node.KeyFrames\r\n"
      "keys.Add 0, kfXPos, 10\r\n"
      "keys.Add 24, kfXPos, 30\r\n"
      "keys.Add 24, kfYPos, 5\r\n"
      "For Each k In keys\r\n"
      "  s = s & k.Frame & \"/\" & k.Attribute & \"=\" & k.Value & \" \"\r\n"
      "Next\r\n"
      "For i = 0 To keys.Count - 1\r\n"
      "  Set k = keys.KeyFrame(i)\r\n"
      "  t = t & k.Frame & \"/\" & k.Attribute & \"=\" & k.Value & \" \"\r\n"
      "Next\r\n"
      "Kesto.Status = (s = t) & \" \" & Right(s, 22)\r\n");
  ASSERT_EQ(result, 0) << GetMacroEngineErrorText();
  // The walk gives what Count and KeyFrame give, the node's own keys first and the added ones last.
  EXPECT_EQ(StatusText(), "True 0/0=10 24/0=30 24/1=5 ");
}

TEST_F(MacroProgramTest, EscapeEndsALoopInsideAClassMethod) {
  ASSERT_NE(GetScriptSite(), nullptr);
  ASSERT_EQ(RunMacroScript("Class Spinner\r\n"
                           "  Public Turns\r\n"
                           "  Sub Spin\r\n"
                           "    On Error Resume Next\r\n"
                           "    Do\r\n"
                           "      Turns = Turns + 1\r\n"
                           "    Loop\r\n"
                           "  End Sub\r\n"
                           "End Class\r\n"
                           "Set spinner = New Spinner\r\n"),
            0)
      << GetMacroEngineErrorText();
  PressEscapeSoon();
  EXPECT_EQ(uint32_t(RunMacroScript("spinner.Spin")), kAutoErrAbort);
  EXPECT_FALSE(IsMacroRunning());
  EXPECT_EQ(RunMacroScript("Kesto.Status = \"turned \" & (spinner.Turns > 0)"), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(StatusText(), "turned True");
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
