/*
 * Draws a small marker sphere at a camera's look-at point. The constructor picks the colour from a
 * millisecond clock tick, and DrawOverride applies the node's transform before drawing in that
 * colour. The record holds no colour, only the base data and one number.
 */
#include "scene/CameraTarget.h"

#include <chrono>
#include <random>

#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/DeviceShapes.h"

namespace kesto {

namespace {
uint32_t MillisecondTick() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

void CCameraTarget::ColourForTick(uint32_t tick, float rgb[3]) {
  // A generator of the element's own: the process-wide C generator stays as other code seeded it.
  std::minstd_rand generator(tick ? tick : 1u);
  do {
    for (int i = 0; i < 3; ++i) rgb[i] = float(double(generator() % 255) * 0.00392156862745098);
  } while (rgb[0] == 0.0f && rgb[1] == 0.0f && rgb[2] == 0.0f);
}

CCameraTarget::CCameraTarget() : CPrimitive(false) {
  float rgb[3];
  ColourForTick(MillisecondTick(), rgb);
  m_red = rgb[0];
  m_green = rgb[1];
  m_blue = rgb[2];
  lighting = false;
  typeId = TypeCameraTarget;
  showsSelectionBox = false;
}

bool CCameraTarget::DrawOverride(const FrameValues* values, void* frame, int32_t field) {
  // Without a frame pointer, both the frame and the field come from the current state, and the
  // field passed in is ignored.
  const int32_t f = frame ? *static_cast<const int32_t*>(frame) : GetCurrentFrame();
  ApplyTransform(values, f, frame ? field : GetCurrentField(), true, false, false, true);
  CGL* gl = GL(-1);
  if (!gl) return true;
  gl->Color3f(m_red, m_green, m_blue);
  DrawDeviceSphere(gl, double(0.03f), 8, 8);
  return true;
}

void CCameraTarget::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(1);
    return;
  }
  // The number is read only to move the archive past it.
  LONG skipped = 0;
  ar >> skipped;
}

}  // namespace kesto
