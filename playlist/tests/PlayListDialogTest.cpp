// The playlist window's model: the button states and the Take colour through Take, Play and Stop, the
// refused takes with their log texts, the playlist lock with the cached take and line moves, the take
// and air markers, the window's keys and the main frame's and automation's questions.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>

#include <unistd.h>

#include "platform/CommandTarget.h"
#include "platform/InputState.h"
#include "platform/MessageHub.h"
#include "platform/Registry.h"
#include "playlist/PlayListConfig.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListWaits.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

// A scripted main frame: its read and play, the current channel, message boxes, the log and the
// playlist lock queue.
class DialogHost : public testing::FakePlayListHost {
public:
  ReceiverId GetMainFrame() const override { return mainFrame; }
  bool PostChannelRead(std::unique_ptr<std::string> file, int32_t, HANDLE done) override {
    if (IPlayListWindow* window = FirstPlayListWindow()) window->cueState.store(1);
    std::lock_guard<std::mutex> lock(readLock);
    reads.push_back(*file);
    // A held read finishes when the test says so (the take meanwhile still runs).
    if (holdRead) heldRead = done;
    else SetEvent(done);
    return true;
  }
  size_t ReadCount() {
    std::lock_guard<std::mutex> lock(readLock);
    return reads.size();
  }
  void Reset() {
    mainFrame = 77;
    channelPlaying = messageBox = false;
    takePending = dismissed = 0;
    queue.clear();
    logs.clear();
  }
  bool PostChannelPlay(uint32_t, int32_t, HANDLE done, int32_t) override {
    const std::string played = reads.empty() ? std::string() : reads.back();
    plays.push_back(played);
    if (IPlayListWindow* window = FirstPlayListWindow()) window->cueState.store(0);
    // The play of that message lasts until Stop, as a scene waiting for its line's key wait does.
    if (played != holdPlayOf) SetEvent(done);
    return true;
  }
  bool IsCurrentChannelPlaying() const override { return channelPlaying; }
  void SetCurrentChannelTakePending() override { ++takePending; }
  bool IsShowingMessageBox() const override { return messageBox; }
  void DismissMessageBoxes() override { ++dismissed; }
  int32_t PlaylistLockHead() const override { return queue.empty() ? 0 : queue.front(); }
  void AcquirePlaylistLock(int32_t id) override {
    if (queue.empty() || queue.front() != id) queue.push_back(id);
  }
  void ReleasePlaylistLockHead() override {
    if (!queue.empty()) queue.pop_front();
  }
  bool HasGpiManager() const override { return gpiManager; }
  void AssignPlaylistGpi(int operation, int32_t number) override { assigned.push_back({operation, number}); }
  bool gpiManager = false;
  std::vector<std::pair<int, int32_t>> assigned;
  bool IsLogging() const override { return true; }
  void WriteLog(const std::string& text, const std::string& category, int level) override {
    logs.push_back(category + ":" + std::to_string(level) + ":" + text);
  }

  ReceiverId mainFrame = 77;
  std::mutex readLock;
  bool holdRead = false;
  std::string holdPlayOf;
  HANDLE heldRead = nullptr;
  bool channelPlaying = false;
  bool messageBox = false;
  int takePending = 0;
  int dismissed = 0;
  std::deque<int32_t> queue;
  std::vector<std::string> reads, plays, logs;
};

class RecordingView : public CPlayListDialog::View {
public:
  void Refresh() override { ++refreshes; }
  void FocusParentView() override { ++focus; }
  void ActivateFrame() override { ++activations; }
  bool RunConfiguration(CPlayListConfig& dialog) override {
    dialog.OnInitDialog();
    return configure ? configure(dialog) : false;
  }
  int refreshes = 0, focus = 0, activations = 0;
  std::function<bool(CPlayListConfig&)> configure;  // none: Cancel
};

