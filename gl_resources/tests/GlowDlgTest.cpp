// The glow and edge-border panels over live effects: nothing before the glow's first key, only the
// changed group keyed (softness never), the strength shown five times, the edge colour dialog's
// answer on the corners; their windows under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>

#include <cstdlib>
#include <memory>

#include "gl_resources/effects/Glow2DWnd.h"
#include "gl_resources/effects/GlowDlg.h"
#include "gl_resources/effects/GlowShader.h"
#include "gl_resources/effects/ui/GlowDlgWidget.h"
#include "gl_resources/effects/ui/ObjectEffectDialogs.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "widgets/FillButton.h"

namespace {

using kesto::CNode;
using kesto::CObjectEffect;
using kesto::gl::CGLGlowShader;
using kesto::gl::CGlow2DWnd;
using kesto::gl::GlowKey;
using GlowDlg = kesto::gl::CGLSLGlowDlg;
using EdgeDlg = kesto::gl::CGlow2DWndDlg;

// An element whose current frame is a plain field: a test moves through time by assigning it, with
// no scene or playback behind it.
class PanelElement : public kesto::CPrimitive {
public:
  int32_t GetCurrentFrame() override { return frame; }
  int32_t GetCurrentField() override { return 0; }
  int32_t frame = 0;
};

// An owner that is also a template. It remembers the last gleam setting it was given, so a test
// can see whether the panel reached it.
class PanelTemplate : public PanelElement, public kesto::ITemplateDraw {
public:
  PanelTemplate() { typeId = kesto::Type3DTemplate; }
  bool DrawsPartsItself() const override { return false; }
  void SetCharactersDrawnByScene(bool) override {}
  void SetGleam(bool on) override { gleam = on; }
  bool gleam = false;
};

// Makes the process's one QApplication on first use and leaves it alive until exit, so every test
// that builds widgets can call this.
void PanelApp() {
  if (QApplication::instance()) return;
  // QApplication keeps referring to argc and argv for as long as it lives, so they are static
  // rather than locals.
  static int argc = 1;
  static char name[] = "glow-panel-test";
  static char* argv[] = {name, nullptr};
  // Set before the constructor, which is where Qt chooses its platform plugin.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  new QApplication(argc, argv);
}

class GlowPanelTest : public ::testing::Test {
protected:
  // A glow on a node whose first key (all groups) is at `firstKey`.
  void Make(int32_t firstKey, PanelElement* owner = new PanelElement) {
    element = owner;
    node = new CNode(element, nullptr, true);
    // The fixture's own reference, given back by the Release in TearDown.
    node->AddRef();
    // The frame is set before SetKeyFrame because the key is recorded at the element's current
    // frame.
    element->frame = firstKey;
    glow = new CGLGlowShader(element);
    // The element owns the effect from here on; the glow pointer is only borrowed and must not be
    // used once the node has been released.
    element->AddObjectEffect(std::unique_ptr<CObjectEffect>(glow));
    glow->SetKeyFrame(0);
  }
  void TearDown() override {
    // A test that never called Make has no node to release.
    if (node) CNode::Release(node);
  }
  PanelElement* element = nullptr;
  CNode* node = nullptr;
  CGLGlowShader* glow = nullptr;
};

// The only key is at 20 and the panel is refreshed at 10, so its controls are off and the edits
// reach neither the effect nor its records.
TEST_F(GlowPanelTest, BeforeTheFirstKeyFrameAnEditChangesNothing) {
  Make(20);
  GlowDlg panel(glow);
  element->frame = 10;
  panel.RefreshFromEffect();
  EXPECT_FALSE(panel.ControlsEnabled());
  panel.SetColour(RGB(255, 0, 0));
  panel.SetValue(GlowDlg::Softness, 9);
  EXPECT_FALSE(panel.OnMessage(false));
  // Pure red would have brought green down to 0, so the remaining 1 shows that the colour was not
  // written.
  EXPECT_FLOAT_EQ(glow->m_fGreen, 1.0f);
  EXPECT_EQ(glow->m_nSoftness, 4);
  EXPECT_EQ(glow->Records().size(), 1u);
  // Without an owner the panel does nothing either.
  GlowDlg unbound;
  EXPECT_FALSE(unbound.ApplyToEffect());
}

// Walks through three edits at separate frames: one that belongs to no key group, one that keys
// its group alone, and two at once where a single group is keyed.
TEST_F(GlowPanelTest, OnlyTheChangedGroupIsKeyedAndSoftnessNever) {
  Make(0);
  GlowDlg panel(glow);

  element->frame = 30;
  panel.RefreshFromEffect();
  // Softness reaches the effect as a plain value: no group counts as changed, and frame 30 gets no
  // record.
  panel.SetValue(GlowDlg::Softness, 12);
  EXPECT_EQ(panel.DetectChangedGroup(), GlowDlg::None);
  EXPECT_TRUE(panel.OnMessage(false));
  EXPECT_EQ(glow->m_nSoftness, 12);
  EXPECT_EQ(glow->Records().count(30), 0u);
  EXPECT_FALSE(panel.OnMessage(true));  // focus loss and paint are not edits

  element->frame = 50;
  // Refreshing at the new frame brings the fields in line with the effect first, so just the edit
  // that follows counts as a change.
  panel.RefreshFromEffect();
  panel.SetColour(RGB(255, 0, 128));
  ASSERT_TRUE(panel.ApplyToEffect());
  EXPECT_EQ(GlowDlg::LastChangedGroup(), GlowDlg::ColourGroup);
  // This is a copy of the records, and colourKey below refers into it. The reference must not be
  // used after records is assigned again.
  auto records = glow->Records();
  ASSERT_EQ(records.count(50), 1u);
  const GlowKey& colourKey = records.at(50);
  EXPECT_FLOAT_EQ(colourKey.red, 1.0f);
  EXPECT_FLOAT_EQ(colourKey.green, 0.0f);
  EXPECT_FLOAT_EQ(colourKey.blue, 128 / 255.0f);
  // Groups left out of a key hold an unset marker, which IsSet tells apart from a real value.
  EXPECT_FALSE(GlowKey::IsSet(colourKey.strength));
  EXPECT_FALSE(GlowKey::IsSet(colourKey.specBias));

  // Specular bias comes before the colour: with both changed only the bias is keyed.
  element->frame = 60;
  panel.RefreshFromEffect();
  panel.SetValue(GlowDlg::SpecBiasField, 12.5);
  panel.SetColour(RGB(0, 0, 0));
  EXPECT_EQ(panel.DetectChangedGroup(), GlowDlg::SpecBiasGroup);
  panel.ApplyToEffect();
  records = glow->Records();
  ASSERT_EQ(records.count(60), 1u);
  EXPECT_DOUBLE_EQ(records.at(60).specBias, 12.5);
  EXPECT_FALSE(GlowKey::IsSet(records.at(60).red));
  EXPECT_FLOAT_EQ(glow->m_fRed, 0.0f);  // still written, only not keyed
}

// The panel shows five times the stored strength: 1.0 appears as 5. Entering 10.7 is cut to 10,
// which is stored as 10 / 5 = 2.0, while m_nStrength keeps the 10.
TEST_F(GlowPanelTest, StrengthIsShownFiveTimesAndStoredAFifth) {
  Make(0);
  glow->m_fStrength = 1.0f;
  // Keys the assigned strength at frame 0, where Make placed the first key, before the panel reads
  // it.
  glow->SetKeyFrame(GlowDlg::StrengthGroup);
  GlowDlg panel(glow);
  panel.RefreshFromEffect();
  EXPECT_DOUBLE_EQ(panel.Value(GlowDlg::StrengthField), 5.0);
  element->frame = 40;
  panel.RefreshFromEffect();
  panel.SetValue(GlowDlg::StrengthField, 10.7);  // a whole-number field
  panel.ApplyToEffect();
  EXPECT_FLOAT_EQ(glow->m_fStrength, 2.0f);
  EXPECT_EQ(glow->m_nStrength, 10);
  auto records = glow->Records();
  ASSERT_EQ(records.count(40), 1u);
  EXPECT_FLOAT_EQ(records.at(40).strength, 2.0f);
  EXPECT_FALSE(GlowKey::IsSet(records.at(40).red));
  // A colour component shows as its byte, truncated.
  EXPECT_EQ(kesto::gl::GlowColourByte(0.999f), 254);
  EXPECT_EQ(kesto::gl::GlowColourByte(2.0f), 255);
}

TEST_F(GlowPanelTest, GleamReachesATemplateOwner) {
  auto* templ = new PanelTemplate;
  // Make hands the template to the node, so the test does not delete it.
  Make(0, templ);
  GlowDlg panel(glow);
  panel.RefreshFromEffect();
  panel.SetGleam(true);
  panel.OnGleamClicked();
  // The click alone reaches the template. The effect's own flags are checked only after
  // ApplyToEffect, which turns on the specular pass along with the gleam.
  EXPECT_TRUE(templ->gleam);
  panel.ApplyToEffect();
  EXPECT_EQ(glow->m_bGleam, 1);
  EXPECT_EQ(glow->m_bSpecularPass, 1);
}

TEST_F(GlowPanelTest, TheGlowWindowKeysWhatItsFieldsChange) {
  PanelApp();
  Make(0);
  // The frame is moved before the window is made, so the window opens at 25, later than the key at
  // 0.
  element->frame = 25;
  std::unique_ptr<QWidget> made = kesto::gl::MakeObjectEffectDialog(glow, nullptr);
  auto* window = dynamic_cast<kesto::gl::CGLSLGlowDlgWidget*>(made.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), QStringLiteral("594"));
  EXPECT_DOUBLE_EQ(window->Spin(GlowDlg::StrengthField)->value(), 5.0);
  // The window is never shown, so isVisible would be false for all its fields; isHidden tells
  // which one was hidden on purpose.
  EXPECT_TRUE(window->Spin(GlowDlg::SpecBiasField)->isHidden());
  // Changing the spin box is enough to write the key, without a call to ApplyToEffect: 15 / 5
  // gives a strength of 3.
  window->Spin(GlowDlg::StrengthField)->setValue(15);
  ASSERT_EQ(glow->Records().count(25), 1u);
  EXPECT_FLOAT_EQ(glow->Records().at(25).strength, 3.0f);
  window->Spin(GlowDlg::Softness)->setValue(2);
  EXPECT_EQ(glow->m_nSoftness, 2);

