// The frame ruler: its mark table by rate and zoom, the frame mapping, scrolling and zoom limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "document/TimeSlider.h"

namespace kesto {
namespace {

// Records what the slider asks of its host. SetCurrentFrame also stores the frame, so a later
// GetCurrentFrame answers with the frame the slider has just set, while tests write last and
// current directly to stage a scene.
struct Host : ITimeSliderHost {
  void SetCurrentFrame(int32_t frame, bool drag) override { sets.push_back({frame, drag}); current = frame; }
  int32_t GetCurrentFrame() const override { return current; }
  void OnSliderFrameChange(int32_t frame) override { changes.push_back(frame); }
  void OnCoarseZoom(bool c) override { coarse = c; }
  int32_t GetLastOutFrame() const override { return last; }
  int32_t GetLineX() const override { return lineX; }
  std::vector<std::pair<int32_t, bool>> sets;
  std::vector<int32_t> changes;
  int32_t current = 0, last = 0, lineX = -1;
  bool coarse = false;
};

// Sorted, so the expectations do not depend on the order in which BuildMarks emits its marks.
std::vector<int32_t> Frames(const std::vector<RulerMark>& marks, RulerMark::Kind kind) {
  std::vector<int32_t> out;
  for (const auto& m : marks)
    if (m.kind == kind) out.push_back(m.frame);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(TimeSliderTest, MarksByRateAndZoom) {
  struct Case {
    float rate;
    float zoom;
    int32_t labelSeconds;
    // A double because half a second at 25 fps is 12.5 frames; the tick itself lands on frame 12.
    double smallFrames;
    // Left empty in the rows with an interval of one frame, where the number of ticks is compared
    // instead.
    std::vector<int32_t> smallInFirstSecond;
  };
  const Case cases[] = {
      {30.0f, 2.0f, 1, 15, {15}},
      {29.97f, 2.0f, 1, 15, {15}},
      {25.0f, 2.0f, 1, 12.5, {12}},
      {24.0f, 2.0f, 1, 12, {12}},
      {30.0f, 16.0f, 1, 1, {}},
      {25.0f, 16.0f, 1, 1, {}},
      {24.0f, 16.0f, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " fps zoom " << c.zoom);
    CTimeSlider slider;
    slider.SetFrameRate(c.rate);
    slider.SetZoom(c.zoom);
    slider.SetGeometry(0, 1000);
    slider.SetRange(0, 200);
    const RulerIntervals iv = CTimeSlider::IntervalsFor(slider.Fps(), c.zoom);
    EXPECT_EQ(iv.labelSeconds, c.labelSeconds);
    EXPECT_DOUBLE_EQ(iv.smallFrames, c.smallFrames);
    const auto marks = slider.BuildMarks();
    const int32_t fps = slider.Fps();
    std::vector<int32_t> small = Frames(marks, RulerMark::Small), first;
    for (int32_t f : small) {
      // A small tick there would coincide with the mark of the second. Frame 0 is ruled out too,
      // so the first second of ticks starts at frame 1.
      EXPECT_NE(f % fps, 0) << "no small tick on a second";
      if (f < fps) first.push_back(f);
    }
    // At 30 fps an interval of one frame gives 29 small ticks, frames 1 to 29.
    if (c.smallFrames == 1)
      EXPECT_EQ(int32_t(first.size()), fps - 1);  // every frame but the second
    else
      EXPECT_EQ(first, c.smallInFirstSecond);
    // A labelled second tick on every second up to the range maximum.
    const auto seconds = Frames(marks, RulerMark::Second);
    ASSERT_FALSE(seconds.empty());
    // Frame 0 has no mark of the Second kind; the first one stands a whole second in.
    EXPECT_EQ(seconds.front(), fps);
    for (const auto& m : marks)
      if (m.kind == RulerMark::Second) EXPECT_TRUE(m.labelled);
  }
  // Coarse zooms: labels thin out, no small ticks.
  EXPECT_EQ(CTimeSlider::IntervalsFor(30, 0.05f).labelSeconds, 0);
  // Zoom is pixels per frame: at 30 fps and 0.2 a second takes 6 pixels, so labels 15 seconds
  // apart have 90 pixels between them.
  EXPECT_EQ(CTimeSlider::IntervalsFor(30, 0.2f).labelSeconds, 15);
  EXPECT_EQ(CTimeSlider::IntervalsFor(25, 8.0f).smallFrames, 5);  // odd rate: largest divisor up to 6
}

TEST(TimeSliderTest, MinuteLabelsAndShortTimecodes) {
  CTimeSlider slider;
  slider.SetFrameRate(25.0f);
  slider.SetZoom(0.1f);
  slider.SetGeometry(0, 1000);
  // 3750 frames are two and a half minutes at 25 fps. A minute is 1500 frames, so marks fall on 0,
  // 1500 and 3000, and the next one, 4500, is out of range.
  slider.SetRange(0, 25 * 150);
  const auto marks = slider.BuildMarks();
  EXPECT_EQ(Frames(marks, RulerMark::Minute), (std::vector<int32_t>{0, 1500, 3000}));
  for (const auto& m : marks)
    if (m.kind == RulerMark::Minute && m.frame == 1500) EXPECT_EQ(m.label, "01:00:00");
  // Leading groups that are zero are dropped: 30 frames are one second and 5 frames, "01:05", and
  // the hour group appears once 90000 frames are reached.
  EXPECT_EQ(ShortTimecode(5, 25), "0:05");
  EXPECT_EQ(ShortTimecode(30, 25), "01:05");
  EXPECT_EQ(ShortTimecode(25 * 3600 + 1, 25), "01:00:00:01");
}

TEST(TimeSliderTest, FrameToXAndBackAreLinearAndRoundTrip) {
  CTimeSlider slider;
  slider.SetGeometry(40, 520);  // 492-pixel channel
  slider.SetRange(100, 346);    // two pixels a frame
  // A frame before the range minimum has no position and gives -1, as does a pixel left of the
  // channel on the way back.
  EXPECT_EQ(slider.FrameToX(99), -1);
  EXPECT_EQ(slider.FrameToX(100), 40 + CTimeSlider::kChannelLeft);
  EXPECT_EQ(slider.FrameToX(101) - slider.FrameToX(100), 2);
  for (int32_t f = 100; f < 343; ++f) EXPECT_EQ(slider.XToFrame(slider.FrameToX(f)), f) << f;
  // Between two ticks: the frame before.
  EXPECT_EQ(slider.XToFrame(slider.FrameToX(150) + 1), 150);
  EXPECT_EQ(slider.XToFrame(40 + CTimeSlider::kChannelLeft - 1), -1);
  // Beyond the last ticks, one pixel a frame; the way back counts from the range minimum.
  EXPECT_EQ(slider.FrameToX(350) - slider.FrameToX(346), 4);
  EXPECT_GE(slider.XToFrame(40 + 519), 100);
}

TEST(TimeSliderTest, KeepInViewScrollsNearEitherEnd) {
  CTimeSlider slider;
  slider.SetGeometry(0, 500);
  slider.SetRange(100, 200);
  // Frame 150 is far from both ends of 100 to 200, so the range stays put.
  slider.KeepInView(150, 30, false);
  EXPECT_EQ(slider.GetRangeMin(), 100);
  slider.KeepInView(197, 30, true);  // dragging: one frame
  EXPECT_EQ(slider.GetRangeMin(), 101);
  EXPECT_EQ(slider.GetRangeMax(), 201);
  // The new maximum is 199 + 30 = 229. The minimum moves by the same 28 frames, from 101 to 129,
  // so the visible length is kept.
  slider.KeepInView(199, 30, false);  // from elsewhere: the distance plus a page
  EXPECT_EQ(slider.GetRangeMax(), 229);
  EXPECT_EQ(slider.GetRangeMin(), 129);
  // The mirror case at the left end: the new minimum is 131 - 30 = 101.
  slider.KeepInView(131, 30, false);
  EXPECT_EQ(slider.GetRangeMin(), 101);
  // Never below frame 0.
  slider.SetRange(3, 103);
  // 4 - 30 would be negative, so the minimum stops at 0 and the maximum follows to 100, keeping
  // the length of 100 frames.
  slider.KeepInView(4, 30, false);
  EXPECT_EQ(slider.GetRangeMin(), 0);
  EXPECT_EQ(slider.GetRangeMax(), 100);
}

TEST(TimeSliderTest, ZoomCommandsAndLimits) {
  Host host;
  CTimeSlider slider(&host);
  slider.SetFrameRate(30.0f);
  slider.SetGeometry(0, 600);
  // 600 pixels at the initial zoom of 2 pixels a frame show 300 frames.
  EXPECT_EQ(slider.GetRangeMax(), 300);
  EXPECT_FALSE(slider.IsCommandEnabled(CTimeSlider::kZoomOut));
  // Sent although it is disabled: the handler must hold the limit itself and not rely on the menu
  // state.
  slider.OnCommand(CTimeSlider::kZoomOut);
  EXPECT_FLOAT_EQ(slider.GetZoom(), 2.0f);
  slider.OnCommand(CTimeSlider::kZoom8x);
  EXPECT_FLOAT_EQ(slider.GetZoom(), 16.0f);
  EXPECT_TRUE(slider.IsCommandChecked(CTimeSlider::kZoom8x));
  EXPECT_FALSE(slider.IsCommandEnabled(CTimeSlider::kZoomIn));
  slider.OnCommand(CTimeSlider::kZoomIn);
  EXPECT_FLOAT_EQ(slider.GetZoom(), 16.0f);
  // 600 / 16 is 37.5 frames, hence the tolerance of one for rounding to whole frames.
  EXPECT_NEAR(slider.GetRangeMax() - slider.GetRangeMin(), 600 / 16.0, 1);
  EXPECT_FALSE(host.changes.empty());
  slider.OnCommand(CTimeSlider::kZoomOut);
  EXPECT_FLOAT_EQ(slider.GetZoom(), 15.0f);
  slider.OnCommand(CTimeSlider::kResetZoom);
  EXPECT_FLOAT_EQ(slider.GetZoom(), 2.0f);
  EXPECT_EQ(slider.GetPageSize(), 30);
}

TEST(TimeSliderTest, ZoomToLength) {
  Host host;
  CTimeSlider slider(&host);
  slider.SetGeometry(0, 600);
  host.last = 1000;
  slider.OnCommand(CTimeSlider::kZoomToLength);
  EXPECT_TRUE(slider.IsZoomToLength());
  // The span is the last out frame plus a tenth, 1100 frames over 600 pixels, about 0.545 pixels a
  // frame.
  EXPECT_NEAR(slider.GetZoom(), 600.0 / 1100, 0.001);
  EXPECT_TRUE(host.coarse);
  EXPECT_EQ(slider.GetRangeMin(), 0);
  EXPECT_NEAR(slider.GetRangeMax(), 1100, 2);
  // An empty scene: the current frame as span, at least 1; the zoom never below 0.03.
  host.last = 0;
  slider.ZoomToLength();
  EXPECT_GE(slider.GetZoom(), 0.03f);
  EXPECT_GE(slider.GetRangeMax(), 1);
  // A fixed zoom ends it.
  slider.OnCommand(CTimeSlider::kZoom2x);
  EXPECT_FALSE(slider.IsZoomToLength());
  EXPECT_FALSE(host.coarse);
}

TEST(TimeSliderTest, PointerSetsTheFrameThroughTheTimeDisplay) {
  Host host;
  CTimeSlider slider(&host);
  slider.SetGeometry(10, 500);
  // With the 28 pixels of margin taken off, 472 pixels carry 236 frames. At two pixels a frame
  // each position below maps back to exactly the frame it came from.
  slider.SetRange(0, 236);
  const int32_t x = slider.FrameToX(50);
  slider.OnLeftDown(x);
  slider.OnMouseMove(slider.FrameToX(60));
  // Released one frame further than the last move, which shows that the release sets a frame from
  // its own position and reports it as no drag.
  slider.OnLeftUp(slider.FrameToX(61));
  ASSERT_EQ(host.sets.size(), 3u);
  EXPECT_EQ(host.sets[0], std::make_pair(50, false));
  EXPECT_EQ(host.sets[1], std::make_pair(60, true));  // a drag step
  EXPECT_EQ(host.sets[2], std::make_pair(61, false));
  EXPECT_FALSE(slider.IsTracking());
  host.current = 0;
  slider.OnArrowKey(false);  // never below 0
  // At frame 0 the key sends nothing at all; the host does not even get a repeated 0.
  EXPECT_EQ(host.sets.size(), 3u);
  slider.OnArrowKey(true);
  EXPECT_EQ(host.sets.back().first, 1);
  // Zero is raised to 1, since the range is divided by this value: with 5, the maximum 236 becomes
  // 47 in whole numbers.
  slider.SetDivisor(0);
  EXPECT_EQ(slider.GetDivisor(), 1);
  slider.SetDivisor(5);
  EXPECT_EQ(slider.GetRangeMax(), 236 / 5);
}

}  // namespace
}  // namespace kesto
