#pragma once
// The point a camera looks at (type 29): a small sphere on the canvas in a colour drawn when the element
// is made. Its colour is not stored; every load of a scene draws a new one.

#include <cstdint>

#include "scene/Primitive.h"

namespace kesto {

class CCameraTarget : public CPrimitive {
public:
  CCameraTarget();

  // Draws the marker sphere at the node's position; the base draw is never called.
  bool DrawOverride(const FrameValues* values, void* frame, int32_t field) override;
  // The render pass sets no render state for a target.
  bool PrepareRenderState(bool) override { return true; }
  void Serialize(Archive& ar) override;

  float Red() const { return m_red; }
  float Green() const { return m_green; }
  float Blue() const { return m_blue; }

  // The colour a generator seeded with this tick count gives: each channel 0 to 254/255, never all 0.
  static void ColourForTick(uint32_t tick, float rgb[3]);

private:
  float m_red = 0.0f, m_green = 0.0f, m_blue = 0.0f;
};

}  // namespace kesto
