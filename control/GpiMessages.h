#pragma once
// The window messages of the GPI manager and the windows it talks to.

#include "platform/WinTypes.h"

namespace kesto::gpimsg {

constexpr UINT kInputFirst = 1532;  // GPI n arrives as 1531 + n
constexpr UINT kInputLast = 1595;
constexpr UINT kWaitForGpi = 1524;  // to the main frame: lParam the pin
constexpr UINT kPlaylistLine = 1606;  // to the playlist window: wParam -1 up, +1 down
constexpr UINT kListenerInput = 1626;  // to the listener window: lParam the GPI number
constexpr UINT kGetGpiInfo = 1627;     // wParam a caller's pin record, lParam where to put the pin
constexpr UINT kCommand = 0x0111;      // WM_COMMAND
constexpr WPARAM kPlaylistTakeCommand = 1027;
constexpr UINT kGenericEvent = 5184;  // the generic control's input, moved to the user-interface thread

constexpr UINT InputMessage(int number) { return UINT(kInputFirst - 1 + number); }

}  // namespace kesto::gpimsg
