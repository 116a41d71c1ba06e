#include "render_device/DualGL.h"

#include "render_device/ThreadDeviceState.h"

CDualGL::CDualGL() {
  kesto::render::InstallDevices({&m_board, &m_window, this, &m_pbuffer, &m_dvi});
}

CDualGL::~CDualGL() { kesto::render::InstallDevices({}); }

namespace {
CDualGL g_dualDevice;
}
