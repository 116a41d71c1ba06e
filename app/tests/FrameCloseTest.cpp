// The main frame's close: refusals that leave the program running, the second close, the automated
// client, the automation UI's hidden close, a close that leaves a document open, the version record.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/FrameClose.h"
#include "app/NamedEvent.h"
#include "app/tests/TestSupport.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto::testing {
namespace {

// The services append a step to one list, so a test can check both what happened and in which
// order. The bool members choose what each service answers, and their start values describe a
// plain close that succeeds.
class FrameCloseTest : public ::testing::Test {
protected:
  void SetUp() override {
    CloseServices& s = closer.Services();
    s.modalSuppressorOn = [this] { return suppressor; };
    s.setModalSuppressor = [this](bool on) {
      suppressor = on;
      steps.push_back(on ? "suppressor on" : "suppressor off");
    };
    s.automationUI = [this] { return automationUI; };
    s.automatedClient = [this] { return automated; };
    s.hasDocument = [] { return true; };
    s.saveModified = [this] {
      steps.push_back("save prompt");
      // Closes again from inside the save prompt, as a second click would. The nested call has to
      // return before it reaches this prompt, or it would recurse without end.
      if (closeInPrompt) secondClose = closer.OnClose();
      return saveAgrees;
    };
    s.stopPlaylist = [this] { steps.push_back("playlist stop"); };
    s.fileDialogOpen = [this] { return fileDialog; };
    s.warn = [this](const std::string& text) { steps.push_back("warn " + text); };
    s.saveVersionRecord = [this] { steps.push_back("version record"); };
    s.closeFrame = [this] {
      steps.push_back("frame close");
      return frameCloses;
    };
    s.restartTimer = [this] { steps.push_back("timer 1200"); };
    s.closeAdvancedMode = [this] { steps.push_back("advanced close"); };
  }
  bool Did(const std::string& step) const { return std::find(steps.begin(), steps.end(), step) != steps.end(); }

