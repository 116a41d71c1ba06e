#pragma once
// The macro and plug-in layer as the automation objects reach it (IScriptingHost): macro recording, the
// running macro, the application and object events, the plug-ins and the XML scene update.

#include "automation/ScriptingHost.h"

namespace kesto {

class CAutomationScripting : public IScriptingHost {
public:
  bool IsMacroRecording() override;
  uint32_t RecordMacroText(std::string line) override;
  uint32_t RegisterRecordingLink(CVirtualDispatchLink* link) override;
  uint32_t UnregisterRecordingLink(CVirtualDispatchLink* link) override;
  int32_t AbortMacro() override;
  void FireKestoEventEx(int32_t event, const Variant* value, CSceneElements* record) override;
  void RaiseObjectUpdate(CCustomPrimitive* element) override;
  std::optional<PluginIdentity> FindPluginByName(const std::string& name) override;
  void ExportToITV(IDispatch* object) override;
  void EditStaticObject(CCustomPrimitive* object, int32_t command, int32_t typeNumber) override;
  HRESULT XMLUpdate(int32_t kind, const Variant& document, const SceneBuilderContext& context,
                    XmlUpdateResult* result) override;
};

// Installs (on) or takes out the process's one CAutomationScripting as the automation objects'
// scripting host. It lives until the process ends: objects registered with it unregister there.
void InstallAutomationScripting(bool on);

}  // namespace kesto
