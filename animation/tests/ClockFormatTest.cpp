// The clock and timer format languages, the texts they give at fixed times and values, and their records.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "animation/ClockTimerFormat.h"
#include "animation/ClockTimerOwner.h"
#include "animation/ClockTimerValue.h"
#include "platform/testing/ArchiveBytes.h"

namespace kesto {
namespace {

// An owner that records what its value asks of it.
class RecordingClockOwner : public IClockTimerOwner {
public:
  bool IsRunning() const override { return running; }
  bool IsAnimating() const override { return animating; }
  // Clears running before it stops the value, so a value that asks during Stop already hears that
  // it is not running. The pointer is null in tests that do not link a value.
  void Expire(double) override {
    ++expired;
    running = false;
    if (value != nullptr) value->Stop(0);
  }
  void FireNotifications(int ms) override { lastMs = ms; }
  bool PerformExpiryAction() override {
    ++expiryActions;
    return true;
  }
  void SetPreloadText(const std::string& text) override { preload = text; }
  void SetPreloadWideText(const std::u16string& text) override { widePreload = text; }
  bool IsRightToLeft() const override { return rightToLeft; }
  std::string GetLiteralFormat() const override { return literal; }
  void SetLiteralFormat(const std::string& text) override { literal = text; }

  bool running = false, animating = false, rightToLeft = false;
  // Reported times are not negative, so -1 means that no update has reported one yet.
  int expired = 0, expiryActions = 0, lastMs = -1;
  std::string preload, literal;
  std::u16string widePreload;
  // Linked by hand once both objects exist, because the value's constructor needs the owner first.
  CClockTimerValue* value = nullptr;
};

// Fixed calendar time and tick count for the values under test.
class FixedClockSource {
public:
  // Both lambdas read the fields at each call, so a test can change now and ticks after the source
  // is installed. They capture this, so the object has to stay in place until its destructor takes
  // the source off.
  FixedClockSource() {
    m_source.now = [this] { return now; };
    m_source.ticks = [this] { return ticks; };
    SetClockSource(&m_source);
  }
  ~FixedClockSource() { SetClockSource(nullptr); }
  time_t now = 0;
  double ticks = 1000.0;

private:
  ClockSource m_source;
};

struct FormatCase {
  const char* text;
  bool accepted;
  const char* compiled;
};

TEST(ClockFormatLanguage, CompilesAndRefuses) {
  const FormatCase cases[] = {
      {"0hh:mm", true, "%I:%M"},
      {"HH:mm:ss", true, "%#H:%M:%S"},
      {"W M D hh:mm N", true, "%a %b %#d %#I:%M %p"},
      {"M D, YY hh:mm N", true, "%b %#d, %#Y %#I:%M %p"},
      {"WW MM DD 0B Y 0YY", false, ""},  // month twice
      {"WW MM DD Y", true, "%A %B %d %y"},
      {"0B/0D/0YY", true, "%m/%d/%Y"},
      {"\"Now\" hh \"100%\"", true, "Now %#I 100%%"},
      {"", true, ""},
      {"H:mm", false, ""},           // hours must be doubled
      {"hh:0mm", false, ""},         // a zero before a later time field
      {"hh:mm:ss ss", false, ""},    // seconds twice
      {"0N", false, ""},             // no zero before the AM/PM mark
      {"0\"x\"", false, ""},         // quote while a zero is pending
      {"hh:mm 0", false, ""},        // a pending zero at the end
      {"hh \"open", false, ""},      // an open quote
      {"hh:mm +", false, ""},        // a plus without digits
      {"hh:mm +24", false, ""},      // hours above 23
      {"hh:mm +5:60", false, ""},    // minutes above 59
      {"hh:mm +5:3", false, ""},     // one digit of minutes
      {"hh:mm - x", false, ""},      // a letter outside the language
      {"hh:mm - ", true, "%#I:%M - "},
      {"hh:mm Q", false, ""},
  };
  for (const FormatCase& c : cases) {
    CClockFormat format;
    std::string compiled, literal;
    int32_t flags = 0;
    const int result = format.Parse(c.text, compiled, literal, flags);
    EXPECT_EQ(result == 0, c.accepted) << c.text;
    // Refused rows leave the compiled text unchecked; their empty strings only fill the column.
    if (c.accepted) {
      EXPECT_EQ(compiled, c.compiled) << c.text;
    }
  }
}

TEST(ClockFormatLanguage, OffsetsAndFlags) {
  CClockFormat format;
  ASSERT_EQ(format.SetFormat("hh:mm -5"), 0);
  // Offsets are kept in seconds: -5 * 3600 = -18000.
  EXPECT_EQ(format.GetOffset(), -18000);
  // The offset leaves the compiled text, but the blank before its sign stays, so the shown time
  // ends in a blank.
  EXPECT_EQ(format.m_compiled, "%#I:%M ");
  ASSERT_EQ(format.SetFormat("HH:mm +5:30"), 0);
  EXPECT_EQ(format.GetOffset(), 5 * 3600 + 30 * 60);
  EXPECT_EQ(format.m_flags, kFieldHours | kFieldMinutes | kFieldOffset);
  // A failed format leaves the old one.
  EXPECT_EQ(format.SetFormat("H"), -1);
  EXPECT_EQ(format.m_format, "HH:mm +5:30");
  EXPECT_EQ(format.GetOffset(), 5 * 3600 + 30 * 60);
}

TEST(ClockValueText, FormatsAFixedTimeInTheCLocale) {
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the changed TZ, so that the texts do not depend on the zone of the
  // machine.
  tzset();
  FixedClockSource clock;
  clock.now = 1700000000;  // Tue Nov 14 2023 22:13:20 UTC
  RecordingClockOwner owner;
  CClockValue value(&owner);
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"HH:mm:ss", "22:13:20"},
      {"0hh:mm N", "10:13 PM"},
      {"hh:mm", "10:13"},
      {"W M D, YY", "Tue Nov 14, 2023"},
      {"WW MM 0D Y", "Tuesday November 14 23"}, {"0B/D", "11/14"},
      {"HH:mm -5", "17:13 "},
      {"\"50%\" ss", "50% 20"},
  };
  // An offset moves the time before it is formatted: 22:13 less five hours is 17:13. With hh the
  // same hour shows as 10, and only N tells morning from evening.
  for (const Case& c : cases) {
    ASSERT_EQ(value.SetFormat(c.format), 0) << c.format;
    EXPECT_EQ(value.GetText(true), c.text) << c.format;
  }
  // Still uses the format of the last row above, so a row added at the end of the table changes
  // this text.
  EXPECT_EQ(value.GetWideText(true), u"50% 20");
}

