/*
 * Keeps one reset callback under a lock and runs a copy of it after unlocking, so the callback may
 * itself install another without deadlock; with none set nothing happens.
 */
#include "app/ui/ProgramColourDialogReset.h"

#include <mutex>

#include "app/ui/ProgramHosts.h"

namespace kesto {
namespace {

std::mutex g_lock;
std::function<void()> g_reset;

}  // namespace

void InstallColourDialogReset(std::function<void()> reset) {
  std::lock_guard guard(g_lock);
  g_reset = std::move(reset);
}

void ResetProgramColourDialog() {
  std::function<void()> reset;
  {
    std::lock_guard guard(g_lock);
    reset = g_reset;
  }
  if (reset) reset();
}

void ProgramDocumentHost::ResetColourDialog() { ResetProgramColourDialog(); }

}  // namespace kesto