  FrameCloser closer{CloseServices{}};
  std::vector<std::string> steps;
  bool suppressor = true;
  bool automationUI = false;
  bool automated = false;
  bool saveAgrees = true;
  bool fileDialog = false;
  bool frameCloses = true;
  bool closeInPrompt = false;
  // Starts as Closed, a value the nested call must not give, so the test can tell that it really
  // ran.
  CloseResult secondClose = CloseResult::Closed;
};

// Comparing the whole list fixes the order and also rules out extra steps: after a successful
// close the suppressor is not switched on again and no timer is restarted.
TEST_F(FrameCloseTest, FullCloseInOrder) {
  EXPECT_EQ(closer.OnClose(), CloseResult::Closed);
  const std::vector<std::string> expected = {"suppressor off", "save prompt", "playlist stop", "version record",
                                             "frame close"};
  EXPECT_EQ(steps, expected);
}

// The playlist is stopped although the close is then refused, so a refusal does not mean that
// nothing has changed. The second OnClose shows that the closing state was cleared.
TEST_F(FrameCloseTest, OpenFileDialogRefusesButThePlaylistStops) {
  fileDialog = true;
  EXPECT_EQ(closer.OnClose(), CloseResult::Refused);
  EXPECT_TRUE(Did("warn Please close the file selection dialog"));
  EXPECT_TRUE(Did("playlist stop"));
  EXPECT_FALSE(Did("frame close"));
  EXPECT_TRUE(suppressor) << "the suppressor is switched on again";
  EXPECT_FALSE(closer.IsClosing()) << "the operator can close later";
  fileDialog = false;
  EXPECT_EQ(closer.OnClose(), CloseResult::Closed);
}

TEST_F(FrameCloseTest, SecondCloseDuringThePromptDoesNothing) {
  closeInPrompt = true;
  EXPECT_EQ(closer.OnClose(), CloseResult::Closed);
  EXPECT_EQ(secondClose, CloseResult::AlreadyClosing);
  // The outer close carries on after the nested one was turned away, so the frame closes exactly
  // once.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "frame close"), 1);
}

// The save question comes before the playlist stop, so a cancel there leaves playout untouched and
// puts the suppressor back.
TEST_F(FrameCloseTest, CancelledSaveLeavesTheProgramRunning) {
  saveAgrees = false;
  EXPECT_EQ(closer.OnClose(), CloseResult::Refused);
  EXPECT_FALSE(Did("playlist stop"));
  EXPECT_FALSE(closer.IsClosing());
  EXPECT_TRUE(suppressor);
}

// The document is still there, so it is the automated client alone that skips the prompt and the
// version record.
TEST_F(FrameCloseTest, AutomatedClientIsNotAskedAndWritesNoRecord) {
  automated = true;
  EXPECT_EQ(closer.OnClose(), CloseResult::Closed);
  EXPECT_FALSE(Did("save prompt"));
  EXPECT_FALSE(Did("version record"));
  EXPECT_TRUE(Did("frame close"));
}

TEST_F(FrameCloseTest, AutomationUiHidesInstead) {
  automationUI = true;
  EXPECT_EQ(closer.OnClose(), CloseResult::AdvancedMode);
  EXPECT_TRUE(Did("advanced close"));
  EXPECT_FALSE(Did("frame close"));
}

// A frame close that reports false is undone like a refusal: the closing state is cleared and the
// suppressor is back on, so a later close can run in full.
TEST_F(FrameCloseTest, DocumentLeftOpenRestartsTheTimer) {
  frameCloses = false;
  EXPECT_EQ(closer.OnClose(), CloseResult::StillOpen);
  EXPECT_TRUE(Did("timer 1200"));
  EXPECT_FALSE(closer.IsClosing());
  EXPECT_TRUE(suppressor);
}

// Runs the same services twice, first answering Cancel and then No. Cancel returns false and
// leaves the frame visible; No hides it, stores the position and sets the client's event.
TEST(AdvancedCloseTest, CancelAndNoWithoutPbuffers) {
  ConfigFolder config;
  AdvancedCloseServices s;
  s.pbuffers = false;
  int answer = IDCANCEL;
  bool hidden = false, dialog = false;
  s.askSaveChanges = [&](const std::string& text) {
    EXPECT_EQ(text, "Save Changes?");
    return answer;
  };
  s.runDelayLoopDialog = [&] {
    dialog = true;
    return true;
  };
  s.hideFrame = [&] { hidden = true; };
  s.framePosition = [](int& x, int& y) {
    x = 40;
    y = 60;
  };
  // Starts true so that the false written for No can be seen.
  bool saveAnswer = true;
  EXPECT_FALSE(CloseAdvancedMode(s, saveAnswer));
  EXPECT_FALSE(hidden);
  answer = IDNO;
  CrossProcessEvent client;
  // The event is created under its name before the close runs, so that the close finds one to set.
  // The wait is limited to 1000 ms, so a missing signal fails the test and does not hang it.
  ASSERT_TRUE(client.Create("AdvancedModeEvent"));
  EXPECT_TRUE(CloseAdvancedMode(s, saveAnswer));
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(dialog);
  EXPECT_FALSE(saveAnswer);
  // The default of 0 differs from 40 and 60, so the check passes only if the position was written.
  EXPECT_EQ(GetProfileInt("CGPlugin", "AdvancedModeXPos", 0), 40);
  EXPECT_EQ(GetProfileInt("CGPlugin", "AdvancedModeYPos", 0), 60);
  EXPECT_TRUE(client.Wait(1000)) << "the client's event was set";
}

// ReadVersionRecord gets nothing from the caller, so writer and reader must agree on where each of
// the four fields is kept.
TEST(VersionRecordTest, WrittenAndReadBack) {
  ConfigFolder config;
  VersionRecord record{"Server Version 6.5", "Build 692", "99", "llvmpipe"};
  ASSERT_TRUE(WriteVersionRecord(record));
  const VersionRecord back = ReadVersionRecord();
  EXPECT_EQ(back.version, record.version);
  EXPECT_EQ(back.build, record.build);
  EXPECT_EQ(back.system, record.system);
  EXPECT_EQ(back.vga, record.vga);
}

}  // namespace
}  // namespace kesto::testing
