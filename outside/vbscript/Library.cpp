/*
 * Implements built-in script functions for text, numbers, dates and formatting, all with one
 * signature so that FindLibraryFunction can return them from a table keyed by lower-case name. A
 * function checks its argument count with Counted, fetches arguments through Need, Plain and
 * Optional, and reports errors with Raise, after which the code relies on not getting control
 * back. Date functions turn a value into a Moment with Apart, calculate on whole days and seconds,
 * and put the result together again. What lasts between calls is in the LibraryContext: the clock
 * and the state of Rnd.
 */
#include "outside/vbscript/Library.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <regex>

#include "outside/vbscript/Operators.h"

namespace kesto::vbs {
namespace library {
namespace {

// ---- arguments

bool Given(const std::vector<Variant>& a, size_t i) {
  // An argument left out between commas still fills a slot, as a VT_ERROR holding
  // DISP_E_PARAMNOTFOUND. Counted therefore counts it, while Given reports it as absent.
  return i < a.size() && !(a[i].Type() == VT_ERROR && a[i].ErrorCode() == DISP_E_PARAMNOTFOUND);
}
const Variant& Need(const std::vector<Variant>& a, size_t i) {
  if (!Given(a, i)) Raise(kErrArgumentNotOptional);
  return a[i];
}
void Counted(const std::vector<Variant>& a, size_t least, size_t most) {
  if (a.size() < least || a.size() > most) Raise(kErrWrongArguments);
}
// Keeps objects and arrays away from the conversions. Null passes, so callers that treat it
// specially test for it themselves.
const Variant& Plain(const Variant& v) {
  if (v.Type() == VT_DISPATCH || v.IsArray()) Raise(kErrTypeMismatch);
  return v;
}
bool IsNullValue(const Variant& v) { return v.Type() == VT_NULL; }
// An optional whole-number argument.
int32_t Optional(const std::vector<Variant>& a, size_t i, int32_t otherwise) {
  return Given(a, i) ? Long(Plain(a[i])) : otherwise;
}
// vbTextCompare (1) compares without case; vbBinaryCompare (0) byte for byte.
bool TextCompare(const std::vector<Variant>& a, size_t i) {
  const int32_t mode = Optional(a, i, 0);
  if (mode < 0) Raise(kErrInvalidCall);
  return mode == 1;
}
// Works byte by byte and keeps the length, so an offset found in a folded copy also fits the
// original text.
std::string Folded(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Takes the size a text is about to reach, so that the limit stops the work before the memory is
// used.
size_t Built(size_t n) {
  if (n > kMaxBuiltText) Raise(kErrOutOfMemory);
  return n;
}

// ---- text

Variant InStrRev(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 2, 4);
  if (IsNullValue(Need(a, 0)) || IsNullValue(Need(a, 1))) return Variant::Null();
  std::string s = Text(Plain(a[0]));
  std::string find = Text(Plain(a[1]));
  const int32_t start = Optional(a, 2, -1);
  if (start == 0 || start < -1) Raise(kErrInvalidCall);
  if (TextCompare(a, 3)) {
    s = Folded(s);
    find = Folded(find);
  }
  // The match has to end at or before this position, counted from 1. In "abcabc" a search for "bc"
  // from 5 may start at offset 3 at the latest, finds offset 1 and answers 2.
  const size_t from = start == -1 ? s.size() : size_t(start);
  if (from > s.size()) return Variant(int32_t(0));
  if (find.empty()) return Variant(int32_t(from));
  if (find.size() > from) return Variant(int32_t(0));
  const size_t at = s.rfind(find, from - find.size());
  return Variant(int32_t(at == std::string::npos ? 0 : at + 1));
}

Variant Replace(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 3, 6);
  if (IsNullValue(Need(a, 0))) return Variant::Null();
  const std::string whole = Text(Plain(a[0]));
  const std::string find = Text(Plain(Need(a, 1)));
  const std::string with = Text(Plain(Need(a, 2)));
  const int32_t start = Optional(a, 3, 1);
  const int32_t count = Optional(a, 4, -1);
  if (start < 1 || count < -1) Raise(kErrInvalidCall);
  const bool text = TextCompare(a, 5);
  // The result starts at start: what lies before it is dropped, as VBScript does.
  if (size_t(start) > whole.size()) return Variant("");
  const std::string s = whole.substr(size_t(start) - 1);
  if (find.empty() || count == 0) return Variant(s);
  // The search runs over the folded copies while the pieces are copied from s, so the untouched
  // text keeps its case.
  const std::string hay = text ? Folded(s) : s;
  const std::string needle = text ? Folded(find) : find;
  std::string out;
  size_t at = 0;
  int32_t done = 0;
  // The search goes on behind each match and never looks at inserted text: replacing "aa" by "a"
  // in "aaa" gives "aa". With start 2 and count 1, "aXbX" with X replaced by "-" gives "-bX".
  for (size_t next; (count == -1 || done < count) && (next = hay.find(needle, at)) != std::string::npos;
       at = next + needle.size(), ++done) {
    Built(out.size() + (next - at) + with.size());
    out.append(s, at, next - at);
    out += with;
  }
  Built(out.size() + s.size() - at);
  return Variant(out + s.substr(at));
}

// The elements are Variants holding text, not bare strings. An empty list gives an array without
// elements.
SafeArray TextArray(const std::vector<std::string>& parts) {
  SafeArray array = SafeArray::Vector(VT_VARIANT, uint32_t(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i) array.PutAt(i, Variant(parts[i]));
  return array;
}

Variant Split(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 4);
  if (IsNullValue(Need(a, 0))) return Variant::Null();
  const std::string s = Text(Plain(a[0]));
  const std::string separator = Given(a, 1) ? Text(Plain(a[1])) : " ";
  const int32_t limit = Optional(a, 2, -1);
  if (limit < -1) Raise(kErrInvalidCall);
  const bool text = TextCompare(a, 3);
  std::vector<std::string> parts;
  // Empty text or a limit of 0 yields an empty array. An empty separator never matches, so the
  // whole text becomes the single part.
  if (!s.empty() && limit != 0) {
    const std::string hay = text ? Folded(s) : s;
    const std::string needle = text ? Folded(separator) : separator;
    size_t at = 0;
    // The loop stops one part short of the limit to leave room for the rest: "a,b,c" with limit 2
    // gives "a" and "b,c". A separator at the very end leaves an empty last part.
    for (size_t next; !needle.empty() && (limit == -1 || int32_t(parts.size()) < limit - 1) &&
                      (next = hay.find(needle, at)) != std::string::npos;
         at = next + needle.size()) {
      parts.push_back(s.substr(at, next - at));
    }
    parts.push_back(s.substr(at));  // with a limit the last part holds the rest
  }
  return Variant::Array(TextArray(parts));
}

Variant Filter(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 2, 4);
  const SafeArray* array = Need(a, 0).ArrayValue();
  if (array == nullptr || array->Dimensions() != 1) Raise(kErrTypeMismatch);
  if (IsNullValue(Need(a, 1))) Raise(kErrInvalidNull);
  const bool include = Given(a, 2) ? Truth(Plain(a[2])) : true;
  const bool text = TextCompare(a, 3);
  // Folded once here, while each element is folded in the loop. An empty match is found in every
  // element.
  const std::string match = text ? Folded(Text(Plain(a[1]))) : Text(Plain(a[1]));
  std::vector<std::string> kept;
  for (size_t i = 0; i < array->TotalElements(); ++i) {
    Variant element;
    array->GetAt(i, element);
    const std::string value = Text(Plain(element));
    const bool found = (text ? Folded(value) : value).find(match) != std::string::npos;
    // With include false the elements that do not contain the match are kept. The original text is
    // stored, not its folded copy.
    if (found == include) kept.push_back(value);
  }
  return Variant::Array(TextArray(kept));
}

Variant StrReverse(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  if (IsNullValue(Need(a, 0))) Raise(kErrInvalidNull);
  std::string s = Text(Plain(a[0]));
  std::reverse(s.begin(), s.end());
  return Variant(s);
}

// Script text is UTF-8: ChrW and AscW read and write one code point.
Variant ChrW(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  int32_t code = Long(Plain(Need(a, 0)));
  if (code < -32768 || code > 65535) Raise(kErrInvalidCall);
  // Negative codes are the upper half of the 16-bit range, the form in which AscW returns them: -1
  // stands for 65535.
  if (code < 0) code += 65536;
  std::string out;
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else {
    // Three bytes carry 4, 6 and 6 bits: 8364 (0x20AC) becomes E2 82 AC.
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
  return Variant(out);
}

Variant AscW(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  const std::string s = Text(Plain(Need(a, 0)));
  if (s.empty()) Raise(kErrInvalidCall);
  // Reading past the end gives 0, which is no continuation byte, so a sequence cut short fails the
  // tests below and its lead byte is returned as the code.
  const auto byte = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  const unsigned lead = byte(0);
  int32_t code = int32_t(lead);
  if ((lead & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80) {
    code = int32_t(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
  } else if ((lead & 0xF0) == 0xE0 && (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80) {
    code = int32_t(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
  }
  // AscW answers an Integer: code points above 32767 come out negative.
  return Variant::Integer(VT_I2, int16_t(uint16_t(code)));
}

// ---- conversion and maths

Variant CCur(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  return Convert(Plain(Need(a, 0)), VT_CY);
}

Variant Round(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 2);
  const Variant& v = Plain(Need(a, 0));
  if (IsNullValue(v)) return v;
  const int32_t places = Optional(a, 1, 0);
  if (places < 0 || places > 15) Raise(kErrInvalidCall);
  switch (v.Type()) {
    // Whole numbers have nothing to round and keep their type. A Boolean becomes an Integer, True
    // being -1.
    case VT_UI1: case VT_I2: case VT_I4: return v;
    case VT_BOOL: return Variant::Integer(VT_I2, v.BoolValue() ? -1 : 0);
    default: break;
  }
  const double scale = std::pow(10.0, places);
  // nearbyint rounds ties to even in the default rounding mode: Round(2.5) is 2, Round(3.5) is 4.
  const double rounded = std::nearbyint(Real(v) * scale) / scale;
  // The result keeps the argument's type for Single and Currency; what remains comes back as a
  // Double.
  if (v.Type() == VT_R4) return Variant::Single(float(rounded));
  if (v.Type() == VT_CY) return Convert(Variant(rounded), VT_CY);
  return Variant(rounded);
}

// Wraps a plain function of one double in the table's signature. Null passes through as Null, and
// a result that is infinite or not a number, such as Exp(1000), is an overflow.
template <double (*F)(double)>
Variant Maths(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  if (IsNullValue(Need(a, 0))) return Variant::Null();
  const double result = F(Real(Plain(a[0])));
  if (!std::isfinite(result)) Raise(kErrOverflow);
  return Variant(result);
}
// std::sin and its kin are overloaded; these wrappers give Maths one definite function to take as
// its template argument.
double SinOf(double d) { return std::sin(d); }
double CosOf(double d) { return std::cos(d); }
double TanOf(double d) { return std::tan(d); }
double AtnOf(double d) { return std::atan(d); }
double ExpOf(double d) { return std::exp(d); }

Variant Log(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  if (IsNullValue(Need(a, 0))) return Variant::Null();
  const double d = Real(Plain(a[0]));
  // Written as a negated test so that a value that is not a number is refused along with zero and
  // negatives.
  if (!(d > 0)) Raise(kErrInvalidCall);
  return Variant(std::log(d));
}

// Rnd(n): n < 0 the same number for the same n, 0 the last number again, otherwise the next one.
Variant Rnd(LibraryContext& context, std::vector<Variant>& a) {
  Counted(a, 0, 1);
  const double n = Given(a, 0) ? Real(Plain(a[0])) : 1.0;
  if (n == 0) return Variant::Single(context.lastRandom);
  // The bits of n as a float become the seed, so the same negative n restarts the same sequence,
  // and later calls without an argument continue it. context.random must point to a generator.
  if (n < 0) {
    const float f = float(n);
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    context.random->seed(bits);
  }
  context.lastRandom = std::uniform_real_distribution<float>(0.0f, 1.0f)(*context.random);
  // Rounding in float can let the distribution reach its upper bound; this keeps the result below
  // 1, which scripts rely on in Int(Rnd * n).
  if (context.lastRandom >= 1.0f) context.lastRandom = 0.0f;
  return Variant::Single(context.lastRandom);
}

// ---- dates

constexpr double kFirstDay = -657434.0;  // 1 January 100
// Exclusive, so that every time of day on the last day still passes DateResult.
constexpr double kEndDay = 2958466.0;    // the day after 31 December 9999

// Counts in years that begin in March and 400-year eras of 146097 days; 719468 shifts the origin
// to 1970 and 25569 on to 30 December 1899. 1 January 1900 gives era 4, doe 109513 and day 2.
int64_t DayNumber(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468 + 25569;
}

// The inverse of DayNumber. Day 2 gives z 693901, era 4 and doe 109513, then year 299 of the era
// and day 306 of a March-based year: month index 10, which is January, so the year goes up by one
// to 1900.
void CivilDay(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
  const int64_t z = days - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes out the leap days passed so far before dividing by 365, so the last day of a leap year
  // does not spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = int64_t(yoe) + era * 400 + (m <= 2);
}

bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m must be 1 to 12, since it indexes the table directly; ValidDay checks it first.
unsigned DaysInMonth(int64_t y, unsigned m) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

// A DATE taken apart. Before day 0 the fraction still counts the time of day forward from midnight.
struct Moment {
  int64_t day = 0;  // days since 30 December 1899, in calendar order
  int64_t seconds = 0;
  int64_t year = 0;
  unsigned month = 1, dayOfMonth = 1;
  int hour = 0, minute = 0, second = 0;
  // Seconds on one rising line, also before day 0, where raw DATE values do not rise with time.
  // Sums and differences are taken on this, not on the DATE.
  int64_t Chronological() const { return day * 86400 + seconds; }
};

Moment Apart(DATE value) {
  Moment m;
  const double whole = std::trunc(value);
  m.day = int64_t(whole);
  // The fraction is rarely exact in binary, so it is rounded to the nearest second. -1.25 is day
  // -1 at 06:00, not 18:00 on the day before.
  m.seconds = std::llround(std::fabs(value - whole) * 86400.0);
  // A time within half a second of midnight rounds to 86400 and has to move to the next day, or
  // the hour would come out as 24.
  if (m.seconds >= 86400) {
    m.seconds -= 86400;
    m.day += 1;
  }
  CivilDay(m.day, m.year, m.month, m.dayOfMonth);
  m.hour = int(m.seconds / 3600);
  m.minute = int(m.seconds / 60 % 60);
  m.second = int(m.seconds % 60);
  return m;
}

// The inverse of Apart: before day 0 the time is subtracted, so day -1 with 21600 seconds is
// -1.25.
DATE Together(int64_t day, int64_t seconds) {
  const double time = double(seconds) / 86400.0;
  return day < 0 ? double(day) - time : double(day) + time;
}

DATE FromChronological(int64_t total) {
  int64_t day = total / 86400;
  int64_t seconds = total % 86400;
  // Division truncates towards zero, so a negative total leaves a negative remainder; one day is
  // borrowed. -64800 becomes day -1 with 21600 seconds.
  if (seconds < 0) {
    seconds += 86400;
    day -= 1;
  }
  return Together(day, seconds);
}

Variant DateResult(DATE value) {
  // The negated form also refuses a value that is not a number.
  if (!(value >= kFirstDay && value < kEndDay)) Raise(kErrInvalidCall);
  return Variant::Date(value);
}

// A date argument: a DATE, a number or text that reads as a date.
DATE DateOf(const Variant& v) {
  // Called for its check alone: an object or array raises a type mismatch here.
  Plain(v);
  if (v.Type() == VT_DATE) return v.RealValue();
  if (v.Type() == VT_BSTR) {
    DATE out = 0;
    if (ParseScriptDate(v.Str(), out)) return out;
    Raise(kErrTypeMismatch);
  }
  return Convert(v, VT_DATE).RealValue();
}

// A clock set in the context replaces the system's; Today and TimeNow follow the same rule.
Variant Now(LibraryContext& context, std::vector<Variant>& a) {
  Counted(a, 0, 0);
  return Variant::Date(context.clock ? context.clock() : SystemNow());
}
Variant Today(LibraryContext& context, std::vector<Variant>& a) {
  Counted(a, 0, 0);
  const Moment m = Apart(context.clock ? context.clock() : SystemNow());
  return Variant::Date(double(m.day));
}
Variant TimeNow(LibraryContext& context, std::vector<Variant>& a) {
  Counted(a, 0, 0);
  const Moment m = Apart(context.clock ? context.clock() : SystemNow());
  // A time on its own is a moment of day 0, so the value is just the fraction.
  return Variant::Date(Together(0, m.seconds));
}

// Weekday 1 ... 7 counted from firstDay (1 Sunday ... 7 Saturday; 0 the system's, Sunday).
int WeekdayOf(int64_t day, int firstDay) {
  if (firstDay == 0) firstDay = 1;
  // The second addition of 7 keeps the remainder from going negative for days before day 0. Day 0
  // gives 7, Saturday.
  const int sundayBased = int(((day + 6) % 7 + 7) % 7) + 1;  // day 0 was a Saturday
  // With Monday (2) as the first day, a Sunday gives (1 - 2 + 7) % 7 + 1 = 7.
  return (sundayBased - firstDay + 7) % 7 + 1;
}
int FirstDayArg(const std::vector<Variant>& a, size_t i) {
  const int32_t first = Optional(a, i, 1);
  if (first < 0 || first > 7) Raise(kErrInvalidCall);
  return first;
}

template <int Field>
Variant DateField(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  if (IsNullValue(Need(a, 0))) return Variant::Null();
  const Moment m = Apart(DateOf(a[0]));
  // The order is fixed by the DateField<0> to DateField<5> entries in the function table; change
  // both together.
  const int64_t values[] = {m.year, m.month, m.dayOfMonth, m.hour, m.minute, m.second};
  return Variant::Integer(VT_I2, values[Field]);
}

Variant Weekday(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 2);
  if (IsNullValue(Need(a, 0))) return Variant::Null();
  return Variant::Integer(VT_I2, WeekdayOf(Apart(DateOf(a[0])).day, FirstDayArg(a, 1)));
}

// 0 to 29 become 2000 to 2029, 30 to 99 become 1930 to 1999; other years, negative ones included,
// stay as they are.
int64_t FullYear(int64_t y) {
  if (y >= 0 && y < 30) return 2000 + y;
  if (y >= 30 && y < 100) return 1900 + y;
  return y;
}

// DateSerial's arithmetic: months past 12 and days past the month's end run on into the next ones.
DATE Serial(int64_t year, int64_t month, int64_t day) {
  // Months are counted from year 0, so an excess carries into the year: 2024 with month 14 is
  // 24301, which is year 2025 and month 2.
  int64_t months = year * 12 + (month - 1);
  // Subtracting 11 makes the division round down for negative totals as well, which keeps m within
  // 1 to 12.
  const int64_t y = months >= 0 ? months / 12 : (months - 11) / 12;
  const unsigned m = unsigned(months - y * 12) + 1;
  if (y < 100 || y > 9999) Raise(kErrInvalidCall);
  // The day is added to the first of the month without a check of its own: day 0 of March 2024 is
  // 29 February.
  return double(DayNumber(y, m, 1) + day - 1);
}

Variant DateSerial(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 3, 3);
  if (IsNullValue(Need(a, 0)) || IsNullValue(Need(a, 1)) || IsNullValue(Need(a, 2))) Raise(kErrInvalidNull);
  return DateResult(Serial(FullYear(Long(Plain(a[0]))), Long(Plain(a[1])), Long(Plain(a[2]))));
}

Variant TimeSerial(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 3, 3);
  if (IsNullValue(Need(a, 0)) || IsNullValue(Need(a, 1)) || IsNullValue(Need(a, 2))) Raise(kErrInvalidNull);
  // Widened to 64 bits before multiplying, so large hours or minutes cannot overflow. 25 hours
  // give 90000 seconds, day 1 at 01:00; -6 hours give -0.25.
  const int64_t total = int64_t(Long(Plain(a[0]))) * 3600 + int64_t(Long(Plain(a[1]))) * 60 + Long(Plain(a[2]));
  // A negative time counts back from midnight of day 0, as VBScript's does.
  if (total < 0) return DateResult(-double(-total) / 86400.0);
  return DateResult(FromChronological(total));
}

Variant DateValue(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  if (IsNullValue(Need(a, 0))) return Variant::Null();
  return Variant::Date(double(Apart(DateOf(a[0])).day));
}

Variant TimeValue(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  if (IsNullValue(Need(a, 0))) return Variant::Null();
  return Variant::Date(Together(0, Apart(DateOf(a[0])).seconds));
}

// Stricter than DateOf: a number converts to a date there but is no date here. Null answers False.
Variant IsDate(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  const Variant& v = Need(a, 0);
  if (v.Type() == VT_DATE) return Variant::Bool(true);
  DATE ignored = 0;
  return Variant::Bool(v.Type() == VT_BSTR && ParseScriptDate(v.Str(), ignored));
}

Variant CDate(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 1);
  const Variant& v = Plain(Need(a, 0));
  if (IsNullValue(v)) Raise(kErrInvalidNull);
  return DateResult(DateOf(v));
}

// Since an unknown interval raises here, the final else in DateDiff and DatePart can only mean
// "s".
std::string Interval(const std::vector<Variant>& a) {
  const std::string interval = Folded(Text(Plain(Need(a, 0))));
  static const char* const known[] = {"yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"};
  for (const char* k : known) {
    if (interval == k) return interval;
  }
  Raise(kErrInvalidCall);
}

DATE AddMonths(DATE value, int64_t months) {
  const Moment m = Apart(value);
  // 31 January 2024 plus one month is 24289 months, February 2024, and the day is cut to 29. The
  // time of day is carried over.
  int64_t total = m.year * 12 + (m.month - 1) + months;
  const int64_t y = total >= 0 ? total / 12 : (total - 11) / 12;
  const unsigned month = unsigned(total - y * 12) + 1;
  if (y < 100 || y > 9999) Raise(kErrInvalidCall);
  // Past the end of a shorter month the day becomes its last: 31 January plus a month is 28 or 29 February.
  const unsigned day = std::min(m.dayOfMonth, DaysInMonth(y, month));
  return Together(DayNumber(y, month, day), m.seconds);
}

Variant DateAdd(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 3, 3);
  const std::string interval = Interval(a);
  if (IsNullValue(Need(a, 1)) || IsNullValue(Need(a, 2))) Raise(kErrInvalidNull);
  // The fraction of the amount is dropped towards zero, so 1.9 adds 1 and -1.9 takes 1 away.
  const double amount = std::trunc(Real(Plain(a[1])));
  const DATE start = DateOf(a[2]);
  // Tested before the cast, which is undefined for values outside int64_t. The bound also leaves
  // room for the largest product, 1e12 weeks in seconds.
  if (std::fabs(amount) > 1e12) Raise(kErrInvalidCall);
  const auto n = int64_t(amount);
  // Years and quarters go through months to get the same cut at the month's end: 29 February 2024
  // plus a year is 28 February 2025.
  if (interval == "yyyy") return DateResult(AddMonths(start, n * 12));
  if (interval == "q") return DateResult(AddMonths(start, n * 3));
  if (interval == "m") return DateResult(AddMonths(start, n));
  const Moment m = Apart(start);
  int64_t seconds = 0;
  // "w" adds single days just as "d" and "y" do; whole weeks are "ww".
  if (interval == "y" || interval == "d" || interval == "w") seconds = n * 86400;
  if (interval == "ww") seconds = n * 7 * 86400;
  if (interval == "h") seconds = n * 3600;
  if (interval == "n") seconds = n * 60;
  if (interval == "s") seconds = n;
  return DateResult(FromChronological(m.Chronological() + seconds));
}

