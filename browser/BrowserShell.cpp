#include "browser/BrowserShell.h"

#include <atomic>

namespace kesto {
namespace {

IBrowserShell g_noApplication;
std::atomic<IBrowserShell*> g_shell{nullptr};

}  // namespace

void SetBrowserShell(IBrowserShell* shell) { g_shell.store(shell); }

IBrowserShell& GetBrowserShell() {
  IBrowserShell* shell = g_shell.load();
  return shell ? *shell : g_noApplication;
}

}  // namespace kesto
