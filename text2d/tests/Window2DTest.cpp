/*
 * Exercises CWindow2D against a fake canvas host that answers the window's questions about
 * channel, selection and playback and records what the window reports back. The fixture installs
 * the host and a 720 by 486 raster before each test and puts the earlier state back afterwards,
 * since both are shared by all windows. Tests that need bars, frame or handles first create the
 * engine window through Made, then change the host or a window field, call the update or hit-test
 * method and read the result. Kinds, raster sizes, scroll codes and hit points run as value tables
 * through parameterised suites.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render_device/GL.h"
#include "scene/ElementFactory.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// The canvas around a window: on the current channel, still, selected, with the frames switch on.
class CanvasHost : public ITextWindowHost {
public:
  // The answers ignore which window asks and come straight from the public flags below, so a test
  // changes the canvas state by setting a flag and then making the window ask again.
  bool IsOnCurrentChannel(const CWindow2D&) const override { return onChannel; }
  bool IsOnStillCanvasScene(const CWindow2D&) const override { return still; }
  bool IsPbufferCurrent() const override { return pbuffer; }
  bool IsPreviewMode() const override { return preview; }
  bool MainFrameShowsFrames() const override { return mainFrameSwitch; }
  bool IsNodeSelected(const CWindow2D&) const override { return selected; }
  bool RowMarksEnabled(const CWindow2D&) const override { return rowMarks; }
  // The title bar's height: the tests on the frame's rectangles and hits expect it to reach 20
  // pixels above the frame.
  int CaptionHeight() const override { return 20; }
  void MvtYOffsetReset(int offset) override { mvtResets.push_back(offset); }
  void InvalidateCanvas() override { ++invalidations; }
  // Every position is kept in call order, but the size flag only from the latest call.
  void KeyWindowPosition(CWindow2D&, double x, double y, bool sizeChanged) override {
    keyed.push_back({x, y});
    lastSizeChanged = sizeChanged;
  }

  bool onChannel = true, still = true, pbuffer = false, preview = false, mainFrameSwitch = false, selected = true;
  bool rowMarks = false;
  std::vector<int> mvtResets;
  int invalidations = 0;
  std::vector<std::pair<double, double>> keyed;
  bool lastSizeChanged = false;
};

class Window2DTest : public ::testing::Test {
protected:
  // The current format is saved before it is replaced, and the new raster starts as a copy of it,
  // so only width and height differ from what was there.
  void SetUp() override {
    CWindow2D::SetHost(&host);
    SceneRaster raster;
    CPrimitive().GetVideoFormat(&saved);
    raster = saved;
    raster.width = 720;
    raster.height = 486;
    CPrimitive::KeepVideoFormat(raster);
  }
  // The host is a member of this fixture and dies with it, so the static pointer must be cleared
  // here. Windows local to a test body are already gone by this time and still had the host while
  // they were destroyed.
  void TearDown() override {
    CWindow2D::SetHost(nullptr);
    CPrimitive::KeepVideoFormat(saved);
  }
  // Reads the format back first so that a change of width leaves the height and the other fields
  // as they are.
  static void SetRasterWidth(int width) {
    SceneRaster r;
    CPrimitive().GetVideoFormat(&r);
    r.width = width;
    CPrimitive::KeepVideoFormat(r);
  }
  // Uses EXPECT because ASSERT cannot return from a function that has a result. A failed creation
  // is therefore reported, yet the test goes on with the window it gets.
  std::unique_ptr<CWindow2D> Made(int kind, int width = 300, int height = 150) {
    auto w = std::make_unique<CWindow2D>(kind);
    EXPECT_TRUE(w->CreateEngineWindow(nullptr, width, height));
    return w;
  }

  CanvasHost host;
  SceneRaster saved;
};

struct KindName {
  int kind;
  const char* name;
};

class WindowKinds : public Window2DTest, public ::testing::WithParamInterface<KindName> {};

// Only the name varies with the kind; type id, kind number and part count stay the same. The
// engine keeps the number it was given, even one that has no name of its own.
TEST_P(WindowKinds, TypeNameFollowsTheKind) {
  const KindName c = GetParam();
  CWindow2D w(c.kind);
  EXPECT_EQ(w.GetTypeName(), c.name);
  EXPECT_EQ(w.GetTypeId(), 11);
  EXPECT_EQ(w.GetKind(), 16);
  EXPECT_EQ(w.GetPartCount(), 1);
  EXPECT_EQ(w.Engine().m_nWindowKind, c.kind);
}

// Kinds 4 and 5 share one name, and the out-of-range values 8 and -1 fall back to "Text Window".
INSTANTIATE_TEST_SUITE_P(All, WindowKinds,
                         ::testing::Values(KindName{0, "Text Window"}, KindName{1, "Crawl Window"},
                                           KindName{2, "Roll Window"}, KindName{3, "Clock Window"},
                                           KindName{4, "Timer Window"}, KindName{5, "Timer Window"},
                                           KindName{6, "TypeOn Window"}, KindName{7, "Spline Window"},
                                           KindName{8, "Text Window"}, KindName{-1, "Text Window"}));

TEST_F(Window2DTest, DefaultWindowIsStaticTextOfTwoHundredByHundred) {
  CWindow2D w;
  EXPECT_EQ(w.m_nKind, 0);
  EXPECT_EQ(w.m_rcWindow.right, 200);
  EXPECT_EQ(w.m_rcWindow.bottom, 100);
  // Constructing a window resets the host's offset exactly once, to zero.
  EXPECT_EQ(host.mvtResets, (std::vector<int>{0}));
  EXPECT_EQ(w.m_bFresh, 1);
  EXPECT_EQ(w.m_nTypeOnSeed, -1);
  EXPECT_EQ(w.m_nLastPauseFrame, -1);
  EXPECT_EQ(w.m_bIdentityMeasure, 1);
  EXPECT_EQ(w.m_LastScale[0], 0);
  EXPECT_EQ(w.m_Font.lfUnderline, 0);
}

struct RasterSize {
  int rasterWidth, width, height;
};

class WindowSizes : public Window2DTest, public ::testing::WithParamInterface<RasterSize> {};

TEST_P(WindowSizes, KindWindowsSizeByTheRaster) {
  const RasterSize c = GetParam();
  // The raster must be set before the window is constructed, because the constructor picks the
  // size from it.
  SetRasterWidth(c.rasterWidth);
  CWindow2D w(CWindow2D::kCrawl);
  EXPECT_EQ(w.m_rcWindow.right - w.m_rcWindow.left, c.width);
  EXPECT_EQ(w.m_rcWindow.bottom - w.m_rcWindow.top, c.height);
  // Passing a kind sets the underline flag, whereas the window built without arguments leaves it
  // at 0.
  EXPECT_EQ(w.m_Font.lfUnderline, 1);
  EXPECT_FALSE(w.lighting);
  EXPECT_TRUE(w.depthTest);
  EXPECT_FALSE(w.depthWrite);
}

// The switch lies just above 800: a raster 800 wide still gives 200 by 100, and 801 already gives
// 500 by 250.
INSTANTIATE_TEST_SUITE_P(Rasters, WindowSizes,
                         ::testing::Values(RasterSize{720, 200, 100}, RasterSize{800, 200, 100},
                                           RasterSize{801, 500, 250}, RasterSize{1920, 500, 250}));

// A range is set only along the axis the text travels, horizontal for a crawl and vertical for a
// roll. The other axis stays at 0, as does the vertical one of a type-on window.
TEST_F(Window2DTest, ScrollRangesOnlyForCrawlsAndRolls) {
  EXPECT_EQ(CWindow2D(CWindow2D::kCrawl).m_nHScrollRange, 32767);
  EXPECT_EQ(CWindow2D(CWindow2D::kCrawl).m_nVScrollRange, 0);
  EXPECT_EQ(CWindow2D(CWindow2D::kRoll).m_nVScrollRange, 32767);
  EXPECT_EQ(CWindow2D(CWindow2D::kRoll).m_nHScrollRange, 0);
  EXPECT_EQ(CWindow2D(CWindow2D::kTypeOn).m_nVScrollRange, 0);
}

TEST_F(Window2DTest, EngineWindowsTakeConsecutiveControlIds) {
  auto a = Made(0), b = Made(0), c = Made(0);
  // Windows made by earlier tests in the same process may have used up ids, so the first one is
  // only checked against a lower bound and the others relative to it.
  EXPECT_GE(a->Engine().m_nControlId, 123);
  EXPECT_EQ(b->Engine().m_nControlId, a->Engine().m_nControlId + 1);
  EXPECT_EQ(c->Engine().m_nControlId, a->Engine().m_nControlId + 2);
}

TEST_F(Window2DTest, CreatingAFreshWindowSetsItsRectangles) {
  auto w = Made(CWindow2D::kRoll, 300, 150);
  EXPECT_EQ(w->m_nWidth, 300);
  EXPECT_EQ(w->m_nHeight, 150);
  EXPECT_EQ(w->m_rcText.bottom - w->m_rcText.top, 150 - 15);  // the strip for the horizontal bar
  EXPECT_EQ(w->m_rcFrame.right, 300);
  // The engine's own rectangle ends where the text area does, 150 - 15 = 135, while the frame
  // keeps the full size.
  EXPECT_EQ(w->Engine().m_rcDIOWnd.bottom, 135);
  ASSERT_NE(w->VerticalBar(), nullptr);
  EXPECT_EQ(w->VerticalBar()->GetDlgCtrlID(), 12345);
  EXPECT_EQ(w->HorizontalBar(), nullptr);
  // The title bar sits directly on top of the frame and outside it, so its bottom is the frame's
  // top and its height is the host's caption height.
  EXPECT_EQ(w->m_rcTitleBar.bottom, w->m_rcFrame.top);
  EXPECT_EQ(w->m_rcTitleBar.top, w->m_rcFrame.top - 20);
  auto crawl = Made(CWindow2D::kCrawl);
  ASSERT_NE(crawl->HorizontalBar(), nullptr);
  EXPECT_EQ(crawl->HorizontalBar()->GetDlgCtrlID(), 12346);
  // The horizontal bar starts exactly where the text area ends, filling the strip left free for
  // it.
  EXPECT_EQ(crawl->HorizontalBar()->GetRect().top, crawl->m_rcText.bottom);
}

TEST_F(Window2DTest, FontNameIsTheOnlyStringAttribute) {
  CWindow2D w;
  const LOGFONTA before = w.m_Font;
  // Attributes 25 and 27, the neighbours of the font name's 26, are refused, and the byte
  // comparison shows that a refused call leaves the whole font alone.
  EXPECT_FALSE(w.SetTextValue(25, 0, "Times New Roman"));
  EXPECT_FALSE(w.SetTextValue(27, 0, "Times New Roman"));
  EXPECT_EQ(std::memcmp(&before, &w.m_Font, sizeof before), 0);
  std::string out;
  EXPECT_FALSE(w.GetTextValue(25, 0, &out));
  EXPECT_TRUE(w.SetTextValue(26, 0, "Times New Roman"));
  EXPECT_STREQ(w.m_Font.lfFaceName, "Times New Roman");
  // The name must reach the engine's text object as well as the window's own font, or new text
  // would keep the old face.
  EXPECT_STREQ(w.Engine().DLObject().GetFont().lfFaceName, "Times New Roman");
  EXPECT_TRUE(w.GetTextValue(26, 0, &out));
  EXPECT_EQ(out, "Times New Roman");
  // A name longer than the face field is cut, never overrun.
  EXPECT_TRUE(w.SetTextValue(26, 0, std::string(100, 'x').c_str()));
  // LF_FACESIZE is 32 including the terminator, so 31 of the 100 characters remain.
  EXPECT_EQ(std::strlen(w.m_Font.lfFaceName), size_t(LF_FACESIZE - 1));
}

TEST_F(Window2DTest, RowJustifyOneShotWithNoRowsChangesNothing) {
  auto w = Made(0);
  w->Engine().DLObject().SetWideText(u"AB");
  CLegacyRowBased& r = *w->Engine().DLObject().Elements().GetTextRegionPtr(0);
  // Positions have to be laid out before they are read, otherwise the value compared at the end
  // would not be a settled one.
  r.UpdateIfNeeded();
  // The second character is watched because a shift in justification or spacing would move it.
  // Counts of zero and below must both leave it in place.
  const double x = r.Paragraphs()[0].entries[1].m_Element->GetX0();
  w->RowJustifyOneShot(0);
  w->RowJustifyOneShot(-3);
  EXPECT_EQ(r.Paragraphs()[0].entries[1].m_Element->GetX0(), x);
}

TEST_F(Window2DTest, FactoryMakesTextWindowsForTypeEleven) {
  // Registration has to come first, as the factory finds the window through its type number, the
  // same 11 that GetTypeId returns.
  ASSERT_TRUE(RegisterTextWindowElement());
  std::unique_ptr<CPrimitive> e(CreateElement(11));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetTypeName(), "Text Window");
  EXPECT_NE(dynamic_cast<CWindow2D*>(e.get()), nullptr);
}

TEST_F(Window2DTest, BlockMapsFollowTheDevice) {
  CWindow2D w;
  // Without a device the window falls back to the host's blocks, which are kept apart from the
  // board's.
  EXPECT_EQ(&w.BlockMap(nullptr), &w.HostBlocks());
  EXPECT_NE(&w.HostBlocks(), &w.BoardBlocks());
}

// ---- frame and scroll bars ------------------------------------------------------------------------

TEST_F(Window2DTest, BarsShowOnlyForAnActiveSelectedWindowOnTheStillCanvas) {
  auto w = Made(CWindow2D::kRoll);
  CGDIScroll& bar = *w->VerticalBar();
  w->UpdateScrollBarVisibility();
  EXPECT_TRUE(bar.IsVisible());
  // The count is compared before and after a second update with nothing changed, since IsVisible
  // alone could not reveal a repeated call.
  const int calls = bar.ShowCalls();
  w->UpdateScrollBarVisibility();
  EXPECT_EQ(bar.ShowCalls(), calls);  // no repeated ShowScrollBar
  w->ActivateWindow(false);
  EXPECT_FALSE(bar.IsVisible());
  w->m_bFrameShown = 1;
  w->UpdateScrollBarVisibility();
  EXPECT_FALSE(bar.IsVisible());  // not active: no bars whatever the frame switch
  // Activating refreshes the bars by itself, without a separate update call, just as deactivating
  // did above.
  w->ActivateWindow(true);
  EXPECT_TRUE(bar.IsVisible());
  // Changing the host sends no signal to the window, so each flag change is followed by an
  // explicit update. The main frame switch then overrides the missing selection.
  host.selected = false;
  w->UpdateScrollBarVisibility();
  EXPECT_FALSE(bar.IsVisible());
  host.mainFrameSwitch = true;  // every frame shows
  w->UpdateScrollBarVisibility();
  EXPECT_TRUE(bar.IsVisible());
  // This flag is static and affects every window, so it has to be set back below or later tests
  // would run without bars. It hides the bars only; the frame itself still shows.
  CWindow2D::M_bScrollBarsOn = false;  // a still being rendered
  w->UpdateScrollBarVisibility();
  EXPECT_FALSE(bar.IsVisible());
  EXPECT_TRUE(w->ShouldShowFrame());
  CWindow2D::M_bScrollBarsOn = true;
  host.still = false;  // the scene plays
  EXPECT_FALSE(w->ShouldShowFrame());
  host.still = true;
  // Drawing into a pbuffer hides the frame unless the preview mode is on, which wins over it.
  host.pbuffer = true;
  EXPECT_FALSE(w->ShouldShowFrame());
  host.preview = true;
  EXPECT_TRUE(w->ShouldShowFrame());
}

TEST_F(Window2DTest, ToggleAndPlayHideTheBars) {
  auto w = Made(CWindow2D::kCrawl);
  CGDIScroll& bar = *w->HorizontalBar();
  w->UpdateScrollBarVisibility();
  ASSERT_TRUE(bar.IsVisible());
  // The frame starts switched on, so the first toggle turns it off. Toggling updates the bars at
  // once.
  w->ToggleFrame();
  EXPECT_EQ(w->m_bFrameShown, 0);
  EXPECT_FALSE(bar.IsVisible());
  w->ToggleFrame();
  EXPECT_TRUE(bar.IsVisible());
  w->SetPlaying(true);
  EXPECT_FALSE(bar.IsVisible());
  w->ToggleFrame();  // while playing the switch flips but the bars stay
  EXPECT_FALSE(bar.IsVisible());
  // The second toggle during play puts the switch back on. Without it the bars would stay hidden
  // when playing stops.
  w->ToggleFrame();
  w->SetPlaying(false);
  EXPECT_TRUE(bar.IsVisible());
  EXPECT_EQ(w->m_nLastPauseFrame, -1);
  // A window that was not drawn hides its bars although it is still active and its frame switch is
  // on.
  w->OnNotDrawn();
  EXPECT_FALSE(bar.IsVisible());
}

// An expected value of -1000 or -2000 is a marker for one line up or down, to be worked out in the
// test; no real result in the table is negative.
struct ScrollCase {
  int code, position, pageStep, expected;
  bool barMoves;
};

class VerticalScrollCodes : public Window2DTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(VerticalScrollCodes, CodesMoveWithinTheRange) {
  const ScrollCase c = GetParam();
  auto w = Made(CWindow2D::kRoll, 300, 115);  // text area 100 high: the page
  // Shortens the range after creation so that the table can reach the upper limit of 1000 with
  // small numbers.
  w->m_nVScrollRange = 1000;
  w->Engine().m_nPageStep = c.pageStep;
  // Bar and engine both start at 500, which differs from the expected result wherever a code moves
  // something, so a code that leaves one of them alone can be recognised.
  w->VerticalBar()->SetScrollPos(500);
  w->Engine().m_nVScrollPos = 500;
  // The line height depends on the engine's font, so it is read at run time and not written into
  // the table.
  const int line = w->Engine().LineHeight();
  int expected = c.expected;
  if (expected == -1000) expected = c.position - line;  // line up
  if (expected == -2000) expected = c.position + line;  // line down
  EXPECT_EQ(w->VerticalScroll(c.code, c.position), expected);
  EXPECT_EQ(w->Engine().m_nVScrollPos, expected);
  // The stored position and the bar are checked apart because some codes change one without the
  // other: code 42 stores 0 while the bar stays at 500.
  EXPECT_EQ(w->VerticalBar()->GetScrollPos(), c.barMoves ? expected : 500);
}

// Without a page step, codes 2 and 3 move by the 100-pixel text area and stop at 0 and 1000. With
// a step of 120 they land on its multiples: 350 goes back to 120, and 250 goes on to 360. Codes 4
// and 5 take the position and clamp it, 6 and 8 change nothing, and 100 takes even 5000 unclamped.
INSTANTIATE_TEST_SUITE_P(Codes, VerticalScrollCodes,
                         ::testing::Values(ScrollCase{0, 300, 0, -1000, true}, ScrollCase{0, 0, 0, 0, true},
                                           ScrollCase{1, 300, 0, -2000, true}, ScrollCase{1, 1000, 0, 1000, true},
                                           ScrollCase{2, 300, 0, 200, true}, ScrollCase{2, 50, 0, 0, true},
                                           ScrollCase{2, 350, 120, 120, true}, ScrollCase{3, 300, 0, 400, true},
                                           ScrollCase{3, 950, 0, 1000, true}, ScrollCase{3, 250, 120, 360, true},
                                           ScrollCase{4, 700, 0, 700, true}, ScrollCase{5, 5000, 0, 1000, true},
                                           ScrollCase{4, -5, 0, 0, true}, ScrollCase{6, 10, 0, 500, false},
                                           ScrollCase{8, 10, 0, 500, false}, ScrollCase{100, 5000, 0, 5000, true},
                                           ScrollCase{42, 300, 0, 0, false}));

TEST_F(Window2DTest, CrawlAgainstTheTextDirectionScrollsBelowZero) {
  auto w = Made(CWindow2D::kCrawl);
  w->m_nCrawlDirection = 0;
  // Half of the 32767 range, with the fraction dropped, gives 16383. In this direction it lies
  // below zero, so the bar runs from -16383 to 0.
  w->Engine().m_dExtentX = 0.5;
  w->Engine().m_nPendingHDelta = 10;
  w->UpdateScrollRanges();
  int lo = 0, hi = 0;
  w->HorizontalBar()->GetScrollRange(lo, hi);
  EXPECT_EQ(lo, -16383);
  EXPECT_EQ(hi, 0);
  EXPECT_EQ(w->HorizontalBar()->GetScrollPos(), -10);  // the pending delta changes sign
  // The pending delta is used up by the update, so a second one would not apply it again.
  EXPECT_EQ(w->Engine().m_nPendingHDelta, 0);
  EXPECT_EQ(w->HorizontalScroll(5, -20000), -16383);
  EXPECT_EQ(w->HorizontalScroll(5, 100), 0);
  // Code 100 skips the clamp: 77 is accepted although the range ends at 0, whereas code 5 was just
  // held to both ends.
  EXPECT_EQ(w->HorizontalScroll(100, 77), 77);
  EXPECT_EQ(w->HorizontalScroll(9, 33), 33);  // stored without moving the bar
  EXPECT_EQ(w->HorizontalBar()->GetScrollPos(), 77);
}

struct HitCase {
  int dx, dy;  // from the frame's top-left
  bool hit;
};

class FrameHits : public Window2DTest, public ::testing::WithParamInterface<HitCase> {};

// Points are measured from halfway down the frame's left edge, so a dy of 50 is the bottom edge
// and 58 is the last hit below it. Upwards, -70 is 20 above the frame, the top of the title bar,
// and no eight-pixel margin is added beyond that.
TEST_P(FrameHits, FrameHitsWithinEightPixels) {
  const HitCase c = GetParam();
  auto w = Made(0, 200, 100);
  const RECT f = w->m_rcFrame;
  EXPECT_EQ(w->HitTestFrame(POINT{f.left + c.dx, f.top + 50 + c.dy}), c.hit);
}

INSTANTIATE_TEST_SUITE_P(Margins, FrameHits,
                         ::testing::Values(HitCase{-8, 0, true}, HitCase{-9, 0, false}, HitCase{208, 0, true},
                                           HitCase{209, 0, false}, HitCase{100, 58, true}, HitCase{100, 59, false},
                                           HitCase{100, -70, true},    // in the title bar
                                           HitCase{100, -71, false}));  // above it

struct HandleCase {
  int x, y;  // relative to the frame's corners: negative from the right or bottom
  int code;
};

class HandleHits : public Window2DTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(HandleHits, RegionsAnswerTheirHandles) {
  const HandleCase c = GetParam();
  auto w = Made(0, 200, 100);
  w->Engine().m_bEdited = true;
  const RECT f = w->m_rcFrame;
  // A negative coordinate counts from the far edge, with -1 meaning the edge coordinate itself and
  // -10 a point nine pixels inside it.
  const int x = c.x >= 0 ? f.left + c.x : f.right + c.x + 1;
  const int y = c.y >= 0 ? f.top + c.y : f.bottom + c.y + 1;
  EXPECT_EQ(w->HitTestHandle(x, y), c.code) << x << "," << y;
  // Once the window is scaled the sizing handles stop answering, and code 8 is the only one that
  // remains.
  w->m_bScaled = true;
  EXPECT_EQ(w->HitTestHandle(x, y), c.code == 8 ? 8 : -1);
}

// Codes name a direction of sizing, not a side: opposite corners share 4 or 5, left and right
// share 6, and top and bottom share 7.
INSTANTIATE_TEST_SUITE_P(Regions, HandleHits,
                         ::testing::Values(HandleCase{0, -1, 5},      // bottom-left corner
                                           HandleCase{100, -1, 7},    // bottom edge
                                           HandleCase{-1, -1, 4},     // bottom-right
                                           HandleCase{-1, 50, 6},     // right edge
                                           HandleCase{-1, 0, 5},      // top-right
                                           HandleCase{100, 0, 7},     // top edge
                                           HandleCase{0, 0, 4},       // top-left
                                           HandleCase{0, 50, 6},      // left edge
                                           HandleCase{100, -10, 8},   // title strip
                                           HandleCase{100, 6, 8},     // inner band
                                           HandleCase{100, 50, -1}));  // the middle

TEST_F(Window2DTest, HandlesNeedAnEditedWindow) {
  auto w = Made(0, 200, 100);
  // The point lies on a corner that would answer 4 in an edited window, so the -1 comes from the
  // missing edited flag alone.
  EXPECT_EQ(w->HitTestHandle(w->m_rcFrame.left, w->m_rcFrame.top), -1);
  CWindow2D bare;
  bare.Engine().m_bEdited = true;
  EXPECT_EQ(bare.HitTestHandle(0, 0), -1);  // no engine window yet
}

TEST_F(Window2DTest, ResizingKeepsAtLeastTenPixels) {
  auto w = Made(0, 200, 100);
  w->Engine().m_bEdited = true;
  const RECT f = w->m_rcFrame;
  // The hit test is more than a check: it selects the handle that the following ResizeByMouse
  // drags, so it has to come first.
  ASSERT_EQ(w->HitTestHandle(f.left + 100, f.bottom), 7);  // bottom edge
  // A height of 100 - 95 would be 5. It is held at 10, and the 5 pixels still missing are passed
  // to the host as a y of -5.
  w->ResizeByMouse(0, -95);
  EXPECT_EQ(w->m_nHeight, 10);
  EXPECT_TRUE(host.lastSizeChanged);
  ASSERT_EQ(host.keyed.size(), 1u);
  EXPECT_EQ(host.keyed[0].second, -5);  // the window slid by what the height could not give
  // The hit regions have to be rebuilt from the new size, otherwise the next hit test would answer
  // for the old frame.
  w->BuildFrameRegions();
  // So short a frame is all corners: the bottom-right one moves two sides.
  ASSERT_EQ(w->HitTestHandle(w->m_rcFrame.right, w->m_rcFrame.top + 5), 4);
  // The corner handle applies both movements: 200 + 40 = 240 wide and 10 + 7 = 17 high.
  w->ResizeByMouse(40, 7);
  EXPECT_EQ(w->m_nWidth, 240);
  EXPECT_EQ(w->m_nHeight, 17);
  EXPECT_GT(host.invalidations, 0);
}

TEST_F(Window2DTest, TitleAndEditedFlag) {
  CWindow2D w;
  w.SetTitle("Lower third", true);
  EXPECT_EQ(w.m_sTitle, "Lower third");
  EXPECT_TRUE(w.Engine().m_bEdited);
  // While a pbuffer is current a new title is ignored and the old one stays.
  host.pbuffer = true;
  w.SetTitle("Other", false);
  EXPECT_EQ(w.m_sTitle, "Lower third");
}

TEST_F(Window2DTest, TextEffectsClearAndRegionsByNameAndNumber) {
  CWindow2D w;
  w.m_Effects[3].in = std::make_unique<std::array<uint8_t, 152>>();
  w.ClearTextEffects();
  EXPECT_TRUE(w.m_Effects.empty());
  CVelmar2dCGDLObject& dl = w.Engine().DLObject();
  // AddTemplate returns the region's index, which is not the field number 4 given to it. The
  // region is fetched by the index, but looked up later by name or by number.
  const int index = dl.AddTemplate(RECT{0, 0, 50, 20}, 4);
  CLegacyRowBased* field = dl.Elements().GetTextRegionPtr(index);
  field->m_Name = "Name";
  EXPECT_EQ(w.GetLegacyRowBased("Name"), field);
  EXPECT_EQ(w.GetLegacyRowBasedByNumber(4), field);
  EXPECT_EQ(w.GetLegacyRowBasedByNumber(5), nullptr);
  // The answer is 1 and not the 4 the field was added under, so the two numbers must not be mixed
  // up. A null field gives -1.
  EXPECT_EQ(w.GetTemplateFieldNumber(field), 1);
  EXPECT_EQ(w.GetTemplateFieldNumber(nullptr), -1);
  // An empty template field does not count as content; the window becomes displayable only when
  // there is text.
  EXPECT_TRUE(w.IsNotDisplayable());
  dl.SetWideText(u"x");
  EXPECT_FALSE(w.IsNotDisplayable());
}

// Records picking names and primitives of the frame drawing.
class FrameDevice : public CGL {
public:
  void LoadName(GLuint name) override { names.push_back(int(name)); }
  int Begin(GLenum mode) override {
    modes.push_back(int(mode));
    return 0;
  }
  std::vector<int> names, modes;
};

TEST_F(Window2DTest, EditFrameDrawsItsSegmentsUnderTheirNames) {
  auto w = Made(0, 200, 100);
  FrameDevice device;
  w->DrawEditFrame(&device);
  // Ten names cover eleven primitives, because the title bar's outline and fill are both drawn
  // under 308. That name comes last, after 309 for the inside.
  EXPECT_EQ(device.names, (std::vector<int>{300, 301, 302, 303, 304, 305, 306, 307, 309, 308}));
  // Corners as line strips, edges as lines, then the inside and the title bar's outline and fill.
  EXPECT_EQ(device.modes, (std::vector<int>{GL_LINE_STRIP, GL_LINES, GL_LINE_STRIP, GL_LINES, GL_LINE_STRIP, GL_LINES,
                                            GL_LINE_STRIP, GL_LINES, GL_QUADS, GL_QUADS, GL_QUADS}));
  // Row marks: a stippled line per row, and the edited row's handle.
  host.rowMarks = true;
  // The carriage return splits the text into two rows, yet only two primitives are added: one
  // GL_LINES holding the marks and one triangle for the selected row.
  w->Engine().DLObject().SetWideText(u"one\rtwo");
  w->Engine().m_bEdited = true;
  w->Engine().m_nSelectedRow = 1;
  FrameDevice marked;
  w->DrawEditFrame(&marked);
  ASSERT_EQ(marked.modes.size(), device.modes.size() + 2);
  EXPECT_EQ(marked.modes[marked.modes.size() - 2], GL_LINES);
  EXPECT_EQ(marked.modes.back(), GL_TRIANGLES);
  w->m_bAnimatedElements = 1;  // characters drawn as their own nodes: no marks
  FrameDevice animated;
  w->DrawEditFrame(&animated);
  EXPECT_EQ(animated.modes.size(), device.modes.size());
  FrameDevice hidden;
  // Off the current channel the method draws nothing at all and does not even load a picking name.
  host.onChannel = false;
  w->DrawEditFrame(&hidden);
  EXPECT_TRUE(hidden.names.empty());
  EXPECT_TRUE(hidden.modes.empty());
}

}  // namespace
}  // namespace kesto
