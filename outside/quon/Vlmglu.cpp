// The board's GLU entries of the emulated "vlmglu" library: the host GLU, run in the board context.
#include <GL/glu.h>

#include "outside/quon/QuonEmulator.h"

// Each GLU entry here journals its name, looks up the host function of the same name and passes
// the caller's arguments on to it. All of them but the two projection entries hold a BoardScope
// during the call, so the work lands in the thread's board context and the context that was
// current before returns afterwards.
#define KQ_EXPORT extern "C" __attribute__((visibility("default")))

using quon_emulator::BoardScope;
using quon_emulator::Record;

namespace {
// The lookup has to pass over this library's own exports, which bear the same names; otherwise an
// entry would find itself and recurse. A null result stays null through the cast, and the callers
// test for it.
template <class Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(quon_emulator::RealGlu(name));
}
}  // namespace

KQ_EXPORT const char* FileVersion() { return "4.2.0 Build 113"; }

KQ_EXPORT GLint gluBuild2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format,
                                  GLenum type, const void* data) {
  // Journalled before the scope is opened, so the call is on record even when no board context can
  // be bound.
  Record("gluBuild2DMipmaps");
  BoardScope scope("gluBuild2DMipmaps");
  auto fn = Real<decltype(&gluBuild2DMipmaps)>("gluBuild2DMipmaps");
  // GLU reports success here as 0, so a missing context or host function has to answer a nonzero
  // error code.
  return scope.Ok() && fn ? fn(target, components, width, height, format, type, data) : GLU_INVALID_OPERATION;
}

KQ_EXPORT void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  Record("gluPerspective");
  BoardScope scope("gluPerspective");
  // With no return value, a failed scope or lookup simply leaves the matrix as it was.
  if (auto fn = Real<decltype(&gluPerspective)>("gluPerspective"); scope.Ok() && fn) fn(fovy, aspect, zNear, zFar);
}

KQ_EXPORT void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,
                         GLdouble uy, GLdouble uz) {
  Record("gluLookAt");
  BoardScope scope("gluLookAt");
  if (auto fn = Real<decltype(&gluLookAt)>("gluLookAt"); scope.Ok() && fn) fn(ex, ey, ez, cx, cy, cz, ux, uy, uz);
}

KQ_EXPORT void gluPickMatrix(GLdouble x, GLdouble y, GLdouble w, GLdouble h, GLint* viewport) {
  Record("gluPickMatrix");
  BoardScope scope("gluPickMatrix");
  if (auto fn = Real<decltype(&gluPickMatrix)>("gluPickMatrix"); scope.Ok() && fn) fn(x, y, w, h, viewport);
}

// Projection needs no context: it is arithmetic on the caller's matrices.
KQ_EXPORT GLint gluProject(GLdouble ox, GLdouble oy, GLdouble oz, const GLdouble* model, const GLdouble* proj,
                           const GLint* view, GLdouble* wx, GLdouble* wy, GLdouble* wz) {
  Record("gluProject");
  auto fn = Real<decltype(&gluProject)>("gluProject");
  // GL_FALSE is GLU's own failure answer for this call; the three outputs are then left unwritten.
  return fn ? fn(ox, oy, oz, model, proj, view, wx, wy, wz) : GL_FALSE;
}

KQ_EXPORT GLint gluUnProject(GLdouble wx, GLdouble wy, GLdouble wz, const GLdouble* model, const GLdouble* proj,
                             const GLint* view, GLdouble* ox, GLdouble* oy, GLdouble* oz) {
  Record("gluUnProject");
  auto fn = Real<decltype(&gluUnProject)>("gluUnProject");
  return fn ? fn(wx, wy, wz, model, proj, view, ox, oy, oz) : GL_FALSE;
}

KQ_EXPORT GLint gluScaleImage(GLenum format, GLsizei wIn, GLsizei hIn, GLenum typeIn, const void* dataIn, GLsizei wOut,
                              GLsizei hOut, GLenum typeOut, GLvoid* dataOut) {
  Record("gluScaleImage");
  BoardScope scope("gluScaleImage");
  auto fn = Real<decltype(&gluScaleImage)>("gluScaleImage");
  return scope.Ok() && fn ? fn(format, wIn, hIn, typeIn, dataIn, wOut, hOut, typeOut, dataOut) : GLU_INVALID_OPERATION;
}
