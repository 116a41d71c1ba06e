// The "Transition" page in the running program: the canvas's continuous-update command on the selected
// text window shows on the page at once.

#include <gtest/gtest.h>

#include "app/tests/MovingTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "properties/MessagePropPage.h"
#include "properties/StyleView.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class MessagePageProgramTest : public testing::RunningProgramTest {};

TEST_F(MessagePageProgramTest, ContinuousUpdateOnTheCanvasRefreshesThePage) {
  StartProgram("kesto_message_page");
  MainWindow* window = m_shell->GetMainWindow();
  window->OpenProperties();
  ASSERT_NE(window->Properties(), nullptr);
  // The cast gives null both for a missing page and for one of another type, so the next check
  // covers both.
  auto* page = dynamic_cast<CMessagePropPage*>(window->Properties()->View()->GetPage(StylePage::Message));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(CMessagePropPage::Live(), page);
  // The page may exist before its window does, so the window is created only when it is missing.
  if (!page->WindowExists()) page->CreateWindow();

  CMfcglView* view = m_session->Canvas();
  CSceneGraph* graph = Channel()->GetSceneGraph();
  CNode* node = testing::AddMovingTextWindow(*m_session, graph, "Caption", 100, 0.0);
  ASSERT_NE(node, nullptr);
  auto* text = dynamic_cast<CWindow2D*>(node->GetPrimitive());
  // The page enables its continuous switch only for a selected member of the active transition, so
  // the node needs this step as well as the selection below.
  node->AddTransition(graph->GetActiveTransitionName(), false, nullptr, 0);
  // Leaves the new node as the sole selection and the current node before the page reads them.
  Document().ClearSelection(nullptr);
  Document().AddToSelection(node, nullptr);
  Document().SetCurrentNode(node, nullptr);
  page->RefreshPage(&Document(), nullptr);
  ASSERT_TRUE(page->continuousEnabled) << "the window is not a selected member of the active transition";
  // Taken after the explicit refresh, so any later difference comes from the command.
  const int before = page->continuousState;

  // No RefreshPage call follows: the page has to pick up the change through the command itself.
  // The last check compares it with the window's own flag, so a change to the wrong state fails
  // too.
  ASSERT_TRUE(view->OnCmdMsg(CMfcglView::kCmdContinuousUpdate, CN_COMMAND, nullptr));
  EXPECT_NE(page->continuousState, before) << "the page did not read the window's switch again";
  EXPECT_EQ(page->continuousState, text->m_bContinuousUpdate ? CMessagePropPage::Checked : CMessagePropPage::Unchecked);
}

}  // namespace
}  // namespace kesto
