/*
 * Implements an OLE-style value that records its kind in m_vt and keeps the payload in the member
 * for that kind, together with arrays of such values and conversions between kinds.
 * VariantChangeType is the centre: it resolves references, copies the source and passes it to a
 * helper chosen by the target kind. Writes into typed arrays and through typed references convert
 * with it first, so the storage keeps its declared kind. A value holds a counted reference to its
 * dispatch object and owns its array, but merely borrows by-reference storage, which must outlive
 * it.
 */
#include "platform/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <limits>
#include <cfloat>
#include <cstring>
#include <utility>

#include "platform/Dispatch.h"
#include <string_view>

namespace kesto {
namespace {

// Str and Bytes return references, so a value of another kind needs a lasting empty object to
// refer to.
const std::string kEmptyString;
const std::vector<BYTE> kEmptyBytes;

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Folds A to Z alone and leaves other bytes as they are, so the process locale has no say in the
// result.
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
  // At least one digit is needed on either side of the point: ".5" passes, "." and "" do not.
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
  // Starts after the sign because from_chars refuses a leading plus; the sign is applied to the
  // result at the end.
  auto [end, ec] = std::from_chars(s.data() + mantissaStart, s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // The range error does not say which end was passed, so the exponent's sign decides: "1e-400"
    // becomes 0 and "1e400" overflows.
    if (!nonZeroDigit || negativeExponent) {
      value = 0;  // too small to hold: zero, as OLE gives it
    } else {
      return DISP_E_OVERFLOW;
    }
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    return DISP_E_TYPEMISMATCH;
  }
  out = negative ? -value : value;
  return S_OK;
}

std::string FormatR8(double value) {
  // Negative zero also compares equal to 0, so it is written "0" and not "-0".
  if (value == 0) return "0";
  char buffer[40];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written "0.3".
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  return buffer;
}


// Uses seven digits because that is what a float holds; with the fifteen of FormatR8, 0.1f would
// come out as "0.100000001490116".
std::string FormatR4(float value) {
  if (value == 0) return "0";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.7G", double(value));
  return buffer;
}

// Ten-thousandths as a decimal text without trailing zeros: "12.5", "-0.0001", "3".
std::string FormatCurrency(int64_t scaled) {
  bool negative = scaled < 0;
  // Negating as unsigned also works for the lowest int64_t, whose magnitude has no signed form.
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
  std::string text = std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    char digits[8];
    // The leading zeros count: a fraction of 1 is "0001", so -1 gives "-0.0001". For -125000 the
    // parts are 12 and "5000", which the loop below trims to give "-12.5".
    std::snprintf(digits, sizeof digits, "%04u", unsigned(fraction));
    std::string part(digits);
    while (!part.empty() && part.back() == '0') part.pop_back();
    text += "." + part;
  }
  return negative ? "-" + text : text;
}

// Booleans, currency and error codes also live in m_int but are left out here, since their
// conversions follow other rules.
bool IsIntegerKind(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: return true;
    default: return false;
  }
}

// A kind's range for reals: from low up to, not including, end (both exact as doubles).
struct IntegerRange {
  double low;
  double end;
};

// The upper end is exclusive because the largest 64-bit values have no exact double:
// 9223372036854775807 would round up to the very number that no longer fits.
IntegerRange RangeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1: return {-128.0, 128.0};
    case VT_UI1: return {0.0, 256.0};
    case VT_I2: return {-32768.0, 32768.0};
    case VT_UI2: return {0.0, 65536.0};
    case VT_I4: case VT_INT: return {-2147483648.0, 2147483648.0};
    case VT_UI4: case VT_UINT: return {0.0, 4294967296.0};
    case VT_I8: return {-9223372036854775808.0, 9223372036854775808.0};
    default: return {0.0, 18446744073709551616.0};  // VT_UI8
  }
}

// Wraps instead of checking the range: 300 as VT_UI1 becomes 44 and 200 as VT_I1 becomes -56.
// Conversions test the range before they get here.
int64_t CutToKind(VARTYPE vt, int64_t value) {
  switch (vt) {
    case VT_I1: return int8_t(value);
    case VT_UI1: return uint8_t(value);
    case VT_I2: return int16_t(value);
    case VT_UI2: return uint16_t(value);
    case VT_I4: case VT_INT: return int32_t(value);
    case VT_UI4: case VT_UINT: return uint32_t(value);
    default: return value;  // I8, UI8 (its bits)
  }
}

// Stands for days from -657434 (1 January 100) to 2958465 (31 December 9999).
constexpr double kFirstDate = -657434.0;
// Exclusive, so that times during the last day still count: 2958465.75 is 18:00 on 31 December
// 9999.
constexpr double kLastDate = 2958466.0;

// Days since 30 December 1899 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of the year and lets one
  // formula give the month offsets.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the March year is 1969: era 4, year 369 of the era, day 306. That makes 584388
  // + 135080 - 719468 + 25569 = 25569.
  return era * 146097 + int64_t(doe) - 719468 + 25569;  // 1970-01-01 is day 25569
}