// Weeks counted from the week holding day 0 for the given first day of the week.
int64_t WeekIndex(int64_t day, int firstDay) { return (day - (WeekdayOf(day, firstDay) - 1) + 7 * 400000) / 7; }

Variant DateDiff(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 3, 5);
  const std::string interval = Interval(a);
  if (IsNullValue(Need(a, 1)) || IsNullValue(Need(a, 2))) return Variant::Null();
  const Moment from = Apart(DateOf(a[1]));
  const Moment to = Apart(DateOf(a[2]));
  const int firstDay = FirstDayArg(a, 3);
  // Most units count boundaries crossed, not time elapsed: 31 December to 1 January is one year,
  // and 10:59 to 11:00 one hour. "w" counts full spans of seven days, while "ww" counts week
  // starts passed. WeekIndex adds 7 * 400000 days to keep its dividend positive for early dates,
  // so that the division rounds down.
  int64_t diff = 0;
  if (interval == "yyyy") diff = to.year - from.year;
  else if (interval == "q") diff = (to.year * 4 + (to.month - 1) / 3) - (from.year * 4 + (from.month - 1) / 3);
  else if (interval == "m") diff = (to.year * 12 + to.month) - (from.year * 12 + from.month);
  else if (interval == "y" || interval == "d") diff = to.day - from.day;
  else if (interval == "w") diff = (to.day - from.day) / 7;
  else if (interval == "ww") diff = WeekIndex(to.day, firstDay) - WeekIndex(from.day, firstDay);
  else if (interval == "h") diff = to.Chronological() / 3600 - from.Chronological() / 3600;
  else if (interval == "n") diff = to.Chronological() / 60 - from.Chronological() / 60;
  else diff = to.Chronological() - from.Chronological();
  // The result is a Long, so a difference in seconds overflows after about 68 years.
  if (diff < INT32_MIN || diff > INT32_MAX) Raise(kErrOverflow);
  return Variant(int32_t(diff));
}

