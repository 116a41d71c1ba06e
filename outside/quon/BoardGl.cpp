// The board's OpenGL entries: each draws into the calling thread's current board context. A thread
// without one reaches nothing and answers neutral values ("invalid operation" for the error query).
#include <GL/gl.h>

#include "outside/quon/QuonEmulator.h"

// Forwards a set of fixed-function OpenGL calls to the host's GL library while a board context is
// in force. Each entry first passes its own name to Record, then opens a BoardScope, and only when
// scope.Ok() holds does it fetch the host function through Real and call it with the arguments
// unchanged. No state is kept here: the context, the pending board error and the memory limit sit
// behind BoardScope, TakeBoardError and TextureFits. Some entries leave this path: glGetError asks
// the board before the host, glDrawPixels and glTexImage2D check a size before opening a scope,
// and glTexParameteri drops one parameter.
#define KQ_EXPORT extern "C" __attribute__((visibility("default")))

using quon_emulator::BoardScope;
using quon_emulator::Record;

namespace {
// Each entry finds the host function once; the board's own export of the same name is never found.
template <class Fn>
Fn Real(const char* name) {
  // The cast is unchecked. The function type comes from decltype of the entry and the address from
  // the string, so in every use both must name the same GL function; a mismatch would compile and
  // then call with the wrong signature. Callers use the result without a null test, so the name
  // must be one that RealGl can resolve.
  return reinterpret_cast<Fn>(quon_emulator::RealGl(name));
}
}  // namespace

// The pattern for entries that return nothing. Record, BoardScope and Real take the name as text
// and decltype takes it as a symbol, so an entry copied from this one needs all of them changed
// together. decltype only reads the type; a plain call to glDrawBuffer here would name this entry
// itself, not the host's function.
KQ_EXPORT void glDrawBuffer(GLenum mode) {
  // Record runs before the scope is opened, so a call made without a current context is still
  // passed to it.
  Record("glDrawBuffer");
  // The scope is declared inside the if, so it lives until the host call has returned and ends
  // with the statement. When Ok() is false the host function is not even looked up.
  if (BoardScope scope("glDrawBuffer"); scope.Ok()) Real<decltype(&glDrawBuffer)>("glDrawBuffer")(mode);
}

KQ_EXPORT void glEnable(GLenum cap) {
  Record("glEnable");
  if (BoardScope scope("glEnable"); scope.Ok()) Real<decltype(&glEnable)>("glEnable")(cap);
}

KQ_EXPORT void glDisable(GLenum cap) {
  Record("glDisable");
  if (BoardScope scope("glDisable"); scope.Ok()) Real<decltype(&glDisable)>("glDisable")(cap);
}

// The attribute stack belongs to the GL context, and each call goes to the context current at that
// moment. A push and its glPopAttrib must therefore run under the same board context, or they work
// on different stacks.
KQ_EXPORT void glPushAttrib(GLbitfield mask) {
  Record("glPushAttrib");
  if (BoardScope scope("glPushAttrib"); scope.Ok()) Real<decltype(&glPushAttrib)>("glPushAttrib")(mask);
}

KQ_EXPORT void glPopAttrib(void) {
  Record("glPopAttrib");
  if (BoardScope scope("glPopAttrib"); scope.Ok()) Real<decltype(&glPopAttrib)>("glPopAttrib")();
}

// Without a current context params is left unwritten, as in the other glGet entries that fill a
// caller's array. A caller that may run without one should set the array beforehand.
KQ_EXPORT void glGetIntegerv(GLenum pname, GLint *params) {
  Record("glGetIntegerv");
  if (BoardScope scope("glGetIntegerv"); scope.Ok()) Real<decltype(&glGetIntegerv)>("glGetIntegerv")(pname, params);
}

KQ_EXPORT void glGetBooleanv(GLenum pname, GLboolean *params) {
  Record("glGetBooleanv");
  if (BoardScope scope("glGetBooleanv"); scope.Ok()) Real<decltype(&glGetBooleanv)>("glGetBooleanv")(pname, params);
}

KQ_EXPORT void glGetFloatv(GLenum pname, GLfloat *params) {
  Record("glGetFloatv");
  if (BoardScope scope("glGetFloatv"); scope.Ok()) Real<decltype(&glGetFloatv)>("glGetFloatv")(pname, params);
}

KQ_EXPORT void glGetDoublev(GLenum pname, GLdouble *params) {
  Record("glGetDoublev");
  if (BoardScope scope("glGetDoublev"); scope.Ok()) Real<decltype(&glGetDoublev)>("glGetDoublev")(pname, params);
}

KQ_EXPORT void glHint(GLenum target, GLenum mode) {
  Record("glHint");
  if (BoardScope scope("glHint"); scope.Ok()) Real<decltype(&glHint)>("glHint")(target, mode);
}

