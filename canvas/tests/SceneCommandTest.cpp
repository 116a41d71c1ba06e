// The canvas commands on the whole scene or its message file: the delete of the current message file
// over a folder of the test, the mirror of the animation in time, the clip control panel's insert with
// its node names, and the bounded stop of a worker thread.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "canvas/tests/CanvasEditFixture.h"
#include "canvas/CanvasContextMenus.h"
#include "document/RecordHost.h"
#include "document/UndoList.h"
#include "platform/Prompt.h"
#include "platform/Worker.h"

namespace kesto::canvas_testing {
namespace {

namespace fs = std::filesystem;

// The document asks its record host where messages are kept. Answering with the test's folder
// keeps the deletes inside it; other asset types get an empty path.
class FolderRecordHost : public IRecordHost {
public:
  std::string GetAssetDirectory(const std::string& type) const override { return type == "MESSAGES" ? folder : ""; }
  std::string folder;
};

class SceneCommandTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    macros.recording = true;
    folder = fs::path(::testing::TempDir()) / ("scene-commands-" + std::to_string(::getpid()));
    // Leftovers of an earlier run under the same process id are removed, so each test starts with
    // an empty folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    records.folder = folder.string();
    document->SetRecordHost(&records);
    SetPrompt(&prompt);
  }
  // The prompt and the record host are members handed out as plain pointers, so they are taken
  // back before they are destroyed. TearDown also runs after a failed SetUp, hence the check of
  // document.
  void TearDown() override {
    SetPrompt(nullptr);
    if (document) document->SetRecordHost(nullptr);
    fs::remove_all(folder);
    CanvasEditFixture::TearDown();
  }
  bool Run(UINT id) { return view->OnCmdMsg(id, CN_COMMAND, nullptr); }
  // This also makes the number the document's current message, which is the one
  // DeleteCurrentMessage acts on.
  fs::path MessageFile(int32_t number) {
    document->SetMessageNumberValue(number);
    return fs::path(document->GetCurrentMessagePath());
  }
  // macros.selection must exist when this is called. The result is a reference, so a test can
  // clear the lines between its cases.
  std::vector<std::string>& Lines() { return macros.selection->lines; }

  fs::path folder;
  FolderRecordHost records;
  ScriptedPrompt prompt;
};

