#pragma once
// The object events of custom elements: added (1), update (2) and destroyed (3). Each goes to the
// handler method the plug-in that registered the element's type named for that event, with the
// element's object (CCustomPrimitiveProxy) whose scene object is that of the plug-in's own active
// canvas. Elements whose type or handler is unknown, or whose plug-in has gone, raise nothing.

#include <cstdint>

namespace kesto {

class CCustomPrimitive;

void RaiseObjectEvent(uint16_t eventId, CCustomPrimitive* element);
void RaiseObjectAdded(CCustomPrimitive* element);
void RaiseObjectUpdate(CCustomPrimitive* element);
void RaiseObjectDestroyed(CCustomPrimitive* element);

// Connects custom elements to the registered object types: their type numbers, their added and
// destroyed events, and their element objects. Removed again with the argument false.
void InstallCustomElementServices(bool install = true);

}  // namespace kesto
