#pragma once
// The namespaces of one element: namespace name to value set, with the element type id the sets are
// completed for when they are read.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "automation/CustProps.h"

namespace kesto {

class CMyMapStringToOb {
public:
  CMyMapStringToOb() = default;
  CMyMapStringToOb(const CMyMapStringToOb& other);  // deep copy
  CMyMapStringToOb& operator=(const CMyMapStringToOb&) = delete;

  CCustProps* Find(const std::string& name) const;
  void Set(const std::string& name, std::unique_ptr<CCustProps> set) { sets[name] = std::move(set); }
  size_t Count() const { return sets.size(); }

  std::map<std::string, std::unique_ptr<CCustProps>> sets;
  int32_t typeId = -1;
};

class CPrimitive;

// The namespaces maps of elements, as a property manager (an element's GetPropertyManager) holds them.
class IElementNamespaces {
public:
  virtual ~IElementNamespaces() = default;
  // The element's namespaces map, its container made first when the element has none; none without one.
  virtual CMyMapStringToOb* GetNamespaces(CPrimitive* element) = 0;
  // The map of the container kept under a GUID text; with an empty `guid` a container for the type is
  // made and `guid` names it. None for an unknown GUID.
  virtual CMyMapStringToOb* GetContainerNamespaces(std::string& guid, int32_t typeId) = 0;
};

// Deletes every value set held in the map and empties it.
void DeleteValueSets(CMyMapStringToOb& map);

// The namespaces record: count, then per namespace its name and its value set as an archive object.
// Reading maps the older namespace names to the current ones and completes each set from the registry.
void SerializeNamespaceMap(CMyMapStringToOb& map, Archive& ar, const std::string& ownerName);

}  // namespace kesto