// Week of the year: 1 holds 1 January (vbFirstJan1), or the first week with four days of the year
// (vbFirstFourDays), or the first whole week (vbFirstFullWeek).
int WeekOfYear(const Moment& m, int firstDay, int firstWeek) {
  const int64_t jan1 = DayNumber(m.year, 1, 1);
  int64_t weekOne = jan1 - (WeekdayOf(jan1, firstDay) - 1);  // the start of the week holding 1 January
  // The difference is the number of days of that week that lie in the old year; more than 3 leaves
  // fewer than four in the new one.
  if (firstWeek == 2 && jan1 - weekOne > 3) weekOne += 7;
  if (firstWeek == 3 && weekOne < jan1) weekOne += 7;
  // The date falls before week one and belongs to the last week of the year before, whose week one
  // is found in the same way. With Monday first and the four-day rule, 1 January 2021 precedes 4
  // January; counted from 30 December 2019 it is 368 days on, in week 53.
  if (m.day < weekOne) {
    Moment previous = m;
    previous.year -= 1;
    const int64_t jan1Before = DayNumber(previous.year, 1, 1);
    int64_t start = jan1Before - (WeekdayOf(jan1Before, firstDay) - 1);
    if (firstWeek == 2 && jan1Before - start > 3) start += 7;
    if (firstWeek == 3 && start < jan1Before) start += 7;
    return int((m.day - start) / 7 + 1);
  }
  return int((m.day - weekOne) / 7 + 1);
}