struct DialogFixture : ::testing::Test {
  DialogFixture() : hub(QueueMessageHub::Mode::CallerPumps) {
    SetMessageHub(&hub);
    SetInputState(&keys);
    host.channels = {0, 1, 2};
    dialog = std::make_unique<CPlayListDialog>(hub);
    dialog->Grid().SetView(&view);
    dialog->SetView(&recorder);
    dialog->OnInitDialog();
    dialog->ResizeToFit(true);
    // The wait dialog runs modally on this thread: what is asked while it is up, then it closes.
    dialog->GetWaits()->runDialog = [this](CPlayListWaitDialog& wait) {
      shownKinds.push_back(wait.GetWait().kind);
      if (whileWaitShown) whileWaitShown();
      return CPlayListWaitDialog::kClosed;
    };
    host.logs.clear();
  }
  ~DialogFixture() override {
    dialog.reset();
    SetInputState(nullptr);
    SetMessageHub(nullptr);
  }
  CPlayListCtrl& Grid() { return dialog->Grid(); }
  void Line(int32_t row, const std::string& control, const std::string& file, const std::string& parameter = {}) {
    CPlayListLine* line = Grid().GetLineAt(row);
    line->SetField(plcol::kControl, control);
    line->SetField(plcol::kFileName, file);
    line->SetField(plcol::kParameter, parameter);
  }
  // Serves the hub until the run's executor has ended and reported it.
  void Finish() {
    ASSERT_NE(dialog->GetExecutor(), nullptr);
    while (!dialog->GetExecutor()->HasEnded()) {
      hub.PumpMessages();
      WaitForSingleObject(dialog->GetExecutor()->Thread(), 5);
    }
    hub.PumpMessages();
  }
  // Serves the hub until the run has shown a wait.
  void UntilWaitShown() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shownKinds.empty()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no wait came";
      hub.PumpMessages();
      ASSERT_NE(dialog->GetExecutor(), nullptr);
      ASSERT_FALSE(dialog->GetExecutor()->HasEnded()) << "the run ended without its wait";
      WaitForSingleObject(dialog->GetExecutor()->Thread(), 5);
    }
  }
  void Key(int key, bool shift = false) {
    keys.SetKeyDown(VK_SHIFT, shift);
    dialog->OnListKeyDown(key, 1, 0);
    keys.SetKeyDown(VK_SHIFT, false);
  }
  bool Logged(const std::string& text) const {
    return std::find(host.logs.begin(), host.logs.end(), "Playlist:1:" + text) != host.logs.end();
  }

  QueueMessageHub hub;
  FixedInputState keys;
  DialogHost host;
  testing::FakeGridView view;
  RecordingView recorder;
  std::unique_ptr<CPlayListDialog> dialog;
  std::vector<int32_t> shownKinds;
  std::function<void()> whileWaitShown;
};

TEST_F(DialogFixture, TheButtonsAndTheTakeColourFollowTakePlayAndStop) {
  EXPECT_EQ(FirstPlayListDialog(), dialog.get());
  EXPECT_EQ(ActivePlayListDialog(), dialog.get());
  EXPECT_EQ(dialog->ChannelChoices(), (std::vector<std::string>{"1", "2", ""}));
  EXPECT_EQ(Grid().GetLineCount(), kPlayListLineCount);
  EXPECT_TRUE(dialog->IsPlayEnabled() && dialog->IsTakeEnabled() && !dialog->IsStopEnabled());
  EXPECT_EQ(dialog->GetTakeFace(), 0xC0C0C0u);  // the button face until a colour is asked for
  Line(0, "Delay", "one", "00:00:00:00");
  Line(1, "Delay", "two", "00:00:00:00");
  Line(2, "End", "");

  ASSERT_TRUE(dialog->OnTake());
  EXPECT_TRUE(Logged("Execute Take"));
  EXPECT_FALSE(dialog->IsPlayEnabled() || dialog->IsTakeEnabled());
  EXPECT_TRUE(dialog->IsStopEnabled());
  EXPECT_EQ(host.queue, (std::deque<int32_t>{1}));  // the playlist holds its lock while the take runs
  Finish();
  EXPECT_EQ(host.reads, (std::vector<std::string>{"one"}));
  EXPECT_TRUE(dialog->IsPlayEnabled() && dialog->IsTakeEnabled() && !dialog->IsStopEnabled());
  EXPECT_EQ(dialog->GetTakeFace(), PlayListDisplayColour(2));  // cued: green
  EXPECT_TRUE(host.queue.empty());
  EXPECT_EQ(dialog->GetStatusText(), "Stopped");

  // The next take plays the cued line; the air marker goes to the line played.
  ASSERT_TRUE(dialog->OnTake());
  Finish();
  EXPECT_EQ(host.plays, (std::vector<std::string>{"one"}));
  EXPECT_EQ(dialog->GetDocumentAirLine(), 0);
  EXPECT_TRUE(dialog->AirMarker().visible);

  // Play runs until Stop (the second line waits for a key).
  Line(1, "Wait For Key", "two");
  dialog->SetTakeLineFromView(0 | (1u << 30));  // the view's take line, the cue forgotten
  host.holdPlayOf = "two";
  EXPECT_EQ(dialog->cueState.load(), 0);
  dialog->OnCommand(CPlayListDialog::kPlayButton);
  EXPECT_TRUE(dialog->IsStopEnabled());
  EXPECT_EQ(RunningPlayList(), dialog.get());
  UntilWaitShown();
  EXPECT_EQ(shownKinds, (std::vector<int32_t>{kWaitKey}));
  dialog->OnCommand(CPlayListDialog::kStopButton);
  EXPECT_EQ(RunningPlayList(), nullptr);
  EXPECT_TRUE(dialog->IsPlayEnabled() && dialog->IsTakeEnabled() && !dialog->IsStopEnabled());
  EXPECT_FALSE(dialog->GetWaits()->HasCurrentWait());
  Finish();
  EXPECT_FALSE(dialog->IsExecutorRunning());
  EXPECT_GT(recorder.focus, 0);
}

