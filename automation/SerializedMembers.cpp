// The application object's serialized-section members: scripts and plug-ins keep blocks of their own
// behind a file's content, tagged with their GUID, optionally under a password.

#include <cstring>
#include <vector>

#include "automation/CustomProperties.h"
#include "automation/KestoObject.h"
#include "document/SerializedSection.h"

namespace kesto {

namespace {

size_t ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    default:
      return 0;  // texts, objects and variants have no bytes of their own
  }
}

// The array's elements as their bytes (little-endian), element size times element count; false for
// no array or an element kind without a fixed size.
bool ArrayBytes(const Variant& data, std::vector<uint8_t>& out) {
  const Variant& value = FollowReferences(data);
  const SafeArray* array = value.ArrayValue();
  if (!array) return false;
  if (array->ElementType() == VT_UI1) {
    out = array->Bytes();
    return true;
  }
  const size_t size = ElementSize(array->ElementType());
  if (size == 0) return false;
  out.clear();
  out.reserve(size * array->TotalElements());
  for (size_t i = 0; i < array->TotalElements(); ++i) {
    Variant element;
    if (FAILED(array->GetAt(i, element))) return false;
    uint64_t bits = 0;
    if (array->ElementType() == VT_R4) {
      const float f = float(element.RealValue());
      std::memcpy(&bits, &f, 4);
    } else if (array->ElementType() == VT_R8 || array->ElementType() == VT_DATE) {
      const double d = element.RealValue();
      std::memcpy(&bits, &d, 8);
    } else {
      bits = uint64_t(element.IntValue());
    }
    for (size_t b = 0; b < size; ++b) out.push_back(uint8_t(bits >> (8 * b)));
  }
  return true;
}

std::string PasswordOf(const Variant& argument) {
  const Variant& value = FollowReferences(argument);
  return value.Type() == VT_BSTR ? value.Str() : std::string();
}

}  // namespace

Variant CKestoObject::SaveSerialized(const DispatchArgs& args) {
  std::vector<uint8_t> bytes;
  if (!ArrayBytes(args[2], bytes)) return Variant::Bool(false);
  return Variant::Bool(AppendSerializedSection(args.Str(0), args.Str(1), bytes, PasswordOf(args[3])));
}

Variant CKestoObject::GetSerialized(const DispatchArgs& args) {
  std::vector<uint8_t> payload;
  if (!ReadSerializedSection(args.Str(0), args.Str(1), &payload, PasswordOf(args[3]))) return Variant::Bool(false);
  SafeArray array = SafeArray::Vector(VT_I1, uint32_t(payload.size()));
  for (size_t i = 0; i < payload.size(); ++i) array.PutAt(i, Variant::Integer(VT_I1, int8_t(payload[i])));
  const Variant out = Variant::Array(std::move(array));
  if (args[2].IsByRef()) args[2].AssignThroughRef(out);
  return Variant::Bool(true);
}

// -1 when the section is in the file, 0 when it is not or the file cannot be read.
Variant CKestoObject::HasSerialized(const DispatchArgs& args) {
  return Variant(int32_t(ReadSerializedSection(args.Str(0), args.Str(1), nullptr, std::string()) ? -1 : 0));
}

Variant CKestoObject::UnregisterAll(const DispatchArgs&) {
  if (CCustomProperties* registry = ::kesto::GetCustomProperties()) registry->ClearAll();
  return Variant(int32_t(0));
}

}  // namespace kesto