// The inverse of DaysFromCivil. Day 25569 gives z = 719468, era 4 and day 135080 of it, hence year
// 369 and day 306; month index 10 then maps to January and moves the year on to 1970.
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
  int64_t z = days - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = int64_t(yoe) + era * 400 + (m <= 2);
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS".
bool ParseDateText(std::string_view text, double& out) {
  // A copy, because sscanf needs a terminated string and a view does not promise one.
  const std::string s(TrimBlanks(text));
  const int length = int(s.size());
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = -1;
  // The %n count is stored only if the whole pattern matched, and comparing it with the length
  // rejects trailing text. The longest form is tried first, and each retry clears what the failed
  // one may have filled in.
  bool read = std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%n", &y, &mo, &d, &h, &mi, &sec, &used) == 6 && used == length;
  if (!read) {
    h = mi = sec = 0;
    used = -1;
    read = std::sscanf(s.c_str(), "%d-%d-%d %d:%d%n", &y, &mo, &d, &h, &mi, &used) == 5 && used == length;
  }
  if (!read) {
    h = mi = 0;
    used = -1;
    read = std::sscanf(s.c_str(), "%d-%d-%d%n", &y, &mo, &d, &used) == 3 && used == length;
  }
  if (!read || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) {
    return false;
  }
  double days = double(DaysFromCivil(y, unsigned(mo), unsigned(d)));
  double time = (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
  // Before day 0 the fraction still counts the time of day, so it is taken away from the day.
  out = days < 0 ? days - time : days + time;
  return true;
}

std::string FormatDate(double value) {
  double whole = std::trunc(value);
  // The sign belongs to the day alone, so -1.25 reads as 06:00 on day -1.
  double fraction = std::fabs(value - whole);
  auto seconds = int64_t(std::llround(fraction * 86400.0));
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += value < 0 ? -1 : 1;
  }
  int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(int64_t(whole), y, m, d);
  char buffer[48];
  // Midnight is written as a bare date, a form ParseDateText accepts.
  if (seconds == 0) {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m, d,
                  int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
  }
  return buffer;
}

}  // namespace

// ---- arrays ----

std::optional<SafeArray> SafeArray::Create(VARTYPE elementType, std::vector<SafeArrayBound> bounds) {
  if (bounds.empty() || bounds.size() > 3) return std::nullopt;
  if (elementType == VT_EMPTY || elementType == VT_NULL || (elementType & ~VT_TYPEMASK) != 0) return std::nullopt;
  if (!IsIntegerKind(elementType) && elementType != VT_R4 && elementType != VT_R8 && elementType != VT_CY &&
      elementType != VT_DATE && elementType != VT_BSTR && elementType != VT_DISPATCH && elementType != VT_ERROR &&
      elementType != VT_BOOL && elementType != VT_VARIANT) {
    return std::nullopt;
  }
  size_t total = 1;
  // Elements past what an index can reach, or past what memory can hold, are refused up front.
  const size_t limit = elementType == VT_UI1 ? size_t(1) << 40 : (size_t(1) << 40) / sizeof(Variant);
  for (const SafeArrayBound& bound : bounds) {
    // Dividing the limit, instead of multiplying first, keeps the product from overflowing before
    // it is tested.
    if (bound.elements != 0 && total > limit / bound.elements) return std::nullopt;
    total *= bound.elements;
    // The highest index of the dimension must fit an int32_t, since indices and GetUBound use that
    // type.
    if (int64_t(bound.lowerBound) + int64_t(bound.elements) - 1 > std::numeric_limits<int32_t>::max()) {
      return std::nullopt;
    }
  }
  SafeArray array;
  array.m_elementType = elementType;
  array.m_bounds = std::move(bounds);
  array.m_total = total;
  // Byte arrays live in m_bytes and the other kinds in m_elements; the unused vector stays empty,
  // and the element methods rely on this split.
  if (elementType == VT_UI1) {
    array.m_bytes.assign(total, 0);
  } else {
    Variant zero;
    // Converting an empty value gives the kind's zero: 0, "", False or day 0. Empty does not
    // convert to a dispatch object or an error code, so those two are set by hand, and VT_VARIANT
    // elements stay empty.
    if (elementType != VT_VARIANT) VariantChangeType(zero, Variant(), 0, elementType);
    if (elementType == VT_DISPATCH) zero = Variant::Dispatch(nullptr);
    if (elementType == VT_ERROR) zero = Variant::Error(0);
    array.m_elements.assign(total, zero);
  }
  return array;
}

// Always returns an array: where Create refuses the request, the caller gets an empty vector of
// VT_VARIANT, so the element kind may differ from the one asked for.
SafeArray SafeArray::Vector(VARTYPE elementType, uint32_t elements) {
  std::optional<SafeArray> made = Create(elementType, {{elements, 0}});
  return made ? std::move(*made) : *Create(VT_VARIANT, {{0, 0}});
}

