// The emulated boards' own behaviour: board memory reached by handles, replies read in parts, field
// events ticked by hand, frames kept and written as PNG.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <optional>

#include "outside/zirn/ZirnAbi.h"
#include "outside/zirn/ZirnEmulator.h"
#include "outside/zirn/ZirnPlayer.h"
#include "platform/Registry.h"
#include "platform/Sync.h"

namespace {

namespace e = zirn_emulator;

// The emulator keeps its state in free functions rather than in an object, so it is reset on both
// sides of a test: what one test queues, locks or registers does not reach the next.
class ZirnEmulatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before Reset, so that no emulator call in a test runs with another board list.
    setenv("KESTO_ZIRN_BOARDS", "0x900, 0xB00", 1);
    e::Reset();
    // Fields now pass only through TickFields, which makes counts such as "two fields shown"
    // exact.
    e::ManualFields(true);
  }
  void TearDown() override {
    unsetenv("KESTO_ZIRN_BOARDS");
    // One test sets this variable; clearing it here also covers the case where that test stops
    // early.
    unsetenv("KESTO_ZIRN_FRAMES");
    e::Reset();
  }
};

TEST_F(ZirnEmulatorTest, BoardsAndTypesComeFromTheSetting) {
  EXPECT_EQ(e::NumBoards(), 2);
  EXPECT_EQ(e::Type(0), 0x900);
  EXPECT_EQ(e::Type(1), 0xB00);
  // Board 2 is one past the list and reads as type 0 instead of failing.
  EXPECT_EQ(e::Type(2), 0);
  EXPECT_EQ(e::Info(1, nullptr), 8);
}

TEST_F(ZirnEmulatorTest, BoardMemoryIsReachedThroughPointerSizedHandles) {
  uintptr_t address = 0;
  ASSERT_EQ(e::BufPtr(0, &address, kZirnBufVersion), 1);
  e::SetFirmwareVersion(0, 4242);
  uint32_t version = 0;
  // The version sits in the first four bytes of the block; memcpy reads it without assuming
  // alignment.
  std::memcpy(&version, e::Translate(0, address), 4);
  EXPECT_EQ(version, 4242u);
  EXPECT_EQ(e::Translate(0, address + 0x100), nullptr);  // past the block
  uintptr_t fields[2] = {};
  ASSERT_EQ(e::FieldAlloc(2, &fields[0], &fields[1], 1), 1);
  // A PAL field is 720 x 288 pixels of 4 bytes, 829440 in all, so its last byte, at offset 829439,
  // still has to translate.
  EXPECT_NE(e::Translate(0, fields[1] + 720 * 288 * 4 - 1), nullptr);
  uint32_t* control = nullptr;
  uintptr_t lock = 0;
  ASSERT_EQ(e::LockFields(0, 2, fields, 1, &control, &lock), 1);
  *control = 7;
  // The lock is passed by address because unlocking sets the caller's copy back to 0.
  EXPECT_EQ(e::UnlockFields(2, fields, (0 << 16) | 1, &lock), 1);
  EXPECT_EQ(lock, 0u);
  EXPECT_EQ(e::FreeFields(2, fields), 1);
  // A freed field's address must stop translating, so that a stale handle shows up as null.
  EXPECT_EQ(e::Translate(0, fields[0]), nullptr);
}

TEST_F(ZirnEmulatorTest, RepliesAreReadInParts) {
  e::QueueReply(0, "0123456789");
  ASSERT_EQ(e::HasMessage(0), 1);
  ASSERT_EQ(e::MessageSize(0), 10);
  // One byte longer than the read and zeroed, so the text is terminated even if ReadMem adds no
  // null.
  char part[5] = {};
  // ReadMem returns 1 while part of the reply still waits and 0 once the last of it is taken: 4 of
  // 10 bytes leave 6, then 6 leave none.
  EXPECT_EQ(e::ReadMem(0, 4, part), 1);
  EXPECT_STREQ(part, "0123");
  EXPECT_EQ(e::MessageSize(0), 6);
  char rest[7] = {};
  EXPECT_EQ(e::ReadMem(0, 6, rest), 0);
  EXPECT_STREQ(rest, "456789");
  EXPECT_EQ(e::HasMessage(0), 0);
}