KQ_EXPORT GLboolean glIsEnabled(GLenum cap) {
  Record("glIsEnabled");
  // The pattern for entries that return a value: the scope is a local variable, so it is still
  // alive while the return expression runs the host call.
  BoardScope scope("glIsEnabled");
  // 0 is GL_FALSE, so the caller cannot tell a disabled capability from a missing context by this
  // answer alone.
  if (!scope.Ok()) return 0;
  return Real<decltype(&glIsEnabled)>("glIsEnabled")(cap);
}

// Replaces the top of the selection name stack, so a glPushName must have come first; on an empty
// stack GL raises an error. The host ignores name calls outside selection mode.
KQ_EXPORT void glLoadName(GLuint name) {
  Record("glLoadName");
  if (BoardScope scope("glLoadName"); scope.Ok()) Real<decltype(&glLoadName)>("glLoadName")(name);
}

KQ_EXPORT void glInitNames(void) {
  Record("glInitNames");
  if (BoardScope scope("glInitNames"); scope.Ok()) Real<decltype(&glInitNames)>("glInitNames")();
}

KQ_EXPORT void glPushName(GLuint name) {
  Record("glPushName");
  if (BoardScope scope("glPushName"); scope.Ok()) Real<decltype(&glPushName)>("glPushName")(name);
}

KQ_EXPORT void glPopName(void) {
  Record("glPopName");
  if (BoardScope scope("glPopName"); scope.Ok()) Real<decltype(&glPopName)>("glPopName")();
}

KQ_EXPORT GLenum glGetError(void) {
  Record("glGetError");
  BoardScope scope("glGetError");
  // There is no context whose error flag could be read, so the answer is fixed and repeats on
  // every such call.
  if (!scope.Ok()) return GL_INVALID_OPERATION;
  // GL_NO_ERROR is 0, so only a real board error returns here. The host is not asked in that case,
  // and any error it holds stays set for a later glGetError to report.
  if (GLenum pending = quon_emulator::TakeBoardError()) return pending;
  return Real<decltype(&glGetError)>("glGetError")();
}

KQ_EXPORT const GLubyte * glGetString(GLenum name) {
  Record("glGetString");
  BoardScope scope("glGetString");
  // Null is also what GL itself returns on an error, so callers need one test for both cases. A
  // non-null result is the host's own static string and must not be freed.
  if (!scope.Ok()) return nullptr;
  return Real<decltype(&glGetString)>("glGetString")(name);
}

// The host keeps this pointer and fills the buffer later, while feedback mode is on. It must be
// set before glRenderMode(GL_FEEDBACK) and stay allocated until the mode is left.
KQ_EXPORT void glFeedbackBuffer(GLsizei size, GLenum type, GLfloat *buffer) {
  Record("glFeedbackBuffer");
  if (BoardScope scope("glFeedbackBuffer"); scope.Ok()) Real<decltype(&glFeedbackBuffer)>("glFeedbackBuffer")(size, type, buffer);
}

// The result describes the mode being left: hit records for selection, values written for
// feedback, and a negative number when the buffer was too small. Leaving GL_RENDER gives 0, the
// same as the answer without a context.
KQ_EXPORT GLint glRenderMode(GLenum mode) {
  Record("glRenderMode");
  BoardScope scope("glRenderMode");
  if (!scope.Ok()) return 0;
  return Real<decltype(&glRenderMode)>("glRenderMode")(mode);
}

// As with the feedback buffer, the host writes here after this call has returned, so the array
// must outlive selection mode.
KQ_EXPORT void glSelectBuffer(GLsizei size, GLuint *buffer) {
  Record("glSelectBuffer");
  if (BoardScope scope("glSelectBuffer"); scope.Ok()) Real<decltype(&glSelectBuffer)>("glSelectBuffer")(size, buffer);
}

// Multiplies onto the current matrix, so the transform issued last acts on a vertex first. With
// glTranslatef(10, 0, 0) followed by glScalef(2, 2, 2), x = 3 becomes 3 * 2 + 10 = 16.
KQ_EXPORT void glScalef(GLfloat x, GLfloat y, GLfloat z) {
  Record("glScalef");
  if (BoardScope scope("glScalef"); scope.Ok()) Real<decltype(&glScalef)>("glScalef")(x, y, z);
}

KQ_EXPORT void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  Record("glTranslatef");
  if (BoardScope scope("glTranslatef"); scope.Ok()) Real<decltype(&glTranslatef)>("glTranslatef")(x, y, z);
}

KQ_EXPORT void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  Record("glRotatef");
  if (BoardScope scope("glRotatef"); scope.Ok()) Real<decltype(&glRotatef)>("glRotatef")(angle, x, y, z);
}

