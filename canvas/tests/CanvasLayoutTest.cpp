// The canvas arithmetic: raster fit, scroll-bar pan, frame placement, draw steps, depth flags and the
// "Frame Buffer Toolbar" images.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "canvas/CanvasLayout.h"

namespace kesto::canvas {
namespace {

// Checks the canvas arithmetic against fixed tables of inputs and expected results. The
// table-driven tests keep each case as one row, so a new case is a new row and not a new test. A
// loop passes the row to the canvas function and compares the result field by field, with the
// row's data in the failure text. The tests share no state and open no window, so they can run in
// any order.
struct FitCase {
  SceneRaster raster;
  int32_t workWidth, workHeight;
  bool fit;
  float scale;
  int32_t viewWidth, viewHeight;
};

TEST(CanvasLayoutTest, RastersFitIntoTheLargestViewOfTheWorkArea) {
  const std::vector<FitCase> cases{
      // 800 x 750 largest view: the width decides, 1080 / 2.4 is exactly 450.
      {{1920, 1080, 1, 1}, 1280, 1000, true, 2.4f, 800, 450},
      // Small rasters keep scale 1.
      {{720, 486, 1, 1}, 1280, 1000, true, 1.0f, 720, 486},
      // Non-square pixels go square first: 720 x 0.9 = 648.
      {{720, 486, 9, 10}, 1280, 1000, true, 1.0f, 648, 486},
      // A tall raster is fitted by its height: 600 x 1500 in 800 x 750 -> scale 2, 300 x 750.
      {{600, 1500, 1, 1}, 1280, 1000, true, 2.0f, 300, 750},
      // Height that does not divide evenly rounds the view up.
      {{1000, 333, 1, 1}, 1280, 1000, true, 1.25f, 800, 267},
      // Without fit nothing shrinks.
      {{1920, 1080, 1, 1}, 1280, 1000, false, 1.0f, 1920, 1080},
      // A zero denominator counts as square pixels; an empty raster gives an empty view.
      {{640, 480, 3, 0}, 1280, 1000, true, 1.0f, 640, 480},
      {{0, 0, 1, 1}, 1280, 1000, true, 1.0f, 0, 0},
  };
  for (const FitCase& c : cases) {
    const FittedView view = FitRaster(c.raster, c.workWidth, c.workHeight, c.fit);
    SCOPED_TRACE(::testing::Message() << c.raster.width << "x" << c.raster.height);
    EXPECT_FLOAT_EQ(view.scale, c.scale);
    EXPECT_EQ(view.viewWidth, c.viewWidth);
    EXPECT_EQ(view.viewHeight, c.viewHeight);
  }
  // The rows above rest on this size. For the 1280 x 1000 work area it comes to 5/8 of the width
  // and 3/4 of the height, so a change to either share shifts the fitted rows too.
  EXPECT_EQ(LargestView(1280, 1000).cx, 800);
  EXPECT_EQ(LargestView(1280, 1000).cy, 750);
}

// An empty `to` means that the code must not move the view, and `position` is then not compared.
// Positions are the view scaled to the bar and cut to a whole number: 0.5 of 40 on a bar of 500 is
// 6.25, so 6, and an overshoot to 40.25 gives 503.
struct ScrollCase {
  bool horizontal;
  float from;
  int32_t code, thumb;
  std::optional<float> to;
  int32_t position;
};

TEST(CanvasLayoutTest, ScrollBarsPanWithinTheRange) {
  const std::vector<ScrollCase> cases{
      // Horizontal: right pans to negative x, stopping only once the limit has been reached.
      {true, -39.75f, kLineRight, 0, -40.25f, 503},
      {true, -40.0f, kLineRight, 0, std::nullopt, 0},
      {true, -40.0f, kPageRight, 0, std::nullopt, 0},
      {true, -41.0f, kPageRight, 0, std::nullopt, 0},
      {true, 0.0f, kLineRight, 0, -0.5f, 6},
      {true, 0.0f, kPageLeft, 0, 2.5f, -31},
      {true, 40.0f, kLineLeft, 0, std::nullopt, 0},
      {true, 0.0f, kThumbTrack, 250, -20.0f, 250},
      {true, 0.0f, kThumbPosition, -500, 40.0f, -500},
      {true, 0.0f, 6, 0, std::nullopt, 0},  // top
      {true, 0.0f, 8, 0, std::nullopt, 0},  // end of scroll
      // Vertical: down pans to positive y.
      {false, 0.0f, kThumbTrack, 250, 20.0f, 250},
      {false, 39.75f, kLineRight, 0, 40.25f, 503},
      {false, 40.0f, kPageRight, 0, std::nullopt, 0},
      {false, -40.0f, kLineLeft, 0, std::nullopt, 0},
      {false, 0.0f, kPageLeft, 0, -2.5f, -31},
      {false, 0.0f, 7, 0, std::nullopt, 0},
  };
  // The rows depend on the default limits. Thumb 250 standing for 20 and thumb 500 for 40 shows a
  // pan limit of 40 against a bar range of 500.
  const ScrollLimits limits;
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.horizontal ? "h " : "v ") << c.from << " code " << c.code);
    // The two directions differ in the sign of the view but not of the bar: thumb 250 gives -20
    // horizontally and 20 vertically, with position 250 in both.
    const std::optional<ScrollMove> move = c.horizontal ? ScrollHorizontal(c.from, c.code, c.thumb, limits)
                                                        : ScrollVertical(c.from, c.code, c.thumb, limits);
    // Has to be an ASSERT: if just one side held a value, the code below would dereference an
    // empty optional or skip the row unnoticed.
    ASSERT_EQ(move.has_value(), c.to.has_value());
    if (!move) continue;
    EXPECT_FLOAT_EQ(move->view, *c.to);
    EXPECT_EQ(move->position, c.position);
  }
}