TEST_F(SceneCommandTest, DeletingTheMessageFileAsksByThePreferenceAndReportsEveryOutcome) {
  const std::string deleteLine = "ActiveCanvas.Selection.Execute(\"DeleteMessage\")\r\n";
  // A null status means that nothing is shown and the colour is not checked. The preference also
  // covers a missing file: with it on the user gets one message box, with it off only the coloured
  // status.
  struct Case {
    const char* name;
    bool confirm;
    bool exists;
    int answer;
    bool deleted;
    size_t questions;
    const char* status;
    COLORREF colour;
  } cases[] = {
      {"confirmed", true, true, IDOK, true, 1, "Deleted 00000012 in ", CMfcglView::kDeletedColour},
      {"cancelled", true, true, IDCANCEL, false, 1, nullptr, 0},
      {"without confirming", false, true, IDOK, true, 0, "Deleted 00000012 in ", CMfcglView::kDeletedColour},
      {"missing, confirm on", true, false, IDOK, false, 1, "Cannot Delete 00000012 in ", CMfcglView::kCannotDeleteColour},
      {"missing, confirm off", false, false, IDOK, false, 0, "Cannot Delete 00000012 in ",
       CMfcglView::kCannotDeleteColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh prompt for each case makes Asked() hold only that case's questions.
    ScriptedPrompt prompt;
    SetPrompt(&prompt);
    host.colouredStatus.clear();
    Lines().clear();
    output.preferences[CMfcglView::kConfirmOnErasePreference] = c.confirm ? 1 : 0;
    const fs::path file = MessageFile(12);
    if (c.exists) std::ofstream(file) << "message";
    // The entry is set to 0 so that the 1 expected below must come from the delete. It is expected
    // for each outcome, even a cancelled one.
    document->SetRestartNumberEntry(0);
    prompt.Answer(c.answer);
    EXPECT_EQ(view->DeleteCurrentMessage(), c.deleted);
    EXPECT_EQ(fs::exists(file), c.exists && !c.deleted);
    EXPECT_EQ(document->GetRestartNumberEntry(), 1) << "the next digit starts a new number";
    const std::vector<ScriptedPrompt::Question> asked = prompt.Asked();
    ASSERT_EQ(asked.size(), c.questions);
    if (c.questions == 1 && c.exists) {
      EXPECT_EQ(asked[0].caption, "Confirm Delete - 12");
      // Searching backwards from position 0 tests for a prefix. The text after "Modified: " is a
      // time that varies, so only the size is checked behind it: the word "message" has 7 bytes.
      EXPECT_EQ(asked[0].text.rfind("Delete Message?\n" + file.string() + "\nModified: ", 0), 0u) << asked[0].text;
      EXPECT_NE(asked[0].text.find(", Size: 7 bytes"), std::string::npos);
    } else if (c.questions == 1) {
      EXPECT_EQ(asked[0].caption, CMfcglView::kCannotDeleteTitle);
    }
    if (!c.status) {
      EXPECT_TRUE(host.colouredStatus.empty());
    } else {
      ASSERT_EQ(host.colouredStatus.size(), 1u);
      EXPECT_EQ(host.colouredStatus[0].first, c.status + folder.string());
      EXPECT_EQ(host.colouredStatus[0].second, c.colour);
    }
    // The macro line is recorded only when the file is really gone, so a replayed macro does not
    // contain attempts that failed.
    EXPECT_EQ(Lines(), c.deleted ? std::vector<std::string>{deleteLine} : std::vector<std::string>{});
    // A cancelled case leaves its file behind; removing a file that is already gone is no error.
    fs::remove(file);
  }
}

TEST_F(SceneCommandTest, TheDeleteLeavesAFolderOfTheMessagesNameAlone) {
  output.preferences[CMfcglView::kConfirmOnErasePreference] = 0;
  const fs::path file = MessageFile(7);
  // A folder takes the place of the message file, with something in it. Confirming is off, so the
  // refusal comes from the delete itself and not from an answer.
  fs::create_directories(file / "kept");
  EXPECT_FALSE(view->DeleteCurrentMessage());
  EXPECT_TRUE(fs::exists(file / "kept"));
  ASSERT_EQ(host.colouredStatus.size(), 1u);
  EXPECT_EQ(host.colouredStatus[0].second, CMfcglView::kCannotDeleteColour);
}

// A frame f moves to last - f, and the ends of a span change places. With last 100, the span 10 to
// 20 becomes 80 to 90, and a span centred on 50 stays where it is.
TEST_F(SceneCommandTest, ReverseAnimationMirrorsSpansAndKeysInTime) {
  CNode* whole = AddSquare("Whole", 0.0, 0.0);
  // This node fixes the scene's last frame at 100, the value the mirror is taken from.
  whole->SetOutFrame(100, false, false);
  CNode* part = AddSquare("Part", 0.2, 0.0);
  part->SetInFrame(10, false);
  part->SetOutFrame(20, false, false);
  part->SetKey(XPosition, 10, 1.0, ModeDefault, true);
  part->SetKey(XPosition, 20, 2.0, ModeDefault, true);
  CNode* symmetric = AddSquare("Symmetric", -0.2, 0.0);
  symmetric->SetInFrame(40, false);
  symmetric->SetOutFrame(60, false, false);
  ASSERT_EQ(graph->GetLastOutFrame(), 100);

  ASSERT_TRUE(Run(33124));
  EXPECT_EQ(whole->GetInFrame(), 0);
  EXPECT_EQ(whole->GetOutFrame(), 100);
  EXPECT_EQ(part->GetInFrame(), 80);
  EXPECT_EQ(part->GetOutFrame(), 90);
  // The keys keep their values and only change frames: 2.0 moves from 20 to 80 and 1.0 from 10 to
  // 90.
  EXPECT_DOUBLE_EQ(Value(part, XPosition, 80), 2.0);
  EXPECT_DOUBLE_EQ(Value(part, XPosition, 90), 1.0);
  EXPECT_EQ(symmetric->GetInFrame(), 40);
  EXPECT_EQ(symmetric->GetOutFrame(), 60);
  EXPECT_TRUE(hints.Has(kHintTracksReplaced));
  EXPECT_EQ(Lines(), std::vector<std::string>{"ActiveCanvas.Selection.Execute(\"Reverse Animation\")\r\n"});
}

TEST_F(SceneCommandTest, ClipsAreNamedByTheirFileOrByTheScenesClipCount) {
  // The rows depend on their order, since video and audio clips share one count: 1, 2, 3. A clip
  // named by its .ccf file does not use up a number, and a folder ending in .ccf does not make its
  // contents such a clip.
  struct Case {
    std::string file;
    bool audio;
    const char* name;
  } cases[] = {{"C:\\Clips\\Intro\\Intro.ccf", false, "Intro"},
               {"C:\\Clips\\Spot.avi", false, "Video Clip 1"},
               {"", true, "Audio Clip 2"},
               {"C:\\Clips.ccf\\Spot.avi", false, "Video Clip 3"}};
  for (const Case& c : cases) EXPECT_EQ(CMfcglView::ClipNodeName(c.file, c.audio, *graph), c.name) << c.file;
}

TEST_F(SceneCommandTest, AClipGoesInAtTheChannelsFrameAsOneUndoStep) {
  CMfcglView::ClipInsert info;
  info.file = "C:\\Clips\\Spot.avi";
  info.length = 50;
  // The element is handed over as a unique_ptr, so the caller has nothing to free when the insert
  // is refused.
  EXPECT_EQ(view->InsertClipFromClipData(std::make_unique<PickSquare>(0.1, 0.1), info), nullptr)
      << "a record without a device adds nothing";
  EXPECT_EQ(graph->GetNodeCount(), 0u);

  info.hasDevice = true;
  // The clip starts at the channel's current frame and ends its length later: 30 + 50 = 80.
  memory->SetCurrentFrame(30, false);
  CNode* node = view->InsertClipFromClipData(std::make_unique<PickSquare>(0.1, 0.1), info);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetName(), "Video Clip 1");
  EXPECT_EQ(view->GetCurrentNodePtr(), node);
  EXPECT_EQ(node->GetInFrame(), 30);
  EXPECT_EQ(node->GetOutFrame(), 80);
  EXPECT_EQ(graph->GetNodeCount(), 1u);
  ASSERT_TRUE(document->GetUndoList()->CanUndo());
  // One Undo must empty the scene again, so the insert may not leave a second entry for its span
  // or name.
  document->GetUndoList()->Undo();
  EXPECT_EQ(graph->GetNodeCount(), 0u);
}

