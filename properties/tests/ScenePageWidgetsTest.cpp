// The bevel and camera pages on screen (offscreen): their controls send the pages' edit codes through
// the view to the selected elements and the scene's camera, and show the page's enable rules; the
// sheet shows them and the lights page.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include "app/tests/OffscreenApplication.h"
#include "elements/CameraPrimitive.h"
#include "elements/LightPrimitive.h"
#include "properties/tests/PageFixture.h"
#include "properties/ui/BevelPropWidget.h"
#include "properties/ui/CameraPropWidget.h"
#include "properties/ui/LightsPropWidget.h"
#include "properties/ui/PropertyPageWidgets.h"
#include "properties/ui/StyleViewWidget.h"
#include "widgets/ColorButton.h"
#include "widgets/SpinEdit.h"

namespace kesto::page_testing {
namespace {

class ScenePageWidgetsTest : public PageFixture {
protected:
  // Qt widgets can be constructed only once an application object exists, so it is brought up
  // before the fixture and before a test body makes a widget.
  void SetUp() override {
    testing::Application();
    PageFixture::SetUp();
  }
  void TearDown() override {
    // Makers are registered through a free function, not through the fixture, so each page in the
    // table gets an empty one here. Otherwise those installed by the sheet test could still be in
    // place for a later test.
    for (const StylePageInfo& info : StylePageTable()) SetStylePageWidgetMaker(info.page, {});
    PageFixture::TearDown();
  }
};

TEST_F(ScenePageWidgetsTest, TheBevelTrackBarsAndButtonsSetEverySelectedCharacter) {
  auto* first = new TestElement(TypeCharacter3D, Kind2DCharacter, 3);
  auto* second = new TestElement(TypeCharacter3D, Kind2DCharacter, 3);
  Select(Add("a", first));
  SelectToo(Add("b", second));
  BevelPropWidget widget(Bevel());
  // One row drives one slider. The position is the slider's whole number, the value is what must
  // arrive in both elements under the given attribute number. The scales differ: 20 gives 0.5 for
  // the bevel depth (40 steps to the unit), 20 gives 1.0 for the character depth (20 steps), and
  // smoothness goes through unscaled.
  struct Case {
    const char* what;
    QSlider* track;
    int position;
    int32_t attribute;
    double value;
  };
  const Case cases[] = {
      {"bevel depth", widget.bevelDepthTrack, 20, 1, 0.5},
      {"character depth", widget.characterDepthTrack, 20, 3, 1.0},
      {"curve smoothness", widget.smoothnessTrack, 7, 28, 7.0},
  };
  for (const Case& c : cases) {
    c.track->setValue(c.position);
    EXPECT_DOUBLE_EQ(first->doubles[c.attribute], c.value) << c.what;
    EXPECT_DOUBLE_EQ(second->doubles[c.attribute], c.value) << c.what;
  }
  EXPECT_DOUBLE_EQ(widget.bevelDepthEdit->GetValue(), 0.5) << "the spin edit follows its track bar";
  // The link is tested in the other direction: 0.5 at 20 steps to the unit moves the track bar to
  // 10, and the edit still reaches the elements.
  widget.characterDepthEdit->SetValue(0.5);
  EXPECT_EQ(widget.characterDepthTrack->value(), 10) << "and the track bar its spin edit";
  EXPECT_DOUBLE_EQ(first->doubles[3], 0.5);

  // A button's index is the type number it stores, so button 0 writes 0.0 to attribute 2 and
  // button 4 writes 4.0. The bevel controls are then enabled or disabled by that type.
  widget.typeButtons[0]->click();
  EXPECT_DOUBLE_EQ(first->doubles[2], 0.0);
  EXPECT_FALSE(widget.bevelDepthEdit->isEnabled()) << "a square type has no bevel";
  EXPECT_FALSE(widget.modeRadios[2]->isEnabled());
  EXPECT_TRUE(widget.typeButtons[0]->isChecked());
  widget.typeButtons[4]->click();
  EXPECT_DOUBLE_EQ(second->doubles[2], 4.0);
  EXPECT_TRUE(widget.bevelDepthEdit->isEnabled());
  EXPECT_FALSE(widget.typeButtons[0]->isChecked()) << "only the current type's button is pushed";
  widget.modeRadios[2]->click();
  EXPECT_DOUBLE_EQ(first->doubles[0], 2.0) << "both sides";
  // None of the edits above, sliders, buttons or radios, leaves an undo step.
  EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(ScenePageWidgetsTest, TheCameraPageEditsTheProjectionAndTheLensOnly) {
  // A camera the scene may already have is removed first, so that the lens edit below has to
  // create one.
  if (CNode* old = Scene().GetCameraNode()) Scene().RemoveNode(old, true, false);
  CameraPropWidget widget(Camera());
  EXPECT_FALSE(widget.aspectEdit->isEnabled());
  EXPECT_FALSE(widget.nearEdit->isEnabled());
  EXPECT_FALSE(widget.farEdit->isEnabled());
  widget.lensTrack->setValue(60);
  CNode* camera = Scene().GetCameraNode();
  ASSERT_NE(camera, nullptr) << "the first edit makes the scene's camera";
  EXPECT_DOUBLE_EQ(Value(camera, Focus), 60.0);
  EXPECT_DOUBLE_EQ(widget.lensEdit->GetValue(), 60.0);
  // The camera element is fetched again after each click, because a change of projection replaces
  // the element under the node. A pointer kept from before the click would be stale.
  widget.orthographicRadio->click();
  EXPECT_EQ(Scene().GetCameraElement()->GetType(), TypeOrthoCamera);
  EXPECT_FALSE(widget.lensEdit->isEnabled()) << "an orthographic camera has no lens";
  widget.perspectiveRadio->click();
  EXPECT_EQ(Scene().GetCameraElement()->GetType(), TypePerspectiveCamera);
  EXPECT_TRUE(widget.lensEdit->isEnabled());
}

TEST_F(ScenePageWidgetsTest, TheCameraPageShowsTheScenesCameraOrTheDefaultOne) {
  if (CNode* old = Scene().GetCameraNode()) Scene().RemoveNode(old, true, false);
  CameraPropWidget widget(Camera());
  CNode* node = Scene().CreateCamera(1);
  ASSERT_NE(node, nullptr);
  Scene().AddNode(node, nullptr, -1, true);
  auto* camera = dynamic_cast<CCameraPrimitive*>(Scene().GetCameraElement());
  ASSERT_NE(camera, nullptr);
  // These setters change the element directly and send nothing to the page, so its controls show
  // the new values only after the explicit reload.
  camera->SetFieldOfView(30.0);
  camera->SetNearPlane(0.5f);
  camera->SetFarPlane(250.0f);
  loader.ReloadCameraControls(*view);
  EXPECT_DOUBLE_EQ(widget.lensEdit->GetValue(), 30.0);
  EXPECT_DOUBLE_EQ(widget.nearEdit->GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(widget.farEdit->GetValue(), 250.0);
  EXPECT_TRUE(widget.perspectiveRadio->isChecked());

  // With the camera gone, the reload must not leave 30, 0.5 and 250 standing; the page falls back
  // to a perspective camera with lens 45, near 0.001 and far 100.
  Scene().RemoveNode(Scene().GetCameraNode(), true, false);
  loader.ReloadCameraControls(*view);
  EXPECT_DOUBLE_EQ(widget.lensEdit->GetValue(), 45.0);
  // 0.001 has no exact binary form, unlike the other values checked here, so it is compared with a
  // tolerance.
  EXPECT_NEAR(widget.nearEdit->GetValue(), 0.001, 1e-6);
  EXPECT_DOUBLE_EQ(widget.farEdit->GetValue(), 100.0);
  EXPECT_DOUBLE_EQ(widget.aspectEdit->GetValue(), 1.0);
  EXPECT_TRUE(widget.perspectiveRadio->isChecked());
  EXPECT_TRUE(widget.lensEdit->isEnabled());
}

TEST_F(ScenePageWidgetsTest, TheSheetShowsTheBevelCameraAndLightsWidgets) {
  // The makers have to be registered before BuildTabs, which puts the widgets into the tabs.
  InstallPropertyPageWidgets();
  StyleViewWidget sheet(*view);
  sheet.BuildTabs();
  // The tab is found through the sheet's own page index rather than a fixed number. The casts
  // below give null when the tab holds a widget of another class.
  auto tab = [&](StylePage page) { return sheet.Tabs()->widget(Sheet().GetPageIndex(view->GetPage(page))); };
  EXPECT_NE(qobject_cast<BevelPropWidget*>(tab(StylePage::Bevel)), nullptr);
  EXPECT_NE(qobject_cast<CameraPropWidget*>(tab(StylePage::Camera)), nullptr);
  EXPECT_NE(qobject_cast<LightsPropWidget*>(tab(StylePage::Lights)), nullptr);
}

}  // namespace
}  // namespace kesto::page_testing
