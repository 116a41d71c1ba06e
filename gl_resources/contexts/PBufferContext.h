#pragma once
// The off-screen context of an output channel: a pbuffer of the channel's raster with its own context
// on the pbuffer device, sharing lists and textures with the context current when it is allocated.

#include "gl_resources/contexts/GLContext.h"
#include "gl_resources/contexts/ContextServices.h"
#include "platform/Wgl.h"

class CPBufferContext : public CGLContext {
public:
  // antialiasMode: 0 none, 1 two samples, 2 two with nicest filtering, 3 four, 4 four with nicest.
  CPBufferContext(const VideoResolution& raster, IContextView* ownerView, bool multisample, int antialiasMode);
  ~CPBufferContext() override;

  bool MakeCurrent(bool make) override;
  void* GetContextHandle() override { return m_handle; }
  void* GetDeviceHandle() override { return m_dc; }
  bool LockContext() override;
  bool UnlockContext() override;
  int Reinitialize() override;
  bool IsValid(int unused) override;
  bool IsCurrent() override;

  virtual bool ChoosePixelFormat();

  bool AllocatePBuffer();
  void FreePBuffer();
  bool HasSize(int width, int height) const;
  bool HasSize(const SIZE& size) const { return HasSize(size.cx, size.cy); }
  bool BindTexImage(bool bind);
  void BindRectangleTexture(bool enable);

  bool IsMultisample() const { return m_multisample; }
  int AntialiasMode() const { return m_antialiasMode; }
  int PixelFormat() const { return m_pixelFormat; }
  static int PBufferCount();

private:
  // True when the pbuffer is usable (re-allocated when it was lost or never made).
  bool EnsureNotLost();
  SIZE QuerySize() const;
  bool TryAllocate();
  void DestroyPBuffer();

  void* m_handle = nullptr;
  kesto::HDC m_dc = nullptr;
  kesto::HPBUFFERARB m_pbuffer = nullptr;
  IContextView* m_ownerView = nullptr;
  int m_pixelFormat = 0;
  bool m_locked = false;
  bool m_multisample = false;
  int m_antialiasMode = 0;
};
