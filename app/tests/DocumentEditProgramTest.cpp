// The document's edit commands from the program's menus: an edit undone and redone through the command
// chain, and Undo with Ctrl held opening the history list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include "app/tests/CanvasTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "document/TimelineDocCommands.h"
#include "document/ui/UndoHistoryWidget.h"
#include "platform/InputState.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/ScriptSite.h"
#include "text2d/Window2D.h"

namespace kesto::testing {
namespace {

class DocumentEditProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-document-edit"); }
  void TearDown() override {
    SetInputState(m_programKeys);
    RunningProgramTest::TearDown();
  }
  CommandRouter& Commands() { return m_shell->GetMainWindow()->Commands(); }
  CNode* AddSelected(const std::string& name) {
    CSceneGraph* graph = Document().GetSceneGraph();
    auto* node = new CNode(new CPrimitive(), graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, true);
    Document().SelectNodes({node}, nullptr);
    Document().SetCurrentNode(node, nullptr);
    return node;
  }
  bool Enabled(UINT id) {
    CCmdUI cmd(id);
    Commands().Update(&cmd);
    return cmd.handled && cmd.enabled;
  }
  void HoldKeys() {
    m_programKeys = GetInputState();
    SetInputState(&m_keys);
  }

  FixedInputState m_keys;
  InputState* m_programKeys = nullptr;
};

TEST_F(DocumentEditProgram, DeleteFromTheMenuIsUndoneAndRedone) {
  HoldKeys();
  CNode* node = AddSelected("Lower Third");
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_TRUE(Enabled(doccmd::kDeleteObjects));
  ASSERT_TRUE(Commands().Execute(doccmd::kDeleteObjects));
  EXPECT_FALSE(graph->ContainsNode(node));
  ASSERT_TRUE(Enabled(doccmd::kUndo));
  EXPECT_FALSE(Enabled(doccmd::kRedo));
  ASSERT_TRUE(Commands().Execute(doccmd::kUndo));
  EXPECT_TRUE(graph->ContainsNode(node));
  ASSERT_TRUE(Enabled(doccmd::kRedo));
  ASSERT_TRUE(Commands().Execute(doccmd::kRedo));
  EXPECT_FALSE(graph->ContainsNode(node));
}

// A script deletes the canvas's only scene (the channel clears its canvas side and makes a new scene):
// the undo list goes with the scene whose nodes its events name, so Undo has nothing left to do.
TEST_F(DocumentEditProgram, AScriptDeletingTheOnlySceneLeavesNothingToUndo) {
  HoldKeys();
  AddSelected("Lower Third");
  ASSERT_TRUE(Commands().Execute(doccmd::kDeleteObjects));
  ASSERT_TRUE(Enabled(doccmd::kUndo));
  CFrameBuffer* channel = Document().GetCurrentChannel();
  ASSERT_NE(channel, nullptr);
  ASSERT_EQ(channel->GetCanvasSceneManager()->GetSceneCount(), 1);
  const int32_t result = RunMacroScript("Set fb = Kesto.FrameBuffer(" + std::to_string(channel->GetNumber()) +
                                        ")\r\nIf Not fb.DeleteScene(fb.Scene) Then Err.Raise 5\r\n");
  ASSERT_EQ(result, 0) << GetMacroEngineErrorText();
  ASSERT_EQ(channel->GetCanvasSceneManager()->GetSceneCount(), 1) << "no new scene on the canvas";
  EXPECT_FALSE(Enabled(doccmd::kUndo));
}

// An edit marks the scene modified, and the canvas frame's title shows the mark at once; saving takes it
// away again.
TEST_F(DocumentEditProgram, TheCanvasTitleShowsTheModifiedMark) {
  HoldKeys();
  auto title = [this] { return m_shell->GetMainWindow()->CanvasFrame()->windowTitle().toStdString(); };
  Document().SetModifiedFlag(false);
  ASSERT_EQ(title().find('*'), std::string::npos) << title();
  AddSelected("Lower Third");
  ASSERT_TRUE(Commands().Execute(doccmd::kDeleteObjects));
  ASSERT_TRUE(Document().GetActiveScene()->IsModified());
  EXPECT_NE(title().find('*'), std::string::npos) << title();
  Document().SetModifiedFlag(false);
  EXPECT_EQ(title().find('*'), std::string::npos) << title();
}

TEST_F(DocumentEditProgram, UndoWithCtrlHeldOpensTheHistoryList) {
  HoldKeys();
  AddSelected("Title");
  ASSERT_TRUE(Commands().Execute(doccmd::kDeleteObjects));
  m_keys.SetKeyDown(VK_CONTROL, true);
  std::vector<std::string> shown;
  bool opened = false;
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<UndoHistoryWidget*>(QApplication::activeModalWidget());
    if (!window) return;
    opened = true;
    for (int i = 0; i < window->Lines()->count(); ++i) shown.push_back(window->Lines()->item(i)->text().toStdString());
    window->reject();
  });
  ASSERT_TRUE(Commands().Execute(doccmd::kUndo));
  EXPECT_TRUE(opened);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Title"), std::string::npos) << shown[0];
  // Cancelled: nothing was undone.
  EXPECT_TRUE(Enabled(doccmd::kUndo));
  EXPECT_FALSE(Enabled(doccmd::kRedo));
}