TEST_F(ZirnEmulatorTest, FieldEventsTickByHand) {
  // An auto-reset event that starts unsignalled, so a successful wait also clears it.
  kesto::HANDLE event = kesto::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  uintptr_t registration = 0;
  ASSERT_EQ(e::RegisterEvent(0, "ZirnFieldEvent0", event, &registration), 1);
  // A wait of 0 only polls; the timeout shows that registering does not itself signal the event.
  EXPECT_EQ(kesto::WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  e::TickFields(2);
  EXPECT_EQ(kesto::WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  // An event holds one signal however many fields passed, so the number of ticks has to be checked
  // by the counter.
  EXPECT_EQ(e::FieldCount(0), 2u);
  // The board is reset while the handle is still open; closing first would leave the registration
  // naming a closed handle.
  e::Reset();
  kesto::CloseHandle(event);
}

TEST_F(ZirnEmulatorTest, FramesAreKeptAndWrittenAsPng) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kesto-zirn-frames-test";
  // Frames left by an earlier run would let the check for the PNG pass without anything being
  // written.
  std::filesystem::remove_all(folder);
  setenv("KESTO_ZIRN_FRAMES", folder.c_str(), 1);
  std::vector<uint8_t> pixels(720 * 486 * 4, 0x7F);
  // The height goes in as -486, and the kept frame reports it as 486.
  EXPECT_EQ(e::BltPixels(0, 0, 0, -486, 720, pixels.data()), 1);
  EXPECT_EQ(e::FrameCount(0), 1u);
  EXPECT_EQ(e::LastFrame(0).height, 486);
  EXPECT_TRUE(std::filesystem::exists(folder / "zirn0-000000.png"));
  EXPECT_EQ(e::BltPixels(0, 0, 0, -486, 720, nullptr), 0);
  std::filesystem::remove_all(folder);
}

TEST_F(ZirnEmulatorTest, AFieldPlaybackShowsTheLockedFieldsLineByLineUntilABreak) {
  struct Case {
    const char* name;
    int pal;
    int lines;
    int firstLine[2];  // the output line of each buffer's first row
  };
  const Case cases[] = {{"PAL", 1, 576, {0, 1}}, {"NTSC", 0, 486, {1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own reset, since the field count below is expected to start from zero.
    e::Reset();
    uintptr_t fields[2] = {};
    ASSERT_EQ(e::FieldAlloc(2, &fields[0], &fields[1], c.pal), 1);
    for (int buffer = 0; buffer < 2; ++buffer) {
      auto* rows = static_cast<uint32_t*>(e::Translate(0, fields[buffer]));
      ASSERT_NE(rows, nullptr);
      // Each row is filled with its own number, so an output line tells where it came from: 1001
      // is row 1 of buffer 1. Rows stay below 1000, so the two buffers cannot be confused.
      for (int r = 0; r < (c.pal ? 288 : 243); ++r) std::fill_n(rows + r * 720, 720, uint32_t(buffer * 1000 + r));
    }
    uint32_t* control = nullptr;
    uintptr_t lock = 0;
    ASSERT_EQ(e::LockFields(0, 2, fields, c.pal, &control, &lock), 1);
    // The still's pixel-order command alone starts nothing.
    e::WriteMem(0, 7, "\\BA\\B\\\\");
    e::TickFields(2);
    EXPECT_FALSE(e::IsFieldPlaying(0));
    e::WriteMem(0, 10, "\\BA\\2\\-1\\\\");
    ASSERT_TRUE(e::IsFieldPlaying(0));
    e::TickFields(2);
    EXPECT_EQ(e::FieldsShown(0), 2u);
    const e::Frame output = e::Output(0);
    ASSERT_EQ(output.height, c.lines);
    // Takes the first pixel of an output line, which is enough because each row holds a single
    // value.
    auto line = [&](int y) {
      uint32_t p;
      std::memcpy(&p, &output.bgra[size_t(y) * 720 * 4], 4);
      return p;
    };
    for (int buffer = 0; buffer < 2; ++buffer) {
      EXPECT_EQ(line(c.firstLine[buffer]), uint32_t(buffer * 1000));
      // The next row of the same buffer lies two lines down, with the other buffer's row between
      // them.
      EXPECT_EQ(line(c.firstLine[buffer] + 2), uint32_t(buffer * 1000 + 1));
    }
    // The output reads back through the library's read form.
    std::vector<uint32_t> read(720 * 576, 7);
    // The last argument, 1, turns the copy round, from the board into the buffer. The buffer is
    // prefilled with 7, so a call that copies nothing cannot pass.
    EXPECT_EQ(e::BltPixels(0, 0, 0, -c.lines, 720, read.data(), 1), 1);
    EXPECT_EQ(read[size_t(c.firstLine[1]) * 720], 1000u);
    e::Break(0);
    EXPECT_FALSE(e::IsFieldPlaying(0));
    // Ticks after the break must leave the count at 2.
    e::TickFields(2);
    EXPECT_EQ(e::FieldsShown(0), 2u);
  }
}

TEST_F(ZirnEmulatorTest, ABusyBoardAndTheVideoInputAreThereForTheProgram) {
  uint8_t status[kZirnStatusBytes] = {};
  // With -1 the board stays busy however often it is asked; three reads stand for that, and 0 ends
  // it.
  e::SetBusyReads(0, -1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(e::Info(0, status), 1);
    EXPECT_EQ(status[4], 1);
  }
  e::SetBusyReads(0, 0);
  ASSERT_EQ(e::Info(0, status), 1);
  EXPECT_EQ(status[4], 0);
  // A grab of the input is shown by "\VZ\F\": colour bars from white to black.
  e::WriteMem(0, 13, "\\VZ\\S\\8\\0\\1\\\\");
  e::WriteMem(0, 9, "\\VZ\\F\\0\\\\");
  const e::Frame output = e::Output(0);
  ASSERT_EQ(output.height, 576);
  uint32_t first, last;
  std::memcpy(&first, &output.bgra[0], 4);
  // Pixel 719 is the last of the top line, at the black end of the bars. Read as a little-endian
  // word, BGRA has alpha in the top byte, so opaque black is 0xFF000000.
  std::memcpy(&last, &output.bgra[719 * 4], 4);
  EXPECT_EQ(first, 0xFFFFFFFFu);
  EXPECT_EQ(last, 0xFF000000u);
}

// Global because the callback is a plain function and has no argument through which a test could
// pass its own list.
std::vector<std::vector<int>> g_inputs;
void HearInput(int board, int gpi, int state) { g_inputs.push_back({board, gpi, state}); }

// The F64 has 16 lines, the FSQ none: only a registered board's own lines reach the callback.
TEST_F(ZirnEmulatorTest, AGpiInputFiresTheBoardsRegisteredCallback) {
  g_inputs.clear();
  EXPECT_FALSE(e::FireGpiInput(0, 3)) << "nothing registered yet";
  EXPECT_EQ(e::RegisterGpioCallback(0, &HearInput), 1);
  EXPECT_EQ(e::RegisterGpioCallback(1, &HearInput), 0) << "the FSQ has no GPI lines";
  struct Case {
    int board, line;
    bool heard;
  };
  for (const Case& c : {Case{0, 0, true}, Case{0, 15, true}, Case{0, 16, false}, Case{0, -1, false},
                        Case{1, 0, false}, Case{2, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.board << "/" << c.line);
    g_inputs.clear();
    EXPECT_EQ(e::FireGpiInput(c.board, c.line), c.heard);
    using Inputs = std::vector<std::vector<int>>;
    // The return value and the callback must agree: a refused input may not reach the callback
    // either.
    const Inputs expected = c.heard ? Inputs{{c.board, c.line, 1}} : Inputs{};
    EXPECT_EQ(g_inputs, expected);
  }
  EXPECT_EQ(e::RegisterGpioCallback(0, nullptr), 1);
  EXPECT_FALSE(e::FireGpiInput(0, 0)) << "the callback was taken back";
}

TEST_F(ZirnEmulatorTest, AFailureIsInjectedForTheNextCalls) {
  e::FailNext("DWriteMemPCZIRNRT");
  // The failure is spent by one call: this one reports 4 of its 8 bytes taken, the next one all 6.
  EXPECT_EQ(e::WriteMem(0, 8, "\\VI\\\\ab"), 4);
  EXPECT_EQ(e::WriteMem(0, 6, "\\VI\\\\"), 6);
}

}  // namespace

// ---- the board's own player reading the program's transfer files ----

class ZirnPlayerFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-zirn-player-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable string and gives each test a
    // folder of its own.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // Comes before the registry calls below, so that they run with the test's own configuration
    // folder.
    setenv("KESTO_CONFIG_DIR", (root / "config").c_str(), 1);
    kesto::HKEY key = nullptr;
    kesto::RegCreateKeyEx(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonSabr Config", &key);
    kesto::RegSetString(key, "Transfer Folder", (root / "transfer").string());
    kesto::RegCloseKey(key);
    std::filesystem::create_directories(root / "transfer");
  }
  void TearDown() override {
    std::error_code error;
    // The overload with an error code does not throw when the folder cannot be removed.
    std::filesystem::remove_all(root, error);
  }
  // Writes the values as raw 32-bit words to File0<n>.tfr; the 0 matches the "File0" in the start
  // command.
  void Write(int n, const std::vector<int32_t>& values) {
    std::ofstream out(root / "transfer" / ("File0" + std::to_string(n) + ".tfr"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * 4));
  }
  std::filesystem::path root;
};

TEST_F(ZirnPlayerFilesTest, OnlySoundFilesAndNamesStartAScroll) {
  // One 2 x 1 image; one row holding it once at (0, 5).
  const std::vector<int32_t> images = {1, 2, 1, int32_t(0x80808080u), int32_t(0xFFFFFFFFu)};
  // The offset 4 counts bytes: it steps over the first word of the 20-byte image file to the
  // image's width. The 400 in a case below lies past those 20 bytes.
  const std::vector<int32_t> index = {1, 4};
  // The second and third words come back as left 10 and edge 20. The last four are the number of
  // placements, 1, then image 0 at x 0 and y 5.
  const std::vector<int32_t> rows = {1, 10, 20, 100, 50, 0, 30, 1, 0, 0, 5};
  const std::string start = "\\ME\\RB\\2.50\\L\\[C:\\File0]\\3\\\\";
  struct Case {
    const char* name;
    std::string command;
    std::vector<int32_t> images, index, rows;
    bool link;  // File 1 is a link to a sound copy elsewhere
    bool starts;
  };
  // Each refused case spoils one input and keeps the sound ones for the rest. For example, {1, 2,
  // 9, 0, 0} claims 2 x 9 = 18 pixels where two words follow, and the row cut short counts 2
  // placements but holds one.
  const Case cases[] = {
      {"sound", start, images, index, rows, false, true},
      {"a name that is not plain", "\\ME\\RB\\2.50\\L\\[C:\\File0.x]\\\\", images, index, rows, false, false},
      {"an offset past the images", start, images, {1, 400}, rows, false, false},
      {"a record longer than its file", start, {1, 2, 9, 0, 0}, index, rows, false, false},
      {"a side beyond the board", start, {1, 100000, 1}, index, rows, false, false},
      {"a placement of an image not written", start, images, index, {1, 10, 20, 100, 50, 0, 30, 1, 5, 5, 0}, false, false},
      {"a row cut short", start, images, index, {1, 10, 20, 100, 50, 0, 30, 2, 0, 5, 0}, false, false},
      {"a file that is a link", start, images, index, rows, true, false},
      {"no speed", "\\ME\\RB\\0\\L\\[C:\\File0]\\\\", images, index, rows, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove deletes a link itself, not its target. Without it, writing File01.tfr after the link
    // case would go through the link into elsewhere.tfr.
    for (int n = 1; n <= 3; ++n) std::filesystem::remove(root / "transfer" / ("File0" + std::to_string(n) + ".tfr"));
    Write(1, c.images);
    Write(2, c.index);
    Write(3, c.rows);
    if (c.link) {
      // The linked file keeps its sound content, so the link is the only reason left to refuse it.
      std::filesystem::rename(root / "transfer" / "File01.tfr", root / "elsewhere.tfr");
      std::filesystem::create_symlink(root / "elsewhere.tfr", root / "transfer" / "File01.tfr");
    }
    const std::optional<e::Scroll> scroll = e::ReadScroll(c.command);
    ASSERT_EQ(scroll.has_value(), c.starts);
    if (!scroll) continue;
    EXPECT_TRUE(scroll->roll);
    EXPECT_DOUBLE_EQ(scroll->speed, 2.5);
    EXPECT_EQ(scroll->repeat, 3);
    EXPECT_EQ(scroll->left, 10);
    EXPECT_EQ(scroll->edge, 20);
    ASSERT_EQ(scroll->images.size(), 1u);
    ASSERT_EQ(scroll->chars.size(), 1u);
    EXPECT_EQ(scroll->chars[0].y, 5);
    // The one placement is at y 5 and its image is 1 high: 5 + 1 = 6.
    EXPECT_EQ(scroll->extent, 6) << "the text reaches the image's lower edge";
  }
}
