/*
 * Both waits poll against a deadline taken once from the wait clock, and pump messages between
 * polls only on the user-interface thread.
 */
#include "automation/Waits.h"

#include "automation/AutomationErrors.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"

namespace kesto {

bool WaitPumping(const std::function<bool()>& done, uint32_t limitMs) {
  IWaitClock& clock = GetWaitClock();
  const bool pump = OnUserInterfaceThread();
  const uint64_t deadline = clock.TickCount() + limitMs;
  for (;;) {
    // The condition is tested before the deadline, so a limit of 0 still gets one check.
    if (done()) return true;
    if (clock.TickCount() >= deadline) return false;
    if (pump) PumpPendingMessages();
    clock.Sleep(1);
  }
}

bool WaitForEventPumping(HANDLE event, uint32_t limitMs) {
  if (event == nullptr || event == INVALID_HANDLE_VALUE) return false;
  if (!OnUserInterfaceThread()) return WaitForSingleObject(event, limitMs) == WAIT_OBJECT_0;
  IWaitClock& clock = GetWaitClock();
  const uint64_t deadline = clock.TickCount() + limitMs;
  for (;;) {
    // Short slices let messages run in between; a timeout may be noticed some 10 ms late.
    const DWORD result = WaitForSingleObject(event, 10);
    if (result == WAIT_OBJECT_0) return true;
    if (result == WAIT_FAILED || clock.TickCount() >= deadline) return false;
    PumpPendingMessages();
  }
}

}  // namespace kesto
