#pragma once
// Reset Keyboard: every key the window system still holds down is released and NUM LOCK switched on,
// with a log of the keys in "<program folder>QuonKBLog.txt". Also run on every input-language change.

#include <array>
#include <string>

namespace kesto {

class KeyboardStateAccess {
public:
  virtual ~KeyboardStateAccess() = default;
  // The down state of all 256 virtual keys; false when it cannot be read.
  virtual bool ReadKeys(std::array<bool, 256>& down) = 0;
  virtual bool NumLockOn() = 0;
  virtual void SendKey(int virtualKey, bool down) = 0;
};

constexpr int kVkNumLock = 0x90;

// The number of keys released; `message` gets "Keyboard reset successful, %d keys released". -1 when
// the key state could not be read (nothing done).
int ResetKeyboard(KeyboardStateAccess& keys, const std::string& logPath, std::string* message);

}  // namespace kesto
