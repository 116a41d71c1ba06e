/*
 * Runs device calls on a WGL context. A typical method first calls the CGL method of the same
 * name, which writes the log line, then the WGL or GL function, then TimeLog under that name, so
 * the timing line follows the work. The result handed back is the platform's; the base's own
 * answer is dropped. Context switches meet in Switch, which also resets what the thread remembers
 * about its context, while deletion frees the context's record as well. Newer GL functions are
 * looked up through Entry, so their effect depends on which context is current.
 */
#include "render_device/WinGL.h"

#include "render_device/DrawnArea.h"
#include "render_device/FramePuts.h"

#include <EGL/egl.h>

#include <algorithm>

#include "platform/Wgl.h"
#include "render_device/FontLists.h"
#include "render_device/GLCmdList.h"
#include "render_device/GLMatrix.h"
#include "render_device/ThreadDeviceState.h"

namespace {

kesto::HGLRC Rc(void* ctx) { return static_cast<kesto::HGLRC>(ctx); }

// Gives wglGetProcAddress the signature the extension map wants. A function pointer does not
// convert to void* by static_cast, hence the reinterpret_cast.
void* ResolveWgl(const char* name) { return reinterpret_cast<void*>(kesto::wglGetProcAddress(name)); }

}  // namespace

// The resolver is set through a static function, not on one map, so constructing a device replaces
// a resolver that was set earlier.
CWinGL::CWinGL() { CGLExtensionMap::SetWglResolver(&ResolveWgl); }

void* CWinGL::CurrentContext() {
  // WGL is asked first; EGL gets its turn only when WGL reports no current context.
  if (kesto::HGLRC context = kesto::wglGetCurrentContext()) return context;
  EGLContext context = eglGetCurrentContext();
  // EGL's "no context" value is turned into a null pointer, so callers have a single value to
  // test.
  return context == EGL_NO_CONTEXT ? nullptr : context;
}

// ---- contexts ----

void* CWinGL::CreateContext(int count, void** devices) {
  CGL::CreateContext(count, devices);
  // Only devices[0] is used: a count of 2 still creates one context. A count of zero or less, or a
  // null array, gives null without reaching WGL, though the request has been logged by then.
  void* context = count > 0 && devices ? kesto::wglCreateContext(devices[0]) : nullptr;
  TimeLog("CreateContext");
  return context;
}

bool CWinGL::DeleteContext(void* ctx) {
  CGL::DeleteContext(ctx);
  // The answer is kept in a local because the clean-up below has to run before returning, whether
  // or not the deletion worked.
  const bool deleted = kesto::wglDeleteContext(Rc(ctx));
  // The record goes whatever WGL says: a handle handed out again starts afresh.
  ContextMap().FreeContext(ctx);
  // Comes after the record is freed, so that the thread does not hold on to what it remembered of
  // the deleted context.
  kesto::render::ForgetThreadContext();
  TimeLog("DeleteContext");
  return deleted;
}

// With nothing current, a null context and a null drawable match too, so releasing twice reaches
// WGL once.
bool CWinGL::AlreadyCurrent(void* ctx, void* dc) {
  // The same context on another drawable is a real switch.
  return CurrentContext() == ctx && kesto::wglGetCurrentDC() == dc;
}

// The base method is called by its qualified name; a plain MakeCurrent would dispatch to the
// override and come back here.
bool CWinGL::Switch(void* ctx, void* dc, _ContextType type) {
  CGL::MakeCurrent(ctx, dc);
  const bool ok = kesto::wglMakeCurrent(dc, Rc(ctx));
  // Success or not, the thread's current context may have changed (a failed call releases it).
  kesto::render::ForgetThreadContext();
  TimeLog("MakeCurrent");
  // Written after the forget, which would otherwise come between the new type and its use. After a
  // failed switch the type is not set here.
  if (ok) kesto::render::CurrentThreadState().type = type;
  return ok;
}

bool CWinGL::MakeCurrent(void* ctx, void* dc) {
  // A repeated call ends here: no log or timing line is written and the recorded type stays as it
  // was.
  if (AlreadyCurrent(ctx, dc)) return true;
  return Switch(ctx, dc, kWindowDevice);
}

