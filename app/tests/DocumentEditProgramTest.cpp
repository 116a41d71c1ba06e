// The document's edit commands from the program's menus: an edit undone and redone through the command
// chain, and Undo with Ctrl held opening the history list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include "app/tests/RunningProgram.h"
#include "document/TimelineDocCommands.h"
#include "document/ui/UndoHistoryWidget.h"
#include "platform/InputState.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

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

}  // namespace
}  // namespace kesto::testing
