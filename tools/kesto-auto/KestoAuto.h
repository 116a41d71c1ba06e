#pragma once
// kesto-auto's commands: each connects to the running program's automation socket, does its work with
// the program's root object, and answers with an exit code.

#include <ostream>
#include <string>
#include <vector>

namespace kesto::tools {

enum ExitCode {
  kExitSuccess = 0,
  kExitUsage = 1,         // the command line was wrong
  kExitRefused = 2,       // nothing serves at the socket, or it refused the connection
  kExitScriptError = 3,   // the script, or the member called, failed
  kExitFailed = 4,        // the connection broke, the program refused a request, or the time ran out
};

// The arguments after the program's name.
int RunKestoAuto(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kesto::tools
