#pragma once
// The free services that go with the canvas accessors (the accessors themselves are members of
// CMfcglView): the message pump of long user-interface operations and the release of a held
// automation interface.

#include "canvas/MfcglViewHost.h"

namespace kesto {

// Handles every message waiting in the calling thread's queue until it is empty; it does not stop
// at a quit message. A thread other than the hub's has no queue here: nothing happens.
void PumpMessages();

// Releases the interface held in a pointer slot when there is one; the slot keeps its value.
void ReleaseComPointer(IDispatch** slot);

}  // namespace kesto
