/*
 * Keeps the installed shell in one place; GetBrowserShell hands out what SetBrowserShell put
 * there.
 */
#include "browser/BrowserShell.h"

#include "platform/InstalledService.h"

namespace kesto {
namespace {
InstalledService<IBrowserShell> g_shell;
}  // namespace

void SetBrowserShell(IBrowserShell* shell) { g_shell.Install(shell); }

IBrowserShell& GetBrowserShell() { return g_shell.Get(); }

}  // namespace kesto
