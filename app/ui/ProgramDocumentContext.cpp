// The scene document hands the rendering context back when it is done with the canvas: a context left
// current on the main thread cannot be made current by the thread that draws next.
#include "app/ui/ProgramHosts.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"

namespace kesto {

void ProgramDocumentHost::ReleaseHostContext() {
  if (CGL* window = GL(kWindowDevice)) window->MakeCurrent(nullptr, nullptr);
  render::ForgetThreadContext();
}

}  // namespace kesto
