/*
 * Compiles the format text of a clock or timer into a printf-like pattern, field flags and either
 * a time offset or a largest value. SetFormat and CheckStoredForm both run the derived class's
 * Parse, which leaves its extra result in m_parsedOffset or m_parsedMax for use after it succeeds.
 * A clock pattern is close to strftime, with "%#" marking unpadded fields until ToStrftimeForm
 * rewrites them; a timer pattern takes numbered integer arguments. Loading compiles the stored
 * text again and prefers that result to the stored pattern. The glyph sets are read off the
 * compiled pattern, so they are current only after SetFormat or a load.
 */
#include "animation/ClockTimerFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cmath>
#include <set>

#include "animation/ClockTimerOwner.h"
#include "platform/Archive.h"
#include "platform/TextCodec.h"

namespace kesto {
namespace {

bool IsClockSeparator(char c) { return c == ',' || c == '.' || c == '/' || c == ':' || c == ';'; }
// isspace is undefined for negative values other than EOF, so a char above 127 has to pass through
// unsigned char.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// The kinds of field a clock format may hold once each.
enum ClockFieldKind { kKindHour, kKindMinute, kKindSecond, kKindAmPm, kKindWeekday, kKindDay, kKindMonth, kKindYear,
                      kKindOffset };

constexpr const char* kDigits = "0123456789";
constexpr const char* kWeekdayLetters = "FMTSWadehinortu";
constexpr const char* kMonthLetters = "ADFJMNOSabceglnoprtuvy";

void AddUnique(std::string& set, const std::string& chars) {
  for (char c : chars)
    if (set.find(c) == std::string::npos) set += c;
}

int32_t ReadInt32(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

}  // namespace

// ---- base ----------------------------------------------------------------------------------------

int CClockTimerFormat::Parse(const std::string&, std::string&, std::string&, int32_t&) { return -1; }

int CClockTimerFormat::PreloadGlyphs(IClockTimerOwner*) { return -1; }

// Parses into locals first, so text that does not compile returns -1 and leaves the previous
// format, pattern and flags in place.
int CClockTimerFormat::SetFormat(const std::string& text) {
  std::string compiled, literal;
  int32_t flags = 0;
  if (Parse(text, compiled, literal, flags) != 0) return -1;
  m_format = text;
  m_compiled = compiled;
  m_literal = literal;
  m_flags = flags;
  StoreParsedExtras();
  return 0;
}

double CClockTimerFormat::GetResolution() const {
  // Hundredths are tested first because they are the finer step: a format with both flags set
  // resolves to 0.01, not 0.1.
  if (m_flags & kFieldHundredths) return 0.01;
  if (m_flags & kFieldFraction) return 0.1;
  return 1.0;
}

void CClockTimerFormat::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(1) << m_format << m_compiled << LONG(m_flags);
    return;
  }
  // The leading 1 written by the storing branch is read and dropped; skipping it would shift every
  // later field of the record.
  ReadInt32(ar);
  ar >> m_format >> m_compiled;
  m_flags = ReadInt32(ar);
  // The literal form is not stored, so a loaded format starts with the compiled pattern in its
  // place.
  m_literal = m_compiled;
}

// Compiles m_format again after a load and makes pattern and flags agree with it. The derived
// Serialize calls this once its own fields are read, then settles its offset or largest value from
// what Parse left behind.
void CClockTimerFormat::CheckStoredForm() {
  std::string compiled, literal;
  int32_t flags = 0;
  if (Parse(m_format, compiled, literal, flags) != 0) {
    // Text that no longer compiles shows nothing rather than a stored form nobody can vouch for.
    m_format.clear();
    compiled.clear();
    flags = 0;
    // Empty text always compiles, to an empty pattern with no fields, and it also resets the
    // parsed offset or largest value to 0.
    Parse(m_format, compiled, literal, flags);
  }
  if (compiled != m_compiled) {
    m_compiled = compiled;
    m_literal = compiled;
  }
  // Only the hundredths flag is taken from the record: the compiler never sets it.
  m_flags = flags | (m_flags & kFieldHundredths);
}

