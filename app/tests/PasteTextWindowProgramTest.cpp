// Copy and paste of a text window whose characters are animated one by one, through the Edit menu of
// the running program: the pasted window's characters are nodes of the scene like the copied window's,
// and Undo takes the pasted window out again.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>

#include <set>
#include <string>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "app/ui/QtShell.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "document/TimelineDocCommands.h"
#include "document/UndoList.h"
#include "platform/Wgl.h"
#include "platform/testing/WaitUntil.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class PasteTextWindowProgramTest : public testing::RunningProgramTest {
protected:
  CSceneGraph* Scene() { return Channel() != nullptr ? Channel()->GetSceneGraph() : nullptr; }
  void Trigger(UINT id) {
    QAction* action = m_shell->GetMainWindow()->CommandAction(id);
    ASSERT_NE(action, nullptr) << "no menu command " << id;
    action->trigger();
  }
  // An Edit menu command, through the command chain its menu item goes.
  void Edit(UINT id) { ASSERT_TRUE(m_shell->GetMainWindow()->Commands().Execute(id)) << "command " << id; }
  static CWindow2D* WindowOf(CNode* node) { return node ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr; }
  static std::vector<CNode*> CharacterNodesOf(CWindow2D& window) {
    std::vector<CNode*> nodes;
    for (const auto& [element, state] : window.m_ElementNodes)
      if (element != nullptr && state.node != nullptr) nodes.push_back(state.node);
    return nodes;
  }
  std::vector<CNode*> TextWindowNodes() {
    std::vector<CNode*> windows;
    for (CNode* n = Scene()->GetNextNode(nullptr); n; n = Scene()->GetNextNode(n))
      if (WindowOf(n) != nullptr) windows.push_back(n);
    return windows;
  }
};

TEST_F(PasteTextWindowProgramTest, APastedWindowBringsItsAnimatedCharactersIntoTheScene) {
  StartProgram("kesto_paste_characters");
  Trigger(32947);  // Insert > 2D Text
  CNode* windowNode = nullptr;
  ASSERT_TRUE(testing::WaitUntil([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return (windowNode = Scene() != nullptr ? Scene()->FindNodeByName("2D Text 1") : nullptr) != nullptr;
  }));
  CWindow2D* window = WindowOf(windowNode);
  ASSERT_NE(window, nullptr);
  const ElementCallRecord call{0, 1, 1, u"Kesto"};
  ASSERT_GE(SendToFrame(CMfcglView::kMsgCustomElementCall, WPARAM(windowNode), LPARAM(&call)), 0);
  ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdAnimateElements, CN_COMMAND, nullptr));
  ASSERT_TRUE(window->m_bAnimatedElements) << "Animate Elements did not take";
  const size_t characters = CharacterNodesOf(*window).size();
  ASSERT_EQ(characters, 5u);

  // Only the window goes to the clipboard: its characters travel in its own record.
  Document().SelectNode(windowNode, true, false, false, nullptr);
  Edit(doccmd::kCopy);
  const size_t undoable = Document().GetUndoList()->UndoableCount();
  Edit(doccmd::kPaste);
  std::vector<CNode*> windows = TextWindowNodes();
  ASSERT_EQ(windows.size(), 2u) << "the paste did not add a window"
                                << (m_prompt.Asked().empty() ? "" : ": " + m_prompt.Asked().back().text);
  CNode* pastedNode = windows[0] == windowNode ? windows[1] : windows[0];
  CWindow2D* pasted = WindowOf(pastedNode);
  ASSERT_TRUE(pasted->m_bAnimatedElements);

  const std::vector<CNode*> pastedCharacters = CharacterNodesOf(*pasted);
  EXPECT_EQ(pastedCharacters.size(), characters);
  std::set<int32_t> ids;
  for (CNode* c : pastedCharacters) {
    EXPECT_EQ(Scene()->GetCharacterNode(c->GetId()), c) << c->GetName() << " is not one of the scene's characters";
    EXPECT_EQ(c->GetScene(), static_cast<INodeScene*>(Scene())) << c->GetName();
    ids.insert(c->GetId());
  }
  for (CNode* c : CharacterNodesOf(*window)) {
    EXPECT_EQ(Scene()->GetCharacterNode(c->GetId()), c) << "the copied window lost " << c->GetName();
    ids.insert(c->GetId());
  }
  EXPECT_EQ(ids.size(), 2 * characters) << "two characters share an id";

  // The paste is one step of the history: Undo takes the pasted window out.
  ASSERT_GT(Document().GetUndoList()->UndoableCount(), undoable);
  ASSERT_TRUE(Document().GetUndoList()->Undo());
  EXPECT_FALSE(Scene()->ContainsNode(pastedNode)) << "Undo left the pasted window in the scene";
  EXPECT_TRUE(Scene()->ContainsNode(windowNode));
}

// The edit commands that work on the canvas's context hand it back: none stays current on the main
// thread after them, also when the canvas had made it current before.
TEST_F(PasteTextWindowProgramTest, EditCommandsLeaveNoContextCurrent) {
  StartProgram("kesto_edit_context");
  Trigger(32947);  // Insert > 2D Text
  CNode* windowNode = nullptr;
  ASSERT_TRUE(testing::WaitUntil([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return (windowNode = Scene() != nullptr ? Scene()->FindNodeByName("2D Text 1") : nullptr) != nullptr;
  }));
  Document().SelectNode(windowNode, true, false, false, nullptr);
  Edit(doccmd::kCopy);
  for (const UINT command : {doccmd::kPaste, doccmd::kUndo, doccmd::kRedo}) {
    ASSERT_TRUE(m_session->Canvas()->MakeContextCurrent(true));
    ASSERT_NE(wglGetCurrentContext(), nullptr);
    Edit(command);
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "command " << command << " left the canvas context current";
  }
}

}  // namespace
}  // namespace kesto
