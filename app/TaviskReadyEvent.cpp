/*
 * Opens the named event as manual-reset and initially set, and closes it unless null.
 */
#include "app/TaviskReadyEvent.h"

#include "platform/Sync.h"

namespace kesto {

void* CreateTaviskReadyEvent() { return CreateEventA(nullptr, TRUE, TRUE, "TaviskReady"); }

void CloseTaviskReadyEvent(void* event) {
  if (event != nullptr) CloseHandle(event);
}

}  // namespace kesto
