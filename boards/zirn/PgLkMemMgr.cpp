/*
 * Opens the configured or given device file once, on construction, and holds its descriptor until
 * destruction.
 */
#include "boards/zirn/PgLkMemMgr.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/Registry.h"

namespace kesto {

std::filesystem::path CPgLkMemMgr::ConfiguredDevice() {
  HKEY key = nullptr;
  std::string path;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonSabr Config", &key) == 0) {
    RegGetString(key, "Locked Memory Device", &path);
    RegCloseKey(key);
  }
  return path;
}

// Looks the path up in the registry and delegates, so both constructors open the device the same
// way.
CPgLkMemMgr::CPgLkMemMgr(void* owner, std::function<void()> clearStreamError)
    : CPgLkMemMgr(owner, ConfiguredDevice(), std::move(clearStreamError)) {}

// An empty path or a failed open leaves the handle at -1, which IsOpen reports and the destructor
// checks before closing.
CPgLkMemMgr::CPgLkMemMgr(void* owner, const std::filesystem::path& device, std::function<void()> clearStreamError)
    : m_owner(owner), m_clearStreamError(std::move(clearStreamError)) {
  // An existing device only: never created, never followed into a terminal of ours.
  if (!device.empty()) m_handle = ::open(device.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
}

CPgLkMemMgr::~CPgLkMemMgr() {
  // The callback is optional; it runs while the device is still open.
  if (m_clearStreamError) {
    m_clearStreamError();
    m_clearStreamError();
  }
  if (m_handle >= 0) ::close(m_handle);
  m_loops.clear();
  m_pauses.clear();
}

}  // namespace kesto
