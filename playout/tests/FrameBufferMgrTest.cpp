/*
 * Tests how a channel manager numbers, finds, swaps and removes its channels, and how it passes
 * changes of current channel, frame rate and cut effects on to its host. The host, document,
 * canvas view and board channels are fakes that record calls or answer with values the test sets.
 * The fixture installs a channel factory and a prompt, both global, before a test body runs;
 * MakeChannels then fills the channel numbers from 0 up. On the way out the manager goes first and
 * the globals are cleared after it. The registry tests add a temporary folder to the same fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

// A board channel whose kind, slot, liveness and busy state the test sets.
class FakeBoardChannel : public CFrameBuffer {
public:
  FakeBoardChannel(IChannelManager* manager, int32_t kind) : CFrameBuffer(manager), kind(kind) {}
  int32_t GetBoardKind() const override { return kind; }
  // A negative first device makes the board fail, which is how a test provokes a channel that
  // cannot be created. Without a device list the board index is 0.
  bool InitBoard(int32_t, const int32_t* devices, bool) override {
    if (devices && devices[0] < 0) return false;
    m_board = devices ? devices[0] : 0;
    return true;
  }
  int32_t GetBoardIndex() const override { return m_board; }
  // False until a test sets it, so a channel counts as live for the board walk only on request.
  bool IsBoardInterfaceReady() const override { return live; }
  bool ReleaseKeyPause(int32_t type) override {
    released.push_back(type);
    return true;
  }
  int32_t kind;
  int32_t m_board = 0;
  bool live = false;
  std::vector<int32_t> released;
};

// Matches the factory signature the manager expects. The kind is passed on unchecked, so a kind
// refused in these tests is refused by the manager and not here.
std::unique_ptr<CFrameBuffer> MakeBoardChannel(int32_t kind, IChannelManager* manager) {
  return std::make_unique<FakeBoardChannel>(manager, kind);
}

class FakeMainFrameWindow : public IChannelMainFrame {
public:
  ReceiverId Receiver() const override { return 0; }
  bool GetCanvasResolution(SceneRaster*) const override { return false; }
};

// Stands in for the cut effect store. Names are looked up by channel number and direction, and a
// missing pair gives an empty name. The three lists keep the calls in order, so a test can check
// which channel was served first.
class FakeCutEffects : public ICutEffectStore {
public:
  void SetCutEffect(CFrameBuffer& channel, bool out, const std::string& name) override {
    set.push_back({channel.GetNumber(), (out ? "out:" : "in:") + name});
  }
  std::string GetCutEffectName(CFrameBuffer& channel, bool out) override {
    auto it = names.find({channel.GetNumber(), out});
    return it == names.end() ? std::string() : it->second;
  }
  void ReadParameters(CFrameBuffer& channel, bool, HKEY, const std::string& prefix) override {
    read.push_back({channel.GetNumber(), prefix});
  }
  void WriteParameters(CFrameBuffer& channel, bool, HKEY, const std::string& prefix) override {
    written.push_back({channel.GetNumber(), prefix});
  }
  std::map<std::pair<int32_t, bool>, std::string> names;
  std::vector<std::pair<int32_t, std::string>> set, read, written;
};

class FakeHost : public IChannelManagerHost {
public:
  // Null unless the test asks for a main frame, so the manager also runs without one.
  IChannelMainFrame* GetMainFrame() override { return withMainFrame ? &mainFrame : nullptr; }
  ICutEffectStore* GetCutEffects() override { return &effects; }
  // Answers with the caller's own fallback for a name the test has not set.
  int32_t GetPreference(const std::string& name, int32_t fallback) override {
    auto it = preferences.find(name);
    return it == preferences.end() ? fallback : it->second;
  }
  void BroadcastFrameRate(float rate) override { broadcast.push_back(rate); }
  void ShowSplashStatus(const std::string& text) override { splash.push_back(text); }

  bool withMainFrame = false;
  FakeMainFrameWindow mainFrame;
  FakeCutEffects effects;
  std::map<std::string, int32_t> preferences;
  std::vector<float> broadcast;
  std::vector<std::string> splash;
};

struct ChannelManagerFixture : ::testing::Test {
  // The manager already exists at this point, as members are built before the constructor body
  // runs. That is early enough, because the factory is needed only once channels are created.
  ChannelManagerFixture() {
    CFrameBufferMgr::SetChannelFactory(&MakeBoardChannel);
    SetPrompt(&prompt);
  }
  // Drops the manager, and its channels with it, while the prompt and the factory are still
  // installed.
  ~ChannelManagerFixture() override {
    manager.reset();
    CFrameBufferMgr::SetChannelFactory(nullptr);
    SetPrompt(nullptr);
  }
  // Channel 0 and `boards` Tarq channels on boards 0, 1, ...
  void MakeChannels(int boards) {
    ASSERT_EQ(manager->CreateObelChannel(0, nullptr, false), 0);
    for (int32_t b = 0; b < boards; ++b) {
      const int32_t devices[] = {b};
      // Board and slot are the same number, and channel 0 is taken already, so channel n sits on
      // board n - 1. With three boards, channel 3 is on board 2.
      const int32_t slot = b;
      ASSERT_TRUE(manager->CreateChannel(kBoardKindTarq, 1, devices, false, &slot));
    }
  }
  // Takes a channel number, not a board number. The pointer does not keep the channel alive, so it
  // is good only as long as the manager holds the channel.
  FakeBoardChannel* Board(int32_t n) { return dynamic_cast<FakeBoardChannel*>(manager->GetChannel(n).get()); }
  // The board numbers of the channels in number order; every channel's own number equals its key.
  std::vector<int32_t> BoardsInOrder() {
    std::vector<int32_t> boards;
    for (int32_t n = 0; n <= manager->GetHighestChannelNumber(); ++n) {
      auto channel = manager->GetChannel(n);
      // An ASSERT cannot be used in a function that returns a value, so a missing channel is
      // reported here and the loop is left before the pointer is used.
      EXPECT_TRUE(channel);
      if (!channel) break;
      EXPECT_EQ(channel->GetNumber(), n);
      // Channel 0 has no board of its own in these lists and is written as -1.
      boards.push_back(n == 0 ? -1 : channel->GetBoardIndex());
    }
    return boards;
  }

  ScriptedPrompt prompt;
  FakeHost host;
  // Declared last so that it is built after the host whose address it receives.
  std::unique_ptr<CFrameBufferMgr> manager = std::make_unique<CFrameBufferMgr>(&host);
};

TEST_F(ChannelManagerFixture, ChannelsAreNumberedInCreationOrder) {
  MakeChannels(3);
  EXPECT_EQ(manager->GetHighestChannelNumber(), 3);
  EXPECT_EQ(BoardsInOrder(), (std::vector<int32_t>{-1, 0, 1, 2}));
  EXPECT_EQ(manager->GetChannel(0)->GetBoardKind(), kBoardKindBase);
  EXPECT_EQ(manager->GetChannel(4), nullptr);
  // Four channels exist, and asking for output channels leaves out channel 0.
  EXPECT_EQ(manager->GetChannels(true).size(), 3u);
}

TEST_F(ChannelManagerFixture, OnlyChannelZeroHasNoOutputChannels) {
  MakeChannels(0);
  EXPECT_EQ(manager->GetHighestChannelNumber(), 0);
  EXPECT_TRUE(manager->GetChannels(true).empty());
  // With no output channel to offer, the dialog is refused and the user gets a message instead.
  EXPECT_FALSE(manager->ShowVideoCaptureDialog());
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "No sources available for video capture channel");
}

// Tries three ways to fail: a kind that does not exist, a board that refuses its device, and no
// factory. Each must give null, and the highest number must still be 0 afterwards, so no failed
// attempt used up a number.
TEST_F(ChannelManagerFixture, ChannelsThatCannotBeMadeAreNeverRegistered) {
  MakeChannels(0);
  EXPECT_EQ(manager->CreateChannel(2, 0, nullptr, false), nullptr);  // no such kind
  const int32_t badDevice[] = {-1};
  EXPECT_EQ(manager->CreateChannel(kBoardKindTarq, 1, badDevice, false), nullptr);  // the board fails
  CFrameBufferMgr::SetChannelFactory(nullptr);
  EXPECT_EQ(manager->CreateChannel(kBoardKindAja, 0, nullptr, false), nullptr);  // no back-end yet
  EXPECT_EQ(manager->GetHighestChannelNumber(), 0);
}

// One removal from a manager with channels 0 to 3, which start out on boards -1, 0, 1 and 2.
struct RemoveCase {
  int32_t current;
  int32_t removed;
  std::vector<int32_t> boards;  // board numbers of channels 0.. after the removal
  int32_t currentAfter;
};

class ChannelRenumbering : public ChannelManagerFixture, public ::testing::WithParamInterface<RemoveCase> {};

// Removing channel 2 takes board 1 away, and channel 3 on board 2 moves down to number 2, giving
// -1, 0, 2. If channel 3 was current, the current number must drop to 2 as well, or it would point
// past the last channel.
TEST_P(ChannelRenumbering, ClosesTheGapAndTheCurrentChannelFollows) {
  const RemoveCase& c = GetParam();
  MakeChannels(3);
  manager->SwitchCurrentChannel(c.current);
  CFrameBuffer* formerCurrent = manager->GetCurrentChannel().get();
  // The shared pointer returned by GetChannel lives until the end of this statement, so the
  // channel stays valid for the whole call.
  ASSERT_TRUE(manager->RemoveChannel(manager->GetChannel(c.removed).get()));
  EXPECT_EQ(BoardsInOrder(), c.boards);
  EXPECT_EQ(manager->GetCurrentChannelNumber(), c.currentAfter);
  // When the current channel is itself removed, another takes its place and the saved pointer no
  // longer names a live object, so it is not compared.
  if (c.current != c.removed) {
    EXPECT_EQ(manager->GetCurrentChannel().get(), formerCurrent);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelRenumbering,
                         ::testing::Values(RemoveCase{3, 2, {-1, 0, 2}, 2},   // 3 becomes 2 and stays current
                                           RemoveCase{1, 2, {-1, 0, 2}, 1},   // a lower current keeps its number
                                           RemoveCase{0, 1, {-1, 1, 2}, 0},
                                           RemoveCase{3, 3, {-1, 0, 1}, 2},   // the smaller of 3 and the new highest
                                           RemoveCase{1, 1, {-1, 1, 2}, 1}));  // the next channel takes the place

// The manager goes by the channel object it is given, so a channel it does not hold is refused
// even though its kind matches those it has.
TEST_F(ChannelManagerFixture, RemovingAChannelNotHeldChangesNothing) {
  MakeChannels(2);
  EXPECT_FALSE(manager->RemoveChannel(nullptr));
  FakeBoardChannel stranger(nullptr, kBoardKindTarq);
  EXPECT_FALSE(manager->RemoveChannel(&stranger));
  EXPECT_EQ(manager->GetHighestChannelNumber(), 2);
}

// Lookups hand out shared ownership. Removal ends the manager's share, and the channel itself is
// destroyed when the last holder lets go.
TEST_F(ChannelManagerFixture, LookedUpChannelSurvivesRemovalWhileHeld) {
  MakeChannels(3);
  std::shared_ptr<CFrameBuffer> held = manager->GetChannel(2);
  std::weak_ptr<CFrameBuffer> watch = held;
  ASSERT_TRUE(manager->RemoveChannel(held.get()));
  // Number 2 now belongs to the former channel 3, so the lookup still succeeds but gives another
  // object.
  EXPECT_NE(manager->GetChannel(2).get(), held.get());
  // Still whole: its scenes and texts answer.
  EXPECT_EQ(held->GetBoardIndex(), 1);
  EXPECT_NE(held->GetCanvasSceneManager(), nullptr);
  EXPECT_FALSE(held->GetChannelLabel().empty());
  EXPECT_FALSE(watch.expired());
  held.reset();
  EXPECT_TRUE(watch.expired());

  std::weak_ptr<CFrameBuffer> unheld = manager->GetChannel(1);
  // The temporary lock is released at the end of the statement. No share is left after it, so the
  // weak pointer has expired on the next line.
  manager->RemoveChannel(unheld.lock().get());
  EXPECT_TRUE(unheld.expired());  // with no other user it goes at once
}

TEST_F(ChannelManagerFixture, ChannelUsedOnAnotherThreadOutlivesItsRemoval) {
  MakeChannels(2);
  std::shared_ptr<CFrameBuffer> held = manager->GetChannel(1);
  std::weak_ptr<CFrameBuffer> watch = held;
  // The pointer is moved into the thread, leaving no share in the test itself. The lambda is
  // mutable because resetting its captured copy changes it.
  std::thread user([channel = std::move(held)]() mutable {
    for (int i = 0; i < 1000; ++i) (void)channel->GetStatusText();
    channel.reset();
  });
  manager->RemoveChannel(watch.lock().get());
  // Must come before the check below, since the thread may still hold the last share until it has
  // finished.
  user.join();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(manager->GetHighestChannelNumber(), 1);
}

// The number is stored even when no channel has it, so the current number can be 7 while the
// current channel is null. Code that uses the current channel has to check the pointer and not the
// number.
TEST_F(ChannelManagerFixture, SwitchingToAMissingNumberLeavesNoCurrentChannel) {
  MakeChannels(1);
  manager->SwitchCurrentChannel(7);
  EXPECT_EQ(manager->GetCurrentChannelNumber(), 7);
  EXPECT_EQ(manager->GetCurrentChannel(), nullptr);
  EXPECT_EQ(manager->GetCurrentScene(), nullptr);
  // Gives false although channel 1 is of this kind, because no channel is current.
  EXPECT_FALSE(manager->ChannelHasKind(kBoardKindTarq, -1));
}

TEST_F(ChannelManagerFixture, DeletingAllChannelsLeavesMinusOneCurrent) {
  MakeChannels(2);
  manager->DeleteAllChannels();
  EXPECT_EQ(manager->GetHighestChannelNumber(), -1);
  EXPECT_EQ(manager->GetCurrentChannelNumber(), -1);
}

TEST_F(ChannelManagerFixture, BoardLookupsByKindAndSlot) {
  MakeChannels(3);
  // Changes the kind of the channel on board 1 after creation, so that two kinds are present for
  // the lookups.
  Board(2)->kind = kBoardKindAja;
  // Kinds are bits and the argument is a mask, so a channel matches when its kind is among those
  // joined. The same board with the Tarq bit alone finds nothing.
  EXPECT_EQ(manager->FindChannelByKindAndBoard(1, kBoardKindAja | kBoardKindDVI).get(), Board(2));
  EXPECT_EQ(manager->FindChannelByKindAndBoard(1, kBoardKindTarq), nullptr);
  EXPECT_EQ(manager->FindChannelByBoard(2).get(), Board(3));
  EXPECT_TRUE(manager->ChannelHasKind(kBoardKindTarq, 1));
  EXPECT_TRUE(manager->ChannelHasKind(kBoardKindBase, 0));
  EXPECT_FALSE(manager->IsCurrentChannelKind2());
}

TEST_F(ChannelManagerFixture, NextChannelNumberForBoardWalksEveryLiveChannelOnce) {
  MakeChannels(4);  // slots 0..3 on channels 1..4
  Board(1)->live = true;  // slot 0
  Board(3)->live = true;  // slot 2
  Board(4)->live = true;  // slot 3
  std::vector<int32_t> walked;
  // Each result is fed back in as the next start, beginning with -1, and the walk ends when -1
  // comes back. Slot 1 is skipped because its channel is not live. The limit of 10 stops the loop
  // if the walk should ever go round in circles.
  for (int32_t slot = manager->NextChannelNumberForBoard(-1); slot != -1 && walked.size() < 10;
       slot = manager->NextChannelNumberForBoard(slot))
    walked.push_back(slot);
  EXPECT_EQ(walked, (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(manager->NextChannelNumberForBoard(4), 0);  // a slot without a channel starts at channel 1
}

TEST_F(ChannelManagerFixture, FrameRateStartsAt2997AndIsBroadcastWhenSet) {
  EXPECT_FLOAT_EQ(manager->GetFrameRate(nullptr), 29.97f);
  // The starting rate is not announced; the host hears of a rate only when one is set.
  EXPECT_TRUE(host.broadcast.empty());
  manager->SetFrameRate(25.0f);
  EXPECT_FLOAT_EQ(manager->GetFrameRate(nullptr), 25.0f);
  EXPECT_EQ(host.broadcast, std::vector<float>{25.0f});
}

// Goes through the refusals one at a time: the same channel twice, a missing channel, a channel
// playing its preview, and channels without a frame buffer. The final check shows that a refused
// swap leaves the order alone.
TEST_F(ChannelManagerFixture, SwapRefusesOneChannelAndPlayingChannels) {
  MakeChannels(2);
  EXPECT_FALSE(manager->SwapChannels(Board(1), Board(1)));
  EXPECT_FALSE(manager->SwapChannels(Board(1), nullptr));
  Board(2)->SetPreviewPlaying(true);
  EXPECT_FALSE(manager->SwapChannels(Board(1), Board(2)));
  Board(2)->SetPreviewPlaying(false);
  EXPECT_FALSE(manager->SwapChannels(Board(1), Board(2)));  // neither has a frame pixel buffer
  EXPECT_EQ(BoardsInOrder(), (std::vector<int32_t>{-1, 0, 1}));
}

TEST_F(ChannelManagerFixture, ReleaseKeyPauseByPreference) {
  MakeChannels(2);
  host.withMainFrame = true;
  manager->SwitchCurrentChannel(1);
  struct Case {
    int32_t preference;
    bool released;
    std::vector<int32_t> onChannel1, onChannel2;
  };
  // Preferences 0 and 4 release nothing. With 1 or 2 the current channel alone is released, with
  // that number as the type. With 3 both channels are released, and the type they receive is 2.
  for (const Case& c : {Case{0, false, {}, {}}, Case{4, false, {}, {}}, Case{1, true, {1}, {}}, Case{2, true, {2}, {}},
                        Case{3, true, {2}, {2}}}) {
    SCOPED_TRACE(c.preference);
    // The same two channels serve each case, so what the case before recorded has to be dropped.
    Board(1)->released.clear();
    Board(2)->released.clear();
    host.preferences["PAUSE RELEASE"] = c.preference;
    EXPECT_EQ(manager->ReleaseKeyPause(), c.released);
    EXPECT_EQ(Board(1)->released, c.onChannel1);
    EXPECT_EQ(Board(2)->released, c.onChannel2);
  }
}

TEST_F(ChannelManagerFixture, InitializeBoardsReportsEveryOutputChannel) {
  MakeChannels(2);
  manager->InitializeBoards(BoardConfigRecord{});
  // Two output channels give one line each, followed by the closing line. Channel 0 gets none.
  ASSERT_EQ(host.splash.size(), 3u);
  EXPECT_EQ(host.splash.back(), "Board Load Complete");
  EXPECT_NE(host.splash[1].find("Board 2"), std::string::npos);
}

class FakeDocument : public IChannelDocument {
public:
  void NotifyViews(int32_t hint, void*) override { hints.push_back(hint); }
  void SetPathName(const std::string& name) override { pathName = name; }
  std::vector<int32_t> hints;
  std::string pathName;
};

// Remembers which channel it was last attached to, so a test can see the view move.
class FakeCanvasView : public IChannelView {
public:
  bool IsCanvasView() const override { return true; }
  CGLContext* GetContext() override { return nullptr; }
  bool MakeContextCurrent(bool) override { return false; }
  RECT ClientRect() const override { return RECT{}; }
  void SetChannel(CFrameBuffer* c) override { channel = c; }
  CFrameBuffer* channel = nullptr;
};

// Registers itself as the application's event receiver for as long as it lives. Event 15 is the
// one kept, and its argument is read as a channel number; others are ignored.
class RecordedEvents : public IApplicationEvents {
public:
  RecordedEvents() { SetApplicationEvents(this); }
  ~RecordedEvents() override { SetApplicationEvents(nullptr); }
  void FireKestoEventEx(int32_t event, const Variant& argument) override {
    if (event == 15) channels.push_back(argument.I4());
  }
  std::vector<int32_t> channels;
};

class DocumentHost : public FakeHost {
public:
  IChannelDocument* GetDocument() override { return &document; }
  IChannelView* GetCanvasView() override { return &canvas; }
  FakeDocument document;
  FakeCanvasView canvas;
};

TEST(ChannelManagerDocument, SetCurrentChannelMovesTheCanvasViewAndTellsEveryone) {
  RecordedEvents events;
  DocumentHost host;
  CFrameBufferMgr manager(&host);
  ASSERT_EQ(manager.CreateObelChannel(0, nullptr, false), 0);
  ASSERT_EQ(manager.CreateObelChannel(0, nullptr, false), 1);
  // Creating the channels may already have sent hints and events, so both lists are emptied to
  // leave just those of the switch.
  host.document.hints.clear();
  events.channels.clear();

  EXPECT_EQ(manager.SetCurrentChannel(0, true, false), 0);
  EXPECT_EQ(manager.GetCurrentChannelNumber(), 0);
  // The link must be made from both ends: the view knows its channel and the channel knows its
  // view.
  EXPECT_EQ(host.canvas.channel, manager.GetChannel(0).get());
  EXPECT_EQ(manager.GetChannel(0)->GetView(), &host.canvas);
  EXPECT_EQ(events.channels, std::vector<int32_t>{0});
  // Stops the test here if the list is empty, because reading the front of an empty vector is
  // undefined.
  ASSERT_FALSE(host.document.hints.empty());
  // The scene closed hint has to come first, while the selection hint may stand anywhere in the
  // list.
  EXPECT_EQ(host.document.hints.front(), kHintSceneClosed);
  EXPECT_NE(std::find(host.document.hints.begin(), host.document.hints.end(), int32_t(kHintSelection)),
            host.document.hints.end());

  // With neither a host nor a channel 0, the switch fails with -1.
  CFrameBufferMgr orphan(nullptr);
  EXPECT_EQ(orphan.SetCurrentChannel(0, true, true), -1);
}

TEST_F(ChannelManagerFixture, SwapExchangesTheOutputScenesOfTwoChannels) {
  MakeChannels(2);
  std::vector<uint8_t> frameA(16), frameB(16);
  // Both channels need a frame buffer, or the swap is refused.
  Board(1)->SetReadbackBuffer(frameA.data());
  Board(2)->SetReadbackBuffer(frameB.data());
  auto* scene = new CSceneElements(new CSceneGraph(false, nullptr), SceneRaster{}, SceneRaster{});
  ASSERT_GE(Board(1)->GetOutputSceneManager()->AddScene(scene, kAddHold, true), 0);
  ASSERT_TRUE(manager->SwapChannels(Board(1), Board(2)));
  EXPECT_EQ(Board(1)->GetOutputSceneManager()->GetSceneCount(), 0);
  CSceneManager* other = Board(2)->GetOutputSceneManager();
  // The scene may arrive either in the list or among those pending, so the two counts are added
  // and must come to exactly one.
  EXPECT_EQ(other->GetSceneCount() + int(other->GetPendingCount()), 1);
  // The scene must also point at its new channel; moving it between the managers alone would leave
  // it tied to channel 1.
  EXPECT_EQ(scene->GetFrameBuffer(), Board(2)->GetNodeChannel());
}

// ---- default cut transitions in the registry ----

struct CutEffectsFixture : ChannelManagerFixture {
  CutEffectsFixture() {
    std::string pattern = (fs::temp_directory_path() / "cuteffects-XXXXXX").string();
    // mkdtemp replaces the X characters in the pattern itself, which is why it needs a writable
    // string. Each test gets a folder of its own, so no stored value carries over to the next.
    folder = mkdtemp(pattern.data());
    Registry::SetFolder(folder);
  }
  // Runs before the base destructor, so the registry folder is reset while the manager still
  // exists.
  ~CutEffectsFixture() override {
    Registry::SetFolder({});
    fs::remove_all(folder);
  }
  // Gives an empty string both when the key is missing and when the value is, so a test expecting
  // a name fails in either case.
  std::string Value(const char* name) {
    HKEY key = nullptr;
    std::string value;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\CutEffects", &key) == LONG(ERROR_SUCCESS)) {
      RegGetString(key, name, &value);
      RegCloseKey(key);
    }
    return value;
  }
  std::string folder;
};

// The temporary registry starts empty, so the key is created by this very load. There are no
// stored names to apply, and neither the channels nor the splash text may be touched.
TEST_F(CutEffectsFixture, AKeyMadeJustNowAppliesNothing) {
  MakeChannels(2);
  manager->SetBoardCount(2);
  manager->LoadCutEffects(true, -1);
  EXPECT_TRUE(host.effects.set.empty());
  EXPECT_TRUE(host.splash.empty());
}

TEST_F(CutEffectsFixture, StoredNamesReachEveryChannelUpToTheCount) {
  MakeChannels(3);
  host.effects.names[{1, true}] = "Wipe";
  manager->SwitchCurrentChannel(1);
  // Despite its name, this call with false writes to the registry, taking the names from the
  // current channel 1.
  manager->LoadCutEffects(false, 0);
  // The test gave no name for this direction, so it is stored as None and no parameters are
  // written for it.
  EXPECT_EQ(Value("EFFECT IN"), "None");
  EXPECT_EQ(Value("EFFECT OUT"), "Wipe");
  EXPECT_EQ(host.effects.written, (std::vector<std::pair<int32_t, std::string>>{{1, "OUT"}}));

  // Three channels exist, but the count limits the load to channels 1 and 2.
  manager->SetBoardCount(2);
  manager->LoadCutEffects(true, -1);
  // One direction is finished for both channels before the other starts. Parameters are read once
  // per channel and direction, which makes 2 times 2, or 4 reads.
  EXPECT_EQ(host.effects.set, (std::vector<std::pair<int32_t, std::string>>{
                                  {1, "out:Wipe"}, {2, "out:Wipe"}, {1, "in:None"}, {2, "in:None"}}));
  EXPECT_EQ(host.effects.read.size(), 4u);
  EXPECT_EQ(host.splash.front(), "Reading default effect settings from registry");
}

}  // namespace
}  // namespace kesto::testing
