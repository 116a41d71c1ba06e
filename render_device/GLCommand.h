#pragma once
// One recorded drawing call of a multipass command list. Each command holds copies of its call's
// values and replays the call on a device.

#include <utility>

class CGL;

class CGLCommand {
public:
  virtual ~CGLCommand() = default;
  virtual void Execute(CGL* device) = 0;
};

namespace kesto::render {

// A command kind built from the replaying call; the callable owns the values it replays.
template <class Call>
class CallCommand final : public CGLCommand {
public:
  explicit CallCommand(Call call) : m_call(std::move(call)) {}
  void Execute(CGL* device) override {
    if (device) m_call(device);
  }

private:
  Call m_call;
};

}  // namespace kesto::render
