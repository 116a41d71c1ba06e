/*
 * Keeps named, typed custom property values in memory and moves them to and from archives.
 * CCustProps owns its CCustPropVal objects in a map ordered by name, and each of those carries a
 * PropertyValue, which adds to a Variant the one thing it cannot tell: whether a byte array is
 * signed. Storing goes from the set's version, count and pairs of name and object, through each
 * value's own record, down to the variant form. Writers emit the newest versions, while readers
 * also take older ones and turn their bars into dots. Unknown value types and lengths beyond the
 * bytes left raise an ArchiveException.
 */
#include "automation/CustProps.h"

#include "platform/TextCodec.h"
#include "scene/SceneServices.h"

#include <algorithm>
#include <cstdlib>

namespace kesto {

namespace {

bool IsByteArray(VARTYPE vt) { return vt == kSignedByteArray || vt == kUnsignedByteArray; }


void ReplaceBars(std::string& s) { std::replace(s.begin(), s.end(), '|', '.'); }

[[noreturn]] void BadFormat(const std::string& what) {
  throw ArchiveException(ArchiveException::generic, "bad format: " + what);
}

}  // namespace

// ---- values ----

PropertyValue PropertyValue::Bytes(std::vector<BYTE> bytes, bool isSigned) {
  PropertyValue v(Variant(std::move(bytes)));
  v.signedBytes = isSigned;
  return v;
}

VARTYPE PropertyValue::Type() const {
  VARTYPE t = value.Type();
  // A Variant reports a byte array as the unsigned type, so the signed type comes from the flag.
  // For a value of another type the flag has no effect.
  return t == kUnsignedByteArray && signedBytes ? kSignedByteArray : t;
}

HRESULT ChangePropertyType(PropertyValue& dest, const PropertyValue& src, VARTYPE vt) {
  if (IsByteArray(vt)) {
    Variant converted;
    // Both byte-array types convert through the unsigned one, and the wanted sign is then put back
    // as the flag. dest is assigned last, so a failed conversion leaves it untouched.
    HRESULT hr = VariantChangeType(converted, src.value, 0, kUnsignedByteArray);
    if (hr != S_OK) return hr;
    dest = PropertyValue::Bytes(converted.Bytes(), vt == kSignedByteArray);
    return S_OK;
  }
  Variant converted;
  HRESULT hr = VariantChangeType(converted, src.value, 0, vt);
  if (hr != S_OK) return hr;
  dest = PropertyValue(std::move(converted));
  return S_OK;
}

void WriteVariantForm(Archive& ar, const PropertyValue& v) {
  const VARTYPE vt = v.Type();
  ar << WORD(vt);
  switch (vt) {
    case VT_EMPTY: break;
    case VT_I4: ar << LONG(v.value.I4()); break;
    case VT_R8: ar << v.value.R8(); break;
    case VT_BOOL: ar << SHORT(v.value.BoolValue()); break;
    case VT_BSTR: {
      const std::u16string text = Utf8ToUtf16(v.value.Str());
      // The length counts bytes, not characters, and no terminator follows: "abc" is stored as 6
      // and then three 16-bit units.
      ar << DWORD(text.size() * 2);
      for (char16_t c : text) ar << WORD(c);
      break;
    }
    case kSignedByteArray:
    case kUnsignedByteArray: {
      const auto& bytes = v.value.Bytes();
      ar << DWORD(bytes.size());
      if (!bytes.empty()) ar.Write(bytes.data(), bytes.size());
      break;
    }
    default: BadFormat("value type " + std::to_string(vt) + " cannot be stored");
  }
}

PropertyValue ReadVariantForm(Archive& ar) {
  WORD vt = 0;
  ar >> vt;
  PropertyValue result;
  switch (vt) {
    case VT_EMPTY: break;
    // Integer types that WriteVariantForm does not emit are accepted here and widened, so such a
    // value has a different type when it is stored again.
    case VT_I4: case VT_INT: case VT_ERROR: { LONG v; ar >> v; result.value = Variant(int32_t(v)); break; }
    // An unsigned 32-bit value can exceed int32_t, so it becomes a double, which holds 4294967295
    // exactly.
    case VT_UI4: case VT_UINT: { DWORD v; ar >> v; result.value = Variant(double(v)); break; }
    case VT_I2: { SHORT v; ar >> v; result.value = Variant(int32_t(v)); break; }
    case VT_UI2: { WORD v; ar >> v; result.value = Variant(int32_t(v)); break; }
    case VT_I1: { int8_t v; ar >> v; result.value = Variant(int32_t(v)); break; }
    case VT_UI1: { BYTE v; ar >> v; result.value = Variant(int32_t(v)); break; }
    case VT_R4: { float v; ar >> v; result.value = Variant(double(v)); break; }
    case VT_R8: { double v; ar >> v; result.value = Variant(v); break; }
    case VT_BOOL: { SHORT v; ar >> v; result.value = Variant::Bool(v != 0); break; }
    case VT_BSTR: {
      DWORD bytes = 0;
      ar >> bytes;
      // Checked before the buffer is made, so a bad length cannot cause a huge allocation. The
      // length must be even because each unit takes two bytes.
      if (bytes % 2 || bytes > ar.Remaining()) BadFormat("text longer than the bytes left");
      std::u16string text(bytes / 2, u'\0');
      for (auto& c : text) { WORD w; ar >> w; c = char16_t(w); }
      result.value = Variant(Utf16ToUtf8(text));
      break;
    }
    case kSignedByteArray:
    case kUnsignedByteArray: {
      DWORD count = 0;
      ar >> count;
      if (count > ar.Remaining()) BadFormat("byte array longer than the bytes left");
      std::vector<BYTE> bytes(count);
      if (count) ar.Read(bytes.data(), count);
      result.value = Variant(std::move(bytes));
      result.signedBytes = vt == kSignedByteArray;
      break;
    }
    default: BadFormat("unknown value type " + std::to_string(vt));
  }
  return result;
}

// ---- CCustPropVal ----

const ArchiveClass CCustPropVal::kClass{"CCustPropVal", 1, [] { return new CCustPropVal; }};

CCustPropVal::CCustPropVal(std::string n, int32_t t, PropertyValue v, std::string o)
    : value(std::move(v)), name(std::move(n)), options(std::move(o)), type(t) {}

void CCustPropVal::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(3) << LONG(type) << options << name;
    const VARTYPE vt = value.Type();
    // For a value that is not a byte array the type is written twice, since WriteVariantForm puts
    // its own in front of the data: the integer 5 becomes the words 3 and 3, then a 32-bit 5. The
    // reader uses the first one only to choose its branch, so dropping either would put it out of
    // step.
    ar << WORD(vt);
    if (IsByteArray(vt)) {
      // Both byte-array types use the byte-array form, and the reader takes it for both, so a section
      // never goes out of step after a byte array.
      const auto& bytes = value.value.Bytes();
      ar << DWORD(bytes.size());
      if (!bytes.empty()) ar.Write(bytes.data(), bytes.size());
    } else {
      WriteVariantForm(ar, value);
    }
    return;
  }
  LONG version = 0, t = 0;
  ar >> version;
  if (version > 3 || version < 1)
    throw ArchiveException(ArchiveException::badSchema, "custom property value version " + std::to_string(version));
  ar >> t >> options >> name;
  type = t;
  if (version == 3) {
    WORD vt = 0;
    ar >> vt;
    if (IsByteArray(vt)) {
      DWORD count = 0;
      ar >> count;
      if (count > ar.Remaining()) BadFormat("byte array longer than the bytes left");
      std::vector<BYTE> bytes(count);
      if (count) ar.Read(bytes.data(), count);
      value = PropertyValue::Bytes(std::move(bytes), vt == kSignedByteArray);
    } else {
      value = ReadVariantForm(ar);
    }
  } else if (version == 2) {
    // Version 2 holds the variant form directly, without the extra type in front.
    value = ReadVariantForm(ar);
  } else {
    std::string text;
    ar >> text;
    // Version 1 kept the value as text, and the property's type code says how to parse it. strtol
    // and strtod stop at the first character that does not fit, so "12px" gives 12 and text
    // without a leading number gives 0. An unknown type code leaves the value empty.
    switch (type) {
      case PropInteger: value = Variant(int32_t(std::strtol(text.c_str(), nullptr, 10))); break;
      case PropDouble: value = Variant(std::strtod(text.c_str(), nullptr)); break;
      case PropPlain: case PropChoice: case PropScript: case PropProcedure: value = Variant(text); break;
      default: value = PropertyValue(); break;
    }
    ReplaceBars(name);
    ReplaceBars(options);
  }
}

