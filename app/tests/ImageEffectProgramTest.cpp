// Image-effect settings in the running program: opened from the Tools menu on the selected 2D image's
// effect, an edit reaches the effect on the canvas and is undone from the document's undo list, and the
// window follows the effect's keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QMenuBar>
#include <QSpinBox>

#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramImageEffects.h"
#include "document/UndoList.h"
#include "effects/ImageEffectDlg.h"
#include "effects/ImageEffects.h"
#include "effects/ui/EffectSettingsForm.h"
#include "effects/ui/ImageEffectDlgView.h"
#include "elements/2DObjectPrimitive.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

class ImageEffectProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-image-effects"); }
  void TearDown() override {
    CloseImageEffectSettings();
    RunningProgramTest::TearDown();
  }
  QAction* ToolsMenuAction(const QString& text) {
    for (QAction* menu : m_shell->GetMainWindow()->menuBar()->actions())
      if (menu->text() == "&Tools" && menu->menu())
        for (QAction* action : menu->menu()->actions())
          if (action->text() == text) return action;
    return nullptr;
  }
};

TEST_F(ImageEffectProgram, TheSelectedImagesEffectIsSetUpWithUndo) {
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* image = new C2DObjectPrimitive();
  auto* node = new CNode(image, graph, true);
  graph->AddNode(node, nullptr, -1, true);
  node->SetOutFrame(60, false, false);
  auto* ripple = new CRippleEffect();
  image->AttachImageEffect(ripple);
  ripple->Params().startFrame = node->GetInFrame();
  ripple->Params().endFrame = node->GetInFrame() + 20;
  ASSERT_TRUE(ripple->SetNodeKeys(&Document(), 0));

  QAction* open = ToolsMenuAction("&Image Effect Settings...");
  ASSERT_NE(open, nullptr);
  open->trigger();
  EXPECT_EQ(GetImageEffectSettings(), nullptr) << "nothing selected, nothing opens";

  Document().SelectNode(node, true, false, false, nullptr);
  open->trigger();
  ImageEffectSettingsPane* pane = GetImageEffectSettings();
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->isVisible());
  ASSERT_NE(pane->Dialog(), nullptr);
  EXPECT_EQ(pane->Dialog()->GetEffect(), ripple);
  EXPECT_STREQ(pane->Dialog()->Info().className, "CRippleEffectDlg");

  // An edit reaches the effect and is one step of the document's undo list.
  QDoubleSpinBox* waves = pane->View()->Row(1)->SpinBox();
  const double was = ripple->waves;
  waves->setValue(20);
  EXPECT_EQ(ripple->waves, 20);
  CUndoList* undo = Document().GetUndoList();
  ASSERT_TRUE(undo->CanUndo());
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(ripple->waves, was);
  EXPECT_EQ(waves->value(), was) << "the window shows the undone value";

  // A new last key of the effect retimes it; the window shows the new end.
  QSpinBox* end = pane->View()->findChild<QSpinBox*>("end");
  const int32_t in = node->GetInFrame();
  ASSERT_TRUE(node->SetKey(EffectPct, in + 35, 100.0, ModeDefault, true));
  EXPECT_NE(ripple->GetLastFrame(), in + 20);
  EXPECT_EQ(end->value(), ripple->GetLastFrame());

  // A removed effect leaves the window empty.
  image->AttachImageEffect(nullptr);
  delete ripple;
  EXPECT_EQ(pane->Dialog()->GetEffect(), nullptr);
}

}  // namespace
}  // namespace kesto::testing
