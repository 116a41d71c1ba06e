// The frame ruler: mapping, ruler marks, keeping the position in view and zooming.

#include "document/TimeSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/TimecodeValue.h"

namespace kesto {

// Maps a moving window of frames, m_min to m_max, onto a pixel channel and back, and derives the
// ruler's marks from that window, the zoom (pixels per frame) and the rate. Resizing and zooming
// rebuild the window, while SetPos and the pointer and wheel handlers set the position and let
// KeepInView shift the window after it. FrameToX and XToFrame both rest on the tick positions of
// TickPos. User input sends the host a new current frame; resizes and zooms only report the frame
// the host already has.
std::string ShortTimecode(int32_t frame, double rate) {
  CTimeCodeValue value(rate);
  value.SetTotalFrames(frame);
  char text[48];
  if (value.Hours() != 0)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", value.Hours(), value.Minutes(), value.Seconds(),
                  value.Frames());
  else if (value.Minutes() != 0)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", value.Minutes(), value.Seconds(), value.Frames());
  else if (value.Seconds() != 0)
    std::snprintf(text, sizeof text, "%02d:%02d", value.Seconds(), value.Frames());
  else
    std::snprintf(text, sizeof text, "0:%02d", value.Frames());
  return text;
}

// A move alone changes just the offset of the mapping. Only a new width reaches OnSize, which
// rebuilds the range and puts the position back to its start.
void CTimeSlider::SetGeometry(int32_t x, int32_t width) {
  m_x = x;
  if (width != m_width) OnSize(width);
}

void CTimeSlider::OnSize(int32_t width) {
  if (m_zoom < 0.03f) m_zoom = 0.03f;
  // Only zoom-to-length may keep a zoom below 2 here; otherwise the range would cover more frames
  // than the fixed zooms allow.
  if (m_zoom < 2.0f && !m_zoomToLength) m_zoom = 2.0f;
  m_width = std::max(width, 0);
  if (m_zoomToLength) {
    ZoomToLength();
    return;
  }
  // The range keeps its start and takes as many frames as fit: 960 pixels at zoom 2 from frame 0
  // give 0 to 480.
  m_max = int32_t(m_width / m_zoom) + m_min;
  if (m_max <= m_min) m_max = m_min + 1;
  m_pos = m_min;
  if (m_host) m_host->OnSliderFrameChange(m_host->GetCurrentFrame());
}

// 29.97 counts as 30. The lower bound of 1 keeps BuildMarks from dividing by zero when the rate is
// 0.
int32_t CTimeSlider::Fps() const { return std::max(1, int32_t(std::lround(m_rate))); }

void CTimeSlider::SetFrameRate(float rate) {
  if (rate < 0) return;
  m_rate = rate;
  // One second of frames, whatever the zoom; the next ApplyZoom or ZoomToLength scales it again.
  m_page = int32_t(std::lround(rate));
}

void CTimeSlider::SetDivisor(int32_t d) {
  if (d == 0) return;
  m_divisor = d;
  m_min /= d;
  m_max /= d;
  if (m_max <= m_min) m_max = m_min + 1;
}

void CTimeSlider::SetRange(int32_t min, int32_t max) {
  // The range can't be empty or start below 0: a request for -5 to -3 becomes 0 to 1.
  m_min = std::max(min, 0);
  m_max = std::max(max, m_min + 1);
}

void CTimeSlider::SetPos(int32_t frame) {
  // Runs before the clamp because it may move the window. With range 0 to 240 and page 30, frame
  // 238 shifts the window to 28 to 268 and then fits inside it.
  KeepInView(frame, m_page, false);
  m_pos = std::clamp(frame, m_min, m_max);
  m_posText = ShortTimecode(frame, m_rate);
}

// One tick per frame, spread linearly over the channel.
int32_t CTimeSlider::TickPos(int32_t index) const {
  if (index < 0 || index >= TickCount()) return -1;
  const int32_t channel = std::max(m_width - kChannelLeft - kChannelRight, 1);
  // The product of index and channel is taken in 64 bits so that long ranges don't overflow. In a
  // width of 508 the channel is 480 pixels, so with range 0 to 240 tick 120 lies at 8 + 240 = 248.
  const int64_t span = std::max(m_max - m_min, 1);
  return kChannelLeft + int32_t(int64_t(index) * channel / span);
}

