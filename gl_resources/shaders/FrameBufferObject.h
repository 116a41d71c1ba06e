#pragma once
// One off-screen frame buffer object: a colour target (a renderbuffer, possibly multisampled, or a
// texture), an optional depth or packed depth-stencil renderbuffer and an optional colour texture that
// other passes sample. Every instance shares the "Remove Alpha Premult" program, which turns
// premultiplied colour back into straight colour while the texture is drawn.

#include <cstdint>

#include "platform/WinTypes.h"
#include "gl_resources/contexts/Context.h"

class CGLContext;
class CGLSLProgram;

// Creation flags; of the depth flags the lowest set bit wins, of the stencil flags too.
enum FrameBufferFlags : int {
  kFboDepth16 = 0x001,
  kFboDepth24 = 0x002,
  kFboDepth32 = 0x004,
  kFboStencil1 = 0x008,
  kFboStencil4 = 0x010,
  kFboStencil8 = 0x020,
  kFboStencil16 = 0x040,
  kFboRectangle = 0x080,
  kFboColorTexture = 0x100,
  kFboSamples2 = 0x200,
  kFboSamples4 = 0x400,
  kFboSamples8 = 0x800,
};

class CFrameBufferObject {
public:
  CFrameBufferObject();
  // Deletes the GL objects; the last instance also deletes the shared program.
  virtual ~CFrameBufferObject();
  CFrameBufferObject(const CFrameBufferObject&) = delete;
  CFrameBufferObject& operator=(const CFrameBufferObject&) = delete;

  // Note the order: height first. False without frame-buffer support or with a side not above 0
  // (the object is left as it was), or when the result is incomplete.
  bool Create(int height, int width, int flags, bool renderToTexture);
  bool Create(const SIZE& size, int flags, bool renderToTexture) {
    return Create(int(size.cy), int(size.cx), flags, renderToTexture);
  }
  void Destroy();
  // Binds unless this frame buffer is already the bound one; Unbind binds frame buffer 0.
  void Bind();
  void Unbind();
  // `view` null: the canvas view's context, else the context current on the thread.
  bool CreateColorTexture(CGLContext* view);
  void BindTexture();
  void DisableTexture();
  bool HasSize(const VideoResolution& raster) const;
  bool HasSize(const SIZE& size) const { return size.cx == m_width && size.cy == m_height; }
  bool HasDepthFormat(int flags) const { return m_depthFormat == DepthFormatOf(flags); }
  bool UseRemovePremult(bool use);

  // The depth storage the flags ask for: the lowest depth bit's format, 0 without one.
  static unsigned DepthFormatOf(int flags);
  // How many samples the colour storage gets for the flags and the hardware's maximum (0: none).
  static int SampleCountFor(int flags, int maxSamples);
  static CGLSLProgram* SharedProgram();
  static int LiveInstances();

  unsigned GetTextureTarget() const { return m_textureTarget; }
  unsigned GetDepthFormat() const { return m_depthFormat; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  unsigned GetFramebuffer() const { return m_framebuffer; }
  unsigned GetColorRenderbuffer() const { return m_colorBuffer; }
  unsigned GetDepthRenderbuffer() const { return m_depthBuffer; }
  unsigned GetPackedRenderbuffer() const { return m_packedBuffer; }
  unsigned GetColorTexture() const { return m_colorTexture; }
  unsigned GetSavedBinding() const { return m_savedBinding; }
  bool IsValid() const { return m_framebuffer != 0; }

private:
  void AttachColor(bool renderToTexture, int samples, int maxAttachments);
  void AttachDepth(int flags, bool multisampled, int samples);

  unsigned m_textureTarget;
  unsigned m_depthFormat = 0;
  int m_width = 0;
  int m_height = 0;
  unsigned m_framebuffer = 0;
  unsigned m_colorBuffer = 0;
  unsigned m_depthBuffer = 0;
  unsigned m_packedBuffer = 0;
  unsigned m_colorTexture = 0;
  unsigned m_savedBinding = 0;
};

// Divides x, y, z by the length unless the length is exactly 0 or 1.
void NormalizeUnlessUnit(float vector[3]);
// (x/w, y/w, z/w); (x, y, z) when w is 0 or exactly 1.
void HomogeneousDivide(const float xyzw[4], float out[3]);
// The component of (x, y, z) along the direction (dx, dy, dz).
void ProjectOntoDirection(float x, float y, float z, float dx, float dy, float dz, float out[3]);
