/*
 * Splits a command line into arguments, spawns the program with the caller's environment and
 * optionally polls for its end. A child still running when RunProgram returns is handed to a
 * detached thread that reaps it.
 */
#include "app/RunProgram.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace kesto {

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false, have = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inQuotes) {
      if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
        current += '"';
        ++i;
      } else if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        current += '"';
        ++i;
      } else if (c == '"') {
        inQuotes = false;
      } else {
        current += c;
      }
    } else if (c == '"') {
      inQuotes = true;
      // An opening quote alone starts an argument, so a "" b yields three arguments, the middle
      // one empty.
      have = true;
    } else if (c == ' ' || c == '\t') {
      if (have) args.push_back(current);
      current.clear();
      have = false;
    } else {
      current += c;
      have = true;
    }
  }
  // The last argument has no blank after it; an unclosed quote also ends here, with all the text
  // gathered so far.
  if (have) args.push_back(current);
  return args;
}

int RunProgram(const std::string& commandLine, int waitMs) {
  const std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) return ENOENT;
  std::vector<char*> argv;
  // The pointers refer into args, which must stay alive and unchanged until the spawn call has
  // returned.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself instead of setting errno.
  const int error = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) return error;
  if (waitMs == 0) {
    // Nobody waits: a thread reaps it so that no zombie stays.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return 0;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    // WNOHANG gives 0 while the child runs. An error other than an interruption, such as no child
    // left to wait for, counts as ended, since further polling could not succeed.
    if (done == pid || (done < 0 && errno != EINTR)) return kWaitObject0;
    if (std::chrono::steady_clock::now() >= end) {
      // The program is not killed on timeout; it runs on, and the thread holds its own copy of pid
      // because it outlives this call.
      std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
      return kWaitTimeout;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace kesto
