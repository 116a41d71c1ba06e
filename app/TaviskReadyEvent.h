#pragma once
// The manual-reset event "TaviskReady", made set at start-up and closed at exit; the Tavisk server
// classes wait on it by name.

namespace kesto {

void* CreateTaviskReadyEvent();
void CloseTaviskReadyEvent(void* event);

}  // namespace kesto
