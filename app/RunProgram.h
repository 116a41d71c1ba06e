#pragma once
// Starting an outside program for the devices and the operator tools: the command line is split into
// an argument vector and the program started directly (never through a shell).

#include <string>
#include <vector>

namespace kesto {

constexpr int kWaitObject0 = 0;
constexpr int kWaitTimeout = 258;

// Blanks separate arguments; double quotes group, a doubled quote or \" inside them is a quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The system's error number when the program cannot be started; with wait 0, 0 at once; else the
// wait's result (kWaitObject0 when it ended in time, kWaitTimeout when not). The program is searched
// on PATH when its name has no slash.
int RunProgram(const std::string& commandLine, int waitMs);

}  // namespace kesto
