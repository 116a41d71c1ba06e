#include "platform/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

namespace kesto {
namespace {

const std::string kEmptyString;
const std::vector<BYTE> kEmptyBytes;

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// A decimal number, independent of the process locale: [sign] digits [. digits] [e [sign] digits].
HRESULT ParseNumber(std::string_view text, double& out) {
  std::string_view s = TrimBlanks(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t mantissaStart = i;
  size_t digits = 0;
  bool nonZeroDigit = false;
  while (i < s.size() && IsDigit(s[i])) nonZeroDigit |= s[i++] != '0', ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) nonZeroDigit |= s[i++] != '0', ++digits;
  }
  if (digits == 0) return DISP_E_TYPEMISMATCH;
  bool negativeExponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t e = i + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) negativeExponent = s[e++] == '-';
    if (e >= s.size() || !IsDigit(s[e])) return DISP_E_TYPEMISMATCH;
    while (e < s.size() && IsDigit(s[e])) ++e;
    i = e;
  }
  if (i != s.size()) return DISP_E_TYPEMISMATCH;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data() + mantissaStart, s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (!nonZeroDigit || negativeExponent) {
      value = 0;  // too small to hold: zero, as the original does
    } else {
      return DISP_E_OVERFLOW;
    }
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    return DISP_E_TYPEMISMATCH;
  }
  out = negative ? -value : value;
  return S_OK;
}

HRESULT RoundToI4(double value, int32_t& out) {
  if (!(value >= -2147483648.5 && value < 2147483647.5)) return DISP_E_OVERFLOW;
  double rounded = std::nearbyint(value);  // the default rounding mode is half to even
  if (rounded > 2147483647.0) return DISP_E_OVERFLOW;
  out = int32_t(rounded);
  return S_OK;
}

std::string FormatR8(double value) {
  if (value == 0) return "0";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  return buffer;
}

}  // namespace

Variant Variant::Bool(bool value) {
  Variant v;
  v.m_value = Boolean{value ? VARIANT_TRUE : VARIANT_FALSE};
  return v;
}

VARTYPE Variant::Type() const {
  constexpr VARTYPE kinds[] = {VT_EMPTY, VT_I4, VT_R8, VT_BOOL, VT_BSTR, VARTYPE(VT_ARRAY | VT_UI1)};
  return kinds[m_value.index()];
}

int32_t Variant::I4() const {
  auto p = std::get_if<int32_t>(&m_value);
  return p ? *p : 0;
}

double Variant::R8() const {
  auto p = std::get_if<double>(&m_value);
  return p ? *p : 0.0;
}

VARIANT_BOOL Variant::BoolValue() const {
  auto p = std::get_if<Boolean>(&m_value);
  return p ? p->value : VARIANT_FALSE;
}

const std::string& Variant::Str() const {
  auto p = std::get_if<std::string>(&m_value);
  return p ? *p : kEmptyString;
}

const std::vector<BYTE>& Variant::Bytes() const {
  auto p = std::get_if<std::vector<BYTE>>(&m_value);
  return p ? *p : kEmptyBytes;
}

bool Variant::operator==(const Variant& other) const { return m_value == other.m_value; }

namespace {

HRESULT ToR8(const Variant& src, double& out) {
  switch (src.Type()) {
    case VT_EMPTY: out = 0; return S_OK;
    case VT_I4: out = src.I4(); return S_OK;
    case VT_R8: out = src.R8(); return S_OK;
    case VT_BOOL: out = src.BoolValue(); return S_OK;
    case VT_BSTR: return ParseNumber(src.Str(), out);
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ToI4(const Variant& src, int32_t& out) {
  if (src.Type() == VT_I4) {
    out = src.I4();
    return S_OK;
  }
  double value = 0;
  if (HRESULT hr = ToR8(src, value); FAILED(hr)) return hr;
  return RoundToI4(value, out);
}

HRESULT ToBool(const Variant& src, bool& out) {
  if (src.Type() == VT_BSTR) {
    std::string_view text = TrimBlanks(src.Str());
    if (SameTextAscii(text, "true")) return out = true, S_OK;
    if (SameTextAscii(text, "false")) return out = false, S_OK;
  }
  double value = 0;
  if (HRESULT hr = ToR8(src, value); FAILED(hr)) return hr;
  out = value != 0;
  return S_OK;
}

HRESULT ToString(const Variant& src, uint16_t flags, std::string& out) {
  switch (src.Type()) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_I4: out = std::to_string(src.I4()); return S_OK;
    case VT_R8: out = FormatR8(src.R8()); return S_OK;
    case VT_BOOL:
      if (flags & VARIANT_ALPHABOOL) {
        out = src.BoolValue() ? "True" : "False";
      } else {
        out = src.BoolValue() ? "-1" : "0";
      }
      return S_OK;
    case VT_BSTR: out = src.Str(); return S_OK;
    case VT_ARRAY | VT_UI1: out.assign(src.Bytes().begin(), src.Bytes().end()); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ToBytes(const Variant& src, std::vector<BYTE>& out) {
  if (src.Type() == (VT_ARRAY | VT_UI1)) {
    out = src.Bytes();
    return S_OK;
  }
  if (src.Type() == VT_BSTR) {
    out.assign(src.Str().begin(), src.Str().end());
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

}  // namespace

HRESULT VariantChangeType(Variant& dest, const Variant& src, uint16_t flags, VARTYPE vt) {
  Variant result;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_EMPTY: break;
    case VT_I4: {
      int32_t v = 0;
      hr = ToI4(src, v);
      result = Variant(v);
      break;
    }
    case VT_R8: {
      double v = 0;
      hr = ToR8(src, v);
      result = Variant(v);
      break;
    }
    case VT_BOOL: {
      bool v = false;
      hr = ToBool(src, v);
      result = Variant::Bool(v);
      break;
    }
    case VT_BSTR: {
      std::string v;
      hr = ToString(src, flags, v);
      result = Variant(std::move(v));
      break;
    }
    case VT_ARRAY | VT_UI1: {
      std::vector<BYTE> v;
      hr = ToBytes(src, v);
      result = Variant(std::move(v));
      break;
    }
    default: return DISP_E_BADVARTYPE;
  }
  if (FAILED(hr)) return hr;
  dest = std::move(result);
  return S_OK;
}

}  // namespace kesto
