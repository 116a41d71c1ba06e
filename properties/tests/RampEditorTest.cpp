// The ramp editor's rules: buddies, pairs added from the bands and removed together, positions and
// tie flags after moves, and copying and pasting ramps and anchor colours.
#include "properties/ColorDlg.h"

#include <gtest/gtest.h>

#include "outside/velmar2dcg/CALColorGradient.h"
#include "properties/PaletteStore.h"

namespace kesto {
namespace {

class RampEditorTest : public ::testing::Test {
protected:
  CCALColorGradient m_engine;
  PaletteStore m_store{m_engine};
  CColorDlg m_dlg{&m_store, 10, 20, 30, 255};
  const Anchor& At(int slot) const { return m_dlg.anchors.m_Anchors[slot]; }
};

TEST(AnchorBuddyTest, EverySlotHasItsPartnerAcross) {
  const int buddies[kAnchorCount] = {9, 8, 7, 6, 11, 10, 3, 2, 1, 0, 5, 4};
  for (int slot = 0; slot < kAnchorCount; ++slot) {
    EXPECT_EQ(AnchorBuddy(slot), buddies[slot]);
    EXPECT_EQ(AnchorBuddy(AnchorBuddy(slot)), slot);
  }
  EXPECT_EQ(AnchorBuddy(-1), -1);
  EXPECT_EQ(AnchorBuddy(12), -1);
}

TEST_F(RampEditorTest, BandsAddPairsOnceEach) {
  const struct {
    RampBand band;
    float p;
    int added;
  } steps[] = {
      {RampBand::Left, 0.3f, 1},     // pair A, the left anchor is current
      {RampBand::Left, 0.305f, -1},  // too near slot 1
      {RampBand::Right, 0.6f, 7},    // pair B, its right anchor
      {RampBand::Left, 0.9f, -1},    // both row pairs exist
      {RampBand::Top, 0.25f, 11},    // pair A of the columns, its top anchor
      {RampBand::Bottom, 0.75f, 5},  // pair B of the columns
  };
  for (const auto& s : steps) {
    EXPECT_EQ(m_dlg.AddPairOnBand(s.band, s.p), s.added) << s.p;
    if (s.added >= 0) EXPECT_EQ(m_dlg.nAnchor, s.added);
  }
  EXPECT_FLOAT_EQ(At(1).m_Position, 0.3f);
  EXPECT_FLOAT_EQ(At(8).m_Position, 0.7f);
  EXPECT_FLOAT_EQ(At(2).m_Position, 0.6f);
  EXPECT_FLOAT_EQ(At(7).m_Position, 0.4f);
  EXPECT_TRUE(At(1).m_Flag && At(8).m_Flag);
  EXPECT_EQ(At(11).m_Color, RGB(10, 20, 30));
  EXPECT_EQ(m_dlg.nDrawCase, dcGrid);
  // Solid mode adds nothing.
  m_dlg.bSolidMode = true;
  m_dlg.nMenuAnchor = 5;
  ASSERT_TRUE(m_dlg.RemoveAnchorPair());
  EXPECT_EQ(m_dlg.AddPairOnBand(RampBand::Bottom, 0.5f), -1);
}

TEST_F(RampEditorTest, MovesKeepBuddiesOppositeAndRemovalTakesBoth) {
  m_dlg.AddColumnPairA(0.2f, RGB(1, 1, 1), 255, false, RGB(2, 2, 2), 255, false);
  m_dlg.MoveEdgeAnchor(11, 0.9f);
  EXPECT_FLOAT_EQ(At(11).m_Position, 0.9f);
  EXPECT_NEAR(At(4).m_Position, 0.1f, 1e-6);
  m_dlg.MoveEdgeAnchor(0, 0.5f);  // corners do not move
  EXPECT_FLOAT_EQ(At(0).m_Position, 0.f);

  m_dlg.nMenuAnchor = 11;
  m_dlg.ToggleTie();
  EXPECT_TRUE(At(11).m_Flag);
  EXPECT_TRUE(At(4).m_Flag);
  EXPECT_EQ(At(4).m_Color, RGB(2, 2, 2));  // the buddy takes the anchor's colour
  m_dlg.ToggleTie();
  EXPECT_FALSE(At(11).m_Flag || At(4).m_Flag);

  m_dlg.nAnchor = 4;
  m_dlg.nMenuAnchor = 4;
  EXPECT_TRUE(m_dlg.RemoveAnchorPair());
  EXPECT_FALSE(At(4).m_Enabled || At(11).m_Enabled);
  EXPECT_EQ(m_dlg.nAnchor, 0);
  EXPECT_EQ(m_dlg.nDrawCase, dcPlain);
  m_dlg.nMenuAnchor = 3;
  EXPECT_FALSE(m_dlg.RemoveAnchorPair());  // corners stay
  EXPECT_TRUE(At(3).m_Enabled);
}

TEST_F(RampEditorTest, CopyAndPasteRampIntoTheCurrentEntry) {
  m_dlg.AddRowPairA(0.4f, RGB(9, 0, 0), 128, true, RGB(0, 9, 0), 64, true);
  m_dlg.CopyRamp();
  const AnchorInformation copied = m_dlg.anchors;
  m_dlg.nMenuAnchor = 1;
  m_dlg.RemoveAnchorPair();
  m_store.SetCurrentEntry(0, 6);
  ASSERT_TRUE(m_dlg.PasteRamp());
  ColorPaletteEntry e;
  ASSERT_TRUE(m_store.GetEntry(0, 6, e));
  EXPECT_EQ(e.bSolidColor, 0);
  EXPECT_EQ(e.verified, 0);
  EXPECT_EQ(e.DrawCase, CCALColorGradient::DrawingCase(copied));
  EXPECT_TRUE(e.anchors == copied);
  // The pasted entry is loaded back into the editor.
  EXPECT_TRUE(At(1).m_Enabled);
  EXPECT_FLOAT_EQ(At(8).m_Position, 0.6f);
  EXPECT_TRUE(m_dlg.bRampFromPalette);
}

TEST_F(RampEditorTest, AnchorColourPastesToTheCurrentAnchorAndItsTiedBuddy) {
  m_dlg.AddColumnPairB(0.5f, RGB(50, 60, 70), 200, true, RGB(0, 0, 0), 255, true);
  m_dlg.nMenuAnchor = 5;
  m_dlg.CopyAnchorColor();
  m_dlg.SelectAnchor(10);
  EXPECT_EQ(m_dlg.Color(), RGB(0, 0, 0));
  m_dlg.PasteAnchorColor();
  EXPECT_EQ(At(10).m_Color, RGB(50, 60, 70));
  EXPECT_EQ(At(5).m_Color, RGB(50, 60, 70));
  EXPECT_EQ(At(10).m_Alpha, 200);
  EXPECT_EQ(m_dlg.Color(), RGB(50, 60, 70));
  EXPECT_EQ(m_dlg.transparency, TransparencyFromAlpha(200));
}

}  // namespace
}  // namespace kesto
