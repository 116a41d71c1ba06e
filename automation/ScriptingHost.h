#pragma once
// What the automation objects reach of the macro and plug-in layer: macro recording and the running
// macro, the application events, the object events of custom elements, the plug-ins and the XML scene
// update. The plug-in layer installs its own at start-up; without it every member answers as a
// program without a macro engine or plug-ins would (nothing recorded, nothing delivered).

#include <cstdint>
#include <optional>
#include <string>

#include "automation/SceneBuilderContext.h"
#include "platform/Dispatch.h"

namespace kesto {

class CCustomPrimitive;
class CSceneElements;
class CVirtualDispatchLink;

class IScriptingHost {
public:
  virtual ~IScriptingHost() = default;

  // ---- macro recording ----
  // The macro engine exists, macros are on, and the macro shot box records.
  virtual bool IsMacroRecording() { return false; }
  // 0 when the line was recorded or logged, else the engine's result code.
  virtual uint32_t RecordMacroText(std::string line);
  // 0 when registered (unregistered), else the engine's result code.
  virtual uint32_t RegisterRecordingLink(CVirtualDispatchLink* link);
  virtual uint32_t UnregisterRecordingLink(CVirtualDispatchLink* link);
  // Stops the running macro; 0 when none runs.
  virtual int32_t AbortMacro() { return 0; }

  // ---- events ----
  // An application event with a value, for the scene record, the plug-ins and the automation clients.
  virtual void FireKestoEventEx(int32_t event, const Variant* value, CSceneElements* record) {
    (void)event, (void)value, (void)record;
  }
  // The update event of a custom element, to the handler its plug-in registered.
  virtual void RaiseObjectUpdate(CCustomPrimitive* element) { (void)element; }

  // ---- plug-ins ----
  struct PluginIdentity {
    std::string name;
    std::string progId;
  };
  // The loaded plug-in of that name; none without one.
  virtual std::optional<PluginIdentity> FindPluginByName(const std::string& name) {
    (void)name;
    return std::nullopt;
  }
  // Hands the object to the interactive-TV engine plug-in's "ExportToITV"; nothing without that plug-in.
  virtual void ExportToITV(IDispatch* object) { (void)object; }
  // Opens the custom-property editor of the command for a static object of a registered type.
  virtual void EditStaticObject(CCustomPrimitive* object, int32_t command, int32_t typeNumber) {
    (void)object, (void)command, (void)typeNumber;
  }

  // ---- the XML scene update ----
  // The document as text (kind 1) or as a local file path or "file:" URL (kind 2), read and applied
  // by a scene builder in the context; the result says how it ended. E_NOTIMPL without the update.
  virtual HRESULT XMLUpdate(int32_t kind, const Variant& document, const SceneBuilderContext& context,
                            XmlUpdateResult* result) {
    (void)kind, (void)document, (void)context, (void)result;
    return E_NOTIMPL;
  }
};

// Not owned; null takes the host out.
void SetScriptingHost(IScriptingHost* host);
IScriptingHost& GetScriptingHost();  // a host without a macro engine or plug-ins when none is installed

}  // namespace kesto