// Every vertex, colour and texture coordinate up to glEnd opens a scope of its own. Whatever
// BoardScope does on entry and exit thus also happens inside the pair, where GL accepts only a
// small group of commands.
KQ_EXPORT void glBegin(GLenum mode) {
  Record("glBegin");
  if (BoardScope scope("glBegin"); scope.Ok()) Real<decltype(&glBegin)>("glBegin")(mode);
}

KQ_EXPORT void glEnd(void) {
  Record("glEnd");
  if (BoardScope scope("glEnd"); scope.Ok()) Real<decltype(&glEnd)>("glEnd")();
}

KQ_EXPORT void glFlush(void) {
  Record("glFlush");
  if (BoardScope scope("glFlush"); scope.Ok()) Real<decltype(&glFlush)>("glFlush")();
}

// Blocks until the host has completed all earlier commands, and the scope stays open for that
// whole wait. glFlush returns without waiting.
KQ_EXPORT void glFinish(void) {
  Record("glFinish");
  if (BoardScope scope("glFinish"); scope.Ok()) Real<decltype(&glFinish)>("glFinish")();
}

KQ_EXPORT void glBlendFunc(GLenum sfactor, GLenum dfactor) {
  Record("glBlendFunc");
  if (BoardScope scope("glBlendFunc"); scope.Ok()) Real<decltype(&glBlendFunc)>("glBlendFunc")(sfactor, dfactor);
}

// The host applies the scissor box and the colour, depth and stencil write masks to a clear, so a
// mask left off by an earlier call keeps that buffer unchanged.
KQ_EXPORT void glClear(GLbitfield mask) {
  Record("glClear");
  if (BoardScope scope("glClear"); scope.Ok()) Real<decltype(&glClear)>("glClear")(mask);
}

KQ_EXPORT void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  Record("glClearColor");
  if (BoardScope scope("glClearColor"); scope.Ok()) Real<decltype(&glClearColor)>("glClearColor")(red, green, blue, alpha);
}

KQ_EXPORT void glClearDepth(GLclampd depth) {
  Record("glClearDepth");
  if (BoardScope scope("glClearDepth"); scope.Ok()) Real<decltype(&glClearDepth)>("glClearDepth")(depth);
}

KQ_EXPORT void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  Record("glColor4f");
  if (BoardScope scope("glColor4f"); scope.Ok()) Real<decltype(&glColor4f)>("glColor4f")(red, green, blue, alpha);
}

KQ_EXPORT void glColor4fv(const GLfloat *v) {
  Record("glColor4fv");
  if (BoardScope scope("glColor4fv"); scope.Ok()) Real<decltype(&glColor4fv)>("glColor4fv")(v);
}

KQ_EXPORT void glVertex2f(GLfloat x, GLfloat y) {
  Record("glVertex2f");
  if (BoardScope scope("glVertex2f"); scope.Ok()) Real<decltype(&glVertex2f)>("glVertex2f")(x, y);
}

KQ_EXPORT void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  Record("glVertex3f");
  if (BoardScope scope("glVertex3f"); scope.Ok()) Real<decltype(&glVertex3f)>("glVertex3f")(x, y, z);
}

// The three-component form sets alpha to 1, so it also replaces an alpha left by an earlier
// glColor4f.
KQ_EXPORT void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
  Record("glColor3f");
  if (BoardScope scope("glColor3f"); scope.Ok()) Real<decltype(&glColor3f)>("glColor3f")(red, green, blue);
}

KQ_EXPORT void glFrontFace(GLenum mode) {
  Record("glFrontFace");
  if (BoardScope scope("glFrontFace"); scope.Ok()) Real<decltype(&glFrontFace)>("glFrontFace")(mode);
}

KQ_EXPORT void glColor3fv(const GLfloat *v) {
  Record("glColor3fv");
  if (BoardScope scope("glColor3fv"); scope.Ok()) Real<decltype(&glColor3fv)>("glColor3fv")(v);
}

// The host reads v during the call, so the array may be reused at once. The count is fixed by the
// entry's name: three floats here, four for glVertex4fv, two for glVertex2fv.
KQ_EXPORT void glVertex3fv(const GLfloat *v) {
  Record("glVertex3fv");
  if (BoardScope scope("glVertex3fv"); scope.Ok()) Real<decltype(&glVertex3fv)>("glVertex3fv")(v);
}

KQ_EXPORT void glVertex4fv(const GLfloat *v) {
  Record("glVertex4fv");
  if (BoardScope scope("glVertex4fv"); scope.Ok()) Real<decltype(&glVertex4fv)>("glVertex4fv")(v);
}

KQ_EXPORT void glNormal3fv(const GLfloat *v) {
  Record("glNormal3fv");
  if (BoardScope scope("glNormal3fv"); scope.Ok()) Real<decltype(&glNormal3fv)>("glNormal3fv")(v);
}

