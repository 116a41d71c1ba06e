/*
 * Sends a sphere, or the open side wall of a cylinder or cone, to the device as Begin/End strips,
 * one strip per stack. Each strip walks once round the z axis and sends the points of its two
 * rings in pairs. Too few slices or stacks draw nothing.
 */
#include "scene/DeviceShapes.h"

#include <cmath>
#include <numbers>

#include "render_device/GL.h"

namespace kesto {

namespace {
void ShapeNormal(CGL* gl, double x, double y, double z) {
  const GLfloat n[3] = {GLfloat(x), GLfloat(y), GLfloat(z)};
  gl->Normal3fv(n);
}
}  // namespace

void DrawDeviceSphere(CGL* gl, double radius, int32_t slices, int32_t stacks, bool wire) {
  if (!gl || slices < 2 || stacks < 1) return;
  const double pi = std::numbers::pi;
  for (int32_t j = 0; j < stacks; ++j) {
    const double r0 = pi * j / stacks, r1 = pi * (j + 1) / stacks;
    gl->Begin(wire ? GL_LINE_STRIP : GL_QUAD_STRIP);
    for (int32_t i = 0; i <= slices; ++i) {
      // The closing step goes back to angle 0 instead of 2 pi, so the last pair of vertices equals
      // the first exactly and rounding leaves no gap.
      const double t = 2.0 * pi * (i == slices ? 0 : i) / slices;
      for (double r : {r0, r1}) {
        const double x = std::cos(t) * std::sin(r), y = std::sin(t) * std::sin(r), z = std::cos(r);
        ShapeNormal(gl, x, y, z);
        gl->Vertex3f(GLfloat(x * radius), GLfloat(y * radius), GLfloat(z * radius));
      }
    }
    gl->End();
  }
}

void DrawDeviceCylinder(CGL* gl, double base, double top, double height, int32_t slices, int32_t stacks,
                        bool wire) {
  if (!gl || slices < 2 || stacks < 1) return;
  const double pi = std::numbers::pi;
  const double length = std::hypot(base - top, height);
  // The slope of the wall tilts the normal: base 3, top 0 and height 4 give length 5, nz 0.6 and
  // nxy 0.8. With no length to divide by, the normal points straight out.
  const double nz = length > 0 ? (base - top) / length : 0.0, nxy = length > 0 ? height / length : 1.0;
  for (int32_t j = 0; j < stacks; ++j) {
    const double z0 = height * j / stacks, z1 = height * (j + 1) / stacks;
    const double a0 = base + (top - base) * j / stacks, a1 = base + (top - base) * (j + 1) / stacks;
    gl->Begin(wire ? GL_LINE_STRIP : GL_QUAD_STRIP);
    for (int32_t i = 0; i <= slices; ++i) {
      const double t = 2.0 * pi * (i == slices ? 0 : i) / slices;
      const double c = std::cos(t), s = std::sin(t);
      ShapeNormal(gl, c * nxy, s * nxy, nz);
      gl->Vertex3f(GLfloat(c * a0), GLfloat(s * a0), GLfloat(z0));
      gl->Vertex3f(GLfloat(c * a1), GLfloat(s * a1), GLfloat(z1));
    }
    gl->End();
  }
}

}  // namespace kesto
