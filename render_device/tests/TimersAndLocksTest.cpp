/*
 * These tests check three small utilities: packed time codes, a tick timer and two kinds of lock.
 * The time code tests move between decimal digits packed in 32 bits and frame counts, at a rate
 * rounded to a whole number. The timer tests nest starts and capture the reported splits from a
 * temporary stream and a scripted prompt. The lock tests use second threads to tell real ownership
 * from what isLocked reports.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Prompt.h"
#include "render_device/LockableObject.h"
#include "render_device/PrecisionTimer.h"
#include "render_device/SmpteTimeCode.h"

namespace {

// The packed form holds two decimal digits per byte, from hours at the top down to frames. The
// total uses the rounded rate: 1:02:03:04 at 25 is 3723 seconds, so 3723 * 25 + 4 = 93079 frames.
struct FieldCase {
  long h, m, s, f;
  float fps;
  unsigned long packed;
  long total;
};

TEST(SmpteTimeCode, PacksFieldsAndCountsFramesAtTheWholeRate) {
  const FieldCase cases[] = {
      {1, 2, 3, 4, 25.0f, 0x01020304ul, 4 + 25 * (3 + 60 * (2 + 60 * 1))},
      {0, 1, 0, 0, 29.97f, 0x00010000ul, 1800},
      {23, 59, 59, 29, 29.97f, 0x23595929ul, 29 + 30 * (59 + 60 * (59 + 60 * 23))},
      {10, 0, 0, 12, 23.976f, 0x10000012ul, 12 + 24 * 36000},
      {0, 0, 1, 0, 59.94f, 0x00000100ul, 60},
  };
  for (const auto& c : cases) {
    const CSmpteTimeCode code(c.h, c.m, c.s, c.f, c.fps);
    EXPECT_EQ(code.Long(), c.packed) << c.h << ":" << c.m << ":" << c.s << ":" << c.f;
    EXPECT_EQ(code.TotalFrames(), c.total);
    // Building a code from the count must give the same digits back, which checks the conversion
    // in both directions.
    const CSmpteTimeCode back(c.total, c.fps);
    EXPECT_EQ(back.Long(), c.packed);
    EXPECT_EQ(back.Hours(), c.h);
    EXPECT_EQ(back.Frames(), c.f);
  }
}

// A day at 25 frames per second has 2160000 frames and reads as zero again. 26 frames more are one
// second and one frame.
TEST(SmpteTimeCode, FrameCountsWrapAtOneDay) {
  EXPECT_EQ(CSmpteTimeCode(24L * 3600 * 25, 25.0f).Long(), 0u);
  EXPECT_EQ(CSmpteTimeCode(24L * 3600 * 25 + 26, 25.0f).Long(), 0x00000101u);
}

// The tens of hours have two bits, so 45 stores 4 modulo 4 = 0 and leaves 5. Bits 30 and 31 share
// that byte and must survive the write.
TEST(SmpteTimeCode, SettersTakeTensModuloTheirFieldAndKeepFlagBits) {
  CSmpteTimeCode code(0xFFFFFFFFul, 25.0f);
  EXPECT_TRUE(code.UseDropFrame());
  code.Hours(45);
  EXPECT_EQ(code.Hours(), 5);
  EXPECT_EQ(code.Long() & 0xC0000000u, 0xC0000000u);
  code.Frames(12);
  code.Seconds(34);
  code.Minutes(56);
  EXPECT_EQ(code.Long() & 0x00808080u, 0x00808080u) << "flag bits 7, 15, 23 untouched";
  EXPECT_EQ(code.Naive(), 0x05563412u);
}

TEST(SmpteTimeCode, LongKeepsAllBitsAndNaiveDropsFlags) {
  CSmpteTimeCode code(25.0f);
  code.Long(0xFFFFFFFFul);
  EXPECT_EQ(code.Long(), 0xFFFFFFFFul);
  // The mask leaves six bits for hours and frames and seven for minutes and seconds, which is just
  // the room their digits need.
  EXPECT_EQ(code.Naive(), 0x3F7F7F3Ful);
  EXPECT_FALSE(code.UseDropFrame()) << "the setter leaves the drop-frame field";
  const SmpteBits bits = CSmpteTimeCode(0x12345678ul, 25.0f).Bits();
  EXPECT_EQ(bits.frameUnits, 8u);
  EXPECT_EQ(bits.hourTens, 1u);
}

TEST(SmpteTimeCode, BiasClearsFlagBitsButKeepsDropFrame) {
  CSmpteTimeCode code(0x40000105ul | 0x80ul, 25.0f);
  ASSERT_TRUE(code.UseDropFrame());
  EXPECT_TRUE(code.Bias(0));
  EXPECT_EQ(code.Long(), 0x00000105ul);
  EXPECT_TRUE(code.UseDropFrame());
  // 59 seconds and 29 frames are 59 * 30 + 29 = 1799 frames. One more makes 1800, exactly one
  // minute, with no frame number skipped.
  CSmpteTimeCode late(0, 0, 59, 29, 29.97f);
  late.Bias(1);
  EXPECT_EQ(late.Long(), 0x00010000ul);
}

TEST(SmpteTimeCode, DifferenceCountsEachSideAtItsOwnRate) {
  const CSmpteTimeCode a(0, 0, 1, 0, 30.0f);
  const CSmpteTimeCode b(0, 0, 0, 10, 30.0f);
  EXPECT_EQ(a - b, 20);
  EXPECT_EQ(b - a, -20);
  // One second at 25 is 25 frames and the other side is 10, so the result is 15, a plain
  // difference of counts.
  EXPECT_EQ(CSmpteTimeCode(0, 0, 1, 0, 25.0f) - b, 15);
}

// A rate of 0.4 rounds to 0, which would be the divisor when a count is split into fields. Reading
// then gives kNoFrameCount, and setting or biasing returns false.
TEST(SmpteTimeCode, ZeroWholeRateIsRefusedInsteadOfDividing) {
  CSmpteTimeCode code(0x00010203ul, 0.4f);
  EXPECT_EQ(code.TotalFrames(), CSmpteTimeCode::kNoFrameCount);
  EXPECT_FALSE(code.TotalFrames(100));
  EXPECT_EQ(code.Long(), 0x00010203ul) << "a refused count leaves the code";
  EXPECT_FALSE(code.Bias(5));
  EXPECT_EQ(CSmpteTimeCode(100L, 0.0f).Long(), 0u);
}

TEST(PrecisionTimer, NestsStartsAndConvertsTicks) {
  CPrecisionTimer timer;
  EXPECT_GT(timer.Frequency(), 0.0);
  EXPECT_DOUBLE_EQ(timer.Seconds(timer.Frequency() * 2), 2.0);
  const double outer = timer.Start();
  const double inner = timer.Start();
  EXPECT_GE(inner, outer);
  timer.Stop();
  // The outer value is restored from the stack and not measured again, so exact equality of
  // doubles is right here.
  EXPECT_EQ(timer.StartValue(), outer) << "Stop makes the enclosing start current again";
  timer.Stop();
  timer.Stop();  // empty stack: start stays
  EXPECT_EQ(timer.StartValue(), outer);
  EXPECT_GE(timer.Split(), 0.0);
  EXPECT_GE(timer.StartValue(), outer) << "Split restarts";
}

TEST(PrecisionTimer, LogSplitWritesPrefixWhatAndSeconds) {
  CPrecisionTimer timer;
  timer.Restart();
  FILE* stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  timer.LogSplit(stream, "Begin", nullptr);
  timer.LogSplit(stream, "Load", "Scene");
  timer.LogSplit(nullptr, "nothing", nullptr);
  // The stream was being written, and C requires a repositioning call before reading from it.
  rewind(stream);
  char line1[128] = {}, line2[128] = {};
  ASSERT_NE(fgets(line1, sizeof line1, stream), nullptr);
  ASSERT_NE(fgets(line2, sizeof line2, stream), nullptr);
  fclose(stream);
  EXPECT_EQ(std::string(line1).rfind("Begin took ", 0), 0u) << line1;
  EXPECT_EQ(std::string(line2).rfind("Scene: Load took ", 0), 0u) << line2;
  EXPECT_NE(std::string(line2).find(" seconds\n"), std::string::npos);
}

TEST(PrecisionTimer, DisplaySplitShowsTheSplitToTheOperator) {
  kesto::ScriptedPrompt prompt;
  kesto::SetPrompt(&prompt);
  CPrecisionTimer timer;
  timer.Restart();
  timer.DisplaySplit("Scene load", nullptr);
  timer.DisplaySplit("Render", "Timing");
  // The prompt is a local object, so it is detached before the assertions, which can leave the
  // test early.
  kesto::SetPrompt(nullptr);
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 2u);
  // A null caption falls back to the method's own name.
  EXPECT_EQ(asked[0].caption, "DisplaySplit");
  EXPECT_EQ(asked[0].text.rfind("Scene load took ", 0), 0u) << asked[0].text;
  EXPECT_EQ(asked[0].text.substr(asked[0].text.size() - 8), " seconds");
  EXPECT_EQ(asked[0].type, unsigned(kesto::MB_OK));
  EXPECT_EQ(asked[1].caption, "Timing");
}

TEST(Locks, CriticalSectionIsRecursiveAndNamed) {
  CCriticalSection unnamed(u"");
  EXPECT_EQ(unnamed.GetName(), nullptr);
  CCriticalSection section(u"Context");
  ASSERT_NE(section.GetName(), nullptr);
  EXPECT_EQ(std::u16string(section.GetName()), u"Context");
  EXPECT_EQ(section.Lock(), lock_acquired);
  EXPECT_EQ(section.Lock(), lock_acquired);
  EXPECT_TRUE(section.isLocked());
  EXPECT_EQ(section.Unlock(), lock_released);
  EXPECT_FALSE(section.isLocked()) << "the flag tells only of the last enter or leave";
  // One of the two entries is still held when the thread starts, so its Lock can succeed only
  // after the second Unlock below. Joining before that Unlock would hang.
  std::atomic<bool> entered{false};
  std::thread other([&] {
    section.Lock();
    entered = true;
    section.Unlock();
  });
  section.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(Locks, MutexTimesOutAgainstAnotherOwnerAndReportsLastWait) {
  CMutex mutex;
  EXPECT_TRUE(mutex.isLocked()) << "a new mutex reports its stored result 0";
  EXPECT_EQ(mutex.Lock(), lock_acquired);
  EXPECT_EQ(mutex.Lock(0), lock_acquired) << "re-entrant for its owner";
  // The worker writes this variable and the test reads it only after the join, so it needs no
  // atomic.
  _enum_lock_states seen = lock_failed;
  std::thread other([&] {
    // A wait of 0 returns at once, so the result is a timeout and not a block until the owner lets
    // go.
    seen = mutex.Lock(0);
    mutex.Unlock();  // not the owner: changes nothing
  });
  other.join();
  EXPECT_EQ(seen, lock_timeout);
  EXPECT_FALSE(mutex.isLocked()) << "the last wait, by whichever thread, timed out";
  EXPECT_EQ(mutex.Unlock(), lock_released);
  EXPECT_EQ(mutex.Unlock(), lock_released);
  // Ownership was taken twice, so another thread can get the mutex only after both releases. It
  // unlocks before it ends so that the mutex is not left with a finished thread.
  std::thread taker([&] {
    seen = mutex.Lock(0);
    mutex.Unlock();
  });
  taker.join();
  EXPECT_EQ(seen, lock_acquired) << "two unlocks by the owner released it";
}

}  // namespace
