#pragma once
// The context of a view window (or of a device context the caller supplies), on the host window
// device. Every window context shares display lists and textures with the first one made.

#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/contexts/GLContext.h"
#include "platform/Wgl.h"

class CWinGLContext : public CGLContext {
public:
  // A null dc takes the view window's DC (and owns it); a given dc is drawn into with a bitmap format.
  CWinGLContext(const VideoResolution& raster, IContextView* view, void* dc, int reserved = 0);
  ~CWinGLContext() override;

  bool MakeCurrent(bool make) override;
  bool Clear() override;
  bool SwapBuffers() override;
  void* GetContextHandle() override { return m_handle; }
  void* GetDeviceHandle() override;
  bool HasAlpha() override { return m_pfd.cAlphaBits != 0; }
  bool LockContext() override;
  bool UnlockContext() override;
  bool IsValid(int) override { return m_dc != nullptr; }
  bool ShareLists(void* other) override;
  ViewportSize Viewport(int x, int y, int width, int height) override;
  bool IsCurrent() override;

  virtual RECT MapRectToViewport(double* x, double* y, double* width, double* height);
  virtual ViewportSize MapViewport(const float* origin, const float* size);
  virtual RECT GetDrawRect();
  virtual bool SetDefaultPixelFormat();
  virtual bool SetBitmapPixelFormat();

  bool ChooseMultisamplePixelFormat();
  int GetMaxTextureUnits();

  bool IsMultisample() const { return m_multisample; }
  int PixelFormat() const { return m_pixelFormat; }
  const kesto::PIXELFORMATDESCRIPTOR& Descriptor() const { return m_pfd; }

  static int WindowContextCount();
  static void* SharingRoot();

private:
  // False once the view's window is gone (the view is then forgotten); a caller's DC without a view
  // stays usable.
  bool Alive();
  // Draw-rectangle size over the raster size, per axis.
  void Scale(double* sx, double* sy);

  kesto::PIXELFORMATDESCRIPTOR m_pfd;
  int m_pixelFormat = 0;
  int m_maxTextureUnits = -1;
  void* m_handle = nullptr;
  void* m_dc = nullptr;
  bool m_ownsDc = false;
  bool m_multisample = false;
  bool m_counted = false;
  IContextView* m_view = nullptr;
};
