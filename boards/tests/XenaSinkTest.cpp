// The Xena sink and the board set-up on the emulated AJA kit, vertical interrupts ticked by hand: the
// AutoCirculate ring and the still frames sit where a board of N buffers puts them, a preload keeps
// the picture on air, a run ends at buffer level 0 on field 0, the callback hears before and after
// each transfer, and transfers that fail every attempt are counted as dropped frames.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <vector>

#include "boards/tests/AjaFixture.h"

namespace kesto::testing {
namespace {

using ntv2_emulator::Register;

// Runs VEXenaSink and VEXenaConfig against the emulated board and checks the outcome in the
// emulator's registers, call journal and frame memory rather than by return values alone. A
// typical sink test creates boards, configures a sink, sends it stills or frames and reads the
// state back. ShowStill needs a configured sink, while OnFrame is also exercised between
// ConfigureForKind and Start. Where callbacks matter, a RecordingCallback is attached before
// configuring and stores each call as a Report, which the test filters by kind afterwards.
struct Report {
  std::string kind;
  // The meaning depends on kind: "out" fills a with the count, "dropped" fills frame, dropped and
  // count in that order, "processed" fills a with emitted and b with dropped. Unfilled fields stay
  // 0.
  int32_t a = 0, b = 0, c = 0;
};

class RecordingCallback : public IFrameSinkCallback {
public:
  void FramesSequencedOut(int32_t count) override { Add({"out", count}); }
  void FramesDropped(int32_t frame, int32_t dropped, int32_t count) override { Add({"dropped", frame, dropped, count}); }
  void SinkProcessedFrame(int32_t emitted, int32_t dropped) override { Add({"processed", emitted, dropped}); }
  // Copies the matches under the lock, in order of arrival, so a test can index the result without
  // holding the lock itself.
  std::vector<Report> Of(const std::string& kind) {
    std::lock_guard guard(lock);
    std::vector<Report> out;
    for (const Report& r : reports)
      if (r.kind == kind) out.push_back(r);
    return out;
  }
  // Guards reports. It isn't recursive, so Add and Of must not call each other while holding it.
  std::mutex lock;
  std::vector<Report> reports;

private:
  void Add(Report r) {
    std::lock_guard guard(lock);
    reports.push_back(std::move(r));
  }
};

// A 1080 frame filled with one BGRA word.
std::vector<uint8_t> Filled(uint32_t value) {
  // 8,294,400 bytes, holding the word 2,073,600 times. On a little-endian host 0xFF0000FF lands as
  // bytes FF 00 00 FF, which is opaque blue in BGRA order.
  std::vector<uint8_t> pixels(size_t(1920) * 1080 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], &value, 4);
  return pixels;
}

// A frame with fewer than 4 bytes yields 0, the same as a cleared one, so a 0 doesn't prove that
// pixels exist.
uint32_t FirstWord(const ntv2_emulator::Frame& frame) {
  uint32_t value = 0;
  if (frame.bgra.size() >= 4) std::memcpy(&value, frame.bgra.data(), 4);
  return value;
}

class XenaSinkTest : public AjaFixture {
protected:
  // Ticks until the call returns (each tick once a thread waits for the interrupt).
  template <class F>
  void TickUntilDone(std::future<F>& done) {
    // The zero timeout only polls the future. A tick is given only when a thread is already
    // waiting for the interrupt, and the 400 rounds keep a call that never returns from looping
    // here forever.
    for (int i = 0; i < 400 && done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i) {
      if (ntv2_emulator::WaitForInterruptWaiter(0, 50)) ntv2_emulator::Tick();
    }
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  }
};

TEST_F(XenaSinkTest, TheRingAndTheStillsSitWhereABoardOfNBuffersPutsThem) {
  // With 8 buffers the init arguments are 0 and 6, the ring length is 5 and the stills go to
  // frames 7, 6 and 7 again. With 5 buffers the same sums give 3, 2 and frames 4, 3, 4.
  for (int buffers : {5, 8, 12}) {
    SCOPED_TRACE(buffers);
    Boards(1, buffers);
    VEXenaSink sink(0, 0, kVEPixelFormatBGRA);
    ASSERT_TRUE(sink.ConfigureForKind(0));
    const auto init = ntv2_emulator::JournalOf("AutoCirculateInit");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].args[0], 0);
    EXPECT_EQ(init[0].args[1], buffers - 2);
    EXPECT_EQ(sink.GetRingLength(), buffers - 3);
    EXPECT_EQ((Register(0, 1) >> 1) & 0xF, uint32_t(kVEPixelFormatBGRA)) << "channel 1 pixel format";
    // Bits 12, 5 and 0 of the same register must all be clear after configuring.
    EXPECT_EQ(Register(0, 1) & ((1u << 12) | (1u << 5) | 1u), 0u);

