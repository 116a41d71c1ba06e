#pragma once
// The ramp preview drawn with OpenGL in the context current on this thread, and its capture into a
// picture. Each cell of the ramp grid is drawn as a mesh of small quads whose corners take the cell's
// bilinear colours, so the smooth shading follows the engine's own ramp picture closely.

#include "properties/ColorDlg.h"

class CDib;

namespace kesto {

// Clears the viewport of that size to opaque black and draws the grid over all of it, blended by its
// alpha.
void DrawRampPreview(const RampGrid& grid, int width, int height);
// Draws the grid, then reads the viewport back (bottom row first, red, green, blue, alpha bytes) into
// the picture, rows top-down; false when the picture cannot be made (it is then emptied).
bool CaptureRampToDib(const RampGrid& grid, int width, int height, CDib& picture);

}  // namespace kesto