  // Before the first key the window's fields are off.
  element->frame = -5;
  window->RefreshFromEffect();
  EXPECT_FALSE(window->Spin(GlowDlg::Softness)->isEnabled());
}

// The border effect on a bare element. Unlike the glow fixture it records no key, and its panel
// accepts edits all the same.
class EdgePanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    element = new PanelElement;
    node = new CNode(element, nullptr, true);
    node->AddRef();
    border = new CGlow2DWnd(element);
    element->AddObjectEffect(std::unique_ptr<CObjectEffect>(border));
  }
  void TearDown() override { CNode::Release(node); }
  PanelElement* element = nullptr;
  CNode* node = nullptr;
  CGlow2DWnd* border = nullptr;
};

TEST_F(EdgePanelTest, TheFieldsAndTheEdgeColoursReachTheEffect) {
  EdgeDlg panel(border);
  panel.RefreshFromEffect();
  // The strength is shown five times here too, so 5.25 stands for about 1.05. That has no exact
  // float value, hence the tolerance.
  EXPECT_NEAR(panel.Value(EdgeDlg::StrengthField), 5.25, 1e-6);
  EXPECT_DOUBLE_EQ(panel.Value(EdgeDlg::BlurSteps), 8);
  panel.SetValue(EdgeDlg::OffsetX, -250);  // beyond the range
  panel.SetValue(EdgeDlg::StrengthField, 2.5);
  panel.SetFaceColour(RGB(0, 255, 0));
  // One message carries all three edits: the offset is limited to -100, and the strength is stored
  // as 2.5 / 5 = 0.5.
  ASSERT_TRUE(panel.OnMessage(false));
  EXPECT_FLOAT_EQ(border->m_fOffsetX, -100.0f);
  EXPECT_FLOAT_EQ(border->m_fStrength, 0.5f);
  EXPECT_FLOAT_EQ(border->m_clrFace[0], 0.0f);
  EXPECT_FLOAT_EQ(border->m_clrFace[1], 1.0f);

  // A solid answer: all four corners, alpha from the transparency.
  kesto::gl::EdgeColourChoice solid = panel.EdgeDialogStart();
  EXPECT_TRUE(solid.solid);
  solid.colour = RGB(255, 0, 0);
  // Transparency is the inverse of alpha on a byte scale: 255 - 51 = 204.
  solid.transparency = 51;
  panel.OnEdgeColourChosen(solid);
  for (const auto& corner : border->m_clrEdge) {
    EXPECT_FLOAT_EQ(corner[0], 1.0f);
    EXPECT_FLOAT_EQ(corner[1], 0.0f);
    EXPECT_FLOAT_EQ(corner[3], 204 / 255.0f);
  }
  EXPECT_EQ(panel.EdgeColour(), RGB(255, 0, 0));

  // Four swatches: top left, bottom left, bottom right, top right.
  kesto::gl::EdgeColourChoice ramp;
  ramp.solid = false;
  ramp.corners = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  // Opacity, unlike transparency, becomes alpha directly, so 128 is stored as 128 / 255 and 0 as
  // fully transparent.
  ramp.opacity = {255, 128, 0, 255};
  panel.OnEdgeColourChosen(ramp);
  EXPECT_EQ(border->m_bSolidEdge, 0);
  EXPECT_FLOAT_EQ(border->m_clrEdge[CGlow2DWnd::TopLeft][0], 1.0f);
  EXPECT_FLOAT_EQ(border->m_clrEdge[CGlow2DWnd::BottomLeft][1], 1.0f);
  EXPECT_FLOAT_EQ(border->m_clrEdge[CGlow2DWnd::BottomLeft][3], 128 / 255.0f);
  EXPECT_FLOAT_EQ(border->m_clrEdge[CGlow2DWnd::BottomRight][2], 1.0f);
  EXPECT_FLOAT_EQ(border->m_clrEdge[CGlow2DWnd::BottomRight][3], 0.0f);
  EXPECT_FLOAT_EQ(border->m_clrEdge[CGlow2DWnd::TopRight][1], 1.0f);
  EXPECT_FALSE(panel.EdgeDialogStart().solid);
  // Opened again, the dialog gets every corner with its own opacity, so confirming keeps them.
  EXPECT_EQ(panel.EdgeDialogStart().opacity, (std::array<int, 4>{255, 128, 0, 255}));
  // Feeds the dialog's starting values straight back, as confirming without a change would.
  panel.OnEdgeColourChosen(panel.EdgeDialogStart());
  EXPECT_FLOAT_EQ(border->m_clrEdge[CGlow2DWnd::BottomLeft][3], 128 / 255.0f);
  EXPECT_FLOAT_EQ(border->m_clrEdge[CGlow2DWnd::BottomRight][3], 0.0f);
}

