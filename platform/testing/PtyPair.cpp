/*
 * Starts socat to link two pseudo-terminals, and makes temporary folders for tests. The PtyPair
 * constructor polls until both links exist or socat has ended; Stop terminates and reaps the
 * process, and the destructor calls it too.
 */
#include "platform/testing/PtyPair.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/testing/WaitUntil.h"

extern char** environ;

namespace kesto::testing {

PtyPair::PtyPair(const std::filesystem::path& folder, const std::string& name)
    : m_first(folder / (name + "-a")), m_second(folder / (name + "-b")) {
  std::string first = "pty,raw,echo=0,link=" + m_first.string();
  std::string second = "pty,raw,echo=0,link=" + m_second.string();
  std::vector<char*> argv = {const_cast<char*>("socat"), first.data(), second.data(), nullptr};
  if (::posix_spawnp(&m_pid, "socat", nullptr, nullptr, argv.data(), environ) != 0) {
    m_pid = -1;
    return;
  }
  bool ended = false;
  // An ended socat also returns true, to stop the polling at once; the `ended` flag then turns the
  // result into not ready.
  m_ready = WaitUntil([this, &ended] {
    int status = 0;
    // socat that has already ended will make no links.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      ended = true;
      return true;
    }
    std::error_code error;
    return std::filesystem::exists(m_first, error) && std::filesystem::exists(m_second, error);
  }) && !ended;
}

PtyPair::~PtyPair() { Stop(); }

void PtyPair::Stop() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  int status = 0;
  // socat can miss a terminate that arrives while it is still setting up: then it is killed.
  const bool ended = WaitUntil([this, &status] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; },
                               std::chrono::seconds(5));
  if (!ended) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
  }
  // With the pid at -1 a second Stop, such as the destructor's, does nothing and cannot signal a
  // reused pid.
  m_pid = -1;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kesto-test-XXXXXX").string();
  // mkdtemp fills in the X's in place. On failure the path stays empty and the destructor removes
  // nothing.
  if (char* made = ::mkdtemp(pattern.data())) m_path = made;
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
}

}  // namespace kesto::testing