// A program an automation client started (server mode) shows no full window until the client switches
// to advanced mode: Undo with Ctrl held undoes one step there, and no list waits for a person.
class ServerDocumentEditProgram : public DocumentEditProgram {
protected:
  void SetUp() override { StartProgram("kesto-server-document-edit", true, {"-FORCESERVER"}); }
};

TEST_F(ServerDocumentEditProgram, UndoWithCtrlHeldTakesOneStepWithoutTheList) {
  ASSERT_TRUE(m_app->IsServerMode());
  HoldKeys();
  CSceneGraph* graph = Document().GetSceneGraph();
  CNode* first = AddSelected("First");
  ASSERT_TRUE(Commands().Execute(doccmd::kDeleteObjects));
  CNode* second = AddSelected("Second");
  ASSERT_TRUE(Commands().Execute(doccmd::kDeleteObjects));
  m_keys.SetKeyDown(VK_CONTROL, true);
  bool opened = false;
  QTimer::singleShot(0, [&] {
    if (auto* window = qobject_cast<UndoHistoryWidget*>(QApplication::activeModalWidget())) {
      opened = true;
      window->reject();
    }
  });
  ASSERT_TRUE(Commands().Execute(doccmd::kUndo));
  EXPECT_FALSE(opened) << "the undo list opened for a server without its window";
  EXPECT_TRUE(graph->ContainsNode(second));
  EXPECT_FALSE(graph->ContainsNode(first));
  m_keys.SetKeyDown(VK_CONTROL, false);
}

// Delete Templates/Leave Text on a window with two fields: plain text, one step on the undo list, and
// Undo gives the fields back with their texts; the erase dialog's Templates does the same for every
// window.
TEST_F(DocumentEditProgram, TemplatesLeftAsTextAreOneUndoStep) {
  HoldKeys();
  auto twoFields = [this](const char* name) {
    CWindow2D* window = SelectNewTextWindow(m_session->Canvas(), Document(), name);
    if (window == nullptr) return window;
    CVelmar2dCGDLObject& text = window->Engine().DLObject();
    text.SetWideText(u"Free");
    text.AddTemplate(RECT{0, 40, 200, 70}, 1);
    text.Active().SetText(u"Anna");
    text.AddTemplate(RECT{0, 80, 200, 110}, 2);
    text.Active().SetText(u"Reporter");
    text.SetActiveTemplate(0);
    (void)text.EntryAddedToUndoList();
    return window;
  };
  CWindow2D* window = twoFields("Lower Third");
  ASSERT_NE(window, nullptr);
  CVelmar2dCGDLObject& text = window->Engine().DLObject();
  ASSERT_TRUE(Enabled(doccmd::kDeleteTemplatesLeaveText));
  ASSERT_TRUE(Commands().Execute(doccmd::kDeleteTemplatesLeaveText));
  EXPECT_EQ(text.TemplateCount(), 0);
  EXPECT_EQ(text.GetWideText(), u"Free\rAnna\rReporter");
  ASSERT_TRUE(Enabled(doccmd::kUndo));
  ASSERT_TRUE(Commands().Execute(doccmd::kUndo));
  ASSERT_EQ(text.TemplateCount(), 2);
  EXPECT_EQ(text.Elements().GetTextRegionPtr(1)->GetText(), u"Anna");
  EXPECT_EQ(text.Elements().GetTextRegionPtr(2)->GetText(), u"Reporter");
  EXPECT_EQ(text.GetWideText(), u"Free");
  ASSERT_TRUE(Commands().Execute(doccmd::kRedo));
  EXPECT_EQ(text.TemplateCount(), 0);

  // All Windows with Templates: each shown window is converted, each its own step.
  ASSERT_TRUE(Commands().Execute(doccmd::kUndo));
  CWindow2D* second = twoFields("Name Strap");
  ASSERT_NE(second, nullptr);
  Document().EraseByChoice(1, 0x20);
  EXPECT_EQ(text.TemplateCount(), 0);
  EXPECT_EQ(second->Engine().DLObject().TemplateCount(), 0);
  ASSERT_TRUE(Commands().Execute(doccmd::kUndo));
  ASSERT_TRUE(Commands().Execute(doccmd::kUndo));
  EXPECT_EQ(text.TemplateCount(), 2);
  EXPECT_EQ(second->Engine().DLObject().TemplateCount(), 2);
}

}  // namespace
}  // namespace kesto::testing
