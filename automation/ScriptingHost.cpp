#include "automation/ScriptingHost.h"

#include "automation/AutomationErrors.h"
#include "platform/InstalledService.h"

namespace kesto {

namespace {
InstalledService<IScriptingHost> g_scriptingHost;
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

void SetScriptingHost(IScriptingHost* host) { g_scriptingHost.Install(host); }

IScriptingHost& GetScriptingHost() { return g_scriptingHost.Get(); }

}  // namespace kesto
