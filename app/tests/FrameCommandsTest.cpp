// The main frame's command table: relays to the canvas, playout mode behind its password, the canvas size
// with the safe-title scaling, Stop, the update rules, and the user profiles' export and import.

#include <gtest/gtest.h>


#include <fstream>
#include <string>
#include <vector>

#include "app/ShellDialogs.h"
#include "app/tests/MessageFakes.h"
#include "platform/CommandTarget.h"
#include "platform/Profile.h"

namespace kesto::testing {
namespace {

// Sends commands the way the running program does, from the router through the hub to the frame,
// which is the only target in the chain. The services count calls or note their arguments, and the
// tests compare those with what reached the fake canvas.
class FrameCommandsTest : public HubFrameTest {
protected:
  void SetUp() override {
    HubFrameTest::SetUp();
    router.SetChain([this] { return std::vector<CCmdTarget*>{frame.get()}; });
    router.Listen(hub);
    FrameCommandServices& s = frame->Commands();
    // There are three answers: no value for Cancel, true for a match and false for a wrong
    // password. The stored text is a hash, so the typed password is checked against it by
    // PasswordMatchesHash, not compared directly.
    s.askPassword = [this](const std::string& stored) -> std::optional<bool> {
      ++passwordAsks;
      if (!typedPassword) return std::nullopt;
      return PasswordMatchesHash(stored, *typedPassword);
    };
    s.showError = [this](const std::string& text) { errors.push_back(text); };
    s.setPlayoutButton = [this](bool on) { buttonStates.push_back(on); };
    s.saveWindowLayout = [this] { ++layoutSaves; };
  }
  // As a menu item or accelerator sends it: WM_COMMAND through the hub.
  void Run(UINT id) {
    ASSERT_TRUE(router.Post(id));
    hub.PumpMessages();
  }

