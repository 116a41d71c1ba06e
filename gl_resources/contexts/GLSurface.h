#pragma once
// The drawing surfaces of a view's window context, shared by every OpenGL view (the canvas views, the
// key-frame graph). A view draws either into a native X window of its widget (presented by swapping
// buffers) or, where the platform gives no native window (the off-screen Qt platform, tests), into an
// off-screen pbuffer whose pixels the widget shows as an image.
//
// A surface hands out the device context (platform/Wgl) the view's window context is made on; the
// context itself is made current and released by the view.

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

// One presented frame: RGBA bytes, top row first.
struct SurfaceImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
  bool IsEmpty() const { return width <= 0 || height <= 0; }
};

class ICanvasSurface {
public:
  virtual ~ICanvasSurface() = default;
  virtual bool IsWindowSurface() const = 0;
  // The device context the window context is made on (one per surface; null when it cannot be made).
  virtual void* AcquireDC() = 0;
  virtual void ReleaseDC(void* dc) = 0;
  // The size the view draws at.
  virtual SIZE Size() const = 0;
  virtual void Resize(int32_t width, int32_t height) = 0;
  // Called with the view's context current after it swapped its buffers.
  virtual void Present() = 0;
  // The surface's current pixels, read with its context current; empty when nothing can be read.
  SurfaceImage ReadPixels() const;
};

// An off-screen surface: a pbuffer as large as the largest view it will show (its capacity), drawn at
// its lower left corner. Present keeps a copy of the drawn pixels for the widget to paint.
class CPbufferSurface : public ICanvasSurface {
public:
  CPbufferSurface(int32_t capacityWidth, int32_t capacityHeight);
  ~CPbufferSurface() override;

  bool IsWindowSurface() const override { return false; }
  void* AcquireDC() override;
  void ReleaseDC(void* dc) override;
  SIZE Size() const override;
  // The size is clamped to the capacity: a larger view shows its lower left part.
  void Resize(int32_t width, int32_t height) override;
  void Present() override;
  SIZE Capacity() const { return m_capacity; }
  // The last presented frame (any thread).
  SurfaceImage LatestImage() const;
  uint64_t PresentCount() const;

private:
  SIZE m_capacity;
  mutable std::mutex m_mutex;
  SIZE m_size{0, 0};
  void* m_dc = nullptr;
  SurfaceImage m_latest;
  uint64_t m_presents = 0;
};

// A native X window of an open X connection (the widget's window under the xcb platform).
class CXWindowSurface : public ICanvasSurface {
public:
  // `display` is the X connection (Display*), which stays open while the surface lives.
  CXWindowSurface(void* display, unsigned long window);
  ~CXWindowSurface() override;

  bool IsWindowSurface() const override { return true; }
  void* AcquireDC() override;
  void ReleaseDC(void* dc) override;
  SIZE Size() const override;
  void Resize(int32_t width, int32_t height) override;
  void Present() override {}  // the swap has shown the frame
  void* Display() const { return m_display; }
  unsigned long Window() const { return m_window; }

private:
  void* m_display;
  unsigned long m_window;
  mutable std::mutex m_mutex;
  SIZE m_size{0, 0};
  void* m_dc = nullptr;
};

}  // namespace kesto
