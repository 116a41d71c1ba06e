// The Tarq output channel on the emulated boards: what it answers and sends by board type, video
// formats and options, the squeeze board's settings, the first-aid entry, queue sizes and the video
// capture commands.

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <optional>

#include "boards/tests/ZirnFixture.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "platform/MessageHub.h"
#include "playout/tests/ChannelFakes.h"

namespace kesto::testing {
namespace {

using zirn_emulator::Commands;

// The program's answers the channel asks for: a scripted entry word and version Comments.
class ScriptedTarqHost : public RecordingZirnHost {
public:
  // The caption is recorded before the answer is looked at, so a cancelled prompt leaves its
  // caption too. Without an answer the call returns false and leaves *text as it was.
  bool AskString(const std::string& caption, std::string* text) override {
    captions.push_back(caption);
    if (!answer) return false;
    *text = *answer;
    return true;
  }
  std::string GetVersionComments() const override { return comments; }
  // Empty stands for a cancelled prompt, which differs from an answer holding an unknown word.
  std::optional<std::string> answer;
  std::string comments;
  std::vector<std::string> captions;
};

// Fixture with one channel at a time on emulated boards. Channel() builds it, the test calls it,
// and Commands(0) tells what reached board 0.
class TarqTest : public ZirnFixture {
protected:
  void SetUp() override {
    ZirnFixture::SetUp();
    // Set after the base's set-up, so this host is the one in place when the test body runs.
    SetZirnHost(&tarqHost);
  }
  void TearDown() override {
    // The channel goes first, while the emulated boards it is bound to are still set up.
    channel.reset();
    ZirnFixture::TearDown();
  }

  // A channel bound to board 0 of the type; the boot's commands are cleared from the journal.
  CFrameBufferTarq& Channel(const std::string& type, int32_t standard = 1, IChannelManager* manager = nullptr) {
    // The previous channel is released before SetBoards changes the boards under it. Tables that
    // call Channel() once per row depend on this order.
    channel.reset();
    SetBoards(type);
    PutAllFirmware();
    channel = std::make_unique<CFrameBufferTarq>(manager, standard);
    const int32_t board = 0;
    // The result is not checked here because one test asks for an unknown type, for which binding
    // fails. Tests that need a board check IsBoardBooted() themselves.
    channel->InitBoard(1, &board, false);
    zirn_emulator::ClearJournal();
    return *channel;
  }