int32_t CTimeSlider::FrameToX(int32_t frame) const {
  if (m_width <= 0 || frame < m_min) return -1;
  if (frame < m_max - 3) return TickPos(frame - m_min) + m_x;
  // From three frames before the maximum on, x advances by one pixel per frame. In a 508 pixel
  // slider at x 0 with range 0 to 240, frame 236 lies at 480, 237 at 481 and 240 at 484. A range
  // too short for this tick falls back to the width.
  int32_t last = TickPos(TickCount() - 3);
  if (last < 0) last = m_width;
  // One pixel per frame beyond the last ticks.
  return last + (frame - m_max) + m_x;
}

int32_t CTimeSlider::XToFrame(int32_t x) const {
  const int32_t first = TickPos(0);
  const int32_t local = x - m_x;
  if (m_width <= 0 || first < 0 || local < first) return -1;
  // The ticks are linear, so the scan starts at the tick the division points to; the result is that
  // of a scan from the range minimum.
  const int32_t channel = std::max(m_width - kChannelLeft - kChannelRight, 1);
  const int64_t span = std::max(m_max - m_min, 1);
  int32_t index = int32_t(int64_t(local - kChannelLeft) * span / channel);
  // Starting one tick early absorbs the truncation of the division. With width 508 and range 0 to
  // 240, local 251 divides to 121, so the scan starts at 120 and stops at tick 122 (252), giving
  // frame 121.
  index = std::clamp(index - 1, 0, TickCount() - 1);
  for (; index < TickCount(); ++index) {
    const int32_t tick = TickPos(index);
    if (tick == local) return m_min + index;
    if (tick > local) return m_min + index - 1;
  }
  // Beyond the last tick; counted from the range minimum like the ticks.
  return int32_t(int64_t(local) * (m_max - m_min) / std::max(m_width, 1)) + m_min;
}

void CTimeSlider::KeepInView(int32_t p, int32_t page, bool small) {
  // While the thumb is dragged the window creeps by one frame per call instead of jumping a page.
  if (m_tracking) small = true;
  int32_t shift = 0;
  // The window moves once the position is within five frames of an edge. A large shift puts the
  // upper edge one page after the position, or the lower edge one page before it.
  if (p > m_max - 5)
    shift = small ? 1 : p + page - m_max;
  else if (p < m_min + 5)
    shift = small ? -1 : -(m_min + page - p);
  if (shift == 0) return;
  int32_t min = m_min + shift, max = m_max + shift;
  // At frame 0 the window is moved, not cut, so its length stays: frame 12 in 10 to 250 with page
  // 30 asks for -18 to 222 and gets 0 to 240.
  if (min < 0) {
    max = m_max - m_min;
    min = 0;
  }
  m_min = min;
  m_max = std::max(max, min + 1);
}

void CTimeSlider::Announce() {
  if (m_host) m_host->OnSliderFrameChange(m_host->GetCurrentFrame());
  // Coarse means less than one pixel per frame. ApplyZoom never gets here with such a zoom, as it
  // raises the zoom to 2 first.
  m_coarse = m_zoom < 1.0f;
  if (m_host) m_host->OnCoarseZoom(m_coarse);
}

void CTimeSlider::ApplyZoom() {
  if (m_zoom < 2.0f) m_zoom = 2.0f;
  const double span = m_max - m_min;
  const double newSpan = m_width / m_zoom;
  // A difference of up to two frames leaves the range as it is.
  if (std::fabs(span - newSpan) > 2.0 && span > 0) {
    const double d = span - newSpan;
    // The position keeps its relative place. With 960 pixels, range 0 to 480 and position 120,
    // zoom 4 needs 240 frames: the range becomes 60 to 300, and 120 is still a quarter of the way
    // in.
    double min = m_min + d * (m_pos - m_min) / span;
    double max = m_max + d * (m_pos - m_max) / span;
    if (min < 0) {
      max -= min;
      min = 0;
    }
    m_min = int32_t(std::lround(min));
    m_max = std::max(int32_t(std::lround(max)), m_min + 1);
  }
  // The page shrinks as the zoom grows: at 29.97 it is 30 frames at zoom 2 and 15 at zoom 4.
  m_page = int32_t(std::lround(m_rate / (m_zoom * 0.5)));
  if (m_min == 0) m_pos = 0;
  Announce();
}

