/*
 * Holds the pixel read-back and the two kinds of drawing surface. Each surface creates its device
 * context on the first AcquireDC, hands out the same one until ReleaseDC, and guards it and the
 * drawn size with its mutex. Presenting a pbuffer reads the frame back and stores it for
 * LatestImage.
 */
#include "gl_resources/contexts/GLSurface.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/Wgl.h"

namespace kesto {

SurfaceImage ICanvasSurface::ReadPixels() const {
  SurfaceImage image;
  if (!kesto::wglGetCurrentContext()) return image;
  const SIZE size = Size();
  if (size.cx <= 0 || size.cy <= 0) return image;
  image.width = size.cx;
  image.height = size.cy;
  const size_t row = size_t(size.cx) * 4;
  std::vector<uint8_t> bottomFirst(row * size_t(size.cy));
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // Rows must be packed tightly to fit the buffer: with an alignment of 8, a width of 3 would pad
  // each 12-byte row to 16. The previous value is put back afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.cx, size.cy, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  image.rgba.resize(bottomFirst.size());
  // GL delivers the bottom row first, so with a height of 3, output row 0 comes from row 2.
  for (int32_t y = 0; y < size.cy; ++y)
    std::memcpy(&image.rgba[size_t(y) * row], &bottomFirst[size_t(size.cy - 1 - y) * row], row);
  return image;
}

// ---- pbuffer ----

CPbufferSurface::CPbufferSurface(int32_t capacityWidth, int32_t capacityHeight)
    : m_capacity{std::max(1, capacityWidth), std::max(1, capacityHeight)} {}

CPbufferSurface::~CPbufferSurface() {
  if (m_dc) kesto::ReleaseDC(m_dc);
}

void* CPbufferSurface::AcquireDC() {
  std::lock_guard lock(m_mutex);
  if (!m_dc) m_dc = kesto::CreateMemoryDC(m_capacity.cx, m_capacity.cy);
  return m_dc;
}

void CPbufferSurface::ReleaseDC(void* dc) {
  std::lock_guard lock(m_mutex);
  if (!dc || dc != m_dc) return;
  kesto::ReleaseDC(m_dc);
  m_dc = nullptr;
}

SIZE CPbufferSurface::Size() const {
  std::lock_guard lock(m_mutex);
  return m_size;
}

void CPbufferSurface::Resize(int32_t width, int32_t height) {
  std::lock_guard lock(m_mutex);
  // With a capacity of 800 x 600, a request for 1000 x -5 becomes 800 x 0.
  m_size = SIZE{std::clamp(width, 0, m_capacity.cx), std::clamp(height, 0, m_capacity.cy)};
}

void CPbufferSurface::Present() {
  // Read before locking, because ReadPixels calls Size, which takes the same non-recursive mutex
  // and would deadlock.
  SurfaceImage image = ReadPixels();
  std::lock_guard lock(m_mutex);
  m_latest = std::move(image);
  ++m_presents;
}

SurfaceImage CPbufferSurface::LatestImage() const {
  std::lock_guard lock(m_mutex);
  return m_latest;
}

uint64_t CPbufferSurface::PresentCount() const {
  std::lock_guard lock(m_mutex);
  return m_presents;
}

// ---- X window ----

CXWindowSurface::CXWindowSurface(void* display, unsigned long window) : m_display(display), m_window(window) {}

CXWindowSurface::~CXWindowSurface() {
  // The device context belongs to the display connection, so it is released first.
  if (m_dc) kesto::ReleaseDC(m_dc);
  // EGL lets go of the connection once nothing of it is left; FALSE while other surfaces still use it.
  if (m_display) kesto::CloseDisplay(m_display);
}

void* CXWindowSurface::AcquireDC() {
  std::lock_guard lock(m_mutex);
  if (!m_dc) m_dc = kesto::CreateWindowDC(m_display, m_window);
  return m_dc;
}

void CXWindowSurface::ReleaseDC(void* dc) {
  std::lock_guard lock(m_mutex);
  if (!dc || dc != m_dc) return;
  kesto::ReleaseDC(m_dc);
  m_dc = nullptr;
}

SIZE CXWindowSurface::Size() const {
  std::lock_guard lock(m_mutex);
  return m_size;
}

void CXWindowSurface::Resize(int32_t width, int32_t height) {
  std::lock_guard lock(m_mutex);
  m_size = SIZE{std::max(0, width), std::max(0, height)};
}

}  // namespace kesto
