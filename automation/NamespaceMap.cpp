/*
 * Copies, searches, empties and archives a map from namespace name to owned value set; reading
 * also renames two older names and completes each set for the map's element type.
 */
#include "automation/NamespaceMap.h"

#include "automation/CustomProperties.h"

namespace kesto {

CMyMapStringToOb::CMyMapStringToOb(const CMyMapStringToOb& other) : typeId(other.typeId) {
  for (const auto& [name, set] : other.sets) sets[name] = std::make_unique<CCustProps>(*set);
}

CCustProps* CMyMapStringToOb::Find(const std::string& name) const {
  auto it = sets.find(name);
  return it == sets.end() ? nullptr : it->second.get();
}

void DeleteValueSets(CMyMapStringToOb& map) { map.sets.clear(); }

void SerializeNamespaceMap(CMyMapStringToOb& map, Archive& ar, const std::string&) {
  if (ar.IsStoring()) {
    ar.WriteCount(DWORD(map.sets.size()));
    for (const auto& [name, set] : map.sets) {
      ar << name;
      ar.WriteObject(set.get());
    }
    return;
  }
  const DWORD count = ar.ReadCount(2);
  for (DWORD i = 0; i < count; ++i) {
    std::string name;
    ar >> name;
    if (name == "ITV Properties") name = "Velmar.Kesto.ITV.Engine.1::ITV Properties";
    else if (name == "Velmar.Kesto.v4.5::Internal Properties") name = CCustomProperties::kInternalNamespace;
    auto* set = dynamic_cast<CCustProps*>(ar.ReadObject(&CCustProps::kClass));
    if (!set) continue;
    bool held = false;
    // Compares pointers, because a second unique_ptr on a set the map already owns would delete it
    // twice.
    for (const auto& [n, mine] : map.sets) held = held || mine.get() == set;
    if (held) continue;  // a back reference is owned once only
    // When a name comes up again with a different set, reset deletes the earlier set and the later
    // one stays.
    map.sets[name].reset(set);
    if (const CCustomProperties* registry = GetCustomProperties()) {
      // Completed for the map's own type first and then for -1, which is also typeId's default.
      registry->UpdateNamespace(*set, name, map.typeId);
      registry->UpdateNamespace(*set, name, -1);
    }
  }
}

}  // namespace kesto