// ---- clock format ----------------------------------------------------------------------------------

int CClockFormat::Parse(const std::string& text, std::string& compiled, std::string& literal, int32_t& flags) {
  std::string out;
  int32_t fieldFlags = 0;
  int32_t offset = 0;
  std::set<int> seen;
  bool zero = false, quoted = false, timeSeen = false;
  const size_t n = text.size();
  // True the first time a kind appears. H and h share the hour kind, and M and B share the month
  // kind, so "HH hh" is refused.
  auto once = [&](int kind) { return seen.insert(kind).second; };
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        out += c;
        // Quoted text ends up inside a strftime pattern, so a percent sign is doubled to print as
        // itself.
        if (c == '%') out += '%';
      }
      continue;
    }
    if (IsBlank(c)) {
      out += c;
      continue;
    }
    if (c == '"') {
      if (zero) return -1;
      quoted = true;
      continue;
    }
    if (IsClockSeparator(c)) {
      if (zero) return -1;
      out += c;
      continue;
    }
    if (c == '0') {
      // The zero prints nothing; it waits for the next field and asks for padding. Blanks may
      // stand between them, but a quote, a separator or the end of the text makes the format
      // invalid.
      zero = true;
      continue;
    }
    if (c == 'H' || c == 'h' || c == 'm' || c == 's') {
      // Time letters must come in pairs: a single "H" is refused, and in "HHH" the third letter
      // starts a new field and fails.
      if (i + 1 >= n || text[i + 1] != c) return -1;
      ++i;
      const int kind = c == 'm' ? kKindMinute : c == 's' ? kKindSecond : kKindHour;
      if (!once(kind)) return -1;
      const char conv = c == 'H' ? 'H' : c == 'h' ? 'I' : c == 'm' ? 'M' : 'S';
      // Only the first time field may be unpadded: "HH:mm" gives "%#H:%M" and "0HH:mm" gives
      // "%H:%M". Later ones are padded anyway, so an explicit zero before them is an error.
      if (!timeSeen) {
        out += zero ? "%" : "%#";
      } else {
        if (zero) return -1;
        out += "%";
      }
      out += conv;
      zero = false;
      timeSeen = true;
      fieldFlags |= kind == kKindHour ? kFieldHours : kind == kKindMinute ? kFieldMinutes : kFieldSeconds;
      continue;
    }
    if (c == 'D') {
      if (!once(kKindDay)) return -1;
      const bool doubled = i + 1 < n && text[i + 1] == 'D';
      if (doubled) ++i;
      out += doubled || zero ? "%d" : "%#d";
      zero = false;
      fieldFlags |= kFieldDay;
      continue;
    }
    // B is the month as a number, while M below gives its name, short for one letter and full for
    // two.
    if (c == 'B') {
      if (!once(kKindMonth)) return -1;
      out += zero ? "%m" : "%#m";
      zero = false;
      fieldFlags |= kFieldMonth;
      continue;
    }
    if (c == 'M' || c == 'W' || c == 'N') {
      if (zero) return -1;
      const int kind = c == 'M' ? kKindMonth : c == 'W' ? kKindWeekday : kKindAmPm;
      if (!once(kind)) return -1;
      if (c == 'N') {
        out += "%p";
        fieldFlags |= kFieldAmPm;
        continue;
      }
      const bool doubled = i + 1 < n && text[i + 1] == c;
      if (doubled) ++i;
      if (c == 'M') {
        out += doubled ? "%B" : "%b";
        fieldFlags |= kFieldMonth;
      } else {
        out += doubled ? "%A" : "%a";
        fieldFlags |= kFieldWeekday;
      }
      continue;
    }
    if (c == 'Y') {
      if (!once(kKindYear)) return -1;
      const bool doubled = i + 1 < n && text[i + 1] == 'Y';
      if (doubled) {
        ++i;
        out += zero ? "%Y" : "%#Y";
      } else {
        // "%y" already has two digits, so a zero before a single Y is accepted and changes
        // nothing.
        out += "%y";
      }
      zero = false;
      fieldFlags |= kFieldYear;
      continue;
    }
    if (c == '+' || c == '-') {
      if (zero) return -1;
      // A minus without a digit after it is a plain dash, as in "DD-B-YY"; a plus has no such
      // second meaning.
      if (i + 1 >= n || !IsDigitChar(text[i + 1])) {
        if (c == '+') return -1;
        out += '-';
        continue;
      }
      if (!once(kKindOffset)) return -1;
      size_t j = i + 1;
      int hours = text[j++] - '0';
      // At most two hour digits are taken. In "+123" the 3 is left over, and the main loop refuses
      // it.
      if (j < n && IsDigitChar(text[j])) hours = hours * 10 + (text[j++] - '0');
      if (hours > 23) return -1;
      int minutes = 0;
      // The colon belongs to the offset only when a digit follows, and then exactly two are
      // needed. In "+5:mm" it stays a separator before the minutes.
      if (j < n && text[j] == ':' && j + 1 < n && IsDigitChar(text[j + 1])) {
        if (j + 2 >= n || !IsDigitChar(text[j + 2])) return -1;
        if (j + 3 < n && IsDigitChar(text[j + 3])) return -1;
        minutes = (text[j + 1] - '0') * 10 + (text[j + 2] - '0');
        if (minutes > 59) return -1;
        j += 3;
      }
      // In seconds, with the sign applied to hours and minutes together: "+5:30" gives 19800 and
      // "-5:30" gives -19800.
      offset = (hours * 3600 + minutes * 60) * (c == '-' ? -1 : 1);
      fieldFlags |= kFieldOffset;
      // Steps back to the last character used, since the loop's own increment moves on to the
      // next.
      i = j - 1;
      continue;
    }
    return -1;
  }
  if (zero || quoted) return -1;
  compiled = out;
  literal.clear();
  flags = fieldFlags;
  m_parsedOffset = offset;
  return 0;
}