TEST(CanvasLayoutTest, RelayoutNotifiesTheSevenSubCodesOfHintEightThenSeven) {
  // The hint sits in the low 16 bits and the sub-code, 0 to 6, in the high ones: 6 * 65536 + 8 =
  // 393224. The plain 7 has to come last.
  EXPECT_EQ(RelayoutHints(), (std::vector<int32_t>{8, 65544, 131080, 196616, 262152, 327688, 393224, 7}));
}

TEST(CanvasLayoutTest, TheCanvasFrameIsCentredNearTheTopOfTheClient) {
  // Just the frame's size counts, not where it stood: (1600 - 800) / 2 puts its left edge at 400.
  // The client starts at 60, so the top must be measured from there, 3 pixels down.
  const RECT frame{500, 400, 1300, 900};  // 800 x 500
  const RECT client{0, 60, 1600, 1140};
  const RECT small = PlaceCanvasFrame(frame, client, 750);
  EXPECT_EQ(small.left, 400);
  EXPECT_EQ(small.top, 63);
  EXPECT_EQ(small.right - small.left, 800);
  EXPECT_EQ(small.bottom - small.top, 500);
  // One more in the last argument crosses a threshold, and the gap from the client's top grows
  // from 3 to 10 pixels.
  EXPECT_EQ(PlaceCanvasFrame(frame, client, 751).top, 70);
}

// The plan is filled by position, so its four flags follow the order in which DrawPlan declares
// them; reordering those members would silently change the meaning of every row.
struct PlanCase {
  const char* name;
  DrawState state;
  DrawPlan plan;
};

TEST(CanvasLayoutTest, TheDrawStepsFollowTheChannelState) {
  // Starts from an idle channel with pixel buffers and lets each row change just what it is about.
  // The remaining fields keep DrawState's defaults, so the rows rely on those too.
  auto state = [](auto edit) {
    DrawState s;
    s.hasChannel = true;
    s.pbufferSupport = true;
    edit(s);
    return s;
  };
  const std::vector<PlanCase> cases{
      {"idle channel: refresh, then draw", state([](DrawState&) {}), {true, true, false, false}},
      {"no pixel buffers: refresh after the draw", state([](DrawState& s) { s.pbufferSupport = false; }),
       {false, true, false, true}},
      {"playing with an output manager: draws, no refresh",
       state([](DrawState& s) {
         s.playing = true;
         s.hasOutputManager = true;
       }),
       {false, true, false, false}},
      {"playing without an output manager: nothing", state([](DrawState& s) { s.playing = true; }),
       {false, false, false, false}},
      {"scene asks to play counts as busy", state([](DrawState& s) { s.sceneRequestsPlay = true; }),
       {false, false, false, false}},
      {"empty clip box yields", state([](DrawState& s) { s.clipEmpty = true; }), {true, false, true, false}},
      {"empty clip box with force draws", state([](DrawState& s) {
         s.clipEmpty = true;
         s.forceDraw = true;
       }),
       {true, true, false, false}},
      {"empty clip box in server mode draws", state([](DrawState& s) {
         s.clipEmpty = true;
         s.serverMode = true;
       }),
       {true, true, false, false}},
      {"no channel: only the refresh", state([](DrawState& s) { s.hasChannel = false; }),
       {true, false, false, false}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawPlan plan = PlanDraw(c.state);
    EXPECT_EQ(plan.refreshBefore, c.plan.refreshBefore);
    EXPECT_EQ(plan.drawChannel, c.plan.drawChannel);
    EXPECT_EQ(plan.yieldOnly, c.plan.yieldOnly);
    EXPECT_EQ(plan.refreshAfter, c.plan.refreshAfter);
  }
}

TEST(CanvasLayoutTest, DepthBitsMapToDepthFlags) {
  // Just the exact depths 16, 24 and 32 get a flag; 15 gives 0 and is not rounded up to 16.
  const std::vector<std::pair<int32_t, int32_t>> cases{{16, 1}, {24, 2}, {32, 4}, {15, 0}, {8, 0}, {0, 0}};
  for (const auto& [bits, flags] : cases) EXPECT_EQ(DepthFlagsForBits(bits), flags) << bits;
}

TEST(CanvasLayoutTest, FrameBufferToolbarCommandsAndImages) {
  // The first three ids are translated to toolbar commands, while an id that is already a command,
  // such as 40053, comes back unchanged.
  EXPECT_EQ(FrameBufferToolbarCommand(1543), 40053);
  EXPECT_EQ(FrameBufferToolbarCommand(1544), 40052);
  EXPECT_EQ(FrameBufferToolbarCommand(3403), 40058);
  EXPECT_EQ(FrameBufferToolbarCommand(40053), 40053);
  EXPECT_EQ(FrameBufferToolbarIndex(40053), 1);
  // An unknown command gives -1, so a caller must check the index before using it.
  EXPECT_EQ(FrameBufferToolbarIndex(12345), -1);
  // Button 1 has no pressed image; button 0 shows image 7 pressed.
  EXPECT_EQ(FrameBufferToolbarImage(1, true), 1);
  EXPECT_EQ(FrameBufferToolbarImage(0, true), 7);
  // Buttons 1 and 2 keep their own image when pressed. The others take the images after the seven
  // normal ones, in order: 0 shows 7, then 3 to 6 show 8 to 11.
  const std::vector<int32_t> pressed{7, 1, 2, 8, 9, 10, 11};
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(FrameBufferToolbarImage(i, true), pressed[size_t(i)]) << i;
    EXPECT_EQ(FrameBufferToolbarImage(i, false), i) << i;
  }
}

}  // namespace
}  // namespace kesto::canvas