// ---- CCustProps ----

const ArchiveClass CCustProps::kClass{"CCustProps", 1, [] { return new CCustProps; }};

namespace {
// Readers find the classes by the names written in their tags.
const bool kClassesRegistered = [] {
  // Runs while this unit's statics are initialized, after the two kClass objects defined above it.
  RegisterArchiveClass(&CCustPropVal::kClass);
  RegisterArchiveClass(&CCustProps::kClass);
  return true;
}();
}  // namespace

CCustProps::CCustProps(const CCustProps& other) : ArchiveObject() {
  // Each value is cloned because a set is the sole owner of its objects. The dereference needs
  // every entry to be non-null, which Put and Serialize keep up by dropping null pointers.
  for (const auto& [name, v] : other.values) values[name] = std::make_unique<CCustPropVal>(*v);
}

const CCustPropVal* CCustProps::Find(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? nullptr : it->second.get();
}

void CCustProps::Put(std::unique_ptr<CCustPropVal> v) {
  if (v) {
    std::string key = v->name;
    // A value already filed under this name is destroyed here, so a pointer that Find gave for it
    // becomes invalid.
    values[key] = std::move(v);
  }
}

bool CCustProps::GetPropertyValue(const std::string& name, PropertyValue& out) const {
  const CCustPropVal* v = Find(name);
  if (!v || v->value.IsEmpty()) return false;
  // out is both the request and the result, so its type is read before it is overwritten. When the
  // conversion fails, out still receives the unconverted value along with the false result.
  const VARTYPE wanted = out.Type();
  PropertyValue copy = v->value;
  if (wanted != VT_EMPTY && wanted != copy.Type()) {
    PropertyValue converted;
    if (ChangePropertyType(converted, copy, wanted) != S_OK) {
      out = copy;
      return false;
    }
    out = converted;
    return true;
  }
  out = copy;
  return true;
}

