#pragma once
// How automation objects reach the user-interface thread and the program's log. Work that must run on
// the user-interface thread (the scene objects' effects lines, the playlist lock queue) goes to the
// automation's own receiver on the message hub as a synchronous message; on that thread, or without a
// hub, it runs at once.

#include <cstdint>
#include <functional>

#include "platform/WinTypes.h"

namespace kesto {

// The numbers of the automation receiver's messages.
constexpr UINT kMsgSceneEffects = 1632;   // a scene object's effects line (clear: 0, apply: 1)
constexpr UINT kMsgPlaylistLock = 1706;   // a call on the playlist lock queue

// True on the hub's thread, and when there is no hub (no other thread to hand work to).
bool OnUserInterfaceThread();
// Runs the work on the user-interface thread and answers its result; false in `ran` when the hub
// has stopped before the work could run (the work is then not run).
LRESULT RunOnUserInterface(UINT message, const std::function<LRESULT()>& work, bool* ran = nullptr);

// A line in the program's log when logging is on; printf-style.
void AutomationLog(const char* category, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool AutomationLogging();

}  // namespace kesto
