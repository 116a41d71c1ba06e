#pragma once
// The keyboard state the engine asks about (is Ctrl held while a key is set?). The program answers from
// Qt; tests and remote or scripted edits answer from a fixed state, so their results never depend on the
// operator's hands.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kesto {

// Virtual-key codes, with Windows' values.
enum VirtualKey { VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20 };

// One key going down or up: its virtual key, the stored scan-code word (set-1 code, 0x100 extended) and
// whether it repeats a key held down.
struct KeyEvent {
  int virtualKey = 0;
  uint16_t scanWord = 0;
  bool down = true;
  bool repeat = false;
};

// Watches the keys of the user-interface thread while it is installed (the hot-key capture of a
// dialog); true swallows the key.
class IKeyWatcher {
public:
  virtual ~IKeyWatcher() = default;
  virtual bool OnKey(const KeyEvent& key) = 0;
};

class InputState {
public:
  virtual ~InputState() = default;
  virtual bool IsKeyDown(int virtualKey) const = 0;

  // Watchers are asked newest first; the first that swallows the key ends the round.
  void AddKeyWatcher(IKeyWatcher* watcher);
  void RemoveKeyWatcher(IKeyWatcher* watcher);
  // Hands a key to the watchers; true when one swallowed it.
  bool DispatchKey(const KeyEvent& key);

private:
  std::mutex m_watchLock;
  std::vector<IKeyWatcher*> m_watchers;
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
  // Sends a key as the program's event filter would; true when a watcher swallowed it.
  bool SendKey(const KeyEvent& key) {
    if (!key.repeat) SetKeyDown(key.virtualKey, key.down);
    return DispatchKey(key);
  }

private:
  std::array<std::atomic<bool>, 256> m_keys{};
};

}  // namespace kesto
