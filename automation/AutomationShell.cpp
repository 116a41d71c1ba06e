#include "automation/AutomationShell.h"

#include <atomic>

namespace kesto {
namespace {

IAutomationShell g_noApplication;
std::atomic<IAutomationShell*> g_shell{nullptr};

}  // namespace

void SetAutomationShell(IAutomationShell* shell) { g_shell.store(shell); }

IAutomationShell& GetAutomationShell() {
  IAutomationShell* shell = g_shell.load();
  return shell ? *shell : g_noApplication;
}

IAutomationFrame* AutomationMainFrame() { return GetAutomationShell().MainFrame(); }

}  // namespace kesto
