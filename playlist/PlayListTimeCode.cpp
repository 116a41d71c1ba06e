/*
 * Converts playlist timecodes between text, BCD, a frame count and four separate numbers, and adds
 * or subtracts them field by field. Parse and Format move between text and numbers; RecomputeTotal
 * derives the count from the numbers and the rate, so the rate must be set first. Carries use the
 * rate rounded to a whole number, totals the rate as it is.
 */
#include "playlist/PlayListTimeCode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "playlist/PlayListHost.h"

namespace kesto {
namespace {

// Two characters read as atoi reads them.
int TwoDigits(const std::string& text, size_t at) { return std::atoi(text.substr(at, 2).c_str()); }

// A number as two BCD digits (0 to 99).
uint32_t BcdPair(int value) {
  // Wraps into 0 to 99 so that each digit fits its nibble: 123 gives 0x23 and -1 gives 0x99.
  int v = value % 100;
  if (v < 0) v += 100;
  return uint32_t((v / 10) << 4 | (v % 10));
}

int FromBcdPair(uint32_t pair) { return int((pair >> 4) & 0xF) * 10 + int(pair & 0xF); }

}  // namespace

long RoundToLong(double value) { return value < 0 ? -long(-value + 0.5) : long(value + 0.5); }

void PlayListTimeCode::RecomputeTotal() {
  const double exact = ((double(hours) * 60.0 + minutes) * 60.0 + seconds) * double(rate) + frames;
  total = int(exact + 0.5);
}

void PlayListTimeCode::Format() {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
  text = buffer;
}

void PlayListTimeCode::FromFrames(int frameCount, float frameRate) {
  rate = frameRate;
  total = frameCount;
  // At a rate of 0 (or below) there is nothing to split by: the numbers become 0.
  if (!(frameRate > 0.0f)) {
    hours = minutes = seconds = frames = 0;
    Format();
    return;
  }
  const double r = frameRate;
  hours = int(frameCount / (r * 3600.0));
  // At 29.97 an hour is a hair under 107892 frames, so that count leaves a tiny fraction here,
  // which is cut off.
  double rest = std::trunc(frameCount - r * 3600.0 * hours);
  minutes = int(rest / (r * 60.0));
  rest = std::trunc(rest - r * 60.0 * minutes);
  seconds = int(rest / r);
  // 100 frames at 29.97 leave 100 - 89.91 = 10.09 after three seconds, which rounds to frame 10.
  frames = int(rest - r * seconds + 0.5);
  Format();
}

void PlayListTimeCode::Parse() {
  if (text.size() != kPlayListTimeCodeLength) {
    hours = minutes = seconds = frames = 0;
    text = kZeroPlayListTimeCode;
    return;
  }
  hours = TwoDigits(text, 0);
  minutes = TwoDigits(text, 3);
  seconds = TwoDigits(text, 6);
  frames = TwoDigits(text, 9);
}

void PlayListTimeCode::FromText(const std::string& value, float frameRate) {
  rate = frameRate;
  text = value;
  Parse();
  RecomputeTotal();
}

void PlayListTimeCode::FromBcd(uint32_t bcd) {
  hours = FromBcdPair(bcd >> 24);
  minutes = FromBcdPair(bcd >> 16);
  seconds = FromBcdPair(bcd >> 8);
  frames = FromBcdPair(bcd);
  RecomputeTotal();
  Format();
}

uint32_t PlayListTimeCode::ToBcd() const {
  return BcdPair(hours % 24) << 24 | BcdPair(minutes) << 16 | BcdPair(seconds) << 8 | BcdPair(frames);
}

void PlayListTimeCode::Add(const PlayListTimeCode& other) {
  const long r = RoundToLong(rate);
  frames += other.frames;
  // At 29.97 the carry comes at 30: 20 + 15 = 35 frames become one second and 5 frames. The test
  // of r also keeps a zero rate from dividing.
  if (r > 0 && frames >= r) {
    seconds += int(frames / r);
    frames = int(frames % r);
  }
  seconds += other.seconds;
  if (seconds >= 60) {
    minutes += seconds / 60;
    seconds %= 60;
  }
  minutes += other.minutes;
  if (minutes >= 60) {
    hours += minutes / 60;
    minutes %= 60;
  }
  hours += other.hours;
  if (hours > 23) hours %= 24;
  RecomputeTotal();
  Format();
}

void PlayListTimeCode::Subtract(const PlayListTimeCode& other) {
  const long r = RoundToLong(rate);
  frames -= other.frames;
  // One borrow is enough while both operands are in range. At 25, 00:00:00:00 minus 00:00:00:01
  // borrows through every field and ends at 23:59:59:24.
  if (frames < 0) {
    seconds -= 1;
    frames += int(r);
  }
  seconds -= other.seconds;
  if (seconds < 0) {
    minutes -= 1;
    seconds += 60;
  }
  minutes -= other.minutes;
  if (minutes < 0) {
    hours -= 1;
    minutes += 60;
  }
  hours -= other.hours;
  if (hours < 0) hours += 24;
  RecomputeTotal();
  Format();
}

void PlayListTimeCode::SetToCurrentTime() {
  IPlayListHost& host = PlayListHost();
  if (!host.HasCanvasView()) return;
  rate = host.GetFramesPerSecond();
  if (std::optional<uint32_t> bcd = host.ReadTimecodeBoard()) {
    FromBcd(*bcd);
    return;
  }
  const PlayListClockTime now = host.LocalTime();
  hours = now.hours;
  minutes = now.minutes;
  seconds = now.seconds;
  // Cutting instead of rounding keeps the frame below the rate: 999 ms at 25 gives 24.975, so
  // frame 24.
  frames = int(double(rate) * now.milliseconds * 0.001);
  RecomputeTotal();
}

bool IsDropFrameTimecode(const PlayListTimeCode& value) {
  const long r = RoundToLong(value.rate);
  // The first two frames of a minute, except in each tenth minute: 00:01:00:01 matches,
  // 00:10:00:00 does not.
  if (r == 30) return value.minutes % 10 != 0 && value.seconds == 0 && value.frames < 2;
  // The first five frames of an even minute, except in each twentieth: 00:02:00:04 matches,
  // 00:20:00:00 does not.
  if (r == 25) return value.minutes % 2 == 0 && value.minutes % 20 != 0 && value.seconds == 0 && value.frames < 5;
  return false;
}

}  // namespace kesto
