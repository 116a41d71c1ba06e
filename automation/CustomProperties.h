#pragma once
// The custom-properties registry: which namespaces exist, which properties each holds, their types,
// options and defaults, and the element types they apply to (-1 for all). From these definitions it fills
// the value sets of elements.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "automation/CustProps.h"

namespace kesto {

class CMyMapStringToOb;
class INamespaceMenu;
class IDispatch;
class CPrimitive;

// A property definition: a value with the types it applies to and its default.
class CMasterCustPropVal : public CCustPropVal {
public:
  CMasterCustPropVal(std::string name, int32_t type, PropertyValue def, std::vector<int32_t> typeIds, std::string options);
  std::vector<int32_t> typeIds;
  PropertyValue defaultValue;
  bool AppliesTo(int32_t typeId, bool exact) const;
};

// A namespace definition: its property definitions, the types it applies to, its menu command id.
class CMasterCustProps {
public:
  CMasterCustProps(std::string name, int32_t commandId) : name(std::move(name)), commandId(commandId) {}
  int32_t AddProperty(const std::string& property, int32_t type, const PropertyValue& def,
                      const std::vector<int32_t>& ids, const std::string& options);
  bool RemoveProperty(const std::string& property);
  bool AppliesTo(int32_t typeId) const;

  std::map<std::string, std::unique_ptr<CMasterCustPropVal>> properties;
  std::vector<int32_t> typeIds;
  std::string name;
  int32_t commandId;
};

// An outside editor registered for a namespace.
struct CObjectEditor {
  std::string namespaceName;
  std::string progId;
  std::vector<int32_t> typeIds;
};

// Walks the elements of a scene in priority order for the registry and the property manager: each
// element with its namespaces map (none when it has no container yet). The scene layer provides it.
class IPropertyScene {
public:
  virtual ~IPropertyScene() = default;
  virtual void ForEachElement(const std::function<void(CPrimitive* element, CMyMapStringToOb* map)>& fn) = 0;
};
// The scene of the open document, used when a call names no scene; not owned.
void SetOpenScene(IPropertyScene* scene);
IPropertyScene* GetOpenScene();

class CCustomProperties {
public:
  static constexpr const char* kInternalNamespace = "Velmar.Kesto::Internal Properties";
  static constexpr int32_t kFirstCommandId = 2330;

  int32_t AddProperty(const std::string& ns, const std::string& name, int32_t type, const PropertyValue& def,
                      const std::vector<int32_t>& typeIds, const std::string& options, IPropertyScene* scene);
  void PopulateNamespaces(int32_t typeId, CMyMapStringToOb& map) const;
  // Returns how many properties were added.
  int32_t UpdateNamespace(CCustProps& set, const std::string& ns, int32_t typeId) const;
  CCustProps* GetNamespace(CMyMapStringToOb* map, int32_t typeId, const std::string& ns) const;
  // GetNamespace on the element's namespaces map (its container made on first use); none without an
  // element or a property manager for it.
  CCustProps* GetElementNamespace(CPrimitive* element, int32_t typeId, const std::string& ns) const;
  // GetNamespace on the map of the container kept under a GUID by the element's property manager (a
  // template field's); with an empty `guid` a container for the type is made first and `guid` names it.
  CCustProps* GetContainerNamespace(CPrimitive* element, std::string& guid, int32_t typeId, const std::string& ns) const;
  CCustProps* GetContainerNamespace(CPrimitive* element, const std::string& guid, int32_t typeId,
                                    const std::string& ns) const {
    std::string name = guid;
    return name.empty() ? nullptr : GetContainerNamespace(element, name, typeId, ns);
  }
  void AddRegisteredNamespaces(int32_t typeId, CMyMapStringToOb& map) const { PopulateNamespaces(typeId, map); }
  bool RemoveProperty(const std::string& ns, const std::string& name);
  bool UnregisterProperty(const std::string& ns, const std::string& name) { return RemoveProperty(ns, name); }
  void ClearAll();
  int32_t AddEditor(const std::string& ns, const std::string& progId, const std::vector<int32_t>& typeIds);
  const CObjectEditor* FindEditor(int32_t typeId, const std::string& ns) const;
  int32_t GetNamespaceCommandId(const std::string& ns) const;
  const std::string* GetNamespaceName(int32_t commandId) const;
  int32_t GetNamespaceCount() const { return int32_t(m_namespaces.size()); }
  const CMasterCustProps* FindNamespace(const std::string& ns) const;
  CMasterCustProps* FindNamespace(const std::string& ns);
  // The namespace at a 0-based index in name order; none out of range.
  const CMasterCustProps* NamespaceAt(int32_t index) const;
  // The names of the namespaces that apply to a type number, in name order.
  std::vector<std::string> NamespacesFor(int32_t typeNumber) const;

  // The automation objects of the definitions, each with its caller's reference: the namespace at an
  // index (none out of range), and the properties object of a type number.
  IDispatch* GetNamespaceObject(int32_t index) const;
  IDispatch* CreatePropertiesObject(int32_t typeNumber) const;

  // ---- editing ----
  // The namespaces that apply to the type id as items of the element menu (labels after the last
  // "::"), added or removed. A namespace whose registered editor has no ProgID ends the building.
  void AddNamespaceMenuItems(INamespaceMenu& menu, int32_t typeId, bool add) const;
  // The status prompt of a namespace command ("Access plugin-based %s"); empty for another id.
  std::string NamespaceCommandPrompt(int32_t commandId) const;
  // Running the editors is the plug-in layer's (EditProperties, scripting/CustomPropertyEditing.h).

  // Internal properties, each for one type id.
  bool SetByteArrayProperty(const std::string& name, int32_t typeId, IPropertyScene* scene = nullptr);
  bool SetIntProperty(const std::string& name, int32_t def, int32_t typeId, IPropertyScene* scene = nullptr);
  bool SetDoubleProperty(const std::string& name, double def, int32_t typeId, IPropertyScene* scene = nullptr);
  bool SetStringProperty(const std::string& name, const std::string& def, int32_t typeId, IPropertyScene* scene = nullptr);
  bool SetChoiceProperty(const std::string& name, const std::string& def, const std::string& options, int32_t typeId,
                         IPropertyScene* scene = nullptr);
  bool SetChoicePropertyForTypes(const std::string& name, const std::string& def, const std::string& options,
                                 const std::vector<int32_t>& typeIds, IPropertyScene* scene = nullptr);

private:
  std::map<std::string, std::unique_ptr<CMasterCustProps>> m_namespaces;
  std::map<uint16_t, std::string> m_commands;
  std::list<CObjectEditor> m_editors;  // newest first
  int32_t m_nextCommandId = kFirstCommandId;
};

// The canvas's element menu as the namespace items see it.
class INamespaceMenu {
public:
  virtual ~INamespaceMenu() = default;
  virtual int32_t ItemCount() const = 0;
  virtual bool IsSeparator(int32_t position) const = 0;
  virtual void RemoveAt(int32_t position) = 0;
  virtual void AppendItem(const std::string& label, int32_t commandId) = 0;
  virtual void RemoveCommand(int32_t commandId) = 0;
};

// The process's registry; null until the application makes one. Not owned.
void SetCustomProperties(CCustomProperties* registry);
CCustomProperties* GetCustomProperties();

}  // namespace kesto
