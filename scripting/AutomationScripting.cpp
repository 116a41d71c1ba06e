/*
 * Forwards the automation objects' scripting calls to the program's free functions for macros,
 * events, plug-ins and XML updates. The class has no state of its own, so one shared instance
 * serves the whole process.
 */
#include "scripting/AutomationScripting.h"

#include "automation/CustomProperties.h"
#include "elements/CustomPrimitive.h"
#include "scripting/CustomPropertyEditing.h"
#include "scripting/KestoPlugin.h"
#include "scripting/MacroRecording.h"
#include "scripting/ObjectEvents.h"
#include "scripting/PluginEvents.h"
#include "scripting/ScriptSite.h"
#include "scripting/xml/XmlUpdate.h"

namespace kesto {

bool CAutomationScripting::IsMacroRecording() { return macros::IsMacroRecording(); }

uint32_t CAutomationScripting::RecordMacroText(std::string line) { return macros::RecordMacroText(std::move(line)); }

uint32_t CAutomationScripting::RegisterRecordingLink(CVirtualDispatchLink* link) {
  return macros::RegisterRecordingLink(link);
}

uint32_t CAutomationScripting::UnregisterRecordingLink(CVirtualDispatchLink* link) {
  return macros::UnregisterRecordingLink(link);
}

// The leading :: is needed: inside the class the bare name finds this method, which would then
// call itself without end. The same holds for the other forwards of equal name.
int32_t CAutomationScripting::AbortMacro() { return ::kesto::AbortMacro(); }

void CAutomationScripting::FireKestoEventEx(int32_t event, const Variant* value, CSceneElements* record) {
  ::kesto::FireKestoEventEx(event, value, record);
}

void CAutomationScripting::RaiseObjectUpdate(CCustomPrimitive* element) { ::kesto::RaiseObjectUpdate(element); }

// Hands out copies of the name and ProgID, so the caller holds no pointer to the plug-in.
std::optional<IScriptingHost::PluginIdentity> CAutomationScripting::FindPluginByName(const std::string& name) {
  const CKestoPlugin* plugin = ::kesto::FindPluginByName(name);
  if (plugin == nullptr) return std::nullopt;
  return PluginIdentity{plugin->GetName(), plugin->GetProgID()};
}

void CAutomationScripting::ExportToITV(IDispatch* object) {
  CKestoPlugin* plugin = FindPluginByProgID(kITVEngineProgId);
  // Without a loaded ITV plug-in the export is silently skipped.
  if (plugin == nullptr) return;
  plugin->CallMethod("ExportToITV", VT_EMPTY, nullptr, {Variant::Dispatch(object)});
}

void CAutomationScripting::EditStaticObject(CCustomPrimitive* object, int32_t command, int32_t typeNumber) {
  if (const CCustomProperties* registry = GetCustomProperties(); registry != nullptr && object != nullptr)
    EditProperties(*registry, object, command, typeNumber);
}

HRESULT CAutomationScripting::XMLUpdate(int32_t kind, const Variant& document, const SceneBuilderContext& context,
                                        XmlUpdateResult* result) {
  return ::kesto::XMLUpdate(kind, document, context, result);
}

void InstallAutomationScripting(bool on) {
  // Being static, the host outlives each install and removal. Switching off clears the slot only
  // if this host is in it, so a different host installed meanwhile stays.
  static CAutomationScripting host;
  if (on) SetScriptingHost(&host);
  else if (&GetScriptingHost() == &host) SetScriptingHost(nullptr);
}

}  // namespace kesto
