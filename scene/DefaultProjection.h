#pragma once
// The projection every scene starts from before a camera of its own sets one: a 45-degree perspective
// of aspect 1 from 0.001 to 100 scene units. The channels' frame rendering and the cut effects set it.

#include <cstdint>

class CGL;

namespace kesto {

// On the device given (the thread's current device when none): the identity projection, then the
// perspective; the matrix mode is the model-view one afterwards.
void SetDefaultProjection(CGL* device = nullptr);

// A pick point of the calling thread (window pixels, y down): while one is set, a default projection
// made in the selection mode keeps the 2x2 pick region around it. `on` false clears it.
void SetDefaultProjectionPickPoint(bool on, int32_t x = 0, int32_t y = 0);

// In a pick pass (the selection mode, a pick point set), narrows the current projection to the box
// around the pick point, taken in the device's viewport; elsewhere does nothing. `windowHeight` is the
// height of the window the point is in (the viewport's top when none is given). A drawing that loads
// a projection of its own calls it first, or its hits would cover the whole view.
void ApplyPickBox(CGL* device, int32_t windowHeight = -1);

}  // namespace kesto
