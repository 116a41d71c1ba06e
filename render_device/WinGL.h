#pragma once
// The host devices for WGL rendering contexts: the window device, and its off-screen (pbuffer) and DVI
// output variants. They create, share, switch and delete contexts, swap buffers, answer pixel-format
// questions, build font display lists and reach the newer GL calls through extension entry points.
// Context and device-context handles pass through untyped; the devices never own them.

#include "render_device/HostGL.h"

class CWinGL : public CHostGL {
public:
  CWinGL();

  // The context current on the calling thread: the WGL one, else (for contexts made current outside
  // the WGL layer, such as a toolkit's or the headless test context) the EGL one.
  void* CurrentContext() override;

  void* CreateContext(int count, void** devices) override;
  bool DeleteContext(void* ctx) override;
  bool MakeCurrent(void* ctx, void* dc) override;
  void* GetCurrentContext() override;
  void* GetCurrentDevice() override;
  bool ShareLists(void* first, void* second) override;
  bool SwapBuffers(void* dc) override;
  int BitCount(void* dc) override;
  bool AlphaSupported(void* dc) override;
  void Origin(float* x, float* y, float* z) override;
  void Multipass(bool on) override;
  bool UseFontBitmaps(void* dc, unsigned long first, unsigned long count, unsigned long listBase) override;
  bool UseFontOutlines(void* dc, unsigned long first, unsigned long count, unsigned long listBase, float deviation,
                       float extrusion, int format, _GLYPHMETRICSFLOAT* metrics) override;

  void VertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) override;
  void NormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer) override;
  void ColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) override;
  void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) override;
  void EdgeFlagPointer(GLsizei stride, const GLvoid* pointer) override;
  void EdgeFlag(GLboolean flag) override;
  void EnableClientState(GLenum array) override;
  void DisableClientState(GLenum array) override;
  void ArrayElement(GLint i) override;
  void DrawArrays(GLenum mode, GLint first, GLsizei count) override;
  void DrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) override;
  void TexCoordf(GLfloat s, GLfloat t, GLfloat r, GLfloat q) override;
  void Vertexf(GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
  void Normalf(GLfloat x, GLfloat y, GLfloat z) override;

  void BlendEquation(GLenum mode) override;
  void BlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) override;
  void SecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) override;
  void SecondaryColorf(GLfloat r, GLfloat g, GLfloat b) override;
  void FogCoordPointer(GLenum type, GLsizei stride, const GLvoid* pointer) override;
  void MultiTexCoordf(GLenum unit, GLfloat s, GLfloat t, GLfloat r, GLfloat q) override;
  void ClientActiveTexture(GLenum texture) override;
  void MultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount) override;
  void MultiDrawElements(GLenum mode, const GLsizei* count, GLenum type, const GLvoid* const* indices,
                         GLsizei primcount) override;
  void GenBuffers(GLsizei n, GLuint* buffers) override;
  void DeleteBuffers(GLsizei n, const GLuint* buffers) override;
  void BindBuffer(GLenum target, GLuint buffer) override;
  void BufferData(GLenum target, GLsizeiptr size, const GLvoid* data, GLenum usage) override;
  GLvoid* MapBuffer(GLenum target, GLenum access) override;
  GLboolean UnmapBuffer(GLenum target) override;

protected:
  // True when the thread already has this context current on this drawable: nothing to do.
  bool AlreadyCurrent(void* ctx, void* dc);
  // The real switch: log line, the WGL call, timing line; on success the thread works in `type`.
  bool Switch(void* ctx, void* dc, _ContextType type);
  // The pixel format set on a device context; false when it has none.
  static bool DescribeCurrentFormat(void* dc, void* descriptor);

private:
  // The extension's entry point, or null when the current context lacks the extension or the driver
  // the function (answers cached per context).
  template <class Fn>
  Fn Entry(const char* extension, const char* name) {
    if (!HasExtension(extension)) return nullptr;
    return reinterpret_cast<Fn>(GetFunction(name));
  }
};

// Off-screen pbuffer contexts: a make-current records the pbuffer type, and a pbuffer without alpha
// bits but with 32 colour bits still counts as having alpha.
class CPBufGL : public CWinGL {
public:
  bool MakeCurrent(void* ctx, void* dc) override;
  bool AlphaSupported(void* dc) override;
};

// The DVI output's contexts: every make-current reaches WGL and records the DVI type.
class CDVIGL : public CWinGL {
public:
  bool MakeCurrent(void* ctx, void* dc) override;
};
