#pragma once
// The events of the program's automation server that its connected clients receive, by dispatch id:
// 1 the frame hid at the close under the automation UI ("AdvancedModeClosed"), 2 the canvas's tool
// cursor, 3 and 4 the caret's size and position.

#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

// The method the clients advise for; null for an id the server does not raise.
const char* ServerEventMethod(int32_t dispid);
// Invokes the event on every connected client with the integers as its arguments: the last client's
// result, E_NOTIMPL when none was invoked.
HRESULT FireAutomationServerEvent(int32_t dispid, const std::vector<int32_t>& args);

}  // namespace kesto