bool CPBufGL::MakeCurrent(void* ctx, void* dc) {
  if (AlreadyCurrent(ctx, dc)) return true;
  return Switch(ctx, dc, kPBufferDevice);
}

// Without the AlreadyCurrent test, repeating the same pair also sets the thread's type again.
bool CDVIGL::MakeCurrent(void* ctx, void* dc) { return Switch(ctx, dc, kDVIDevice); }

// The logged and timed form of CurrentContext. AlreadyCurrent uses the quiet one, so its check
// adds no lines to the log.
void* CWinGL::GetCurrentContext() {
  CGL::GetCurrentContext();
  void* context = CurrentContext();
  TimeLog("GetCurrentContext");
  return context;
}

void* CWinGL::GetCurrentDevice() {
  CGL::GetCurrentDevice();
  // Only WGL is asked; there is no EGL fallback here as there is for the context.
  void* dc = kesto::wglGetCurrentDC();
  TimeLog("GetCurrentDevice");
  return dc;
}

bool CWinGL::ShareLists(void* first, void* second) {
  CGL::ShareLists(first, second);
  const bool shared = kesto::wglShareLists(Rc(first), Rc(second));
  TimeLog("ShareLists");
  return shared;
}

bool CWinGL::SwapBuffers(void* dc) {
  CGL::SwapBuffers(dc);
  // The kesto:: prefix is needed: inside the class, the bare name would find this member.
  const bool swapped = kesto::SwapBuffers(dc);
  TimeLog("SwapBuffers");
  return swapped;
}

// ---- pixel formats ----

bool CWinGL::DescribeCurrentFormat(void* dc, void* descriptor) {
  // The descriptor arrives untyped and must point to a PIXELFORMATDESCRIPTOR, since its size is
  // taken from that type.
  auto* pfd = static_cast<kesto::PIXELFORMATDESCRIPTOR*>(descriptor);
  const int format = kesto::GetPixelFormat(dc);
  // A format of 0 means none is set, and the && then skips the describe call, leaving the
  // descriptor unwritten. Callers must test the result before reading a field.
  return format > 0 && kesto::DescribePixelFormat(dc, format, sizeof *pfd, pfd) > 0;
}

int CWinGL::BitCount(void* dc) {
  if (!dc) return 0;
  kesto::PIXELFORMATDESCRIPTOR pfd;
  if (!DescribeCurrentFormat(dc, &pfd)) return 0;
  // Colour and alpha bits are added and capped at 32: 24 + 8 gives 32, 24 + 0 gives 24, and 32 + 8
  // gives 32 rather than 40.
  return std::min(32, int(pfd.cColorBits) + int(pfd.cAlphaBits));
}

bool CWinGL::AlphaSupported(void* dc) {
  if (!dc) return false;
  kesto::PIXELFORMATDESCRIPTOR pfd;
  // The order matters: pfd is uninitialised until DescribeCurrentFormat succeeds.
  return DescribeCurrentFormat(dc, &pfd) && pfd.cAlphaBits > 0;
}

bool CPBufGL::AlphaSupported(void* dc) {
  // A null device context counts as having alpha here, the opposite of the window device's answer.
  if (!dc) return true;
  kesto::PIXELFORMATDESCRIPTOR pfd;
  // 0 alpha bits with 32 colour bits gives true; 0 with 24 gives false.
  return DescribeCurrentFormat(dc, &pfd) && (pfd.cAlphaBits > 0 || pfd.cColorBits == 32);
}

// ---- eye-space origin and multipass ----

void CWinGL::Origin(float* x, float* y, float* z) {
  CGL::Origin(x, y, z);
  // Zeroed first, so the origin comes out as (0, 0, 0) if the query writes nothing.
  GLdouble values[16] = {};
  GetDoublev(GL_MODELVIEW_MATRIX, values);
  GLMatrix modelview;
  // OpenGL returns matrices column by column, so row r of column c sits at values[c * 4 + r]. The
  // translation, which is where the model origin lands in eye space, is column 3: elements 12, 13
  // and 14. After an identity and a translate by (5, 0, -10) these hold 5, 0 and -10.
  for (size_t c = 0; c < 4; ++c)
    for (size_t r = 0; r < 4; ++r) modelview(r, c) = values[c * 4 + r];
  // Each out-pointer may be null and is then skipped.
  if (x) *x = float(modelview(0, 3));
  if (y) *y = float(modelview(1, 3));
  if (z) *z = float(modelview(2, 3));
  TimeLog("Origin");
}