void CClockFormat::Serialize(Archive& ar) {
  CClockTimerFormat::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(1) << LONG(m_offset);
    return;
  }
  ReadInt32(ar);
  // The stored offset is read only to keep the record in step; the parsed one replaces it below.
  m_offset = ReadInt32(ar);
  CheckStoredForm();
  m_offset = m_parsedOffset;  // only the format text gives an offset
}

namespace {

// The AM and PM marks of the C locale, which stand for the keyboard locale's; empty when it has none.
void AddDayHalfMarks(std::string& set) {
  locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  // Copied into strings because the text nl_langinfo_l returns belongs to the locale, which is
  // freed just after.
  const std::string am = c_locale ? nl_langinfo_l(AM_STR, c_locale) : "";
  const std::string pm = c_locale ? nl_langinfo_l(PM_STR, c_locale) : "";
  if (c_locale) freelocale(c_locale);
  if (am.empty() || pm.empty()) {
    AddUnique(set, "AMPamp");
    return;
  }
  AddUnique(set, am);
  AddUnique(set, pm);
}

// The glyphs a compiled format can show. The wide set leaves out the day of the month and the two-digit
// year, as it always did, and takes its day-half marks from the locale.
std::string GlyphsOf(const std::string& f, bool wide) {
  std::string set;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c != '%') {
      // Blanks are left out because they have no visible glyph to load.
      if (!IsBlank(c)) AddUnique(set, std::string(1, c));
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      AddUnique(set, "%");
      ++i;
      continue;
    }
    // The "#" flag changes only the padding, so it is stepped over to reach the conversion letter.
    if (i + 1 < f.size() && f[i + 1] == '#') ++i;
    if (i + 1 >= f.size()) break;
    const char conv = f[++i];
    switch (conv) {
      case 'd': case 'y': if (!wide) AddUnique(set, kDigits); break;
      case 'H': case 'I': case 'M': case 'S': case 'm': case 'Y': AddUnique(set, kDigits); break;
      // The shared letters cover the short English day names; the full ones also need "y" and "s",
      // as in Wednesday.
      case 'A': AddUnique(set, "ys"); AddUnique(set, kWeekdayLetters); break;
      case 'a': AddUnique(set, kWeekdayLetters); break;
      // The full month names add four letters to the short ones, such as the "h" of March and the
      // "i" of April.
      case 'B': AddUnique(set, "hism"); AddUnique(set, kMonthLetters); break;
      case 'b': AddUnique(set, kMonthLetters); break;
      case 'p':
        if (wide) AddDayHalfMarks(set);
        else AddUnique(set, "AMPamp");
        break;
      default: break;
    }
  }
  return set;
}

}  // namespace

