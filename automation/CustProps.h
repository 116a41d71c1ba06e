#pragma once
// Custom property values: one named, typed value (CCustPropVal) and the values of one namespace of one
// element (CCustProps), with their stored records.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/Variant.h"

namespace kesto {

// Byte arrays come in two VARIANT types: signed bytes (0x2010) and unsigned bytes (0x2011, the type of
// an empty byte-array default).
constexpr VARTYPE kSignedByteArray = 0x2010;
constexpr VARTYPE kUnsignedByteArray = 0x2011;

// A property's value: an automation value, with byte arrays remembering which of the two types they are.
struct PropertyValue {
  Variant value;
  bool signedBytes = false;

  PropertyValue() = default;
  PropertyValue(Variant v) : value(std::move(v)) {}  // NOLINT: a value converts implicitly
  static PropertyValue Bytes(std::vector<BYTE> bytes, bool isSigned);
  VARTYPE Type() const;
  bool IsEmpty() const { return value.IsEmpty(); }
  bool operator==(const PropertyValue& other) const { return Type() == other.Type() && value == other.value; }
};

// Converts src to type vt (either byte-array type included); S_OK or the conversion's failure code.
HRESULT ChangePropertyType(PropertyValue& dest, const PropertyValue& src, VARTYPE vt);

// The archive form of a VARIANT: its 16-bit type, then its data.
void WriteVariantForm(Archive& ar, const PropertyValue& value);
PropertyValue ReadVariantForm(Archive& ar);

// Property type codes.
enum PropertyType : int32_t {
  PropPlain = 0, PropInteger = 1, PropDouble = 2, PropChoice = 3, PropScript = 4, PropProcedure = 5,
};

class CCustPropVal : public ArchiveObject {
public:
  static const ArchiveClass kClass;

  CCustPropVal() = default;
  CCustPropVal(std::string name, int32_t type, PropertyValue value, std::string options = {});
  CCustPropVal(const CCustPropVal& other) = default;
  CCustPropVal& operator=(const CCustPropVal&) = default;

  const ArchiveClass& GetRuntimeClass() const override { return kClass; }
  void Serialize(Archive& ar) override;

  PropertyValue value;
  std::string name;
  std::string options;
  int32_t type = PropPlain;
};

class CCustProps : public ArchiveObject {
public:
  static const ArchiveClass kClass;
  using ValueMap = std::map<std::string, std::unique_ptr<CCustPropVal>>;

  CCustProps() = default;
  CCustProps(const CCustProps& other);  // every value copied
  CCustProps& operator=(const CCustProps&) = delete;

  const ArchiveClass& GetRuntimeClass() const override { return kClass; }
  void Serialize(Archive& ar) override;

  // False when the name is unknown or its value empty. A caller's value of another non-empty type asks
  // for that type: the copy is converted, and the result says whether that worked.
  bool GetPropertyValue(const std::string& name, PropertyValue& value) const;
  // False when the name is unknown: a set never gains a property by assignment.
  bool SetPropertyValue(const std::string& name, const PropertyValue& value);
  bool RemoveProperty(const std::string& name);
  bool RemovePropertyValue(const std::string& name) { return RemoveProperty(name); }
  // The automation members: an unknown name reads empty and writes nothing.
  PropertyValue GetValue(const std::string& name) const;
  void SetValue(const std::string& name, const PropertyValue& value) { SetPropertyValue(name, value); }

  // The name as the property grid shows it: a name with dots is a child shown only while the
  // property its prefix names holds the value after it (two spaces of indentation per met
  // condition, then the text after the last dot). False when the child is hidden.
  bool FormatDisplayName(const std::string& name, std::string& display) const;

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  const CCustPropVal* Find(const std::string& name) const;
  void Put(std::unique_ptr<CCustPropVal> value);

  ValueMap values;
};

}  // namespace kesto
