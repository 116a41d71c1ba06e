/*
 * Turns the time of day or a running count into display text through a format object. A clock
 * samples the time source and runs strftime. A timer keeps a base, a start tick and a current
 * value in seconds; Update recomputes the current value, and FormatValue fills the numbered fields
 * of the compiled form with it. SetValueText walks the same form the other way to set the reset
 * value. Timers ask the owner whether they run and report expiry and progress to it, so refreshing
 * the text can call into the owner.
 */
#include "animation/ClockTimerValue.h"

#include <locale.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cctype>
#include <mutex>
#include <random>
#include <vector>

#include "animation/ClockTimerOwner.h"
#include "platform/Archive.h"
#include "platform/TextCodec.h"

namespace kesto {
namespace {

// Guards the pointer and is still held while the source's functions run, so those must not call
// SetClockSource, ClockNow or ClockTicks. The source isn't copied and has to stay alive while
// installed.
std::mutex g_sourceLock;
const ClockSource* g_source = nullptr;

// The running hundredths digit that every timer shares, and its own generator.
std::atomic<int> g_spinDigit{0};
int RandomDigit() {
  static std::mutex lock;
  static std::minstd_rand generator(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::lock_guard<std::mutex> guard(lock);
  return int(generator() % 10);
}

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

bool IsValueSeparator(char c) { return c == ',' || c == '.' || c == '/' || c == ':' || c == ';'; }
bool IsBlankChar(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigitCh(char c) { return c >= '0' && c <= '9'; }

// One positional field of a compiled timer form, "%N$Wd" or "%N$.Wd", starting at `at` (the percent).
struct TimerField {
  int number = 0;
  int width = 0;
  bool zeroPad = false;
  size_t length = 0;  // characters of the reference
};
// Returns false on any other text or a number outside 1 to 6, perhaps with the field half filled.
// "%4$.2d" gives number 4, zeroPad true, width 2 and length 6.
bool ReadTimerField(const std::string& f, size_t at, TimerField& field) {
  size_t i = at + 1;
  if (i >= f.size() || !IsDigitCh(f[i])) return false;
  field.number = 0;
  while (i < f.size() && IsDigitCh(f[i])) field.number = field.number * 10 + (f[i++] - '0');
  if (i >= f.size() || f[i] != '$') return false;
  ++i;
  field.zeroPad = i < f.size() && f[i] == '.';
  if (field.zeroPad) ++i;
  field.width = 0;
  while (i < f.size() && IsDigitCh(f[i])) field.width = std::min(field.width * 10 + (f[i++] - '0'), 64);
  if (i >= f.size() || f[i] != 'd') return false;
  field.length = i + 1 - at;
  return field.number >= 1 && field.number <= 6;
}

// Zero padding goes in before the sign and space padding after it, so -5 at width 3 gives "-005"
// or " -5". A zero with zeroPad and no width gives no text at all.
std::string PadNumber(long value, int width, bool zeroPad) {
  if (zeroPad && width == 0 && value == 0) return {};
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (zeroPad && int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
  if (value < 0) digits.insert(0, 1, '-');
  if (!zeroPad && int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), ' ');
  return digits;
}

int32_t ReadLong(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

}  // namespace

void SetClockSource(const ClockSource* source) {
  std::lock_guard<std::mutex> guard(g_sourceLock);
  g_source = source;
}

time_t ClockNow() {
  {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    if (g_source && g_source->now) return g_source->now();
  }
  return std::time(nullptr);
}

double ClockTicks() {
  {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    if (g_source && g_source->ticks) return g_source->ticks();
  }
  using namespace std::chrono;
  return double(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

// ---- base ----------------------------------------------------------------------------------------

CClockTimerValue::CClockTimerValue(IClockTimerOwner* owner, std::unique_ptr<CClockTimerFormat> format)
    : m_owner(owner), m_format(std::move(format)) {}

int CClockTimerValue::SetFormat(const std::string& text) { return m_format->SetFormat(text); }

std::string CClockTimerValue::GetText(bool) { return {}; }

std::u16string CClockTimerValue::GetWideText(bool update) { return Utf8ToUtf16(GetText(update)); }

int CClockTimerValue::PreloadGlyphs() { return m_format->PreloadGlyphs(m_owner); }

bool CClockTimerValue::ValidateFormat(const std::string& text) {
  std::string compiled, literal;
  int32_t flags = 0;
  return m_format->Parse(text, compiled, literal, flags) == 0;
}

void CClockTimerValue::Serialize(Archive& ar) {
  if (ar.IsStoring())
    ar << LONG(1);
  else
    ReadLong(ar);
  m_format->Serialize(ar);
  ApplyOwnerLiteral();
}

// The owner's stored literal only decides whether to rebuild. With no owner, an empty stored text,
// a failed parse or an empty result, m_literal stays as it is.
void CClockTimerValue::ApplyOwnerLiteral() {
  if (m_owner == nullptr) return;
  const std::string stored = m_owner->GetLiteralFormat();
  if (stored.empty()) return;
  // The literal form is rebuilt from the format text; a stored one is never run as given.
  std::string compiled, literal;
  int32_t flags = 0;
  if (m_format->Parse(m_format->m_format, compiled, literal, flags) == 0 && !literal.empty()) m_format->m_literal = literal;
}

// ---- clock -----------------------------------------------------------------------------------------

CClockValue::CClockValue(IClockTimerOwner* owner) : CClockTimerValue(owner, std::make_unique<CClockFormat>()) {}

void CClockValue::UpdateNow() { m_now = int32_t(ClockNow() + ClockFormat().GetOffset()); }

std::string CClockValue::GetText(bool update) {
  if (update) UpdateNow();
  const time_t now = time_t(m_now);
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) return {};
  char buffer[256];
  const std::string form = ToStrftimeForm(m_format->m_compiled);
  if (form.empty()) return {};
  // strftime_l returns 0 when the result doesn't fit the buffer, so text that is too long comes
  // out empty, not cut short.
  const size_t n = strftime_l(buffer, sizeof buffer, form.c_str(), &local, CLocale());
  return std::string(buffer, n);
}

std::u16string CClockValue::GetWideText(bool update) { return Utf8ToUtf16(GetText(update)); }

void CClockValue::Serialize(Archive& ar) { CClockTimerValue::Serialize(ar); }

// ---- timers ----------------------------------------------------------------------------------------

CTimerValue::CTimerValue(IClockTimerOwner* owner) : CClockTimerValue(owner, std::make_unique<CTimerFormat>()) {}

std::u16string CTimerValue::GetWideText(bool update) { return Utf8ToUtf16(GetText(update)); }

std::string CTimerValue::GetTextEx(bool update, bool literal) {
  if (update) Update(0);
  return FormatValue(m_current, literal, true);
}

std::string CTimerValue::FormatValue(double v, bool literal, bool spin) {
  const double largest = TimerFormat().m_max;
  // With a resolution of a second or more, 12.7 is shown as 12, but the exact reset value keeps
  // its fraction.
  if (GetResolution() >= 1.0 && v != m_resetValue) {
    const double whole = std::floor(v);
    if (whole <= largest) v = whole;
  }
  if (!std::isfinite(v) || v < 0) v = 0;
  if (v > 2147483647.0) v = 2147483647.0;
  const long s = long(v);
  const long hours = s / 3600, minutesInHour = (s % 3600) / 60, secondsInMinute = s % 60;
  const long totalMinutes = hours * 60 + minutesInHour, totalSeconds = totalMinutes * 60 + secondsInMinute;
  const double fraction = (v - double(s)) * 100.0;
  // At the reset value the fraction is rounded, since 0.29 * 100 falls just under 29 in binary and
  // would be cut to 28. Rounding 99.6 gives 100, which the cap below turns into 99.
  long hundredths = std::fabs(v - m_resetValue) < 1.1920929e-7 ? long(std::lround(fraction)) : long(fraction);
  if (hundredths > 99) hundredths = 99;
  // The last digit is replaced by the shared one and the tens digit stays true: 43 with next digit
  // 7 shows 47. Steps of 7 modulo 10 pass through all ten digits (0, 7, 4, 1, 8 ...). In the other
  // case the shared digit is drawn anew.
  if (spin && m_owner != nullptr && m_owner->IsRunning() && !m_owner->IsAnimating()) {
    int digit = g_spinDigit.load();
    int next = (digit + 7) % 10;
    while (!g_spinDigit.compare_exchange_weak(digit, next)) next = (digit + 7) % 10;
    hundredths = (hundredths / 10) * 10 + next;
  } else {
    g_spinDigit.store(RandomDigit());
  }

  const std::string& form = literal ? m_format->m_literal : m_format->m_compiled;
  std::string out;
  int passed = 0;
  for (size_t i = 0; i < form.size(); ++i) {
    if (form[i] != '%') {
      out += form[i];
      continue;
    }
    if (i + 1 < form.size() && form[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    TimerField field;
    if (!ReadTimerField(form, i, field) || passed == 4) continue;  // not a field the compiler makes
    ++passed;
    long value = 0;
    // For 3725 seconds the numbers 1 to 5 give 1, 2, 62, 5 and 3725. Number 6 at width 1 shows
    // tenths, so 47 hundredths give 4.
    switch (field.number) {
      case 1: value = hours; break;
      case 2: value = minutesInHour; break;
      case 3: value = totalMinutes; break;
      case 4: value = secondsInMinute; break;
      case 5: value = totalSeconds; break;
      default: value = field.width == 1 ? hundredths / 10 : hundredths; break;
    }
    out += PadNumber(value, field.width, field.zeroPad);
    i += field.length - 1;
  }
  return out;
}

// Formats the reset value without the turning digit and drops quoted text and blanks before the
// first kept character, so "T" 1:05 becomes 1:05.
std::string CTimerValue::GetValueText() {
  const std::string text = FormatValue(m_resetValue, true, false);
  std::string copy;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (IsDigitCh(c) || IsValueSeparator(c) || (IsBlankChar(c) && !copy.empty())) copy += c;
  }
  return copy;
}

// Returns -1 on text that doesn't fit the format and then leaves m_resetValue alone. The running
// count takes up a new reset value only at the next Reset.
int CTimerValue::SetValueText(const std::string& text) {
  if (text.empty()) {
    m_resetValue = GetDefaultResetValue();
    return 0;
  }
  // The scan pattern: fields by width, separators and white space; other literal text is left out.
  struct ScanItem {
    bool field = false;
    char literal = 0;
    int number = 0, width = 0;
  };
  std::vector<ScanItem> pattern;
  const std::string& form = m_format->m_compiled;
  int fields = 0;
  for (size_t i = 0; i < form.size(); ++i) {
    const char c = form[i];
    if (c == '%') {
      TimerField field;
      if (i + 1 < form.size() && form[i + 1] == '%') {
        ++i;
        continue;
      }
      if (!ReadTimerField(form, i, field)) return -1;
      if (fields < 4) pattern.push_back({true, 0, field.number, field.width});
      ++fields;
      i += field.length - 1;
      continue;
    }
    if (IsValueSeparator(c) || IsBlankChar(c)) pattern.push_back({false, c, 0, 0});
  }
  std::string input = text;
  // Lets the first field be left out: ":30" is read as "0:30".
  if (!IsDigitCh(input[0])) input.insert(0, 1, '0');

  long values[7] = {0, 0, 0, 0, 0, 0, 0};
  int widths[7] = {0, 0, 0, 0, 0, 0, 0};
  int read = 0, wanted = 0;
  size_t at = 0;
  for (const ScanItem& item : pattern) {
    if (!item.field) {
      // A blank in the form matches any run of white space, even none, while a separator must
      // match exactly.
      if (IsBlankChar(item.literal)) {
        while (at < input.size() && IsBlankChar(input[at])) ++at;
        continue;
      }
      if (at >= input.size() || input[at] != item.literal) break;
      ++at;
      continue;
    }
    ++wanted;
    while (at < input.size() && IsBlankChar(input[at])) ++at;
    bool negative = false;
    if (at < input.size() && (input[at] == '-' || input[at] == '+')) negative = input[at++] == '-';
    size_t digits = 0;
    long value = 0;
    // Width splits digits that touch: "0130" at widths 2 and 2 reads as 1 and 30. The 100000000
    // bound keeps the value within nine digits, which fits 32 bits.
    while (at < input.size() && IsDigitCh(input[at]) && (item.width == 0 || int(digits) < item.width) && value < 100000000) {
      value = value * 10 + (input[at++] - '0');
      ++digits;
    }
    if (digits == 0) break;
    values[item.number] = negative ? -value : value;
    widths[item.number] = item.width;
    ++read;
  }
  // Counted again over the whole pattern, since the loop above can stop before it reaches the
  // later fields.
  wanted = 0;
  for (const ScanItem& item : pattern) wanted += item.field ? 1 : 0;
  if (read < wanted) return -1;
  for (long v : values)
    if (v < 0) return -1;
  // Only minutes within an hour and seconds within a minute are limited; total minutes may be 90,
  // which gives 5400 seconds.
  if (values[2] > 59 || values[4] > 59) return -1;
  // A lone 5 is 0.5 in a one-digit field but 0.05 in a wider one.
  const double fraction = widths[6] == 1 ? double(values[6]) / 10.0 : double(values[6]) / 100.0;
  m_resetValue = double(values[1]) * 3600.0 + double(values[2] + values[3]) * 60.0 + double(values[4] + values[5]) + fraction;
  return 0;
}

void CTimerValue::Start(double time) { m_startTime = time != 0.0 ? time : ClockTicks(); }

// A given time first brings m_current up to date, which counts elapsed time only while the owner
// still reports running. Time 0 doesn't mean now here: the last computed value is frozen.
void CTimerValue::Stop(double time) {
  if (time != 0.0) Update(time);
  m_base = m_current;
}

// A running timer also gets a new start tick, or the time already elapsed would count again on top
// of the reset value.
void CTimerValue::Reset() {
  m_base = m_resetValue;
  m_current = m_base;
  if (m_owner != nullptr && m_owner->IsRunning()) Start(0);
}

void CTimerValue::Serialize(Archive& ar) {
  CClockTimerValue::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(1) << m_resetValue;
    return;
  }
  ReadLong(ar);
  ar >> m_resetValue;
  if (!std::isfinite(m_resetValue) || m_resetValue < 0) m_resetValue = 0;
  m_base = m_resetValue;
  m_current = m_base;
}

// Recomputed from m_base on each call, so repeated calls add up no error: base 10, start 100 and
// time 103.5 give 13.5. The maximum is set before Expire, so the owner can read the final count.
double CTimerUpValue::Update(double time) {
  m_current = m_base;
  const bool running = m_owner != nullptr && m_owner->IsRunning();
  if (running) m_current += NowOr(time) - m_startTime;
  if (m_current >= TimerFormat().m_max) {
    m_current = TimerFormat().m_max;
    if (m_owner != nullptr) m_owner->Expire(0);
  }
  if (m_owner != nullptr) m_owner->FireNotifications(int(m_current * 1000.0));
  return m_current;
}

double CTimerDownValue::Update(double time) {
  m_current = m_base;
  const bool running = m_owner != nullptr && m_owner->IsRunning();
  if (running) m_current -= NowOr(time) - m_startTime;
  // Comes before the clamp and Expire, once half a resolution step or less is left: at resolution
  // 1, from 0.5 seconds down. running implies a non-null owner.
  if (running && m_current <= GetResolution() / 2.0) m_owner->PerformExpiryAction();
  if (m_current <= 0.0) {
    m_current = 0.0;
    if (m_owner != nullptr) m_owner->Expire(0);
  }
  if (m_owner != nullptr) m_owner->FireNotifications(int(m_current * 1000.0));
  return m_current;
}

// Replaces the reset value and any count with the format's maximum, so a chosen start value has to
// be set after the format.
int CTimerDownValue::SetFormat(const std::string& text) {
  if (CTimerValue::SetFormat(text) != 0) return -1;
  m_base = m_resetValue = TimerFormat().m_max;
  m_current = m_base;
  if (m_owner != nullptr) m_owner->SetLiteralFormat(m_format->m_literal);
  return 0;
}

std::unique_ptr<CClockTimerValue> MakeClockTimerValue(int kind, IClockTimerOwner* owner) {
  switch (kind) {
    case 3: return std::make_unique<CClockValue>(owner);
    case 4: return std::make_unique<CTimerUpValue>(owner);
    case 5: return std::make_unique<CTimerDownValue>(owner);
    default: return nullptr;
  }
}

}  // namespace kesto
