/*
 * Sets a 45-degree, square-aspect perspective on the given device or the element device, then
 * leaves the modelview matrix selected.
 */
#include "elements/DefaultProjection.h"

#include "elements/ImageElementHost.h"
#include "render_device/GL.h"

namespace kesto {

void SetDefaultProjection(CGL* device) {
  CGL* gl = device ? device : ElementDevice();
  if (!gl) return;
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  gl->Perspective(45.0, 1.0, 0.001, 100.0);
  gl->MatrixMode(GL_MODELVIEW);
}

}  // namespace kesto