std::string CClockFormat::GlyphSet() const { return GlyphsOf(m_compiled, false); }

std::u16string CClockFormat::WideGlyphSet() const { return Utf8ToUtf16(GlyphsOf(m_compiled, true)); }

int CClockFormat::PreloadGlyphs(IClockTimerOwner* owner) {
  if (owner == nullptr) return -1;
  // A right-to-left owner gets the UTF-16 set through its own setter; the narrow text is not set
  // in that case.
  if (owner->IsRightToLeft()) return PreloadGlyphsWide(owner);
  owner->SetPreloadText(GlyphSet());
  return 0;
}

int CClockFormat::PreloadGlyphsWide(IClockTimerOwner* owner) {
  if (owner == nullptr) return -1;
  owner->SetPreloadWideText(WideGlyphSet());
  return 0;
}

// ---- timer format ----------------------------------------------------------------------------------

int CTimerFormat::Parse(const std::string& text, std::string& compiled, std::string& literal, int32_t& flags) {
  std::string out, lit;
  int32_t fieldFlags = 0;
  double largest = 0.0;
  bool zero = false, zeroUsed = false, suppress = false, quoted = false, anyField = false;
  bool hours = false, minutes = false, seconds = false, fraction = false;
  const size_t n = text.size();
  // Writes one field as a numbered printf argument, so the pattern picks the values it needs by
  // position. Padding uses a precision: number 1 and width 2 give "%1$.2d" with it and "%1$2d"
  // without.
  auto emit = [&](int number, int width, bool padZero) {
    const std::string field = "%" + std::to_string(number) + "$" + (padZero ? "." : "") + std::to_string(width) + "d";
    out += field;
    lit += field;
  };
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
        lit += '"';
        continue;
      }
      out += c;
      lit += c;
      if (c == '%') {
        out += '%';
        lit += '%';
      }
      continue;
    }
    if (IsBlank(c)) {
      out += c;
      lit += c;
      continue;
    }
    if (c == '"') {
      if (zero) return -1;
      quoted = true;
      lit += '"';
      continue;
    }
    if (IsClockSeparator(c)) {
      if (zero) return -1;
      out += c;
      lit += c;
      continue;
    }
    if (c == '0' || (c == '-' && i + 1 < n && text[i + 1] == '0')) {
      // The zero is accepted once and only before the first field, because the fields after it are
      // padded in any case.
      if (anyField || zeroUsed) return -1;
      if (c == '-') {
        // "-0" hides a first field that is zero: it compiles to a precision of 0, and printf
        // prints no digits for the value 0 with "%1$.0d".
        suppress = true;
        ++i;
      }
      zero = zeroUsed = true;
      continue;
    }
    if (c == 'H' || c == 'h' || c == 'm' || c == 's') {
      size_t run = 1;
      const bool hourLetter = c == 'H' || c == 'h';
      while (i + run < n && (hourLetter ? (text[i + run] == 'H' || text[i + run] == 'h') : text[i + run] == c)) ++run;
      bool& present = hourLetter ? hours : c == 'm' ? minutes : seconds;
      if (present) return -1;
      present = true;
      const double unit = hourLetter ? 3600.0 : c == 'm' ? 60.0 : 1.0;
      // Minutes and seconds have two argument numbers each: 3 and 5 when they lead the format, 2
      // and 4 when another field stands before them. "mm:ss" therefore uses 3 and 4.
      int number = hourLetter ? 1 : c == 'm' ? (anyField ? 2 : 3) : (anyField ? 4 : 5);
      if (!anyField) {
        // The leading field may be one to three letters wide; those after it must be exactly two.
        if (run > 3) return -1;
        emit(number, suppress ? 0 : int(run), zero);
      } else {
        if (run != 2 || zero) return -1;
        emit(number, 2, true);
      }
      // The largest value a field of this width can show, just below the next digit: "mm" gives
      // 100 * 60 - 0.01 = 5999.99 seconds. The widest field decides for the whole format.
      largest = std::max(largest, std::pow(10.0, double(run)) * unit - 0.01);
      fieldFlags |= hourLetter ? kFieldHours : c == 'm' ? kFieldMinutes : kFieldSeconds;
      anyField = true;
      zero = suppress = false;
      // The loop's increment accounts for the first letter of the run, so only the rest is skipped
      // here.
      i += run - 1;
      continue;
    }
    if (c == 'f') {
      size_t run = 1;
      while (i + run < n && text[i + run] == 'f') ++run;
      // One or two digits of fraction, once per format; both widths set the same flag, and the run
      // length goes into the precision.
      if (run > 2 || fraction) return -1;
      if (zero && anyField) return -1;
      fraction = true;
      emit(6, suppress ? 0 : int(run), true);
      largest = std::max(largest, 0.99);
      fieldFlags |= kFieldFraction;
      anyField = true;
      zero = suppress = false;
      i += run - 1;
      continue;
    }
    return -1;
  }
  if (zero || quoted) return -1;
  compiled = out;
  literal = lit;
  flags = fieldFlags;
  m_parsedMax = largest;
  return 0;
}

