#include "render_device/DriverTurn.h"

#include <EGL/egl.h>
#include <GL/gl.h>

#include <atomic>
#include <string_view>

namespace kesto::render {
namespace {

std::recursive_timed_mutex g_turn;  // recursive: a turn's drawing may reach another that takes one
std::atomic<int> g_software{-1};

bool SoftwareDriver() {
  const int known = g_software.load(std::memory_order_relaxed);
  if (known >= 0) return known > 0;
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer) return true;  // not answered yet: guard all the same
  const std::string_view name = renderer;
  const bool software = name.find("llvmpipe") != name.npos || name.find("softpipe") != name.npos ||
                        name.find("swrast") != name.npos;
  g_software.store(software ? 1 : 0, std::memory_order_relaxed);
  return software;
}

}  // namespace

CDriverTurn::CDriverTurn() {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT || !SoftwareDriver()) return;
  std::unique_lock lock(g_turn, std::defer_lock);
  if (lock.try_lock_for(kLongestWait)) m_lock = std::move(lock);
}

void CDriverTurn::Complete() {
  if (!Held()) return;
  // The rasterizer threads give the turn's work back as they complete it; the next turn's maps
  // must not meet it half given back.
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) glFinish();
  m_lock.unlock();
}

}  // namespace kesto::render
