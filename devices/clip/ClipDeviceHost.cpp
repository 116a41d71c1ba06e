/*
 * Holds the process-wide host pointer, falling back to a do-nothing host, and runs outside
 * programs to their end.
 */
#include "devices/clip/ClipDeviceHost.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <sstream>
#include <vector>

extern char** environ;

namespace kesto {
namespace {
std::atomic<IClipDeviceHost*> g_host{nullptr};
IClipDeviceHost g_noHost;
}  // namespace

void SetClipDeviceHost(IClipDeviceHost* host) { g_host.store(host); }

IClipDeviceHost& ClipDeviceHost() {
  IClipDeviceHost* host = g_host.load();
  return host ? *host : g_noHost;
}

bool RunProgramAndWait(const std::string& commandLine) {
  std::istringstream in(commandLine);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return false;
  std::vector<char*> argv;
  // These pointers reach into the strings of words, which must stay unchanged until the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // Status 127 is the customary sign that the program could not be executed; other exit codes,
  // even nonzero ones, count as run.
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

}  // namespace kesto
