/*
 * Drives a CMainFrame without a real window: a fake host records what the frame puts on it, a
 * config folder supplies its paths, and a scripted prompt collects the questions it asks. Most
 * tests build a created frame with MakeFrame, replace single callbacks in the struct that
 * Services() returns, call the frame, then read the host, the captured locals or the profile. The
 * profile is also the path from one frame to the next: what a destroyed frame wrote is what a
 * later one starts with.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/MainFrame.h"
#include "app/tests/TestSupport.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// An output stream does not create folders, so the parents are made first; without them the write
// would fail silently and the lookup tests would miss their files.
void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// The frame is handed the address of m_host, so it must not outlive the fixture; a frame held in a
// test's body is gone before TearDown runs.
class MainFrameTest : public ::testing::Test {
protected:
  void SetUp() override { SetPrompt(&m_prompt); }
  // The prompt is registered by address and m_prompt dies with the fixture, so the registration is
  // cleared first.
  void TearDown() override { SetPrompt(nullptr); }
  std::unique_ptr<CMainFrame> MakeFrame() {
    // The second argument is the root under which drive paths are looked up: C:\pics\b.tga is
    // found as files/c/pics/b.tga, with the drive letter as a lower-case folder.
    auto frame = std::make_unique<CMainFrame>(m_folder.Path().string(), m_folder.Path() / "files");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return the frame.
    EXPECT_TRUE(frame->OnCreate(&m_host, false));
    return frame;
  }
  std::string Images() const { return (m_folder.Path() / "Images").string(); }

  testing::ConfigFolder m_folder;
  testing::FakeFrameHost m_host;
  ScriptedPrompt m_prompt;
};

TEST(FileNameNumberTest, TheBaseNameMustBeWhollyDigits) {
  struct Case {
    const char* path;
    int number;
  };
  // Both slashes and the drive colon end the folder part, and a dot inside a folder name is no
  // extension. Digits are read as decimal despite leading zeros: 00000042 gives 42. An empty path
  // gives -1 but an empty base name before an extension gives 0, and 99999999999 does not fit an
  // int, so it gives -1.
  const Case cases[] = {
      {"C:\\Kesto\\Messages\\00001234.kst", 1234}, {"/srv/kesto/messages/00001234.kst", 1234},
      {"00000007", 7},                              {"C:\\Kesto\\Messages\\abc.kst", -1},
      {"C:\\Kesto\\12a4.kst", -1},                  {"", -1},
      {"C:\\Kesto\\.kst", 0},                       {"C:\\dir.5\\00000042.kst", 42},
      {"C:\\Kesto\\99999999999.kst", -1},           {"D:12.kst", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFileNameNumber(c.path), c.number) << c.path;
}

TEST_F(MainFrameTest, FindAssetFileLooksInTheTypeFolderAndFallsBackOnTheName) {
  auto frame = MakeFrame();
  Touch(m_folder.Path() / "Images" / "a.tga");
  Touch(m_folder.Path() / "Images" / "sub" / "c.tga");
  Touch(m_folder.Path() / "files" / "c" / "pics" / "b.tga");
  // Nothing is created under Elsewhere, so this absolute path can be found only by falling back on
  // its name, a.tga, in Images.
  const std::string native = (m_folder.Path() / "Elsewhere" / "a.tga").string();
  struct Case {
    std::string path;
    bool found;
    std::string result;
  };
  // A hit by name rewrites the path to the file in Images, a drive path found under the files root
  // keeps its drive form, and a miss leaves the path as it was passed.
  const Case cases[] = {
      {"a.tga", true, Images() + "/a.tga"},
      {"sub\\c.tga", true, Images() + "/sub/c.tga"},
      {"missing.tga", false, "missing.tga"},
      // A bare name is looked up only in the folder: no second try by name.
      {"sub\\a.tga", false, "sub\\a.tga"},
      {"C:\\pics\\b.tga", true, "C:\\pics\\b.tga"},
      {"c/pics/b.tga", true, "c:/pics/b.tga"},
      {"C:\\pics\\a.tga", true, Images() + "/a.tga"},
      {"\\\\server\\share\\a.tga", true, Images() + "/a.tga"},
      {native, true, Images() + "/a.tga"},
      {"C:\\pics\\none.tga", false, "C:\\pics\\none.tga"},
  };
  for (const Case& c : cases) {
    // FindAssetFile changes its argument in place, so each case passes a copy and checks it
    // afterwards.
    std::string path = c.path;
    EXPECT_EQ(frame->FindAssetFile(path, "IMAGES"), c.found) << c.path;
    EXPECT_EQ(path, c.result) << c.path;
  }
}

TEST_F(MainFrameTest, AMissingAssetFolderIsReportedAndOnlyMessagesKeepIt) {
  auto frame = MakeFrame();
  fs::create_directories(m_folder.Path() / "Movies");
  EXPECT_EQ(frame->GetAssetDirectory("MOVIES"), (m_folder.Path() / "Movies").string());
  EXPECT_TRUE(m_host.statusTexts.empty());
  EXPECT_EQ(frame->GetMessagesDirectory(), (m_folder.Path() / "Messages").string());
  EXPECT_EQ(m_host.statusTexts.back(), "Cannot access MESSAGES directory " + (m_folder.Path() / "Messages").string());
  // A missing folder other than the messages one is replaced by the current directory, while the
  // status text still names the configured folder.
  EXPECT_EQ(frame->GetAssetDirectory("IMAGES"), fs::current_path().string());
  EXPECT_EQ(m_host.statusTexts.back(), "Cannot access IMAGES directory " + Images());
  EXPECT_EQ(frame->GetImagesDirectory(), Images());  // no check there

  std::string reset;
  // Only the change of the messages folder is passed on through this callback; the EFFECTS change
  // before it must leave the string empty.
  frame->Services().resetMessagePath = [&](const std::string& folder) { reset = folder; };
  EXPECT_TRUE(frame->SetAssetDirectory("EFFECTS", "/fx"));
  EXPECT_TRUE(reset.empty());
  EXPECT_TRUE(frame->SetAssetDirectory("MESSAGES", "/msgs"));
  EXPECT_EQ(reset, "/msgs");
  EXPECT_FALSE(frame->SetAssetDirectory("NO SUCH TYPE", "/x"));
}

TEST_F(MainFrameTest, AccessorsWithoutPreferencesAnswerTheirDefaults) {
  auto frame = MakeFrame();
  int notified = 0;
  frame->Services().notifyTimeWindows = [&] { ++notified; };
  frame->DropPreferences();
  struct Case {
    const char* name;
    int value, expected;
  };
  // The values are taken while the table is built, after the preferences were dropped. The setter
  // in the last row answers 0 then, although its getter answers 2.
  const Case cases[] = {
      {"AutoplayOnRead", frame->GetAutoplayOnRead(), 0},  {"TarqPreloadFrames", frame->GetTarqPreloadFrames(), 2},
      {"PauseRelease", frame->GetPauseRelease(), 1},      {"KeyReleasesGpiPause", frame->GetKeyReleasesGpiPause(), 0},
      {"AutoIncrement", frame->GetAutoIncrementOnSave(), 1}, {"TabSpacing", frame->GetGlobalTabSpacing(), 100},
      {"AnimationSave", frame->GetAnimationSaveOption(), 1}, {"MovieDialog", frame->GetMovieDialogOption(), 0},
      {"ObelLock", frame->GetObelLock(2), 0},            {"NumberpadEntry", frame->GetNumberpadEntry(), 0},
      {"SetTarq", frame->SetTarqPreloadFrames(7), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
  EXPECT_FLOAT_EQ(frame->GetFramesPerSecond(), 29.97f);
  EXPECT_DOUBLE_EQ(frame->GetPixelAspect(), 1.0);
  frame->SetFramesPerSecond(25.0f);
  // With preferences the same call notifies once; without them there is nothing to change and no
  // notification.
  EXPECT_EQ(notified, 0);
}

TEST_F(MainFrameTest, SettersKeepTheirRules) {
  auto frame = MakeFrame();
  int notified = 0;
  bool loop = true;
  // A negative mode means that the channel has none of its own, so the default set below, 3, is
  // the answer until this becomes 0.
  int channelMode = -1;
  frame->Services().notifyTimeWindows = [&] { ++notified; };
  frame->Services().setChannelLoopMode = [&](bool on) { loop = on; };
  frame->Services().channelImportAspectMode = [&] { return channelMode; };
  // A count of 1 is not taken: both the answer and the value read back are 2, while 9 passes
  // unchanged.
  EXPECT_EQ(frame->SetTarqPreloadFrames(1), 2);
  EXPECT_EQ(frame->GetTarqPreloadFrames(), 2);
  EXPECT_EQ(frame->SetTarqPreloadFrames(9), 9);
  // A zero rate is ignored: the old rate stays and the time windows are not told.
  frame->SetFramesPerSecond(0.0f);
  EXPECT_FLOAT_EQ(frame->GetFramesPerSecond(), 29.97f);
  EXPECT_EQ(notified, 0);
  frame->SetFramesPerSecond(25.0f);
  EXPECT_FLOAT_EQ(frame->GetFramesPerSecond(), 25.0f);
  EXPECT_EQ(notified, 1);
  // Only the low byte is kept: 0x1FF becomes 0xFF, and 0x102 below becomes 2.
  frame->SetExportAllTransitions(0x1FF);
  EXPECT_EQ(frame->GetExportAllTransitions(), 0xFF);
  frame->SetMovieDialogOption(0x102);
  EXPECT_EQ(frame->GetMovieDialogOption(), 2);
  frame->SetPreviewMode(1);
  EXPECT_TRUE(loop);
  frame->SetPreviewMode(0);
  EXPECT_FALSE(loop);
  EXPECT_EQ(frame->GetObelLock(5), 0);
  frame->SetGraphicsImportAspectDefault(3);
  EXPECT_EQ(frame->GetGraphicsImportAspectMode(), 3);
  channelMode = 0;  // the channel's own mode wins, 0 included
  EXPECT_EQ(frame->GetGraphicsImportAspectMode(), 0);

  bool templateBar = false;
  frame->Services().templateBarVisible = [&] { return templateBar; };
  // Import options are held separately for a visible and a hidden template bar. The 5 is stored
  // while it is hidden, the visible side still reads 0 and takes 7, and hiding the bar again
  // brings back the 5.
  frame->SetImportOption(1, 5);
  templateBar = true;
  EXPECT_EQ(frame->GetImportOption(1), 0);
  frame->SetImportOption(1, 7);
  EXPECT_EQ(frame->GetImportOption(1), 7);
  templateBar = false;
  EXPECT_EQ(frame->GetImportOption(1), 5);
}

class RecordingPlaylist : public TimecodeReceiver {
public:
  std::vector<Timecode> received;
  void OnTimecode(const Timecode& t) override { received.push_back(t); }
};

TEST_F(MainFrameTest, TimerTwelveHundredFeedsPlaylistsAndTheBoardSheet) {
  auto frame = MakeFrame();
  // ASSERT, since the next line indexes the first timer.
  ASSERT_EQ(m_host.timers.size(), 1u);
  EXPECT_EQ(m_host.timers[0], std::make_pair(kTimecodeTimerId, kTimecodeTimerPeriodMs));
  EXPECT_EQ(m_host.splashTexts, std::vector<std::string>{"Initializing toolbars..."});
  int boardReads = 0;
  frame->SetTimecodeBoardPresent(true);
  frame->Services().readTimecodeBoard = [&]() -> std::optional<Timecode> {
    ++boardReads;
    return Timecode{1, 2, 3, 4};
  };
  frame->OnTimer(kTimecodeTimerId);
  EXPECT_EQ(boardReads, 0) << "no listener, no timecode";

  RecordingPlaylist first, second;
  std::vector<std::string> sheet;
  frame->AddPlaylistView(&first);
  frame->AddPlaylistView(&second);
  frame->SetBoardConfigSheet([&](const std::string& text) { sheet.push_back(text); });
  // Another timer's id must not feed the listeners.
  frame->OnTimer(1201);
  EXPECT_TRUE(first.received.empty());
  frame->OnTimer(kTimecodeTimerId);
  // Two playlists and the sheet share one reading, so they cannot show different timecodes for the
  // same tick.
  EXPECT_EQ(boardReads, 1) << "taken once per tick";
  ASSERT_EQ(first.received.size(), 1u);
  EXPECT_EQ(first.received[0], (Timecode{1, 2, 3, 4}));
  EXPECT_EQ(second.received.size(), 1u);
  EXPECT_EQ(sheet, std::vector<std::string>{"01:02:03:04"});

  // Without a board: the time of day, frames from the milliseconds.
  frame->SetTimecodeBoardPresent(false);
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 2 January 2026, 13:14:15 local time.
  local.tm_year = 126, local.tm_mon = 0, local.tm_mday = 2, local.tm_hour = 13, local.tm_min = 14, local.tm_sec = 15;
  // A negative value lets mktime work out daylight saving itself, so the hour holds in any time
  // zone.
  local.tm_isdst = -1;
  auto at = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(500);
  frame->Services().now = [&] { return at; };
  frame->RemovePlaylistView(&second);
  frame->OnTimer(kTimecodeTimerId);
  // Half a second at 29.97 frames is 14.985, and the expected frame is 14: the fraction is cut,
  // not rounded up to 15.
  EXPECT_EQ(first.received.back(), (Timecode{13, 14, 15, 14}));
  EXPECT_EQ(second.received.size(), 1u);
  EXPECT_EQ(sheet.back(), "13:14:15:14");
}

TEST_F(MainFrameTest, ShowingOnceAndDestructionWriteWhatTheNextStartReads) {
  {
    auto frame = MakeFrame();
    EXPECT_EQ(m_host.model, frame.get());
    EXPECT_TRUE(frame->OnShowWindow());
    EXPECT_FALSE(frame->OnShowWindow());
    EXPECT_EQ(m_host.title, "Kesto");
    EXPECT_TRUE(frame->IsInsertMode());
    EXPECT_EQ(frame->ClipCues()[7].number, -1);
    frame->SetPlayoutMode(true);
    frame->SetBrowseUrls(std::vector<std::string>{"http://a", "http://b"});
    frame->OnDestroy();
    EXPECT_TRUE(frame->IsDestroyed());
    EXPECT_EQ(m_host.killed, std::vector<int>{kTimecodeTimerId});
    EXPECT_EQ(m_host.model, nullptr);
  }
  EXPECT_EQ(GetProfileString(kPlayoutSection, "PlayOut", ""), "true");
  EXPECT_EQ(GetProfileInt(kBrowseToolbarSection, "Count", 0), 2);
  // The URL keys count from zero, so with a Count of 2 the last one is URL1.
  EXPECT_EQ(GetProfileString(kBrowseToolbarSection, "URL1", ""), "http://b");
  // The next frame starts in the playout mode it reads, and keeps it.
  {
    auto frame = MakeFrame();
    EXPECT_TRUE(frame->IsPlayoutMode());
  }
  EXPECT_EQ(GetProfileString(kPlayoutSection, "PlayOut", ""), "true");
  // Changed between two frames, so the next one has to carry the value it read and not one left
  // over from the frame before.
  WriteProfileString(kPlayoutSection, "PlayOut", "false");
  { auto frame = MakeFrame(); }
  EXPECT_EQ(GetProfileString(kPlayoutSection, "PlayOut", ""), "false");
}

TEST_F(MainFrameTest, ACreationWhoseTimerFailsFails) {
  // Built directly, because MakeFrame expects creation to succeed.
  CMainFrame frame(m_folder.Path().string());
  m_host.refuseTimer = true;
  EXPECT_FALSE(frame.OnCreate(&m_host, false));
}

TEST_F(MainFrameTest, TheRenderModeCheckWarnsOnlyForAChangeToModeZeroOrFour) {
  auto frame = MakeFrame();
  struct Case {
    int newMode, oldMode;
    std::optional<bool> extension;
    const char* caption;  // null: nothing shown
  };
  // A missing extension gives the "Not supported" caption for mode 3 as well as mode 0. With the
  // extension present, mode 4 brings the speed warning, but only when the mode changes: 4 to 4 is
  // silent. With no answer about the extension nothing is shown, even for mode 4.
  const Case cases[] = {
      {4, 1, true, "Rendering Mode: Check speed"}, {0, 1, false, "Rendering Mode: Not supported"},
      {3, 1, false, "Rendering Mode: Not supported"}, {3, 0, true, nullptr}, {4, 4, true, nullptr},
      {2, 0, true, nullptr}, {4, 1, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh prompt for each case, so that the count of questions covers that case alone.
    ScriptedPrompt prompt;
    SetPrompt(&prompt);
    frame->Services().canvasHasBlendFuncSeparate = [&] { return c.extension; };
    frame->CheckRenderModeSupport(c.newMode, c.oldMode);
    if (c.caption == nullptr) {
      EXPECT_TRUE(prompt.Asked().empty()) << c.newMode << "/" << c.oldMode;
    } else {
      ASSERT_EQ(prompt.Asked().size(), 1u) << c.newMode << "/" << c.oldMode;
      EXPECT_EQ(prompt.Asked()[0].caption, c.caption);
    }
  }
  // The prompts of the loop are gone by now, so the fixture's own is registered again.
  SetPrompt(&m_prompt);
}

}  // namespace
}  // namespace kesto
