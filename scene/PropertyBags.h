#pragma once
// What the element base needs of the property system: the namespace map of an element's property
// container, the namespaces in it, their named values, and the registered-object manager that knows
// which properties exist for which element types. The property system installs it; without it every
// property operation of an element answers false (or an empty text) and changes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Variant.h"

namespace kesto {

class Archive;
class CMyMapStringToOb;
class CCustProps;
class IElementPropertyStore;

// The namespaces the base reads and writes.
inline constexpr const char* kDefaultNamespace = "Velmar.Kesto::Internal Properties";
inline constexpr const char* kItvNamespace = "Velmar.Kesto.ITV.Engine.1::ITV Properties";

enum class PropertyKind : int32_t { Integer, Double, Text, EnumeratedText };

// One registration with the registered-object manager. typeIds holds -1 for "every element type";
// values lists the choices of an enumerated text, separated by '.'.
struct PropertyRegistration {
  std::string ns;
  std::string name;
  PropertyKind kind = PropertyKind::Integer;
  Variant initial;
  std::string values;
  std::vector<int32_t> typeIds;
};

class IPropertyBagSystem {
public:
  virtual ~IPropertyBagSystem() = default;
  // The namespace map of the container the manager keeps under guid; null when it has none.
  virtual CMyMapStringToOb* FindBags(IElementPropertyStore& manager, const std::string& guid) = 0;
  virtual CCustProps* FindNamespace(CMyMapStringToOb& bags, const std::string& ns) = 0;
  // Adds to the map every registered namespace, and in it every registered property with its default,
  // that applies to typeId or to all types. False when there is no registered-object manager.
  virtual bool AddRegistered(CMyMapStringToOb& bags, int32_t typeId) = 0;
  // The stored value as it is; false when the name is missing.
  virtual bool GetValue(const CCustProps& ns, const std::string& name, Variant& value) = 0;
  // Replaces the value of a name the namespace holds; false for any other name.
  virtual bool SetValue(CCustProps& ns, const std::string& name, const Variant& value) = 0;
  virtual bool RemoveValue(CCustProps& ns, const std::string& name) = 0;
  // The registered-object manager's side; false without one.
  virtual bool Register(const PropertyRegistration& registration) = 0;
  virtual bool Unregister(const std::string& ns, const std::string& name) = 0;
  // The property-bag map record: count, then per namespace its name and object. Reading maps the old
  // namespace names to the current ones and completes each namespace from the registry.
  virtual void SerializeBags(CMyMapStringToOb& bags, Archive& ar, const std::string& ownerName) = 0;
};
void SetPropertyBagSystem(IPropertyBagSystem* system);  // not owned
IPropertyBagSystem* GetPropertyBagSystem();
// The property-bag map record through the installed system; without one the record cannot be read or
// written, which is the archive's bad-format error.
void SerializePropertyBags(CMyMapStringToOb& bags, Archive& ar, const std::string& ownerName);

// Applies a packed texture-filter value to the texture bound on a unit; installed by the texture side.
using TextureFilterApplier = void (*)(int32_t packedFilter, int32_t unit);
void SetTextureFilterApplier(TextureFilterApplier applier);

// One unit's byte of a packed filter value: minification code in bits 0-2, log2 anisotropy in bits 5-7.
int32_t PackTextureFilter(int32_t minFilter, float anisotropy, int32_t unit);

// The element properties the system registers, and the old render-state properties that are registered
// only while a message is read. Each returns how many registrations (or removals) succeeded.
int32_t RegisterElementProperties();
int32_t RegisterOldRenderProperties();
int32_t UnregisterOldRenderProperties();

}  // namespace kesto
