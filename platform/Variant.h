#pragma once
// The automation value: the kinds of COM VARIANT the program's properties, events, scripts and
// automation objects carry, with VariantChangeType's conversion rules. Strings are UTF-8.
//
// A value owns what it holds: its text, its array (copied with the value) and one reference on its
// dispatch object. A by-reference value (VT_BYREF | kind) points at the caller's storage and owns none
// of it: an int32_t for VT_I4, a std::string for VT_BSTR, a Variant for VT_VARIANT, a SafeArray for
// VT_ARRAY | kind, an IDispatch* for VT_DISPATCH, and so on for the other kinds.

#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kesto {

class IDispatch;

using VARTYPE = uint16_t;
using SCODE = int32_t;
using DATE = double;  // days since 30 December 1899, the fraction the time of day

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_I1 = 16;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_INT = 22;
constexpr VARTYPE VT_UINT = 23;
constexpr VARTYPE VT_ARRAY = 0x2000;
constexpr VARTYPE VT_BYREF = 0x4000;
constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// VariantChangeType flag: booleans become "True"/"False" instead of "-1"/"0".
constexpr uint16_t VARIANT_ALPHABOOL = 0x02;

constexpr HRESULT DISP_E_PARAMNOTFOUND = HRESULT(0x80020004);
constexpr HRESULT DISP_E_BADVARTYPE = HRESULT(0x80020008);
constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = HRESULT(0x8002000B);
constexpr HRESULT DISP_E_ARRAYISLOCKED = HRESULT(0x8002000D);

class Variant;

// One dimension of an array: its element count and the index of its first element.
struct SafeArrayBound {
  uint32_t elements = 0;
  int32_t lowerBound = 0;
};

// An array of one to three dimensions, stored column-major (the first index runs fastest). Byte arrays
// keep their bytes as bytes; every other element kind is stored as values of that kind. Elements are
// read and written as Variants, converted to the element kind on the way in.
class SafeArray {
public:
  // None for no dimension, more than three, a kind that cannot be an element, or a size past memory.
  static std::optional<SafeArray> Create(VARTYPE elementType, std::vector<SafeArrayBound> bounds);
  // A one-dimensional array from index 0.
  static SafeArray Vector(VARTYPE elementType, uint32_t elements);
  static SafeArray FromBytes(std::vector<BYTE> bytes);
  static SafeArray FromStrings(const std::vector<std::string>& texts);

  VARTYPE ElementType() const { return m_elementType; }
  uint32_t Dimensions() const { return uint32_t(m_bounds.size()); }
  // Dimension numbers count from 1, as SafeArrayGetLBound takes them; DISP_E_BADINDEX for others.
  HRESULT GetLBound(uint32_t dimension, int32_t& out) const;
  HRESULT GetUBound(uint32_t dimension, int32_t& out) const;
  // 0 for a dimension the array does not have.
  uint32_t ElementCount(uint32_t dimension) const;
  size_t TotalElements() const { return m_total; }

  // One index per dimension; DISP_E_BADINDEX for a wrong count or an index out of its bounds.
  HRESULT GetElement(std::span<const int32_t> indices, Variant& out) const;
  // The value converted to the element kind (the conversion's failure leaves the element).
  HRESULT PutElement(std::span<const int32_t> indices, const Variant& value);
  // By position in storage order; DISP_E_BADINDEX past the end.
  HRESULT GetAt(size_t position, Variant& out) const;
  HRESULT PutAt(size_t position, const Variant& value);

  // The bytes of a byte array (empty for other kinds).
  const std::vector<BYTE>& Bytes() const { return m_bytes; }
  std::vector<BYTE>& Bytes() { return m_bytes; }

  bool operator==(const SafeArray& other) const;

private:
  SafeArray() = default;
  std::optional<size_t> Position(std::span<const int32_t> indices) const;

  VARTYPE m_elementType = VT_VARIANT;
  std::vector<SafeArrayBound> m_bounds;
  size_t m_total = 0;
  std::vector<BYTE> m_bytes;        // VT_UI1
  std::vector<Variant> m_elements;  // every other kind
};

