/*
 * Releases held keys from one snapshot of their states and turns NUM LOCK on along the way. The
 * log is optional: with an empty path or a file that does not open, the release goes on without
 * it.
 */
#include "app/KeyboardReset.h"

#include <cstdio>
#include <ctime>

namespace kesto {

int ResetKeyboard(KeyboardStateAccess& keys, const std::string& logPath, std::string* message) {
  std::array<bool, 256> down{};
  if (!keys.ReadKeys(down)) return -1;
  std::FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "a");
  if (log != nullptr) {
    char when[128] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%c", &local);
    std::fprintf(log, "Quon Keyboard Log opened %s\n", when);
  }
  int released = 0;
  for (int vk = 1; vk < 256; ++vk) {
    // A held NUM LOCK is let go first so that the press after it is a fresh one; clearing its
    // entry keeps it out of the log and the count below.
    if (vk == kVkNumLock && !keys.NumLockOn()) {
      if (down[vk]) {
        keys.SendKey(vk, false);
        down[vk] = false;
      }
      keys.SendKey(vk, true);
      keys.SendKey(vk, false);
    }
    if (down[vk]) {
      if (log != nullptr) std::fprintf(log, "\tKey 0x%X is down\n", unsigned(vk));
      keys.SendKey(vk, false);
      ++released;
    }
  }
  if (log != nullptr) std::fclose(log);
  if (message != nullptr) *message = "Keyboard reset successful, " + std::to_string(released) + " keys released";
  return released;
}

}  // namespace kesto