Variant DatePart(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 2, 4);
  const std::string interval = Interval(a);
  if (IsNullValue(Need(a, 1))) return Variant::Null();
  const Moment m = Apart(DateOf(a[1]));
  const int firstDay = FirstDayArg(a, 2);
  int firstWeek = Optional(a, 3, 1);
  if (firstWeek < 0 || firstWeek > 3) Raise(kErrInvalidCall);
  // 0 asks for the system's setting, which is taken as the week holding 1 January.
  if (firstWeek == 0) firstWeek = 1;
  int64_t part = 0;
  if (interval == "yyyy") part = m.year;
  else if (interval == "q") part = (m.month - 1) / 3 + 1;
  else if (interval == "m") part = m.month;
  else if (interval == "y") part = m.day - DayNumber(m.year, 1, 1) + 1;
  else if (interval == "d") part = m.dayOfMonth;
  else if (interval == "w") part = WeekdayOf(m.day, firstDay);
  else if (interval == "ww") part = WeekOfYear(m, firstDay, firstWeek);
  else if (interval == "h") part = m.hour;
  else if (interval == "n") part = m.minute;
  else part = m.second;
  return Variant(int32_t(part));
}

// Indexed by month - 1. MonthNamed also matches against these names when it reads date text.
constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
// Sunday comes first to match WeekdayOf with first day 1. ParseScriptDate uses the same names to
// drop a leading weekday.
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

