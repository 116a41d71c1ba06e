#pragma once
// The frame ruler of the timeline window: a moving window of frames with one tick per frame across its
// channel, timecode labels by rate and zoom, the current-frame mark, zooming and scrolling to keep the
// current frame in view. Qt-free: the widget paints the marks and passes mouse and key events in.
//
// All x positions are in the parent frame's client coordinates (the slider's own x added), so the
// timeboxes, the view and the current-frame line share one mapping.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

// What the slider tells its frame and the application.
class ITimeSliderHost {
public:
  virtual ~ITimeSliderHost() = default;
  // The application's time display: every registered window follows, or only the canvas while dragging.
  virtual void SetCurrentFrame(int32_t frame, bool dragStep) { (void)frame; (void)dragStep; }
  virtual int32_t GetCurrentFrame() const { return 0; }
  // The frame's frame-change message with the application's current frame.
  virtual void OnSliderFrameChange(int32_t frame) { (void)frame; }
  // The frame's coarse-zoom message.
  virtual void OnCoarseZoom(bool coarse) { (void)coarse; }
  // The x of the frame's current-frame line.
  virtual int32_t GetLineX() const { return -1; }
  // The largest out-frame of the nodes of the active transition.
  virtual int32_t GetLastOutFrame() const { return 0; }
  // The animation-length dialog (nothing when there is none).
  virtual void ModifyAnimationLength() {}
};

// One mark of the ruler.
struct RulerMark {
  enum Kind { Minute, Second, Small };
  Kind kind;
  int32_t frame;    // the frame the tick stands on
  bool labelled;    // minute and second marks with a label
  std::string label;
};

// The intervals of the ruler at k = fps / 30 * zoom.
struct RulerIntervals {
  int32_t labelSeconds;   // 0: no labels
  int32_t secondTicks;    // seconds between second ticks
  double smallFrames;     // 0: no small ticks
};

class CTimeSlider {
public:
  // Slider commands.
  static constexpr uint32_t kModifyAnimLength = 33471;
  static constexpr uint32_t kZoom2x = 33504;
  static constexpr uint32_t kZoom4x = 33505;
  static constexpr uint32_t kZoom8x = 33506;
  static constexpr uint32_t kResetZoom = 33487;
  static constexpr uint32_t kZoomToLength = 41146;
  static constexpr uint32_t kZoomIn = 33472;
  static constexpr uint32_t kZoomOut = 33473;
  // The channel: the ticks run from this many pixels in from the left to this many in from the right.
  static constexpr int32_t kChannelLeft = 8;
  static constexpr int32_t kChannelRight = 20;

  explicit CTimeSlider(ITimeSliderHost* host = nullptr) : m_host(host) {}
  void SetHost(ITimeSliderHost* host) { m_host = host; }

  // Placement in the frame: x of the slider and its client width.
  void SetGeometry(int32_t x, int32_t width);
  int32_t GetX() const { return m_x; }
  int32_t GetWidth() const { return m_width; }
  // A size change of the control (see ApplyZoom for the zoom commands).
  void OnSize(int32_t width);

  void SetFrameRate(float rate);
  float GetFrameRate() const { return m_rate; }
  int32_t Fps() const;
  int32_t GetPageSize() const { return m_page; }
  float GetZoom() const { return m_zoom; }
  void SetZoom(float zoom) { m_zoom = zoom; }
  bool IsZoomToLength() const { return m_zoomToLength; }
  bool IsCoarseZoom() const { return m_coarse; }
  bool IsTracking() const { return m_tracking; }
  int32_t GetDivisor() const { return m_divisor; }
  void SetDivisor(int32_t d);

  int32_t GetRangeMin() const { return m_min; }
  int32_t GetRangeMax() const { return m_max; }
  void SetRange(int32_t min, int32_t max);
  int32_t GetPos() const { return m_pos; }
  // The control's set-position: keeps the position in view and updates the position text.
  void SetPos(int32_t frame);
  const std::string& GetPositionText() const { return m_posText; }

  // Ticks: index 0 is the range minimum; -1 when the index is outside the ticks.
  int32_t TickCount() const { return m_max - m_min + 1; }
  int32_t TickPos(int32_t index) const;
  int32_t FrameToX(int32_t frame) const;
  int32_t XToFrame(int32_t x) const;

  void KeepInView(int32_t position, int32_t page, bool small);
  void ApplyZoom();
  void ZoomToLength();
  // The slider's menu commands; false for other ids.
  bool OnCommand(uint32_t id);
  bool IsCommandEnabled(uint32_t id) const;
  bool IsCommandChecked(uint32_t id) const;

  // Pointer and keys, x in frame coordinates.
  void OnLeftDown(int32_t x);
  void OnMouseMove(int32_t x);
  void OnLeftUp(int32_t x);
  // The wheel moved the thumb to position (as the control reports it).
  void OnWheel(int32_t position);
  void OnArrowKey(bool right);

  // The ruler.
  static RulerIntervals IntervalsFor(int32_t fps, float zoom);
  std::vector<RulerMark> BuildMarks() const;
  // The x of the green current-frame mark's point.
  int32_t MarkX() const;

private:
  int32_t FrameUnder(int32_t x) const;
  void Announce();

  ITimeSliderHost* m_host = nullptr;
  std::string m_posText = "0:00";
  int32_t m_divisor = 1;
  int32_t m_x = 0;
  int32_t m_width = 0;
  float m_rate = 29.97f;
  bool m_zoomToLength = false;
  bool m_coarse = false;
  bool m_tracking = false;
  float m_zoom = 2.0f;
  int32_t m_min = 0;
  int32_t m_max = 240;
  int32_t m_pos = 0;
  int32_t m_page = 30;
};

// The short timecode text of a frame at the whole rate nearest rate: fields from the highest non-zero
// unit, "0:05" (frames only), "01:05" (seconds:frames), "02:01:05", "01:02:01:05".
std::string ShortTimecode(int32_t frame, double rate);

}  // namespace kesto
