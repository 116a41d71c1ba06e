#pragma once
// An off-screen target with RGBA8 colour and a depth-and-stencil buffer: what a channel draws its frames
// into (read as the output wants them, nothing converted or swapped) and what a cut transition renders a
// scene into (its colour a texture, to be drawn from). Made, bound and deleted on the thread whose context is current;
// binding remembers the target bound before.

#include <cstdint>

namespace kesto {

class CFrameTarget {
public:
  CFrameTarget() = default;
  ~CFrameTarget();
  CFrameTarget(const CFrameTarget&) = delete;
  CFrameTarget& operator=(const CFrameTarget&) = delete;
  // Colour that is only drawn and read stays a renderbuffer; colour drawn from again is a texture.
  enum class EColour { Texture, Renderbuffer };
  bool Create(int32_t width, int32_t height, EColour colour = EColour::Texture);
  bool Bind();
  void Unbind();
  bool Matches(int32_t width, int32_t height) const { return m_width == width && m_height == height; }
  uint32_t Texture() const { return m_colourIsTexture ? m_colour : 0; }
  bool IsValid() const { return m_framebuffer != 0; }
  // Frame buffers are not shared between contexts: the target serves only the context it was made in.
  bool MadeIn(void* context) const { return m_context == context; }
  // Forgets the GL objects without deleting them (their context is gone).
  void Abandon();

private:
  void AttachColourTexture(int32_t width, int32_t height);
  void AttachColourRenderbuffer(int32_t width, int32_t height);
  void Release();
  uint32_t m_framebuffer = 0, m_colour = 0, m_depth = 0;
  int32_t m_previous = 0;
  void* m_context = nullptr;  // the context the objects were made in
  int32_t m_width = 0, m_height = 0;
  bool m_bound = false;
  bool m_colourIsTexture = false;
};

}  // namespace kesto