Variant MonthName(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 2);
  const int32_t month = Long(Plain(Need(a, 0)));
  if (month < 1 || month > 12) Raise(kErrInvalidCall);
  const std::string name = kMonths[size_t(month - 1)];
  return Variant(Given(a, 1) && Truth(Plain(a[1])) ? name.substr(0, 3) : name);
}

Variant WeekdayName(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 3);
  const int32_t weekday = Long(Plain(Need(a, 0)));
  if (weekday < 1 || weekday > 7) Raise(kErrInvalidCall);
  const int firstDay = FirstDayArg(a, 2);
  // The number is relative to the first day of the week: 1 with Monday (2) first gives index 1,
  // Monday. A first day of 0 counts as Sunday.
  const std::string name = kWeekdays[size_t((weekday - 1 + (firstDay == 0 ? 1 : firstDay) - 1) % 7)];
  return Variant(Given(a, 1) && Truth(Plain(a[1])) ? name.substr(0, 3) : name);
}

std::string TwoDigits(int64_t n) {
  char buffer[24];
  // Pads to at least two digits and cuts nothing; the buffer holds the longest 64-bit number.
  std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(n));
  return buffer;
}

// The texts follow the program's date text (CStr): year first, 24-hour times.
Variant FormatDateTime(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 2);
  if (IsNullValue(Need(a, 0))) Raise(kErrInvalidNull);
  const DATE value = DateOf(a[0]);
  const int32_t format = Optional(a, 1, 0);
  const Moment m = Apart(value);
  const std::string date = std::to_string(m.year) + "-" + TwoDigits(m.month) + "-" + TwoDigits(m.dayOfMonth);
  const std::string time = TwoDigits(m.hour) + ":" + TwoDigits(m.minute) + ":" + TwoDigits(m.second);
  switch (format) {
    // The general format uses the ordinary conversion to text, so it agrees with it; the other
    // formats are assembled here, as in "Monday, January 15, 2024" for format 1.
    case 0: return Convert(Variant::Date(value), VT_BSTR);
    case 1:
      return Variant(std::string(kWeekdays[size_t(WeekdayOf(m.day, 1) - 1)]) + ", " + kMonths[m.month - 1] + " " +
                     std::to_string(m.dayOfMonth) + ", " + std::to_string(m.year));
    case 2: return Variant(date);
    case 3: return Variant(time);
    case 4: return Variant(TwoDigits(m.hour) + ":" + TwoDigits(m.minute));
    default: Raise(kErrInvalidCall);
  }
}