KQ_EXPORT void glLineStipple(GLint factor, GLushort pattern) {
  Record("glLineStipple");
  if (BoardScope scope("glLineStipple"); scope.Ok()) Real<decltype(&glLineStipple)>("glLineStipple")(factor, pattern);
}

KQ_EXPORT void glVertex2fv(const GLfloat *v) {
  Record("glVertex2fv");
  if (BoardScope scope("glVertex2fv"); scope.Ok()) Real<decltype(&glVertex2fv)>("glVertex2fv")(v);
}

KQ_EXPORT void glPolygonMode(GLenum face, GLenum mode) {
  Record("glPolygonMode");
  if (BoardScope scope("glPolygonMode"); scope.Ok()) Real<decltype(&glPolygonMode)>("glPolygonMode")(face, mode);
}

KQ_EXPORT void glShadeModel(GLenum mode) {
  Record("glShadeModel");
  if (BoardScope scope("glShadeModel"); scope.Ok()) Real<decltype(&glShadeModel)>("glShadeModel")(mode);
}

KQ_EXPORT void glLineWidth(GLfloat width) {
  Record("glLineWidth");
  if (BoardScope scope("glLineWidth"); scope.Ok()) Real<decltype(&glLineWidth)>("glLineWidth")(width);
}

KQ_EXPORT void glPointSize(GLfloat size) {
  Record("glPointSize");
  if (BoardScope scope("glPointSize"); scope.Ok()) Real<decltype(&glPointSize)>("glPointSize")(size);
}

KQ_EXPORT void glVertex2i(GLint x, GLint y) {
  Record("glVertex2i");
  if (BoardScope scope("glVertex2i"); scope.Ok()) Real<decltype(&glVertex2i)>("glVertex2i")(x, y);
}

// Draws a complete rectangle by itself, so it must not be placed between glBegin and glEnd.
KQ_EXPORT void glRecti(GLint x1, GLint y1, GLint x2, GLint y2) {
  Record("glRecti");
  if (BoardScope scope("glRecti"); scope.Ok()) Real<decltype(&glRecti)>("glRecti")(x1, y1, x2, y2);
}

// The host transforms the equation by the inverse of the modelview matrix in force at this call,
// so that matrix must be set first; later changes to it do not move the plane.
KQ_EXPORT void glClipPlane(GLenum plane, const GLdouble *equation) {
  Record("glClipPlane");
  if (BoardScope scope("glClipPlane"); scope.Ok()) Real<decltype(&glClipPlane)>("glClipPlane")(plane, equation);
}

// Gives back the plane in eye coordinates, so the four numbers match those handed to glClipPlane
// only if the modelview matrix was the identity then.
KQ_EXPORT void glGetClipPlane(GLenum plane, GLdouble *equation) {
  Record("glGetClipPlane");
  if (BoardScope scope("glGetClipPlane"); scope.Ok()) Real<decltype(&glGetClipPlane)>("glGetClipPlane")(plane, equation);
}

KQ_EXPORT void glAlphaFunc(GLenum func, GLclampf ref) {
  Record("glAlphaFunc");
  if (BoardScope scope("glAlphaFunc"); scope.Ok()) Real<decltype(&glAlphaFunc)>("glAlphaFunc")(func, ref);
}

KQ_EXPORT void glDepthFunc(GLenum func) {
  Record("glDepthFunc");
  if (BoardScope scope("glDepthFunc"); scope.Ok()) Real<decltype(&glDepthFunc)>("glDepthFunc")(func);
}

KQ_EXPORT void glCullFace(GLenum mode) {
  Record("glCullFace");
  if (BoardScope scope("glCullFace"); scope.Ok()) Real<decltype(&glCullFace)>("glCullFace")(mode);
}

KQ_EXPORT void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  Record("glColorMask");
  if (BoardScope scope("glColorMask"); scope.Ok()) Real<decltype(&glColorMask)>("glColorMask")(red, green, blue, alpha);
}

// The pattern is 32 by 32 bits, so 128 bytes are read from mask when it is tightly packed. The
// glPixelStorei unpack settings apply to it.
KQ_EXPORT void glPolygonStipple(const GLubyte *mask) {
  Record("glPolygonStipple");
  if (BoardScope scope("glPolygonStipple"); scope.Ok()) Real<decltype(&glPolygonStipple)>("glPolygonStipple")(mask);
}

