#include "scripting/ObjectEvents.h"

#include <memory>
#include <string>
#include <vector>

#include "automation/AutomationHost.h"
#include "automation/CustomPrimitiveProxy.h"
#include "automation/KestoObject.h"
#include "automation/RegisteredObjectManager.h"
#include "document/TimelineDoc.h"
#include "elements/CustomPrimitive.h"
#include "scripting/KestoPlugin.h"
#include "platform/Dispatch.h"
#include "scene/ElementFactory.h"
#include "scripting/KestoPlugin.h"
#include "scripting/ProxyBasedPrimitive.h"

namespace kesto {

namespace {

// A property of an automation object, read by name; empty when it has none or the read fails.
Variant ReadProperty(IDispatch* object, const char* name) {
  if (!object) return {};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(name, id))) return {};
  Variant result;
  ExcepInfo info;
  if (FAILED(object->Invoke(id, DISPATCH_PROPERTYGET, {}, &result, &info, nullptr))) return {};
  return result;
}

class PluginObjectEvents : public IObjectEventSink {
public:
  void CallHandler(void* pluginRecord, const std::string& method, CPrimitive* element) override {
    auto* custom = dynamic_cast<CCustomPrimitive*>(element);
    CPluginList* list = GetPluginList();
    if (!pluginRecord || !custom || !list) return;
    // Only a plug-in still in the list is called; the record stays alive while the call runs.
    std::shared_ptr<CKestoPlugin> held;
    for (const std::shared_ptr<CKestoPlugin>& record : list->Snapshot())
      if (record.get() == pluginRecord) held = record;
    CKestoPlugin* plugin = held.get();
    if (!plugin) return;
    // The plug-in's own root object leads to its active canvas and that canvas's scene.
    const Variant canvas = ReadProperty(plugin->GetRootObject(), "ActiveCanvas");
    const Variant scene = ReadProperty(canvas.DispatchValue(), "Scene");
    DispatchPtr object = DispatchPtr::Attach(new CCustomPrimitiveProxy(custom, scene.DispatchValue()));
    try {
      plugin->CallWithObject(method, object.Get());
    } catch (const std::exception&) {
      // A handler the plug-in does not have, or one that failed: the event is over for it.
    }
  }
};

bool LookupTypeNumber(const std::string& name, int32_t* number) {
  const CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
  return types && types->LookupType(name, number);
}

}  // namespace

void RaiseObjectEvent(uint16_t eventId, CCustomPrimitive* element) {
  if (!element) return;
  const CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
  if (!types) return;
  PluginObjectEvents sink;
  types->RaiseObjectEvent(eventId, element->GetObjectTypeName(), element, &sink);
}

void RaiseObjectAdded(CCustomPrimitive* element) { RaiseObjectEvent(ObjectAdded, element); }
void RaiseObjectUpdate(CCustomPrimitive* element) { RaiseObjectEvent(ObjectUpdate, element); }
void RaiseObjectDestroyed(CCustomPrimitive* element) { RaiseObjectEvent(ObjectDestroyed, element); }

void InstallCustomElementServices(bool install) {
  CCustomPrimitive::SetTypeLookup(install ? &LookupTypeNumber : nullptr);
  CCustomPrimitive::SetDestroyedHook(install ? &RaiseObjectDestroyed : nullptr);
  CCustomPrimitiveArray::SetAddedHook(install ? &RaiseObjectAdded : nullptr);
  CCustomPrimitiveArray::SetITVEngineCheck(install ? &IsITVEngineLoaded : nullptr);
  CTimelineDoc::SetCustomObjectUpdateHook(install ? &RaiseObjectUpdate : nullptr);
  if (install) CCustomPrimitiveProxy::Install();
  else SetElementObjectMaker(ElementObjectClass::Custom, nullptr);
  // Plug-in elements (type 26) are read from message files and made by the canvas from now on.
  if (install) CProxyBasedPrimitive::Register();
  else RegisterElementCreator(TypeProxyBased, nullptr);
}

}  // namespace kesto