// ---- number formats (C locale: "." for the decimal point, "," for grouping when asked)

// A tristate argument: -1 true, 0 false, -2 (or omitted) the default.
bool Tristate(const std::vector<Variant>& a, size_t i, bool otherwise) {
  // An omitted argument reads as -2 and so takes the caller's default too.
  const int32_t v = Optional(a, i, -2);
  if (v == -2) return otherwise;
  if (v != -1 && v != 0) Raise(kErrInvalidCall);
  return v == -1;
}

// Shared by the three Format functions, which place the same options at arguments 1 to 4: digits,
// leading zero, parentheses, grouping. Digits of -1 or left out mean 2.
std::string Formatted(double value, const std::vector<Variant>& a, const std::string& prefix, const std::string& suffix) {
  int32_t digits = Optional(a, 1, -1);
  if (digits == -1) digits = 2;
  if (digits < 0 || digits > 255) Raise(kErrInvalidCall);
  const bool leadingZero = Tristate(a, 2, true);
  const bool parens = Tristate(a, 3, false);
  const bool group = Tristate(a, 4, false);
  // The largest double has 309 digits before the point, so 340 beyond the decimals leaves room for
  // the point and the terminator.
  std::vector<char> buffer(size_t(digits) + 340);
  std::snprintf(buffer.data(), buffer.size(), "%.*f", int(digits), std::fabs(value));
  std::string body = buffer.data();
  // A value that rounds to zero loses its sign: -0.001 with two digits prints as 0.00.
  const bool negative = value < 0 && body.find_first_not_of("0.") != std::string::npos;
  const size_t point = body.find('.');
  std::string whole = body.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : body.substr(point);
  if (group) {
    // Works from the right, so positions still to come do not shift: 1234567 becomes 1234,567 and
    // then 1,234,567.
    for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(size_t(i), ",");
  }
  // 0.50 becomes .50; without decimals the zero stays, or nothing would be left.
  if (whole == "0" && !leadingZero && !fraction.empty()) whole.clear();
  const std::string text = prefix + whole + fraction + suffix;
  if (!negative) return text;
  // The sign or parentheses go outside prefix and suffix, giving -$5.00 or ($5.00).
  return parens ? "(" + text + ")" : "-" + text;
}

