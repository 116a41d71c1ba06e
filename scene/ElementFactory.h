#pragma once
// Stored element type ids back to element objects. Element classes live in the subsystems above the
// scene core and register their maker here; the group (id 0) is the core's own.

#include <cstdint>

namespace kesto {

class CPrimitive;

using ElementCreator = CPrimitive* (*)();

// False for ids that name no element (21, 25, negative, 30 and above): those are never made.
bool RegisterElementCreator(int32_t typeId, ElementCreator creator);
// A new element of the type (caller owns it), or nullptr for an id without an element class.
CPrimitive* CreateElement(int32_t typeId);
// For record readers: the new element, or the archive's bad-index error for an unknown id.
CPrimitive* CreateStoredElement(int32_t typeId);

}  // namespace kesto