// Strides count floats, not bytes. For a packed 4 by 4 patch of three-component points with u
// running fastest, ustride is 3 and vstride is 4 * 3 = 12.
KQ_EXPORT void glMap2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2, GLint vstride, GLint vorder, const GLfloat *points) {
  Record("glMap2f");
  if (BoardScope scope("glMap2f"); scope.Ok()) Real<decltype(&glMap2f)>("glMap2f")(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

// Sets the grid that glEvalMesh2 walks, so it has to come first. With un = 10, u1 = 0 and u2 = 1,
// index i stands for u = i / 10.
KQ_EXPORT void glMapGrid2f(GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) {
  Record("glMapGrid2f");
  if (BoardScope scope("glMapGrid2f"); scope.Ok()) Real<decltype(&glMapGrid2f)>("glMapGrid2f")(un, u1, u2, vn, v1, v2);
}

KQ_EXPORT void glEvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
  Record("glEvalMesh2");
  if (BoardScope scope("glEvalMesh2"); scope.Ok()) Real<decltype(&glEvalMesh2)>("glEvalMesh2")(mode, i1, i2, j1, j2);
}

KQ_EXPORT void glCallList(GLuint list) {
  Record("glCallList");
  if (BoardScope scope("glCallList"); scope.Ok()) Real<decltype(&glCallList)>("glCallList")(list);
}

KQ_EXPORT GLboolean glIsList(GLuint list) {
  Record("glIsList");
  BoardScope scope("glIsList");
  if (!scope.Ok()) return 0;
  return Real<decltype(&glIsList)>("glIsList")(list);
}

KQ_EXPORT GLuint glGenLists(GLsizei range) {
  Record("glGenLists");
  BoardScope scope("glGenLists");
  // 0 is also GL's own failure answer and never a valid list name. On success the names are
  // consecutive: a result of 11 for range 5 reserves 11 to 15.
  if (!scope.Ok()) return 0;
  return Real<decltype(&glGenLists)>("glGenLists")(range);
}

// Until glEndList the host stores most forwarded commands in the list instead of only running
// them. Queries, glReadPixels, glPixelStorei and glGenLists are among those that still act at
// once. Lists do not nest, so a second glNewList before glEndList is an error.
KQ_EXPORT void glNewList(GLuint list, GLenum mode) {
  Record("glNewList");
  if (BoardScope scope("glNewList"); scope.Ok()) Real<decltype(&glNewList)>("glNewList")(list, mode);
}

KQ_EXPORT void glEndList(void) {
  Record("glEndList");
  if (BoardScope scope("glEndList"); scope.Ok()) Real<decltype(&glEndList)>("glEndList")();
}

KQ_EXPORT void glDeleteLists(GLuint list, GLsizei range) {
  Record("glDeleteLists");
  if (BoardScope scope("glDeleteLists"); scope.Ok()) Real<decltype(&glDeleteLists)>("glDeleteLists")(list, range);
}

// The base is added when glCallLists runs, not when a list is compiled. With a base of 1000, an
// unsigned byte 65 in the array calls list 1065. glCallList ignores the base.
KQ_EXPORT void glListBase(GLuint base) {
  Record("glListBase");
  if (BoardScope scope("glListBase"); scope.Ok()) Real<decltype(&glListBase)>("glListBase")(base);
}

KQ_EXPORT void glCallLists(GLsizei n, GLenum type, const GLvoid *lists) {
  Record("glCallLists");
  if (BoardScope scope("glCallLists"); scope.Ok()) Real<decltype(&glCallLists)>("glCallLists")(n, type, lists);
}

// No buffer size is passed, so pixels must hold the whole rectangle in the given format and type,
// including row padding from the pack alignment. Without a context the buffer stays as it was.
KQ_EXPORT void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid *pixels) {
  Record("glReadPixels");
  if (BoardScope scope("glReadPixels"); scope.Ok()) Real<decltype(&glReadPixels)>("glReadPixels")(x, y, width, height, format, type, pixels);
}

// The size test counts four bytes a pixel whatever format and type say: 1920 by 1080 gives
// 8294400. Widening width to 64 bits first keeps the product from overflowing; 65536 by 65536
// gives 17179869184, beyond 32 bits. A refused picture returns before any scope is opened, so the
// host never sees it.
KQ_EXPORT void glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid *pixels) {
  Record("glDrawPixels");
  // The picture goes into the board's memory (a field animation compiles it into a display list): one
  // beyond it is refused as the board refuses a texture.
  if (!quon_emulator::TextureFits(int64_t(width) * height * 4)) return;
  if (BoardScope scope("glDrawPixels"); scope.Ok()) Real<decltype(&glDrawPixels)>("glDrawPixels")(width, height, format, type, pixels);
}

KQ_EXPORT void glPixelZoom(GLfloat xfactor, GLfloat yfactor) {
  Record("glPixelZoom");
  if (BoardScope scope("glPixelZoom"); scope.Ok()) Real<decltype(&glPixelZoom)>("glPixelZoom")(xfactor, yfactor);
}

