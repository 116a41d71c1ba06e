/*
 * Draws text windows through a real GL device and judges them by the pixels read back. The fixture
 * fixes a 320 by 120 target with square pixels and registers a draw host whose fields decide how a
 * window draws: idle leads to glyph by glyph, a playing output side to prepared text blocks. Frame
 * draws one window at a given percentage and fills the pixel buffer; Ink and InkIn count lit
 * pixels in it, and GlyphRects tells where the glyphs should be. The buffer is overwritten by each
 * frame, so a test that compares two frames copies the first.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render_device/testing/HostDeviceTest.h"
#include "scene/AnimParam.h"
#include "scene/SceneServices.h"
#include "text2d/tests/TextWindowSupport.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// A channel as the drawing sees it: the output side of a playing scene uses text blocks.
class ChannelDrawHost : public ITextDrawHost {
public:
  Side ChannelSide(const CWindow2D&) const override { return side; }
  uint32_t ScenePlayState(const CWindow2D&) const override { return state; }
  bool FrontToBack(const CWindow2D&) const override { return frontToBack; }

  // With these defaults a window draws glyph by glyph; tests that want blocks set the output side
  // and StatePlaying.
  Side side = Side::none;
  uint32_t state = StateIdle;
  bool frontToBack = true;
};

constexpr int kTargetWidth = 320, kTargetHeight = 120;
constexpr int kLeft = 10, kTop = 10;  // where the window's corner lands on the target

class Window2DDraw : public kesto::testing::HostDeviceTest {
protected:
  int Width() const override { return kTargetWidth; }
  int Height() const override { return kTargetHeight; }

  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal failure in the base SetUp ends just that function, so without this check the code
    // would go on without a usable device.
    if (HasFatalFailure()) return;
    CPrimitive().GetVideoFormat(&saved);
    SceneRaster raster = saved;
    raster.width = kTargetWidth;
    raster.height = kTargetHeight;
    // Square pixels, so that one unit in the window is one pixel on the target and the rectangles
    // can be compared directly.
    raster.aspectNum = raster.aspectDen = 1;
    CPrimitive::KeepVideoFormat(raster);
    CWindow2D::SetDrawHost(&channel);
  }
  void TearDown() override {
    CWindow2D::SetDrawHost(nullptr);
    CPrimitive::KeepVideoFormat(saved);
    HostDeviceTest::TearDown();
  }

  // A window in white 30-pixel Arial without edges.
  std::unique_ptr<CWindow2D> Window(int kind, int width, int height, const std::u16string& text) {
    return testing::MakeTextWindow(kind, width, height, text);
  }

  // One frame on a cleared target, the caller's projection in target pixels with y down.
  bool Frame(CWindow2D& w, double percent) {
    FrameValues v{};
    // The values start at zero, and a scale of zero would shrink the window to nothing.
    v[XScale] = v[YScale] = v[ZScale] = 1;
    v[XPosition] = kLeft;
    v[YPosition] = kTop;
    v[EffectPct] = percent;
    host->Viewport(0, 0, Width(), Height());
    host->ClearColor(0, 0, 0, 0);
    host->Clear(GL_COLOR_BUFFER_BIT);
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    // Bottom is given as the height and top as 0, which turns GL's upward y axis into one that
    // runs down.
    host->Ortho(0, Width(), Height(), 0, -10, 10);
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    w.SetFrameValues(&v);
    const bool drew = w.DrawWindow(&v, 0, 0);
    host->Finish();
    // Zeroed before each read, so that nothing of the previous frame can remain in the buffer.
    pixels.assign(size_t(Width()) * Height() * 4, 0);
    ::glReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return drew;
  }
  bool Ink(int x, int y) const {  // target pixels, y down
    // GL delivers the bottom row first. With a height of 120, y 0 is read from row 119 and y 10
    // from row 109.
    const uint8_t* p = &pixels[(size_t(Height() - 1 - y) * Width() + x) * 4];
    // Alpha is ignored, so a pixel that is covered but black does not count as ink.
    return p[0] + p[1] + p[2] > 0;
  }
  // Right and bottom are exclusive. The rectangle is cut to the target first, so one that lies
  // partly or wholly outside is allowed and adds nothing for the part outside.
  int InkIn(const RECT& r) const {
    int n = 0;
    for (int y = std::max(0, int(r.top)); y < std::min(Height(), int(r.bottom)); ++y)
      for (int x = std::max(0, int(r.left)); x < std::min(Width(), int(r.right)); ++x) n += Ink(x, y);
    return n;
  }
  int TotalInk() const { return InkIn(RECT{0, 0, Width(), Height()}); }

  // Each drawn glyph of the free text with its quad on the target.
  struct Placed {
    char16_t code;
    RECT rect;
  };
  // Turns each glyph's quad from window to target coordinates; shiftX is how far the text has
  // scrolled to the left. Spaces, pictures and glyphs without a texture rectangle are left out, so
  // the result can be shorter than the text.
  std::vector<Placed> GlyphRects(CWindow2D& w, int shiftX = 0) {
    std::vector<Placed> out;
    CLegacyRowBased& text = *w.Engine().DLObject().Elements().GetTextRegionPtr(0);
    for (const CLegacyRow& row : text.Rows())
      for (const CLegacyRowEntry& e : row.Entries()) {
        const auto* glyph = dynamic_cast<const CMyCharObj*>(e.m_Element.get());
        if (!glyph || glyph->GetCode() == u' ') continue;
        CCacheChar entry;
        CGlyphTextures::GlyphQuad q;
        if (!w.GlyphTextures().GetCharTextureRect(entry, *glyph, q, host)) continue;
        // Edges are cut to whole pixels and the far ones get one more. A quad from 5.6 to 20.4
        // becomes 15 to 31 with kLeft added, so the partly covered pixel 30 still counts.
        out.push_back({glyph->GetCode(), RECT{int(q.left) + kLeft - shiftX, int(q.top) + kTop, int(q.right) + kLeft - shiftX + 1,
                                            int(q.bottom) + kTop + 1}});
      }
    return out;
  }

  ChannelDrawHost channel;
  SceneRaster saved;
  std::vector<uint8_t> pixels;
};

TEST_F(Window2DDraw, TextInAKnownFacePutsInkOnItsGlyphsAndNowhereElse) {
  auto w = Window(CWindow2D::kText, 250, 60, u"HELLO");
  Frame(*w, 0);
  const std::vector<Placed> glyphs = GlyphRects(*w);
  ASSERT_EQ(glyphs.size(), 5u);
  int inside = 0;
  for (const Placed& g : glyphs) {
    EXPECT_GT(InkIn(g.rect), 10) << char(g.code);
    inside += InkIn(g.rect);
  }
  // Overlapping quads count twice above; nothing may lie outside all of them.
  int outside = 0;
  for (int y = 0; y < Height(); ++y)
    for (int x = 0; x < Width(); ++x) {
      if (!Ink(x, y)) continue;
      bool covered = false;
      for (const Placed& g : glyphs)
        covered |= x >= g.rect.left && x < g.rect.right && y >= g.rect.top && y < g.rect.bottom;
      outside += !covered;
    }
  EXPECT_EQ(outside, 0);
  // Holds although overlaps count twice: with nothing outside, each lit pixel is in at least one
  // quad, so the sum cannot be below the total.
  EXPECT_GE(inside, TotalInk());
  // The window's place follows the frame's position: nothing left of or above its corner.
  EXPECT_EQ(InkIn(RECT{0, 0, kLeft, Height()}), 0);
  EXPECT_EQ(InkIn(RECT{0, 0, Width(), kTop}), 0);
}

TEST_F(Window2DDraw, BlocksDrawTheSameInkAsGlyphByGlyph) {
  auto w = Window(CWindow2D::kText, 250, 60, u"HELLO");
  Frame(*w, 0);
  // A copy, because the next Frame call writes into the same buffer.
  const std::vector<uint8_t> immediate = pixels;
  auto roll = Window(CWindow2D::kRoll, 250, 60, u"HELLO");
  channel.side = ITextDrawHost::Side::output;
  channel.state = StatePlaying;
  roll->SetPlaying(true);
  Frame(*roll, 0);
  // Proves that the second frame went through blocks; otherwise the comparison would just set the
  // glyph path against itself.
  EXPECT_FALSE(roll->HostBlocks().IsEmpty());
  EXPECT_EQ(pixels, immediate);
}

struct CrawlCase {
  const char* name;
  bool blocks;
  double percent;
  bool ink;
};

class CrawlRun : public Window2DDraw, public ::testing::WithParamInterface<CrawlCase> {};

// The crawl's text starts one window-width in, so it enters from the right and leaves on the left.
TEST_P(CrawlRun, IsOffEitherEdgeAtTheEndsOfItsRun) {
  const CrawlCase c = GetParam();
  if (c.blocks) {
    channel.side = ITextDrawHost::Side::output;
    channel.state = StatePlaying;
  }
  // Forty spaces push HELLO beyond the 200 pixel window, which the assertion below confirms for
  // the font in use.
  auto w = Window(CWindow2D::kCrawl, 200, 60, std::u16string(40, u' ') + u"HELLO");
  // GlyphRects is asked before any frame has been drawn, so the elements are cached by hand first.
  w->RecacheElements(host);
  const std::vector<Placed> glyphs = GlyphRects(*w);
  ASSERT_FALSE(glyphs.empty());
  ASSERT_GE(glyphs.front().rect.left - kLeft, 200) << "the text must start past the window, at " << glyphs.front().rect.top;
  w->SetPlaying(true);
  Frame(*w, c.percent);
  EXPECT_EQ(TotalInk() > 0, c.ink);
  // Playing alone does not build blocks; the glyph cases are playing too, but have no output side.
  EXPECT_EQ(w->HostBlocks().IsEmpty(), !c.blocks);
  // Whatever shows stays inside the window.
  EXPECT_EQ(InkIn(RECT{kLeft + 200, 0, Width(), Height()}), 0);
}

INSTANTIATE_TEST_SUITE_P(Percent, CrawlRun,
                         ::testing::Values(CrawlCase{"BlocksAtStart", true, 0, false},
                                           CrawlCase{"BlocksHalfway", true, 60, true},
                                           CrawlCase{"BlocksAtEnd", true, 100, false},
                                           CrawlCase{"GlyphsAtStart", false, 0, false},
                                           CrawlCase{"GlyphsHalfway", false, 60, true},
                                           CrawlCase{"GlyphsAtEnd", false, 100, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window2DDraw, CrawlHalfwayShowsTheTextShiftedByHalfItsTravel) {
  channel.side = ITextDrawHost::Side::output;
  channel.state = StatePlaying;
  auto w = Window(CWindow2D::kCrawl, 200, 60, std::u16string(10, u' ') + u"HELLO");
  w->SetPlaying(true);
  Frame(*w, 50);
  const RECT bounds = w->HostBlocks().Bounds();
  // Rounded to the nearest pixel: with a right edge of 301 the offset is 150.5 and the shift is
  // 151.
  const int shift = int(bounds.right * 0.5 + 0.5);
  EXPECT_DOUBLE_EQ(w->m_ScrollOffset[0], bounds.right * 0.5);
  for (const Placed& g : GlyphRects(*w, shift)) {
    // Cut to the window, because at half travel some glyphs may be partly or wholly beyond its
    // edges. A strip of 4 pixels or less is skipped, since it may hold nothing but the blank
    // margin of a quad.
    const RECT inWindow{std::max<int>(g.rect.left, kLeft), g.rect.top, std::min<int>(g.rect.right, kLeft + 200), g.rect.bottom};
    if (inWindow.right - inWindow.left > 4) {
      EXPECT_GT(InkIn(inWindow), 0) << char(g.code);
    }
  }
}

struct TypeOnCase {
  double percent;
  int revealed;
};

class TypeOnReveal : public Window2DDraw, public ::testing::WithParamInterface<TypeOnCase> {};

// Each of the ten letters is a block of its own, and the percentage picks how many are drawn,
// rounded down: 50 gives 5, 10 gives 1, and 9.99 still gives 0.
TEST_P(TypeOnReveal, DrawsTheBlocksUpToTheRevealedShare) {
  const TypeOnCase c = GetParam();
  channel.side = ITextDrawHost::Side::output;
  channel.state = StatePlaying;
  auto w = Window(CWindow2D::kTypeOn, 300, 60, u"ABCDEFGHIJ");
  w->SetPlaying(true);
  Frame(*w, c.percent);
  ASSERT_EQ(w->HostBlocks().Size(), 10u);
  EXPECT_EQ(w->m_nTypeOnBlocks, 10);
  EXPECT_EQ(w->m_nLastDrawnBlock, c.revealed);
  const std::vector<Placed> glyphs = GlyphRects(*w);
  ASSERT_EQ(glyphs.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    // Neighbouring quads may overlap by a pixel: look at each glyph's middle.
    const RECT& r = glyphs[size_t(i)].rect;
    // Drops a quarter of the width on each side: a quad from 20 to 40 is looked at from 25 to 35,
    // so a neighbour's edge is not taken for this glyph.
    const RECT middle{r.left + (r.right - r.left) / 4, r.top, r.right - (r.right - r.left) / 4, r.bottom};
    EXPECT_EQ(InkIn(middle) > 0, i < c.revealed) << "glyph " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Percent, TypeOnReveal,
                         ::testing::Values(TypeOnCase{0, 0}, TypeOnCase{50, 5}, TypeOnCase{100, 10},
                                           TypeOnCase{9.99, 0}, TypeOnCase{10, 1}));

TEST_F(Window2DDraw, AFadingRollBlockHalfInViewDrawsAtHalfTheFadeFactor) {
  channel.side = ITextDrawHost::Side::output;
  channel.state = StatePlaying;
  for (const float factor : {1.0f, 0.5f}) {
    auto w = Window(CWindow2D::kRoll, 250, 60, u"IIII");
    w->m_bFade = 1;
    w->m_fFadeFactor = factor;
    w->SetPlaying(true);
    // Built before the frame, since the block's bounds are needed to know what half of its height
    // is.
    w->RebuildTextBlocks(host);
    const RECT block = w->HostBlocks().Bounds();
    // With the top at 0 the bottom equals the height, so an offset of half the bottom moves
    // exactly half the block out.
    ASSERT_EQ(block.top, 0);
    // Half the block's height has rolled out at the top.
    Frame(*w, 50);
    ASSERT_DOUBLE_EQ(w->m_ScrollOffset[1], block.bottom * 0.5);
    int brightest = 0;
    // Steps by whole pixels and reads red alone, which is enough for white text.
    for (size_t i = 0; i < pixels.size(); i += 4) brightest = std::max<int>(brightest, pixels[i]);
    // Half in view gives 0.5, multiplied by the window's own factor: about 127.5 for 1.0 and 63.75
    // for 0.5.
    EXPECT_NEAR(brightest, 255 * 0.5 * factor, 6) << factor;
  }
}

TEST_F(Window2DDraw, HideWhenEmptyWindowDrawsNothingNotEvenItsBackground) {
  // Counts background requests and paints nothing, so any ink in the frame comes from the text.
  struct Background : ChannelDrawHost {
    void DrawBackgroundObject(void*, int, const RECT&, const FrameValues*, CGL*) override { ++drawn; }
    int drawn = 0;
  } counting;
  CWindow2D::SetDrawHost(&counting);
  auto w = Window(CWindow2D::kText, 200, 60, u"HELLO");
  int object = 0;
  w->Engine().m_nBkgMode = CVelmar2dCGWnd::bkgColour;
  w->Engine().m_pBkgObject = &object;
  // The control frame: it shows that background and text do appear before the switch is set.
  Frame(*w, 0);
  EXPECT_EQ(counting.drawn, 1);
  EXPECT_GT(TotalInk(), 0);

  w->m_bHideWhenEmpty = 1;
  // Emptiness is judged by the window's rectangle here; the text is still HELLO.
  w->m_rcWindow = RECT{0, 0, 0, 0};
  EXPECT_FALSE(Frame(*w, 0));
  // Still 1 from the first frame, so the second one did not ask for the background at all.
  EXPECT_EQ(counting.drawn, 1);
  EXPECT_EQ(TotalInk(), 0);
  // The counting host is local, so the fixture's host has to be registered again before it goes
  // out of scope.
  CWindow2D::SetDrawHost(&channel);
}

TEST_F(Window2DDraw, AnimatedElementsSwitchDrawsTheBackgroundButNoText) {
  struct Background : ChannelDrawHost {
    void DrawBackgroundObject(void*, int, const RECT&, const FrameValues*, CGL*) override { ++drawn; }
    int drawn = 0;
  } counting;
  CWindow2D::SetDrawHost(&counting);
  auto w = Window(CWindow2D::kText, 200, 60, u"HELLO");
  int object = 0;
  w->Engine().m_nBkgMode = CVelmar2dCGWnd::bkgColour;
  w->Engine().m_pBkgObject = &object;
  // The text and background are the same as for a normal frame; this switch alone keeps the glyphs
  // from being drawn.
  w->m_bAnimatedElements = 1;
  Frame(*w, 0);
  EXPECT_EQ(counting.drawn, 1);
  EXPECT_EQ(TotalInk(), 0);
  CWindow2D::SetDrawHost(&channel);
}

// Transparency is a percentage and alpha is its complement: 25 gives 1 - 0.25 = 0.75, and 100
// gives 0.
TEST_F(Window2DDraw, TransparencySetsTheFrameAlpha) {
  auto w = Window(CWindow2D::kText, 200, 60, u"I");
  FrameValues v{};
  v[XScale] = v[YScale] = v[ZScale] = 1;
  v[Transparency] = 25;
  w->SetupMaterial(4, &v, host);
  EXPECT_FLOAT_EQ(w->m_fFrameAlpha, 0.75f);
  v[Transparency] = 100;
  w->SetupMaterial(4, &v, host);
  EXPECT_FLOAT_EQ(w->m_fFrameAlpha, 0.0f);
}

TEST_F(Window2DDraw, ScaleDoublesTheWindowOnTheTarget) {
  auto w = Window(CWindow2D::kText, 100, 40, u"I");
  FrameValues v{};
  // Frame fixes the scale at 1, so this test sets up the projection and draws by itself. At scale
  // 2 the 100 by 40 window becomes 200 by 80, and the clip box has to grow with it or half of the
  // text area would be cut off.
  v[XScale] = v[YScale] = v[ZScale] = 2;
  v[XPosition] = kLeft;
  v[YPosition] = kTop;
  host->MatrixMode(GL_PROJECTION);
  host->LoadIdentity();
  host->Ortho(0, Width(), Height(), 0, -10, 10);
  host->MatrixMode(GL_MODELVIEW);
  host->LoadIdentity();
  w->SetFrameValues(&v);
  w->DrawWindow(&v, 0, 0);
  EXPECT_TRUE(w->m_bScaled);
  EXPECT_FLOAT_EQ(w->GetVisibleWidth(), 200.f);
  EXPECT_FLOAT_EQ(w->GetVisibleHeight(), 80.f);
  EXPECT_EQ(w->m_ClipBox[2], 200);
  GLint vp[4];
  host->GetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], kTargetWidth);  // the caller's viewport comes back
}

}  // namespace
}  // namespace kesto