TEST_F(EdgePanelTest, TheEdgeWindowRunsTheInstalledColourDialog) {
  PanelApp();
  std::unique_ptr<QWidget> made = kesto::gl::MakeObjectEffectDialog(border, nullptr);
  auto* window = dynamic_cast<kesto::gl::CGlow2DWndDlgWidget*>(made.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), QStringLiteral("10056"));
  window->Spin(EdgeDlg::BlurSteps)->setValue(20);
  EXPECT_EQ(border->m_nBlurSteps, 20);

  int runs = 0;
  // The callback stands in for the modal dialog and edits the choice in place; its return value
  // says whether the choice was confirmed.
  kesto::gl::SetEdgeColourDialog([&](QWidget*, kesto::gl::EdgeColourChoice& choice) {
    ++runs;
    choice.solid = true;
    choice.colour = RGB(0, 0, 255);
    choice.transparency = 0;
    return runs == 1;  // the second run is cancelled
  });
  window->EdgeButton()->click();
  EXPECT_EQ(runs, 1);
  EXPECT_FLOAT_EQ(border->m_clrEdge[CGlow2DWnd::TopRight][2], 1.0f);
  EXPECT_FLOAT_EQ(border->m_clrEdge[CGlow2DWnd::TopRight][0], 0.0f);
  EXPECT_EQ(window->EdgeButton()->State().Color, RGB(0, 0, 255));
  // A value the dialog would not produce: the blue it offers has red 0, so 0.5 surviving the
  // second click shows that a cancelled choice is discarded.
  border->m_clrEdge[0][0] = 0.5f;
  window->EdgeButton()->click();
  EXPECT_EQ(runs, 2);
  EXPECT_FLOAT_EQ(border->m_clrEdge[0][0], 0.5f);
  // The installed callback refers to the local run counter, so it is removed before the test
  // returns.
  kesto::gl::SetEdgeColourDialog({});
}

}  // namespace