    const auto a = Filled(0xFF0000FFu), b = Filled(0xFF00FF00u);
    ASSERT_TRUE(sink.ShowStill(a.data()));
    EXPECT_EQ(Register(0, 3), uint32_t(buffers - 1));
    ASSERT_TRUE(sink.ShowStill(b.data()));
    EXPECT_EQ(Register(0, 3), uint32_t(buffers - 2));
    EXPECT_EQ(FirstWord(ntv2_emulator::FrameOnAir(0)), 0xFF00FF00u);
    // The third still returns to the last buffer: the two still frames alternate, so each new
    // picture goes to the one that isn't being shown.
    ASSERT_TRUE(sink.ShowStill(a.data()));
    EXPECT_EQ(Register(0, 3), uint32_t(buffers - 1));
    EXPECT_EQ(FirstWord(ntv2_emulator::FrameOnAir(0)), 0xFF0000FFu);
    EXPECT_FALSE(sink.ShowStill(nullptr));
    sink.Stop();
    EXPECT_FALSE(sink.ShowStill(a.data())) << "not configured";
  }
}

TEST_F(XenaSinkTest, APreloadKeepsThePictureOnAirUntilTheFirstTransfer) {
  Boards(1, 8);
  VEXenaSink sink(0, 0, kVEPixelFormatBGRA);
  RecordingCallback callback;
  sink.SetCallback(&callback);
  ASSERT_TRUE(sink.ConfigureForKind(0));
  const auto onAir = Filled(0xFF336699u);
  ASSERT_TRUE(sink.ShowStill(onAir.data()));
  // The second still is needed to leave frame 7. Otherwise the preload's move to frame 7 couldn't
  // be seen in the register.
  ASSERT_TRUE(sink.ShowStill(onAir.data()));  // now on frame 6
  ASSERT_EQ(Register(0, 3), 6u);
  ASSERT_TRUE(sink.Preload(1, true));
  EXPECT_EQ(Register(0, 3), 7u) << "the picture moved to the last frame buffer";
  EXPECT_EQ(FirstWord(ntv2_emulator::FrameOnAir(0)), 0xFF336699u);
  // Exactly one report also shows that configuring and showing stills sent none.
  ASSERT_EQ(callback.Of("out").size(), 1u);
  EXPECT_EQ(callback.Of("out")[0].a, 0);

  VEFrameBuffer frame(kVEPixelFormatBGRA, 0, true);
  ASSERT_TRUE(sink.OnFrame(&frame));
  EXPECT_EQ(Register(0, 3), 0u) << "the first transfer switches to the ring's first frame";
  EXPECT_EQ(ntv2_emulator::TransferHistory(0), std::vector<int>{0});
}

