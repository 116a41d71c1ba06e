// The Matrox interface on the emulated DigiSuite LE: board bounds, the answers without a player, the load
// rules, the clip checks and their texts, the error text's prefix, and the start-up sequence.

#include <gtest/gtest.h>

#include <filesystem>

#include "clip_bridge/ClipFileInfo.h"
#include "clip_bridge/DigiServerKore.h"
#include "clip_bridge/DigiSuiteLEKore.h"
#include "clip_bridge/MatroxInterface.h"
#include "clip_bridge/SdtiOutputSwitch.h"
#include "clip_bridge/tests/ClipFixture.h"
#include "outside/matrox/MtxEmulator.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;
using mtx::emu::Emulator;

// Creates the key when it is absent, so a test can set a value nothing has written yet. The value
// lands in the folder last given to Registry::SetFolder, so calls belong after SetUp has
// redirected it.
void SetHklmString(const char* key, const char* name, const char* value) {
  kesto::HKEY k = nullptr;
  kesto::RegCreateKeyEx(kesto::HKEY_LOCAL_MACHINE, key, &k);
  kesto::RegSetString(k, name, value);
  kesto::RegCloseKey(k);
}

// Gives each test its own folder, registry and scripted prompt. The emulator is one object for the
// whole process, so failures and frames left by an earlier test have to be cleared here rather
// than expected to be gone.
class MatroxInterfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the test name keeps tests apart. The folder is
    // removed before it is made, in case a run that was cut short left files under the same name.
    m_folder = fs::temp_directory_path() / ("tolvex_mi_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / "settings");
    // The redirection has to come before the first key is written below, or the settings would go
    // to whatever folder was in use before.
    kesto::Registry::SetFolder(m_folder / "settings");
    kesto::HKEY k = nullptr;
    kesto::RegCreateKeyEx(kesto::HKEY_LOCAL_MACHINE, "Software\\MOVIE2\\BACKPLANE0\\Settings", &k);
    kesto::RegSetDword(k, "VideoStandard", 1);  // PAL, as the clips
    kesto::RegCloseKey(k);
    SetHklmString("SOFTWARE\\MOVIE2\\Backplane0\\Connector0", "Name", "DigiSuiteLE");
    Emulator::Get().SetSteppedClock(true);
    Emulator::Get().ClearFailures();
    Emulator::Get().ClearFrames();
    kesto::SetPrompt(&m_prompt);
  }
  void TearDown() override {
    // The prompt pointer leads to a member of this fixture, so it is withdrawn before the fixture
    // is destroyed. The registry likewise lets go of the folder before the folder is deleted.
    kesto::SetPrompt(nullptr);
    Emulator::Get().ClearFailures();
    kesto::Registry::SetFolder({});
    fs::remove_all(m_folder);
  }
  std::string File(const std::string& name) const { return (m_folder / name).string(); }
  // The facade with its boards made and their graphs built, without the start-up clips.
  void Ready(CMatroxInterface& mi) {
    // Passing a board count to Init leaves out the start-up clips, while Init without arguments
    // plays the filler. A failed ASSERT ends this helper and not the test that called it.
    mi.Initialize();
    ASSERT_TRUE(mi.Init(mi.GetNumberOfBoards()));
    ASSERT_TRUE(mi.SetActiveBoard(1));
    ASSERT_TRUE(mi.SelectBoard(1));
    ASSERT_TRUE(mi.BuildFG());
  }
  // The cast gives null for another kind of player, such as the one of a DigiServer card set, so
  // this helper suits tests that run on the DigiSuite LE.
  CDigiSuiteLEKore* Player(CMatroxInterface& mi) { return dynamic_cast<CDigiSuiteLEKore*>(mi.Player(1)); }

  fs::path m_folder;
  kesto::ScriptedPrompt m_prompt;
};

TEST_F(MatroxInterfaceTest, BoardsAreCountedFromTheInstalledCardSetAndBounded) {
  CMatroxInterface mi;
  mi.Initialize();
  EXPECT_TRUE(mi.DigiSuiteLEPresent());
  EXPECT_FALSE(mi.ServerPresent());
  EXPECT_EQ(mi.GetNumberOfBoards(), 1);
  // With one board counted, 1 is the accepted argument. The two refused calls must leave the
  // interface able to take the correct count afterwards.
  EXPECT_FALSE(mi.Init(2));
  EXPECT_FALSE(mi.Init(0));
  ASSERT_TRUE(mi.Init(1));
  // Boards count from 1, so 0 and 2 lie just outside the range and 15 far outside. A refused
  // choice leaves the active board at 0, the value before any choice.
  for (int board : {0, 2, 15}) {
    SCOPED_TRACE(board);
    EXPECT_FALSE(mi.SetActiveBoard(board));
    EXPECT_EQ(mi.GetActiveBoard(), 0);
  }
  EXPECT_TRUE(mi.SetActiveBoard(1));
  EXPECT_EQ(mi.GetCodecType(), 2);
  EXPECT_TRUE(mi.SetCodecType(0));  // a DigiSuite LE plays MJPEG whatever is asked
  EXPECT_EQ(mi.GetCodecType(), 2);
}