void CTimeSlider::ZoomToLength() {
  m_zoomToLength = true;
  const int32_t last = m_host ? m_host->GetLastOutFrame() : 0;
  const int32_t lineX = m_host ? m_host->GetLineX() : -1;
  // The line's x must be turned into a frame before the range is reset below, since XToFrame reads
  // the old range.
  int32_t current = lineX >= 0 ? XToFrame(lineX) : 0;
  if (current < 0) current = 0;
  m_pos = 0;
  m_min = 0;
  // Leaves a tenth of room after the last out-frame. With 1000 pixels and a last out-frame of 500
  // the span is 550, the zoom 1.8186 and the range 0 to 549.
  int32_t span = last >= current ? int32_t(last * 1.1) : current;
  span = std::max(span, 1);
  const double raw = double(m_width) / span;
  float zoom = float(std::floor(raw * 10000.0 + 5.0) / 10.0 / 1000.0);
  m_zoom = std::max(zoom, 0.03f);
  m_max = std::max(int32_t(m_width / m_zoom), 1);
  m_page = int32_t(std::lround(m_rate / (m_zoom * 0.5)));
  Announce();
}

bool CTimeSlider::OnCommand(uint32_t id) {
  // Zoom 2 is the base, so the 2x, 4x and 8x commands set 4, 8 and 16. Each of them ends
  // zoom-to-length, which would otherwise refit at the next resize.
  auto fixed = [this](float zoom) {
    m_zoom = zoom;
    m_zoomToLength = false;
    ApplyZoom();
  };
  switch (id) {
  case kModifyAnimLength:
    if (m_host) m_host->ModifyAnimationLength();
    // The length may have changed in the dialog, so the fit is worked out again.
    if (m_zoomToLength) ZoomToLength();
    return true;
  case kZoom2x: fixed(4.0f); return true;
  case kZoom4x: fixed(8.0f); return true;
  case kZoom8x: fixed(16.0f); return true;
  case kResetZoom: fixed(2.0f); return true;
  case kZoomToLength: ZoomToLength(); return true;
  case kZoomIn:
    m_zoomToLength = false;
    if (m_zoom < 16.0f) {
      m_zoom += 1.0f;
      ApplyZoom();
    }
    return true;
  case kZoomOut:
    m_zoomToLength = false;
    if (m_zoom > 2.0f) {
      // A fitted zoom need not be whole: 2.5 drops to 1.5 here, and ApplyZoom lifts it to 2.
      m_zoom -= 1.0f;
      ApplyZoom();
    }
    return true;
  default: return false;
  }
}

bool CTimeSlider::IsCommandEnabled(uint32_t id) const {
  if (id == kZoomIn) return m_zoom < 16.0f;
  if (id == kZoomOut) return m_zoom > 2.0f;
  return true;
}

bool CTimeSlider::IsCommandChecked(uint32_t id) const {
  // A fitted zoom that happens to equal a preset doesn't check that preset's item.
  auto near = [this](float z) { return std::fabs(m_zoom - z) < 0.0001f && !m_zoomToLength; };
  switch (id) {
  case kZoom2x: return near(4.0f);
  case kZoom4x: return near(8.0f);
  case kZoom8x: return near(16.0f);
  case kZoomToLength: return m_zoomToLength;
  default: return false;
  }
}

int32_t CTimeSlider::FrameUnder(int32_t x) const {
  // Pixels just left of a tick already count as its frame: at zoom 4 the hit moves 3 pixels right,
  // matching the offset in MarkX. Hits left of the channel become frame 0.
  return std::max(XToFrame(x + int32_t(m_zoom) - 1), 0);
}

void CTimeSlider::OnLeftDown(int32_t x) {
  m_tracking = true;
  const int32_t frame = FrameUnder(x);
  m_pos = std::clamp(frame, m_min, m_max);
  m_posText = ShortTimecode(m_pos, m_rate);
  if (m_host) m_host->SetCurrentFrame(frame, false);
  // Scrolls by at most one frame per event, so holding the pointer near an edge doesn't throw the
  // window a page ahead.
  KeepInView(m_pos, 1, true);
}

void CTimeSlider::OnMouseMove(int32_t x) {
  if (!m_tracking) return;
  const int32_t frame = FrameUnder(x);
  m_pos = std::clamp(frame, m_min, m_max);
  // Marked as a drag step; the release in OnLeftUp sends the final frame with the flag off.
  if (m_host) m_host->SetCurrentFrame(frame, true);
  m_posText = ShortTimecode(m_pos, m_rate);
  KeepInView(m_pos, 1, true);
}