TEST(ClockValueText, GlyphSets) {
  RecordingClockOwner owner;
  CClockValue value(&owner);
  ASSERT_EQ(value.SetFormat("hh:mm N"), 0);
  ASSERT_EQ(value.PreloadGlyphs(), 0);
  // After the digits and the colon come the letters of AM and PM in both cases, each once.
  EXPECT_EQ(owner.preload, "0123456789:AMPamp");
  ASSERT_EQ(value.SetFormat("W D"), 0);
  value.PreloadGlyphs();
  // The letters of the seven short weekday names, each once and capitals first, then the digits
  // for the day.
  EXPECT_EQ(owner.preload, "FMTSWadehinortu0123456789");
  // The wide set leaves the day of the month out and takes the locale's marks.
  owner.rightToLeft = true;
  ASSERT_EQ(value.SetFormat("D hh N"), 0);
  value.PreloadGlyphs();
  EXPECT_EQ(owner.widePreload, u"0123456789AMP");
}

TEST(TimerFormatLanguage, CompilesAndRefuses) {
  struct Case {
    const char* text;
    bool accepted;
    // Positional printf arguments: 1 is hours, 2 minutes within the hour, 3 all minutes, 4 seconds
    // within the minute, 5 all seconds, 6 the fraction. The leading field takes the running total,
    // which is why mm is 3 in "mm:ss" but 2 after hours.
    const char* compiled;
    // The largest value in seconds that fits, a hundredth below the first that does not: "mm:ss"
    // ends at 99:59.99, which is 100 * 60 - 0.01 = 5999.99.
    double largest;
  } cases[] = {
      {"mm:ss", true, "%3$2d:%4$.2d", 5999.99},
      {"0hh:mm:ss.ff", true, "%1$.2d:%2$.2d:%4$.2d.%6$.2d", 100 * 3600 - 0.01},
      {"sss.f", true, "%5$3d.%6$.1d", 999.99},
      {"-0h:mm:ss", true, "%1$.0d:%2$.2d:%4$.2d", 10 * 3600 - 0.01},
      {"\"T\" mm \"%\"", true, "T %3$2d %%", 5999.99},
      {"", true, "", 0.0},
      {"0mm:0ss", false, "", 0},
      {"mm:s", false, "", 0},        // a later field has two letters
      {"mmmm", false, "", 0},        // the first field has at most three
      {"ss.ff.ff", false, "", 0},    // two fraction groups
      {"ss.fff", false, "", 0},
      {"mm:ss x", false, "", 0},
      {"0", false, "", 0},
      {"mm:ss:mm", false, "", 0},
  };
  for (const Case& c : cases) {
    CTimerFormat format;
    const int result = format.SetFormat(c.text);
    EXPECT_EQ(result == 0, c.accepted) << c.text;
    if (!c.accepted) continue;
    EXPECT_EQ(format.m_compiled, c.compiled) << c.text;
    EXPECT_NEAR(format.m_max, c.largest, 1e-6) << c.text;
  }
  CTimerFormat quoted;
  ASSERT_EQ(quoted.SetFormat("\"T\" mm"), 0);
  // The literal form keeps the quotes that the compiled form drops.
  EXPECT_EQ(quoted.m_literal, "\"T\" %3$2d");
}

