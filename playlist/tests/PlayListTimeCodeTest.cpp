// Playlist timecodes: text, frames, BCD, carries and borrows with the day wrap, the current time and
// the drop-frame rule by rate and preference.
#include <gtest/gtest.h>

#include "playlist/PlayListTimeCode.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

// Builds the reference value the tests compare against. FromText fills the four numbers and the
// total at the given rate, so an expected total can be written as a text instead of a frame count.
PlayListTimeCode At(const std::string& text, float rate = 30.0f) {
  PlayListTimeCode value;
  value.FromText(text, rate);
  return value;
}

// The total is the plain frame count: 108000 = 3600 s x 30, and 90000 = 3600 s x 25. 2589410 at 30
// splits into 23 h (2484000), 58 min (104400), 33 s (990) and 20 frames. Each row is also read
// back from its text, so both directions must agree.
TEST(PlayListTimeCode, FramesSplitIntoTheFourNumbersAndBack) {
  struct Case {
    int frames;
    float rate;
    const char* text;
  };
  const Case cases[] = {
      {108000, 30.0f, "01:00:00:00"}, {29, 30.0f, "00:00:00:29"},  {30, 30.0f, "00:00:01:00"},
      {1800, 30.0f, "00:01:00:00"},   {90000, 25.0f, "01:00:00:00"}, {24, 25.0f, "00:00:00:24"},
      {0, 30.0f, "00:00:00:00"},      {2589410, 30.0f, "23:58:33:20"},
  };
  for (const Case& c : cases) {
    PlayListTimeCode value;
    value.FromFrames(c.frames, c.rate);
    EXPECT_EQ(value.text, c.text) << c.frames;
    EXPECT_EQ(value.total, c.frames);
    EXPECT_EQ(At(c.text, c.rate).total, c.frames) << c.text;
  }
}

// A rate of zero gives nothing to divide by, so the four numbers become zero while the total keeps
// the 1234 it was given.
TEST(PlayListTimeCode, ARateOfZeroSplitsIntoZeros) {
  PlayListTimeCode value;
  value.FromFrames(1234, 0.0f);
  EXPECT_EQ(value.text, "00:00:00:00");
  EXPECT_EQ(value.total, 1234);
}

TEST(PlayListTimeCode, TextsThatAreNotElevenCharactersReadAsZero) {
  // The lengths here are 0, 10, 12, 8 and 12, so each text misses the required eleven on one side
  // or the other.
  for (const char* text : {"", "1:00:00:00", "01:00:00:000", "01:00:00", "garbage text"}) {
    PlayListTimeCode value = At(text);
    EXPECT_EQ(value.text, "00:00:00:00") << text;
    EXPECT_EQ(value.hours + value.minutes + value.seconds + value.frames, 0) << text;
    EXPECT_EQ(value.total, 0);
  }
  // Eleven characters are read as atoi reads each pair, without range checks.
  PlayListTimeCode loose = At("00:75:xx:03");
  EXPECT_EQ(loose.minutes, 75);
  EXPECT_EQ(loose.seconds, 0);
  EXPECT_EQ(loose.frames, 3);
  // Parse alone leaves the total as it was.
  PlayListTimeCode kept = At("00:00:01:00");
  // One second at 30 gives the total of 30. The new text would make it 60, so an unchanged 30
  // shows that Parse refreshes the four numbers only.
  kept.text = "00:00:02:00";
  kept.Parse();
  EXPECT_EQ(kept.seconds, 2);
  EXPECT_EQ(kept.total, 30);
}

// Each number takes one byte with the hours on top, so the hex digits read like the text. The
// hours are reduced to the day first: 25 becomes 01.
TEST(PlayListTimeCode, BcdPacksTwoDigitsEachWithTheHoursOfTheDay) {
  PlayListTimeCode value = At("12:34:56:21");
  EXPECT_EQ(value.ToBcd(), 0x12345621u);
  PlayListTimeCode late = At("25:00:00:00");
  EXPECT_EQ(late.ToBcd(), 0x01000000u);
  PlayListTimeCode back;
  back.FromBcd(0x23595929u);
  EXPECT_EQ(back.text, "23:59:59:29");
  // FromBcd is given no rate, and its total still matches the one counted at 30.
  EXPECT_EQ(back.total, At("23:59:59:29").total);
}

