#pragma once
// A view made of an off-screen drawing surface, and a scope that gives each test fresh discovery state.

#include <GL/gl.h>

#include <vector>

#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/contexts/WinGLContext.h"
#include "platform/Prompt.h"
#include "platform/Wgl.h"
#include "render_device/ThreadDeviceState.h"

namespace kesto::testing {

class FakeContextView : public IContextView {
public:
  FakeContextView(int width, int height) : m_client{0, 0, width, height} {}
  ~FakeContextView() override {
    for (void* dc : m_dcs) kesto::ReleaseDC(dc);
  }
  bool WindowExists() const override { return alive; }
  void* AcquireDC() override {
    void* dc = kesto::CreateMemoryDC(int(m_client.right), int(m_client.bottom));
    if (dc) m_dcs.push_back(dc);
    return dc;
  }
  void ReleaseDC(void* dc) override {
    ++released;
    std::erase(m_dcs, dc);
    kesto::ReleaseDC(dc);
  }
  RECT ClientRect() const override { return m_client; }
  bool ChannelViewportRect(RECT* out) const override {
    if (!hasChannel) return false;
    *out = channelRect;
    return true;
  }
  CGLContext* WindowContext() override { return context; }

  bool alive = true;
  bool hasChannel = false;
  RECT channelRect;
  int released = 0;
  CGLContext* context = nullptr;

private:
  RECT m_client;
  std::vector<void*> m_dcs;
};

inline void ReleaseEverything() {
  kesto::wglMakeCurrent(nullptr, nullptr);
  kesto::render::ForgetThreadContext();
}

// Discovery over the real WGL layer, run once per test (the table is reset before).
inline bool DiscoverReal() {
  SetGLExtensionSource({});
  return RunGLDiscovery();
}

}  // namespace kesto::testing