  ScriptedTarqHost tarqHost;
  std::unique_ptr<CFrameBufferTarq> channel;
};

// A source is accepted where its bit is set in the mask: 3 is 1|2, so sources 0 and 1; 11 is
// 1|2|8, so source 3 as well. Source 2 is in neither mask and is refused on each type.
TEST_F(TarqTest, BoardTypesGiveTheirTextsMasksAndGenlockCommands) {
  struct Case {
    const char* type;
    const char* text;
    int32_t mask;
    int32_t capabilities;
    bool ancillary;
    const char* refIn;    // genlock source 0
    const char* videoIn;  // source 1
    const char* freeRun;  // source 3; none: refused
  };
  const Case cases[] = {
      {"0x800", "F32/SD", 3, 16, true, "\\VG\\A\\\\", "\\VG\\D\\\\", nullptr},
      {"0x900", "F64/SD", 3, 16, true, "\\VG\\A\\\\", "\\VG\\D\\\\", nullptr},
      {"0x950", "F64A/SD", 11, 16, false, "\\VG\\R\\\\", "\\VG\\A\\\\", "\\VG\\F\\\\"},
      {"0xB00", "FSQ/SD", 3, 0, true, "\\VG\\A\\\\", "\\VG\\D\\\\", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CFrameBufferTarq& tarq = Channel(c.type);
    ASSERT_TRUE(tarq.IsBoardBooted());
    EXPECT_EQ(tarq.GetBoardKind(), kBoardKindTarq);
    EXPECT_EQ(tarq.GetBoardIndex(), 0);
    std::string text;
    EXPECT_TRUE(tarq.GetBoardTypeText(&text));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(tarq.GetGenlockSourceMask(), c.mask);
    EXPECT_EQ(tarq.GetBoardCapabilities(), c.capabilities);
    EXPECT_EQ(tarq.SupportsAncillaryData(), c.ancillary);
    EXPECT_EQ(tarq.IsSqueezeBackBoard(), std::string(c.type) == "0xB00");
    EXPECT_TRUE(tarq.SetGenlockSource(0));
    EXPECT_TRUE(tarq.SetGenlockSource(1));
    EXPECT_EQ(tarq.SetGenlockSource(3), c.freeRun != nullptr);
    EXPECT_FALSE(tarq.SetGenlockSource(2));
    // The refused requests add nothing to the list, so this comparison also proves that a refusal
    // sends no command.
    std::vector<std::string> expected{c.refIn, c.videoIn};
    if (c.freeRun) expected.push_back(c.freeRun);
    EXPECT_EQ(Commands(0), expected);
  }
}

// Every board type the channel knows binds its board, also when the board keeps its busy word set
// after the boot.
TEST_F(TarqTest, EveryListedTypeInitialisesItsBoardEvenWhenItStaysBusy) {
  for (const char* type : {"0x800", "0x900", "0x950", "0xB00"}) {
    SCOPED_TRACE(type);
    channel.reset();
    SetBoards(type);
    PutAllFirmware();
    // The busy setting has to stand between setting up the boards and the InitBoard that boots
    // them, so this test does these steps itself and does not use Channel(). It also needs
    // InitBoard's result, which Channel() drops.
    zirn_emulator::SetBootBusyReads(0, -1);
    channel = std::make_unique<CFrameBufferTarq>(nullptr, 1);
    const int32_t board = 0;
    EXPECT_TRUE(channel->InitBoard(1, &board, false));
    EXPECT_TRUE(channel->IsBoardBooted());
    EXPECT_EQ(channel->GetBoardIndex(), 0);
  }
}

// A type the channel doesn't know leaves it unbound, with board index -1. The queries still answer
// with defaults, such as mask 3, while commands are refused.
TEST_F(TarqTest, AnUnknownBoardIsNotBoundAndAnswersWithoutABoard) {
  CFrameBufferTarq& tarq = Channel("0x123");
  EXPECT_FALSE(tarq.IsBoardBooted());
  EXPECT_EQ(tarq.GetBoardIndex(), -1);
  std::string text;
  // The text is filled in even though no board is bound; the return value is left open here.
  tarq.GetBoardTypeText(&text);
  EXPECT_EQ(text, "Unknown Fennic");
  EXPECT_EQ(tarq.GetGenlockSourceMask(), 3);
  // Code 0x311 is accepted on a known board, so the refusal here comes from the missing binding
  // and not from the code.
  EXPECT_FALSE(tarq.SetVideoFormat(0x311));
  EXPECT_TRUE(Commands(0).empty());
  // Without a board at all the serial number says so.
  tarq.ShutdownBoard();
  EXPECT_EQ(tarq.GetSerialNumberText(), "Cannot communicate with FB");
  EXPECT_FALSE(tarq.IsBoardInterfaceReady());
}

// Long and short codes select the same standard: 0x311 and 1 give standard 1 with 576 lines, 0x210
// and 0 give standard 0 with 486. Two commands go out for an accepted code, the standard first and
// then its background line.
TEST_F(TarqTest, VideoFormatsSendTheStandardAndItsBackgroundLine) {
  struct Case {
    int32_t code;
    bool accepted;
    std::vector<std::string> commands;
    // The standard after the call. Refused codes expect 1 because that is what Channel() passes to
    // the constructor, and a refusal leaves it alone.
    int32_t standard;
  };
  const Case cases[] = {
      {0x311, true, {"\\S6\\\\\\BE\\\\", "\\BL\\23\\\\"}, 1},
      {1, true, {"\\S6\\\\\\BE\\\\", "\\BL\\23\\\\"}, 1},
      {0x210, true, {"\\S5\\\\\\BE\\\\", "\\BL\\20\\\\"}, 0},
      {0, true, {"\\S5\\\\\\BE\\\\", "\\BL\\20\\\\"}, 0},
      {2, false, {}, 1},
      {0x312, false, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A new channel for each row, or the standard 0 set by the 0x210 and 0 rows would still be
    // there when the refused codes are tried.
    CFrameBufferTarq& tarq = Channel("0x900");
    EXPECT_EQ(tarq.SetVideoFormat(c.code), c.accepted);
    EXPECT_EQ(Commands(0), c.commands);
    EXPECT_EQ(tarq.GetVideoStandard(), c.standard);
    EXPECT_EQ(tarq.GetOutputHeight(), c.standard == 1 ? 576 : 486);
    // The code is read back as it was given: after 1 the answer is 1 and not 0x311, although both
    // mean the same standard.
    if (c.accepted) EXPECT_EQ(tarq.GetVideoFormatCode(), c.code);
  }
}

TEST_F(TarqTest, OutputOptionsRecordTheirBitsAndGoToTheBoard) {
  struct Case {
    int32_t option;
    int32_t value;
    bool accepted;
    const char* command;  // none: nothing sent
  };
  // Rows sit on both sides of a limit where there is one: option 17 takes 7 and refuses 8, option
  // 18 takes -511 and refuses 512. For options 0 and 1 the option number picks the command, \VY\1
  // and \VY\0, while the value is 0 in both rows. Option 25 is refused outright.
  const Case cases[] = {
      {0, 0, true, "\\VY\\1\\\\"},     {1, 0, true, "\\VY\\0\\\\"},   {16, 5, true, "\\BL\\5\\\\"},
      {16, 64, false, nullptr},         {17, 7, true, "\\V1\\7\\\\"},  {17, 8, false, nullptr},
      {18, -511, true, "\\V0\\-511\\\\"}, {18, 512, false, nullptr}, {25, 5, false, nullptr},
  };
  CFrameBufferTarq& tarq = Channel("0x900");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    zirn_emulator::ClearJournal();
    EXPECT_EQ(tarq.SetVideoOption(c.option, c.value), c.accepted);
    EXPECT_EQ(Commands(0), c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{});
  }
  // The base keeps the option's bit even for the board's answer.
  EXPECT_TRUE(tarq.GetVideoOption(1));
  // These starting values differ from the expected -511, 0 and 511, so an output that is not
  // written would show.
  int32_t minimum = 1, nominal = 1, maximum = 0;
  // Selector 1 answers the range that option 18 accepts, selector 0 below that of option 17. The
  // nominal pointer may be null when the caller doesn't want it.
  EXPECT_TRUE(tarq.GetOutputGeometry(&minimum, &nominal, &maximum, 1));
  EXPECT_EQ(std::vector<int32_t>({minimum, nominal, maximum}), std::vector<int32_t>({-511, 0, 511}));
  EXPECT_TRUE(tarq.GetOutputGeometry(&minimum, nullptr, &maximum, 0));
  EXPECT_EQ(std::vector<int32_t>({minimum, maximum}), std::vector<int32_t>({0, 7}));
}

TEST_F(TarqTest, SqueezeBoardSettingsAreSavedAndSentOnlyToASqueezeBoard) {
  struct Case {
    const char* type;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"0x900", {}},
      {"0xB00", {"\\SQ\\B\\1\\1\\\\", "\\SQ\\G\\0\\1\\\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CFrameBufferTarq& tarq = Channel(c.type);
    // Values above 1 are chosen on purpose: no 7 or 3 turns up in the commands, since a set value
    // is sent as 1.
    FsqBoardSettings settings;
    settings.background = 7;
    settings.graphicPlane = 0;
    settings.graphicPlaneOnTop = 3;
    tarq.SerializeFsqSettings(true, &settings);
    EXPECT_TRUE(Commands(0).empty()) << "saving sends nothing";
    // False reads the stored values back and sends them. With a null pointer they can come from
    // nowhere but the save just before.
    tarq.SerializeFsqSettings(false, nullptr);
    EXPECT_EQ(Commands(0), c.commands);
  }
  // A value that cannot be read is not sent.
  CFrameBufferTarq& tarq = Channel("0xB00");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonSabr Config", &key), LONG(ERROR_SUCCESS));
  // The stored values outlive the channels of the loop above, so one of them can be taken away
  // here. The \SQ\G command carries the plane and its on-top flag together, so losing the flag
  // drops that whole command, while \SQ\B still goes out.
  RegDeleteValue(key, "FsqBoard Graphic Plane On Top");
  RegCloseKey(key);
  tarq.SerializeFsqSettings(false, nullptr);
  EXPECT_EQ(Commands(0), std::vector<std::string>{"\\SQ\\B\\1\\1\\\\"});
}

TEST_F(TarqTest, TheFirstAidEntryBreaksRebootsOrDoesNothing) {
  QueueMessageHub hub;
  SetMessageHub(&hub);
  const ReceiverId frameWindow = hub.AddReceiver("main frame");
  // Carries the message from the hub's handler to the test, which may get it after
  // ShowAdvancedSettings has returned. A promise can be set once, so a second reboot message would
  // throw in the handler.
  std::promise<std::pair<WPARAM, LPARAM>> reboot;
  hub.SetHandler(frameWindow, kMsgRebootBoard, [&](Message& m) {
    reboot.set_value({m.wParam, m.lParam});
    return LRESULT(1);
  });
  channel_testing::FakeMainFrame frame;
  frame.receiver = frameWindow;
  channel_testing::FakeManager manager;
  manager.frame = &frame;
  CFrameBufferTarq& tarq = Channel("0x900", 1, &manager);
  // This number comes back as the message's wParam, the channel's own address as its lParam.
  tarq.SetNumber(3);

  struct Case {
    std::optional<std::string> word;
    bool ok;
    size_t breaks;
  };
  // The word is compared with its case: "break" reaches the board, "BREAK" does not. An unknown
  // word still counts as a completed dialog and returns true; a cancel alone returns false.
  const Case cases[] = {{"break", true, 1}, {"BREAK", true, 0}, {"nothing", true, 0}, {std::nullopt, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word.value_or("(cancel)"));
    zirn_emulator::ClearJournal();
    tarqHost.answer = c.word;
    EXPECT_EQ(tarq.ShowAdvancedSettings(nullptr), c.ok);
    EXPECT_EQ(zirn_emulator::JournalOf("DBreakPCZIRN").size(), c.breaks);
  }
  EXPECT_EQ(tarqHost.captions.back(), "ZIRN Board First Aid Kit");
  // Kept out of the table because its effect is a posted message and not a board call.
  tarqHost.answer = "reboot";
  EXPECT_TRUE(tarq.ShowAdvancedSettings(nullptr));
  auto message = reboot.get_future();
  // Asserted, because get() below would block for good if the message never came.
  ASSERT_EQ(message.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto [channelNumber, sender] = message.get();
  EXPECT_EQ(channelNumber, WPARAM(3));
  EXPECT_EQ(sender, LPARAM(&tarq));
  // The channel holds a pointer to the local manager and the hub is a local too, so both are let
  // go before this function's variables end.
  channel.reset();
  hub.Shutdown();
  SetMessageHub(nullptr);
}

// Empty comments and comments ending in a digit withhold the settings. The same channel is asked
// each time, so the comments are read at the call and not kept from start-up.
TEST_F(TarqTest, AdvancedSettingsNeedCommentsEndingInOtherThanADigit) {
  CFrameBufferTarq& tarq = Channel("0x900");
  const std::pair<const char*, bool> cases[] = {{"", false}, {"Build 692", false}, {"Field build", true}};
  for (const auto& [comments, offered] : cases) {
    tarqHost.comments = comments;
    EXPECT_EQ(tarq.HasAdvancedSettings(), offered) << comments;
  }
}

TEST_F(TarqTest, QueueSizesAreBoundedAndTheMainSourceIsCurrent) {
  const std::pair<int32_t, int32_t> cases[] = {{1, 3}, {3, 3}, {40, 40}, {600, 600}, {1000, 600}};
  for (const auto& [asked, given] : cases) EXPECT_EQ(CFrameBufferTarq::ClampPreload(asked), given) << asked;
  CFrameBufferTarq& tarq = Channel("0x900");
  // Put in beforehand so that the pause count of 0 below shows PrepareFrameQueue emptying the
  // list.
  tarq.GetZirnInterface()->AddPause(PAUSETABLE{});
  // Asking for 1 frame gives 3 in both sources, the same lower bound ClampPreload applies.
  EXPECT_TRUE(tarq.PrepareFrameQueue(1));
  EXPECT_EQ(tarq.GetMainSource()->GetFrameCount(), 3);
  EXPECT_EQ(tarq.GetEffectSource()->GetFrameCount(), 3);
  EXPECT_EQ(tarq.GetZirnInterface()->GetFrameSource(), tarq.GetMainSource());
  EXPECT_FALSE(tarq.GetZirnInterface()->GetPlayMode());
  EXPECT_EQ(tarq.GetZirnInterface()->PauseCount(), 0u);
  EXPECT_EQ(tarq.GetMainSource()->GetLastFrame(), -1);
}

// Samples 0 to 8 are accepted, although the capture count is 8: sample 0 is a case of its own
// beside 1 to 8. It sends 8 and the input value, \VZ\S\8\42\1, where the others send 1 and 0. The
// last number is the flag of option 2.
TEST_F(TarqTest, CaptureCommandsFollowTheSampleNumber) {
  struct Case {
    int32_t sample;
    bool accepted;
    std::vector<std::string> capture;
    std::string show;
  };
  const Case cases[] = {
      {0, true, {"\\VZ\\S\\8\\42\\1\\\\", "\\VZ\\B\\0\\\\"}, "\\VZ\\F\\0\\\\"},
      {3, true, {"\\VZ\\S\\1\\0\\1\\\\", "\\VZ\\B\\3\\\\"}, "\\VZ\\F\\3\\\\"},
      {8, true, {"\\VZ\\S\\1\\0\\1\\\\", "\\VZ\\B\\8\\\\"}, "\\VZ\\F\\8\\\\"},
      {9, false, {}, ""},
      {-1, false, {}, ""},
  };
  CFrameBufferTarq& tarq = Channel("0x900");
  EXPECT_EQ(tarq.GetCaptureCount(), 8);
  EXPECT_TRUE(tarq.GetVideoInputOption(2));
  // 42 is easy to find in the journal, and it appears for sample 0 alone.
  tarq.SetVideoInputValue(42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    zirn_emulator::ClearJournal();
    EXPECT_EQ(tarq.CaptureStill(c.sample), c.accepted);
    EXPECT_EQ(Commands(0), c.capture);
    zirn_emulator::ClearJournal();
    EXPECT_EQ(tarq.FreezeCapture(c.sample), c.accepted);
    EXPECT_EQ(Commands(0), c.show.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.show});
    zirn_emulator::ClearJournal();
    EXPECT_EQ(tarq.ReleaseCapture(c.sample), c.accepted);
    EXPECT_EQ(Commands(0), c.accepted ? std::vector<std::string>{"\\PB\\\\"} : std::vector<std::string>{});
  }
  // Option 2 off sends 0 as the capture's flag; option 1 selects the second display form.
  tarq.SetVideoInputOption(2, false);
  zirn_emulator::ClearJournal();
  tarq.CaptureStill(5);
  EXPECT_EQ(Commands(0).front(), "\\VZ\\S\\1\\0\\0\\\\");
  zirn_emulator::ClearJournal();
  tarq.SetVideoInputOption(1, true);
  tarq.FreezeCapture(5);
  EXPECT_EQ(Commands(0), (std::vector<std::string>{"\\VN\\\\", "\\VZ\\F\\5\\1\\\\"}));
}

// Three option calls leave two commands, so at least one of them sends nothing. The picture is
// then read back after sample 0 was captured and frozen.
TEST_F(TarqTest, TheLiveInputAndTheCapturedFrameComeFromTheVideoInput) {
  CFrameBufferTarq& tarq = Channel("0x900");
  tarq.SetVideoInputOption(0, true);
  tarq.SetVideoInputOption(0, false);
  tarq.SetVideoInputOption(1, false);
  EXPECT_EQ(Commands(0), (std::vector<std::string>{"\\VB\\0\\\\", "\\VB\\1\\\\"}));
  ASSERT_TRUE(tarq.CaptureStill(0));
  ASSERT_TRUE(tarq.FreezeCapture(0));
  uint8_t* pixels = tarq.GetCapturedFrame();
  ASSERT_NE(pixels, nullptr);
  // The test pattern's first bar is white, its last black, on every one of the 576 lines.
  const auto pixel = [&](int x, int y) {
    // Copied byte by byte, since the buffer is only known as bytes. With 720 pixels of 4 bytes to
    // a line, pixel (715, 575) starts at byte 1658860, 20 before the end of the frame.
    uint32_t p;
    std::memcpy(&p, pixels + (size_t(y) * 720 + size_t(x)) * 4, 4);
    return p;
  };
  EXPECT_EQ(pixel(10, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(10, 575), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(715, 575), 0xFF000000u);
  // The caller holds the frame until it hands it back to the channel that gave it.
  tarq.FreeCapturedFrame(pixels);
  const auto reads = zirn_emulator::JournalOf("DBltPixels");
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().args[2], -576);
  EXPECT_EQ(reads.back().text, "read");
  // While the board plays fields nothing is read.
  tarq.GetZirnInterface()->SetAnimationRunning(true);
  EXPECT_EQ(tarq.GetCapturedFrame(), nullptr);
  // A pattern that is neither zero nor a colour of the bars, so any write to the first pixel would
  // show. The call still returns the caller's own pointer.
  std::vector<uint32_t> buffer(720 * 576, 0x12345678u);
  EXPECT_EQ(tarq.GetOutgoingFrame(reinterpret_cast<uint8_t*>(buffer.data())), reinterpret_cast<uint8_t*>(buffer.data()));
  EXPECT_EQ(buffer[0], 0x12345678u) << "the buffer is neither read nor zeroed";
  tarq.GetZirnInterface()->SetAnimationRunning(false);
}

}  // namespace
}  // namespace kesto::testing