class Variant {
public:
  Variant() = default;  // VT_EMPTY
  explicit Variant(int32_t value) : m_vt(VT_I4), m_int(value) {}
  explicit Variant(double value) : m_vt(VT_R8), m_real(value) {}
  explicit Variant(std::string value) : m_vt(VT_BSTR), m_str(std::move(value)) {}
  explicit Variant(const char* value) : m_vt(VT_BSTR), m_str(value) {}
  explicit Variant(std::vector<BYTE> bytes);  // VT_ARRAY | VT_UI1
  static Variant Bool(bool value);            // VARIANT_TRUE or VARIANT_FALSE
  // Any integer kind (I1 ... UI8, INT, UINT); the value is cut to the kind's width.
  static Variant Integer(VARTYPE vt, int64_t value);
  static Variant Single(float value);
  static Variant Currency(int64_t scaled);  // ten-thousandths
  static Variant Date(DATE value);
  static Variant Null();
  static Variant Error(SCODE code);
  // An omitted optional argument: VT_ERROR holding DISP_E_PARAMNOTFOUND.
  static Variant Missing() { return Error(DISP_E_PARAMNOTFOUND); }
  // Takes a reference of its own on the object (none gives an empty VT_DISPATCH).
  static Variant Dispatch(IDispatch* object);
  // Takes over a reference the caller holds.
  static Variant AttachDispatch(IDispatch* object);
  static Variant Array(SafeArray array);
  // Points at the caller's storage of the given kind (see the top of this file).
  static Variant ByRef(VARTYPE vt, void* storage);
  static Variant RefTo(Variant* target) { return ByRef(VT_VARIANT, target); }

  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  VARTYPE Type() const { return m_vt; }
  bool IsEmpty() const { return m_vt == VT_EMPTY; }
  bool IsByRef() const { return (m_vt & VT_BYREF) != 0; }
  bool IsArray() const { return (m_vt & VT_ARRAY) != 0; }
  void Clear();

  // The held value; the kind's zero when another kind is held.
  int32_t I4() const;
  double R8() const;
  VARIANT_BOOL BoolValue() const;
  const std::string& Str() const;
  const std::vector<BYTE>& Bytes() const;
  // Any integer kind, BOOL, ERROR and CY (scaled) as held; 0 for others.
  int64_t IntValue() const;
  // R4, R8 and DATE as held; 0 for others.
  double RealValue() const;
  SCODE ErrorCode() const { return m_vt == VT_ERROR ? SCODE(m_int) : 0; }
  IDispatch* DispatchValue() const { return m_vt == VT_DISPATCH ? m_dispatch : nullptr; }
  const SafeArray* ArrayValue() const;
  SafeArray* ArrayValue();
  void* RefStorage() const { return IsByRef() ? m_ref : nullptr; }

  // A by-reference value read into a value of its own (a VARIANT reference gives what it refers to,
  // followed to the end); any other value is copied as it is.
  Variant Dereferenced() const;
  // Writes through a reference, converted to the referenced kind; DISP_E_TYPEMISMATCH for a value
  // that is not a reference.
  HRESULT AssignThroughRef(const Variant& value) const;

  // Same kind and same value (a NaN equals nothing).
  bool operator==(const Variant& other) const;

private:
  VARTYPE m_vt = VT_EMPTY;
  int64_t m_int = 0;   // integer kinds, BOOL, ERROR, CY
  double m_real = 0;   // R4, R8, DATE
  std::string m_str;   // BSTR
  std::unique_ptr<SafeArray> m_array;
  IDispatch* m_dispatch = nullptr;  // one reference held
  void* m_ref = nullptr;            // BYREF: the caller's storage
};

// Follows VT_VARIANT | VT_BYREF to the value referred to, as many times as needed (a chain that loops
// ends where it started).
const Variant& FollowReferences(const Variant& value);

// Converts src to type vt into dest (dest may be src). References are read first. Strings to numbers
// take surrounding blanks, a sign, a fraction and an exponent ("12", " 1.5", "-3e2"); to BOOL also
// "True"/"False" in any case. Reals and currency to integers round half to even. A value out of the
// kind's range is DISP_E_OVERFLOW, text that is no number or a kind with no conversion is
// DISP_E_TYPEMISMATCH, an unknown vt DISP_E_BADVARTYPE; on failure dest is unchanged. A dispatch
// object converts through its default member. Byte arrays and strings convert into each other byte
// for byte.
HRESULT VariantChangeType(Variant& dest, const Variant& src, uint16_t flags, VARTYPE vt);

}  // namespace kesto
