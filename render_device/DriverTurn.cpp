#include "render_device/DriverTurn.h"

#include <EGL/egl.h>
#include <GL/gl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace kesto::render {
namespace {

// Whose turn it is, and how deep: a turn's drawing may reach another that takes one on the same thread.
// (A timed recursive mutex would do, but its timed lock is not seen by the thread sanitizer.)
std::mutex g_lock;
std::condition_variable g_given;
std::thread::id g_owner;
int g_depth = 0;

bool Take() {
  std::unique_lock lock(g_lock);
  const std::thread::id me = std::this_thread::get_id();
  if (g_depth > 0 && g_owner == me) {
    ++g_depth;
    return true;
  }
  if (!g_given.wait_for(lock, CDriverTurn::kLongestWait, [] { return g_depth == 0; })) return false;
  g_owner = me;
  g_depth = 1;
  return true;
}

void Give() {
  {
    std::lock_guard lock(g_lock);
    if (--g_depth > 0) return;
    g_owner = std::thread::id();
  }
  g_given.notify_one();
}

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
  m_held = Take();
}

void CDriverTurn::Complete() {
  if (!m_held) return;
  // The rasterizer threads give the turn's work back as they complete it; the next turn's maps
  // must not meet it half given back.
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) glFinish();
  m_held = false;
  Give();
}

}  // namespace kesto::render