// Sets where glDrawPixels starts, after transformation by the current matrices. If the point is
// clipped the raster position becomes invalid, and the host then draws no pixels until a valid one
// is set.
KQ_EXPORT void glRasterPos2f(GLfloat x, GLfloat y) {
  Record("glRasterPos2f");
  if (BoardScope scope("glRasterPos2f"); scope.Ok()) Real<decltype(&glRasterPos2f)>("glRasterPos2f")(x, y);
}

KQ_EXPORT void glLoadIdentity(void) {
  Record("glLoadIdentity");
  if (BoardScope scope("glLoadIdentity"); scope.Ok()) Real<decltype(&glLoadIdentity)>("glLoadIdentity")();
}

// The chosen stack stays selected in the context, so every later load, multiply, push or pop acts
// on it until the mode is changed again.
KQ_EXPORT void glMatrixMode(GLenum mode) {
  Record("glMatrixMode");
  if (BoardScope scope("glMatrixMode"); scope.Ok()) Real<decltype(&glMatrixMode)>("glMatrixMode")(mode);
}

KQ_EXPORT void glPushMatrix(void) {
  Record("glPushMatrix");
  if (BoardScope scope("glPushMatrix"); scope.Ok()) Real<decltype(&glPushMatrix)>("glPushMatrix")();
}

KQ_EXPORT void glPopMatrix(void) {
  Record("glPopMatrix");
  if (BoardScope scope("glPopMatrix"); scope.Ok()) Real<decltype(&glPopMatrix)>("glPopMatrix")();
}

// The sixteen values are in column order, so a translation sits in m[12], m[13] and m[14].
KQ_EXPORT void glLoadMatrixd(const GLdouble *m) {
  Record("glLoadMatrixd");
  if (BoardScope scope("glLoadMatrixd"); scope.Ok()) Real<decltype(&glLoadMatrixd)>("glLoadMatrixd")(m);
}

KQ_EXPORT void glMultMatrixd(const GLdouble *m) {
  Record("glMultMatrixd");
  if (BoardScope scope("glMultMatrixd"); scope.Ok()) Real<decltype(&glMultMatrixd)>("glMultMatrixd")(m);
}

// Multiplies onto the current matrix instead of replacing it, so a fresh projection needs
// glLoadIdentity first. The same holds for glFrustum, which also needs both depth distances to be
// positive.
KQ_EXPORT void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val) {
  Record("glOrtho");
  if (BoardScope scope("glOrtho"); scope.Ok()) Real<decltype(&glOrtho)>("glOrtho")(left, right, bottom, top, near_val, far_val);
}

KQ_EXPORT void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val) {
  Record("glFrustum");
  if (BoardScope scope("glFrustum"); scope.Ok()) Real<decltype(&glFrustum)>("glFrustum")(left, right, bottom, top, near_val, far_val);
}

// The box takes effect only while GL_SCISSOR_TEST is enabled. The origin is the lower left corner,
// not the top.
KQ_EXPORT void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  Record("glScissor");
  if (BoardScope scope("glScissor"); scope.Ok()) Real<decltype(&glScissor)>("glScissor")(x, y, width, height);
}

KQ_EXPORT void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  Record("glViewport");
  if (BoardScope scope("glViewport"); scope.Ok()) Real<decltype(&glViewport)>("glViewport")(x, y, width, height);
}

KQ_EXPORT void glDepthMask(GLboolean flag) {
  Record("glDepthMask");
  if (BoardScope scope("glDepthMask"); scope.Ok()) Real<decltype(&glDepthMask)>("glDepthMask")(flag);
}

// These settings persist in the context and shape how later pixel and texture calls step through
// caller memory. The size tests in glDrawPixels and glTexImage2D do not take them into account.
KQ_EXPORT void glPixelStorei(GLenum pname, GLint param) {
  Record("glPixelStorei");
  if (BoardScope scope("glPixelStorei"); scope.Ok()) Real<decltype(&glPixelStorei)>("glPixelStorei")(pname, param);
}

KQ_EXPORT void glTexCoord2f(GLfloat s, GLfloat t) {
  Record("glTexCoord2f");
  if (BoardScope scope("glTexCoord2f"); scope.Ok()) Real<decltype(&glTexCoord2f)>("glTexCoord2f")(s, t);
}

KQ_EXPORT void glTexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
  Record("glTexCoord3f");
  if (BoardScope scope("glTexCoord3f"); scope.Ok()) Real<decltype(&glTexCoord3f)>("glTexCoord3f")(s, t, r);
}

KQ_EXPORT void glTexEnvi(GLenum target, GLenum pname, GLint param) {
  Record("glTexEnvi");
  if (BoardScope scope("glTexEnvi"); scope.Ok()) Real<decltype(&glTexEnvi)>("glTexEnvi")(target, pname, param);
}

