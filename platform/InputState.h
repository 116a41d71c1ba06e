#pragma once
// The keyboard state the engine asks about (is Ctrl held while a key is set?). The program answers from
// Qt; tests and remote or scripted edits answer from a fixed state, so their results never depend on the
// operator's hands.

#include <array>
#include <atomic>

namespace kesto {

// Virtual-key codes, with Windows' values.
enum VirtualKey { VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20 };

class InputState {
public:
  virtual ~InputState() = default;
  virtual bool IsKeyDown(int virtualKey) const = 0;
};

// The process-wide state; without one installed no key is down.
InputState* GetInputState();
void SetInputState(InputState* state);  // not owned; nullptr restores "no key down"
bool IsKeyDown(int virtualKey);

// A test double whose keys are set by hand.
class FixedInputState : public InputState {
public:
  void SetKeyDown(int virtualKey, bool down) { m_keys[virtualKey & 0xFF].store(down); }
  bool IsKeyDown(int virtualKey) const override { return m_keys[virtualKey & 0xFF].load(); }

private:
  std::array<std::atomic<bool>, 256> m_keys{};
};

}  // namespace kesto