// Switches command recording for a context by giving its record a list or taking it away. The list
// belongs to the record, so the setting goes with the context and not with the device object.
void CWinGL::Multipass(bool on) {
  CContextData* record = ContextData();
  if (!record) return;
  CGLCmdList* list = record->CommandList();
  if (!on) {
    // Deleting a null list does nothing, so switching off twice is harmless. The record's pointer
    // is cleared next, or it would go on naming the deleted list.
    delete list;
    record->CommandList(nullptr);
    return;
  }
  // An existing list is kept, so switching on again does not lose the calls recorded so far.
  if (!list) record->CommandList(new CGLCmdList);
}

// ---- fonts ----

bool CWinGL::UseFontBitmaps(void* dc, unsigned long first, unsigned long count, unsigned long listBase) {
  CGL::UseFontBitmaps(dc, first, count, listBase);
  // Fully qualified, because the bare name would find this member instead of the function that
  // builds the lists.
  const bool built = kesto::render::UseFontBitmaps(dc, first, count, listBase);
  TimeLog("UseFontBitmaps");
  return built;
}

bool CWinGL::UseFontOutlines(void* dc, unsigned long first, unsigned long count, unsigned long listBase,
                             float deviation, float extrusion, int format, _GLYPHMETRICSFLOAT* metrics) {
  CGL::UseFontOutlines(dc, first, count, listBase, deviation, extrusion, format, metrics);
  const bool built =
      kesto::render::UseFontOutlines(dc, first, count, listBase, deviation, extrusion, format, metrics);
  TimeLog("UseFontOutlines");
  return built;
}

// ---- vertex arrays: plain core calls ----

void CWinGL::VertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  // Forward gets the base call and the GL call as two closures. Both capture the parameters by
  // reference, so they must run before this method returns. GL itself keeps only the pointer:
  // without a bound buffer, the array must stay valid until the draw calls that read it.
  Forward("VertexPointer", [&] { CGL::VertexPointer(size, type, stride, pointer); },
          [&] { ::glVertexPointer(size, type, stride, pointer); });
}
void CWinGL::NormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer) {
  Forward("NormalPointer", [&] { CGL::NormalPointer(type, stride, pointer); },
          [&] { ::glNormalPointer(type, stride, pointer); });
}
void CWinGL::ColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  Forward("ColorPointer", [&] { CGL::ColorPointer(size, type, stride, pointer); },
          [&] { ::glColorPointer(size, type, stride, pointer); });
}
void CWinGL::TexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  Forward("TexCoordPointer", [&] { CGL::TexCoordPointer(size, type, stride, pointer); },
          [&] { ::glTexCoordPointer(size, type, stride, pointer); });
}
void CWinGL::EdgeFlagPointer(GLsizei stride, const GLvoid* pointer) {
  Forward("EdgeFlagPointer", [&] { CGL::EdgeFlagPointer(stride, pointer); },
          [&] { ::glEdgeFlagPointer(stride, pointer); });
}
void CWinGL::EdgeFlag(GLboolean flag) {
  Forward("EdgeFlag", [&] { CGL::EdgeFlag(flag); }, [&] { ::glEdgeFlag(flag); });
}
void CWinGL::EnableClientState(GLenum array) {
  Forward("EnableClientState", [&] { CGL::EnableClientState(array); }, [&] { ::glEnableClientState(array); });
}
void CWinGL::DisableClientState(GLenum array) {
  Forward("DisableClientState", [&] { CGL::DisableClientState(array); }, [&] { ::glDisableClientState(array); });
}
void CWinGL::ArrayElement(GLint i) {
  // A clear that was put off has to be carried out before the new geometry, or it would wipe it
  // afterwards.
  kesto::render::MakeDeferredClear();
  if (!InBegin()) kesto::render::NoteDrawing();  // between Begin and End it was noted there
  Forward("ArrayElement", [&] { CGL::ArrayElement(i); }, [&] { ::glArrayElement(i); });
}
void CWinGL::DrawArrays(GLenum mode, GLint first, GLsizei count) {
  kesto::render::MakeDeferredClear();
  // Noted without the InBegin test of ArrayElement, since GL does not allow glDrawArrays between
  // glBegin and glEnd.
  kesto::render::NoteDrawing();
  Forward("DrawArrays", [&] { CGL::DrawArrays(mode, first, count); }, [&] { ::glDrawArrays(mode, first, count); });
}
void CWinGL::DrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  kesto::render::MakeDeferredClear();
  kesto::render::NoteDrawing();
  Forward("DrawElements", [&] { CGL::DrawElements(mode, count, type, indices); },
          [&] { ::glDrawElements(mode, count, type, indices); });
}
void CWinGL::TexCoordf(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
  Forward("TexCoordf", [&] { CGL::TexCoordf(s, t, r, q); }, [&] { ::glTexCoord4f(s, t, r, q); });
}
void CWinGL::Vertexf(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  // No deferred clear or drawing note here: a vertex counts only between Begin and End, and Begin
  // is where drawing is noted.
  Forward("Vertexf", [&] { CGL::Vertexf(x, y, z, w); }, [&] { ::glVertex4f(x, y, z, w); });
}
void CWinGL::Normalf(GLfloat x, GLfloat y, GLfloat z) {
  Forward("Normalf", [&] { CGL::Normalf(x, y, z); }, [&] { ::glNormal3f(x, y, z); });
}

