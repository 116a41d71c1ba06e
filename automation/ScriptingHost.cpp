#include "automation/ScriptingHost.h"

#include <atomic>

#include "automation/AutomationErrors.h"

namespace kesto {

namespace {
std::atomic<IScriptingHost*> g_scriptingHost{nullptr};
}  // namespace

uint32_t IScriptingHost::RecordMacroText(std::string line) {
  (void)line;
  return kAutoErrMacroNoEngine;
}

uint32_t IScriptingHost::RegisterRecordingLink(CVirtualDispatchLink* link) {
  (void)link;
  return kAutoErrMacroNoEngine;
}

uint32_t IScriptingHost::UnregisterRecordingLink(CVirtualDispatchLink* link) {
  (void)link;
  return kAutoErrMacroNoEngine;
}

void SetScriptingHost(IScriptingHost* host) { g_scriptingHost.store(host); }

IScriptingHost& GetScriptingHost() {
  static IScriptingHost none;
  IScriptingHost* host = g_scriptingHost.load();
  return host ? *host : none;
}

}  // namespace kesto