double Number(const std::vector<Variant>& a) {
  const Variant& v = Plain(Need(a, 0));
  if (IsNullValue(v)) Raise(kErrInvalidNull);
  if (!IsNumeric(v)) Raise(kErrTypeMismatch);
  return Real(v);
}

Variant FormatNumber(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 5);
  return Variant(Formatted(Number(a), a, "", ""));
}
Variant FormatPercent(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 5);
  // Scaled before rounding, so the digits apply to the percentage: 0.256 gives 25.60%.
  return Variant(Formatted(Number(a) * 100.0, a, "", "%"));
}
Variant FormatCurrency(LibraryContext&, std::vector<Variant>& a) {
  Counted(a, 1, 5);
  return Variant(Formatted(Number(a), a, "$", ""));
}

// ---- date text

int MonthNamed(std::string word) {
  word = Folded(word);
  // Two letters could mean several months, as "ju" or "ma" do; from three on a prefix is unique,
  // so "Sept" works. The 0 returned for no match makes ValidDay fail.
  if (word.size() < 3) return 0;
  for (size_t i = 0; i < kMonths.size(); ++i) {
    const std::string name = Folded(kMonths[i]);
    if (name.compare(0, word.size(), word) == 0) return int(i) + 1;
  }
  return 0;
}

bool ValidDay(int64_t y, int m, int d) { return m >= 1 && m <= 12 && d >= 1 && unsigned(d) <= DaysInMonth(y, unsigned(m)); }

// Reads the date at the start of text; rest gets what follows.
bool ReadDatePart(const std::string& text, int64_t& day, std::string& rest) {
  static const std::regex iso(R"(^(\d{4})-(\d{1,2})-(\d{1,2}))");
  static const std::regex us(R"(^(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})\b)");
  static const std::regex dayMonth(R"(^(\d{1,2})[ -]([A-Za-z]+)\.?,?[ -](\d{2}|\d{4})\b)");
  static const std::regex monthDay(R"(^([A-Za-z]+)\.? (\d{1,2}),? (\d{2}|\d{4})\b)");
  std::smatch match;
  int64_t y = 0;
  int m = 0, d = 0;
  // The first pattern that matches decides; if its numbers form no valid date, the others are not
  // tried. The patterns are anchored at the start but leave a tail, which becomes rest.
  if (std::regex_search(text, match, iso)) {
    y = std::stoll(match[1]), m = std::stoi(match[2]), d = std::stoi(match[3]);
  } else if (std::regex_search(text, match, us)) {
    m = std::stoi(match[1]), d = std::stoi(match[2]), y = std::stoll(match[3]);
    // Goes by the digits written, not the value: "24" becomes 2024, while "0024" stays 24 and is
    // refused below.
    if (match[3].length() == 2) y = FullYear(y);
  } else if (std::regex_search(text, match, dayMonth)) {
    d = std::stoi(match[1]), m = MonthNamed(match[2]), y = std::stoll(match[3]);
    if (match[3].length() == 2) y = FullYear(y);
  } else if (std::regex_search(text, match, monthDay)) {
    m = MonthNamed(match[1]), d = std::stoi(match[2]), y = std::stoll(match[3]);
    if (match[3].length() == 2) y = FullYear(y);
  } else {
    return false;
  }
  // The month's real length is checked, so 30 February is refused here, and day and rest are left
  // unset.
  if (y < 100 || y > 9999 || !ValidDay(y, m, d)) return false;
  day = DayNumber(y, unsigned(m), unsigned(d));
  rest = match.suffix();
  return true;
}

