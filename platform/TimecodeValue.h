#pragma once
// A timecode at a frame rate: hours, minutes, seconds and frames, the total frame count they stand for,
// and the text "hh:mm:ss:ff". Frames count at the whole rate nearest the given one (29.97 counts 30
// frames a second, without dropped frames), so text and frame numbers round-trip at every rate.

#include <optional>
#include <string>
#include <string_view>

namespace kesto {

class CTimeCodeValue {
public:
  explicit CTimeCodeValue(double frameRate = 29.97, int hours = 0, int minutes = 0, int seconds = 0, int frames = 0);

  // The whole number of frames a second (at least 1).
  int FramesPerSecond() const { return m_framesPerSecond; }
  double FrameRate() const { return m_frameRate; }
  int Hours() const { return m_hours; }
  int Minutes() const { return m_minutes; }
  int Seconds() const { return m_seconds; }
  int Frames() const { return m_frames; }

  int TotalFrames() const;
  // Splits a frame number (negative counts as 0).
  void SetTotalFrames(int frames);
  std::string Text() const;
  // "h:m:s:f" with one to four fields counted from the right ("12" is 12 frames, "1:00" one second);
  // false (and nothing changed) for other text or a field beyond its range.
  bool SetText(std::string_view text);

  static std::string FormatFrames(int frames, double frameRate);
  static std::optional<int> ParseFrames(std::string_view text, double frameRate);

private:
  double m_frameRate;
  int m_framesPerSecond;
  int m_hours, m_minutes, m_seconds, m_frames;
};

}  // namespace kesto