// The size test covers the level passed in this call only, at four bytes a texel whatever
// internalFormat is; 1024 by 1024 gives 4194304. It also applies when pixels is null, since GL
// still allocates storage then.
KQ_EXPORT void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid *pixels) {
  Record("glTexImage2D");
  // A texture beyond the board's texture memory is refused as the board refuses it.
  if (!quon_emulator::TextureFits(int64_t(width) * height * 4)) return;
  if (BoardScope scope("glTexImage2D"); scope.Ok()) Real<decltype(&glTexImage2D)>("glTexImage2D")(target, level, internalFormat, width, height, border, format, type, pixels);
}

// Needs no size test: it overwrites texels inside a level that glTexImage2D has already created,
// and the host rejects a region reaching outside it.
KQ_EXPORT void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid *pixels) {
  Record("glTexSubImage2D");
  if (BoardScope scope("glTexSubImage2D"); scope.Ok()) Real<decltype(&glTexSubImage2D)>("glTexSubImage2D")(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

KQ_EXPORT void glTexParameteri(GLenum target, GLenum pname, GLint param) {
  Record("glTexParameteri");
  // Tested before the scope, so the host never gets a parameter name it would answer with
  // GL_INVALID_ENUM, which would then surface at the next glGetError. Other names go through as
  // usual.
  if (pname == 0x8100) return;  // the board's own live-video texture parameter; the host has none
  if (BoardScope scope("glTexParameteri"); scope.Ok()) Real<decltype(&glTexParameteri)>("glTexParameteri")(target, pname, param);
}

KQ_EXPORT void glTexCoord2fv(const GLfloat *v) {
  Record("glTexCoord2fv");
  if (BoardScope scope("glTexCoord2fv"); scope.Ok()) Real<decltype(&glTexCoord2fv)>("glTexCoord2fv")(v);
}

KQ_EXPORT void glTexGeni(GLenum coord, GLenum pname, GLint param) {
  Record("glTexGeni");
  if (BoardScope scope("glTexGeni"); scope.Ok()) Real<decltype(&glTexGeni)>("glTexGeni")(coord, pname, param);
}

// For GL_EYE_PLANE the host transforms the four values by the inverse of the current modelview
// matrix, so that matrix must be in place before this call.
KQ_EXPORT void glTexGenfv(GLenum coord, GLenum pname, const GLfloat *params) {
  Record("glTexGenfv");
  if (BoardScope scope("glTexGenfv"); scope.Ok()) Real<decltype(&glTexGenfv)>("glTexGenfv")(coord, pname, params);
}

KQ_EXPORT void glGetTexParameteriv(GLenum target, GLenum pname, GLint *params) {
  Record("glGetTexParameteriv");
  if (BoardScope scope("glGetTexParameteriv"); scope.Ok()) Real<decltype(&glGetTexParameteriv)>("glGetTexParameteriv")(target, pname, params);
}

KQ_EXPORT void glGetTexParameterfv(GLenum target, GLenum pname, GLfloat *params) {
  Record("glGetTexParameterfv");
  if (BoardScope scope("glGetTexParameterfv"); scope.Ok()) Real<decltype(&glGetTexParameterfv)>("glGetTexParameterfv")(target, pname, params);
}

KQ_EXPORT void glGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint *params) {
  Record("glGetTexLevelParameteriv");
  if (BoardScope scope("glGetTexLevelParameteriv"); scope.Ok()) Real<decltype(&glGetTexLevelParameteriv)>("glGetTexLevelParameteriv")(target, level, pname, params);
}

KQ_EXPORT void glGetTexLevelParameterfv(GLenum target, GLint level, GLenum pname, GLfloat *params) {
  Record("glGetTexLevelParameterfv");
  if (BoardScope scope("glGetTexLevelParameterfv"); scope.Ok()) Real<decltype(&glGetTexLevelParameterfv)>("glGetTexLevelParameterfv")(target, level, pname, params);
}

// Only reserves names. If there is no current context the array is not written, so its contents
// must not then be taken for texture names.
KQ_EXPORT void glGenTextures(GLsizei n, GLuint *textures) {
  Record("glGenTextures");
  if (BoardScope scope("glGenTextures"); scope.Ok()) Real<decltype(&glGenTextures)>("glGenTextures")(n, textures);
}

// A name from glGenTextures counts as a texture only after its first glBindTexture, so this
// answers false for one that is merely reserved.
KQ_EXPORT GLboolean glIsTexture(GLuint texture) {
  Record("glIsTexture");
  BoardScope scope("glIsTexture");
  if (!scope.Ok()) return 0;
  return Real<decltype(&glIsTexture)>("glIsTexture")(texture);
}

KQ_EXPORT void glBindTexture(GLenum target, GLuint texture) {
  Record("glBindTexture");
  if (BoardScope scope("glBindTexture"); scope.Ok()) Real<decltype(&glBindTexture)>("glBindTexture")(target, texture);
}

// Zeros and unknown names are ignored by the host. Deleting a texture that is bound in the current
// context puts that binding back to texture 0.
KQ_EXPORT void glDeleteTextures(GLsizei n, const GLuint *textures) {
  Record("glDeleteTextures");
  if (BoardScope scope("glDeleteTextures"); scope.Ok()) Real<decltype(&glDeleteTextures)>("glDeleteTextures")(n, textures);
}

// Like glReadPixels, it is given no buffer size. The caller can ask glGetTexLevelParameteriv for
// width and height first and allocate from those.
KQ_EXPORT void glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid *pixels) {
  Record("glGetTexImage");
  if (BoardScope scope("glGetTexImage"); scope.Ok()) Real<decltype(&glGetTexImage)>("glGetTexImage")(target, level, format, type, pixels);
}

