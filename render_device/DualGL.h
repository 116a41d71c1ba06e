#pragma once
// The single device object of the library: it issues the usual drawing calls on the window device and
// then on the board device, so one drawing sequence lands in the thread's window and board contexts
// alike. Its members are every device GL() hands out. Built when Dravo is loaded, destroyed when it is
// unloaded.

#include "render_device/GL.h"
#include "render_device/QuonGL.h"
#include "render_device/WinGL.h"

class CDualGL : public CGL {
public:
  CDualGL();
  ~CDualGL() override;

  CWinGL* WinGL() { return &m_window; }
  CQuonGL* QuonGL() { return &m_board; }
  CPBufGL* PBufGL() { return &m_pbuffer; }
  CDVIGL* DVIGL() { return &m_dvi; }
  CWinGL& Window() { return m_window; }
  CQuonGL& Board() { return m_board; }
  CPBufGL& PBuffer() { return m_pbuffer; }
  CDVIGL& DVI() { return m_dvi; }

#define KGL_DUAL_GL(Ret, Name, Params) Ret Name Params override;
#define KGL_DUAL_GLU(Ret, Name, Params) Ret Name Params override;
#define KGL_DUAL_OWN(Ret, Name, Params) Ret Name Params override;
#define KGL_DUAL_FIELD(Ret, Name, Params) Ret Name Params override;
#define KGL_DUAL_HOOK(Ret, Name, Params) Ret Name Params override;
#define KGL_DUAL_NO(Ret, Name, Params)
#define KGL_SLOT(kind, route, Ret, Name, Params, ...) KGL_DUAL_##route(Ret, Name, Params)
#include "render_device/DeviceSlots.inc"
#undef KGL_SLOT
#undef KGL_DUAL_GL
#undef KGL_DUAL_GLU
#undef KGL_DUAL_OWN
#undef KGL_DUAL_FIELD
#undef KGL_DUAL_HOOK
#undef KGL_DUAL_NO
  using CGL::BlendFunc;

private:
  // Built in this order, destroyed in the reverse.
  CWinGL m_window;
  CQuonGL m_board;
  CPBufGL m_pbuffer;
  CDVIGL m_dvi;
};
