/*
 * Follows a glyph from its style to a loaded texture. The shared rasterizer turns a character and
 * a style into coverage masks for the face and its edges, plus one composited RGBA cell; the cache
 * packs such cells onto numbered pages and hands the pages to a texture loader. Cache users first
 * get a font id for the style, put it in the key, call CacheChar to have the page and cell fields
 * filled in, and only then load that page. Masks use pen coordinates: the baseline is y = 0 and y
 * grows downwards, so ink above it has a negative top.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "outside/velmar2dcg/CALFontCache.h"
#include "outside/velmar2dcg/GlyphRasterizer.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"

namespace {

// A negative height asks for the character height, so -40 gives a 40-pixel em. The tweak runs last
// and can therefore override the defaults set here, including the absence of edges; being a plain
// function pointer, it takes only lambdas that capture nothing.
StylePtr SansStyle(int height, void (*tweak)(EFFPAR&) = nullptr) {
  LOGFONTA font{};
  font.lfHeight = height;
  font.lfWeight = 400;
  std::strcpy(font.lfFaceName, "Arial");
  EFFPAR eff;
  eff.m_NumEdges = 0;
  eff.m_FaceColor = 0x0000FF;  // red
  if (tweak) tweak(eff);
  return CTextStyle::Make(font, eff);
}

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns a mask. After a failed rendering the caller still goes on with the mask as it is.
CoverageMask FaceOf(char16_t code, const StylePtr& style) {
  CoverageMask m;
  EXPECT_TRUE(CGlyphRasterizer::Shared().RenderFace(code, *style, m));
  return m;
}

TEST(GlyphRaster, CapitalIOfArialIsAnUprightBarOnTheBaseline) {
  const CoverageMask m = FaceOf(u'I', SansStyle(-40));
  // Liberation Sans stands in for Arial: a cap height near 0.72 em, a stem near 0.1 em.
  EXPECT_NEAR(m.height, 29, 2);
  // At a 40-pixel em a stem of 0.1 em is about 4 pixels, so 3 to 6 leaves room for hinting and
  // partly covered columns.
  EXPECT_GE(m.width, 3);
  EXPECT_LE(m.width, 6);
  // top + height is the first row below the ink: a bar whose lowest row is y = -1 gives exactly 0.
  EXPECT_NEAR(m.top + m.height, 0, 1);  // sits on the baseline
  EXPECT_EQ(m.Sample(m.left + m.width / 2, m.top + m.height / 2), 255);
  // Sample takes pen coordinates and reads as 0 outside the mask, so points beyond its bounds may
  // be asked for; At, used further down, takes columns and rows of the mask itself.
  EXPECT_EQ(m.Sample(m.left + m.width + 2, m.top + m.height / 2), 0);
  EXPECT_EQ(m.Sample(m.left + m.width / 2, 2), 0);  // nothing below the baseline
}

TEST(GlyphRaster, OIsHollowAndInkGrowsWithTheGlyph) {
  const CoverageMask o = FaceOf(u'O', SansStyle(-40));
  EXPECT_EQ(o.Sample(o.left + o.width / 2, o.top + o.height / 2), 0);  // the counter
  // One column in from the edge, since the outermost column of a curve may be only partly covered.
  EXPECT_EQ(o.Sample(o.left + 1, o.top + o.height / 2), 255);          // the bowl
  EXPECT_LT(FaceOf(u'.', SansStyle(-40)).CoveredCount(), FaceOf(u'W', SansStyle(-40)).CoveredCount());
  // Twice the em gives about four times the area; asking for more than three times allows for
  // stroke rounding and partly covered borders.
  EXPECT_GT(FaceOf(u'W', SansStyle(-80)).CoveredCount(), 3 * FaceOf(u'W', SansStyle(-40)).CoveredCount());
}

// An empty mask with a true result means the glyph exists but has nothing to draw, while false
// means the font has no such glyph. Callers have to keep the two apart.
TEST(GlyphRaster, SpaceHasNoInkAndMissingGlyphFails) {
  CoverageMask m;
  EXPECT_TRUE(CGlyphRasterizer::Shared().RenderFace(u' ', *SansStyle(-40), m));
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_FALSE(CGlyphRasterizer::Shared().RenderFace(char16_t(0xE777), *SansStyle(-40), m));  // private use
}

TEST(GlyphRaster, AspectAndShearWidenTheFace) {
  const CoverageMask plain = FaceOf(u'H', SansStyle(-40));
  const CoverageMask wide = FaceOf(u'H', SansStyle(-40, [](EFFPAR& e) { e.m_Aspect = 2.0; }));
  const CoverageMask slanted = FaceOf(u'H', SansStyle(-40, [](EFFPAR& e) { e.m_HShear = 0.5; }));
  EXPECT_NEAR(wide.width, 2 * plain.width, 3);
  EXPECT_EQ(wide.height, plain.height);
  // A shear of 0.5 shifts the top against the foot by half the height: an H about 29 pixels high
  // becomes some 14 pixels wider.
  EXPECT_NEAR(slanted.width, plain.width + plain.height / 2, 3);
  // The flip is tried on an L because an H looks much the same mirrored and would not show it.
  const CoverageMask flipped = FaceOf(u'L', SansStyle(-40, [](EFFPAR& e) { e.m_HFlip = 1; }));
  const CoverageMask l = FaceOf(u'L', SansStyle(-40));
  // The L's stem stands on the left and its foot points right; flipped, the stem stands on the right.
  EXPECT_EQ(l.At(1, 1), 255);
  EXPECT_EQ(l.At(l.width - 2, 1), 0);
  EXPECT_EQ(flipped.At(flipped.width - 2, 1), 255);
  EXPECT_EQ(flipped.At(1, 1), 0);
  EXPECT_EQ(flipped.At(1, flipped.height - 2), 255);
}

struct EdgeCase {
  int type, size, angle;
  // Counted outwards on each side, so a negative number means the edge mask starts inside the face
  // there. A shadow 6 to the right has -6 on the left and 6 on the right: same size, moved.
  int growLeft, growTop, growRight, growBottom;  // how far the edge mask reaches beyond the face
};

// Holds no state; it only passes one EdgeCase to each run of the test body.
class GlyphEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(GlyphEdges, EdgeMaskReachesByItsSize) {
  const EdgeCase c = GetParam();
  const StylePtr style = SansStyle(-40, nullptr);
  // The edge is set on a copy, which leaves the style that SansStyle returned as it was.
  auto withEdge = std::make_shared<CTextStyle>(*style);
  withEdge->m_Eff.m_NumEdges = 1;
  withEdge->m_Eff.m_EdgeType[0] = c.type;
  withEdge->m_Eff.m_EdgeSize[0] = c.size;
  withEdge->m_Eff.m_EdgeAngle[0] = c.angle;
  // Softness stays at 0 so that type, size and angle alone decide the reach, which is compared
  // exactly below.
  withEdge->m_Eff.m_EdgeSoftness[0] = 0;
  GlyphImage g;
  ASSERT_TRUE(CGlyphRasterizer::Shared().Render(u'H', *withEdge, g));
  // Has to stop the test on failure, because edges[0] is read next.
  ASSERT_EQ(g.edges.size(), 1u);
  const CoverageMask& f = g.face;
  const CoverageMask& e = g.edges[0];
  EXPECT_EQ(f.left - e.left, c.growLeft);
  EXPECT_EQ(f.top - e.top, c.growTop);
  EXPECT_EQ((e.left + e.width) - (f.left + f.width), c.growRight);
  EXPECT_EQ((e.top + e.height) - (f.top + f.height), c.growBottom);
  // The composited cell holds face and edge.
  EXPECT_EQ(g.left, std::min(f.left, e.left));
  // The cell spans from the leftmost to the rightmost of both masks. With a shadow 3 to the left,
  // it starts at the shadow and ends at the face.
  EXPECT_EQ(g.width, std::max(f.left + f.width, e.left + e.width) - g.left);
}

// Angles are in degrees, counterclockwise from the right, so 270 points down. The outline with
// angle 45 still grows evenly: its angle has no effect. The extrusion of 5 at 315 moves 5 * cos 45
// = 3.54 each way, rounded to 4, and keeps the face's own place covered, hence 0 on the left and
// top.
INSTANTIATE_TEST_SUITE_P(Kinds, GlyphEdges,
                         ::testing::Values(EdgeCase{1, 1, 0, 1, 1, 1, 1}, EdgeCase{1, 5, 0, 5, 5, 5, 5},
                                           EdgeCase{1, 12, 45, 12, 12, 12, 12},
                                           EdgeCase{2, 6, 0, -6, 0, 6, 0},      // shadow to the right
                                           EdgeCase{2, 4, 270, 0, -4, 0, 4},    // shadow downwards
                                           EdgeCase{2, 3, 180, 3, 0, -3, 0},    // to the left
                                           EdgeCase{3, 5, 315, 0, 0, 4, 4}));   // extruded down-right

TEST(GlyphRaster, OutlineSitsUnderTheFaceInItsColour) {
  auto style = std::make_shared<CTextStyle>(*SansStyle(-40));
  style->m_Eff.m_NumEdges = 1;
  style->m_Eff.m_EdgeType[0] = 1;
  style->m_Eff.m_EdgeSize[0] = 4;
  style->m_Eff.m_EdgeColor[0] = 0xFF0000;  // blue
  style->m_Eff.m_EdgeTransparency[0] = 0;
  style->m_Eff.m_EdgeSoftness[0] = 0;
  GlyphImage g;
  ASSERT_TRUE(CGlyphRasterizer::Shared().Render(u'I', *style, g));
  // Turns a pen position into the address of its four bytes, R, G, B, A, by taking off the cell's
  // origin. The point must lie inside the cell, as a negative difference would become a huge
  // size_t.
  auto px = [&](int penX, int penY) { return &g.rgba[(size_t(penY - g.top) * g.width + size_t(penX - g.left)) * 4]; };
  const CoverageMask& f = g.face;
  const uint8_t* centre = px(f.left + f.width / 2, f.top + f.height / 2);
  EXPECT_EQ(centre[0], 255);  // red face on top
  EXPECT_EQ(centre[2], 0);
  EXPECT_EQ(centre[3], 255);
  // Two pixels left of the stem is outside the face but well within the 4-pixel outline, so only
  // the edge colour can show.
  const uint8_t* ring = px(f.left - 2, f.top + f.height / 2);
  EXPECT_EQ(ring[0], 0);
  EXPECT_EQ(ring[2], 255);  // blue outline
  EXPECT_EQ(ring[3], 255);
  // The cell's corner is 4 across and 4 up from the face's corner, about 5.7 away and so beyond a
  // radius of 4.
  EXPECT_EQ(px(g.left, g.top)[3], 0);  // the disc leaves the cell's corner empty
}

TEST(GlyphMasks, DilationIsADiscAndBlurSpreadsCoverage) {
  CoverageMask dot;
  dot.width = dot.height = 1;
  dot.pixels = {255};
  const CoverageMask disc = CGlyphRasterizer::Dilate(dot, 4);
  // A radius of 4 around one pixel gives 4 + 1 + 4 = 9 columns, starting at 0 - 4.
  EXPECT_EQ(disc.width, 9);
  EXPECT_EQ(disc.left, -4);
  EXPECT_EQ(disc.Sample(4, 0), 255);
  EXPECT_EQ(disc.Sample(0, -4), 255);
  // The distance decides: 3² + 3² = 18 is more than 4² = 16, whereas 2² + 2² = 8 below is less.
  EXPECT_EQ(disc.Sample(3, 3), 0);  // outside the radius
  EXPECT_EQ(disc.Sample(2, 2), 255);
  const CoverageMask soft = CGlyphRasterizer::Blur(disc, 2);
  // A blur of 2 adds 4 pixels on each side, so the mask has to grow for the spread coverage to
  // fit.
  EXPECT_EQ(soft.width, disc.width + 8);
  EXPECT_LT(soft.Sample(0, 0), 255);
  EXPECT_GT(soft.Sample(0, 0), 0);
  EXPECT_GT(soft.Sample(6, 0), 0);
  EXPECT_EQ(CGlyphRasterizer::Blur(disc, 0).pixels, disc.pixels);
}

// ---- the cache ------------------------------------------------------------------------------------

class FakeLoader : public ITexLoader {
public:
  // The loader's own address serves as the identity of its context, so each FakeLoader counts as a
  // separate one.
  const void* ContextKey() const override { return this; }
  uint32_t CreateTexture() override { return ++created; }
  void Upload(uint32_t texture, int width, int height, const uint8_t*, bool) override {
    // Width and height share one int, 512 by 256 being 51200256; that fits up to a width of about
    // 21,000.
    uploads.push_back({texture, width * 100000 + height});
  }
  void Bind(uint32_t texture) override { bound = texture; }
  void DeleteTexture(uint32_t texture) override { deleted.push_back(texture); }
  // Holds in one direction only: setting sharesWith on one loader does not make the other one
  // answer yes.
  bool SharesNamesWith(const void* key) const override { return key == this || key == sharesWith; }

  const void* sharesWith = nullptr;  // another loader of the same share group
  // created is both the count and the last name handed out. Starting it at 100 makes the first
  // texture 101, which keeps the names of several loaders apart.
  uint32_t created = 0, bound = 0;
  std::vector<std::pair<uint32_t, int>> uploads;
  std::vector<uint32_t> deleted;
};

// The test framework builds a new fixture for each test, so every test starts with an empty cache
// and no font ids.
class GlyphCache : public ::testing::Test {
protected:
  CCacheChar Key(char16_t code, int fontId) {
    CCacheChar k;
    // The character takes the low 16 bits and the font id the bits above: 'A' with id 1 is
    // 0x00010041. The id also goes in its own field, and both must agree.
    k.m_CodeFont = uint32_t(code) | (uint32_t(fontId) << 16);
    k.m_FontCacheId = fontId;
    return k;
  }
  CCALFontCache cache;
  StylePtr style = SansStyle(-40);
};

TEST_F(GlyphCache, EqualStylesShareOneFontId) {
  const int a = cache.CALFontID(style);
  // Styles are matched by content, so a second, equal style gets the same id, while one pixel of
  // height makes a new one. StyleOf still returns the pointer that was registered first.
  EXPECT_EQ(cache.CALFontID(SansStyle(-40)), a);
  EXPECT_NE(cache.CALFontID(SansStyle(-41)), a);
  EXPECT_EQ(cache.CALFontID(nullptr), -1);
  EXPECT_EQ(cache.StyleOf(a), style);
  EXPECT_EQ(cache.StyleOf(99), nullptr);
}

TEST_F(GlyphCache, CachedGlyphsArePackedOnAPageOnce) {
  const int id = cache.CALFontID(style);
  CCacheChar a = Key(u'A', id), b = Key(u'B', id), again = Key(u'A', id);
  EXPECT_FALSE(cache.GetCachedChar(a));  // nothing before caching
  ASSERT_TRUE(cache.CacheChar(a));
  ASSERT_TRUE(cache.CacheChar(b));
  // A separate key for a glyph already cached: it must be given the existing cell, which is why
  // only two glyphs are counted.
  ASSERT_TRUE(cache.CacheChar(again));
  // Pages count from 1, which leaves 0 free to mean that a glyph has no page.
  EXPECT_EQ(a.m_Page, 1);
  EXPECT_EQ(b.m_Page, 1);
  EXPECT_EQ(again.m_PageCellX, a.m_PageCellX);
  EXPECT_EQ(again.m_PageCellY, a.m_PageCellY);
  EXPECT_NE(a.m_PageCellX, b.m_PageCellX);
  EXPECT_EQ(a.m_PageWidth, CCALFontCache::kPageSize);
  EXPECT_EQ(cache.GlyphCount(), 2u);
  // Sorted before comparing, so the test does not depend on the order in which the glyphs are
  // listed.
  auto onPage = cache.GlyphsOnPage(1);
  std::sort(onPage.begin(), onPage.end());
  EXPECT_EQ(onPage, (std::vector<char16_t>{u'A', u'B'}));
  // The cell is the glyph's picture; the offsets place its ink against the element's box.
  const std::vector<uint8_t> dib = cache.GetCacheCharDIB(a);
  EXPECT_EQ(dib.size(), size_t(a.m_PageCellWidth) * a.m_PageCellHeight * 4);
  EXPECT_GT(a.m_OffsetY, 0.f);
}

TEST_F(GlyphCache, FailuresAndGlyphsWithoutInk) {
  // Id 7 was not handed out by this cache, so there is no style to render with.
  CCacheChar unknown = Key(u'A', 7);
  EXPECT_FALSE(cache.CacheChar(unknown));
  const int id = cache.CALFontID(style);
  CCacheChar space = Key(u' ', id);
  EXPECT_TRUE(cache.CacheChar(space));
  // Success with page 0: there is nothing to draw, and no page is opened for it.
  EXPECT_EQ(space.m_Page, 0);
  EXPECT_EQ(cache.PageCount(), 0);
}

TEST_F(GlyphCache, FullPagesOpenNewOnesAndHugeGlyphsGetTheirOwn) {
  const int big = cache.CALFontID(SansStyle(-200));
  int pages = 0;
  for (char16_t c = u'A'; c <= u'Z'; ++c) {
    CCacheChar k = Key(c, big);
    ASSERT_TRUE(cache.CacheChar(k));
    pages = std::max(pages, k.m_Page);
  }
  EXPECT_GT(pages, 1);
  // The highest page number equals the page count, so pages are numbered without gaps.
  EXPECT_EQ(cache.PageCount(), pages);
  const int huge = cache.CALFontID(SansStyle(-900));
  CCacheChar w = Key(u'W', huge);
  ASSERT_TRUE(cache.CacheChar(w));
  // A glyph too big for a normal page gets a larger one, so texture coordinates must be worked out
  // from the key's own page size and not from kPageSize.
  EXPECT_GT(w.m_PageWidth, CCALFontCache::kPageSize);
}

TEST_F(GlyphCache, LoadTexUploadsOnlyWhenThePageChanged) {
  const int id = cache.CALFontID(style);
  CCacheChar a = Key(u'A', id);
  ASSERT_TRUE(cache.CacheChar(a));
  FakeLoader loader;
  EXPECT_FALSE(cache.LoadTex(0, loader));
  EXPECT_FALSE(cache.LoadTex(2, loader));
  ASSERT_TRUE(cache.LoadTex(1, loader));
  ASSERT_TRUE(cache.LoadTex(1, loader));
  EXPECT_EQ(loader.created, 1u);
  EXPECT_EQ(loader.uploads.size(), 1u);
  EXPECT_EQ(loader.bound, 1u);  // bound again without uploading
  CCacheChar b = Key(u'B', id);
  ASSERT_TRUE(cache.CacheChar(b));
  ASSERT_TRUE(cache.LoadTex(1, loader));
  EXPECT_EQ(loader.uploads.size(), 2u);  // the page gained a glyph
  cache.InvalidateAll();
  EXPECT_EQ(cache.PageCount(), 0);
  EXPECT_FALSE(cache.GetCachedChar(a));
  // Dropping the pages leaves their textures alive, since deleting one needs a loader. The cache
  // must therefore remember texture 1 beyond InvalidateAll.
  cache.ReleaseTextures(loader);
  EXPECT_EQ(loader.deleted, (std::vector<uint32_t>{1}));
}

TEST_F(GlyphCache, ReleaseTexturesGivesBackThePagesOfEveryContextSharingNames) {
  CCacheChar a = Key(u'A', cache.CALFontID(style));
  ASSERT_TRUE(cache.CacheChar(a));
  FakeLoader current, shared, other;
  shared.created = 100;
  other.created = 200;
  current.sharesWith = &shared;
  // Each context gets its own texture for the same page: 1, 101 and 201.
  for (FakeLoader* loader : {&current, &shared, &other}) ASSERT_TRUE(cache.LoadTex(1, *loader));
  cache.ReleaseTextures(current);
  std::sort(current.deleted.begin(), current.deleted.end());
  // Names in a share group can be deleted from any of its contexts, so the current one gives back
  // its own 1 and the other's 101, but not 201.
  EXPECT_EQ(current.deleted, (std::vector<uint32_t>{1, 101}));
  EXPECT_TRUE(shared.deleted.empty() && other.deleted.empty()) << "deleted through the current context only";
  ASSERT_TRUE(cache.LoadTex(1, shared));
  EXPECT_EQ(shared.created, 102u) << "a given-back page is made again";
  ASSERT_TRUE(cache.LoadTex(1, other));
  EXPECT_EQ(other.created, 201u) << "a context of another group keeps its page";
  EXPECT_EQ(other.uploads.size(), 1u);
}

TEST_F(GlyphCache, MaskPaletteGlyphsAreMasks) {
  const int id = cache.CALFontID(SansStyle(-40, [](EFFPAR& e) { e.m_PaletteMode = CCALFontCache::kMaskPaletteMode; }));
  CCacheChar k = Key(u'A', id);
  ASSERT_TRUE(cache.CacheChar(k));
  EXPECT_TRUE(k.m_bMask);
  // The same letter in the plain style, cached after the mask glyph: the flag would carry over if
  // the two styles shared an entry.
  CCacheChar n = Key(u'A', cache.CALFontID(style));
  ASSERT_TRUE(cache.CacheChar(n));
  EXPECT_FALSE(n.m_bMask);
}

}  // namespace

namespace {

TEST(GlyphMasks, ShearLeansAboutTheBaseline) {
  // A 1-pixel-wide bar 20 high standing on the baseline.
  CoverageMask bar;
  bar.width = 1;
  bar.height = 20;
  bar.left = 0;
  bar.top = -20;
  bar.pixels.assign(20, 255);
  // Each row moves by half its distance from the baseline: the top row at -20 goes 10 to the
  // right, the bottom one at most half a pixel. A shift by a fraction splits the ink between two
  // columns, so neighbouring samples are added up.
  const CoverageMask leaned = CGlyphRasterizer::Shear(bar, 0.5, 0);
  EXPECT_GE(leaned.width, 10);
  EXPECT_GT(leaned.Sample(0, -1) + leaned.Sample(1, -1), 200);   // the foot stays put
  EXPECT_GT(leaned.Sample(9, -20) + leaned.Sample(10, -20), 200);  // the top leans right by half the height
  EXPECT_EQ(leaned.Sample(0, -20), 0);
  const CoverageMask dropped = CGlyphRasterizer::Shear(bar, 0, 1.0);
  EXPECT_LE(dropped.height, bar.height + 1);  // one column: nothing to slope
  EXPECT_EQ(dropped.CoveredCount(), bar.CoveredCount());
  EXPECT_EQ(CGlyphRasterizer::Shear(bar, 0, 0).pixels, bar.pixels);
  const CoverageMask flipped = CGlyphRasterizer::Flip(leaned, true, false);
  // Only the horizontal flip is on, so the first column must come from the last column of the same
  // row.
  EXPECT_EQ(flipped.At(0, 0), leaned.At(leaned.width - 1, 0));
}

TEST(GlyphRaster, AnEdgeShearSlantsOnlyTheEdge) {
  auto style = std::make_shared<CTextStyle>(*SansStyle(-40));
  style->m_Eff.m_NumEdges = 1;
  style->m_Eff.m_EdgeType[0] = 1;
  style->m_Eff.m_EdgeSize[0] = 2;
  style->m_Eff.m_EdgeSoftness[0] = 0;
  GlyphImage plain, slanted;
  ASSERT_TRUE(CGlyphRasterizer::Shared().Render(u'I', *style, plain));
  // Set only after the plain picture has been rendered, because both renderings use this one style
  // object.
  style->m_Eff.m_EdgeHShear[0] = 0.5;
  ASSERT_TRUE(CGlyphRasterizer::Shared().Render(u'I', *style, slanted));
  EXPECT_EQ(slanted.face.width, plain.face.width);
  // The edge is about 29 + 2 * 2 = 33 rows high, so half of that makes it some 16 pixels wider.
  EXPECT_NEAR(slanted.edges[0].width, plain.edges[0].width + plain.edges[0].height / 2, 3);
}

}  // namespace

namespace {

// One thread goes from a to z and the other from z to a, so they ask for the same glyphs at
// different times and meet midway. Whichever comes first, both must be told the same cell. Each
// thread writes only to its own vector, and these are read after both joins.
TEST(GlyphCacheThreads, TwoThreadsCachingTheSameGlyphsGetOneCellEach) {
  CCALFontCache cache;
  const int id = cache.CALFontID(SansStyle(-24));
  std::vector<CCacheChar> first(26), second(26);
  auto work = [&](std::vector<CCacheChar>& out, bool reverse) {
    for (int i = 0; i < 26; ++i) {
      const int k = reverse ? 25 - i : i;
      CCacheChar& key = out[size_t(k)];
      key.m_CodeFont = uint32_t(u'a' + k) | (uint32_t(id) << 16);
      key.m_FontCacheId = id;
      EXPECT_TRUE(cache.CacheChar(key));
    }
  };
  // std::thread copies its arguments; std::ref makes the thread fill the vector out here.
  std::thread a(work, std::ref(first), false);
  std::thread b(work, std::ref(second), true);
  a.join();
  b.join();
  EXPECT_EQ(cache.GlyphCount(), 26u);
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(first[size_t(i)].m_Page, second[size_t(i)].m_Page);
    EXPECT_EQ(first[size_t(i)].m_PageCellX, second[size_t(i)].m_PageCellX);
    EXPECT_EQ(first[size_t(i)].m_PageCellY, second[size_t(i)].m_PageCellY);
  }
}

}  // namespace

namespace {

// The default font is set before Create. Windows of different widths share a cache when their
// fonts agree, while another font height leads to a separate one.
TEST(SharedGlyphCache, WindowsOfOneStyleShareOneCache) {
  CVelmar2dCGWnd a, b, other;
  for (CVelmar2dCGWnd* w : {&a, &b, &other}) {
    std::strcpy(w->m_DefaultFont.lfFaceName, "Arial");
    w->m_DefaultFont.lfHeight = -36;
  }
  other.m_DefaultFont.lfHeight = -60;
  ASSERT_TRUE(a.Create(nullptr, 300, 80));
  ASSERT_TRUE(b.Create(nullptr, 500, 80));
  ASSERT_TRUE(other.Create(nullptr, 300, 80));
  CCALFontCache& shared = a.DLObject().Elements().FontCache();
  EXPECT_EQ(&b.DLObject().Elements().FontCache(), &shared);
  EXPECT_NE(&other.DLObject().Elements().FontCache(), &shared);
  // The glyphs one window caches are there for the other: one page for both.
  a.DLObject().SetWideText(u"KESTO");
  b.DLObject().SetWideText(u"KESTO");
  for (CVelmar2dCGWnd* w : {&a, &b}) {
    CLegacyRowBased& region = *w->DLObject().Elements().GetTextRegionPtr(0);
    // Brings the rows up to date with the new text before they are walked.
    region.UpdateIfNeeded();
    for (const Paragraph& p : region.Paragraphs())
      for (const CLegacyRowEntry& e : p.entries) {
        // Entries may hold elements other than characters; the cast gives null for those.
        auto* glyph = dynamic_cast<const CMyCharObj*>(e.m_Element.get());
        if (!glyph) continue;
        CCacheChar key;
        // The id has to be known first, as the next line packs it into the code.
        key.m_FontCacheId = shared.CALFontID(glyph->GetStyle());
        key.m_CodeFont = uint32_t(glyph->GetCode()) | (uint32_t(key.m_FontCacheId) << 16);
        ASSERT_TRUE(shared.CacheChar(key));
      }
  }
  // Ten requests, five different letters: the second window finds all its glyphs already there.
  EXPECT_EQ(shared.GlyphCount(), 5u);
  EXPECT_EQ(shared.PageCount(), 1);
  // Texture filtering is set per cache: a window that filters moves to a cache of its own setting.
  b.DLObject().Elements().SetTextureFilter(true);
  EXPECT_NE(&b.DLObject().Elements().FontCache(), &shared);
  EXPECT_TRUE(b.DLObject().Elements().FontCache().IsTextureFilter());
  EXPECT_FALSE(shared.IsTextureFilter());
}

}  // namespace