// ---- calls through extension entry points; a missing one falls back silently ----

void CWinGL::BlendEquation(GLenum mode) {
  CGL::BlendEquation(mode);
  if (auto fn = Entry<void (*)(GLenum)>("GL_EXT_blend_minmax", "glBlendEquationEXT")) fn(mode);
  TimeLog("BlendEquation");
}

void CWinGL::BlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
  CGL::BlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
  using Fn = void (*)(GLenum, GLenum, GLenum, GLenum);
  // Without the extension the colour factors serve for alpha too and the two alpha factors are
  // dropped. The fallback uses this device's own BlendFunc, not the bare GL function.
  if (auto fn = Entry<Fn>("GL_EXT_blend_func_separate", "glBlendFuncSeparateEXT"))
    fn(srcRGB, dstRGB, srcAlpha, dstAlpha);
  else
    BlendFunc(srcRGB, dstRGB);
  TimeLog("BlendFuncSeparate");
}

void CWinGL::SecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  CGL::SecondaryColorPointer(size, type, stride, pointer);
  using Fn = void (*)(GLint, GLenum, GLsizei, const GLvoid*);
  // Entry casts the address to Fn unchecked, so the alias must match the driver function's
  // parameters exactly.
  if (auto fn = Entry<Fn>("GL_EXT_secondary_color", "glSecondaryColorPointerEXT")) fn(size, type, stride, pointer);
  TimeLog("SecondaryColorPointer");
}

void CWinGL::SecondaryColorf(GLfloat r, GLfloat g, GLfloat b) {
  CGL::SecondaryColorf(r, g, b);
  using Fn = void (*)(GLfloat, GLfloat, GLfloat);
  if (auto fn = Entry<Fn>("GL_EXT_secondary_color", "glSecondaryColor3fEXT")) fn(r, g, b);
  TimeLog("SecondaryColorf");
}

void CWinGL::FogCoordPointer(GLenum type, GLsizei stride, const GLvoid* pointer) {
  CGL::FogCoordPointer(type, stride, pointer);
  using Fn = void (*)(GLenum, GLsizei, const GLvoid*);
  if (auto fn = Entry<Fn>("GL_EXT_fog_coord", "glFogCoordPointerEXT")) fn(type, stride, pointer);
  TimeLog("FogCoordPointer");
}

void CWinGL::MultiTexCoordf(GLenum unit, GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
  CGL::MultiTexCoordf(unit, s, t, r, q);
  using Fn = void (*)(GLenum, GLfloat, GLfloat, GLfloat, GLfloat);
  if (auto fn = Entry<Fn>("GL_ARB_multitexture", "glMultiTexCoord4fARB")) fn(unit, s, t, r, q);
  TimeLog("MultiTexCoordf");
}

