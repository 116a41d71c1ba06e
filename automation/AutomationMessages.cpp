#include "automation/AutomationMessages.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "automation/AutomationShell.h"
#include "platform/MessageHub.h"

namespace kesto {
namespace {

// The work a message carries; the result travels back through the message's answer.
struct UserInterfaceWork {
  const std::function<LRESULT()>* work = nullptr;
  bool ran = false;
};

constexpr const char* kReceiverName = "Automation";
std::mutex g_receiverLock;
MessageHub* g_receiverHub = nullptr;
ReceiverId g_receiver = 0;

ReceiverId AutomationReceiver(MessageHub& hub, UINT message) {
  std::lock_guard lock(g_receiverLock);
  // A hub made at the address of an earlier one has receivers of its own under the same numbers.
  if (g_receiverHub != &hub || g_receiver == 0 || !hub.HasReceiver(g_receiver) ||
      hub.ReceiverName(g_receiver) != kReceiverName) {
    g_receiverHub = &hub;
    g_receiver = hub.AddReceiver(kReceiverName);
  }
  hub.SetHandler(g_receiver, message, [](Message& m) -> LRESULT {
    auto* item = reinterpret_cast<UserInterfaceWork*>(m.lParam);
    if (item == nullptr || item->work == nullptr) return 0;
    item->ran = true;
    return (*item->work)();
  });
  return g_receiver;
}

}  // namespace

bool OnUserInterfaceThread() {
  MessageHub* hub = GetMessageHub();
  return hub == nullptr || hub->IsHubThread();
}

LRESULT RunOnUserInterface(UINT message, const std::function<LRESULT()>& work, bool* ran) {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr || hub->IsHubThread()) {
    if (ran) *ran = true;
    return work();
  }
  // The sender waits for the answer, so the work and its flag stay on this stack meanwhile.
  UserInterfaceWork item{&work, false};
  const LRESULT result = hub->Send(AutomationReceiver(*hub, message), message, 0, reinterpret_cast<LPARAM>(&item));
  if (ran) *ran = item.ran;
  return result;
}

bool AutomationLogging() { return GetAutomationShell().IsLogging(); }

void AutomationLog(const char* category, int level, const char* format, ...) {
  IAutomationShell& shell = GetAutomationShell();
  if (!shell.IsLogging()) return;
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  shell.WriteLog(line, category, level);
}

}  // namespace kesto
