// The "Effects" and "2D Kelpa" pages in the running program: the properties sheet holds their models
// with their widgets, the effects page adds a particle preset to a scene light and removes it again,
// takes a text window's image effect to the image the canvas links to the window and removes it through
// the canvas, and the face and edge page writes the properties document's style record.

#include <gtest/gtest.h>

#include <QListWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "effects/ImageEffect.h"
#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/effects/SketchEffect.h"
#include "properties/EffectsPropPage.h"
#include "properties/EffectsStylePage.h"
#include "properties/StyleView.h"
#include "properties/ui/EffectsPropPageWidget.h"
#include "properties/ui/EffectSettingsDlgWidgets.h"
#include "properties/ui/EffectsStylePageWidget.h"
#include "properties/ui/StyleFrameWidget.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class EffectsPagesProgramTest : public testing::RunningProgramTest {
protected:
  CPrimitive* FindElementOfType(int32_t type) {
    CSceneGraph* graph = Document().GetSceneGraph();
    for (CNode* node = graph ? graph->GetNextNode(nullptr) : nullptr; node; node = graph->GetNextNode(node))
      if (node->GetPrimitive() && node->GetPrimitive()->GetType() == type) return node->GetPrimitive();
    return nullptr;
  }

  // The effects page of the open properties window, with a text window "Caption" on the canvas scene
  // as the document's selection and current node.
  struct CaptionOnThePage {
    CEffectsPropPage* effects = nullptr;
    CSceneGraph* graph = nullptr;
    CWindow2D* text = nullptr;
    CNode* node = nullptr;
  };
  void OpenEffectsPageWithACaption(CaptionOnThePage* out) {
    InstallImageEffectCreator();
    MainWindow* window = m_shell->GetMainWindow();
    window->OpenProperties();
    ASSERT_NE(window->Properties(), nullptr);
    out->effects = dynamic_cast<CEffectsPropPage*>(window->Properties()->View()->GetPage(StylePage::ObjectEffects));
    ASSERT_NE(out->effects, nullptr);
    if (!out->effects->WindowExists()) out->effects->CreateWindow();
    CMfcglView* view = m_session->Canvas();
    out->graph = Channel()->GetSceneGraph();
    ASSERT_NE(out->graph, nullptr);
    ASSERT_TRUE(view->MakeCurrent());
    out->text = new CWindow2D(CWindow2D::kText);
    ASSERT_TRUE(out->text->CreateEngineWindow(view, 300, 120));
    out->node = new CNode(out->text, out->graph, true);
    out->node->SetName("Caption");
    out->node->SetOutFrame(100, false, false);
    out->graph->AddNode(out->node, nullptr, -1, false);
    out->text->ResetTransformKeys();
    view->ReleaseCurrent(false);
    SelectCaption(*out);
  }
  void SelectCaption(const CaptionOnThePage& page) {
    Document().ClearSelection(nullptr);
    Document().AddToSelection(page.node, nullptr);
    Document().SetCurrentNode(page.node, nullptr);
  }
};

