#pragma once
// Bounded waits of the members that wait for the user-interface thread or the play engine. On the
// user-interface thread they keep its messages moving (a waiting quit ends them with "Kesto shutting
// down"); elsewhere they only wait.

#include <cstdint>
#include <functional>

#include "platform/Sync.h"

namespace kesto {

// Until done() is true, checking every millisecond; false after the limit.
bool WaitPumping(const std::function<bool()>& done, uint32_t limitMs);
// Until the event is signalled; false after the limit or for a handle that is no event.
bool WaitForEventPumping(HANDLE event, uint32_t limitMs);

}  // namespace kesto
