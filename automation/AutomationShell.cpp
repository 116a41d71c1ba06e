/*
 * Keeps the program's installed automation shell in one shared service holder, through which the
 * shell and its main frame are reached.
 */
#include "automation/AutomationShell.h"

#include "platform/InstalledService.h"

namespace kesto {
namespace {
InstalledService<IAutomationShell> g_shell;
}  // namespace

void SetAutomationShell(IAutomationShell* shell) { g_shell.Install(shell); }

IAutomationShell& GetAutomationShell() { return g_shell.Get(); }

IAutomationFrame* AutomationMainFrame() { return GetAutomationShell().MainFrame(); }

}  // namespace kesto