void CTimeSlider::OnLeftUp(int32_t x) {
  if (!m_tracking) return;
  m_tracking = false;
  const int32_t frame = FrameUnder(x);
  m_pos = std::clamp(frame, m_min, m_max);
  if (m_host) m_host->SetCurrentFrame(frame, false);
  KeepInView(m_pos, 1, true);
}

void CTimeSlider::OnWheel(int32_t position) {
  // Set while the host is called, so a SetPos made from inside that call also scrolls by one frame
  // only.
  m_tracking = true;
  m_pos = std::clamp(position, m_min, m_max);
  m_posText = ShortTimecode(m_pos, m_rate);
  if (m_host) m_host->SetCurrentFrame(position, false);
  KeepInView(position, 1, true);
  m_tracking = false;
}

void CTimeSlider::OnArrowKey(bool right) {
  if (!m_host) return;
  const int32_t frame = m_host->GetCurrentFrame() + (right ? 1 : -1);
  if (frame >= 0) m_host->SetCurrentFrame(frame, false);
}

RulerIntervals CTimeSlider::IntervalsFor(int32_t fps, float zoom) {
  const double k = fps * (1.0 / 30.0) * zoom;
  RulerIntervals out{};
  // At 30 frames per second and zoom 2, k is 2: a tick and a label each second and a small mark
  // every 15 frames.
  if (k <= 0.0625) out = {0, 15, 0};
  else if (k <= 0.125) out = {30, 15, 0};
  else if (k <= 0.25) out = {15, 5, 0};
  else if (k <= 0.38) out = {10, 2, 0};
  else if (k <= 0.6) out = {5, 1, 0};
  else if (k <= 1) out = {2, 1, 0};
  else out = {1, 1, 0};
  if (k <= 1) out.smallFrames = 0;
  else if (k <= 2) out.smallFrames = fps * 0.5;
  else if (k <= 4) out.smallFrames = fps * 0.25;
  else if (k <= 8) {
    if (fps % 2 == 0) out.smallFrames = 2;
    else {
      // The step is lowered until it divides the rate, so small marks meet the second ticks: 25
      // gives 6, then 5.
      int32_t step = std::max(1, int32_t(std::lround(fps * 0.25)));
      while (step > 1 && fps % step != 0) --step;
      out.smallFrames = step;
    }
  } else
    out.smallFrames = 1;
  return out;
}

std::vector<RulerMark> CTimeSlider::BuildMarks() const {
  std::vector<RulerMark> marks;
  const int32_t fps = Fps();
  const RulerIntervals iv = IntervalsFor(fps, m_zoom);
  const int32_t minute = 60 * fps;
  auto label = [&](int32_t frame) { return ShortTimecode(frame / fps * fps, fps); };
  // Rounds up to the first whole minute in the range: at 30 frames per second, a start of 100
  // gives 1800.
  for (int32_t f = (m_min + minute - 1) / minute * minute; f < m_max; f += minute)
    marks.push_back({RulerMark::Minute, f, true, label(f)});
  const int32_t secondStep = iv.secondTicks * fps;
  for (int32_t f = (m_min + secondStep - 1) / secondStep * secondStep; f < m_max; f += secondStep) {
    // Whole minutes already have their own mark.
    if (f % minute == 0) continue;
    const bool labelled = iv.labelSeconds > 0 && f % (iv.labelSeconds * fps) == 0;
    marks.push_back({RulerMark::Second, f, labelled, labelled ? label(f) : std::string()});
  }
  if (iv.smallFrames > 0) {
    // Counting starts on a whole second at or before the range, so the small marks keep their
    // places while the window scrolls.
    double p = m_min / fps * fps;
    while (std::lround(p) < m_min) p += iv.smallFrames;
    while (p < m_max) {
      const long whole = std::lround(p);
      if (whole % fps != 0)
        marks.push_back({RulerMark::Small, m_min + int32_t(std::floor(p - m_min)), false, {}});
      else
        p = double(whole);
      p += iv.smallFrames;
    }
  }
  return marks;
}

int32_t CTimeSlider::MarkX() const {
  const int32_t x = FrameToX(m_pos);
  return x < 0 ? -1 : x + int32_t(m_zoom) - 1;
}

}  // namespace kesto