TEST_F(EffectsPagesProgramTest, ThePagesAreThePropertiesSheetsAndEditTheSelectionAndTheStyle) {
  StartProgram("kesto_effects_pages");
  MainWindow* window = m_shell->GetMainWindow();
  window->OpenProperties();
  ASSERT_NE(window->Properties(), nullptr);
  CStyleView* view = window->Properties()->View();
  ASSERT_NE(view, nullptr);
  auto* effects = dynamic_cast<CEffectsPropPage*>(view->GetPage(StylePage::ObjectEffects));
  auto* style = dynamic_cast<CEffectsStylePage*>(view->GetPage(StylePage::EffectsStyle));
  ASSERT_NE(effects, nullptr);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->StyleDoc(), &window->Properties()->Document());

  // The face and edge page writes the properties document's record.
  if (!style->WindowExists()) style->CreateWindow();
  style->OnComponentSelected(0);
  style->OnTransparency(35);
  EXPECT_EQ(window->Properties()->Document().StyleEffects().m_Transparency, 35);
  EXPECT_EQ(style->GetWindowText(), "2D Kelpa");
  // The selected component row is kept in the scene document the properties document belongs to.
  if (CTimelineDoc* scene = window->Properties()->Document().GetStyleSource()) {
    style->OnAdd();
    EXPECT_GE(style->SelectedRow(), 1);
    EXPECT_EQ(scene->GetStyleComponent(), style->SelectedRow());
    style->OnComponentSelected(0);
    EXPECT_EQ(scene->GetStyleComponent(), 0);
  }

  // An image effect whose keys changed is shown by the effects page once its window exists (the
  // program's application hooks pass it on).
  if (!effects->WindowExists()) effects->CreateWindow();
  static std::unique_ptr<C2DObjectEffect> zoom(MakeImageEffect(19, nullptr));
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(GetApplicationHooks(), nullptr);
  if (window->Properties()->Frame()->findChild<EffectsPropPageWidget*>()) {
    GetApplicationHooks()->ShowImageEffect(static_cast<IImageEffect*>(zoom.get()));
    EXPECT_EQ(CEffectsPropPage::CurrentImageEffect(), zoom.get());
  }

  // The effects page adds "Fire" to a positional light of the scene and removes it again.
  CPrimitive* light = FindElementOfType(TypePositionalLight);
  if (!light) light = FindElementOfType(TypeSpotLight);
  if (!light) GTEST_SKIP() << "the scene has no positional light";
  ASSERT_NE(light->GetNode(), nullptr);
  if (!effects->WindowExists()) effects->CreateWindow();
  // The page follows the current node of the scene document.
  Document().AddToSelection(light->GetNode(), nullptr);
  Document().SetCurrentNode(light->GetNode(), nullptr);
  effects->SetElement(light);
  effects->Refresh();
  const std::vector<std::string>& rows = effects->Available();
  const auto fire = std::find(rows.begin(), rows.end(), std::string("Fire"));
  if (fire == rows.end()) GTEST_SKIP() << "the light's node does not span the current frame";
  const int32_t before = light->GetObjectEffectCount();
  effects->OnAvailableSelected(int(fire - rows.begin()));
  effects->OnAddRemove();
  ASSERT_EQ(light->GetObjectEffectCount(), before + 1);
  EXPECT_EQ(light->GetObjectEffect(before + 1)->m_strName, "Fire");
  // The particle system's settings pane is embedded in the page's window.
  ASSERT_NE(CEffectsPropPage::ObjectPane(), nullptr);
  EXPECT_EQ(CEffectsPropPage::ObjectPane()->Template(), 595);
  auto* pageWidget = window->Properties()->Frame()->findChild<EffectsPropPageWidget*>();
  ASSERT_NE(pageWidget, nullptr);
  EXPECT_EQ(pageWidget->ActiveList()->count(), int(effects->Active().size()));
  EXPECT_FALSE(pageWidget->PaneArea()->findChildren<QWidget*>().isEmpty());
  ASSERT_EQ(effects->Element(), light);
  ASSERT_EQ(int(effects->Active().size()), before + 1);
  effects->OnActiveSelected(before);
  effects->OnRemove();
  EXPECT_EQ(light->GetObjectEffectCount(), before);

  // A shadow caster the light carries shows its pane, which only says what the node is.
  light->AddObjectEffect(std::make_unique<gl::CStencilShadowCaster>(light));
  effects->Refresh();
  effects->OnActiveSelected(before);
  ASSERT_NE(CEffectsPropPage::ObjectPane(), nullptr);
  EXPECT_EQ(CEffectsPropPage::ObjectPane()->Template(), 10017);
  auto* caster = pageWidget->PaneArea()->findChild<StencilShadowCastDlgWidget*>();
  ASSERT_NE(caster, nullptr);
  EXPECT_EQ(caster->Effect(), light->GetObjectEffect(before + 1));
  effects->OnRemove();
  EXPECT_EQ(light->GetObjectEffectCount(), before);
}

int CountNodes(CSceneGraph& graph) {
  int count = 0;
  for (CNode* node = graph.GetNextNode(nullptr); node; node = graph.GetNextNode(node)) ++count;
  return count;
}

TEST_F(EffectsPagesProgramTest, ImageEffectsOfATextWindowGoToItsLinkedImage) {
  StartProgram("kesto_effects_window_image");
  CaptionOnThePage page;
  ASSERT_NO_FATAL_FAILURE(OpenEffectsPageWithACaption(&page));
  CEffectsPropPage* effects = page.effects;
  CSceneGraph* graph = page.graph;
  CWindow2D* text = page.text;
  CNode* node = page.node;

  auto addToWindow = [&](const std::string& name) {
    effects->SetElement(text);
    effects->Refresh();
    const std::vector<std::string>& rows = effects->Available();
    const auto at = std::find(rows.begin(), rows.end(), name);
    ASSERT_NE(at, rows.end()) << name;
    effects->OnAvailableSelected(int(at - rows.begin()));
    effects->OnAddRemove();
  };
  const int nodes = CountNodes(*graph);
  ASSERT_NO_FATAL_FAILURE(addToWindow("Zoom"));
  // A new image on a node named like the window, linked to the window, carries the effect.
  EXPECT_EQ(CountNodes(*graph), nodes + 1);
  CNode* linked = ResolveTextLinks(graph, node);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->GetName(), "Caption");
  auto* image = dynamic_cast<C2DObjectPrimitive*>(linked->GetPrimitive());
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->GetEffect(), nullptr);
  EXPECT_STREQ(ImageEffectName(image->GetEffect()->GetTypeId()), "Zoom");
  EXPECT_TRUE(image->HasImageData());

  // The window shows the linked image's effect as its last active row.
  effects->SetElement(text);
  effects->Refresh();
  ASSERT_FALSE(effects->Active().empty());
  EXPECT_EQ(effects->Active().back(), "Zoom");

  // A further image effect for the window replaces the effect of the same image.
  Document().ClearSelection(nullptr);
  Document().AddToSelection(node, nullptr);
  ASSERT_NO_FATAL_FAILURE(addToWindow("Ripple"));
  EXPECT_EQ(CountNodes(*graph), nodes + 1);
  ASSERT_NE(image->GetEffect(), nullptr);
  EXPECT_STREQ(ImageEffectName(image->GetEffect()->GetTypeId()), "Ripple");
}

TEST_F(EffectsPagesProgramTest, RemovingATextWindowsEffectGoesThroughTheCanvasAndMakesNoFurtherImage) {
  StartProgram("kesto_canvas_services_effects");
  CaptionOnThePage page;
  ASSERT_NO_FATAL_FAILURE(OpenEffectsPageWithACaption(&page));
  CEffectsPropPage* effects = page.effects;
  CSceneGraph* graph = page.graph;
  CNode* node = page.node;
  auto selectWindow = [&] {
    SelectCaption(page);
    effects->SetElement(page.text);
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