TEST_F(DialogFixture, RefusedTakesAreLoggedWithTheirCases) {
  struct Case {
    const char* text;
    void (*setup)(DialogHost&);
    int takePending, dismissed;
    std::deque<int32_t> queueAfter;
  };
  const Case cases[] = {
      {"Take ignored.  Case: No mainframe.", [](DialogHost& h) { h.mainFrame = 0; }, 0, 0, {}},
      {"Take ignored.  Case: Kesto is playing (not through playlist).", [](DialogHost& h) { h.channelPlaying = true; }, 1, 0, {}},
      {"Take ignored.  Case: Dismissing Message Box.", [](DialogHost& h) { h.messageBox = true; }, 0, 1, {}},
      {"Take received, will be cached.", [](DialogHost& h) { h.queue = {5}; }, 0, 0, {5, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host.Reset();
    c.setup(host);
    EXPECT_FALSE(dialog->OnTake());
    EXPECT_EQ(host.logs, (std::vector<std::string>{std::string("Playlist:1:") + c.text}));
    EXPECT_EQ(dialog->GetExecutor(), nullptr);
    EXPECT_EQ(host.takePending, c.takePending);
    EXPECT_EQ(host.dismissed, c.dismissed);
    // A refused take lets go of the lock it took; a cached one waits in the queue.
    EXPECT_EQ(host.queue, c.queueAfter);
    EXPECT_TRUE(dialog->IsTakeEnabled());
  }
  EXPECT_EQ(dialog->CachedRequestCount(), 1u);
}

TEST_F(DialogFixture, ATakeDuringARunIsRefusedAsUnfinishedOrLocked) {
  Line(0, "Delay", "one", "00:00:00:00");
  host.holdRead = true;
  ASSERT_TRUE(dialog->OnTake());
  while (host.ReadCount() == 0) {
    ASSERT_FALSE(dialog->GetExecutor()->HasEnded());
    WaitForSingleObject(dialog->GetExecutor()->Thread(), 5);
  }
  host.logs.clear();
  EXPECT_FALSE(dialog->OnTake());
  EXPECT_EQ(host.logs, (std::vector<std::string>{"Playlist:1:Take ignored.  Case: Previous take not finished."}));
  EXPECT_EQ(host.takePending, 1);
  host.logs.clear();
  host.queue = {5};  // another holder took the lock meanwhile
  EXPECT_FALSE(dialog->OnTake());
  EXPECT_EQ(host.logs, (std::vector<std::string>{"Playlist:1:Take ignored.  Case: Playlist locked because Kesto playlist is playing."}));
  EXPECT_EQ(dialog->CachedRequestCount(), 0u);
  SetEvent(host.heldRead);
  // 0x4B8 from a wait's Cancel stops as the Stop button does.
  hub.Send(dialog->GetReceiver(), plmsg::kStopPlayList, 0, 0);
  EXPECT_TRUE(dialog->IsTakeEnabled());
  Finish();
  EXPECT_EQ(host.queue, (std::deque<int32_t>{5}));  // the other holder keeps its lock
}

TEST_F(DialogFixture, ACachedTakeRunsWhenTheLockComesBackToThePlaylist) {
  Line(0, "Delay", "one", "00:00:00:00");
  host.queue = {9};
  EXPECT_FALSE(dialog->OnTake());
  hub.Send(dialog->GetReceiver(), plmsg::kLineUpDown, 1, 0);  // cached too, replacing the take (capacity 1)
  EXPECT_EQ(dialog->CachedRequestCount(), 1u);
  EXPECT_EQ(hub.Send(dialog->GetReceiver(), plmsg::kResolveCached, 0, 0), 0);  // the playlist has no lock yet
  dialog->cacheCapacity = 2;
  EXPECT_FALSE(dialog->OnTake());
  host.queue = {1};  // the holder let go; the playlist is next
  EXPECT_EQ(hub.Send(dialog->GetReceiver(), plmsg::kResolveCached, 0, 0), 1);
  EXPECT_EQ(dialog->CachedRequestCount(), 0u);
  EXPECT_NE(std::find(host.logs.begin(), host.logs.end(),
                      "unspecified:1:Resolving cached GPIs...  -cached GPI (5)-  -cached GPI (3)- "),
            host.logs.end());
  EXPECT_EQ(Grid().GetTakeLine(), 1);  // the line down ran first
  ASSERT_NE(dialog->GetExecutor(), nullptr);
  Finish();
  EXPECT_TRUE(host.queue.empty());
}

TEST_F(DialogFixture, LineUpAndDownFromTheGpiManagerMoveTheTakeLine) {
  EXPECT_EQ(hub.Send(dialog->GetReceiver(), plmsg::kLineUpDown, 1, 0), 0);
  EXPECT_EQ(hub.Send(dialog->GetReceiver(), plmsg::kLineUpDown, 1, 0), 0);
  EXPECT_EQ(Grid().GetTakeLine(), 2);
  EXPECT_EQ(hub.Send(dialog->GetReceiver(), plmsg::kLineUpDown, WPARAM(intptr_t(-1)), 1), 0);
  EXPECT_EQ(Grid().GetTakeLine(), 1);
  EXPECT_EQ(hub.Send(dialog->GetReceiver(), plmsg::kLineUpDown, 7, 0), 1);
  EXPECT_EQ(Grid().GetTakeLine(), 1);
  EXPECT_TRUE(host.queue.empty());
  // A take by WM_COMMAND 1027, as the GPI manager sends it.
  Line(1, "Delay", "clip", "00:00:00:00");
  hub.Send(dialog->GetReceiver(), plmsg::kCommand, CPlayListDialog::kTakeButton, 0);
  ASSERT_NE(dialog->GetExecutor(), nullptr);
  Finish();
  EXPECT_EQ(host.reads, (std::vector<std::string>{"clip"}));
}

TEST_F(DialogFixture, TheMarkersShowTheTakeAndAirLinesSideBySideOnOneLine) {
  const int32_t h = view.itemHeight;
  Grid().SetTakeLine(3);
  EXPECT_TRUE(dialog->TakeMarker().visible);
  EXPECT_EQ(dialog->TakeMarker().rect.top, 3 * h);
  EXPECT_EQ(dialog->TakeMarker().rect.left, 1);
  EXPECT_FALSE(dialog->AirMarker().visible);
  // The executor put the take line on air.
  hub.Send(dialog->GetReceiver(), plmsg::kPlaceMarkers, 1, 0);
  EXPECT_EQ(dialog->GetDocumentAirLine(), 3);
  ASSERT_TRUE(dialog->AirMarker().visible);
  EXPECT_EQ(dialog->AirMarker().rect.left, (h - 6) / 2);
  EXPECT_EQ(dialog->AirMarker().rect.right, h - 5);
  Grid().SetTakeLine(4);  // the grid's own report (wParam 0) keeps the air line
  EXPECT_EQ(dialog->GetWindowAirLine(), 3);
  EXPECT_EQ(dialog->AirMarker().rect.left, 1);
  EXPECT_EQ(dialog->AirMarker().rect.top, 3 * h);
  EXPECT_EQ(dialog->GetDocumentTakeLine(), 4);
  // A click in the marker column makes that row the take line.
  dialog->OnClickBeside(7);
  EXPECT_EQ(Grid().GetTakeLine(), 7);
}

TEST_F(DialogFixture, TheWindowsKeysMoveTheFocusToAndFromTheTakeLine) {
  Grid().SetTakeLine(12);
  Grid().SetTargetCell(40, 1);
  Grid().UpdateFocus();
  Key(plkey::kHome, true);
  int32_t row = -1;
  Grid().GetFocusCell(&row, nullptr);
  EXPECT_EQ(row, 12);
  Grid().SetTargetCell(30, 1);
  Grid().UpdateFocus();
  dialog->cueState.store(1);
  Key(plkey::kReturn, true);
  EXPECT_EQ(Grid().GetTakeLine(), 30);
  EXPECT_EQ(dialog->cueState.load(), 0);  // the Take colour was reset
  Key(plkey::kHome);  // without Shift the grid's Home
  Grid().GetFocusCell(&row, nullptr);
  EXPECT_EQ(row, 0);
  // An edit accelerator reaches the grid only when its command is enabled.
  Grid().GetLineAt(0)->SetField(plcol::kFileName, "keep");
  Grid().SetTargetCell(0, 5);
  Grid().UpdateFocus();
  EXPECT_TRUE(dialog->OnCommand(plcmd::kDelete));  // cell mode: Delete is disabled
  EXPECT_EQ(Grid().GetLineAt(0)->FieldText(plcol::kFileName), "keep");
  EXPECT_GT(recorder.activations, 0);
}

TEST_F(DialogFixture, TheMainFramesAndAutomationsQuestions) {
  struct Channel {
    const char* text;
    int32_t asked;
    bool answer;
  };
  for (const Channel& c : {Channel{"", 3, true}, Channel{"2", 2, true}, Channel{"2", 1, false}}) {
    SCOPED_TRACE(c.text);
    Grid().GetLineAt(0)->SetField(plcol::kChannel, c.text);
    dialog->cueState.store(1);
    EXPECT_EQ(dialog->IsTakeLineForChannel(c.asked), c.answer);
    EXPECT_EQ(dialog->cueState.load(), c.answer ? 0 : 1);
  }
  // Automation may change lines while the playlist is idle, and during a key wait lines other than
  // the take and air lines.
  EXPECT_TRUE(dialog->CanModifyLine(0, 5));
  EXPECT_FALSE(dialog->CanModifyLine(2, 5));
  Line(0, "Wait For Key", "one");
  dialog->UpdateTakeButton(true);
  host.holdPlayOf = "one";
  std::vector<bool> answers;
  int32_t take = -1;
  whileWaitShown = [&] {
    take = Grid().GetTakeLine();
    answers = {dialog->CanModifyLine(1, take + 5), dialog->CanModifyLine(1, take), dialog->CanModifyLine(1, -1),
               dialog->IsExecutorRunning()};
  };
  dialog->OnPlay();
  UntilWaitShown();
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false, true}));
  dialog->OnStop();
  Finish();
  // The modify lock holds off key waits while automation changes lines.
  EXPECT_FALSE(dialog->IsModifyLocked());
  SetEvent(dialog->GetModifyLockEvent());
  EXPECT_TRUE(dialog->IsModifyLocked());
  ResetEvent(dialog->GetModifyLockEvent());
}

