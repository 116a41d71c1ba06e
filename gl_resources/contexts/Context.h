#pragma once
// The raster record and the abstract rendering context that the application shell declares, with the
// colour record the contexts keep.

#include <cstdint>

// The raster of a scene or channel: size, pixel shape (numerator over denominator), viewport origin and frame rate.
struct VideoResolution {
  int32_t width = 1;
  int32_t height = 1;
  int32_t parNumerator = 1;
  int32_t parDenominator = 1;
  int32_t originX = 0;
  int32_t originY = 0;
  float frameRate = 29.97f;
};

struct RGBA {
  float r = 0, g = 0, b = 0, a = 0;
};

// The abstract base of rendering contexts. The integer it keeps has no reader beyond GetBaseValue.
class CContext {
public:
  CContext() = default;
  virtual ~CContext() = default;
  CContext(const CContext&) = delete;
  CContext& operator=(const CContext&) = delete;

  virtual VideoResolution GetResolution() = 0;
  virtual bool MakeCurrent(bool make) = 0;
  virtual bool Clear() = 0;
  virtual bool SwapBuffers() = 0;
  virtual bool Flush() = 0;
  virtual void* GetContextHandle() = 0;
  virtual void* GetDeviceHandle() = 0;
  virtual bool HasAlpha() = 0;
  virtual int GetBaseValue() { return m_baseValue; }
  virtual bool LockContext() { return false; }
  virtual bool UnlockContext() { return false; }
  virtual bool IsBoardContext() { return false; }

private:
  int m_baseValue = 30;
};