TEST_F(XenaSinkTest, ARunEndsAtBufferLevelZeroOnField0) {
  Boards(1, 8);
  VEXenaSink sink(0, 0, kVEPixelFormatBGRA);
  ASSERT_TRUE(sink.ConfigureForKind(0));
  ASSERT_TRUE(sink.Start());
  const auto pixels = Filled(0xFF112233u);
  // Built with false, unlike the frames elsewhere, and given the test's own pixels. The vector is
  // declared first, so it outlives the frame that points to it.
  VEFrameBuffer frame(kVEPixelFormatBGRA, 0, false);
  frame.SetData(const_cast<uint8_t*>(pixels.data()));
  ASSERT_TRUE(sink.OnFrame(&frame));
  ASSERT_TRUE(sink.OnFrame(&frame));
  // Nothing has ticked yet, so both transferred frames are still queued.
  EXPECT_EQ(ntv2_emulator::AutoCirculate(0).level, 2u);
  // The launch policy must be explicit: a deferred call would never start under wait_for, and
  // TickUntilDone would never see it ready.
  auto done = std::async(std::launch::async, [&] { sink.BlockUntilLastFrameEmitted(); });
  TickUntilDone(done);
  EXPECT_EQ(ntv2_emulator::AutoCirculate(0).level, 0u);
  EXPECT_EQ(ntv2_emulator::AutoCirculate(0).processed, 2u);
  EXPECT_EQ(Register(0, 21) & (1u << 23), 0u) << "interlaced 1080 ends on field 0";
  EXPECT_TRUE(HasDebugLine("BlockUntilLastFrameEmitted EXITING NICELY\n"));
  EXPECT_EQ(FirstWord(ntv2_emulator::FrameOnAir(0)), 0xFF112233u);
  EXPECT_TRUE(sink.Stop());
  EXPECT_FALSE(ntv2_emulator::AutoCirculate(0).running);
}

TEST_F(XenaSinkTest, TheCallbackHearsBeforeAndAfterEveryTransfer) {
  Boards(1, 8);
  VEXenaSink sink(0, 0, kVEPixelFormatBGRA);
  RecordingCallback callback;
  sink.SetCallback(&callback);
  ASSERT_TRUE(sink.ConfigureForKind(0));
  VEFrameBuffer frame(kVEPixelFormatBGRA, 0, true);
  ASSERT_TRUE(sink.OnFrame(&frame));
  EXPECT_TRUE(callback.Of("processed").empty()) << "not running yet";
  ASSERT_TRUE(sink.Start());
  ntv2_emulator::InjectDrops(0, 2);
  ASSERT_TRUE(sink.OnFrame(&frame));
  const auto processed = callback.Of("processed");
  ASSERT_EQ(processed.size(), 1u);
  EXPECT_EQ(processed[0].b, 2) << "the drops the board counted before the transfer";
  const auto dropped = callback.Of("dropped");
  ASSERT_EQ(dropped.size(), 1u);
  // Matches the two OnFrame calls, including the one before Start that produced no "processed"
  // report.
  EXPECT_EQ(dropped[0].a, 2) << "frames sequenced out";
  EXPECT_EQ(dropped[0].b, 2);
  EXPECT_EQ(callback.Of("out").back().a, 2);
}

TEST_F(XenaSinkTest, TransfersThatFailEveryAttemptAreReportedAsDroppedFrames) {
  struct Case {
    int failures;
    bool transferred;
    int failed;
  };
  // A frame gets ten attempts. After 9 failures the tenth succeeds; 10 failures lose one frame; 20
  // lose two, the second through the extra OnFrame below.
  for (const Case& c : {Case{9, true, 0}, Case{10, false, 1}, Case{20, false, 2}}) {
    SCOPED_TRACE(c.failures);
    Boards(1, 8);
    VEXenaSink sink(0, 0, kVEPixelFormatBGRA);
    RecordingCallback callback;
    sink.SetCallback(&callback);
    ASSERT_TRUE(sink.ConfigureForKind(0));
    ASSERT_TRUE(sink.Start());
    // Armed after configuring and starting, just before the transfers it is meant for.
    ntv2_emulator::FailNext("transfer", c.failures);
    VEFrameBuffer frame(kVEPixelFormatBGRA, 0, true);
    EXPECT_EQ(sink.OnFrame(&frame), c.transferred);
    if (c.failures > 10) sink.OnFrame(&frame);
    EXPECT_EQ(sink.GetFailedTransfers(), c.failed);
    if (c.failed == 0) continue;
    const auto processed = callback.Of("processed");
    ASSERT_FALSE(processed.empty());
    // The count is cumulative: in the case of 20 failures the last report says 2, not 1.
    EXPECT_EQ(processed.back().b, c.failed) << "the channel's callback hears of the lost frames";
  }
}