// Carries ripple upwards: 15 + 20 = 35 frames leave 5 and one second, and 59 + 1 seconds leave 0
// and one minute. Hours wrap at 24, so 20 + 12 = 32 gives 8. At 29.97 the carry comes at 30
// frames, not at 29.
TEST(PlayListTimeCode, AdditionCarriesAndWrapsAtMidnight) {
  struct Case {
    const char* a;
    const char* b;
    float rate;
    const char* sum;
  };
  const Case cases[] = {
      {"00:00:59:15", "00:00:00:20", 30.0f, "00:01:00:05"},
      {"20:00:00:00", "12:00:00:00", 30.0f, "08:00:00:00"},
      {"00:59:59:29", "00:00:00:01", 30.0f, "01:00:00:00"},
      {"23:59:59:24", "00:00:00:01", 25.0f, "00:00:00:00"},
      {"00:00:00:29", "00:00:00:01", 29.97f, "00:00:01:00"},
  };
  for (const Case& c : cases) {
    PlayListTimeCode value = At(c.a, c.rate);
    value.Add(At(c.b, c.rate));
    EXPECT_EQ(value.text, c.sum) << c.a << " + " << c.b;
    // The total has to follow the wrapped sum, so the case that passes midnight at 25 ends with a
    // total of 0.
    EXPECT_EQ(value.total, At(c.sum, c.rate).total);
  }
}

// A borrow may run through all four numbers: 5 - 10 frames is -5, which becomes 25 at 30 and takes
// one from seconds, minutes and hours in turn, ending at 23:59:59:25.
TEST(PlayListTimeCode, SubtractionBorrowsAndWrapsBeforeMidnight) {
  struct Case {
    const char* a;
    const char* b;
    float rate;
    const char* difference;
  };
  const Case cases[] = {
      {"00:00:00:05", "00:00:00:10", 30.0f, "23:59:59:25"},
      {"01:00:00:00", "00:00:00:01", 30.0f, "00:59:59:29"},
      {"10:30:00:00", "00:45:00:00", 25.0f, "09:45:00:00"},
      {"00:00:00:00", "01:00:00:00", 30.0f, "23:00:00:00"},
  };
  for (const Case& c : cases) {
    PlayListTimeCode value = At(c.a, c.rate);
    value.Subtract(At(c.b, c.rate));
    EXPECT_EQ(value.text, c.difference) << c.a << " - " << c.b;
  }
}

// At 29.97 the first two frames of a minute are dropped unless the minute divides by ten. At 25
// minute 2 drops its frame 4 but not 5, while minutes 3 and 20 drop nothing. The 30.0 row lies one
// second into its minute, outside the dropped range.
TEST(PlayListTimeCode, DropFramesByRoundedRate) {
  struct Case {
    const char* text;
    float rate;
    bool drop;
  };
  const Case cases[] = {
      {"00:01:00:00", 29.97f, true},  {"00:01:00:01", 29.97f, true}, {"00:01:00:02", 29.97f, false},
      {"00:10:00:00", 29.97f, false}, {"00:01:01:00", 30.0f, false}, {"00:02:00:04", 25.0f, true},
      {"00:20:00:00", 25.0f, false},  {"00:03:00:00", 25.0f, false}, {"00:02:00:05", 25.0f, false},
      {"00:01:00:00", 24.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDropFrameTimecode(At(c.text, c.rate)), c.drop) << c.text << " at " << c.rate;
}

TEST(PlayListTimeCode, CurrentTimeFromTheBoardTheClockOrNothing) {
  // The host is never handed to the timecode, yet its fields steer the result, so it has to exist
  // before SetToCurrentTime is called.
  testing::FakePlayListHost host;
  host.rate = 25.0f;
  // 500 ms at 25 frames a second is 12.5 frames, which is cut to 12.
  host.clock = PlayListClockTime{14, 30, 12, 500};
  PlayListTimeCode value = At("01:02:03:04");
  value.SetToCurrentTime();
  EXPECT_EQ(value.hours, 14);
  EXPECT_EQ(value.minutes, 30);
  EXPECT_EQ(value.seconds, 12);
  EXPECT_EQ(value.frames, 12);
  EXPECT_EQ(value.rate, 25.0f);
  EXPECT_EQ(value.text, "01:02:03:04");  // the clock leaves the text
  EXPECT_EQ(value.total, At("14:30:12:12", 25.0f).total);

  // The board value is BCD, 0x10203004 for 10:20:30:04. It takes precedence over the clock, which
  // is still set, and unlike the clock it rewrites the text.
  host.board = 0x10203004u;
  value.SetToCurrentTime();
  EXPECT_EQ(value.text, "10:20:30:04");

  // Without a canvas the new board value is not taken up, otherwise the text would read
  // 05:00:00:00.
  host.canvas = false;
  host.board = 0x05000000u;
  value.SetToCurrentTime();
  EXPECT_EQ(value.text, "10:20:30:04");
}

}  // namespace
}  // namespace kesto
