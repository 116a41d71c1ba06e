/*
 * Finds, queries, starts and stops one driver service, either by running systemctl or through the
 * emulated SDK's entry points. COSServiceMgr sees only the common interface: it opens by checking
 * that the service exists, and its status and restart calls refuse to act while it is closed.
 * Start and stop requests through systemctl return before the service has changed state, so
 * Restart learns the outcome by polling Query.
 */
#include "devices/clip/OSServiceMgr.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "clip_bridge/MQFilterGraph.h"
#include "platform/Prompt.h"

extern char** environ;

namespace kesto {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLeastPollMs = 20;  // a zero wait hint must not make a busy loop

// Runs systemctl with the arguments, without a shell; its exit code and its first line of output.
int RunSystemctl(const std::vector<std::string>& args, std::string* output) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  std::string program = "systemctl";
  argv.push_back(program.data());
  // argv needs writable char pointers, so they point into this copy; it is complete before the
  // first pointer is taken and must outlive the spawn.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "systemctl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read loop below would never see end of file. Output
  // is drained before waitpid, so a child that fills the pipe cannot block for ever.
  close(pipeFds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(pipeFds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (output) *output = text.substr(0, text.find('\n'));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SystemdServiceControl : public IServiceControl {
public:
  bool Exists(const std::string& name) override {
    std::string out;
    // systemctl show can exit with 0 even for a unit it cannot find, so the printed load state has
    // to be compared too.
    return RunSystemctl({"show", "--property=LoadState", "--value", name}, &out) == 0 && out == "loaded";
  }
  bool Query(const std::string& name, int* state, int* waitHintMs) override {
    std::string out;
    // is-active exits non-zero for a unit that is not active, so only a negative result, meaning
    // the command did not run or exit normally, counts as failure here; otherwise the printed word
    // is the answer.
    if (RunSystemctl({"is-active", name}, &out) < 0 || out.empty()) return false;
    *waitHintMs = 0;
    // A failed unit maps to stopped, which lets Restart start it again. An unlisted word still
    // returns true, with the unknown state.
    if (out == "active" || out == "reloading") *state = kServiceRunning;
    else if (out == "activating") *state = kServiceStarting;
    else if (out == "deactivating") *state = kServiceStopping;
    else if (out == "inactive" || out == "failed") *state = kServiceStopped;
    else *state = kServiceUnknown;
    return true;
  }
  bool Start(const std::string& name) override { return RunSystemctl({"start", "--no-block", name}, nullptr) == 0; }
  bool Stop(const std::string& name) override { return RunSystemctl({"stop", "--no-block", name}, nullptr) == 0; }
};

// The SDK calls report success as zero or above. The entry table is borrowed, not owned, and must
// outlive this object.
class EmulatedServiceControl : public IServiceControl {
public:
  explicit EmulatedServiceControl(const mtx::SdkEntry* sdk) : m_sdk(sdk) {}
  bool Exists(const std::string& name) override {
    int state = 0, hint = 0;
    return m_sdk->QueryService(name.c_str(), &state, &hint) >= 0;
  }
  bool Query(const std::string& name, int* state, int* waitHintMs) override {
    return m_sdk->QueryService(name.c_str(), state, waitHintMs) >= 0;
  }
  bool Start(const std::string& name) override { return m_sdk->ControlService(name.c_str(), 1) >= 0; }
  bool Stop(const std::string& name) override { return m_sdk->ControlService(name.c_str(), 0) >= 0; }

private:
  const mtx::SdkEntry* m_sdk;
};

}  // namespace

std::unique_ptr<IServiceControl> MakeSystemdServiceControl() { return std::make_unique<SystemdServiceControl>(); }

std::unique_ptr<IServiceControl> MakeEmulatedServiceControl() {
  const mtx::SdkEntry* sdk = tolvex::CMQFilterGraph::Sdk();
  // Both entries are checked here because the methods above call them without a test.
  if (!sdk || !sdk->QueryService || !sdk->ControlService) return nullptr;
  return std::make_unique<EmulatedServiceControl>(sdk);
}

std::unique_ptr<IServiceControl> MakeServiceControl() {
  if (auto emulated = MakeEmulatedServiceControl()) return emulated;
  return MakeSystemdServiceControl();
}

// The name is cut to 80 characters and all later calls use the cut form. A null control is
// accepted and leaves the manager closed.
COSServiceMgr::COSServiceMgr(const std::string& serviceName, std::unique_ptr<IServiceControl> control)
    : m_name(serviceName.substr(0, 80)), m_control(std::move(control)) {
  Open();
}

COSServiceMgr::~COSServiceMgr() { Close(); }

bool COSServiceMgr::Open() {
  if (!m_open) m_open = m_control && m_control->Exists(m_name);
  return m_open;
}

bool COSServiceMgr::Close() {
  m_open = false;
  return true;
}

std::string COSServiceMgr::GetStatusText(int* waitHintMs) {
  static const char* const kTexts[] = {"Unknown", "Stopped", "Starting", "Stopping",
                                       "Running", "Restarting", "Pausing", "Paused"};
  if (waitHintMs) *waitHintMs = 0;
  if (!m_open) return "No driver";
  int state = 0, hint = 0;
  if (!m_control->Query(m_name, &state, &hint)) return "Unknown";
  if (waitHintMs) *waitHintMs = hint;
  // The table is indexed by ServiceState, so state 2 gives "Starting"; Restart compares against
  // that exact text, so order and spelling must stay in step.
  return state >= 0 && state <= 7 ? kTexts[state] : "Unknown";
}

// Queries before looking at the clock, so even a zero ms makes one attempt. A hint of 0 sleeps 20
// ms and a hint of 500 sleeps 500, so the wait can overrun its limit by about one sleep. The
// caller must have checked that the service is open.
bool COSServiceMgr::WaitFor(int wanted, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int state = 0, hint = 0;
    if (m_control->Query(m_name, &state, &hint) && state == wanted) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(hint, kLeastPollMs)));
  }
}

bool COSServiceMgr::Restart(int ms) {
  const std::string inUse = "Applications are using the " + m_name + " driver";
  if (IsInUse()) {
    AskUser(inUse, "Reset Driver", MB_OK | MB_ICONWARNING);
    return false;
  }
  if (!m_open) return false;
  int state = 0, hint = 0;
  if (!m_control->Query(m_name, &state, &hint)) return false;
  // The wait's result is dropped on purpose of the fresh query below, which decides whether the
  // service is still stopping or can be started.
  if (state == kServiceRunning && m_control->Stop(m_name) && ms > 0) WaitFor(kServiceStopped, ms);
  if (!m_control->Query(m_name, &state, &hint)) return false;
  if (state == kServiceStopping) {
    AskUser(inUse, "Reset Driver", MB_OK | MB_ICONWARNING);
    return false;
  }
  if (state == kServiceStopped) {
    if (!m_control->Start(m_name)) return false;
    if (ms < 1) return true;
  }
  if (ms <= 0) return true;
  // Starting gets a deadline of its own: with ms at 5000, the stop and start phases together can
  // take about 10 seconds.
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (GetStatusText(&hint) == "Starting" && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(hint, kLeastPollMs)));
  return true;
}

}  // namespace kesto
