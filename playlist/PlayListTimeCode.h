#pragma once
// A playlist timecode: the text "HH:MM:SS:FF", its frame rate, the four numbers and the frame count
// from 00:00:00:00 they stand for. In and out times, "Timecode" targets and "Delay" lengths are kept as
// such texts in the lines; the executor, the wait dialog and the playlist window compute with this
// record. Every operation but Parse keeps total = round(((h * 60 + m) * 60 + s) * rate + f).

#include <cstdint>
#include <string>

namespace kesto {

// A timecode text is exactly this long ("00:00:00:00").
constexpr size_t kPlayListTimeCodeLength = 11;
constexpr const char* kZeroPlayListTimeCode = "00:00:00:00";

// The nearest integer, halves away from zero (29.97 -> 30).
long RoundToLong(double value);

struct PlayListTimeCode {
  std::string text;
  float rate = 30.0f;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int frames = 0;
  int total = 0;

  void FromFrames(int frameCount, float frameRate);
  void FromText(const std::string& value, float frameRate);
  // Reads the four numbers of an 11-character text; any other text becomes 00:00:00:00. The total
  // is left as it was.
  void Parse();
  // Hours, minutes, seconds and frames as two decimal digits each, the tens in the higher nibble.
  void FromBcd(uint32_t bcd);
  uint32_t ToBcd() const;
  // Field by field with carries (at the rate rounded) and the day wrap.
  void Add(const PlayListTimeCode& other);
  // Field by field, each borrowing at most once, and the day wrap.
  void Subtract(const PlayListTimeCode& other);
  void Format();
  void RecomputeTotal();
  // The main frame's rate and the timecode board's reading, else the local clock's time (the text then
  // stays as it was). Nothing without a canvas view.
  void SetToCurrentTime();
};

// Whether a timecode is a drop-frame timecode at a rounded rate of 30 or 25.
bool IsDropFrameTimecode(const PlayListTimeCode& value);

}  // namespace kesto