TEST_F(DialogFixture, TheTakeKeyTakesOnTheActiveWindowOnly) {
  Line(0, "Delay", "one", "00:00:00:00");
  KeyEvent f5;
  f5.virtualKey = 0x74;
  f5.scanWord = 63;
  KeyEvent other = f5;
  other.scanWord = 64;
  EXPECT_FALSE(keys.SendKey(other));
  EXPECT_TRUE(keys.SendKey(f5));
  ASSERT_NE(dialog->GetExecutor(), nullptr);
  Finish();
  f5.down = false;
  keys.SendKey(f5);
  // Once the window has gone the key is no longer taken.
  dialog.reset();
  f5.down = true;
  EXPECT_FALSE(keys.SendKey(f5));
  EXPECT_EQ(ActivePlayListDialog(), nullptr);
}


// A settings folder of the test's own.
struct SettingsFolder {
  SettingsFolder() : path(std::filesystem::temp_directory_path() / ("kesto-playlist-prefs-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    Registry::SetFolder(path);
  }
  ~SettingsFolder() {
    Registry::SetFolder({});
    std::filesystem::remove_all(path);
  }
  std::filesystem::path path;
};

TEST_F(DialogFixture, AssignmentsAndPreferencesRoundTripAndReachTheGpiManager) {
  SettingsFolder settings;
  const std::string preference = std::string(kPlayListRegistryRoot) + "\\Preference";
  // A new key is written with the window's values.
  dialog->LoadSaveAssignments(false);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, preference, &key), LONG(ERROR_SUCCESS));
  DWORD value = 0;
  ASSERT_EQ(RegGetDword(key, "PLAYLIST TAKE GPI", &value), LONG(ERROR_SUCCESS));
  EXPECT_EQ(value, DWORD(-1));
  ASSERT_EQ(RegGetDword(key, "PLAYLIST TAKE KEY", &value), LONG(ERROR_SUCCESS));
  EXPECT_EQ(value, DWORD(63) << 16);
  RegCloseKey(key);

  dialog->takeGpi = 4;
  dialog->lineUpGpi = 64;
  dialog->lineDownGpi = 1;
  dialog->takeKey = 60;
  dialog->takeKeyCtrl = dialog->takeKeyShift = true;
  dialog->playlistFlags = 0xB;
  dialog->scrollOffset = 100;
  host.gpiManager = true;
  dialog->LoadSaveAssignments(true);
  EXPECT_EQ(host.assigned, (std::vector<std::pair<int, int32_t>>{{3, 4}, {5, 64}, {6, 1}}));
  dialog->takeGpi = dialog->lineUpGpi = dialog->lineDownGpi = -1;
  dialog->takeKey = 1;
  dialog->takeKeyCtrl = dialog->takeKeyShift = false;
  dialog->playlistFlags = dialog->scrollOffset = 0;
  dialog->LoadSaveAssignments(false);
  EXPECT_EQ(dialog->takeGpi, 4);
  EXPECT_EQ(dialog->lineUpGpi, 64);
  EXPECT_EQ(dialog->lineDownGpi, 1);
  EXPECT_EQ(dialog->takeKey, 60);
  EXPECT_TRUE(dialog->takeKeyCtrl);
  EXPECT_FALSE(dialog->takeKeyAlt);
  EXPECT_TRUE(dialog->takeKeyShift);
  EXPECT_EQ(dialog->playlistFlags, 0xB);
  EXPECT_EQ(dialog->scrollOffset, 100);

  // Values out of range keep what the window has.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, preference, &key), LONG(ERROR_SUCCESS));
  RegSetDword(key, "PLAYLIST TAKE GPI", 0);
  RegSetDword(key, "PLAYLIST LINE UP GPI", 65);
  RegSetDword(key, "PLAYLIST LINE DOWN GPI", DWORD(-1));
  RegSetDword(key, "PLAYLIST SCROLL OFFSET", 101);
  // A line default longer than its 255 characters is refused, not cut.
  RegSetString(key, "PLAYLIST CONTROL", std::string(256, 'x'));
  RegSetString(key, "PLAYLIST SPEED", std::string(255, '9'));
  RegCloseKey(key);
  dialog->takeGpi = dialog->lineUpGpi = dialog->lineDownGpi = -1;
  dialog->LineDefaults().control = "Delay";
  host.assigned.clear();
  host.logs.clear();
  dialog->LoadSaveAssignments(false);
  EXPECT_EQ(dialog->takeGpi, -1);
  EXPECT_EQ(dialog->lineUpGpi, -1);
  EXPECT_EQ(dialog->lineDownGpi, -1);
  EXPECT_EQ(dialog->scrollOffset, 100);
  EXPECT_TRUE(host.assigned.empty());  // none assigned: no GPI given to the manager
  EXPECT_EQ(dialog->LineDefaults().control, "Delay");
  EXPECT_EQ(dialog->LineDefaults().speed, std::string(255, '9'));
  EXPECT_TRUE(Logged("The playlist default \"PLAYLIST CONTROL\" is longer than 255 characters and is not used."));
}

