/*
 * Keeps the definitions of custom properties by namespace and copies them into the value sets of
 * elements. A registration is stored in m_namespaces, and matching elements of the given or open
 * scene are filled at once; others get their sets when GetNamespace first misses a name. Filling
 * adds absent properties and leaves present values alone. A new namespace also receives a command
 * id, which m_commands maps back to the name for the menu prompt. Editors sit in a separate list,
 * searched newest first.
 */
#include "automation/CustomProperties.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>

#include "automation/NamespaceMap.h"
#include "scene/Primitive.h"

namespace kesto {

namespace {
std::atomic<CCustomProperties*> g_registry{nullptr};
std::atomic<IPropertyScene*> g_openScene{nullptr};

bool Contains(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Takes the last separator, so "A::B::C" gives "C" and a name without "::" comes back whole. A
// name ending in "::" gives an empty label, which AddNamespaceMenuItems tests for.
std::string LabelOf(const std::string& ns) {
  const size_t at = ns.rfind("::");
  return at == std::string::npos ? ns : ns.substr(at + 2);
}
}  // namespace

void SetCustomProperties(CCustomProperties* registry) { g_registry.store(registry); }
CCustomProperties* GetCustomProperties() { return g_registry.load(); }
void SetOpenScene(IPropertyScene* scene) { g_openScene.store(scene); }
IPropertyScene* GetOpenScene() { return g_openScene.load(); }

// ---- definitions ----

CMasterCustPropVal::CMasterCustPropVal(std::string n, int32_t t, PropertyValue def, std::vector<int32_t> ids, std::string o)
    : CCustPropVal(std::move(n), t, def, std::move(o)), typeIds(std::move(ids)), defaultValue(std::move(def)) {}

// A -1 in the list stands for all types, but just when exact is false. With typeIds {-1}, type 4
// passes the inexact test of PopulateNamespaces and fails the exact one of UpdateNamespace.
bool CMasterCustPropVal::AppliesTo(int32_t typeId, bool exact) const {
  return Contains(typeIds, typeId) || (!exact && Contains(typeIds, -1));
}

int32_t CMasterCustProps::AddProperty(const std::string& property, int32_t type, const PropertyValue& def,
                                      const std::vector<int32_t>& ids, const std::string& options) {
  auto it = properties.find(property);
  if (it != properties.end()) {
    // Type, options and default stay; the type list grows by the whole given list once an id is new.
    auto& list = it->second->typeIds;
    // With the list at {1, 2} and ids {2, 3}, 2 is found, 3 is not, and the whole of ids is
    // appended: {1, 2, 2, 3}.
    for (int32_t id : ids)
      if (!Contains(list, id)) list.insert(list.end(), ids.begin(), ids.end());
  } else {
    properties[property] = std::make_unique<CMasterCustPropVal>(property, type, def, ids, options);
  }
  // The namespace's list takes the ids on every call, repeats included; AppliesTo needs a single
  // match.
  typeIds.insert(typeIds.end(), ids.begin(), ids.end());
  return 1;
}

bool CMasterCustProps::RemoveProperty(const std::string& property) { return properties.erase(property) > 0; }

bool CMasterCustProps::AppliesTo(int32_t typeId) const { return Contains(typeIds, typeId) || Contains(typeIds, -1); }

// ---- the registry ----

int32_t CCustomProperties::AddProperty(const std::string& ns, const std::string& name, int32_t type,
                                       const PropertyValue& def, const std::vector<int32_t>& typeIds,
                                       const std::string& options, IPropertyScene* scene) {
  auto it = m_namespaces.find(ns);
  if (it == m_namespaces.end()) {
    // Ids follow the order of first registration: 2330, 2331 and so on. A namespace keeps its id
    // even after its last property is removed; ClearAll restarts the numbering.
    const int32_t id = m_nextCommandId++;
    it = m_namespaces.emplace(ns, std::make_unique<CMasterCustProps>(ns, id)).first;
    // The key is cut to 16 bits here and in GetNamespaceName, and the two must stay alike: a
    // lookup of 67866 (65536 + 2330) finds the entry for 2330.
    m_commands[uint16_t(id)] = ns;
  }
  it->second->AddProperty(name, type, def, typeIds, options);
  if (!scene) scene = GetOpenScene();
  if (scene && !typeIds.empty()) {
    scene->ForEachElement([&](CPrimitive* element, CMyMapStringToOb* map) {
      // A null element counts as type -1. The match below is literal, so a -1 in typeIds does not
      // select elements of other types in this walk; GetNamespace can fill those later.
      const int32_t elementType = element ? element->GetType() : -1;
      if (map && Contains(typeIds, elementType)) PopulateNamespaces(elementType, *map);
    });
  }
  return 1;
}

// Properties that a set already has keep their values, so repeating the call with the same
// definitions changes nothing.
void CCustomProperties::PopulateNamespaces(int32_t typeId, CMyMapStringToOb& map) const {
  for (const auto& [nsName, ns] : m_namespaces) {
    if (!ns->AppliesTo(typeId)) continue;
    CCustProps* set = map.Find(nsName);
    if (!set) {
      map.Set(nsName, std::make_unique<CCustProps>());
      set = map.Find(nsName);
    }
    // The copy takes just the CCustPropVal part of the definition: its current value goes along,
    // typeIds and defaultValue do not.
    for (const auto& [name, def] : ns->properties)
      if (def->AppliesTo(typeId, false) && !set->Has(name)) set->Put(std::make_unique<CCustPropVal>(*def));
  }
}

// Completes one existing set with properties that name this type literally; those registered just
// for -1 are left out.
int32_t CCustomProperties::UpdateNamespace(CCustProps& set, const std::string& nsName, int32_t typeId) const {
  const CMasterCustProps* ns = FindNamespace(nsName);
  if (!ns || ns->properties.empty()) return 0;
  int32_t added = 0;
  for (const auto& [name, def] : ns->properties) {
    if (!def->AppliesTo(typeId, true) || set.Has(name)) continue;
    auto copy = std::make_unique<CCustPropVal>(*def);
    // 3D characters read without it draw their back faces off.
    if (name == "Draw Backfaces" && typeId == 1) copy->value = PropertyValue(Variant("False"));
    set.Put(std::move(copy));
    ++added;
  }
  return added;
}

// A set already in the map is returned as it stands. A miss fills in all namespaces that apply to
// the type, not just the one asked for; the second Find still misses if ns is unknown or does not
// apply.
CCustProps* CCustomProperties::GetNamespace(CMyMapStringToOb* map, int32_t typeId, const std::string& ns) const {
  if (!map) return nullptr;
  if (CCustProps* set = map->Find(ns)) return set;
  PopulateNamespaces(typeId, *map);
  return map->Find(ns);
}

bool CCustomProperties::RemoveProperty(const std::string& nsName, const std::string& name) {
  auto it = m_namespaces.find(nsName);
  if (it == m_namespaces.end()) return false;
  CMasterCustProps& ns = *it->second;
  auto prop = ns.properties.find(name);
  if (prop == ns.properties.end()) return false;
  // One entry is erased per id, so an id brought in by two properties, {4, 4}, stays as {4} for
  // the other one. The loop reads the property's own list and must run before the property is
  // erased.
  for (int32_t id : prop->second->typeIds) {
    auto pos = std::find(ns.typeIds.begin(), ns.typeIds.end(), id);
    if (pos != ns.typeIds.end()) ns.typeIds.erase(pos);
  }
  ns.properties.erase(prop);
  return true;
}

// Frees the definitions, so pointers from FindNamespace, NamespaceAt, FindEditor and
// GetNamespaceName must not be used after this call. An old command id may then name a different
// namespace.
void CCustomProperties::ClearAll() {
  m_namespaces.clear();
  m_commands.clear();
  m_editors.clear();
  m_nextCommandId = kFirstCommandId;
}

int32_t CCustomProperties::AddEditor(const std::string& ns, const std::string& progId, const std::vector<int32_t>& typeIds) {
  m_editors.push_front(CObjectEditor{ns, progId, typeIds});
  return 0;
}

const CObjectEditor* CCustomProperties::FindEditor(int32_t typeId, const std::string& ns) const {
  for (const CObjectEditor& editor : m_editors) {
    if (editor.namespaceName != ns) continue;
    if (Contains(editor.typeIds, typeId)) return &editor;
    // For type 11 the newest entry of the namespace decides alone. With {11} registered first and
    // {3} after it, type 11 meets {3} and gets null, while type 3 matches.
    if (typeId == 11) return nullptr;
  }
  return nullptr;
}

int32_t CCustomProperties::GetNamespaceCommandId(const std::string& ns) const {
  const CMasterCustProps* def = FindNamespace(ns);
  return def ? def->commandId : 0;
}

const std::string* CCustomProperties::GetNamespaceName(int32_t commandId) const {
  auto it = m_commands.find(uint16_t(commandId));
  return it == m_commands.end() ? nullptr : &it->second;
}

const CMasterCustProps* CCustomProperties::FindNamespace(const std::string& ns) const {
  auto it = m_namespaces.find(ns);
  return it == m_namespaces.end() ? nullptr : it->second.get();
}

CMasterCustProps* CCustomProperties::FindNamespace(const std::string& ns) {
  auto it = m_namespaces.find(ns);
  return it == m_namespaces.end() ? nullptr : it->second.get();
}

const CMasterCustProps* CCustomProperties::NamespaceAt(int32_t index) const {
  if (index < 0 || index >= GetNamespaceCount()) return nullptr;
  return std::next(m_namespaces.begin(), index)->second.get();
}

std::vector<std::string> CCustomProperties::NamespacesFor(int32_t typeNumber) const {
  std::vector<std::string> names;
  for (const auto& [name, ns] : m_namespaces)
    if (ns->AppliesTo(typeNumber)) names.push_back(name);
  return names;
}

bool CCustomProperties::SetByteArrayProperty(const std::string& name, int32_t typeId, IPropertyScene* scene) {
  return AddProperty(kInternalNamespace, name, PropPlain, PropertyValue::Bytes({}, false), {typeId}, "", scene) == 1;
}

// As with the other setters here, a name already registered keeps its first type, options and
// default. Calling with ("X", 5, 1) and then ("X", 9, 2) gives both types the value 5.
bool CCustomProperties::SetIntProperty(const std::string& name, int32_t def, int32_t typeId, IPropertyScene* scene) {
  return AddProperty(kInternalNamespace, name, PropInteger, Variant(def), {typeId}, "", scene) == 1;
}

bool CCustomProperties::SetDoubleProperty(const std::string& name, double def, int32_t typeId, IPropertyScene* scene) {
  return AddProperty(kInternalNamespace, name, PropDouble, Variant(def), {typeId}, "", scene) == 1;
}

bool CCustomProperties::SetStringProperty(const std::string& name, const std::string& def, int32_t typeId,
                                          IPropertyScene* scene) {
  return AddProperty(kInternalNamespace, name, PropPlain, Variant(def), {typeId}, "", scene) == 1;
}

bool CCustomProperties::SetChoiceProperty(const std::string& name, const std::string& def, const std::string& options,
                                          int32_t typeId, IPropertyScene* scene) {
  return AddProperty(kInternalNamespace, name, PropChoice, Variant(def), {typeId}, options, scene) == 1;
}

bool CCustomProperties::SetChoicePropertyForTypes(const std::string& name, const std::string& def,
                                                  const std::string& options, const std::vector<int32_t>& typeIds,
                                                  IPropertyScene* scene) {
  return AddProperty(kInternalNamespace, name, PropChoice, Variant(def), typeIds, options, scene) == 1;
}

CCustProps* CCustomProperties::GetElementNamespace(CPrimitive* element, int32_t typeId, const std::string& ns) const {
  if (!element) return nullptr;
  auto* store = dynamic_cast<IElementNamespaces*>(element->GetPropertyManager(true));
  CMyMapStringToOb* map = store ? store->GetNamespaces(element) : nullptr;
  return map ? GetNamespace(map, typeId, ns) : nullptr;
}

CCustProps* CCustomProperties::GetContainerNamespace(CPrimitive* element, std::string& guid, int32_t typeId,
                                                     const std::string& ns) const {
  auto* store = element ? dynamic_cast<IElementNamespaces*>(element->GetPropertyManager(true)) : nullptr;
  // The GUID is passed on by reference, so one made there reaches the caller even when the
  // namespace lookup then gives null.
  CMyMapStringToOb* map = store ? store->GetContainerNamespaces(guid, typeId) : nullptr;
  return map ? GetNamespace(map, typeId, ns) : nullptr;
}

// ---- menu items ----

void CCustomProperties::AddNamespaceMenuItems(INamespaceMenu& menu, int32_t typeId, bool add) const {
  for (const auto& [name, ns] : m_namespaces) {
    if (!ns->AppliesTo(typeId)) continue;
    const CObjectEditor* editor = FindEditor(typeId, name);
    // This leaves the whole loop: namespaces later in name order are neither added nor removed,
    // while those before it keep their change.
    if (editor != nullptr && editor->progId.empty()) return;
    const std::string label = LabelOf(name);
    if (add && !label.empty()) {
      menu.AppendItem(label, ns->commandId);
      // A menu that held one separator has two items after the first append, and the leading
      // separator is dropped then.
      if (menu.ItemCount() == 2 && menu.IsSeparator(0)) menu.RemoveAt(0);
    } else {
      menu.RemoveCommand(ns->commandId);
    }
  }
}

std::string CCustomProperties::NamespaceCommandPrompt(int32_t commandId) const {
  const std::string* ns = GetNamespaceName(commandId);
  if (ns == nullptr) return {};
  char text[512];
  // The fixed text takes 20 characters and the terminator one, so a label longer than 491 bytes is
  // cut.
  std::snprintf(text, sizeof text, "Access plugin-based %s", LabelOf(*ns).c_str());
  return text;
}

}  // namespace kesto
