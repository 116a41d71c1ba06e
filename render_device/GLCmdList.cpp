#include "render_device/GLCmdList.h"

#include "render_device/GL.h"

int CGLCmdList::Add(CGLCommand* command) {
  if (command) m_commands.emplace_back(command);
  return Count();
}

void CGLCmdList::Execute(CGL* device) {
  if (!device) return;
  // Detached while replaying, so the replay is not recorded into this list again.
  device->CommandList(nullptr);
  GLenum src = GL_ONE, dst = GL_ZERO;
  device->BlendFunc(&src, &dst);
  device->BlendFunc(GLenum(GL_ONE_MINUS_SRC_ALPHA), GLenum(GL_ONE));
  device->ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  for (auto& command : m_commands) command->Execute(device);
  device->BlendFunc(src, dst);
  device->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  device->CommandList(this);
}
