// The emulated Leitch boards' own behaviour: handles, framestores written in the board's pixel types,
// the framestore set going on air at the next field, the transcode, and frames written as PNG.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "outside/leitch/LeitchAbi.h"
#include "outside/leitch/LeitchEmulator.h"

namespace {

namespace le = leitch_emulator;

// Each test starts with board 0 (standard 625) open in dev and board 1 (standard 150) present but
// unopened, with fields that tick only on request.
class LeitchEmulatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Must be set before Reset, which reads the board list. The blank after the comma also checks
    // that the list is read with spaces in it.
    setenv("KESTO_LEITCH_BOARDS", "625, 150", 1);
    le::Reset();
    le::ManualFields(true);
    // A fatal failure here makes the test framework skip the test body, so no test runs with a
    // null dev.
    ASSERT_EQ(le::OpenDevice(0, &dev), 0);
  }
  void TearDown() override {
    // Both variables go before Reset, or it would read this fixture's board list again and carry
    // it into later tests.
    unsetenv("KESTO_LEITCH_BOARDS");
    unsetenv("KESTO_LEITCH_FRAMES");
    le::Reset();
  }
  void* dev = nullptr;
};

TEST_F(LeitchEmulatorTest, HandlesAreCheckedAndDereferencedOnce) {
  uint32_t count = 0;
  EXPECT_EQ(le::QueryNumDevices(&count), 0);
  EXPECT_EQ(count, 2u);
  void* none = nullptr;
  // With two boards the valid indexes are 0 and 1, so 2 is the first one out of range.
  EXPECT_LT(le::OpenDevice(2, &none), 0);
  int32_t standard = 0;
  EXPECT_EQ(le::GetStandard(dev, &standard), 0);
  EXPECT_EQ(standard, 625);
  int bogus = 0;
  // The address of a live local is readable memory but no handle, so it must be refused by value.
  // 0x80070006 is E_HANDLE, negative once cast to the signed status.
  EXPECT_EQ(le::GetStandard(&bogus, &standard), int32_t(0x80070006u));
  EXPECT_EQ(le::OpenHandles(0), 1);
  EXPECT_EQ(le::Dereference(dev), 0);
  // The second release must fail and leave the count at 0 rather than take it below.
  EXPECT_EQ(le::Dereference(dev), int32_t(0x80070006u));
  EXPECT_EQ(le::OpenHandles(0), 0);
}

