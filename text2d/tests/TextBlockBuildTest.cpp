/*
 * Checks how a 2D text window cuts its text into draw blocks, how the blocks are keyed and
 * numbered, and in which order the glyphs of a block are drawn. The fixture installs a draw host
 * shared by the windows, and its helper builds a window with a fixed font and no edges. A test
 * then sets flags or text, calls RebuildTextBlocks and reads the result: a null device fills
 * HostBlocks, a device handle fills BoardBlocks. The static rules behind the build, for deferral,
 * scale and bounds, are called directly with small tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render_device/GL.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// Answers the front-to-back question the same way for whichever window asks, so a test can flip
// the draw order between two rebuilds of one window.
class FrontToBackHost : public ITextDrawHost {
public:
  bool FrontToBack(const CWindow2D&) const override { return frontToBack; }
  bool frontToBack = true;
};

class TextBlockBuild : public ::testing::Test {
protected:
  void SetUp() override { CWindow2D::SetDrawHost(&host); }
  // The host pointer is set through a static call and outlives the windows, while the host is a
  // member of the fixture. It has to be cleared here, before that member is destroyed.
  void TearDown() override { CWindow2D::SetDrawHost(nullptr); }

  std::unique_ptr<CWindow2D> Window(int kind, const std::u16string& text, int width = 600) {
    auto w = std::make_unique<CWindow2D>(kind);
    LOGFONTA font{};
    font.lfHeight = -30;
    font.lfWeight = 400;
    std::strcpy(font.lfFaceName, "Arial");
    w->Engine().m_DefaultFont = font;
    // Without edges the glyphs follow the plain deferral rule, so the order inside a block depends
    // on the text alone until a test sets an effect of its own.
    w->Engine().m_DefaultEff.m_NumEdges = 0;
    EXPECT_TRUE(w->CreateEngineWindow(nullptr, width, 200));
    w->Engine().DLObject().SetWideText(text.c_str());
    return w;
  }
  // Joins the codes in the order of the block's element list, which is draw order and may differ
  // from text order. The deferral test relies on that difference.
  static std::u16string Codes(const CTextBlock& b) {
    std::u16string s;
    for (const CMyElementObj* e : b.m_DLElementList) s += e->GetCode();
    return s;
  }
  // Lists the blocks by ascending key, so an expected vector checks both where the text was cut
  // and how the blocks were keyed.
  static std::vector<std::u16string> BlockTexts(const CTextBlockMap& map) {
    std::vector<std::u16string> out;
    for (const auto& [key, block] : map.Blocks()) out.push_back(Codes(*block));
    return out;
  }

  FrontToBackHost host;
};

TEST_F(TextBlockBuild, ACrawlRowIsCutAfterEachSpace) {
  auto w = Window(CWindow2D::kCrawl, u"AB CD");
  ASSERT_TRUE(w->RebuildTextBlocks(nullptr));
  EXPECT_EQ(BlockTexts(w->HostBlocks()), (std::vector<std::u16string>{u"AB", u"CD"}));
  const auto& blocks = w->HostBlocks().Blocks();
  const CTextBlock& first = *blocks.begin()->second;
  const CTextBlock& second = *std::next(blocks.begin())->second;
  EXPECT_EQ(blocks.begin()->first, first.m_Bounds.left);  // keyed by position once rebuilt
  EXPECT_LT(first.m_Bounds.right, second.m_Bounds.left);  // the space lies between them
  EXPECT_EQ(first.m_pNext, &second);
  EXPECT_EQ(second.m_pPrev, &first);
}

// The same text gives different blocks by kind. "A B" typed on makes three blocks because the
// space counts as a glyph, whereas a crawl drops the space between its blocks, and a roll keeps it
// inside the row.
TEST_F(TextBlockBuild, AWindowOfEveryKindCutsItsTextByItsOwnRule) {
  struct Case {
    int kind;
    std::u16string text;
    std::vector<std::u16string> blocks;
  };
  const std::vector<Case> cases = {
      {CWindow2D::kTypeOn, u"ABC", {u"A", u"B", u"C"}},  // one block per glyph, spaces included
      {CWindow2D::kTypeOn, u"A B", {u"A", u" ", u"B"}},
      {CWindow2D::kRoll, u"AB CD", {u"AB CD"}},         // rolls cut by rows only
      {CWindow2D::kRoll, u"AB\rCD", {u"AB", u"CD"}},
      {CWindow2D::kText, u"AB\rCD", {u"AB", u"CD"}},    // keyed by each row's bottom
  };
  for (const Case& c : cases) {
    auto w = Window(c.kind, c.text);
    ASSERT_TRUE(w->RebuildTextBlocks(nullptr));
    EXPECT_EQ(BlockTexts(w->HostBlocks()), c.blocks) << "kind " << c.kind;
  }
}

TEST_F(TextBlockBuild, TypeOnBlocksAreKeyedByTheirOrderFromOne) {
  auto w = Window(CWindow2D::kTypeOn, u"ABCDEFGHIJ");
  ASSERT_TRUE(w->RebuildTextBlocks(nullptr));
  int expected = 1;
  for (const auto& [key, block] : w->HostBlocks().Blocks()) {
    EXPECT_EQ(key, expected);
    EXPECT_EQ(block->m_nOrder, expected);
    ++expected;
  }
  // Ten glyphs move the counter from 1 to 11, which proves that the loop met ten blocks and did
  // not pass by running over an empty map.
  EXPECT_EQ(expected, 11);
  // Block numbers begin at 1, so 0 matches no block and the reveal starts from the beginning after
  // a rebuild.
  EXPECT_EQ(w->m_nLastDrawnBlock, 0);
}

TEST_F(TextBlockBuild, RandomTypeOnRevealsEveryBlockOnceFromTheStoredSeed) {
  auto w = Window(CWindow2D::kTypeOn, u"ABCDEFGHIJ");
  w->m_bRandomTypeOn = 1;
  ASSERT_TRUE(w->RebuildTextBlocks(nullptr));
  const int seed = w->m_nTypeOnSeed;
  // The board build further down takes this value over, so the host build has to leave a real seed
  // behind; -1 would not be one.
  EXPECT_NE(seed, -1);
  std::vector<int> order;
  for (const auto& [key, block] : w->HostBlocks().Blocks()) order.push_back(block->m_nOrder);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  // Sorting must give back 1 to 10: the shuffle may move the numbers but may not drop or repeat
  // one.
  EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The board's map reveals in the same order from the stored seed, and in key order without one.
  auto board = Window(CWindow2D::kTypeOn, u"ABCDEFGHIJ");
  board->m_bRandomTypeOn = 1;
  // Passing a device handle sends the blocks to the board's map. The host map of this window stays
  // empty, as the last check confirms.
  ASSERT_TRUE(board->RebuildTextBlocks(GL(1)));
  std::vector<int> unseeded;
  for (const auto& [key, block] : board->BoardBlocks().Blocks()) unseeded.push_back(block->m_nOrder);
  EXPECT_EQ(unseeded, sorted);
  board->m_nTypeOnSeed = seed;
  ASSERT_TRUE(board->RebuildTextBlocks(GL(1)));
  std::vector<int> again;
  for (const auto& [key, block] : board->BoardBlocks().Blocks()) again.push_back(block->m_nOrder);
  EXPECT_EQ(again, order);
  EXPECT_TRUE(board->HostBlocks().IsEmpty());
}

// With the switch on, the plain "ab" is deferred and the shadowed "XY" is not, so the list reads
// "XYab". With it off both runs are deferred, and among deferred glyphs the text order holds:
// "abXY".
TEST_F(TextBlockBuild, DeferredGlyphsCloseTheirBlock) {
  auto w = Window(CWindow2D::kRoll, u"");
  CVelmar2dCGDLObject& text = w->Engine().DLObject();
  EFFPAR shadow = w->Engine().m_DefaultEff;
  shadow.m_NumEdges = 1;
  shadow.m_EdgeType[0] = 2;
  shadow.m_EdgeAngle[0] = 270;  // drawn in order with the switch on
  text.AddWideText(u"ab");
  // The effect applies to text added after it, so this call has to stand between the two runs.
  text.SetEff(shadow);
  text.AddWideText(u"XY");
  struct Case {
    bool frontToBack;
    std::u16string order;
  };
  for (const Case& c : {Case{true, u"XYab"}, Case{false, u"abXY"}}) {
    host.frontToBack = c.frontToBack;
    ASSERT_TRUE(w->RebuildTextBlocks(nullptr));
    // The window is rebuilt once per case. One block of four glyphs shows that a rebuild replaces
    // the earlier blocks instead of adding to them.
    ASSERT_EQ(w->HostBlocks().Size(), 1u);
    EXPECT_EQ(Codes(*w->HostBlocks().Blocks().begin()->second), c.order) << c.frontToBack;
  }
}

// Edges of type 1 are passed over, and the angle of the first edge of another type decides. In the
// last row the 300 of the border is ignored and the 90 of the second edge gives the same answers
// as a lone shadow at 90.
TEST_F(TextBlockBuild, TheOrderRuleReadsTheFirstDirectionalEdge) {
  struct Case {
    const char* name;
    int edges;
    int type0, angle0, type1, angle1;
    bool deferOn, deferOff;
  };
  const Case cases[] = {
      {"no edges", 0, 0, 0, 0, 0, true, true},
      {"borders only", 2, 1, 45, 1, 300, true, true},
      {"shadow at 90", 1, 2, 90, 0, 0, true, false},
      {"shadow at 180", 1, 2, 180, 0, 0, true, true},
      {"shadow at 270", 1, 2, 270, 0, 0, false, true},
      {"border then shadow at 90", 2, 1, 300, 3, 90, true, false},
  };
  for (const Case& c : cases) {
    EFFPAR eff;
    eff.m_NumEdges = c.edges;
    eff.m_EdgeType[0] = c.type0;
    eff.m_EdgeAngle[0] = c.angle0;
    eff.m_EdgeType[1] = c.type1;
    eff.m_EdgeAngle[1] = c.angle1;
    LOGFONTA font{};
    const CMyCharObj glyph(u'A', 1, CTextStyle::Make(font, eff));
    EXPECT_EQ(CWindow2D::DefersInBlock(glyph, false, true), c.deferOn) << c.name;
    EXPECT_EQ(CWindow2D::DefersInBlock(glyph, false, false), c.deferOff) << c.name;
  }
  // A glyph without a style has no edges to read, so the answer is true just when the edge flag
  // and the switch are both set.
  const CMyCharObj bare(u'A', 2, nullptr);
  EXPECT_FALSE(CWindow2D::DefersInBlock(bare, false, true));
  EXPECT_TRUE(CWindow2D::DefersInBlock(bare, true, true));  // the edge flag with the switch on
  EXPECT_FALSE(CWindow2D::DefersInBlock(bare, true, false));
}

// 90 is refused for false and 270 for true, while 180 lies on neither side and passes for both.
// These are the answers DefersInBlock gives for the same angles, with the flag in the place of the
// switch.
TEST_F(TextBlockBuild, EdgeSideTestRefusesOnlyTheStrictlyOppositeSide) {
  struct Case {
    int angle;
    bool flagFalse, flagTrue;
  };
  for (const Case& c : {Case{90, false, true}, Case{180, true, true}, Case{270, true, false}}) {
    EFFPAR eff;
    eff.m_NumEdges = 1;
    eff.m_EdgeType[0] = 2;
    eff.m_EdgeAngle[0] = c.angle;
    LOGFONTA font{};
    const auto style = CTextStyle::Make(font, eff);
    EXPECT_EQ(CWindow2D::EdgeSideTest(style.get(), false), c.flagFalse) << c.angle;
    EXPECT_EQ(CWindow2D::EdgeSideTest(style.get(), true), c.flagTrue) << c.angle;
  }
}

TEST_F(TextBlockBuild, ScaleComparesAtFourDecimals) {
  const double last[3] = {1.0, 1.0, 1.0};
  EXPECT_FALSE(CWindow2D::ScaleChanged(last, 1.00004, 1.0, 1.0));  // fifth decimal
  EXPECT_TRUE(CWindow2D::ScaleChanged(last, 1.0001, 1.0, 1.0));    // fourth
  EXPECT_TRUE(CWindow2D::ScaleChanged(last, 1.0, 1.0, 0.9999));
}

// Item a spans 10 to 30 across and 5 to 35 down. Item b is scaled by 0.5, so its 100 to 110
// becomes 50 to 55. The union is therefore 10, 0, 55, 35.
TEST_F(TextBlockBuild, BlockBoundsScaleTheLeftAndRightOfScaledRows) {
  CTextBlock::Item a{nullptr, 10, 5, 20, 30, 1.0};
  CTextBlock::Item b{nullptr, 100, 0, 10, 10, 0.5};
  const RECT r = CWindow2D::BlockBounds({a, b});
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 55);  // 110 at half width
  EXPECT_EQ(r.bottom, 35);
  // No items give an inverted rectangle, with left beyond right, so a caller can tell it from a
  // real one of zero width.
  const RECT none = CWindow2D::BlockBounds({});
  EXPECT_GT(none.left, none.right);
}

TEST_F(TextBlockBuild, ATemplateFieldBecomesACompositeBlockWithItsRows) {
  auto w = Window(CWindow2D::kTypeOn, u"AB");
  CVelmar2dCGDLObject& text = w->Engine().DLObject();
  const int field = text.AddTemplate(RECT{0, 100, 300, 180}, 1);
  ASSERT_GT(field, 0);
  text.Elements().GetTextRegionPtr(field)->SetText(u"XYZ");
  ASSERT_TRUE(w->RebuildTextBlocks(nullptr));
  const CTextBlockMap& map = w->HostBlocks();
  ASSERT_EQ(map.Size(), 3u);
  const auto& [key, composite] = *map.Blocks().rbegin();
  ASSERT_TRUE(composite->IsComposite());
  // The two glyphs of "AB" take keys 1 and 2, so the field comes last with 3, and its own glyphs
  // go on from 4.
  EXPECT_EQ(key, 3);
  ASSERT_NE(composite->SubMap(), nullptr);
  // Each entry of a type-on field reveals on its own, numbered on from the field's block.
  EXPECT_EQ(BlockTexts(*composite->SubMap()), (std::vector<std::u16string>{u"X", u"Y", u"Z"}));
  EXPECT_EQ(composite->SubMap()->Blocks().begin()->second->m_nOrder, 4);
  int types = 0;
  w->EnumerateBlockTypes([&](int type, int one) { types += type * one; }, nullptr);
  EXPECT_EQ(types, 0);  // glyph blocks report no type
}

}  // namespace
}  // namespace kesto
