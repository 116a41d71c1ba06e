#pragma once
// The text window as the edge border effect of the GL resources sees it: its rectangle on the target,
// its 3D placement, its decorations and its transform, answered through the lookup InstallWindow2DEdgeBorder
// gives the effect.

namespace kesto {

class CWindow2D;

// Installs the text windows' answers with the edge border (null for elements that are not text windows).
void InstallWindow2DEdgeBorder(bool install);
// While set for a window (by the edge border around its draw), a window in 3D placement draws without
// its own rotations; the border turns its picture with them afterwards.
bool WindowDrawsUnrotated(const CWindow2D* window);

}  // namespace kesto