class KeyboardMenuHost : public ICanvasMenuHost {
public:
  bool SwitchToEnglishKeyboard(bool on) override {
    switches.push_back(on);
    return true;
  }
  std::vector<bool> switches;
};

TEST_F(SceneCommandTest, TakingTheFocusGivesTheRememberedKeyboardLayoutBack) {
  KeyboardMenuHost menus;
  // The menu host is a global pointer to a local object, so it is reset before the test returns.
  canvas::SetMenuHost(&menus);
  view->OnSetFocus();
  canvas::SetMenuHost(nullptr);
  EXPECT_EQ(menus.switches, std::vector<bool>{false});
}

TEST(StopThreadAndWaitTest, AnEndedThreadStopsAtOnceAndOneThatIgnoresTheRequestKeepsRunning) {
  EXPECT_FALSE(StopThreadAndWait(nullptr, nullptr, 10, false));

  // A manual-reset event stays signalled once set, so the zero-length waits below can look at it
  // without changing it.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE ended = CreateWorkerThread([] { return DWORD(0); }, false);
  ASSERT_EQ(WaitForSingleObject(ended, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(StopThreadAndWait(ended, stop, 10'000, false));
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT) << "an ended thread is not signalled";
  CloseHandle(ended);

  // This one waits only for its own release, never for the stop event.
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE stubborn = CreateWorkerThread([release] { return WaitForSingleObject(release, INFINITE); }, false);
  // The second pass asks for termination, and the outcome must be the same: false after 30 ms,
  // with the thread still running.
  for (bool terminate : {false, true}) {
    SCOPED_TRACE(terminate);
    EXPECT_FALSE(StopThreadAndWait(stubborn, stop, 30, terminate));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(stubborn, &code));
    // GetExitCodeThread gives STILL_ACTIVE for a thread that has not ended.
    EXPECT_EQ(code, STILL_ACTIVE) << "the thread is never killed";
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0) << "it was asked to stop";
    EXPECT_EQ(GetThreadPriority(stubborn), THREAD_PRIORITY_NORMAL);
  }
  // The thread waits on this event's handle, so it is released and waited for before the handles
  // are closed.
  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(stubborn, INFINITE), WAIT_OBJECT_0);
  CloseHandle(stubborn);
  CloseHandle(release);
  CloseHandle(stop);
}

}  // namespace
}  // namespace kesto::canvas_testing