TEST(TimerValueText, TextsAtFixedValues) {
  RecordingClockOwner owner;
  CTimerUpValue value(&owner);
  struct Case {
    const char* format;
    double seconds;
    const char* text;
  } cases[] = {
      {"mm:ss", 90.0, " 1:30"},
      {"0mm:ss", 90.0, "01:30"},
      {"hh:mm:ss", 3725.0, " 1:02:05"},
      {"sss", 3725.0, "3725"},
      {"ss.f", 2.57, " 2.5"},
      {"ss.ff", 2.57, " 2.57"},
      {"-0h:mm:ss", 65.0, ":01:05"},
      {"\"T-\" mm", 125.0, "T-  2"},
  };
  // Widths are minimums, so 3725 shows in full under "sss". Fractions are cut and not rounded:
  // 2.57 gives 2.5. A precision of 0 prints nothing for zero, so 65 seconds under "-0h:mm:ss"
  // begins with the colon.
  for (const Case& c : cases) {
    ASSERT_EQ(value.SetFormat(c.format), 0) << c.format;
    value.m_current = c.seconds;
    // Both values are set, so the text does not depend on which of them an idle timer shows.
    value.m_resetValue = c.seconds;
    EXPECT_EQ(value.GetText(false), c.text) << c.format;
  }
}

