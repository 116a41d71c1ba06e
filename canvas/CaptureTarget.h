#pragma once
// The off-screen frame-buffer object into which the canvas is captured: one colour texture (RGBA) and,
// when asked, a depth buffer of 16, 24 or 32 bits. Its GL objects are made and deleted on the thread
// whose context is current, with that context current; the canvas deletes it only with its own
// context current.

#include <cstdint>

#include "platform/WinTypes.h"

namespace kesto {

// Depth flags of Create: 0 no depth buffer.
enum CaptureDepth : int32_t {
  kCaptureDepth16 = 1,
  kCaptureDepth24 = 2,
  kCaptureDepth32 = 4,
};

class CFrameBufferObject {
public:
  CFrameBufferObject() = default;
  // Releases the GL objects; a context of the share group that made them must be current.
  ~CFrameBufferObject();
  CFrameBufferObject(const CFrameBufferObject&) = delete;
  CFrameBufferObject& operator=(const CFrameBufferObject&) = delete;

  // Makes the frame-buffer object of that size with the calling thread's context current; false leaves
  // the object unusable (and owning nothing).
  bool Create(SIZE size, int32_t depthFlags, int32_t options);
  // Binds the object unless it is bound; Unbind binds frame buffer 0 again.
  bool Bind();
  void Unbind();
  bool IsBound() const { return m_bound; }

  bool MatchesSize(SIZE size) const { return size.cx == m_width && size.cy == m_height; }
  // True when the depth buffer has the internal format the flags name.
  bool HasDepthFormat(int32_t depthFlags) const;
  bool IsValid() const { return m_framebuffer != 0; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  uint32_t GetColourTexture() const { return m_colour; }

  // The GL internal format of a depth flag (0 when the flags name none).
  static uint32_t DepthFormatOf(int32_t depthFlags);

private:
  void Release();

  uint32_t m_framebuffer = 0;
  uint32_t m_colour = 0;
  uint32_t m_depth = 0;
  uint32_t m_depthFormat = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_bound = false;
};

}  // namespace kesto
