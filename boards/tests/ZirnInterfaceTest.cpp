// The Zirn board interface on the emulated boards: loading the library, booting by board type, the
// command channel and its lock, replies, serial numbers, versions and the numbered output options.

#include <gtest/gtest.h>

#include <thread>

#include "boards/tests/ZirnFixture.h"
#include "boards/zirn/ZirnBoardDiscovery.h"
#include "boards/zirn/ZirnInterface.h"
#include "playout/FrameBufferMgr.h"
#include "playout/FrameBuffer.h"

namespace kesto::testing {
namespace {

using zirn_emulator::Commands;

class ZirnTest : public ZirnFixture {
protected:
  // A booted board of the given type; the boot's own commands are cleared from the journal.
  std::unique_ptr<CZirnInterface> Booted(const std::string& type, CFrameBuffer* owner = nullptr) {
    // The board list must be set before the interface is made, because constructing it already
    // loads the library.
    SetBoards(type);
    PutAllFirmware();
    // The last argument asks for PAL, which the line count test relies on right after the boot.
    auto board = std::make_unique<CZirnInterface>(owner, 0, true);
    EXPECT_TRUE(board->Boot());
    zirn_emulator::ClearJournal();
    return board;
  }
};

// Each case starts with the library freed and the log emptied, so the code and the line checked
// can only come from that case's own load.
TEST_F(ZirnTest, LoadingGivesItsCodeAndItsLine) {
  struct Case {
    const char* name;
    bool drivers;
    bool library;
    const char* boards;
    int code;
    std::string line;
  };
  const std::string path = (libraryFolder / "libDpcZirnDCAL.so").string();
  const Case cases[] = {
      {"no drivers", false, true, "0x900", kZirnDriversMissing, "SplashScreen|3|TriMedia or VelmarLMem drivers not found"},
      {"no library", true, false, "0x900", kZirnLibraryNotFound, "SplashScreen|3|DPCZirn DLL not found"},
      {"no boards", true, true, "", kZirnNoBoards, "SplashScreen|3|No SD boards found"},
      {"loaded", true, true, "0x900,0xB00", kZirnLoaded, "SplashScreen|1|" + path + " loaded successfully"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeZirnLibrary();
    log.lines.clear();
    if (c.drivers) {
      // The second driver is in lower case here but in mixed case in the fixture. The "loaded"
      // case therefore also shows that driver names are matched without regard to case.
      setenv("KESTO_ZIRN_DRIVERS", "tmman.sys,velmarlmem.sys", 1);
    } else {
      setenv("KESTO_ZIRN_DRIVERS", "tmman.sys", 1);
    }
    // Removes only the link in the scratch folder. It is put back at the end of the pass, since
    // the cases that follow need the library again.
    if (!c.library) fs::remove(libraryFolder / "libDpcZirnDCAL.so");
    SetBoards(c.boards);
    EXPECT_EQ(LoadZirnLibrary(), c.code);
    EXPECT_TRUE(log.Has(c.line));
    // A load that ends with any other code must leave nothing loaded, even with no boards, where
    // the library file itself was there to be opened.
    EXPECT_EQ(IsZirnLibraryLoaded(), c.code == kZirnLoaded);
    if (!c.library) fs::create_symlink(fs::path(KESTO_ZIRN_LIB_DIR) / "libDpcZirnDCAL.so", libraryFolder / "libDpcZirnDCAL.so");
  }
  // Relies on the "loaded" case being the last in the table; after any other case the library
  // would not be loaded here.
  EXPECT_NE(Zirn().DLoadFieldMemory, nullptr);  // every entry is resolved
}

// Ties each type to its firmware file and checks what a boot changes on the owner. Only the 0xB00
// board counts as an FSQ board, and only it turns the owner's readback format to RGBA.
TEST_F(ZirnTest, EachBoardTypeBootsWithItsFirmware) {
  struct Case {
    const char* type;
    const char* firmware;
    bool fsq;
  };
  const Case cases[] = {{"0x800", "QuonSabr.out", false},
                        {"0x900", "QuonSabr64.out", false},
                        {"0x950", "QuonSabr64a.out", false},
                        {"0xB00", "pcZIRNFsqSabr.out", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SetBoards(c.type);
    PutAllFirmware();
    // Declared before the board so that it outlives it, as the interface keeps working with its
    // owner.
    CFrameBuffer owner(nullptr);
    // Starting from BGRA makes the change to RGBA visible and shows that the other types leave the
    // format alone.
    owner.SetReadbackPixelFormat(kPixelFormatBGRA);
    CZirnInterface board(&owner, 0, true);
    ASSERT_TRUE(board.Boot());
    EXPECT_TRUE(board.IsBooted());
    EXPECT_TRUE(board.Boot());  // already booted
    // The second Boot call above succeeded without booting again, so the journal still holds a
    // single entry.
    const auto boots = zirn_emulator::JournalOf("do_DBoot");
    ASSERT_EQ(boots.size(), 1u);
    EXPECT_EQ(boots[0].text, (libraryFolder / c.firmware).string());
    EXPECT_EQ(boots[0].args[0], 0);  // no -CW
    // The fixture's command line is just "kesto", with no -CC switch, which gives the 0 in the
    // first command.
    EXPECT_EQ(Commands(0), (std::vector<std::string>{"\\CC\\0\\\\", "\\FC\\1\\\\", "\\FC\\2\\\\"}));
    EXPECT_EQ(board.IsFsqBoard(), c.fsq);
    EXPECT_EQ(owner.GetReadbackPixelFormat(), c.fsq ? kPixelFormatRGBA : kPixelFormatBGRA);
    // Board numbers count from 0 inside and from 1 on the splash screen.
    EXPECT_TRUE(SplashShown("Booting SD Board 1"));
    EXPECT_TRUE(board.Shutdown());
    EXPECT_FALSE(zirn_emulator::IsBooted(0));
  }
}

TEST_F(ZirnTest, FirmwareIsFoundInTheFirmwareFolderAndMissingFirmwareFailsTheBoot) {
  // Compared after the failed boot and after the good one: a boot may not leave the process in
  // another working directory.
  const fs::path before = fs::current_path();
  {
    // No firmware exists in either folder yet. The scope ends this interface before the second one
    // is made.
    CZirnInterface board(nullptr, 0, true);
    EXPECT_FALSE(board.Boot());
    EXPECT_FALSE(board.IsBooted());
    EXPECT_TRUE(SplashShown("Cannot boot SD boards; No Out File Found"));
    EXPECT_TRUE(zirn_emulator::JournalOf("do_DBoot").empty());
    EXPECT_EQ(fs::current_path(), before);
  }
  PutFirmware(firmwareFolder, "QuonSabr64.out");
  CZirnInterface board(nullptr, 0, true);
  ASSERT_TRUE(board.Boot());
  // The file was put only in the folder named by the registry value, so this path proves that the
  // search reaches it.
  EXPECT_EQ(zirn_emulator::JournalOf("do_DBoot").at(0).text, (firmwareFolder / "QuonSabr64.out").string());
  EXPECT_EQ(fs::current_path(), before);
}

// The switches are written "-cc" and "-Cw" to show that case does not matter. The first turns the
// opening command into CC with 1, the second reaches do_DBoot as its first argument, which is 0
// without the switch.
TEST_F(ZirnTest, TheBootSwitchesComeFromTheCommandLine) {
  host.commandLine = "kesto -cc -Cw";
  PutAllFirmware();
  CZirnInterface board(nullptr, 0, false);
  ASSERT_TRUE(board.Boot());
  EXPECT_EQ(zirn_emulator::JournalOf("do_DBoot").at(0).args[0], 1);
  EXPECT_EQ(Commands(0).at(0), "\\CC\\1\\\\");
  EXPECT_TRUE(log.Has("SplashScreen|1|Found outfile " + (libraryFolder / "QuonSabr64.out").string()));
}

TEST_F(ZirnTest, ABoardThatNeverReportsReadyIsStillBooted) {
  PutAllFirmware();
  // The count of -1 keeps the board from ever reporting ready. The boot must give up waiting and
  // still send the same three commands as a normal one.
  zirn_emulator::SetBootBusyReads(0, -1);
  CZirnInterface board(nullptr, 0, true);
  EXPECT_TRUE(board.Boot());
  EXPECT_TRUE(board.IsBooted());
  EXPECT_EQ(Commands(0), (std::vector<std::string>{"\\CC\\0\\\\", "\\FC\\1\\\\", "\\FC\\2\\\\"}));
}

// The table pins the edges of the value ranges: option 16 takes 63 but not 64, option 23 takes 255
// but not 256, option 25 takes 6 but neither 5 nor 13. Option 26 exists only for the 0x950 and
// takes 0 or 1. A true result with no command means the option was accepted without using the
// command channel.
TEST_F(ZirnTest, OutputOptionsSendTheirCommandOrAreRefused) {
  struct Case {
    const char* type;
    int option;
    int value;
    bool result;
    const char* command;  // empty: nothing sent
  };
  const Case cases[] = {
      {"0x900", 0, 0, true, "\\VY\\1\\\\"},         {"0x900", 1, 0, true, "\\VY\\0\\\\"},
      {"0x900", 2, 0, true, "\\VB\\1\\\\"},         {"0x900", 3, 0, true, "\\VB\\0\\\\"},
      {"0x900", 4, 0, true, "\\S5\\\\\\BE\\\\"},    {"0x900", 5, 0, true, "\\S6\\\\\\BE\\\\"},
      {"0x900", 6, 0, true, "\\VA\\1\\\\"},         {"0x900", 7, 0, true, "\\VA\\0\\\\"},
      {"0x900", 8, 0, true, "\\VI\\\\"},            {"0x900", 9, 0, true, "\\VI\\\\"},
      {"0x900", 14, 0, true, "\\VG\\D\\\\"},        {"0x950", 15, 0, true, "\\VG\\A\\\\"},
      {"0x900", 16, 63, true, "\\BL\\63\\\\"},      {"0x900", 16, 64, false, ""},
      {"0x900", 17, 3, true, "\\V1\\3\\\\"},        {"0x900", 18, -511, true, "\\V0\\-511\\\\"},
      {"0x900", 19, 0, true, "\\V4\\0\\\\"},        {"0x950", 20, 0, true, "\\V4\\1\\\\"},
      {"0x800", 19, 0, true, ""},                   {"0xB00", 20, 0, true, ""},
      {"0x950", 21, 0, true, "\\VG\\F\\\\"},        {"0x950", 22, 0, true, "\\VG\\R\\\\"},
      {"0x900", 23, 255, true, "\\VS\\255\\I\\\\"}, {"0x900", 23, 256, false, ""},
      {"0x900", 24, 0, true, "\\VS\\0\\\\"},        {"0x900", 25, 6, true, "\\AR\\6\\\\"},
      {"0x900", 25, 5, false, ""},                  {"0x900", 25, 13, false, ""},
      {"0x950", 26, 1, true, "\\VG\\T\\\\"},        {"0x950", 26, 0, true, "\\VG\\N\\\\"},
      {"0x950", 26, 2, false, ""},                  {"0x900", 26, 1, false, ""},
      {"0x900", 10, 0, false, ""},                  {"0x900", 99, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " option " + std::to_string(c.option) + " = " + std::to_string(c.value));
    // A fresh board for each case, because some options change its state and the journal must hold
    // this case's command alone.
    auto board = Booted(c.type);
    EXPECT_EQ(board->SetOption(c.option, c.value), c.result);
    const std::vector<std::string> sent = Commands(0);
    if (*c.command) {
      EXPECT_EQ(sent, std::vector<std::string>{c.command});
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
  // On this type options 19 and 20 call DSetSSI instead of sending a command. The two values
  // differ in bit 16 alone: 0x1000C for option 19 and 0x0C for option 20.
  auto f32 = Booted("0x800");
  EXPECT_TRUE(f32->SetOption(19, 0));
  EXPECT_TRUE(f32->SetOption(20, 0));
  const auto ssi = zirn_emulator::JournalOf("DSetSSI");
  ASSERT_EQ(ssi.size(), 2u);
  EXPECT_EQ(ssi[0].args[0], 0x1000C);
  EXPECT_EQ(ssi[1].args[0], 0x0C);
}

// Option 4 selects NTSC and option 5 PAL, and IsPal follows the last one that was really sent.
TEST_F(ZirnTest, TheStandardOptionsSwitchTheLineCount) {
  auto board = Booted("0x900");
  ASSERT_TRUE(board->IsPal());
  EXPECT_TRUE(board->SetOption(4, 0));
  EXPECT_FALSE(board->IsPal());
  EXPECT_TRUE(board->SetOption(5, 0));
  EXPECT_TRUE(board->IsPal());
  // The board is on PAL when this write fails. If the standard were changed before the send, IsPal
  // would already read false below.
  zirn_emulator::FailNext("DWriteMemPCZIRNRT");
  EXPECT_FALSE(board->SetOption(4, 0));
  EXPECT_TRUE(board->IsPal());  // a command that did not go out changes nothing
}

// A refused command is not kept for later: the journal stays empty until the caller sends it again
// after Break has cleared the running mark. Successful sends are logged at level 1, failures at
// level 7.
TEST_F(ZirnTest, ACommandRefusedDuringABoardAnimationGoesOutAfterBreak) {
  auto board = Booted("0x900");
  board->SetAnimationRunning(true);
  EXPECT_FALSE(board->SendCommand("\\VI\\\\"));
  EXPECT_TRUE(Commands(0).empty());
  EXPECT_TRUE(log.Has("ZIRNCmd|7|\\VI\\\\ FAILED to FB0; Board not booted or DMA Running"));
  EXPECT_TRUE(board->Break());
  EXPECT_FALSE(board->IsAnimationRunning());
  EXPECT_TRUE(log.Has("ZIRNCmd|7|ZIRN Break called on FB0 (resp=N\\A)"));
  EXPECT_TRUE(board->SendCommand("\\VI\\\\"));
  EXPECT_EQ(Commands(0), std::vector<std::string>{"\\VI\\\\"});
  EXPECT_TRUE(log.Has("ZIRNCmd|1|\\VI\\\\ sent to FB0"));
  zirn_emulator::FailNext("DWriteMemPCZIRNRT");
  EXPECT_FALSE(board->SendCommand("\\VY\\1\\\\"));
  // A failed write logs the short line. The reason after the semicolon belongs only to commands
  // refused before any write was tried.
  EXPECT_TRUE(log.Has("ZIRNCmd|7|\\VY\\1\\\\ FAILED to FB0"));
}

// The text is filled in on failure as well, and it is the only thing that tells an unbooted board,
// a failed write, a missing answer and a running animation apart.
TEST_F(ZirnTest, SerialNumberTextsTellWhatHappened) {
  CZirnInterface unbooted(nullptr, 0, true);
  std::string text;
  EXPECT_FALSE(unbooted.GetSerialNumber(text));
  EXPECT_EQ(text, "<Board Not Booted>");

  auto board = Booted("0x900");
  zirn_emulator::SetSerialNumber(0, "SABR-4711");
  EXPECT_TRUE(board->GetSerialNumber(text));
  EXPECT_EQ(text, "SABR-4711");
  EXPECT_EQ(Commands(0), std::vector<std::string>{"\\SN\\\\"});

  // A stale reply is drained first; a scripted answer is the serial number.
  zirn_emulator::QueueReply(0, "stale");
  zirn_emulator::SetSerialNumber(0, "");
  // The queued "stale" must not pass for the serial number, so the call has to fail rather than
  // return it.
  EXPECT_FALSE(board->GetSerialNumber(text));
  EXPECT_EQ(text, "<Serial Number Not Obtained From Board>");

  zirn_emulator::FailNext("DWriteMemPCZIRNRT");
  EXPECT_FALSE(board->GetSerialNumber(text));
  EXPECT_EQ(text, "<Write Failed>");

  // The failure armed above covered one write only, so this result comes from the running mark.
  board->SetAnimationRunning(true);
  EXPECT_FALSE(board->GetSerialNumber(text));
  EXPECT_EQ(text, "<Animation Running>");
}

TEST_F(ZirnTest, RepliesAreReadWholeAndAppended) {
  auto board = Booted("0x900");
  std::string nothing;
  // With no reply queued the call reports false instead of an empty success.
  EXPECT_FALSE(board->ReadResponse(nothing, 1));
  std::string text = "A:";
  // Long enough to show that one call returns the complete reply and does not stop at a buffer's
  // length.
  zirn_emulator::QueueReply(0, std::string(100000, 'x'));
  EXPECT_TRUE(board->ReadResponse(text, 1));
  // The two characters of "A:" are still in front, so the reply is appended: 2 + 100000 = 100002.
  EXPECT_EQ(text.size(), 2u + 100000u);
}

TEST_F(ZirnTest, TheFirmwareVersionReadsFromBoardMemory) {
  auto board = Booted("0x900");
  // The number counts thousandths and the fraction is padded to three digits: 12 is 0 whole and 12
  // thousandths, hence "0.012".
  const std::pair<uint32_t, const char*> cases[] = {{2005, "2.005"}, {12, "0.012"}, {31000, "31.000"}};
  for (const auto& [version, text] : cases) {
    zirn_emulator::SetFirmwareVersion(0, version);
    EXPECT_EQ(board->GetFirmwareVersion(), text);
  }
}

TEST_F(ZirnTest, WithoutTheLibraryOrTheVersionAddressTheFirmwareVersionIsNotAvailable) {
  {
    // The inner scope ends this board first, because FreeZirnLibrary leaves the library loaded
    // while an interface is alive.
    auto board = Booted("0x900");
    for (const char* entry : {"DGetZIRNBufPtr", "DTranslateMemPtr"}) {
      SCOPED_TRACE(entry);
      // Arms one failure only, so the first read gives "n/a" and the second succeeds; the failure
      // must not be remembered.
      zirn_emulator::FailNext(entry);
      EXPECT_EQ(board->GetFirmwareVersion(), "n/a");
      EXPECT_EQ(board->GetFirmwareVersion(), "2.005") << "the next read finds the version again";
    }
  }
  FreeZirnLibrary();
  fs::remove(libraryFolder / "libDpcZirnDCAL.so");
  // The constructor tries to load the library and cannot find it. The interface still exists and
  // must answer without calling into the library.
  CZirnInterface unbound(nullptr, 0, true);
  ASSERT_FALSE(IsZirnLibraryLoaded());
  EXPECT_EQ(unbound.GetFirmwareVersion(), "n/a");
}

TEST_F(ZirnTest, AFrameGoesToTheBoardAndIsShown) {
  // One PAL frame of four-byte pixels: 720 * 576 * 4 = 1,658,880 bytes.
  std::vector<uint8_t> frame(720 * 576 * 4, 0x40);
  CZirnInterface unbooted(nullptr, 0, true);
  EXPECT_FALSE(unbooted.BltFrame(frame.data(), false));
  auto board = Booted("0x900");
  // A null frame is refused before anything reaches the board, which is why a single DBltPixels
  // call is found below.
  EXPECT_FALSE(board->BltFrame(nullptr, false));
  EXPECT_TRUE(board->BltFrame(frame.data(), false));
  const auto blts = zirn_emulator::JournalOf("DBltPixels");
  ASSERT_EQ(blts.size(), 1u);
  // The line count goes out negative, followed by the width, while the emulator records a height
  // of plain 576.
  EXPECT_EQ(blts[0].args, (std::vector<int64_t>{0, 0, -576, 720}));
  EXPECT_EQ(Commands(0), std::vector<std::string>{"\\ME\\DS\\-1\\1\\\\"});
  EXPECT_EQ(zirn_emulator::LastFrame(0).height, 576);
  // With true as the second argument the pixels go out without the display command, so the command
  // count stays at 1.
  EXPECT_TRUE(board->BltFrame(frame.data(), true));
  EXPECT_EQ(Commands(0).size(), 1u);
  bool busy = true;
  EXPECT_TRUE(board->IsBoardBusy(busy));
  EXPECT_FALSE(busy);
}

// The command lock is under test: 8 threads send 50 commands each, and all 400 must arrive
// unmixed. The threads may interleave freely, but the numbers of any one thread must run 0, 1, 2
// and on.
TEST_F(ZirnTest, EightThreadsSendingAtOnceLeaveWholeCommands) {
  auto board = Booted("0x900");
  constexpr int kThreads = 8, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) board->SendCommand("\\GO\\" + std::to_string(t) + "\\" + std::to_string(i) + "\\\\");
    });
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> sent = Commands(0);
  ASSERT_EQ(sent.size(), size_t(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const std::string& command : sent) {
    int t = -1, i = -1;
    // sscanf is content once both numbers are read, even if the end is damaged, so the whole text
    // is rebuilt and compared further down.
    ASSERT_EQ(std::sscanf(command.c_str(), "\\GO\\%d\\%d\\\\", &t, &i), 2) << command;
    // Checked before t is used as an index into next.
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[size_t(t)]++);  // each thread's commands in its own order
    EXPECT_EQ(command, "\\GO\\" + std::to_string(t) + "\\" + std::to_string(i) + "\\\\");
  }
}

TEST_F(ZirnTest, TheLastInterfaceUnloadsTheLibraryAndTheNextLoadsItAgain) {
  PutAllFirmware();
  {
    CZirnInterface first(nullptr, 0, true);
    // Only one board is listed, yet an interface for number 1 still counts as an instance; the
    // count does not depend on a boot.
    CZirnInterface second(nullptr, 1, true);
    EXPECT_EQ(ZirnInstanceCount(), 2);
    EXPECT_TRUE(IsZirnLibraryLoaded());
    FreeZirnLibrary();  // boards still live: the library stays
    EXPECT_TRUE(IsZirnLibraryLoaded());
  }
  EXPECT_EQ(ZirnInstanceCount(), 0);
  EXPECT_FALSE(IsZirnLibraryLoaded());
  // Constructing an interface is enough to load the library again, before any boot.
  CZirnInterface again(nullptr, 0, true);
  EXPECT_TRUE(IsZirnLibraryLoaded());
  EXPECT_TRUE(again.Boot());
}

TEST_F(ZirnTest, OnlyTheTransferFilesThisProcessMadeAreDeleted) {
  const fs::path folder = CZirnInterface::TransferFolder();
  ASSERT_EQ(folder, config / "transfer");
  // Another run's (or another user's) files of the same names stay.
  fs::create_directories(folder);
  // Owner-only access, since a folder open to others is refused as a whole and the refusals below
  // would then prove nothing about the files.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  for (const char* name : {"File11.tfr", "clktim1-2"}) std::ofstream(folder / name) << "x";
  // The target does not exist. Opening through the link would create "elsewhere", which is checked
  // after the attempt.
  fs::create_symlink(config / "elsewhere", folder / "File12.tfr");
  EXPECT_EQ(CZirnInterface::CreateTransferFile("File11.tfr"), -1) << "an existing file is not taken over";
  EXPECT_EQ(CZirnInterface::CreateTransferFile("File12.tfr"), -1) << "a link is not followed";
  EXPECT_FALSE(fs::exists(config / "elsewhere"));
  // A name that climbs out of the transfer folder is refused.
  EXPECT_EQ(CZirnInterface::CreateTransferFile("../File13.tfr"), -1);
  for (const char* name : {"File24.tfr", "clktim3-1"}) {
    const int fd = CZirnInterface::CreateTransferFile(name);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  CZirnInterface board(nullptr, 0, true);
  // True because the two files made above were removed. The second call at the end finds none of
  // its own and returns false.
  EXPECT_TRUE(board.DeleteTransferFiles());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"File11.tfr", "File12.tfr", "clktim1-2"}));
  EXPECT_FALSE(board.DeleteTransferFiles());
}

TEST_F(ZirnTest, ASharedOrForeignTransferFolderIsRefused) {
  const fs::path folder = CZirnInterface::TransferFolder();
  fs::create_directories(folder);
  // Access for others is enough for a refusal, and no file may be left behind by it.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_all, fs::perm_options::replace);
  EXPECT_EQ(CZirnInterface::CreateTransferFile("File11.tfr"), -1);
  EXPECT_FALSE(fs::exists(folder / "File11.tfr"));
}

TEST_F(ZirnTest, BoardDiscoveryCountsTheZirnBoardsWhenTheDriversAreThere) {
  SetBoards("0x900,0xB00");
  {
    CZirnBoardDiscovery discovery;
    CFrameBufferMgr manager(nullptr, &discovery);
    EXPECT_TRUE(IsZirnLibraryLoaded());
    EXPECT_EQ(manager.GetBoardCount(), 2);
    uint32_t type = 0;
    // Index 1 is the second board of the list, 0xB00, which is the FSQ type.
    EXPECT_TRUE(discovery.QueryTarqBoardType(1, &type));
    EXPECT_EQ(type, uint32_t(kZirnTypeFsq));
    EXPECT_EQ(discovery.GetCommandLine(), "kesto");
  }
  EXPECT_FALSE(IsZirnLibraryLoaded());  // the discovery host released it
  // With one of the two drivers gone the library is not loaded at all, so the count is 0 and the
  // type query fails.
  setenv("KESTO_ZIRN_DRIVERS", "tmman.sys", 1);
  CZirnBoardDiscovery discovery;
  CFrameBufferMgr manager(nullptr, &discovery);
  EXPECT_FALSE(IsZirnLibraryLoaded());
  EXPECT_EQ(manager.GetBoardCount(), 0);
  uint32_t type = 0;
  EXPECT_FALSE(discovery.QueryTarqBoardType(0, &type));
}

TEST_F(ZirnTest, TheNamedEventsOfABoardExist) {
  CZirnInterface board(nullptr, 2, true);
  for (const char* name : {"Play Complete Board2", "Cue Complete Board2"}) {
    // OpenEventA never creates an event, so a handle proves that the interface made it. The number
    // in the name is the board number, and no boot is needed.
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    EXPECT_NE(event, nullptr) << name;
    CloseHandle(event);
  }
  // Pins the two ends of the table: byte 0 maps to 0.0 and byte 255 to 1.0.
  EXPECT_EQ(CZirnInterface::UnitTable()[255], 1.0);
  EXPECT_EQ(CZirnInterface::UnitTable()[0], 0.0);
}

}  // namespace
}  // namespace kesto::testing
