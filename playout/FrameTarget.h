#pragma once
// The frame-buffer object a channel's frames are drawn into and read from: RGBA8 colour (read as the
// output wants it, nothing converted or swapped) with its own depth and stencil. Made on the context
// current when first bound, and again when the size changes.

#include <cstdint>

namespace kesto {

class CFrameTarget {
public:
  // Binds the target for drawing and reading; false (the surface stays bound) where it cannot be made.
  bool Bind(int32_t width, int32_t height);
  // Binds what was bound before Bind.
  void Unbind();
  bool Bound() const { return m_bound; }
  // Deletes the target; its context must be current.
  void Release();
  // Forgets the target without touching the device (its context is going away).
  void Forget();

private:
  bool Make(int32_t width, int32_t height);

  uint32_t m_framebuffer = 0;
  uint32_t m_colour = 0;
  uint32_t m_depthStencil = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_previous = 0;
  void* m_context = nullptr;  // the context it was made on
  bool m_bound = false;
  bool m_failed = false;
};

}  // namespace kesto
