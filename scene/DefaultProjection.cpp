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

void SetDefaultProjection(CGL* device) {
  CGL* gl = device ? device : GL(kCurrentDevice);
  if (!gl) return;
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  if (t_pick.on) {
    GLint mode = GL_RENDER;
    gl->GetIntegerv(GL_RENDER_MODE, &mode);
    if (mode == GL_SELECT) {
      GLint viewport[4] = {0, 0, 0, 0};
      gl->GetIntegerv(GL_VIEWPORT, viewport);
      gl->PickMatrix(t_pick.x, viewport[3] - t_pick.y, 2, 2, viewport);
    }
  }
  gl->Perspective(45.0, 1.0, 0.001, 100.0);
  gl->MatrixMode(GL_MODELVIEW);
}

}  // namespace kesto
