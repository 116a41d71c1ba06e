#pragma once
// The Zirn panel's connection to the boards' page-locked memory driver: it opens the driver's device
// (the path in the setting "QuonSabr Config\Locked Memory Device"; none by default) for reading and
// writing as an existing file, keeps the handle and sends the driver nothing. Without a device, or
// when the device cannot be opened, the manager is still usable and closes nothing. It also keeps
// pause and loop lists of its own, which stay empty.

#include <filesystem>
#include <functional>
#include <vector>

#include "playout/FrameBuffer.h"

namespace kesto {

class CPgLkMemMgr {
public:
  // owner: the Zirn panel (opaque here); clearStreamError: clears the current channel's stream-error
  // status on the main frame (none: nothing to clear).
  explicit CPgLkMemMgr(void* owner, std::function<void()> clearStreamError = {});
  // Opens the given device path instead of the configured one (empty: none).
  CPgLkMemMgr(void* owner, const std::filesystem::path& device, std::function<void()> clearStreamError = {});
  ~CPgLkMemMgr();
  CPgLkMemMgr(const CPgLkMemMgr&) = delete;
  CPgLkMemMgr& operator=(const CPgLkMemMgr&) = delete;

  bool IsOpen() const { return m_handle >= 0; }
  void* GetOwner() const { return m_owner; }

  // The configured device path; empty when none is set.
  static std::filesystem::path ConfiguredDevice();

private:
  void* m_owner = nullptr;
  int m_handle = -1;
  std::vector<loopstruct> m_loops;
  std::vector<PAUSETABLE> m_pauses;
  std::function<void()> m_clearStreamError;
};

}  // namespace kesto