TEST_F(DialogFixture, ConfigurationTakesItsValuesBackOnOkAndSavesThem) {
  SettingsFolder settings;
  dialog->takeGpi = 4;
  dialog->playlistFlags = 4 | 1;  // percent, cue clip
  dialog->scrollOffset = 50;
  dialog->LineDefaults().effect = "Cut";
  // Cancel changes nothing.
  dialog->OnCommand(CPlayListDialog::kConfigButton);
  EXPECT_EQ(dialog->takeGpi, 4);

  CPlayListConfig seen(0, 0, 0, 0);
  recorder.configure = [&](CPlayListConfig& config) {
    seen = config;
    config.gpiText = {"", "12", "13"};
    config.cueClip = false;
    config.OnUnitChosen(CPlayListConfig::kLines);
    config.OnOK(true, false, false);
    return true;
  };
  host.gpiManager = true;
  dialog->OnCommand(CPlayListDialog::kConfigButton);
  EXPECT_EQ(seen.gpi[CPlayListConfig::kTake], 4);
  EXPECT_TRUE(seen.cueClip);
  EXPECT_EQ(seen.scrollUnit, CPlayListConfig::kPercent);
  EXPECT_EQ(seen.defaults.effect, "Cut");
  EXPECT_EQ(dialog->takeGpi, -1) << "an empty choice is no GPI";
  EXPECT_EQ(dialog->lineUpGpi, 12);
  EXPECT_EQ(dialog->lineDownGpi, 13);
  EXPECT_TRUE(dialog->takeKeyCtrl);
  EXPECT_EQ(dialog->playlistFlags, 0);
  EXPECT_EQ(dialog->scrollOffset, 20);
  EXPECT_EQ(host.assigned, (std::vector<std::pair<int, int32_t>>{{5, 12}, {6, 13}}));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, std::string(kPlayListRegistryRoot) + "\\Preference", &key),
            LONG(ERROR_SUCCESS));
  DWORD value = 0;
  ASSERT_EQ(RegGetDword(key, "PLAYLIST LINE UP GPI", &value), LONG(ERROR_SUCCESS));
  EXPECT_EQ(value, 12u);
  ASSERT_EQ(RegGetDword(key, "PLAYLIST SCROLL OFFSET", &value), LONG(ERROR_SUCCESS));
  EXPECT_EQ(value, 20u);
  RegCloseKey(key);
}