TEST_F(MatroxInterfaceTest, WithoutAPlayerEveryCallAnswersItsFixedResult) {
  // Replaces the connector name that SetUp wrote, before Initialize looks at it, so that no known
  // card is found and no player is made.
  SetHklmString("SOFTWARE\\MOVIE2\\Backplane0\\Connector0", "Name", "Something else");
  CMatroxInterface mi;
  mi.Initialize();
  EXPECT_FALSE(mi.DigiSuiteLEPresent());
  EXPECT_FALSE(mi.Init());
  struct Case {
    const char* name;
    bool result, expected;
  };
  // The calls run from top to bottom while the array is being built, before the first comparison.
  // Each one therefore sees whatever state the calls above it left behind.
  const Case cases[] = {
      {"Load", mi.Load(File("none.avi"), 0, 1, 1, 0, 10, 0, 0, 0), false},  // the file check still runs
      {"Load filler", mi.Load("", 0, 0, 0, 0, 10, 0, 0, 0), true},
      {"AddFiller", mi.AddFiller(30), false},
      {"SwitchNextClip", mi.SwitchNextClip(), false},
      {"KillOldClips", mi.KillOldClips(), true},
      {"RemoveLastClip", mi.RemoveLastClip(), true},
      {"ClearVideoSwitcher", mi.ClearVideoSwitcher(), false},
      {"Play", mi.Play(0, 0, 0, 0), false},
      {"Stop", mi.Stop(), false},
      {"Seek", mi.Seek(5), true},
      {"NextFrame", mi.NextFrame(), false},
      {"Rewind", mi.Rewind(), false},
      {"FastFwd", mi.FastFwd(), false},
      {"IsPlaying", mi.IsPlaying(), false},
      {"EnableScrubbing", mi.EnableScrubbing(true), false},
      {"DisableScrubbing", mi.DisableScrubbing(), true},
      {"ShowBlack", mi.ShowBlack(true), false},
      {"Jog", mi.Jog(3), false},
      {"HardwareFound", mi.HardwareFound(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(mi.ClipDuration(0), -1);
  EXPECT_EQ(mi.FileDuration("x.avi"), 0);
  EXPECT_EQ(mi.GetScrubPosition(), 0);
  EXPECT_EQ(mi.GetCodecType(), -1);
  // Even the refused Load of none.avi in the table leaves no error text to be read here.
  EXPECT_EQ(mi.GetLastError(), "");
}

TEST_F(MatroxInterfaceTest, LoadFillsInTheOutPointAndDropsAudioOfAShortenedClip) {
  ASSERT_TRUE(testing::WriteMjpeg(File("long.avi"), 250));
  ASSERT_TRUE(testing::WriteWav(File("long.A1.wav"), 250));
  ASSERT_TRUE(testing::WriteWav(File("long.A2.wav"), 250));
  CMatroxInterface mi;
  Ready(mi);
  EXPECT_EQ(mi.FileDuration(File("long.avi")), 250);
  // The out point of the file, and with it a duration that keeps the sound.
  ASSERT_TRUE(mi.Load(File("long.avi"), 0, 1, 1, 50, uint32_t(-1), 0, 0, 0, 0)) << mi.GetLastError();
  // In point 50 and the file's 250 frames give a duration of 200, which equals out minus in, so
  // the sound stays. Frames count from 0, which makes 249 the last one.
  EXPECT_EQ(Player(mi)->VideoTrack().back().in, 50u);
  EXPECT_EQ(Player(mi)->VideoTrack().back().out, 249u);  // the player keeps the last frame inside the file
  EXPECT_FALSE(Player(mi)->LeftAudioTrack().back().file.empty());
  // A duration other than out - in plays silent.
  ASSERT_TRUE(mi.Load(File("long.avi"), 0, 1, 1, 0, 200, 100, 0, 0, 0));
  // Out minus in is 200 - 0 = 200, but the duration asked for is 100. The clip still loads, with
  // both audio entries left without a file.
  EXPECT_TRUE(Player(mi)->LeftAudioTrack().back().file.empty());
  EXPECT_TRUE(Player(mi)->RightAudioTrack().back().file.empty());
  ASSERT_TRUE(mi.Load("", 0, 1, 1, 0, 30, 30, 0, 0, 0));  // filler: no check, no audio, no video
  EXPECT_EQ(Player(mi)->VideoTrack().back().filler, 1);
  EXPECT_EQ(mi.GetAVIFormat(), 0);  // the setting is made on first use
}

TEST_F(MatroxInterfaceTest, TheClipCheckNamesEachFaultOfTheClipAndItsCompanions) {
  ASSERT_TRUE(testing::WriteMjpeg(File("good.avi"), 10));
  ASSERT_TRUE(testing::WriteMjpeg(File("left.avi"), 10));
  // The A1 companion is the left channel and A2 the right. Either letter case is found:
  // long.A1.wav in the test above, left.a1.wav here.
  ASSERT_TRUE(testing::WriteWav(File("left.a1.wav"), 10));
  ASSERT_TRUE(testing::WriteMjpeg(File("right.avi"), 10));
  ASSERT_TRUE(testing::WriteWav(File("right.A2.wav"), 10));
  ASSERT_TRUE(testing::WriteMjpeg(File("stereo.avi"), 10));
  // The last argument asks for two channels. Both companions exist, so the check gets past the
  // missing-channel texts and reports each file as not mono, one per line.
  ASSERT_TRUE(testing::WriteWav(File("stereo.a1.wav"), 10, 2));
  ASSERT_TRUE(testing::WriteWav(File("stereo.a2.wav"), 10, 2));
  ASSERT_TRUE(testing::WriteMjpeg(File("both.avi"), 10));
  ASSERT_TRUE(testing::WriteWav(File("both.a1.wav"), 10));
  ASSERT_TRUE(testing::WriteWav(File("both.a2.wav"), 10));
  ASSERT_TRUE(testing::WriteWav(File("sound.wav"), 10));
  // A folder exists on disk under a clip's name, yet it has to be reported as not found just like
  // a missing file.
  fs::create_directories(File("folder.avi"));
  CMatroxInterface mi;
  Ready(mi);
  const std::string prefix = "Internal Clip Player - ";
  // The table pairs each file with the text expected after the common prefix; an empty text means
  // that no error, and no prefix either, is reported. The wave file has no video, so its codec
  // name is blank in the message.
  struct Case {
    std::string file;
    bool ok;
    std::string text;
  } cases[] = {
      {"good.avi", true, ""},
      {"both.avi", true, ""},
      {"missing.avi", false, File("missing.avi") + " - file not found"},
      {"folder.avi", false, File("folder.avi") + " - file not found"},
      {"left.avi", false, "Missing RIGHT audio channel."},
      {"right.avi", false, "Missing LEFT audio channel."},
      {"stereo.avi", false, "Left audio file is not mono.\r\nRight audio file is not mono."},
      {"sound.wav", false,
       "Video codec is incompatible!\n\nFile \"" + File("sound.wav") + "\" has codec type of \nHardware is set to MJPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(mi.VerifyFileInfo(File(c.file)), c.ok);
    EXPECT_EQ(mi.GetLastError(), c.text.empty() ? "" : prefix + c.text);
    EXPECT_EQ(mi.GetLastError(), "");  // read once, the text is gone
  }
  // Load makes the same check as VerifyFileInfo and leaves the same text, so a clip with one
  // companion missing never reaches the queue.
  EXPECT_FALSE(mi.Load(File("left.avi"), 0, 1, 1, 0, 0, 0, 0, 0));
  EXPECT_EQ(mi.GetLastError(), prefix + "Missing RIGHT audio channel.");
}

TEST_F(MatroxInterfaceTest, TransportFollowsTheQueueAndScrubMode) {
  ASSERT_TRUE(testing::WriteMjpeg(File("a.avi"), 40));
  ASSERT_TRUE(testing::WriteMjpeg(File("b.avi"), 40));
  CMatroxInterface mi;
  Ready(mi);
  ASSERT_TRUE(mi.Load(File("a.avi"), 0, 1, 1, 0, 0, 0, 0, 0));
  EXPECT_FALSE(mi.ClearPrevClips());  // stopped: nothing removed
  EXPECT_TRUE(mi.Seek(12));
  EXPECT_EQ(mi.GetTimeCode(), 12);  // outside scrub mode, the position last sought
  EXPECT_FALSE(mi.FastFwd());       // and fast forward does not rewind it
  EXPECT_EQ(mi.GetTimeCode(), 12);
  EXPECT_FALSE(mi.Rewind());
  ASSERT_TRUE(mi.Play(0, 0, 0, 0)) << mi.GetLastError();
  EXPECT_TRUE(mi.IsPlaying());
  ASSERT_TRUE(mi.Load(File("b.avi"), 0, 1, 1, 0, 0, 0, 0, 0));
  // A clip loaded during playback is counted as queued. The next Play then moves on to it instead
  // of starting afresh, which takes the counter from 1 back to 0.
  EXPECT_EQ(mi.Player(1)->m_queuedWhilePlaying, 1);
  EXPECT_TRUE(mi.Play(0, 0, 0, 0));  // playing: skips to the clip queued
  EXPECT_EQ(mi.Player(1)->m_queuedWhilePlaying, 0);
  EXPECT_TRUE(mi.Stop());
  ASSERT_TRUE(mi.EnableScrubbing(true));
  EXPECT_TRUE(mi.IsScrubbing());
  EXPECT_GT(mi.GetCutlistDuration(), 0);
  // While scrubbing, the switcher cannot be cleared. FastFwd, which returned false outside scrub
  // mode above, returns true in it below.
  EXPECT_FALSE(mi.ClearVideoSwitcher());
  EXPECT_TRUE(mi.SeekScrub(20));
  EXPECT_TRUE(mi.FastFwd());
  EXPECT_TRUE(mi.DisableScrubbing());
  EXPECT_FALSE(mi.IsScrubbing());
  mi.ReleaseFG();
  // ReleaseFG takes the players away, so a pointer obtained from Player must not be used past that
  // call.
  EXPECT_EQ(mi.Player(1), nullptr);
}

TEST_F(MatroxInterfaceTest, StartUpPlaysTheFillerAndReportsAFirstPlayThatFails) {
  {
    // The inner block ends the first interface before failures are armed, so the second one starts
    // up alone and the failures cannot touch the first.
    CMatroxInterface mi;
    EXPECT_TRUE(mi.Init()) << mi.GetLastError();
    EXPECT_TRUE(m_prompt.Asked().empty());
    EXPECT_EQ(mi.GetActiveBoard(), 1);
    mi.ReleaseFG();
  }
  // No scrub source and no switching: the filler loads but cannot play.
  Emulator::Get().FailAddFilter("Video Source");
  Emulator::Get().FailQueryInterface(mtx::IID_IMultiFileSwitch);
  CMatroxInterface mi;
  EXPECT_FALSE(mi.Init());
  const auto asked = m_prompt.Asked();
  ASSERT_EQ(asked.size(), 1u);
  // rfind with start position 0 can match at the beginning alone, so this is a prefix test. The
  // cause that follows the prefix is left open and printed if the test fails.
  EXPECT_EQ(asked[0].text.rfind("Initial Clip Play failed\nInternal Clip Player - ", 0), 0u) << asked[0].text;
  mi.ReleaseFG();
}

TEST_F(MatroxInterfaceTest, ADigiServerCardSetGetsItsOwnPlayerAndItsBlackOnTheSdtiBoard) {
  SetHklmString("SOFTWARE\\MOVIE2\\Backplane0\\Connector0", "Name", "DigiServer");
  SetHklmString("Software\\Matrox\\Emulation", "CardSets", "DigiServer");
  // The emulator keeps its requests from one test to the next. Without this call the indexes 0 and
  // 1 used below could refer to an earlier test's requests.
  Emulator::Get().ClearSdtiRequests();
  CMatroxInterface mi;
  ASSERT_TRUE(mi.Init()) << mi.GetLastError();
  EXPECT_TRUE(mi.ServerPresent());
  EXPECT_EQ(mi.GetNumberOfServersInCardset(), 1);
  ASSERT_NE(dynamic_cast<CDigiServerKore*>(mi.Player(1)), nullptr);
  EXPECT_EQ(mi.GetCodecType(), 0);
  const auto names = Emulator::Get().Filters();
  EXPECT_NE(std::find(names.begin(), names.end(), "Audio 1"), names.end());
  // Start-up's scrub pass switches the SDTI output to black and back.
  const auto requests = Emulator::Get().SdtiRequests();
  ASSERT_GE(requests.size(), 2u);
  // The selector is a little-endian word at byte 8. Black sends 0x0; playback sends 0x800, stored
  // as 00 08 00 00, so its set bit shows up in byte 9.
  EXPECT_EQ(requests[0].input.at(8), 0);
  EXPECT_EQ(requests[1].input.at(9), 0x08);

  ASSERT_TRUE(testing::WriteClip(m_folder / "a.avi", 20, 0, AV_CODEC_ID_MPEG2VIDEO));  // the card's codec
  ASSERT_TRUE(mi.Load(File("a.avi"), 0, 1, 1, 0, 0, 0, 0, 0)) << mi.GetLastError();
  // Drops the frames of the start-up filler, so that the last frame read below stems from this
  // clip.
  Emulator::Get().ClearFrames();
  ASSERT_TRUE(mi.Play(0, 0, 0, 0)) << mi.GetLastError();
  // Each step is followed by a wait until the emulator is idle, so the frame list is not read
  // while a frame is still under way.
  for (int i = 0; i < 5; ++i) {
    Emulator::Get().Step(1);
    ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  }
  EXPECT_EQ(Emulator::Get().Frames().back().video, File("a.avi"));
  mi.ReleaseFG();
}

TEST(ClipFileInfo, CompanionNamesReplaceTheLastSuffix) {
  EXPECT_EQ(CClipFileInfo::GetCompanionName("/no/such/clip.avi", "matte.avi"), "/no/such/clip.matte.avi");
  // The dot in the folder name must not be taken for the start of a suffix: a file without one
  // simply gets the new suffix appended.
  EXPECT_EQ(CClipFileInfo::GetCompanionName("/no/such.dir/clip", "wav"), "/no/such.dir/clip.wav");
  EXPECT_FALSE(CClipFileInfo::Exists(""));
}

}  // namespace
}  // namespace tolvex

namespace tolvex {
namespace {

TEST_F(MatroxInterfaceTest, TheSdtiSwitchSendsOneConnectionRequestToTheBoardsDevice) {
  // Two card sets are installed, and the SDTI device belongs to board 1. Board 0 has none and
  // board 5 does not exist, which gives the two failing cases.
  SetHklmString("Software\\Matrox\\Emulation", "CardSets", "DigiSuite LE;DigiServer");
  Emulator::Get().ClearSdtiRequests();
  struct Case {
    int board;
    bool black;
    uint32_t selector;  // sent; none when the board has no SDTI device
    std::string error;
  } cases[] = {
      {1, true, 0x0, ""},
      {1, false, 0x800, ""},
      {0, false, 0, "Internal DigiServer ShowBlack Error\n\nSet Playback Connection Failed"},
      {5, true, 0, "Internal DigiServer ShowBlack Error\n\nSet Black Connection Failed"},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    CSdtiOutputSwitch output;
    // The switch is asked to change even after Open has failed, because the expected text names
    // the connection that was requested, black or playback.
    EXPECT_EQ(output.Open(c.board), c.error.empty());
    if (c.black) output.SetBlack();
    else output.SetPlayback();
    EXPECT_EQ(output.GetError(), c.error);
    output.Close();
    const auto requests = Emulator::Get().SdtiRequests();
    // Requests pile up over the cases, so a failing case is proved by an unchanged total and a
    // working one by a total that is exactly one higher.
    if (!c.error.empty()) {
      EXPECT_EQ(requests.size(), sent);
      continue;
    }
    ASSERT_EQ(requests.size(), ++sent);
    const auto& r = requests.back();
    EXPECT_EQ(r.board, c.board);
    EXPECT_EQ(r.code, 0x830021C0u);
    ASSERT_EQ(r.input.size(), 488u);
    // Puts a word together from its bytes, lowest first, so the result does not depend on the byte
    // order of the machine: 00 08 00 00 gives 0x800.
    auto word = [&r](size_t at) {
      return uint32_t(r.input[at]) | uint32_t(r.input[at + 1]) << 8 | uint32_t(r.input[at + 2]) << 16 |
             uint32_t(r.input[at + 3]) << 24;
    };
    EXPECT_EQ(word(4), 1u);
    EXPECT_EQ(word(8), c.selector);
    EXPECT_EQ(word(248), 0x2010u);
    EXPECT_EQ(word(252), 0x2983800u);
    // The two loops cover bytes 16 to 247 and 256 to 487, around the words checked above. Bytes 0
    // to 3 and 12 to 15 are not checked.
    for (size_t at = 16; at < 248; ++at) EXPECT_EQ(r.input[at], 0) << at;
    for (size_t at = 256; at < 488; ++at) EXPECT_EQ(r.input[at], 0) << at;
  }
}

}  // namespace
}  // namespace tolvex