TEST(TimerValueText, ResetValueRoundTrips) {
  RecordingClockOwner owner;
  CTimerUpValue value(&owner);
  ASSERT_EQ(value.SetFormat("mm:ss"), 0);
  ASSERT_EQ(value.SetValueText("1:30"), 0);
  EXPECT_DOUBLE_EQ(value.m_resetValue, 90.0);
  // The value text has no padding, unlike the shown text, which would be " 1:30".
  EXPECT_EQ(value.GetValueText(), "1:30");

  ASSERT_EQ(value.SetFormat("ss.f"), 0);
  value.m_resetValue = 2.5;
  EXPECT_EQ(value.GetValueText(), "2.5");
  // Cleared so that the 2.5 checked below can only come from the parse.
  value.m_resetValue = 0;
  ASSERT_EQ(value.SetValueText("2.5"), 0);
  EXPECT_NEAR(value.m_resetValue, 2.5, 1e-9);

  ASSERT_EQ(value.SetFormat("0hh:mm:ss.ff"), 0);
  ASSERT_EQ(value.SetValueText("01:02:03.45"), 0);
  // 3600 + 2 * 60 + 3 + 0.45 = 3723.45.
  EXPECT_NEAR(value.m_resetValue, 3723.45, 1e-9);
  EXPECT_EQ(value.GetValueText(), "01:02:03.45");

  // Refusals leave the reset value as it was.
  for (const char* bad : {"1:75", "1", "x", "-1:00"}) {
    // The refused texts have seconds above 59, a missing field, no digits and a minus sign. Each
    // starts from 7, so a partial write would show.
    value.m_resetValue = 7;
    ASSERT_EQ(value.SetFormat("mm:ss"), 0);
    EXPECT_EQ(value.SetValueText(bad), -1) << bad;
    EXPECT_DOUBLE_EQ(value.m_resetValue, 7) << bad;
  }
  // An empty text is the kind's default.
  EXPECT_EQ(value.SetValueText(""), 0);
  EXPECT_DOUBLE_EQ(value.m_resetValue, 0.0);
  CTimerDownValue down(&owner);
  ASSERT_EQ(down.SetFormat("mm:ss"), 0);
  EXPECT_EQ(down.SetValueText(""), 0);
  // A down timer starts by default from the largest value its format can show, an up timer from 0.
  EXPECT_NEAR(down.m_resetValue, 5999.99, 1e-9);
}

TEST(TimerValueRun, CountsUpAndExpiresAtItsLargestValue) {
  FixedClockSource clock;
  RecordingClockOwner owner;
  CTimerUpValue value(&owner);
  owner.value = &value;
  ASSERT_EQ(value.SetFormat("ss"), 0);
  owner.running = true;
  value.Start(0);
  clock.ticks += 12.25;
  EXPECT_DOUBLE_EQ(value.Update(0), 12.25);
  // Each update reports the value to the owner in whole milliseconds: 12.25 s is 12250.
  EXPECT_EQ(owner.lastMs, 12250);
  EXPECT_EQ(value.GetText(false), "12");
  clock.ticks += 100;
  value.Update(0);
  // 112.25 s have passed by now, but the value stops at the largest "ss" can show.
  EXPECT_NEAR(value.m_current, 99.99, 1e-9);
  EXPECT_EQ(owner.expired, 1);
  EXPECT_FALSE(owner.running);

  // An empty format has nothing to show and expires at the first update.
  CTimerUpValue empty(&owner);
  owner.running = true;
  empty.Update(0);
  EXPECT_EQ(owner.expired, 2);
}

TEST(TimerValueRun, CountDownActsBeforeReachingZero) {
  FixedClockSource clock;
  RecordingClockOwner owner;
  CTimerDownValue value(&owner);
  owner.value = &value;
  ASSERT_EQ(value.SetFormat("\"Left\" ss"), 0);
  // Setting the format also hands the literal form, quotes included, to the owner.
  EXPECT_EQ(owner.literal, "\"Left\" %5$2d");
  ASSERT_EQ(value.SetValueText("10"), 0);
  // Brings the current value to the 10 seconds just set, so the countdown begins there.
  value.Reset();
  owner.running = true;
  value.Start(0);
  clock.ticks += 9.6;  // 0.4 s left with whole seconds
  value.Update(0);
  // The step is one second, and the action comes once no more than half a step is left: 10 - 9.6 =
  // 0.4. The expiry itself waits for zero.
  EXPECT_EQ(owner.expiryActions, 1);
  EXPECT_EQ(owner.expired, 0);
  clock.ticks += 1;
  value.Update(0);
  // 10.6 s have passed, but the value is held at 0 and does not go negative.
  EXPECT_DOUBLE_EQ(value.m_current, 0.0);
  EXPECT_EQ(owner.expired, 1);
}

