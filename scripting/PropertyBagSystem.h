#pragma once
// The element base's property bags over the custom-property system: the containers a property manager
// keeps by GUID, their namespace maps and value sets, and the process's custom-properties registry for
// what exists for which element type.

#include <string>

#include "scene/PropertyBags.h"

namespace kesto {

class CPropertyBagSystem : public IPropertyBagSystem {
public:
  // Managers other than a CElementPropertyStore hold no containers of this system: no map.
  CMyMapStringToOb* FindBags(IElementPropertyStore& manager, const std::string& guid) override;
  CCustProps* FindNamespace(CMyMapStringToOb& bags, const std::string& ns) override;
  bool AddRegistered(CMyMapStringToOb& bags, int32_t typeId) override;
  bool GetValue(const CCustProps& ns, const std::string& name, Variant& value) override;
  bool SetValue(CCustProps& ns, const std::string& name, const Variant& value) override;
  bool RemoveValue(CCustProps& ns, const std::string& name) override;
  bool Register(const PropertyRegistration& registration) override;
  bool Unregister(const std::string& ns, const std::string& name) override;
  void SerializeBags(CMyMapStringToOb& bags, Archive& ar, const std::string& ownerName) override;
};

}  // namespace kesto