// Starts from an empty vector and moves the buffer in, which avoids zeroing and copying the bytes.
// The bound and the total must be set along with it, as every range check uses them.
SafeArray SafeArray::FromBytes(std::vector<BYTE> bytes) {
  SafeArray array = Vector(VT_UI1, 0);
  array.m_bounds[0].elements = uint32_t(bytes.size());
  array.m_total = bytes.size();
  array.m_bytes = std::move(bytes);
  return array;
}

SafeArray SafeArray::FromStrings(const std::vector<std::string>& texts) {
  SafeArray array = Vector(VT_BSTR, uint32_t(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) array.m_elements[i] = Variant(texts[i]);
  return array;
}

HRESULT SafeArray::GetLBound(uint32_t dimension, int32_t& out) const {
  if (dimension < 1 || dimension > m_bounds.size()) return DISP_E_BADINDEX;
  out = m_bounds[dimension - 1].lowerBound;
  return S_OK;
}

// Dimensions count from 1. An empty one has its upper bound one below its lower: lower bound 0
// with no elements gives -1.
HRESULT SafeArray::GetUBound(uint32_t dimension, int32_t& out) const {
  if (dimension < 1 || dimension > m_bounds.size()) return DISP_E_BADINDEX;
  const SafeArrayBound& bound = m_bounds[dimension - 1];
  out = int32_t(int64_t(bound.lowerBound) + int64_t(bound.elements) - 1);
  return S_OK;
}

uint32_t SafeArray::ElementCount(uint32_t dimension) const {
  if (dimension < 1 || dimension > m_bounds.size()) return 0;
  return m_bounds[dimension - 1].elements;
}

// The first index varies fastest. With zero lower bounds and dimensions of 3 and 4, indices 2 and
// 1 give 2 + 1 * 3 = 5. A wrong number of indices or one outside its bounds gives nothing.
std::optional<size_t> SafeArray::Position(std::span<const int32_t> indices) const {
  if (indices.size() != m_bounds.size()) return std::nullopt;
  size_t position = 0;
  size_t stride = 1;
  for (size_t i = 0; i < indices.size(); ++i) {
    // Widened to 64 bits because an index minus a negative lower bound can exceed an int32_t.
    int64_t offset = int64_t(indices[i]) - m_bounds[i].lowerBound;
    if (offset < 0 || offset >= int64_t(m_bounds[i].elements)) return std::nullopt;
    position += size_t(offset) * stride;
    stride *= m_bounds[i].elements;
  }
  return position;
}

HRESULT SafeArray::GetElement(std::span<const int32_t> indices, Variant& out) const {
  std::optional<size_t> position = Position(indices);
  return position ? GetAt(*position, out) : DISP_E_BADINDEX;
}

HRESULT SafeArray::PutElement(std::span<const int32_t> indices, const Variant& value) {
  std::optional<size_t> position = Position(indices);
  return position ? PutAt(*position, value) : DISP_E_BADINDEX;
}

HRESULT SafeArray::GetAt(size_t position, Variant& out) const {
  if (position >= m_total) return DISP_E_BADINDEX;
  // A byte has no stored Variant, so one is built on each read.
  out = m_elementType == VT_UI1 ? Variant::Integer(VT_UI1, m_bytes[position]) : m_elements[position];
  return S_OK;
}

// Converts to the element kind before touching the array, so a failed conversion leaves the old
// element in place.
HRESULT SafeArray::PutAt(size_t position, const Variant& value) {
  if (position >= m_total) return DISP_E_BADINDEX;
  if (m_elementType == VT_VARIANT) {
    // The value is stored without its reference, so the array does not depend on storage the
    // caller may free.
    m_elements[position] = FollowReferences(value).Dereferenced();
    return S_OK;
  }
  Variant converted;
  if (HRESULT hr = VariantChangeType(converted, value, 0, m_elementType); FAILED(hr)) return hr;
  if (m_elementType == VT_UI1) {
    m_bytes[position] = BYTE(converted.IntValue());
  } else {
    m_elements[position] = std::move(converted);
  }
  return S_OK;
}

bool SafeArray::operator==(const SafeArray& other) const {
  if (m_elementType != other.m_elementType || m_bounds.size() != other.m_bounds.size()) return false;
  for (size_t i = 0; i < m_bounds.size(); ++i) {
    if (m_bounds[i].elements != other.m_bounds[i].elements || m_bounds[i].lowerBound != other.m_bounds[i].lowerBound) {
      return false;
    }
  }
  // Both vectors can be compared whatever the kind, since the one not in use is empty on both
  // sides.
  return m_bytes == other.m_bytes && m_elements == other.m_elements;
}

// ---- values ----

Variant::Variant(std::vector<BYTE> bytes)
    : m_vt(VT_ARRAY | VT_UI1), m_array(std::make_unique<SafeArray>(SafeArray::FromBytes(std::move(bytes)))) {}

Variant Variant::Bool(bool value) {
  Variant v;
  v.m_vt = VT_BOOL;
  // VARIANT_TRUE is -1, which is why a true value converts to the number -1.
  v.m_int = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

Variant Variant::Integer(VARTYPE vt, int64_t value) {
  Variant v;
  // A kind that is not an integer becomes VT_I8, so the result always holds an integer.
  v.m_vt = IsIntegerKind(vt) ? vt : VT_I8;
  v.m_int = CutToKind(v.m_vt, value);
  return v;
}

Variant Variant::Single(float value) {
  Variant v;
  v.m_vt = VT_R4;
  v.m_real = value;
  return v;
}

Variant Variant::Currency(int64_t scaled) {
  Variant v;
  v.m_vt = VT_CY;
  v.m_int = scaled;
  return v;
}

Variant Variant::Date(DATE value) {
  Variant v;
  v.m_vt = VT_DATE;
  v.m_real = value;
  return v;
}

Variant Variant::Null() {
  Variant v;
  v.m_vt = VT_NULL;
  return v;
}

Variant Variant::Error(SCODE code) {
  Variant v;
  v.m_vt = VT_ERROR;
  v.m_int = code;
  return v;
}

// Takes a reference of its own, leaving the caller's untouched. AttachDispatch instead takes over
// the caller's reference, which the caller must then not release.
Variant Variant::Dispatch(IDispatch* object) {
  if (object) object->AddRef();
  return AttachDispatch(object);
}

Variant Variant::AttachDispatch(IDispatch* object) {
  Variant v;
  v.m_vt = VT_DISPATCH;
  v.m_dispatch = object;
  return v;
}

Variant Variant::Array(SafeArray array) {
  Variant v;
  v.m_vt = VARTYPE(VT_ARRAY | array.ElementType());
  v.m_array = std::make_unique<SafeArray>(std::move(array));
  return v;
}

// Stores the address alone. The storage must have the C++ type that Dereferenced reads for this
// kind, such as std::string for VT_BSTR.
Variant Variant::ByRef(VARTYPE vt, void* storage) {
  Variant v;
  v.m_vt = VARTYPE(vt | VT_BYREF);
  v.m_ref = storage;
  return v;
}

// The array is copied in full and the dispatch object gains a reference, whereas a by-reference
// value is copied as an address, so both copies refer to the same storage.
Variant::Variant(const Variant& other)
    : m_vt(other.m_vt),
      m_int(other.m_int),
      m_real(other.m_real),
      m_str(other.m_str),
      m_array(other.m_array ? std::make_unique<SafeArray>(*other.m_array) : nullptr),
      m_dispatch(other.m_dispatch),
      m_ref(other.m_ref) {
  if (m_dispatch) m_dispatch->AddRef();
}

Variant::Variant(Variant&& other) noexcept
    : m_vt(std::exchange(other.m_vt, VT_EMPTY)),
      m_int(std::exchange(other.m_int, 0)),
      m_real(std::exchange(other.m_real, 0.0)),
      m_str(std::move(other.m_str)),
      m_array(std::move(other.m_array)),
      m_dispatch(std::exchange(other.m_dispatch, nullptr)),
      m_ref(std::exchange(other.m_ref, nullptr)) {}

Variant& Variant::operator=(const Variant& other) {
  if (this == &other) return *this;
  // Copying first leaves this value unchanged if an allocation throws, and keeps the source
  // readable when it is an element of this value's own array.
  Variant copy(other);
  return *this = std::move(copy);
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this == &other) return *this;
  IDispatch* old = m_dispatch;
  // The source ends up empty, so its destructor has no dispatch reference left to release.
  m_vt = std::exchange(other.m_vt, VT_EMPTY);
  m_int = std::exchange(other.m_int, 0);
  m_real = std::exchange(other.m_real, 0.0);
  m_str = std::move(other.m_str);
  m_array = std::move(other.m_array);
  m_dispatch = std::exchange(other.m_dispatch, nullptr);
  m_ref = std::exchange(other.m_ref, nullptr);
  // Released last: the object's final release may reach this value again.
  if (old) old->Release();
  return *this;
}

Variant::~Variant() {
  if (m_dispatch) m_dispatch->Release();
}

void Variant::Clear() { *this = Variant(); }

// These accessors do not convert: I4 on a VT_I2 value gives 0. VariantChangeType is the way to get
// another kind.
int32_t Variant::I4() const { return m_vt == VT_I4 ? int32_t(m_int) : 0; }
double Variant::R8() const { return m_vt == VT_R8 ? m_real : 0.0; }
VARIANT_BOOL Variant::BoolValue() const { return m_vt == VT_BOOL ? VARIANT_BOOL(m_int) : VARIANT_FALSE; }
const std::string& Variant::Str() const { return m_vt == VT_BSTR ? m_str : kEmptyString; }

const std::vector<BYTE>& Variant::Bytes() const {
  return m_vt == (VT_ARRAY | VT_UI1) && m_array ? m_array->Bytes() : kEmptyBytes;
}

// Gives the raw integer: currency comes back in ten-thousandths, so 12.5 reads as 125000, and a
// VT_UI8 above the signed range reads as negative until cast to uint64_t.
int64_t Variant::IntValue() const {
  if (IsIntegerKind(m_vt) || m_vt == VT_BOOL || m_vt == VT_ERROR || m_vt == VT_CY) return m_int;
  return 0;
}

double Variant::RealValue() const {
  return m_vt == VT_R4 || m_vt == VT_R8 || m_vt == VT_DATE ? m_real : 0.0;
}

// A reference to an array gives null here, because its array lies in the borrowed storage and not
// in m_array.
const SafeArray* Variant::ArrayValue() const { return IsArray() && !IsByRef() ? m_array.get() : nullptr; }
SafeArray* Variant::ArrayValue() { return IsArray() && !IsByRef() ? m_array.get() : nullptr; }

// Returns an independent copy of what the reference points at, with strings and arrays copied and
// dispatch objects counted. A null reference gives an empty value.
Variant Variant::Dereferenced() const {
  if (!IsByRef()) return *this;
  if (m_ref == nullptr) return Variant();
  const VARTYPE kind = VARTYPE(m_vt & ~VT_BYREF);
  if (kind & VT_ARRAY) return Array(*static_cast<const SafeArray*>(m_ref));
  switch (kind) {
    case VT_VARIANT: {
      const Variant& end = FollowReferences(*this);
      if (end.Type() == (VT_VARIANT | VT_BYREF)) return Variant();  // a chain that loops holds nothing
      // The chain has ended, so this goes at most one step deeper, for instance when the last
      // value refers to an int32_t.
      return end.Dereferenced();
    }
    case VT_I1: return Integer(kind, *static_cast<const int8_t*>(m_ref));
    case VT_UI1: return Integer(kind, *static_cast<const uint8_t*>(m_ref));
    case VT_I2: return Integer(kind, *static_cast<const int16_t*>(m_ref));
    case VT_UI2: return Integer(kind, *static_cast<const uint16_t*>(m_ref));
    case VT_I4: case VT_INT: return Integer(kind, *static_cast<const int32_t*>(m_ref));
    case VT_UI4: case VT_UINT: return Integer(kind, *static_cast<const uint32_t*>(m_ref));
    case VT_I8: case VT_UI8: return Integer(kind, *static_cast<const int64_t*>(m_ref));
    case VT_R4: return Single(*static_cast<const float*>(m_ref));
    case VT_R8: return Variant(*static_cast<const double*>(m_ref));
    case VT_CY: return Currency(*static_cast<const int64_t*>(m_ref));
    case VT_DATE: return Date(*static_cast<const double*>(m_ref));
    case VT_BSTR: return Variant(*static_cast<const std::string*>(m_ref));
    case VT_BOOL: return Bool(*static_cast<const VARIANT_BOOL*>(m_ref) != 0);
    case VT_ERROR: return Error(*static_cast<const SCODE*>(m_ref));
    case VT_DISPATCH: return Dispatch(*static_cast<IDispatch* const*>(m_ref));
    default: return Variant();
  }
}

// Const because it changes the storage referred to and not this value. Apart from VT_VARIANT
// targets, the value is converted to the storage's kind first, so a failed conversion leaves the
// storage as it was.
HRESULT Variant::AssignThroughRef(const Variant& value) const {
  if (!IsByRef() || m_ref == nullptr) return DISP_E_TYPEMISMATCH;
  const VARTYPE kind = VARTYPE(m_vt & ~VT_BYREF);
  if (kind == VT_VARIANT) {
    Variant& target = *static_cast<Variant*>(m_ref);
    // A reference to a reference writes at the end of the chain.
    if (target.Type() == (VT_VARIANT | VT_BYREF) && &FollowReferences(target) != &target) {
      return target.AssignThroughRef(value);
    }
    // Reached also when the target is a null reference or part of a loop, since FollowReferences
    // then returns the target itself; it is overwritten with a plain value.
    target = FollowReferences(value).Dereferenced();
    return S_OK;
  }
  Variant converted;
  if (HRESULT hr = VariantChangeType(converted, value, 0, kind); FAILED(hr)) return hr;
  if (kind & VT_ARRAY) {
    *static_cast<SafeArray*>(m_ref) = *converted.ArrayValue();
    return S_OK;
  }
  switch (kind) {
    case VT_I1: *static_cast<int8_t*>(m_ref) = int8_t(converted.m_int); break;
    case VT_UI1: *static_cast<uint8_t*>(m_ref) = uint8_t(converted.m_int); break;
    case VT_I2: *static_cast<int16_t*>(m_ref) = int16_t(converted.m_int); break;
    case VT_UI2: *static_cast<uint16_t*>(m_ref) = uint16_t(converted.m_int); break;
    case VT_I4: case VT_INT: *static_cast<int32_t*>(m_ref) = int32_t(converted.m_int); break;
    case VT_UI4: case VT_UINT: *static_cast<uint32_t*>(m_ref) = uint32_t(converted.m_int); break;
    case VT_I8: case VT_UI8: case VT_CY: *static_cast<int64_t*>(m_ref) = converted.m_int; break;
    case VT_R4: *static_cast<float*>(m_ref) = float(converted.m_real); break;
    case VT_R8: case VT_DATE: *static_cast<double*>(m_ref) = converted.m_real; break;
    case VT_BSTR: *static_cast<std::string*>(m_ref) = converted.m_str; break;
    case VT_BOOL: *static_cast<VARIANT_BOOL*>(m_ref) = VARIANT_BOOL(converted.m_int); break;
    case VT_ERROR: *static_cast<SCODE*>(m_ref) = SCODE(converted.m_int); break;
    case VT_DISPATCH: {
      auto* slot = static_cast<IDispatch**>(m_ref);
      IDispatch* old = *slot;
      *slot = converted.m_dispatch;
      // The converted value drops its reference when this method returns, so the slot needs one of
      // its own. The old object is released last, after the slot already holds the new one.
      if (*slot) (*slot)->AddRef();
      if (old) old->Release();
      break;
    }
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

// Compares without converting, so VT_I4 1 and VT_R8 1.0 differ. References are equal when they
// share an address, whatever is stored there.
bool Variant::operator==(const Variant& other) const {
  if (m_vt != other.m_vt) return false;
  // Tested before arrays, because a reference to an array carries both bits and has no m_array.
  if (IsByRef()) return m_ref == other.m_ref;
  if (IsArray()) return m_array && other.m_array ? *m_array == *other.m_array : m_array == other.m_array;
  switch (m_vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_R4: case VT_R8: case VT_DATE: return m_real == other.m_real;
    case VT_BSTR: return m_str == other.m_str;
    case VT_DISPATCH: return m_dispatch == other.m_dispatch;
    default: return m_int == other.m_int;
  }
}

// Walks through references to variants and stops at the first value of another kind, or at a null
// reference. A typed reference such as one to an int32_t is returned as it is. A chain that does
// not end gives back the argument, which callers recognise by its kind.
const Variant& FollowReferences(const Variant& value) {
  const Variant* at = &value;
  // A chain longer than this loops back on itself.
  for (int step = 0; step < 64; ++step) {
    if (at->Type() != (VT_VARIANT | VT_BYREF) || at->RefStorage() == nullptr) return *at;
    at = static_cast<const Variant*>(at->RefStorage());
  }
  return value;
}

// ---- conversion ----

namespace {

// The default member's value of a dispatch object, read as a property.
HRESULT DefaultValue(IDispatch* object, Variant& out) {
  if (object == nullptr) return DISP_E_TYPEMISMATCH;
  Variant result;
  HRESULT hr = object->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &result, nullptr, nullptr);
  if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
  // Keeps ToNumber and ToString, which call themselves on the result, from recursing through
  // objects that return objects.
  if (result.Type() == VT_DISPATCH) return DISP_E_TYPEMISMATCH;  // no second round
  out = std::move(result);
  return S_OK;
}

using Wide = __int128;

// Whole numbers in text convert without going through a double.
bool ParseWholeNumber(std::string_view text, Wide& out) {
  std::string_view s = TrimBlanks(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  // Negative text goes through int64_t and the rest through uint64_t, which together cover VT_I8
  // and VT_UI8. "9007199254740993" keeps its last digit here, where a double would give
  // 9007199254740992. Text with a fraction or beyond these ranges returns false, and callers fall
  // back to ParseNumber.
  if (s.front() == '-') {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = value;
    return true;
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  out = value;
  return true;
}

// Empty counts as 0 and true as -1. Null, error codes and arrays have no number and give a type
// mismatch.
HRESULT ToNumber(const Variant& src, double& out) {
  const VARTYPE vt = src.Type();
  if (IsIntegerKind(vt)) {
    out = vt == VT_UI8 ? double(uint64_t(src.IntValue())) : double(src.IntValue());
    return S_OK;
  }
  switch (vt) {
    case VT_EMPTY: out = 0; return S_OK;
    case VT_BOOL: out = src.IntValue(); return S_OK;
    case VT_R4: case VT_R8: case VT_DATE: out = src.RealValue(); return S_OK;
    case VT_CY: out = double(src.IntValue()) / 10000.0; return S_OK;
    case VT_BSTR: {
      if (Wide whole = 0; ParseWholeNumber(src.Str(), whole)) {
        out = double(whole);
        return S_OK;
      }
      return ParseNumber(src.Str(), out);
    }
    case VT_DISPATCH: {
      Variant value;
      if (HRESULT hr = DefaultValue(src.DispatchValue(), value); FAILED(hr)) return hr;
      return ToNumber(value, out);
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Integer kinds, booleans, empty, currency (rounded half to even) and whole numbers in text, without
// going through a floating-point number.
bool ExactInteger(const Variant& src, Wide& out) {
  const VARTYPE vt = src.Type();
  if (IsIntegerKind(vt)) {
    out = vt == VT_UI8 ? Wide(uint64_t(src.IntValue())) : Wide(src.IntValue());
    return true;
  }
  switch (vt) {
    case VT_EMPTY: out = 0; return true;
    case VT_BOOL: out = src.IntValue(); return true;
    case VT_CY: {
      const int64_t scaled = src.IntValue();
      int64_t whole = scaled / 10000;
      // The remainder is made positive because % takes the sign of the dividend.
      const int64_t rest = scaled % 10000 < 0 ? -(scaled % 10000) : scaled % 10000;
      // 2.5 stays 2 and 3.5 becomes 4, while -3.5 becomes -4. The direction comes from the scaled
      // amount, since the whole part of -0.6 is 0 and carries no sign.
      if (rest > 5000 || (rest == 5000 && whole % 2 != 0)) whole += scaled < 0 ? -1 : 1;
      out = whole;
      return true;
    }
    case VT_BSTR: return ParseWholeNumber(src.Str(), out);
    default: return false;
  }
}

// Inclusive limits for the exact path; a 128-bit type holds both the lowest int64_t and the
// highest uint64_t, so a single comparison serves signed and unsigned kinds.
void WideRange(VARTYPE vt, Wide& low, Wide& high) {
  switch (vt) {
    case VT_I1: low = -128, high = 127; return;
    case VT_UI1: low = 0, high = 255; return;
    case VT_I2: low = -32768, high = 32767; return;
    case VT_UI2: low = 0, high = 65535; return;
    case VT_I4: case VT_INT: low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max(); return;
    case VT_UI4: case VT_UINT: low = 0, high = std::numeric_limits<uint32_t>::max(); return;
    case VT_I8: low = std::numeric_limits<int64_t>::min(), high = std::numeric_limits<int64_t>::max(); return;
    default: low = 0, high = std::numeric_limits<uint64_t>::max(); return;
  }
}

// Tries the exact path first, so large 64-bit numbers lose no digits, and uses a double for reals,
// dates, objects and text with a fraction. The range is tested before the cast, as casting an
// out-of-range double to an integer is undefined.
HRESULT ToInteger(const Variant& src, VARTYPE vt, Variant& out) {
  if (Wide exact = 0; ExactInteger(src, exact)) {
    Wide low = 0, high = 0;
    WideRange(vt, low, high);
    if (exact < low || exact > high) return DISP_E_OVERFLOW;
    out = Variant::Integer(vt, vt == VT_UI8 ? int64_t(uint64_t(exact)) : int64_t(exact));
    return S_OK;
  }
  double value = 0;
  if (HRESULT hr = ToNumber(src, value); FAILED(hr)) return hr;
  double rounded = std::nearbyint(value);  // the default rounding mode is half to even
  IntegerRange range = RangeOf(vt);
  // Written as a negated condition so that NaN, which fails every comparison, is refused as well.
  if (!(rounded >= range.low && rounded < range.end)) return DISP_E_OVERFLOW;
  int64_t bits = vt == VT_UI8 ? int64_t(uint64_t(rounded)) : int64_t(rounded);
  out = Variant::Integer(vt, bits);
  return S_OK;
}

HRESULT ToReal(const Variant& src, VARTYPE vt, Variant& out) {
  double value = 0;
  if (HRESULT hr = ToNumber(src, value); FAILED(hr)) return hr;
  if (vt == VT_R4) {
    // Infinity passes through as a float infinity; a finite number too large for a float is an
    // overflow.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return DISP_E_OVERFLOW;
    out = Variant::Single(float(value));
    return S_OK;
  }
  if (vt == VT_DATE) {
    if (!(value >= kFirstDate && value < kLastDate)) return DISP_E_OVERFLOW;
    out = Variant::Date(value);
    return S_OK;
  }
  out = Variant(value);
  return S_OK;
}

HRESULT ToCurrency(const Variant& src, Variant& out) {
  if (src.Type() == VT_CY) {
    out = src;
    return S_OK;
  }
  if (Wide exact = 0; src.Type() != VT_BSTR && ExactInteger(src, exact)) {
    // The product is formed in 128 bits, so it cannot wrap before the test. Whole amounts up to
    // 922337203685477 in either direction fit.
    const Wide scaled = exact * 10000;
    if (scaled < std::numeric_limits<int64_t>::min() || scaled > std::numeric_limits<int64_t>::max()) {
      return DISP_E_OVERFLOW;
    }
    out = Variant::Currency(int64_t(scaled));
    return S_OK;
  }
  double value = 0;
  if (HRESULT hr = ToNumber(src, value); FAILED(hr)) return hr;
  // Rounds to four decimals: 1.23456 becomes 12345.6 and then 12346, which stands for 1.2346.
  double scaled = std::nearbyint(value * 10000.0);
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return DISP_E_OVERFLOW;
  out = Variant::Currency(int64_t(scaled));
  return S_OK;
}

// Date text is tried first. Other text may still be a day number, so "1.5" means noon on day 1.
HRESULT ToDate(const Variant& src, Variant& out) {
  if (src.Type() == VT_BSTR) {
    double day = 0;
    if (ParseDateText(src.Str(), day)) {
      if (!(day >= kFirstDate && day < kLastDate)) return DISP_E_OVERFLOW;
      out = Variant::Date(day);
      return S_OK;
    }
  }
  return ToReal(src, VT_DATE, out);
}

// Accepts the words in any letter case and with blanks around them; other text must be a number,
// so "2" is true and "yes" is a type mismatch.
HRESULT ToBool(const Variant& src, Variant& out) {
  if (src.Type() == VT_BSTR) {
    std::string_view text = TrimBlanks(src.Str());
    if (SameTextAscii(text, "true")) return out = Variant::Bool(true), S_OK;
    if (SameTextAscii(text, "false")) return out = Variant::Bool(false), S_OK;
  }
  double value = 0;
  if (HRESULT hr = ToNumber(src, value); FAILED(hr)) return hr;
  out = Variant::Bool(value != 0);
  return S_OK;
}

HRESULT ToString(const Variant& src, uint16_t flags, Variant& out) {
  const VARTYPE vt = src.Type();
  if (IsIntegerKind(vt)) {
    out = Variant(vt == VT_UI8 ? std::to_string(uint64_t(src.IntValue())) : std::to_string(src.IntValue()));
    return S_OK;
  }
  switch (vt) {
    case VT_EMPTY: out = Variant(std::string()); return S_OK;
    case VT_R4: out = Variant(FormatR4(float(src.RealValue()))); return S_OK;
    case VT_R8: out = Variant(FormatR8(src.RealValue())); return S_OK;
    case VT_CY: out = Variant(FormatCurrency(src.IntValue())); return S_OK;
    case VT_DATE:
      // A day outside 100-9999 has no date text (and no year that fits the day arithmetic).
      if (!(src.RealValue() >= kFirstDate && src.RealValue() < kLastDate)) return DISP_E_OVERFLOW;
      out = Variant(FormatDate(src.RealValue()));
      return S_OK;
    case VT_BOOL:
      if (flags & VARIANT_ALPHABOOL) {
        out = Variant(src.BoolValue() ? "True" : "False");
      } else {
        out = Variant(src.BoolValue() ? "-1" : "0");
      }
      return S_OK;
    case VT_BSTR: out = src; return S_OK;
    // The bytes become the string unchanged, without decoding; ToArray does the reverse for text.
    case VT_ARRAY | VT_UI1: out = Variant(std::string(src.Bytes().begin(), src.Bytes().end())); return S_OK;
    case VT_DISPATCH: {
      Variant value;
      if (HRESULT hr = DefaultValue(src.DispatchValue(), value); FAILED(hr)) return hr;
      return ToString(value, flags, out);
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Elements are not converted one by one: the array kind must already match, apart from text turned
// into bytes.
HRESULT ToArray(const Variant& src, VARTYPE vt, Variant& out) {
  if (src.Type() == vt) {
    out = src;
    return S_OK;
  }
  if (vt == (VT_ARRAY | VT_UI1) && src.Type() == VT_BSTR) {
    out = Variant(std::vector<BYTE>(src.Str().begin(), src.Str().end()));
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

// An array kind is judged by its element kind, which must not be empty or null. References are
// refused, as a conversion produces values and not addresses.
bool IsKnownKind(VARTYPE vt) {
  if (vt & VT_BYREF) return false;
  if (vt & VT_ARRAY) {
    VARTYPE element = VARTYPE(vt & ~VT_ARRAY);
    return element != VT_EMPTY && element != VT_NULL && IsKnownKind(element);
  }
  return vt <= VT_VARIANT || (vt >= VT_I1 && vt <= VT_UINT);
}

}  // namespace

// The flags reach ToString alone, where they choose the wording of booleans. On failure `dest`
// keeps its old value.
HRESULT VariantChangeType(Variant& dest, const Variant& source, uint16_t flags, VARTYPE vt) {
  if (!IsKnownKind(vt)) return DISP_E_BADVARTYPE;
  // The source is resolved into a copy, so the helpers do not have to handle references, and
  // `dest` may be the same object as `source`.
  const Variant src = FollowReferences(source).Dereferenced();
  Variant result;
  HRESULT hr = S_OK;
  if (IsIntegerKind(vt)) {
    hr = ToInteger(src, vt, result);
  } else if (vt & VT_ARRAY) {
    hr = ToArray(src, vt, result);
  } else {
    switch (vt) {
      case VT_EMPTY: break;
      case VT_NULL:
        // Null can be made from null or empty alone, whereas the empty target above accepts any
        // source and drops its value.
        if (src.Type() != VT_NULL && src.Type() != VT_EMPTY) hr = DISP_E_TYPEMISMATCH;
        result = Variant::Null();
        break;
      case VT_R4: case VT_R8: hr = ToReal(src, vt, result); break;
      case VT_DATE: hr = ToDate(src, result); break;
      case VT_CY: hr = ToCurrency(src, result); break;
      case VT_BOOL: hr = ToBool(src, result); break;
      case VT_BSTR: hr = ToString(src, flags, result); break;
      case VT_VARIANT: result = src; break;
      case VT_ERROR:
      case VT_DISPATCH:
        // Nothing converts into an error code or a dispatch object, so these kinds can only be
        // copied.
        if (src.Type() != vt) hr = DISP_E_TYPEMISMATCH;
        result = src;
        break;
      default: return DISP_E_BADVARTYPE;
    }
  }
  if (FAILED(hr)) return hr;
  dest = std::move(result);
  return S_OK;
}

}  // namespace kesto