TEST_F(XenaSinkTest, TheFrameOnAirIsWrittenToTheFrameFolder) {
  const fs::path frames = config / "frames";
  setenv("KESTO_AJA_FRAMES", frames.c_str(), 1);
  Boards(1, 8);
  VEXenaSink sink(0, 0, kVEPixelFormatBGRA);
  ASSERT_TRUE(sink.ConfigureForKind(0));
  const auto pixels = Filled(0xFF0000FFu);
  ASSERT_TRUE(sink.ShowStill(pixels.data()));
  // Cleared before the checks so that later tests in this process don't inherit the folder.
  unsetenv("KESTO_AJA_FRAMES");
  size_t written = 0;
  // rfind with position 0 is a prefix test. A missing folder makes the iterator throw, which fails
  // the test too.
  for (const auto& entry : fs::directory_iterator(frames))
    if (entry.path().extension() == ".png" && entry.path().filename().string().rfind("aja0-", 0) == 0) ++written;
  EXPECT_GE(written, 1u);
}

TEST_F(XenaSinkTest, ASinkWithoutABoardRefusesItsWork) {
  Boards(0);
  VEXenaSink sink(0, 0, kVEPixelFormatBGRA);
  EXPECT_FALSE(sink.ConfigureForKind(0));
  VEFrameBuffer frame(kVEPixelFormatBGRA, 0, true);
  EXPECT_FALSE(sink.OnFrame(&frame));
  EXPECT_FALSE(sink.ShowStill(frame.GetData()));
  EXPECT_EQ(GetXenaBoardCount(), 0);
}

TEST_F(XenaSinkTest, TheConfigurationCountsBoardsAndProgramsTheProcessor) {
  Boards(2);
  EXPECT_EQ(GetXenaBoardCount(), 2);
  EXPECT_NE(VEXenaConfig().GetVersionText(1).find("Xena"), std::string::npos);
  // Index 5 lies beyond the two boards and gives an empty text.
  EXPECT_TRUE(VEXenaConfig().GetVersionText(5).empty());

  struct Mode {
    int32_t mode;
    bool b, c;
    uint32_t reg9Low;  // bits 0-7
    uint32_t reg9Mode;  // bits 8-10
    uint32_t reg10;
  };
  // In mode 2, b replaces 0x10 with 0x01 in the low byte and c adds 0x40, so both together give
  // 0x41. Bits 8-10 and register 10 depend on the mode alone.
  for (const Mode& m : {Mode{0, false, false, 0x05, 0x2, 0x1010}, Mode{2, false, false, 0x10, 0x4, 0x3020},
                        Mode{2, false, true, 0x50, 0x4, 0x3020}, Mode{2, true, false, 0x01, 0x4, 0x3020},
                        Mode{2, true, true, 0x41, 0x4, 0x3020}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << m.mode << " b " << m.b << " c " << m.c);
    ASSERT_TRUE(VEXenaConfig::SetUpProcessor(1, m.mode, true, m.b, m.c));
    EXPECT_EQ(Register(1, 9) & 0xFFu, m.reg9Low);
    EXPECT_EQ((Register(1, 9) >> 8) & 7u, m.reg9Mode);
    EXPECT_EQ(Register(1, 10) & 0xFFFFu, m.reg10);
    EXPECT_EQ(VEXenaConfig::GetKeyMode(1), m.mode == 2 ? 2 : 0);
    EXPECT_EQ(VEXenaConfig::GetProcessorBit(1, false), !m.c);
  }
  // Read after the loop, so the value must also survive the four mode 2 passes that follow mode 0.
  EXPECT_EQ(Register(1, 11), 0x10000u) << "mode 0 sets the mix value";
  EXPECT_EQ(Register(0, 9), 0u) << "board 0 untouched";

  // Seeds both halves so each setter can be seen to keep the other's. Vertical 1100 (0x044C) gives
  // 0x044C5678, then horizontal 1900 (0x076C) gives 0x044C076C.
  ntv2_emulator::SetRegister(0, 14, 0x12345678u);
  ASSERT_TRUE(VEXenaConfig::SetVerticalTiming(0, 1100));
  EXPECT_EQ(Register(0, 14), (1100u << 16) | 0x5678u);
  ASSERT_TRUE(VEXenaConfig::SetHorizontalTiming(0, 1900));
  EXPECT_EQ(Register(0, 14), (1100u << 16) | 1900u);
  ASSERT_TRUE(VEXenaConfig::SetOutputControl(0, false));
  EXPECT_EQ(Register(0, 1) & (1u << 10), 0u);
  ASSERT_TRUE(VEXenaConfig::SetOutputControl(0, true));
  EXPECT_NE(Register(0, 1) & (1u << 10), 0u);
}