bool CCustProps::SetPropertyValue(const std::string& name, const PropertyValue& value) {
  auto it = values.find(name);
  if (it == values.end()) return false;
  // The value is taken as given, with no conversion to the property's type code, which stays as it
  // was.
  it->second->value = value;
  return true;
}

bool CCustProps::RemoveProperty(const std::string& name) { return values.erase(name) > 0; }

PropertyValue CCustProps::GetValue(const std::string& name) const {
  const CCustPropVal* v = Find(name);
  return v ? v->value : PropertyValue();
}

namespace {
// One line per property of a set just read or written.
void LogValues(const CCustProps::ValueMap& values) {
  for (const auto& [name, v] : values) {
    Variant text;
    if (v && SUCCEEDED(VariantChangeType(text, v->value.value, 0, VT_BSTR)))
      SceneLog("Primitive Load", "    Property \"%s\" = %s", name.c_str(), text.Str().c_str());
    else
      SceneLog("Primitive Load", "    Property \"%s\" vtype=%d", name.c_str(), v ? int(v->value.Type()) : 0);
  }
}
}  // namespace

void CCustProps::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(2);
    ar.WriteCount(DWORD(values.size()));
    for (const auto& [name, v] : values) {
      // The map key is stored beside the object, which also carries its own name. On loading, the
      // key decides where the value is filed.
      ar << name;
      ar.WriteObject(v.get());
    }
    LogValues(values);
    return;
  }
  LONG version = 0;
  ar >> version;
  if (version > 2)
    throw ArchiveException(ArchiveException::badSchema, "custom property set version " + std::to_string(version));
  const DWORD count = ar.ReadCount(2);
  for (DWORD i = 0; i < count; ++i) {
    std::string name;
    ar >> name;
    auto* v = dynamic_cast<CCustPropVal*>(ar.ReadObject(&CCustPropVal::kClass));
    if (!v) continue;
    // A back reference to a value this set already holds must not be owned twice.
    bool held = false;
    for (const auto& [n, mine] : values) held = held || mine.get() == v;
    if (held) continue;
    values[name].reset(v);
  }
  if (version < 2) {
    // Older sets wrote "|" where names now have ".".
    ValueMap renamed;
    // Map keys cannot be changed in place, so a second map is filled and swapped in. If a set
    // holds both "a.b" and "a|b", the dot sorts first, so the value from "a|b" is moved in later
    // and replaces the other.
    for (auto& [name, v] : values) {
      std::string fixed = name;
      ReplaceBars(fixed);
      ReplaceBars(v->name);
      renamed[fixed] = std::move(v);
    }
    values.swap(renamed);
  }
  LogValues(values);
}

// ---- display names ----

bool CCustProps::FormatDisplayName(const std::string& name, std::string& display) const {
  const size_t last = name.rfind('.');
  if (last == std::string::npos) {
    display = name;
    return true;
  }
  // The text before the last dot is cut at its dots into pairs of name and value.
  // "Mode.Auto.Speed" yields Mode and Auto, and shows as "  Speed" while Mode holds the text
  // "Auto".
  std::vector<std::string> parts;
  for (size_t from = 0; from < last;) {
    const size_t dot = name.find('.', from);
    const size_t end = dot == std::string::npos || dot > last ? last : dot;
    parts.push_back(name.substr(from, end - from));
    from = end + 1;
  }
  std::string indent;
  // Each pair is a property name and the value it must hold; a property the set lacks tests nothing.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    const CCustPropVal* condition = Find(parts[i]);
    if (condition == nullptr) continue;
    // Equality includes the type, so the condition property must hold text: an integer 1 does not
    // match "1". display keeps its old content when the child is hidden.
    if (!(condition->value == PropertyValue(Variant(parts[i + 1])))) return false;
    indent += "  ";
  }
  // A last part without a partner is not tested: "Group.Speed" has the single part Group and shows
  // as "Speed" without indentation.
  display = indent + name.substr(last + 1);
  return true;
}

}  // namespace kesto