bool ReadTimePart(const std::string& text, int64_t& seconds) {
  static const std::regex clock(R"(^(\d{1,2}):(\d{2})(?::(\d{2}))? ?([AaPp][Mm])?$)");
  static const std::regex hourOnly(R"(^(\d{1,2}) ?([AaPp][Mm])$)");
  std::smatch match;
  int h = 0, m = 0, s = 0;
  std::string half;
  if (std::regex_match(text, match, clock)) {
    h = std::stoi(match[1]), m = std::stoi(match[2]), s = match[3].matched ? std::stoi(match[3]) : 0;
    half = match[4];
  } else if (std::regex_match(text, match, hourOnly)) {
    h = std::stoi(match[1]);
    half = match[2];
  } else {
    return false;
  }
  if (!half.empty()) {
    // With AM or PM the hour must be 1 to 12, so "13:00 PM" is refused. 12 AM becomes 0 and 12 PM
    // stays 12.
    if (h < 1 || h > 12) return false;
    const bool pm = half[0] == 'p' || half[0] == 'P';
    h = h % 12 + (pm ? 12 : 0);
  }
  if (h > 23 || m > 59 || s > 59) return false;
  seconds = h * 3600 + m * 60 + s;
  return true;
}

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// ---- the table

const std::map<std::string, LibraryFunction>& Functions() {
  // Built on the first call and kept. Keys must be lower case, because the look-up compares them
  // exactly.
  static const std::map<std::string, LibraryFunction> functions = {
      {"instrrev", &InStrRev},         {"replace", &Replace},
      {"split", &Split},               {"filter", &Filter},
      {"strreverse", &StrReverse},     {"chrw", &ChrW},
      {"ascw", &AscW},                 {"ccur", &CCur},
      {"cdate", &CDate},               {"isdate", &IsDate},
      {"round", &Round},               {"sin", &Maths<SinOf>},
      {"cos", &Maths<CosOf>},          {"tan", &Maths<TanOf>},
      {"atn", &Maths<AtnOf>},          {"exp", &Maths<ExpOf>},
      {"log", &Log},                   {"rnd", &Rnd},
      {"now", &Now},                   {"date", &Today},
      {"time", &TimeNow},              {"year", &DateField<0>},
      {"month", &DateField<1>},        {"day", &DateField<2>},
      {"hour", &DateField<3>},         {"minute", &DateField<4>},
      {"second", &DateField<5>},       {"weekday", &Weekday},
      {"dateadd", &DateAdd},           {"datediff", &DateDiff},
      {"datepart", &DatePart},         {"dateserial", &DateSerial},
      {"timeserial", &TimeSerial},     {"datevalue", &DateValue},
      {"timevalue", &TimeValue},       {"monthname", &MonthName},
      {"weekdayname", &WeekdayName},   {"formatdatetime", &FormatDateTime},
      {"formatnumber", &FormatNumber}, {"formatpercent", &FormatPercent},
      {"formatcurrency", &FormatCurrency},
  };
  return functions;
}

}  // namespace
}  // namespace library

// Expects the name already in lower case and answers null for one that is not in the table.
LibraryFunction FindLibraryFunction(const std::string& lower) {
  const auto& functions = library::Functions();
  auto it = functions.find(lower);
  return it == functions.end() ? nullptr : it->second;
}

DATE SystemNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // Scripts see local time. tm_year counts from 1900 and tm_mon from 0, hence the additions below.
  localtime_r(&seconds, &local);
  const int64_t day = library::DayNumber(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday));
  return library::Together(day, local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

bool ParseScriptDate(const std::string& text, DATE& out) {
  // No date text is long; the patterns are never run over a long text.
  if (text.size() > 100) return false;
  std::string s = library::Trimmed(text);
  // A leading weekday name, as a long date writes it ("Monday, January 15, 2024").
  for (const char* weekday : library::kWeekdays) {
    const std::string name = weekday;
    // Only a full weekday name with a comma right behind it is removed, and it is not compared
    // with the date that follows.
    if (s.size() > name.size() + 1 && library::Folded(s.substr(0, name.size())) == library::Folded(name) &&
        s[name.size()] == ',') {
      s = library::Trimmed(s.substr(name.size() + 1));
      break;
    }
  }
  int64_t day = 0;
  std::string rest;
  // When no date is found, s stays whole and is tried as a time, so "10:30" alone is accepted and
  // lands on day 0.
  const bool hasDate = library::ReadDatePart(s, day, rest);
  if (hasDate) s = library::Trimmed(rest);
  int64_t seconds = 0;
  if (!s.empty() && !library::ReadTimePart(s, seconds)) return false;
  // Empty text, or a weekday name with nothing behind its comma, is no date.
  if (!hasDate && s.empty()) return false;
  // Reached only when all the text was understood; out is untouched otherwise. "2024-01-15 6:00
  // AM" gives day 45306 and 21600 seconds, so 45306.25.
  out = library::Together(day, seconds);
  return true;
}

}  // namespace kesto::vbs
