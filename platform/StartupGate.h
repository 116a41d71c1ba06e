#pragma once
// The program's start-up as remote requests see it: while the program starts, a request from outside
// (the automation socket, telnet, a serial line) waits for start-up to end instead of running in the
// middle of it, where the scene document, its canvas or the main frame's windows are still being made.
// A process that never begins a start-up (a test of one part, a tool) has the gate open.

#include <functional>

namespace kesto {

// Closes the gate: start-up has begun.
void BeginStartup();
// Opens it: what waited runs (the queued tasks in their order, on this thread) and waiting threads go on.
void CompleteStartup();
bool IsStartupComplete();
// Runs the task now when start-up is complete, else when it completes (a thread that must not wait).
void RunAfterStartup(std::function<void()> task);
// Blocks the calling thread until start-up is complete (a remote-control thread of its own).
void WaitForStartup();

}  // namespace kesto
