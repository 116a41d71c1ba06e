#pragma once
// The multipass command list: the drawing calls of one batch, replayed as a second pass that writes
// alpha only.

#include <memory>
#include <vector>

#include "render_device/GLCommand.h"

class CGL;

class CGLCmdList {
public:
  CGLCmdList() = default;
  virtual ~CGLCmdList() { Clear(); }
  CGLCmdList(const CGLCmdList&) = delete;
  CGLCmdList& operator=(const CGLCmdList&) = delete;

  virtual void Clear() { m_commands.clear(); }
  // Takes ownership; returns the new number of commands.
  virtual int Add(CGLCommand* command);
  virtual void Execute(CGL* device);

  int Count() const { return int(m_commands.size()); }
  CGLCommand* At(int index) const { return m_commands[size_t(index)].get(); }

private:
  std::vector<std::unique_ptr<CGLCommand>> m_commands;
};
