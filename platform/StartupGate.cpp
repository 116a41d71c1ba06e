#include "platform/StartupGate.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace kesto {
namespace {

struct Gate {
  std::mutex lock;
  std::condition_variable opened;
  bool complete = true;
  std::vector<std::function<void()>> waiting;
};

Gate& TheGate() {
  static Gate* gate = new Gate;  // lives to the process's end: threads may ask while it exits
  return *gate;
}

}  // namespace

void BeginStartup() {
  Gate& gate = TheGate();
  std::lock_guard guard(gate.lock);
  gate.complete = false;
}

void CompleteStartup() {
  Gate& gate = TheGate();
  // The gate opens once nothing waits: a task queued while the earlier ones run still runs after them.
  for (;;) {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard guard(gate.lock);
      if (gate.waiting.empty()) {
        gate.complete = true;
        break;
      }
      tasks.swap(gate.waiting);
    }
    for (std::function<void()>& task : tasks) task();
  }
  gate.opened.notify_all();
}

bool IsStartupComplete() {
  Gate& gate = TheGate();
  std::lock_guard guard(gate.lock);
  return gate.complete;
}

void RunAfterStartup(std::function<void()> task) {
  Gate& gate = TheGate();
  {
    std::lock_guard guard(gate.lock);
    if (!gate.complete) {
      gate.waiting.push_back(std::move(task));
      return;
    }
  }
  task();
}

void WaitForStartup() {
  Gate& gate = TheGate();
  std::unique_lock guard(gate.lock);
  gate.opened.wait(guard, [&] { return gate.complete; });
}

}  // namespace kesto