TEST(TimerValueRun, HundredthsSpinWhileRunning) {
  RecordingClockOwner owner;
  CTimerUpValue value(&owner);
  ASSERT_EQ(value.SetFormat("ss.ff"), 0);
  value.m_current = 3.45;
  owner.running = true;
  std::string first = value.GetText(false), second = value.GetText(false);
  ASSERT_EQ(first.size(), 5u);
  // While the timer runs, the last digit is not the real one: it goes up by 7 modulo 10 with each
  // text, so a 5 is followed by a 2. The tenths stay true.
  EXPECT_EQ((first[4] - '0' + 7) % 10, second[4] - '0');
  EXPECT_EQ(first.substr(0, 4), " 3.4");
  owner.running = false;
  value.m_resetValue = 3.45;
  // Once stopped, the text shows the real hundredths again.
  EXPECT_EQ(value.GetText(false), " 3.45");
}

TEST(FormatRecords, RoundTripAndRebuildATamperedForm) {
  RecordingClockOwner owner;
  CTimerDownValue value(&owner);
  ASSERT_EQ(value.SetFormat("mm:ss.f"), 0);
  ASSERT_EQ(value.SetValueText("2:30.5"), 0);
  auto bytes = testing::Store([&](Archive& ar) { value.Serialize(ar); });

  CTimerDownValue read(&owner);
  EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_EQ(read.GetFormatText(), "mm:ss.f");
  EXPECT_EQ(read.Format().m_compiled, value.Format().m_compiled);
  EXPECT_NEAR(read.m_resetValue, 150.5, 1e-9);
  // The base comes back along with the reset value: 2 * 60 + 30.5 = 150.5.
  EXPECT_NEAR(read.m_base, 150.5, 1e-9);
  // One fraction letter in the format means steps of a tenth.
  EXPECT_DOUBLE_EQ(read.GetResolution(), 0.1);

  // A stored compiled form that the format text would not give is compiled again.
  CTimerUpValue tampered(&owner);
  ASSERT_EQ(tampered.SetFormat("ss"), 0);
  // Written past SetFormat, since no format text compiles to this. With %s and %n in it, printf
  // would read and write through arguments that are not there.
  tampered.Format().m_compiled = "%5$2d%n%s%s";
  tampered.TimerFormat().m_max = 1e300;
  bytes = testing::Store([&](Archive& ar) { tampered.Serialize(ar); });
  CTimerUpValue reread(&owner);
  testing::Load(bytes, [&](Archive& ar) { reread.Serialize(ar); });
  EXPECT_EQ(reread.Format().m_compiled, "%5$2d");
  // The largest value is worked out again from the format text too, so the stored 1e300 does not
  // survive.
  EXPECT_NEAR(reread.TimerFormat().m_max, 99.99, 1e-9);

  CClockValue clock(&owner);
  ASSERT_EQ(clock.SetFormat("hh:mm +2"), 0);
  clock.Format().m_compiled = "%s%s%n";
  bytes = testing::Store([&](Archive& ar) { clock.Serialize(ar); });
  CClockValue clockRead(&owner);
  testing::Load(bytes, [&](Archive& ar) { clockRead.Serialize(ar); });
  EXPECT_EQ(clockRead.Format().m_compiled, "%#I:%M ");
  EXPECT_EQ(clockRead.ClockFormat().GetOffset(), 7200);
  // With no quoted text in the format, the literal and the compiled form are the same.
  EXPECT_EQ(clockRead.Format().m_literal, clockRead.Format().m_compiled);
}

}  // namespace
}  // namespace kesto