void CTimerFormat::Serialize(Archive& ar) {
  CClockTimerFormat::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(1) << m_max;
    return;
  }
  ReadInt32(ar);
  ar >> m_max;
  // Kept because CheckStoredForm may overwrite m_compiled, and the comparison below needs the
  // pattern as it was read.
  const std::string storedCompiled = m_compiled;
  CheckStoredForm();
  // The largest value follows the format whenever the stored form had to be rebuilt.
  if (m_compiled != storedCompiled || !std::isfinite(m_max) || m_max < 0) m_max = m_parsedMax;
}

std::string CTimerFormat::GlyphSet() const {
  std::string set;
  const std::string& f = m_compiled;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c != '%') {
      if (!IsBlank(c)) AddUnique(set, std::string(1, c));
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      AddUnique(set, "%");
      ++i;
      continue;
    }
    // A field can show any digit. The scan then runs to the closing "d", so the argument number
    // and width in "%1$.2d" are not taken for text on screen.
    AddUnique(set, kDigits);
    while (i + 1 < f.size() && f[i + 1] != 'd') ++i;
    ++i;
  }
  return set;
}

int CTimerFormat::PreloadGlyphs(IClockTimerOwner* owner) {
  if (owner == nullptr) return -1;
  owner->SetPreloadText(GlyphSet());
  return 0;
}

// Turns the "%#" flag into the "%-" that glibc's strftime uses for unpadded numbers: "%#H:%M"
// becomes "%-H:%M".
std::string ToStrftimeForm(const std::string& compiled) {
  std::string out;
  out.reserve(compiled.size());
  for (size_t i = 0; i < compiled.size(); ++i) {
    out += compiled[i];
    if (compiled[i] != '%' || i + 1 >= compiled.size()) continue;
    if (compiled[i + 1] == '#') {
      out += '-';
      ++i;
    } else if (compiled[i + 1] == '%') {
      // An escaped percent is copied as a pair; otherwise its second half could be read as the
      // start of a field, and "%%#" would lose its "#".
      out += '%';
      ++i;
    }
  }
  return out;
}

}  // namespace kesto
