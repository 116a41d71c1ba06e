#pragma once
// What the scene core asks of the program besides its services: the render passes' log timing, the
// texture filter of an element put on its bound texture, and the group repair's question with its
// "Don't show again" box.

namespace kesto {

void InstallSceneCoreHooks(bool on);

}  // namespace kesto
