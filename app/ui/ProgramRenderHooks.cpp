#include "app/ui/ProgramRenderHooks.h"

#include <GL/gl.h>

#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

// Every answer is the calling thread's own; the devices are compared, never selected, so asking
// changes no thread's device.
class ProgramRenderHooks : public IRenderHooks {
public:
  bool HasCurrentContext() const override {
    CGL* gl = GL(-1);
    return gl && gl->GetCurrentContext() != nullptr;
  }
  bool IsPbufferDevice() const override { return GL(-1) == render::InstalledDevices().pbuffer; }
  bool IsBoardDevice() const override { return GL(-1) == render::InstalledDevices().board; }
  void LoadName(uint32_t name) override {
    if (CGL* gl = GL(-1)) gl->LoadName(name);
  }
  void PushModelview() override {
    if (CGL* gl = GL(-1)) {
      gl->MatrixMode(GL_MODELVIEW);
      gl->PushMatrix();
    }
  }
  void PopModelview() override {
    if (CGL* gl = GL(-1)) {
      gl->MatrixMode(GL_MODELVIEW);
      gl->PopMatrix();
    }
  }
  // A list is deleted only where a context is current: on a thread without one the name means nothing.
  void DeleteBoardList(int32_t list) override {
    CGL* board = render::InstalledDevices().board;
    if (board && board->GetCurrentContext()) board->DeleteLists(GLuint(list), 1);
  }
  void DeleteHostList(int32_t list) override {
    CGL* host = render::InstalledDevices().window;
    if (host && host->GetCurrentContext()) host->DeleteLists(GLuint(list), 1);
  }
};

ProgramRenderHooks g_hooks;

}  // namespace

void InstallProgramRenderHooks(bool on) { SetRenderHooks(on ? &g_hooks : nullptr); }

}  // namespace kesto