TEST_F(DialogFixture, TheTakeKeyFiresOnlyWithItsModifiersAndNotWhileRepeating) {
  Line(0, "Delay", "one", "00:00:00:00");
  dialog->takeKeyCtrl = true;
  KeyEvent f5;
  f5.virtualKey = 0x74;
  f5.scanWord = 63;
  EXPECT_FALSE(keys.SendKey(f5));  // Ctrl is up
  f5.down = false;
  keys.SendKey(f5);
  keys.SetKeyDown(VK_CONTROL, true);
  keys.SetKeyDown(VK_SHIFT, true);
  f5.down = true;
  EXPECT_FALSE(keys.SendKey(f5));  // Shift is down but not assigned
  f5.down = false;
  keys.SendKey(f5);
  keys.SetKeyDown(VK_SHIFT, false);
  KeyEvent control;
  control.virtualKey = VK_CONTROL;
  control.scanWord = 63;  // a modifier's own key never takes
  EXPECT_FALSE(keys.SendKey(control));
  f5.down = true;
  EXPECT_TRUE(keys.SendKey(f5));
  f5.repeat = true;
  EXPECT_FALSE(keys.SendKey(f5));  // held: no second take
  keys.SetKeyDown(VK_CONTROL, false);
  ASSERT_NE(dialog->GetExecutor(), nullptr);
  Finish();
}

}  // namespace
}  // namespace kesto
