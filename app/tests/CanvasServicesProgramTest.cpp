// The canvas's services in the running program: the canvas automation object gives screen coordinates
// of the canvas window, and the effects page takes a text window's image effect to the image the canvas
// links to the window and removes it through the canvas again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "automation/CanvasProxy.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "effects/ImageEffect.h"
#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/Dispatch.h"
#include "properties/EffectsPropPage.h"
#include "properties/StyleView.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class CanvasServicesProgramTest : public testing::RunningProgramTest {
protected:
  Variant Call(IDispatch* object, const char* name, std::vector<Variant> args) {
    Variant result;
    ExcepInfo error;
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_METHOD, std::move(args), &result, &error), S_OK)
        << name << ": " << error.description;
    return result;
  }
};

TEST_F(CanvasServicesProgramTest, TheCanvasObjectGivesScreenCoordinatesOfTheCanvasWindow) {
  StartProgram("kesto_canvas_services_screen");
  CanvasWidget* window = m_shell->GetMainWindow()->CanvasWindow();
  ASSERT_NE(window, nullptr);
  DispatchPtr canvas = DispatchPtr::Attach(new CActiveCanvasProxy());
  ASSERT_EQ(static_cast<CActiveCanvasProxy*>(canvas.Get())->GetView(), m_session->Canvas());
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(Call(canvas.Get(), "ClientToScreenX", {Variant(int32_t(17))}).I4(), origin.x() + 17);
  EXPECT_EQ(Call(canvas.Get(), "ClientToScreenY", {Variant(int32_t(9))}).I4(), origin.y() + 9);
}

TEST_F(CanvasServicesProgramTest, TheEffectsPageAddsAndRemovesATextWindowsEffectThroughTheCanvas) {
  StartProgram("kesto_canvas_services_effects");
  InstallImageEffectCreator();
  MainWindow* window = m_shell->GetMainWindow();
  window->OpenProperties();
  ASSERT_NE(window->Properties(), nullptr);
  auto* effects = dynamic_cast<CEffectsPropPage*>(window->Properties()->View()->GetPage(StylePage::ObjectEffects));
  ASSERT_NE(effects, nullptr);
  if (!effects->WindowExists()) effects->CreateWindow();
  CMfcglView* view = m_session->Canvas();
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(view->MakeCurrent());
  auto* text = new CWindow2D(CWindow2D::kText);
  ASSERT_TRUE(text->CreateEngineWindow(view, 300, 120));
  auto* node = new CNode(text, graph, true);
  node->SetName("Caption");
  node->SetOutFrame(100, false, false);
  graph->AddNode(node, nullptr, -1, false);
  text->ResetTransformKeys();
  view->ReleaseCurrent(false);
  auto selectWindow = [&] {
    Document().ClearSelection(nullptr);
    Document().AddToSelection(node, nullptr);
    Document().SetCurrentNode(node, nullptr);
    effects->SetElement(text);
    effects->Refresh();
  };
  selectWindow();
  const size_t nodes = graph->GetNodeCount();
  const std::vector<std::string>& rows = effects->Available();
  const auto zoom = std::find(rows.begin(), rows.end(), "Zoom");
  ASSERT_NE(zoom, rows.end());
  effects->OnAvailableSelected(int(zoom - rows.begin()));
  effects->OnAddRemove();

  // The canvas made one image for the window; it shows the window and carries the effect.
  ASSERT_EQ(graph->GetNodeCount(), nodes + 1);
  CNode* linked = ResolveTextLinks(graph, node);
  ASSERT_NE(linked, nullptr);
  auto* image = dynamic_cast<C2DObjectPrimitive*>(linked->GetPrimitive());
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->GetEffect(), nullptr);
  EXPECT_TRUE(image->HasImageData());
  linked->SetKey(EffectPct, linked->GetInFrame(), 50.0, ModeDefault, true);

  // With the window selected again the page shows the effect; removing it goes through the canvas,
  // which makes no further image.
  selectWindow();
  ASSERT_FALSE(effects->Active().empty());
  EXPECT_EQ(effects->Active().back(), "Zoom");
  effects->OnActiveSelected(int(effects->Active().size()) - 1);
  ASSERT_NE(CEffectsPropPage::CurrentImageEffect(), nullptr);
  effects->OnRemove();
  EXPECT_EQ(image->GetEffect(), nullptr);
  EXPECT_EQ(graph->GetNodeCount(), nodes + 1);
  double value = 0;
  EXPECT_FALSE(linked->GetKeyAt(EffectPct, linked->GetInFrame(), &value, nullptr));
}

}  // namespace
}  // namespace kesto
