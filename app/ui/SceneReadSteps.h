#pragma once
// What the program does around a scene read from a message file: the current channel's clock renderer
// is held while the nodes come in, a camera read sets up its view at frame 0, and a scene with live
// video on a board without a video input says so.

namespace kesto {

class CSceneGraph;

// Holds the clock renderer of the active document's current channel, and makes it drop its board
// animation, when it is not held already; true when this call took the hold.
bool HoldCurrentClockRenderer();
void ReleaseCurrentClockRenderer();
// A camera was read: on the interface thread, the modelview of the canvas's context is reset and the
// scene camera takes its view at frame 0 (the canvas's context is made current for it when none is).
void SetUpReadCamera(CSceneGraph& scene);
// "This Frame Buffer does not support Video Input." for live video on a board channel without an input.
void CheckReadVideoInput(CSceneGraph& scene);

}  // namespace kesto
