/*
 * Turns frame counts into timecode fields and text and back, with the total frame count as the
 * common form. SetText parses fields, adds them up through a temporary value and lets
 * SetTotalFrames split the sum, so what it stores is normalised. The constructor stores its fields
 * as given, without that step.
 */
#include "platform/TimecodeValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kesto {

namespace {
int WholeFramesPerSecond(double rate) {
  const long rounded = std::lround(rate);
  // A rate that is not finite or rounds below 1 counts as 1, so SetTotalFrames never divides by
  // zero.
  return rounded < 1 || !std::isfinite(rate) ? 1 : int(rounded);
}
}  // namespace

CTimeCodeValue::CTimeCodeValue(double frameRate, int hours, int minutes, int seconds, int frames)
    : m_frameRate(frameRate),
      m_framesPerSecond(WholeFramesPerSecond(frameRate)),
      m_hours(hours),
      m_minutes(minutes),
      m_seconds(seconds),
      m_frames(frames) {}

int CTimeCodeValue::TotalFrames() const {
  return ((m_hours * 60 + m_minutes) * 60 + m_seconds) * m_framesPerSecond + m_frames;
}

void CTimeCodeValue::SetTotalFrames(int frames) {
  if (frames < 0) frames = 0;
  // At 30 frames a second, 5430 frames leave 0 frames and 181 seconds, which split into
  // 00:03:01:00.
  m_frames = frames % m_framesPerSecond;
  int seconds = frames / m_framesPerSecond;
  m_seconds = seconds % 60;
  m_minutes = seconds / 60 % 60;
  m_hours = seconds / 3600;
}

std::string CTimeCodeValue::Text() const {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", m_hours, m_minutes, m_seconds, m_frames);
  return text;
}

bool CTimeCodeValue::SetText(std::string_view text) {
  std::vector<int> fields;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(':', start);
    std::string_view field = text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    int value = 0;
    const char* end = field.data() + field.size();
    auto [ptr, error] = std::from_chars(field.data(), end, value);
    // The whole field must be a number: "1:", "1x" and empty text all fail here, before any member
    // has changed.
    if (field.empty() || error != std::errc() || ptr != end || value < 0) return false;
    fields.push_back(value);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (fields.size() > 4) return false;
  const size_t leading = 4 - fields.size();
  // Missing fields are the larger units, so zeros go in front: "1:00" becomes 0, 0, 1, 0.
  fields.insert(fields.begin(), leading, 0);
  // The leading field given may run over ("90" frames is 3 s at 30 fps); those after it keep their ranges.
  const int limits[4] = {0, 60, 60, m_framesPerSecond};
  for (size_t i = leading + 1; i < 4; ++i) {
    if (fields[i] >= limits[i]) return false;
  }
  CTimeCodeValue parsed(m_frameRate, fields[0], fields[1], fields[2], fields[3]);
  // The sum carries an oversized leading field upwards: "90" at 30 frames a second is stored as
  // 00:00:03:00.
  SetTotalFrames(parsed.TotalFrames());
  return true;
}

std::string CTimeCodeValue::FormatFrames(int frames, double frameRate) {
  CTimeCodeValue value(frameRate);
  value.SetTotalFrames(frames);
  return value.Text();
}

std::optional<int> CTimeCodeValue::ParseFrames(std::string_view text, double frameRate) {
  CTimeCodeValue value(frameRate);
  if (!value.SetText(text)) return std::nullopt;
  return value.TotalFrames();
}

}  // namespace kesto