KQ_EXPORT void glLightf(GLenum light, GLenum pname, GLfloat param) {
  Record("glLightf");
  if (BoardScope scope("glLightf"); scope.Ok()) Real<decltype(&glLightf)>("glLightf")(light, pname, param);
}

// For GL_POSITION the host applies the modelview matrix at the time of the call, so a light fixed
// in the scene must be set again after each view change.
KQ_EXPORT void glLightfv(GLenum light, GLenum pname, const GLfloat *params) {
  Record("glLightfv");
  if (BoardScope scope("glLightfv"); scope.Ok()) Real<decltype(&glLightfv)>("glLightfv")(light, pname, params);
}

KQ_EXPORT void glLightModelfv(GLenum pname, const GLfloat *params) {
  Record("glLightModelfv");
  if (BoardScope scope("glLightModelfv"); scope.Ok()) Real<decltype(&glLightModelfv)>("glLightModelfv")(pname, params);
}

KQ_EXPORT void glLightModeli(GLenum pname, GLint param) {
  Record("glLightModeli");
  if (BoardScope scope("glLightModeli"); scope.Ok()) Real<decltype(&glLightModeli)>("glLightModeli")(pname, param);
}

KQ_EXPORT void glColorMaterial(GLenum face, GLenum mode) {
  Record("glColorMaterial");
  if (BoardScope scope("glColorMaterial"); scope.Ok()) Real<decltype(&glColorMaterial)>("glColorMaterial")(face, mode);
}

// How many floats are read depends on pname: four for the colours, one for GL_SHININESS, three for
// GL_COLOR_INDEXES. The array must be at least that long.
KQ_EXPORT void glMaterialfv(GLenum face, GLenum pname, const GLfloat *params) {
  Record("glMaterialfv");
  if (BoardScope scope("glMaterialfv"); scope.Ok()) Real<decltype(&glMaterialfv)>("glMaterialfv")(face, pname, params);
}

KQ_EXPORT void glGetMaterialfv(GLenum face, GLenum pname, GLfloat *params) {
  Record("glGetMaterialfv");
  if (BoardScope scope("glGetMaterialfv"); scope.Ok()) Real<decltype(&glGetMaterialfv)>("glGetMaterialfv")(face, pname, params);
}

KQ_EXPORT void glMaterialf(GLenum face, GLenum pname, GLfloat param) {
  Record("glMaterialf");
  if (BoardScope scope("glMaterialf"); scope.Ok()) Real<decltype(&glMaterialf)>("glMaterialf")(face, pname, param);
}

KQ_EXPORT void glStencilFunc(GLenum func, GLint ref, GLuint mask) {
  Record("glStencilFunc");
  if (BoardScope scope("glStencilFunc"); scope.Ok()) Real<decltype(&glStencilFunc)>("glStencilFunc")(func, ref, mask);
}

KQ_EXPORT void glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
  Record("glStencilOp");
  if (BoardScope scope("glStencilOp"); scope.Ok()) Real<decltype(&glStencilOp)>("glStencilOp")(fail, zfail, zpass);
}

// Limits which stencil bits later writes may change, and glClear obeys it too: with mask 0x0F a
// clear leaves the upper four bits alone.
KQ_EXPORT void glStencilMask(GLuint mask) {
  Record("glStencilMask");
  if (BoardScope scope("glStencilMask"); scope.Ok()) Real<decltype(&glStencilMask)>("glStencilMask")(mask);
}

KQ_EXPORT void glClearStencil(GLint s) {
  Record("glClearStencil");
  if (BoardScope scope("glClearStencil"); scope.Ok()) Real<decltype(&glClearStencil)>("glClearStencil")(s);
}
