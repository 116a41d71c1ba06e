// The "2D Object Template" window in the running program: it follows the canvas's selection of 2D images
// and opens from the canvas command Show 2D Object Properties.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "app/MainFrame.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/Program2DObjectDialog.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "properties/ui/2DObjectDialogWidget.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

class ObjectDialogProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-objectdialog"); }
};

TEST_F(ObjectDialogProgram, FollowsTheSelectionAndOpensFromShow2DObjectProperties) {
  CMfcglView* canvas = m_session->Canvas();
  C2DObjectDialogWidget* window = Get2DObjectDialog();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(canvas->HasCommandHandler(CMfcglView::kCmdShow2DObjectProperties));
  m_frame->SetShow2DObjectDlg(0);

  CSceneGraph* graph = Document().GetSceneGraph();
  auto* image = new C2DObjectPrimitive();
  image->imageWidth = 320;
  auto* imageNode = new CNode(image, graph, true);
  imageNode->SetName("Logo");
  graph->AddNode(imageNode, nullptr, -1, true);
  auto* plainNode = new CNode(new CPrimitive(), graph, true);
  graph->AddNode(plainNode, nullptr, -1, true);

  // The preference is off: the selection binds the window, which stays hidden until the command.
  Document().SelectNode(imageNode, true, false, false, nullptr);
  Document().SetCurrentNode(imageNode, nullptr);
  Document().NotifyViews(nullptr, 1, imageNode);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->Model().GetElement(), image);
  ASSERT_TRUE(canvas->OnCmdMsg(CMfcglView::kCmdShow2DObjectProperties, CN_COMMAND, nullptr));
  QApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(m_frame->GetShow2DObjectDlg(), 1);
  EXPECT_EQ(window->NameEdit()->text(), "Logo");

  // Another element hides it, the image shows it again while the preference is on.
  Document().NotifyViews(nullptr, 1, plainNode);
  EXPECT_FALSE(window->isVisible());
  Document().NotifyViews(nullptr, 1, imageNode);
  EXPECT_TRUE(window->isVisible());
  // The command again hides it and turns the preference off.
  ASSERT_TRUE(canvas->OnCmdMsg(CMfcglView::kCmdShow2DObjectProperties, CN_COMMAND, nullptr));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(m_frame->GetShow2DObjectDlg(), 0);
}

}  // namespace
}  // namespace kesto::testing