TEST_F(LeitchEmulatorTest, AFramestoreGoesOnAirAtTheNextFieldAsPng) {
  // The process id keeps parallel runs apart, and clearing the folder first means the PNG found at
  // the end was written by this run.
  const auto folder = std::filesystem::temp_directory_path() / ("leitch-frames-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  setenv("KESTO_LEITCH_FRAMES", folder.c_str(), 1);
  std::vector<uint8_t> bgra(720 * 576 * 4);
  // Bytes run blue, green, red, alpha; green and red stay 0 from the vector's initial fill.
  for (size_t i = 0; i < bgra.size(); i += 4) bgra[i] = 255, bgra[i + 3] = 128;  // blue, half alpha
  LtvGfxWriteRecord record;
  record.data = reinterpret_cast<uintptr_t>(bgra.data());
  record.size = uint32_t(bgra.size());
  record.pixelType = 0;
  record.width = 720;
  record.height = 576;
  record.lineOffset = 576;
  EXPECT_EQ(le::GfxWrite(dev, 0, 2, &record), 0);
  // Each refusal changes one field of a record that was just accepted, and the width is put back
  // before the size is cut, so each failure has a single cause. The full size is 720 * 576 * 4 =
  // 1658880 bytes.
  record.width = 640;
  EXPECT_LT(le::GfxWrite(dev, 0, 2, &record), 0) << "the raster's width only";
  record.width = 720;
  record.size = 100;
  EXPECT_LT(le::GfxWrite(dev, 0, 2, &record), 0) << "fewer bytes than lines";

  // Word 0 is the framestore index and word 3 the line offset, the same places GetFramestore fills
  // below.
  const uint32_t set[5] = {2, 0, 0, 576, 0x80000000u};
  EXPECT_EQ(le::SetFramestore(dev, 0, set), 0);
  EXPECT_EQ(le::CurrentOnAir(0).framestore, 0u) << "not before the field";
  le::TickFields(1);
  EXPECT_EQ(le::CurrentOnAir(0).framestore, 2u);
  EXPECT_EQ(le::CurrentOnAir(0).lineOffset, 576u);
  uint32_t onAir[4] = {};
  EXPECT_EQ(le::GetFramestore(dev, 0, onAir), 0);
  EXPECT_EQ(onAir[0], 2u);
  EXPECT_EQ(onAir[3], 576u);
  const le::Frame frame = le::FrameOnAir(0);
  ASSERT_EQ(frame.rgba.size(), size_t(720) * 576 * 4);
  // Frames are RGBA, so the blue written at byte 0 comes back at byte 2, while alpha keeps its
  // place and its value of 128.
  EXPECT_EQ(frame.rgba[2], 255);
  EXPECT_EQ(frame.rgba[3], 128);
  EXPECT_TRUE(std::filesystem::exists(folder / "leitch0-000000.png"));
  std::filesystem::remove_all(folder);
}

TEST_F(LeitchEmulatorTest, TheTranscodeMakesFillAndKeyThatWriteBackToTheColour) {
  void* hd = nullptr;
  ASSERT_EQ(le::OpenDevice(1, &hd), 0);
  const uint32_t width = 1920, height = 1080;
  std::vector<uint8_t> bgra(size_t(width) * height * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) bgra[i] = 20, bgra[i + 1] = 200, bgra[i + 2] = 60, bgra[i + 3] = 255;
  // Fill takes two bytes a pixel (4147200 in all) and key one (2073600); TransCode must report
  // these sizes in the descriptors, which start with size 0.
  std::vector<uint8_t> fill(size_t(width) * height * 2), key(size_t(width) * height);
  LtvImageDescriptor source{0, 1, 1, width, height, reinterpret_cast<uintptr_t>(bgra.data()), 0, 0};
  LtvImageDescriptor fillImage = source, keyImage = source;
  fillImage.pixelType = 513, fillImage.data = reinterpret_cast<uintptr_t>(fill.data());
  keyImage.pixelType = 512, keyImage.data = reinterpret_cast<uintptr_t>(key.data());
  LtvTranscodeControl control;
  control.source = &source;
  control.fill = &fillImage;
  control.key = &keyImage;
  ASSERT_EQ(le::TransCode(&control), 0);
  EXPECT_EQ(fillImage.size, fill.size());
  EXPECT_EQ(keyImage.size, key.size());
  // Full alpha 255 maps to the top of studio range: 16 + 255 * 219 / 255 = 235.
  EXPECT_EQ(key[0], 235) << "studio-range key";

  LtvGfxWriteRecord record;
  record.width = width, record.height = height;
  record.data = reinterpret_cast<uintptr_t>(fill.data()), record.size = uint32_t(fill.size()), record.pixelType = 513;
  // The fill goes first, flagged that a key follows; the key is then written to the same
  // framestore 1 and supplies only the alpha.
  record.flags = kLtvWriteHd | kLtvWritePacked | kLtvWriteKeyFollows;
  ASSERT_EQ(le::GfxWrite(hd, 0, 1, &record), 0);
  record.data = reinterpret_cast<uintptr_t>(key.data()), record.size = uint32_t(key.size()), record.pixelType = 512;
  record.flags = kLtvWriteHd | kLtvWritePacked | kLtvWriteKey;
  ASSERT_EQ(le::GfxWrite(hd, 0, 1, &record), 0);
  const le::Frame stored = le::Framestore(1, 0, 1, 0);
  ASSERT_FALSE(stored.rgba.empty());
  // Red and blue swap places against the BGRA source. The margin of 3 allows for rounding on the
  // way through the fill format and back, whereas key 235 must return to exactly 255.
  EXPECT_NEAR(stored.rgba[0], 60, 3);
  EXPECT_NEAR(stored.rgba[1], 200, 3);
  EXPECT_NEAR(stored.rgba[2], 20, 3);
  EXPECT_EQ(stored.rgba[3], 255);
}

TEST_F(LeitchEmulatorTest, TheCounterAndMissingEntriesFollowTheTestControls) {
  uint64_t vbi = 0;
  // Three fields with a step of 2 move the interval counter to 6 but the field count only to 3.
  le::TickFields(3, 2);
  EXPECT_EQ(le::GetVbiCount(dev, &vbi), 0);
  EXPECT_EQ(vbi, 6u);
  EXPECT_EQ(le::FieldCount(0), 3u);
  // One failure is queued by default, so the first call uses it up and the second succeeds.
  le::FailNext("LtvGfxGetFramestore");
  uint32_t record[4];
  EXPECT_LT(le::GetFramestore(dev, 0, record), 0);
  EXPECT_EQ(le::GetFramestore(dev, 0, record), 0);
  const uint32_t mux[2] = {11, 1};
  EXPECT_EQ(le::SetSimpleMux(dev, 8, mux), 0);
  const auto calls = le::JournalOf("LtvMixSetSimpleMux");
  ASSERT_EQ(calls.size(), 1u);
  // The bus leads the arguments, followed by the two source words.
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{8, 11, 1}));
  // Fields are manual and no other thread ticks them, so the wait has to end by its own time
  // limit, with E_ABORT (0x80004004).
  EXPECT_EQ(le::WaitForTopOfField(dev, 0), int32_t(0x80004004u)) << "no tick within the bound";
}

}  // namespace
