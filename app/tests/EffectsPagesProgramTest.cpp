// The "Effects" and "2D Kelpa" pages in the running program: the properties sheet holds their models
// with their widgets, the effects page adds a particle preset to a scene light and removes it again,
// and the face and edge page writes the properties document's style record.

#include <gtest/gtest.h>

#include <QListWidget>

#include <algorithm>
#include <memory>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "document/TimelineDoc.h"
#include "effects/ImageEffect.h"
#include "elements/2DObjectEffect.h"
#include "properties/EffectsPropPage.h"
#include "properties/EffectsStylePage.h"
#include "properties/StyleView.h"
#include "properties/ui/EffectsPropPageWidget.h"
#include "properties/ui/EffectsStylePageWidget.h"
#include "properties/ui/StyleFrameWidget.h"
#include "scene/Node.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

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
}

}  // namespace
}  // namespace kesto
