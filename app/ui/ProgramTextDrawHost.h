#pragma once
// What text windows ask of the channel, the scene and the board while they draw, answered from the
// channel that plays their scene: the canvas side while the operator edits or previews, the output side
// while the scene is on air.
//
// Threads: asked on the thread that renders the channel (the play thread for an output). Every answer
// reads the scene and the channel through their atomics, holding the channel only for the call.

namespace kesto {

void InstallTextDrawHost(bool on);

}  // namespace kesto
