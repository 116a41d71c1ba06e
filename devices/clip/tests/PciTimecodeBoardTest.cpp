// The PCI timecode board on the emulated Adrienne library: present, absent, and a library without an
// entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "devices/clip/PciTimecodeBoard.h"
#include "outside/aec/AecEmulator.h"
#include "platform/DynamicLibrary.h"
#include "platform/testing/PtyPair.h"

namespace kesto {
namespace {

namespace aec = aec_emulator;

// Runs CPciTimecodeBoard against an emulator whose state, like the environment variable and the
// library folder, is shared by the whole process. A test first calls Board, because the
// constructor of CPciTimecodeBoard already looks for the board, reads its registers and sends the
// configuration commands. After that the test reads the object's answers and the emulator's record
// of commands and writes. TearDown puts the shared state back, so one test's board or folder does
// not reach the next.
class PciTimecodeBoardTest : public ::testing::Test {
protected:
  void Board(bool present, uint8_t options) {
    setenv("KESTO_AEC_BOARD", present ? "1" : "0", 1);
    aec::Reset();
    aec::SetRegister(8, options);
    aec::SetRegister(1007, 0x5A);
  }
  void TearDown() override {
    unsetenv("KESTO_AEC_BOARD");
    DynamicLibrary::SetLibraryFolder({});
    aec::Reset();
  }
  kesto::testing::ScratchFolder m_emptyFolder;
  // Declared after m_emptyFolder, because members are initialised in declaration order and this
  // one reads that folder's path.
  std::filesystem::path m_empty = m_emptyFolder.Path();
};

TEST_F(PciTimecodeBoardTest, APresentBoardIsConfiguredAndReadsItsTime) {
  Board(true, 0x20);  // option bit 5: B
  CPciTimecodeBoard board;
  ASSERT_TRUE(board.IsPresent());
  EXPECT_EQ(board.Address(), 0x1000);
  EXPECT_EQ(board.BoardByte(), 0x5A);
  EXPECT_TRUE(board.OptionB());
  EXPECT_FALSE(board.OptionA());
  EXPECT_TRUE(board.AnyOption());
  // The third command depends on option B: the table test below counts three commands with B set
  // and two without.
  EXPECT_EQ(aec::Commands(), (std::vector<aec::Command>{{2, 0}, {47, 0}, {72, 0}}));
  EXPECT_EQ(aec::Writes(), (std::vector<std::pair<uint16_t, uint8_t>>{{46, 7}}));
  aec::SetTimeWord(0x10203040);
  uint32_t time = 0;
  EXPECT_TRUE(board.ReadTimeBuffer(time));
  EXPECT_EQ(time, 0x10203040u);
}

TEST_F(PciTimecodeBoardTest, OptionBitsTable) {
  struct Case {
    uint8_t byte;
    bool a, b, any;
  };
  // A comes from 0x10 or 0x40 and B from 0x20 or 0x80, but 0x10 alone does not count for
  // AnyOption. So 0x30 gives A through 0x10, and B and AnyOption through 0x20.
  for (Case c : {Case{0x00, false, false, false}, Case{0x10, true, false, false}, Case{0x40, true, false, true},
                 Case{0x80, false, true, true}, Case{0x30, true, true, true}}) {
    Board(true, c.byte);
    CPciTimecodeBoard board;
    EXPECT_EQ(board.OptionA(), c.a) << int(c.byte);
    EXPECT_EQ(board.OptionB(), c.b) << int(c.byte);
    EXPECT_EQ(board.AnyOption(), c.any) << int(c.byte);
    std::vector<aec::Command> commands = aec::Commands();
    EXPECT_EQ(commands.size(), c.b ? 3u : 2u) << int(c.byte);
  }
}

TEST_F(PciTimecodeBoardTest, AFailedOptionReadStopsTheConfiguration) {
  Board(true, 0x20);
  // The board stays present when its option byte can't be read, but nothing is sent or written,
  // since the commands depend on that byte.
  aec::FailReads(8);
  CPciTimecodeBoard board;
  EXPECT_TRUE(board.IsPresent());
  EXPECT_TRUE(aec::Commands().empty());
  EXPECT_TRUE(aec::Writes().empty());
}

TEST_F(PciTimecodeBoardTest, AbsentBoardOrLibraryGivesNoTime) {
  Board(false, 0);
  CPciTimecodeBoard none;
  EXPECT_FALSE(none.IsPresent());
  uint32_t time = 0;
  EXPECT_FALSE(none.ReadTimeBuffer(time));
  EXPECT_FALSE(none.Reopen());

  // A board appears: Reopen finds it.
  Board(true, 0);
  // The same object is used again: a board that was absent at construction can be picked up later
  // without building a new one.
  EXPECT_TRUE(none.Reopen());
  EXPECT_TRUE(none.IsPresent());

  // A library that lacks an entry leaves the board absent, even with a board in the machine.
  std::filesystem::path variant = DynamicLibrary::LibraryFolders().front() / "aec_variants" / "without_read_tb";
  ASSERT_TRUE(std::filesystem::exists(variant / "libAEC_NTTC.so")) << variant;
  // The environment still announces a board, so the absence below can only come from the library.
  // The folder has to change before the object is built.
  DynamicLibrary::SetLibraryFolder(variant);
  CPciTimecodeBoard partial;
  EXPECT_FALSE(partial.IsPresent());
  EXPECT_FALSE(partial.ReadTimeBuffer(time));

  DynamicLibrary::SetLibraryFolder(m_empty);
  CPciTimecodeBoard missing;
  EXPECT_FALSE(missing.IsPresent());
  // With no library in the folder, Reopen fails as well, although the board setting is still on.
  EXPECT_FALSE(missing.Reopen());
}

}  // namespace
}  // namespace kesto
