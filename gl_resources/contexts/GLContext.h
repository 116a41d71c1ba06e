#pragma once
// The common rendering context: the two colours, the raster, and the bodies that every kind of
// context shares. Each kind reaches its render device through GL() with a fixed device type.

#include "gl_resources/contexts/Context.h"

struct ViewportSize {
  float width = 0;
  float height = 0;
  float depth = 0;
};

class CGLContext : public CContext {
public:
  CGLContext() = default;
  explicit CGLContext(const VideoResolution& raster) : m_raster(raster) {}

  VideoResolution GetResolution() override { return m_raster; }
  bool MakeCurrent(bool make) override;
  bool Clear() override;
  bool SwapBuffers() override { return false; }
  bool Flush() override;
  void* GetContextHandle() override { return nullptr; }
  void* GetDeviceHandle() override { return nullptr; }
  bool HasAlpha() override { return false; }

  virtual int Reinitialize();
  virtual bool IsValid(int unused);
  virtual bool ShareLists(void* other);
  virtual ViewportSize Viewport(int x, int y, int width, int height);
  virtual bool ClearToColor(const RGBA& color);
  virtual bool IsCurrent() { return false; }
  virtual void CopyResolution(VideoResolution* out);

protected:
  RGBA m_firstColor;
  RGBA m_secondColor;
  VideoResolution m_raster;
};