  CommandRouter router;
  std::optional<std::string> typedPassword;
  int passwordAsks = 0, layoutSaves = 0;
  std::vector<std::string> errors;
  std::vector<bool> buttonStates;
};

TEST_F(FrameCommandsTest, RelaysPostTheCommandToTheCanvasAndActivateItsFrame) {
  canvasOpen = true;
  Run(1659);   // relay R1
  Run(40052);  // the toolbar's id of 1544
  Run(32872);  // relay R2 (Group)
  // 40052 arrives as 1544, while the other two keep their ids. Each relay also activates the
  // canvas frame once.
  EXPECT_EQ(canvas.posted, (std::vector<int>{1659, 1544, 32872}));
  EXPECT_EQ(canvas.activations, 3);

  canvasOpen = false;
  Run(32872);
  Run(1659);
  // With the canvas closed the commands are dropped, not kept for later, so the count stays at 3.
  EXPECT_EQ(canvas.posted.size(), 3u);
}

// Both the command and its toolbar id reach the canvas as 1543. The post happens whether or not a
// playlist is being read; only the activation depends on it.
TEST_F(FrameCommandsTest, TheTransferDuringAPlaylistReadLeavesTheCanvasFrameInactive) {
  canvasOpen = true;
  bool reading = true;
  frame->Messages().playlistReadInProgress = [&] { return reading; };
  Run(1543);
  Run(40053);
  EXPECT_EQ(canvas.posted, (std::vector<int>{1543, 1543}));
  EXPECT_EQ(canvas.activations, 0);
  reading = false;
  Run(1543);
  EXPECT_EQ(canvas.activations, 1);
}

TEST_F(FrameCommandsTest, RelayTwoIgnoresACallThatIsNotAWmCommand) {
  canvasOpen = true;
  int swapsCleared = 0;
  frame->Commands().clearOutputSwapped = [&] { ++swapsCleared; };
  // A direct call of the handler, outside any routed message.
  EXPECT_TRUE(frame->OnCmdMsg(32773, CN_COMMAND, nullptr));
  // A routed message of another kind.
  Message other{0x0100, 32773, 0, {}};
  {
    CurrentMessageScope scope(&other);
    frame->OnCmdMsg(32773, CN_COMMAND, nullptr);
  }
  EXPECT_TRUE(canvas.posted.empty());
  EXPECT_EQ(swapsCleared, 0);
  Run(32773);
  EXPECT_EQ(canvas.posted, std::vector<int>{32773});
  EXPECT_EQ(swapsCleared, 1);
}

// Each round enters playout mode, which asks nothing, and then tries to leave it by the same
// command. A missing password and an empty one both let the operator out unasked; a wrong one
// reports an error, while Cancel stays in the mode silently.
TEST_F(FrameCommandsTest, LeavingPlayoutModeAsksForTheStoredPasswordOnly) {
  struct Case {
    const char* stored;                 // nullptr: no value at all
    std::optional<std::string> typed;  // none: Cancel
    bool stillOn;
    bool asked;
    bool invalid;
  };
  const Case cases[] = {
      {nullptr, std::nullopt, false, false, false},
      {"", std::nullopt, false, false, false},
      {"secret", std::string("secret"), false, true, false},
      {"secret", std::string("wrong"), true, true, true},
      {"secret", std::nullopt, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // Removes what the round before stored, so that the first case really has no value and no case
    // inherits a password.
    RegDeleteTree(HKEY_LOCAL_MACHINE, SectionPath(kPasswordSection));
    if (c.stored) {
      ASSERT_TRUE(StorePassword(c.stored));
    }
    typedPassword = c.typed;
    passwordAsks = 0;
    errors.clear();
    Run(40048);  // entering: no question
    ASSERT_TRUE(frame->IsPlayoutMode());
    EXPECT_EQ(passwordAsks, 0);
    Run(40048);
    EXPECT_EQ(frame->IsPlayoutMode(), c.stillOn);
    EXPECT_EQ(passwordAsks, c.asked ? 1 : 0);
    EXPECT_EQ(errors, c.invalid ? std::vector<std::string>{"Invalid Password"} : std::vector<std::string>{});
    if (c.invalid) {
      // The operator's click has already released the button, so after a wrong password it must be
      // pushed in again to match the mode.
      EXPECT_TRUE(buttonStates.back());
    }
    // The wrong and the cancelled case are still in playout mode here, and the next round's first
    // Run must enter it, not leave it.
    frame->SetPlayoutMode(false);
  }
  // One save for each of the five rounds, whether or not leaving worked. If the three successful
  // exits by command saved as well, the count would be 8.
  EXPECT_EQ(layoutSaves, 5);
}

// The bars' state is noted on entering and used on leaving. With only bar 0 visible at the start,
// both end up hidden, so a mixed state is not restored. Leaving works without a question because
// no password is stored here.
TEST_F(FrameCommandsTest, PlayoutModeHidesTheToolsAndShowsThemAgainOnlyWhenBothWereVisible) {
  bool visible[2] = {true, true};
  frame->Commands().isBarVisible = [&](int bar) { return visible[bar]; };
  frame->Commands().showBar = [&](int bar, bool show) { visible[bar] = show; };
  Run(40048);
  EXPECT_FALSE(visible[0] || visible[1]);
  Run(40048);
  EXPECT_TRUE(visible[0] && visible[1]);
  visible[1] = false;
  Run(40048);
  Run(40048);
  EXPECT_FALSE(visible[0] || visible[1]);
}

TEST_F(FrameCommandsTest, ACanvasSizeChangeScalesTheSafeTitleRectangle) {
  frame->ApplyCanvasSize(SIZE{720, 486}, true);
  // Set after the first size, because a size change scales the rectangle that is current at that
  // moment.
  frame->SetSafeTitle({72, 48.6, 648, 437.4});
  int rasterResets = 0;
  // Installed after the first size was applied, so only later changes are counted.
  frame->Commands().resetCanvasRaster = [&] { ++rasterResets; };
  frame->ApplyCanvasSize(SIZE{1920, 1080}, false);
  const std::array<double, 4> rect = frame->GetSafeTitle();
  // Entries 0 and 2 scale with the width, 1920 / 720 = 2.6667, and entries 1 and 3 with the
  // height, 1080 / 486 = 2.2222. So 72 becomes 192, 648 becomes 1728, 48.6 becomes 108 and 437.4
  // becomes 972. The larger values get a wider tolerance because the factors are rounded.
  EXPECT_NEAR(rect[0], 72 * 2.6667, 0.01);
  EXPECT_NEAR(rect[2], 648 * 2.6667, 0.05);
  EXPECT_NEAR(rect[1], 48.6 * 2.2222, 0.01);
  EXPECT_NEAR(rect[3], 437.4 * 2.2222, 0.05);
  EXPECT_EQ(frame->GetPreferences()->GetInt("VIDEORES CX"), 1920);
  EXPECT_EQ(frame->GetPreferences()->GetInt("VIDEORES CY"), 1080);
  // The same size again without force changes nothing.
  frame->ApplyCanvasSize(SIZE{1920, 1080}, false);
  // One reset for two calls: the repeated size stops before the raster and before a second scaling
  // of the rectangle.
  EXPECT_EQ(rasterResets, 1);
  EXPECT_EQ(frame->GetSafeTitle(), rect);
}

TEST_F(FrameCommandsTest, StopWhileAPlaylistRunsStopsThePlaylistAndLeavesTheCanvasAlone) {
  canvasOpen = true;
  bool running = true;
  int playlistStops = 0, audioStops = 0, escapes = 0;
  FrameCommandServices& s = frame->Commands();
  s.stopChannelOutput = [](int) -> std::optional<bool> { return true; };
  s.isPlaylistRunning = [&] { return running; };
  s.stopPlaylist = [&] { ++playlistStops; };
  s.stopAudioClip = [&] { ++audioStops; };
  // Canvas playing and canvas focus are both true from the start, so the empty post list below
  // shows that a running playlist takes precedence over them.
  s.canvasChannelPlaying = [] { return true; };
  s.canvasHasFocus = [] { return true; };
  s.sendCanvasEscape = [&] { ++escapes; };
  EXPECT_TRUE(frame->StopChannel(0));
  EXPECT_EQ(playlistStops, 1);
  EXPECT_EQ(audioStops, 0);
  EXPECT_TRUE(canvas.posted.empty());

  running = false;
  Run(1030);
  EXPECT_EQ(audioStops, 1);
  // Without a playlist, Stop ends the audio clip and then depends on the canvas: a playing channel
  // gets command 32909, an idle one that has the focus gets an Escape.
  EXPECT_EQ(canvas.posted, std::vector<int>{32909});
  s.canvasChannelPlaying = [] { return false; };
  Run(1030);
  EXPECT_EQ(escapes, 1);
}

TEST_F(FrameCommandsTest, ModesAndTheirUpdateRules) {
  // Builds a fresh CCmdUI for each query, so no check or enable state carries over, and also
  // requires that some target in the chain answered.
  auto update = [&](UINT id) {
    CCmdUI c{id};
    EXPECT_TRUE(router.Update(&c)) << id;
    return c;
  };
  canvasOpen = false;
  EXPECT_FALSE(update(32876).enabled);
  canvasOpen = true;
  EXPECT_EQ(update(32876).check, 1);
  // Object mode and 32876 exclude each other, so switching one on clears the other's check.
  Run(32948);
  EXPECT_TRUE(frame->IsObjectMode());
  EXPECT_EQ(update(32876).check, 0);
  EXPECT_EQ(update(32948).check, 1);
  Run(32930);
  EXPECT_EQ(frame->GetEditMode(), 2);
  EXPECT_EQ(frame->GetLastEditMode(), 2);
  EXPECT_EQ(update(32930).check, 1);
  EXPECT_EQ(update(32928).check, 0);
  Run(32863);
  EXPECT_EQ(update(32863).check, 1);
  Run(32863);
  EXPECT_EQ(update(32863).check, 0);

  // Rule A: the canvas decides where it answers, else enabled; without a canvas disabled.
  frame->Commands().canvasUpdate = [](CCmdUI* c) {
    // Returning false means the canvas has no opinion on this id, and the frame then enables the
    // item, as 2400 shows.
    if (c->id != 32870) return false;
    c->Enable(false);
    return true;
  };
  EXPECT_FALSE(update(32870).enabled);
  EXPECT_TRUE(update(2400).enabled);
  canvasOpen = false;
  EXPECT_FALSE(update(2400).enabled);

  // Rule B: outside server mode disabled; in it, enabled while the board panel exists.
  frame->Commands().boardPanelExists = [] { return true; };
  // The board panel exists already, so server mode alone is what keeps the item disabled.
  EXPECT_FALSE(update(1543).enabled);
  frame->SetServerMode(true);
  EXPECT_TRUE(update(40055).enabled);
  // An external-board channel: nobody answers, disabled.
  frame->Commands().currentChannelIsExternalBoard = [] { return true; };
  EXPECT_FALSE(update(40055).enabled);

  // The interactive-TV item leaves its menu without its engine.
  EXPECT_TRUE(update(33337).removed);
}

TEST_F(FrameCommandsTest, OverstrikeRecordsTheMacroLineAndShowsTheMode) {
  std::vector<std::string> panes;
  frame->Messages().setPaneText = [&](UINT pane, const std::string& text, int colour) {
    EXPECT_EQ(pane, 0u);
    EXPECT_EQ(colour, 0xC000);
    panes.push_back(text);
  };
  ASSERT_TRUE(frame->IsInsertMode());
  Run(32866);
  Run(32866);
  // The frame starts in insert mode, so the first command turns overstrike on and the second turns
  // it off again. Pane text and macro line must change together in that order.
  EXPECT_EQ(panes, (std::vector<std::string>{"Overstrike Mode Enabled", "Insert Mode Enabled"}));
  EXPECT_EQ(macroLines, (std::vector<std::string>{"Kesto.ActiveCanvas.OverstrikeEnabled True\r\n",
                                                  "Kesto.ActiveCanvas.OverstrikeEnabled False\r\n"}));
}

// The sheet's result decides: the outputs are erased only after it returns true, so opening and
// cancelling it takes nothing off air.
TEST_F(FrameCommandsTest, PreferencesCancelLeavesTheOutputsAlone) {
  int erases = 0;
  bool confirm = false;
  FrameCommandServices& s = frame->Commands();
  s.hasChannelManager = [] { return true; };
  s.eraseAllOutputs = [&] { ++erases; };
  s.runPreferenceSheet = [&] { return confirm; };
  Run(32897);
  EXPECT_EQ(erases, 0);
  confirm = true;
  Run(32897);
  EXPECT_EQ(erases, 1);
}

class UserProfileTest : public ::testing::Test {
protected:
  ConfigFolder config;
  std::string Path(const char* name) const { return (config.Path() / name).string(); }
};

TEST_F(UserProfileTest, AnExportedProfileImportsBackAndReloadsThePreferences) {
  CMainFrame frame(config.Path().string(), config.Path() / "files");
  ASSERT_TRUE(WriteProfileInt("Preference", "VIDEORES CX", 1280));
  ASSERT_TRUE(WriteProfileString("Custom", "Name", "first"));
  const std::string file = Path("profile.reg");
  // An empty section name exports the whole profile. The values are overwritten afterwards, so
  // finding the first ones again proves that the import wrote them.
  ASSERT_TRUE(CMainFrame::ExportRegistryToFile("", file));
  ASSERT_TRUE(WriteProfileInt("Preference", "VIDEORES CX", 1920));
  ASSERT_TRUE(WriteProfileString("Custom", "Name", "second"));
  // Plug-ins and automation clients hear that a profile was restored (event 10), and only then.
  std::vector<int> events;
  frame.Messages().fireEvent = [&](int event, int32_t) { events.push_back(event); };
  EXPECT_FALSE(frame.ImportUserProfile(Path("missing.reg")));
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(frame.ImportUserProfile(file));
  EXPECT_EQ(events, std::vector<int>{10});
  EXPECT_EQ(GetProfileString("Custom", "Name", ""), "first");
  // Reading the registry back is not enough: the frame's loaded preferences and the canvas size
  // derived from them must follow the import too.
  EXPECT_EQ(frame.GetPreferences()->GetInt("VIDEORES CX"), 1280);
  EXPECT_EQ(frame.GetCanvasSize().cx, 1280);

  // A section alone.
  const std::string section = Path("custom.reg");
  ASSERT_TRUE(CMainFrame::ExportRegistryToFile("Custom", section));
  std::ifstream in(section);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Custom]"), std::string::npos);
  EXPECT_EQ(text.find("Preference]"), std::string::npos);
}

// The first three files begin with a valid section that would change Name, and the fault comes
// later. Name staying "kept" therefore shows that the whole file is checked before anything is
// written. The faults are a key outside the program's own, another root key and a line that cannot
// be parsed; the last file's key merely starts with the program's key name, which a plain prefix
// comparison would accept.
TEST_F(UserProfileTest, AnImportWithAFaultAppliesNothing) {
  ASSERT_TRUE(WriteProfileString("Custom", "Name", "kept"));
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"outside.reg",
       "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Custom]\n\"Name\"=\"changed\"\n\n"
       "[HKEY_CURRENT_USER\\Software\\Other]\n\"Run\"=\"x\"\n\n"},
      {"machine.reg",
       "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Custom]\n\"Name\"=\"changed\"\n\n"
       "[HKEY_LOCAL_MACHINE\\Software\\Velmar\\Kesto\\Playout\\POCPswd]\n\"PSWD\"=\"\"\n\n"},
      {"broken.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Custom]\n\"Name\"=\"changed\"\nnot a line\n"},
      {"prefix.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velmar\\KestoOther]\n\"Name\"=\"x\"\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the import reads it.
    std::ofstream(Path(c.name)) << c.text;
    EXPECT_FALSE(CMainFrame::ImportRegistryFile(Path(c.name)));
    EXPECT_EQ(GetProfileString("Custom", "Name", ""), "kept");
  }
  // Name alone would not reveal a write under HKEY_LOCAL_MACHINE, so that section is checked by
  // itself.
  EXPECT_FALSE(ProfileSectionExists("Playout\\POCPswd", HKEY_LOCAL_MACHINE));
  EXPECT_FALSE(CMainFrame::ImportRegistryFile(Path("missing.reg")));
}

}  // namespace
}  // namespace kesto::testing
