/*
 * Keeps a timecode as decimal digits packed into one 32-bit word and converts it to and from a
 * plain frame count. Field and SetField handle one two-digit field and must agree on its layout,
 * units in the low four bits and tens above. Bias goes through the frame count and back, which
 * needs a positive whole rate.
 */
#include "render_device/SmpteTimeCode.h"

#include <cstring>

CSmpteTimeCode::CSmpteTimeCode(long hours, long minutes, long seconds, long frames, float fps) : m_fps(fps) {
  Hours(hours);
  Minutes(minutes);
  Seconds(seconds);
  Frames(frames);
}

CSmpteTimeCode::CSmpteTimeCode(long totalFrames, float fps) : m_fps(fps) { TotalFrames(totalFrames); }

CSmpteTimeCode::CSmpteTimeCode(float fps) : m_fps(fps) {}

CSmpteTimeCode::CSmpteTimeCode(unsigned long packed, float fps)
    : m_code(uint32_t(packed)), m_fps(fps), m_dropFrame((packed >> 30) & 1u) {}

long CSmpteTimeCode::Field(int shift, int tensBits) const {
  const uint32_t units = (m_code >> shift) & 0xFu;
  const uint32_t tens = (m_code >> (shift + 4)) & ((1u << tensBits) - 1u);
  return long(units + 10 * tens);
}

// Value 27 with shift 0 and two tens bits stores units 7 and tens 2, giving 0x27; bits outside the
// mask are kept.
void CSmpteTimeCode::SetField(int shift, int tensBits, long tensModulo, long value) {
  const uint32_t units = uint32_t(value % 10) & 0xFu;
  const uint32_t tens = uint32_t((value / 10) % tensModulo) & ((1u << tensBits) - 1u);
  const uint32_t mask = (0xFu | (((1u << tensBits) - 1u) << 4)) << shift;
  m_code = (m_code & ~mask) | ((units | (tens << 4)) << shift);
}

long CSmpteTimeCode::TotalFrames() const {
  const long rate = WholeRate(m_fps);
  if (rate <= 0) return kNoFrameCount;
  return Frames() + rate * (Seconds() + 60 * (Minutes() + 60 * Hours()));
}

// At a whole rate of 25, 90000 frames are 3600 seconds, stored as 01:00:00:00. Hours wrap at 24.
// Without a positive rate the old code stays.
bool CSmpteTimeCode::TotalFrames(long total) {
  const long rate = WholeRate(m_fps);
  if (rate <= 0) return false;
  m_code = 0;
  const long seconds = total / rate;
  Frames(total % rate);
  Seconds(seconds % 60);
  Minutes((seconds / 60) % 60);
  Hours((seconds / 3600) % 24);
  return true;
}

SmpteBits CSmpteTimeCode::Bits() const {
  SmpteBits bits;
  std::memcpy(&bits, &m_code, sizeof bits);
  return bits;
}

bool CSmpteTimeCode::Bias(long frames) {
  const long total = TotalFrames();
  if (total == kNoFrameCount) return false;
  return TotalFrames(total + frames);
}