void CWinGL::ClientActiveTexture(GLenum texture) {
  CGL::ClientActiveTexture(texture);
  // Selects the texture unit that later TexCoordPointer and texture-coordinate client-state calls
  // apply to, so it must come before them.
  if (auto fn = Entry<void (*)(GLenum)>("GL_ARB_multitexture", "glClientActiveTextureARB")) fn(texture);
  TimeLog("ClientActiveTexture");
}

void CWinGL::MultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount) {
  // The clear and the drawing note come before the entry point is looked up, so they take place
  // even when the extension is missing and nothing gets drawn.
  kesto::render::MakeDeferredClear();
  kesto::render::NoteDrawing();
  CGL::MultiDrawArrays(mode, first, count, primcount);
  using Fn = void (*)(GLenum, const GLint*, const GLsizei*, GLsizei);
  if (auto fn = Entry<Fn>("GL_EXT_multi_draw_arrays", "glMultiDrawArraysEXT")) fn(mode, first, count, primcount);
  TimeLog("MultiDrawArrays");
}

void CWinGL::MultiDrawElements(GLenum mode, const GLsizei* count, GLenum type, const GLvoid* const* indices,
                               GLsizei primcount) {
  kesto::render::MakeDeferredClear();
  kesto::render::NoteDrawing();
  CGL::MultiDrawElements(mode, count, type, indices, primcount);
  using Fn = void (*)(GLenum, const GLsizei*, GLenum, const GLvoid* const*, GLsizei);
  if (auto fn = Entry<Fn>("GL_EXT_multi_draw_arrays", "glMultiDrawElementsEXT"))
    fn(mode, count, type, indices, primcount);
  TimeLog("MultiDrawElements");
}

void CWinGL::GenBuffers(GLsizei n, GLuint* buffers) {
  CGL::GenBuffers(n, buffers);
  // Without the extension no driver call fills the array, so callers should not count on fresh
  // names in it.
  if (auto fn = Entry<void (*)(GLsizei, GLuint*)>("GL_ARB_vertex_buffer_object", "glGenBuffersARB")) fn(n, buffers);
  TimeLog("GenBuffers");
}

void CWinGL::DeleteBuffers(GLsizei n, const GLuint* buffers) {
  CGL::DeleteBuffers(n, buffers);
  using Fn = void (*)(GLsizei, const GLuint*);
  if (auto fn = Entry<Fn>("GL_ARB_vertex_buffer_object", "glDeleteBuffersARB")) fn(n, buffers);
  TimeLog("DeleteBuffers");
}

void CWinGL::BindBuffer(GLenum target, GLuint buffer) {
  CGL::BindBuffer(target, buffer);
  if (auto fn = Entry<void (*)(GLenum, GLuint)>("GL_ARB_vertex_buffer_object", "glBindBufferARB")) fn(target, buffer);
  TimeLog("BindBuffer");
}

void CWinGL::BufferData(GLenum target, GLsizeiptr size, const GLvoid* data, GLenum usage) {
  CGL::BufferData(target, size, data, usage);
  using Fn = void (*)(GLenum, GLsizeiptr, const GLvoid*, GLenum);
  if (auto fn = Entry<Fn>("GL_ARB_vertex_buffer_object", "glBufferDataARB")) fn(target, size, data, usage);
  TimeLog("BufferData");
}

GLvoid* CWinGL::MapBuffer(GLenum target, GLenum access) {
  CGL::MapBuffer(target, access);
  GLvoid* mapped = nullptr;
  using Fn = GLvoid* (*)(GLenum, GLenum);
  // Null means either that the entry point is missing or that the driver could not map the buffer;
  // test it before writing.
  if (auto fn = Entry<Fn>("GL_ARB_vertex_buffer_object", "glMapBufferARB")) mapped = fn(target, access);
  TimeLog("MapBuffer");
  return mapped;
}

GLboolean CWinGL::UnmapBuffer(GLenum target) {
  CGL::UnmapBuffer(target);
  // GL_FALSE stands for a missing entry point as well as for the driver reporting that the
  // buffer's contents were lost or the unmap failed.
  GLboolean unmapped = GL_FALSE;
  if (auto fn = Entry<GLboolean (*)(GLenum)>("GL_ARB_vertex_buffer_object", "glUnmapBufferARB"))
    unmapped = fn(target) ? GL_TRUE : GL_FALSE;
  TimeLog("UnmapBuffer");
  return unmapped;
}
