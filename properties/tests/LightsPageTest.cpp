// The "Lighting" page: its starting values, the codes its controls report to the sheet, its intensity
// over the hue, saturation and value model, and (offscreen, through a real properties view over a
// scene) what its edits do to the scene's lights.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <vector>

#include "app/tests/OffscreenApplication.h"
#include "elements/LightPrimitive.h"
#include "platform/ColorHsv.h"
#include "properties/tests/PageFixture.h"
#include "properties/ui/LightsPropWidget.h"
#include "widgets/ColorSphere.h"
#include "widgets/SpinEdit.h"

namespace kesto::page_testing {
namespace {

// The system colour dialog of the spheres: answers the colour the test set.
class ColourAnswer : public IFillButtonServices {
public:
  // Answers at once as if the user had pressed OK, whatever colour the sphere showed before. A
  // test therefore sets answer first and then clicks the sphere.
  bool ChooseColor(QWidget*, COLORREF, const std::array<COLORREF, 16>&, COLORREF& chosen) override {
    chosen = answer;
    return true;
  }
  COLORREF answer = 0;
};

class LightsPageTest : public ::testing::Test {
protected:
  // The application object has to exist before any widget is built. The sink takes the place of
  // the property sheet and collects the codes in the order they are reported.
  void SetUp() override {
    testing::Application();
    SetFillButtonServices(&colours);
    page.SetEditSink([this](LPARAM code) { codes.push_back(int(code)); });
  }
  // The services pointer is program-wide and refers to a member of this fixture, so it is cleared
  // before that member is destroyed.
  void TearDown() override { SetFillButtonServices(nullptr); }
  ColourAnswer colours;
  CLightsPropPage page{nullptr};
  std::vector<int> codes;
};

TEST_F(LightsPageTest, ANewPageShowsSixFloodLightsOffInLightGrey) {
  LightsPropWidget widget(page);
  EXPECT_EQ(page.GlobalIntensity, 85);
  EXPECT_EQ(widget.globalIntensityEdit->GetValue(), 85);
  // Grey 216 and intensity 85 are the same setting: 85 percent of 255 is 216.75, which is held as
  // 216.
  EXPECT_EQ(widget.globalSphere->State().Color, RGB(216, 216, 216));
  for (int i = 0; i < 6; ++i) {
    const LightRecord& light = page.Lights[size_t(i)];
    EXPECT_EQ(light.Type, 2) << i;
    EXPECT_EQ(light.Color, RGB(216, 216, 216)) << i;
    EXPECT_EQ(light.Intensity, 85) << i;
    EXPECT_EQ(light.Angle, 45) << i;
    EXPECT_EQ(light.Attenuation, 0) << i;
    EXPECT_FALSE(widget.onButtons[size_t(i)]->isChecked()) << i;
    // Light 1 is the current one on a new page, so its number button alone is down.
    EXPECT_EQ(widget.numberButtons[size_t(i)]->isChecked(), i == 0) << i;
  }
  EXPECT_TRUE(widget.floodRadio->isChecked());
  EXPECT_EQ(widget.intensityTrack->value(), 85);
  EXPECT_DOUBLE_EQ(widget.sphere->Brightness(), 85);
  // Type 2 is flood and type 3 is spot; angle and attenuation belong to a spot light, so their
  // controls start disabled.
  EXPECT_FALSE(widget.spotGroup->isEnabled());
  EXPECT_FALSE(widget.angleEdit->isEnabled());
  EXPECT_FALSE(widget.attenuationTrack->isEnabled());
  EXPECT_TRUE(codes.empty()) << "showing the page reports nothing";
}

TEST_F(LightsPageTest, EveryControlReportsItsCode) {
  LightsPropWidget widget(page);
  colours.answer = RGB(0, 0, 200);
  struct Case {
    const char* what;
    std::function<void()> act;
    int code;
  };
  // The rows share one page, so their order matters. The first makes light 4 current and so
  // decides which record the later light edits change, and the spot row comes before the slider
  // and field that only a spot light uses.
  const Case cases[] = {
      {"number button 4", [&] { widget.numberButtons[3]->click(); }, 1},
      {"global intensity field", [&] { widget.globalIntensityEdit->SetValue(40); }, 2},
      {"global intensity slider", [&] { widget.globalIntensityTrack->setValue(60); }, 2},
      {"global sphere", [&] { widget.globalSphere->click(); }, 2},
      {"light intensity field", [&] { widget.intensityEdit->SetValue(30); }, 3},
      {"light sphere", [&] { widget.sphere->click(); }, 3},
      {"icon visible", [&] { widget.iconBox->click(); }, 3},
      {"on/off of light 2", [&] { widget.onButtons[1]->click(); }, 4},
      {"spot light", [&] { widget.spotRadio->click(); }, 5},
      {"attenuation slider", [&] { widget.attenuationTrack->setValue(20); }, 6},
      {"angle field", [&] { widget.angleEdit->SetValue(30); }, 7},
  };
  for (const Case& c : cases) {
    codes.clear();
    c.act();
    // Exactly one code is expected for each action. A field and its slider set each other, and
    // that echo must not be reported a second time.
    EXPECT_EQ(codes, std::vector<int>{c.code}) << c.what;
  }
  // The index counts from zero, so number button 4 selects 3. Switching light 2 on later moved
  // LastTouched but left the current light alone.
  EXPECT_EQ(page.CurrentLight, 3);
  EXPECT_EQ(page.LastTouched, 1) << "the on/off button is the light last touched";
  EXPECT_EQ(page.Lights[1].On, 1);
  EXPECT_TRUE(widget.onButtons[1]->isChecked());
  const LightRecord& light = page.Lights[3];
  EXPECT_EQ(light.Type, 3);
  EXPECT_EQ(light.Attenuation, 20);
  EXPECT_EQ(widget.attenuationEdit->GetValue(), 20) << "the field follows its slider";
  EXPECT_EQ(light.Angle, 30);
  EXPECT_EQ(widget.angleTrack->value(), 30) << "the slider follows its field";
  EXPECT_EQ(light.Color, RGB(0, 0, 200)) << "the sphere's colour";
  // The sphere was clicked after 30 had been entered in the intensity field, so the chosen
  // colour's own brightness has replaced that 30.
  EXPECT_EQ(light.Intensity, ColorValue(RGB(0, 0, 200))) << "and its brightness";
  EXPECT_EQ(light.IconVisible, 1);
  EXPECT_EQ(page.GlobalColor, RGB(0, 0, 200));
  EXPECT_TRUE(widget.spotGroup->isEnabled()) << "a spot light has its spot controls";
  widget.floodRadio->click();
  EXPECT_FALSE(widget.spotGroup->isEnabled());
  EXPECT_FALSE(widget.angleTrack->isEnabled());
}

// Two colours are kept for a light: BaseColor is what the user chose, and Color is that choice at
// the current intensity. Black has no hue left to scale up again, so working from Color would lose
// the orange once the intensity reached 0.
TEST_F(LightsPageTest, IntensityIsTheValueOfTheChosenColour) {
  LightsPropWidget widget(page);
  colours.answer = RGB(255, 128, 0);
  widget.sphere->click();
  ASSERT_EQ(page.Lights[0].BaseColor, RGB(255, 128, 0));
  widget.intensityTrack->setValue(0);
  EXPECT_EQ(page.Lights[0].Color, RGB(0, 0, 0)) << "intensity 0 shows black";
  EXPECT_EQ(widget.sphere->State().Color, RGB(0, 0, 0));
  EXPECT_EQ(widget.intensityEdit->GetValue(), 0);
  widget.intensityEdit->SetValue(50);
  EXPECT_EQ(page.Lights[0].Color, WithColorValue(RGB(255, 128, 0), 50)) << "the hue and saturation come back";
  EXPECT_EQ(page.Lights[0].BaseColor, RGB(255, 128, 0));
  EXPECT_EQ(page.ColorChanged, 1);

  // Written directly, without a click on the sphere, so the slider is what has to derive the shown
  // colour from the base.
  page.GlobalBaseColor = RGB(0, 255, 0);
  widget.globalIntensityTrack->setValue(20);
  EXPECT_EQ(page.GlobalColor, WithColorValue(RGB(0, 255, 0), 20));
  EXPECT_EQ(widget.globalSphere->State().Color, page.GlobalColor);

  // A sphere that shows no solid colour gives black.
  page.TakeLightSphere(RGB(10, 20, 30), false, 40);
  EXPECT_EQ(page.Lights[0].Color, RGB(0, 0, 0));
  // The intensity is taken over even though the colour itself was turned down.
  EXPECT_EQ(page.Lights[0].Intensity, 40);
}

// Code 8 reports an activation. The second call in a row adds nothing, and only leaving the page
// makes the next activation count again.
TEST_F(LightsPageTest, TheActivationIsReportedOnlyWhenThePageWasNotActive) {
  page.OnSetActive();
  page.OnSetActive();
  EXPECT_EQ(codes, std::vector<int>{8});
  page.OnKillActive();
  page.OnSetActive();
  EXPECT_EQ(codes, (std::vector<int>{8, 8}));
}

// ---- through the properties view ----

class LightsViewTest : public PageFixture {
protected:
  void SetUp() override {
    testing::Application();
    PageFixture::SetUp();
    SetFillButtonServices(&colours);
  }
  // Runs in the reverse order of the set-up: the colour services go before the scene and view of
  // the base fixture.
  void TearDown() override {
    SetFillButtonServices(nullptr);
    PageFixture::TearDown();
  }
  // Gives null both when the scene has no such light and when the node holds some other primitive.
  // The node is looked up at every call, so no pointer is carried across an edit.
  CLightPrimitive* Light(int32_t number) {
    CNode* node = Scene().GetLightNode(number);
    return node != nullptr ? dynamic_cast<CLightPrimitive*>(node->GetPrimitive()) : nullptr;
  }
  ColourAnswer colours;
};

TEST_F(LightsViewTest, TheEditsReachTheScenesLights) {
  LightsPropWidget widget(Lights());
  // The buttons count from zero and the scene's lights from one, as number 0 is the global light;
  // button index 2 is therefore light 3.
  widget.numberButtons[2]->click();
  CNode* node = Scene().GetLightNode(3);
  ASSERT_NE(node, nullptr) << "choosing light 3 makes it";
  node->GetAnimation()->SetDuration(100);
  EXPECT_TRUE(widget.numberButtons[2]->isChecked());

  colours.answer = RGB(40, 80, 200);
  widget.sphere->click();
  // A colour is keyed as one number, with red in the lowest byte: 40 + 80 * 256 + 200 * 65536 is
  // 13127720.
  EXPECT_DOUBLE_EQ(Value(node, RGBADiffuse), double(RGB(40, 80, 200)));
  widget.intensityTrack->setValue(0);
  EXPECT_DOUBLE_EQ(Value(node, RGBADiffuse), 0.0) << "intensity 0 keys black";
  // The scene holds black at this point. If a reload took the chosen colour from the scene,
  // raising the intensity would give a grey instead of the blue.
  widget.intensityTrack->setValue(50);
  EXPECT_DOUBLE_EQ(Value(node, RGBADiffuse), double(WithColorValue(RGB(40, 80, 200), 50)))
      << "the reloads in between kept the chosen colour";
  EXPECT_EQ(widget.intensityEdit->GetValue(), 50);

  widget.spotRadio->click();
  ASSERT_NE(Light(3), nullptr);
  EXPECT_EQ(Light(3)->GetLightKind(), 3);
  EXPECT_TRUE(widget.angleEdit->isEnabled());
  widget.angleTrack->setValue(30);
  // The node is fetched afresh after the change of kind. The angle is keyed on Focus and the
  // attenuation on Shine.
  EXPECT_DOUBLE_EQ(Value(Scene().GetLightNode(3), Focus), 30.0);
  widget.attenuationEdit->SetValue(15);
  EXPECT_DOUBLE_EQ(Value(Scene().GetLightNode(3), Shine), 15.0);
  EXPECT_EQ(widget.attenuationTrack->value(), 15);

  // The starting state is read and not assumed, since the click is only expected to flip it.
  const bool iconBefore = Light(3)->IsIconVisible();
  widget.iconBox->click();
  EXPECT_NE(Light(3)->IsIconVisible(), iconBefore);
  const bool onBefore = Light(3)->IsActive();
  widget.onButtons[2]->click();
  EXPECT_NE(Light(3)->IsActive(), onBefore) << "the switch reaches the light";
  EXPECT_EQ(widget.onButtons[2]->isChecked(), Light(3)->IsActive());

  widget.floodRadio->click();
  EXPECT_EQ(Light(3)->GetLightKind(), 2);
  EXPECT_FALSE(widget.spotGroup->isEnabled());
}

TEST_F(LightsViewTest, TheGlobalIntensityKeysTheGlobalLight) {
  LightsPropWidget widget(Lights());
  Lights().GlobalBaseColor = RGB(200, 100, 0);
  widget.globalIntensityTrack->setValue(40);
  CNode* global = Scene().GetLightNode(0);
  ASSERT_NE(global, nullptr);
  // Read at the node's in frame. Intensity 40 puts the largest channel near 102, so (200, 100, 0)
  // becomes roughly (102, 51, 0) with its hue unchanged.
  EXPECT_DOUBLE_EQ(Value(global, RGBADiffuse, global->GetInFrame()), double(WithColorValue(RGB(200, 100, 0), 40)));
  EXPECT_EQ(Lights().GlobalBaseColor, RGB(200, 100, 0)) << "the chosen colour stays";
  EXPECT_EQ(Lights().ColorChanged, 0) << "the view cleared the mark once applied";
}

TEST_F(LightsViewTest, ActivatingThePageMakesItThePalettesTargetAndTouchesNoLight) {
  const size_t undos = UndoCount();
  // The pointer is only compared and not used, so the check also holds when the scene has no
  // global light: activating the page must neither make one nor replace it.
  CNode* global = Scene().GetLightNode(0);
  ASSERT_TRUE(Sheet().SetActivePage(&Lights()));
  EXPECT_EQ(doc->GetColourTargetPage(), 2);
  EXPECT_EQ(UndoCount(), undos);
  EXPECT_EQ(Scene().GetLightNode(0), global);
}

}  // namespace
}  // namespace kesto::page_testing
