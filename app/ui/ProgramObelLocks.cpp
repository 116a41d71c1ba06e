/*
 * Checks a lock name's form and reads that device's lock from the main frame; another kind of name
 * gives no value, a missing frame gives 0.
 */
#include "app/ui/ProgramObelLocks.h"

#include <cctype>

#include "app/KestoApp.h"
#include "app/MainFrame.h"

namespace kesto {

std::optional<int32_t> ObelLockPreference(const std::string& name) {
  // "OBEL", one digit 1 to 5, "_LOCK", in any case.
  if (name.size() != 10 || name[4] < '1' || name[4] > '5') return std::nullopt;
  auto same = [&name](size_t at, const char* text) {
    for (size_t i = 0; text[i] != '\0'; ++i)
      if (std::toupper(static_cast<unsigned char>(name[at + i])) != text[i]) return false;
    return true;
  };
  if (!same(0, "OBEL") || !same(5, "_LOCK")) return std::nullopt;
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  // "Obel3_LOCK" has '3' at position 4, which gives index 2.
  return frame != nullptr ? frame->GetObelLock(name[4] - '1') : 0;
}

}  // namespace kesto
