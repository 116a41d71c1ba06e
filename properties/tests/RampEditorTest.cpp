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
    if (s.added >= 0) {
      EXPECT_EQ(m_dlg.nAnchor, s.added);
    }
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

AnchorInformation CornersRamp() {
  AnchorInformation ramp;
  const COLORREF corners[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
  for (int i = 0; i < 4; ++i) ramp.m_Anchors[i * 3] = Anchor{corners[i], 255, 0.f, 0, 1, {}};
  return ramp;
}

TEST(RampGridTest, PlainCaseIsTheFourCorners) {
  const RampGrid grid = RampGridOf(CornersRamp(), dcPlain);
  ASSERT_EQ(grid.ys, (std::vector<float>{1.f, -1.f}));
  ASSERT_EQ(grid.xs, (std::vector<float>{-1.f, 1.f}));
  EXPECT_EQ(grid.At(0, 0), (std::array<int, 4>{255, 0, 0, 255}));      // top-left, slot 0
  EXPECT_EQ(grid.At(1, 0), (std::array<int, 4>{0, 255, 0, 255}));      // bottom-left, slot 3
  EXPECT_EQ(grid.At(1, 1), (std::array<int, 4>{0, 0, 255, 255}));      // bottom-right, slot 6
  EXPECT_EQ(grid.At(0, 1), (std::array<int, 4>{255, 255, 255, 255}));  // top-right, slot 9
}

TEST(RampGridTest, LinesFollowTheirAnchorsInEveryCase) {
  AnchorInformation ramp = CornersRamp();
  const Anchor red{RGB(255, 0, 0), 255, 0.f, 0, 1, {}};
  for (int slot : {1, 2, 4, 5, 7, 8, 10, 11}) ramp.m_Anchors[slot] = red;
  ramp.m_Anchors[1].m_Position = 0.75f, ramp.m_Anchors[8].m_Position = 0.25f;
  ramp.m_Anchors[2].m_Position = 0.25f, ramp.m_Anchors[7].m_Position = 0.75f;
  ramp.m_Anchors[4].m_Position = 0.6f, ramp.m_Anchors[11].m_Position = 0.4f;
  ramp.m_Anchors[5].m_Position = 0.2f, ramp.m_Anchors[10].m_Position = 0.8f;
  const struct {
    int drawingCase;
    size_t rows, columns;
  } cases[] = {{0, 2, 2}, {1, 2, 3}, {2, 2, 4}, {3, 3, 2}, {4, 4, 2}, {5, 3, 3}, {6, 4, 3}, {7, 3, 4}, {8, 4, 4}};
  for (const auto& c : cases) {
    const RampGrid grid = RampGridOf(ramp, c.drawingCase);
    ASSERT_EQ(grid.ys.size(), c.rows) << c.drawingCase;
    ASSERT_EQ(grid.xs.size(), c.columns) << c.drawingCase;
    for (size_t i = 1; i < grid.ys.size(); ++i) EXPECT_LE(grid.ys[i], grid.ys[i - 1]) << c.drawingCase;
    for (size_t j = 1; j < grid.xs.size(); ++j) EXPECT_GE(grid.xs[j], grid.xs[j - 1]) << c.drawingCase;
    // Every crossing of two red lines is red and opaque.
    for (size_t i = 1; i + 1 < grid.ys.size(); ++i)
      for (size_t j = 1; j + 1 < grid.xs.size(); ++j)
        EXPECT_EQ(grid.At(i, j), (std::array<int, 4>{255, 0, 0, 255})) << c.drawingCase;
  }
  // Two rows: the one nearer the top is drawn first (slot 2 at 0.25 above slot 1 at 0.75).
  const RampGrid rows = RampGridOf(ramp, dcHorizontalSlant);
  EXPECT_FLOAT_EQ(rows.ys[1], 0.5f);
  EXPECT_FLOAT_EQ(rows.ys[2], -0.5f);
}

TEST(RampGridTest, CrossingMixesBothLines) {
  AnchorInformation ramp = CornersRamp();
  ramp.m_Anchors[1] = Anchor{RGB(200, 0, 0), 255, 0.5f, 0, 1, {}};
  ramp.m_Anchors[8] = Anchor{RGB(0, 0, 0), 255, 0.5f, 0, 1, {}};
  ramp.m_Anchors[4] = Anchor{RGB(0, 100, 0), 255, 0.25f, 0, 1, {}};
  ramp.m_Anchors[11] = Anchor{RGB(0, 0, 0), 255, 0.75f, 0, 1, {}};
  const RampGrid grid = RampGridOf(ramp, dcCross);
  // Red: row 200 toward 0 at the column's 0.25 -> 150; column 0 -> 0; mean 75. Green: 0 and 50 -> 25.
  EXPECT_EQ(grid.At(1, 1), (std::array<int, 4>{75, 25, 0, 255}));
  EXPECT_EQ(grid.At(1, 0)[0], 200);  // the row's left end
  EXPECT_EQ(grid.At(2, 1)[1], 100);  // the column's bottom end
}

}  // namespace
}  // namespace kesto
