#pragma once
// The automation value: the kinds of COM VARIANT the program's properties, events and scripts carry,
// with VariantChangeType's conversion rules. Strings are UTF-8.

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kesto {

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_ARRAY = 0x2000;

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// VariantChangeType flag: booleans become "True"/"False" instead of "-1"/"0".
constexpr uint16_t VARIANT_ALPHABOOL = 0x02;

constexpr HRESULT DISP_E_BADVARTYPE = HRESULT(0x80020008);
constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000A);

class Variant {
public:
  Variant() = default;  // VT_EMPTY
  explicit Variant(int32_t value) : m_value(value) {}
  explicit Variant(double value) : m_value(value) {}
  explicit Variant(std::string value) : m_value(std::move(value)) {}
  explicit Variant(const char* value) : m_value(std::string(value)) {}
  explicit Variant(std::vector<BYTE> bytes) : m_value(std::move(bytes)) {}  // VT_ARRAY | VT_UI1
  static Variant Bool(bool value);  // VARIANT_TRUE or VARIANT_FALSE

  VARTYPE Type() const;
  bool IsEmpty() const { return m_value.index() == 0; }
  void Clear() { m_value = std::monostate{}; }

  // The held value; the kind's zero when another kind is held.
  int32_t I4() const;
  double R8() const;
  VARIANT_BOOL BoolValue() const;
  const std::string& Str() const;
  const std::vector<BYTE>& Bytes() const;

  // Same kind and same value (a NaN equals nothing).
  bool operator==(const Variant& other) const;

private:
  struct Boolean {
    VARIANT_BOOL value = VARIANT_FALSE;
    bool operator==(const Boolean&) const = default;
  };
  std::variant<std::monostate, int32_t, double, Boolean, std::string, std::vector<BYTE>> m_value;
};

// Converts src to type vt into dest (dest may be src). Strings to numbers take surrounding blanks, a sign,
// a fraction and an exponent ("12", " 1.5", "-3e2"); to BOOL also "True"/"False" in any case. R8 to I4
// rounds half to even. A value out of range is DISP_E_OVERFLOW, text that is no number or a kind with no
// conversion is DISP_E_TYPEMISMATCH, an unknown vt DISP_E_BADVARTYPE; on failure dest is unchanged.
// Byte arrays and strings convert into each other byte for byte.
HRESULT VariantChangeType(Variant& dest, const Variant& src, uint16_t flags, VARTYPE vt);

}  // namespace kesto