TEST_F(XenaSinkTest, TheTimingRangesOfThePart) {
  struct Range {
    bool vertical;
    int32_t index, minimum, nominal, maximum;
  };
  for (const Range& r : {Range{true, 0, 1, 1123, 1124}, Range{true, 1, 1, 744, 746}, Range{false, 0, 0, 1902, 2192},
                         Range{false, 1, 0, 1261, 1648}}) {
    // -9 appears in no expected range, so a value the getter leaves unwritten fails the
    // comparison.
    int32_t minimum = -9, nominal = -9, maximum = -9;
    const bool ok = r.vertical ? VEXenaConfig::GetVerticalRange(&minimum, &nominal, &maximum, r.index)
                               : VEXenaConfig::GetHorizontalRange(&minimum, &nominal, &maximum, r.index);
    ASSERT_TRUE(ok);
    EXPECT_EQ(minimum, r.minimum);
    EXPECT_EQ(nominal, r.nominal);
    EXPECT_EQ(maximum, r.maximum);
  }
  // Fails because of index 2, not the null pointers: the next line passes the same nulls with
  // index 1 and succeeds.
  EXPECT_FALSE(VEXenaConfig::GetVerticalRange(nullptr, nullptr, nullptr, 2));
  EXPECT_TRUE(VEXenaConfig::GetVerticalRange(nullptr, nullptr, nullptr, 1)) << "null pointers are skipped";
}

TEST_F(XenaSinkTest, InitClearsEveryFrameBufferAndShowsTheLast) {
  Boards(1, 6, true);
  const auto pixels = Filled(0xFFFFFFFFu);
  {
    // The block ends the kit's lifetime before InitXenaBoard runs. Every buffer is filled with
    // white first, so the zeros checked later must come from the clearing.
    CNTV2Status kit(0);
    for (uint32_t f = 0; f < 6; ++f) ASSERT_TRUE(kit.DmaWriteFrame(f, pixels.data(), uint32_t(pixels.size())));
  }
  InitXenaBoard(0, true);
  for (int f = 0; f < 6; ++f) EXPECT_EQ(FirstWord(ntv2_emulator::FrameBuffer(0, f)), 0u) << f;
  EXPECT_EQ(Register(0, 3), 5u);
  EXPECT_EQ((Register(0, 1) >> 1) & 0xF, 3u);
  EXPECT_NE(Register(0, 5) & (1u << 7), 0u);
  bool timed = false;
  // Only the start of the line is compared, so whatever follows the prefix may vary between runs.
  for (const std::string& line : debugLines) timed = timed || line.rfind(" <INIT!!!************ ", 0) == 0;
  EXPECT_TRUE(timed) << "the clearing is timed";
  // With false, register 3 goes to frame 0 instead of the last buffer, 5.
  InitXenaBoard(0, false);
  EXPECT_EQ(Register(0, 3), 0u);
}

}  // namespace
}  // namespace kesto::testing
