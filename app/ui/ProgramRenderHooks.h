#pragma once
// The render device as nodes and elements ask it on any thread: the calling thread's current device and
// context, its pick names and matrix stack, and the display lists an element leaves behind.

namespace kesto {

// Installs the program's render hooks (on) or takes them away (off).
void InstallProgramRenderHooks(bool on);

}  // namespace kesto
