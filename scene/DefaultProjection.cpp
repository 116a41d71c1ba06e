/*
 * Loads the default perspective, narrowed around the calling thread's pick point during a
 * selection pass.
 */
#include "scene/DefaultProjection.h"

#include "render_device/GL.h"

namespace kesto {

namespace {
struct PickPoint {
  bool on = false;
  int32_t x = 0;
  int32_t y = 0;
};
thread_local PickPoint t_pick;
}  // namespace

void SetDefaultProjectionPickPoint(bool on, int32_t x, int32_t y) { t_pick = PickPoint{on, x, y}; }

void ApplyPickBox(CGL* device, int32_t windowHeight) {
  if (!device || !t_pick.on) return;
  GLint mode = GL_RENDER;
  device->GetIntegerv(GL_RENDER_MODE, &mode);
  if (mode != GL_SELECT) return;
  GLint viewport[4] = {0, 0, 0, 0};
  device->GetIntegerv(GL_VIEWPORT, viewport);
  // Window y runs down and GL y runs up, so the point is flipped: y 100 in a height of 480 becomes
  // 380.
  const int32_t height = windowHeight >= 0 ? windowHeight : viewport[1] + viewport[3];
  device->PickMatrix(t_pick.x, height - t_pick.y, 2, 2, viewport);
}

void SetDefaultProjection(CGL* device) {
  CGL* gl = device ? device : GL(kCurrentDevice);
  if (!gl) return;
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  // Has to come before the perspective, since a pick matrix must be multiplied in ahead of the
  // projection it narrows.
  ApplyPickBox(gl);
  gl->Perspective(45.0, 1.0, 0.001, 100.0);
  gl->MatrixMode(GL_MODELVIEW);
}

}  // namespace kesto
