#pragma once
// A SMPTE time code: the packed 32-bit decimal-digit word the boards use, and frame arithmetic at a
// whole frame rate (29.97 counts as 30; no drop-frame correction, the flag is only carried).

#include <cstdint>

struct SmpteBits {
  uint32_t frameUnits : 4;
  uint32_t frameTens : 2;
  uint32_t flags6_7 : 2;
  uint32_t secondUnits : 4;
  uint32_t secondTens : 3;
  uint32_t flag15 : 1;
  uint32_t minuteUnits : 4;
  uint32_t minuteTens : 3;
  uint32_t flag23 : 1;
  uint32_t hourUnits : 4;
  uint32_t hourTens : 2;
  uint32_t dropFrame : 1;
  uint32_t flag31 : 1;
};
static_assert(sizeof(SmpteBits) == 4);

class CSmpteTimeCode {
public:
  // TotalFrames() answers this when the whole rate is 0 or below, so no count is made up.
  static constexpr long kNoFrameCount = -1;

  CSmpteTimeCode(long hours, long minutes, long seconds, long frames, float fps);
  CSmpteTimeCode(long totalFrames, float fps);
  explicit CSmpteTimeCode(float fps = 29.97f);
  CSmpteTimeCode(unsigned long packed, float fps);
  virtual ~CSmpteTimeCode() = default;

  long Hours() const { return Field(24, 2); }
  long Minutes() const { return Field(16, 3); }
  long Seconds() const { return Field(8, 3); }
  long Frames() const { return Field(0, 2); }
  void Hours(long value) { SetField(24, 2, 4, value); }
  void Minutes(long value) { SetField(16, 3, 8, value); }
  void Seconds(long value) { SetField(8, 3, 8, value); }
  void Frames(long value) { SetField(0, 2, 4, value); }

  long TotalFrames() const;
  // false, code unchanged, when the whole rate is 0 or below
  bool TotalFrames(long total);

  unsigned long Long() const { return m_code; }
  void Long(unsigned long packed) { m_code = uint32_t(packed); }
  unsigned long Naive() const { return m_code & 0x3F7F7F3Fu; }
  SmpteBits Bits() const;
  bool UseDropFrame() const { return m_dropFrame; }
  float FPS() const { return m_fps; }
  void FPS(float fps) { m_fps = fps; }
  bool Bias(long frames);
  long operator-(const CSmpteTimeCode& other) const { return TotalFrames() - other.TotalFrames(); }

  // The rate plus one half, truncated: 29.97 -> 30, 23.976 -> 24.
  static long WholeRate(float fps) { return long(fps + 0.5f); }

private:
  long Field(int shift, int tensBits) const;
  void SetField(int shift, int tensBits, long tensModulo, long value);

  uint32_t m_code = 0;
  float m_fps;
  bool m_dropFrame = false;
};
