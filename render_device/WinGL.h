#pragma once
// The host window device. For now it only names the thread's current context (the EGL context current
// on the calling thread); context creation, make-current and swapping join it with the window layer.

#include "render_device/HostGL.h"

class CWinGL : public CHostGL {
public:
  void* CurrentContext() override;
};

// Off-screen and DVI output contexts: the window device's operations, each recording its own type
// on make-current once those exist.
class CPBufGL : public CWinGL {};
class CDVIGL : public CWinGL {};
