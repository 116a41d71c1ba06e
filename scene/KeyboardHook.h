#pragma once
// The process-wide transition hot keys: every fresh key press of the user-interface thread is offered to
// the scenes of the channels that are playing, before the focused window sees it, and a key that fired a
// transition is swallowed. The channel manager installs the hook once it knows its channels and removes it
// when it goes; the program's key filter (installed by the shell as the hook's host) calls the procedure.

#include <cstdint>
#include <vector>

namespace kesto {

class CSceneGraph;

// What the hook asks of the channel manager, channels numbered from 1.
class IHotKeyChannels {
public:
  virtual ~IHotKeyChannels() = default;
  virtual int32_t GetHighestChannelNumber() const = 0;
  // The scenes of channel n a key goes to: the current canvas scene while its board play runs, and the
  // scene of every output-side record whose state is not 0 while the channel plays. False without a
  // channel n.
  virtual bool CollectHotKeyScenes(int32_t number, std::vector<CSceneGraph*>& scenes) const = 0;
};

// Where the hook's key presses come from: the shell's application-wide key filter.
class IKeyboardHookHost {
public:
  virtual ~IKeyboardHookHost() = default;
  virtual void InstallKeyboardHook() = 0;
  virtual void RemoveKeyboardHook() = 0;
};
void SetKeyboardHookHost(IKeyboardHookHost* host);  // not owned

// The channel manager's side: the reference the hook works with, and the host's filter on or off.
void InstallKeyboardHook(IHotKeyChannels* channels);
// Only the manager that installed the hook removes it.
void RemoveKeyboardHook(IHotKeyChannels* channels);
bool IsKeyboardHookInstalled();

// Hook codes and the key-data word (the keyboard message's lParam: the repeat count in bits 0-15, the
// hot-key word in bits 16-31 (scan code, 0x100 extended, 0x2000 Alt context), bit 30 the previous state
// and bit 31 the transition).
constexpr int32_t kHookAction = 0;
constexpr int32_t kHookNoRemove = 3;
constexpr uint32_t kKeyPreviousDown = 0x40000000u;
constexpr uint32_t kKeyReleased = 0x80000000u;
constexpr uint32_t kAltContextBit = 0x2000u;

// Ctrl, Alt and Shift as held when the key went down.
struct HeldModifiers {
  bool ctrl = false, alt = false, shift = false;
};
// The hook procedure: 1 when a transition took the key (swallow it), 0 to pass it on. Without `held`
// the modifiers are read from the keyboard state now.
int32_t KeyboardHookProc(int32_t code, uint32_t virtualKey, uint32_t keyData, const HeldModifiers* held = nullptr);

}  // namespace kesto
