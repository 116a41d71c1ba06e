// The colour dialog's rules: edits and their limits, picking on the hue square and the strip, the
// legal-colour prompt's answers, and the palette commands it runs over the palette store.
#include "properties/ColorDlg.h"

#include <gtest/gtest.h>

#include "outside/velmar2dcg/CALColorGradient.h"
#include "platform/Prompt.h"
#include "properties/PaletteStore.h"

namespace kesto {
namespace {

// Tests the colour dialog's state without a window. Edits, picks and swatches change one current
// colour or, in ramp mode, the current anchor as well, and AddToPalette writes the result to the
// palette store after the legal-colour test. A scripted prompt answers that test's question, so an
// answer must be queued before a call that asks. The prompt is installed globally for the length
// of one test.
class ColorDlgTest : public ::testing::Test {
protected:
  void SetUp() override { SetPrompt(&m_prompt); }
  // The prompt is a member and dies with the fixture, so the global pointer must not outlive it.
  void TearDown() override { SetPrompt(nullptr); }

  ScriptedPrompt m_prompt;
  CCALColorGradient m_engine;
  // Declared between the engine and the dialog because it refers to the first and is used by the
  // second.
  PaletteStore m_store{m_engine};
  CColorDlg m_dlg{&m_store, 125, 125, 125, 255};
};

// Hue has 240 values, 0 to 239, while saturation and luminance run from 0 to 240 with the largest
// value at the top. The picture holds three bytes a pixel, row by row from the top. The grey is
// 120 * 255 / 240 = 127 in whole numbers.
TEST(ColorPickingTest, SquareCornersAndStripEnds) {
  const int w = 120, h = 121;
  EXPECT_EQ(QuadHueAt(0, w), 0);
  EXPECT_EQ(QuadSaturationAt(0, h), 240);
  EXPECT_EQ(QuadHueAt(w - 1, w), 239);
  EXPECT_EQ(QuadSaturationAt(h - 1, h), 0);
  EXPECT_EQ(StripLuminanceAt(h - 1, h), 0);
  EXPECT_EQ(StripLuminanceAt(0, h), 240);
  // The generated square: red at the top left, grey of luminance 120 along the bottom.
  const std::vector<uint8_t> pixels = HueSquarePicture();
  ASSERT_EQ(pixels.size(), size_t(w * h * 3));
  EXPECT_EQ(pixels[0], 255);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[2], 0);
  const uint8_t* bottomRight = &pixels[((h - 1) * w + (w - 1)) * 3];
  EXPECT_EQ(bottomRight[0], 120 * 255 / 240);
  EXPECT_EQ(bottomRight[0], bottomRight[2]);
}

TEST_F(ColorDlgTest, EditsAreLimitedToTheirRanges) {
  m_dlg.bSolidMode = true;
  m_dlg.EditRed(300);
  EXPECT_EQ(m_dlg.red, 255);
  m_dlg.EditHue(250);
  EXPECT_EQ(m_dlg.hue, 239);
  m_dlg.EditSaturation(250);
  EXPECT_EQ(m_dlg.saturation, 240);
  m_dlg.EditLuminance(250);
  EXPECT_EQ(m_dlg.luminance, 240);
  EXPECT_EQ(m_dlg.Color(), RGB(255, 255, 255));
  m_dlg.EditTransparency(150);
  EXPECT_EQ(m_dlg.transparency, 100);
  EXPECT_EQ(m_dlg.Alpha(), 0);
}

// Slots 4 and 11 are a pair, so one pick has to colour both. The top left corner means hue 0 and
// saturation 240; with luminance 120 that is pure red. The strip's bottom row then sets luminance
// 0, which is black.
TEST_F(ColorDlgTest, PickingInRampModeColoursTheAnchorAndItsTiedBuddy) {
  m_dlg.bSolidMode = false;
  m_dlg.anchors.m_Anchors[4] = Anchor{0, 255, 0.5f, 1, 1, {}};
  m_dlg.anchors.m_Anchors[11] = Anchor{0, 255, 0.5f, 1, 1, {}};
  m_dlg.nAnchor = 4;
  m_dlg.luminance = 120;
  m_dlg.PickOnSquare(0, 0, 120, 121);
  EXPECT_EQ(m_dlg.Color(), RGB(255, 0, 0));
  EXPECT_EQ(m_dlg.anchors.m_Anchors[4].m_Color, RGB(255, 0, 0));
  EXPECT_EQ(m_dlg.anchors.m_Anchors[11].m_Color, RGB(255, 0, 0));
  m_dlg.PickOnStrip(120, 121);
  EXPECT_EQ(m_dlg.Color(), RGB(0, 0, 0));
}

// Colour and transparency are set anew for every answer, because a correction changes both. IDYES
// has to stay the last case: the check after the loop reads the transparency which that correction
// left behind.
TEST_F(ColorDlgTest, LegalPromptAnswers) {
  m_dlg.bSolidMode = true;
  m_dlg.bHotColorTest = true;
  // A transparency of 100 tests black: nothing to ask.
  EXPECT_EQ(m_dlg.CheckLegalColor(255, 0, 0, 100, 0), kLegalNothingToDo);
  EXPECT_TRUE(m_prompt.Asked().empty());

  const struct {
    int answer, result;
    COLORREF colour;
  } cases[] = {{IDNO, kLegalKeptAsIs, RGB(255, 0, 0)},
               {IDCANCEL, kLegalCancelled, RGB(255, 0, 0)},
               {-1, kLegalBoxFailed, RGB(255, 0, 0)},
               {IDYES, kLegalCorrected, RGB(181, 0, 0)}};
  for (const auto& c : cases) {
    m_dlg.SetColor(RGB(255, 0, 0), false);
    m_dlg.transparency = 40;
    m_prompt.Answer(c.answer);
    EXPECT_EQ(m_dlg.CheckLegalColor(255, 0, 0, 0, 0), c.result) << c.answer;
    EXPECT_EQ(m_dlg.Color(), c.colour) << c.answer;
  }
  EXPECT_EQ(m_dlg.transparency, 0);  // corrected colours are opaque
  EXPECT_EQ(m_prompt.Asked().back().text, kIllegalColorQuestion);
  m_dlg.bHotColorTest = false;
  EXPECT_EQ(m_dlg.CheckLegalColor(255, 0, 0, 0, 0), kLegalNothingToDo);
}

// Entry 15 is the last swatch, so a successful add stores there and the current entry wraps to 0.
// A cancelled prompt stores nothing and does not advance. IDYES saves the corrected colour marked
// as verified; IDNO saves the ramp unchanged and unmarked, in the entry 0 reached by the wrap.
TEST_F(ColorDlgTest, AddToPaletteStopsOnCancelAndMarksVerified) {
  m_dlg.bSolidMode = true;
  m_dlg.bHotColorTest = true;
  m_dlg.SetColor(RGB(255, 0, 0), false);
  m_store.SetCurrentEntry(0, 15);
  m_prompt.Answer(IDCANCEL);
  EXPECT_FALSE(m_dlg.AddToPalette());
  EXPECT_EQ(m_store.CurrentEntry(0), 15);

  m_prompt.Answer(IDYES);
  EXPECT_TRUE(m_dlg.AddToPalette());
  EXPECT_EQ(m_store.CurrentEntry(0), 0);
  ColorPaletteEntry e;
  ASSERT_TRUE(m_store.GetEntry(0, 15, e));
  EXPECT_EQ(e.RGBcolor, RGB(181, 0, 0));
  EXPECT_EQ(e.verified, 1);

  m_dlg.bSolidMode = false;
  m_dlg.anchors.m_Anchors[0].m_Color = RGB(255, 0, 0);
  m_prompt.Answer(IDNO);
  EXPECT_TRUE(m_dlg.AddToPalette());
  ASSERT_TRUE(m_store.GetEntry(0, 0, e));
  EXPECT_EQ(e.bSolidColor, 0);
  EXPECT_EQ(e.verified, 0);
  EXPECT_EQ(e.anchors.m_Anchors[0].m_Color, RGB(255, 0, 0));
  EXPECT_TRUE(m_dlg.bRampFromPalette);
}

// The second argument tells whether the swatch was chosen from the font bar. Without it a solid
// swatch keeps ramp mode and recolours anchor 3 alone.
TEST_F(ColorDlgTest, SolidSwatchInRampModeColoursOnlyTheCurrentAnchor) {
  m_store.SetEntry(0, 2, PaletteStore::DefaultEntry(0, 2));
  m_dlg.bSolidMode = false;
  m_dlg.nAnchor = 3;
  const AnchorInformation before = m_dlg.anchors;
  m_dlg.SelectPaletteEntry(2, false);
  EXPECT_FALSE(m_dlg.bSolidMode);
  EXPECT_EQ(m_store.CurrentEntry(0), 2);
  EXPECT_EQ(m_dlg.anchors.m_Anchors[3].m_Color, RGB(0, 0, 191));
  for (int slot : {0, 6, 9}) EXPECT_EQ(m_dlg.anchors.m_Anchors[slot].m_Color, before.m_Anchors[slot].m_Color);
  // From the font bar the dialog switches to solid mode.
  m_dlg.SelectPaletteEntry(2, true);
  EXPECT_TRUE(m_dlg.bSolidMode);
  EXPECT_EQ(m_dlg.Color(), RGB(0, 0, 191));
}

TEST_F(ColorDlgTest, RampSwatchLoadsCornersAndPairs) {
  ColorPaletteEntry ramp;
  for (int slot : {0, 3, 6, 9}) ramp.anchors.m_Anchors[slot] = Anchor{RGB(BYTE(slot * 10), 0, 0), 200, 0.f, 0, 1, {}};
  ramp.anchors.m_Anchors[1] = Anchor{RGB(1, 1, 1), 255, 0.3f, 1, 1, {}};
  ramp.anchors.m_Anchors[8] = Anchor{RGB(8, 8, 8), 255, 0.9f, 0, 1, {}};
  ramp.anchors.m_Anchors[5] = Anchor{RGB(5, 5, 5), 255, 0.3f, 0, 1, {}};  // its buddy 10 is missing
  m_store.SetEntry(0, 4, ramp);
  m_dlg.bSolidMode = true;
  m_dlg.SelectPaletteEntry(4, false);
  EXPECT_FALSE(m_dlg.bSolidMode);
  EXPECT_TRUE(m_dlg.bRampFromPalette);
  EXPECT_EQ(m_dlg.anchors.m_Anchors[9].m_Color, RGB(90, 0, 0));
  EXPECT_EQ(m_dlg.anchors.m_Anchors[9].m_Alpha, 200);
  EXPECT_TRUE(m_dlg.anchors.m_Anchors[1].m_Enabled);
  EXPECT_FLOAT_EQ(m_dlg.anchors.m_Anchors[8].m_Position, 0.7f);  // a buddy sits at 1 - position
  EXPECT_EQ(m_dlg.anchors.m_Anchors[8].m_Color, RGB(8, 8, 8));
  EXPECT_FALSE(m_dlg.anchors.m_Anchors[5].m_Enabled);
  EXPECT_EQ(m_dlg.nDrawCase, CCALColorGradient::DrawingCase(m_dlg.anchors));
}

TEST_F(ColorDlgTest, PageSpinChoosesTheLinkedTarget) {
  EXPECT_TRUE(m_dlg.StepPage(+1));
  EXPECT_FALSE(m_dlg.bFaceTarget);
  EXPECT_TRUE(m_dlg.StepPage(-1));
  EXPECT_TRUE(m_dlg.bFaceTarget);
  EXPECT_FALSE(m_dlg.StepPage(-1));
}

// A channel out of range becomes 255 on either side, so -4 gives 255 and not 0. Alpha 128 gives a
// transparency of 127 * 100 / 255 = 49. Construction also puts the store back on page 0.
TEST(ColorDlgConstructionTest, MainFrameInstanceTakesItsColour) {
  CCALColorGradient engine;
  PaletteStore store(engine);
  store.SetCurrentPage(5);
  CColorDlg dlg(&store, 300, 125, -4, 128);
  EXPECT_EQ(dlg.Color(), RGB(255, 125, 255));
  EXPECT_EQ(dlg.transparency, (255 - 128) * 100 / 255);
  EXPECT_EQ(store.CurrentPage(), 0);
  EXPECT_FALSE(dlg.bSolidMode);
  EXPECT_EQ(dlg.anchors.m_Anchors[0].m_Color, RGB(254, 254, 254));
  EXPECT_EQ(dlg.anchors.m_Anchors[3].m_Color, RGB(0, 0, 0));
}

}  // namespace
}  // namespace kesto
