#pragma once
// The single device object of the library: its members are every device GL() hands out. Built when
// Dravo is loaded, destroyed when it is unloaded.

#include "render_device/GL.h"
#include "render_device/QuonGL.h"
#include "render_device/WinGL.h"

class CDualGL : public CGL {
public:
  CDualGL();
  ~CDualGL() override;

  CWinGL& Window() { return m_window; }
  CQuonGL& Board() { return m_board; }
  CPBufGL& PBuffer() { return m_pbuffer; }
  CDVIGL& DVI() { return m_dvi; }

private:
  // Built in this order, destroyed in the reverse.
  CWinGL m_window;
  CQuonGL m_board;
  CPBufGL m_pbuffer;
  CDVIGL m_dvi;
};
