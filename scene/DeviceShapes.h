#pragma once
// Spheres, cylinders and cones drawn through a render device, the way the GLU quadrics draw them, so
// that canvas markers land on whichever device draws (the board's device has no system GLU behind it).

#include <cstdint>

class CGL;

namespace kesto {

// A sphere about the origin, slices about z and stacks from +z to -z, with outward normals.
void DrawDeviceSphere(CGL* gl, double radius, int32_t slices, int32_t stacks, bool wire = false);
// A cylinder along +z from the base radius at z 0 to the top radius at z height (0 gives a cone).
void DrawDeviceCylinder(CGL* gl, double base, double top, double height, int32_t slices, int32_t stacks,
                        bool wire = false);

}  // namespace kesto
