// The clock element: its action table, the preview refusal, notifications, the expiry action and its
// message-file record of every version.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "animation/ClockGpi.h"
#include "animation/ClockTimer.h"
#include "automation/CustomProperties.h"
#include "control/tests/GpiFixture.h"
#include "platform/Prompt.h"
#include "platform/Sound.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/PropertyBags.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scripting/ElementPropertyStore.h"
#include "scripting/PropertyBagSystem.h"
#include "scripting/PropertyManager.h"

namespace kesto {
namespace {

// A channel with a board kind: 16 an output board, 1 a preview window.
class ClockTestChannel : public INodeChannel {
public:
  bool IsPlaying() const override { return false; }
  bool IsHeldByView() const override { return false; }
  bool IsLoopMode() const override { return false; }
  bool GetOverlayFlag(bool) const override { return false; }
  void SetJumpToFrame(int32_t) override {}
  // The channel offers no view, document or scene of its own; the tests steer it through the three
  // public fields below.
  ICanvasView* GetCanvasView() const override { return nullptr; }
  INodeDocument* GetDocument() const override { return nullptr; }
  INodeScene* GetCurrentScene() const override { return nullptr; }
  bool IsCurrentChannel() const override { return true; }
  int32_t GetCurrentFrame() const override { return frame; }
  int32_t GetCurrentField() const override { return 0; }
  bool FieldsOn() const override { return false; }
  int32_t GetBoardKind() const override { return boardKind; }
  double GetFrameRate() const override { return rate; }
  int32_t boardKind = 16;
  int32_t frame = 0;
  double rate = 25.0;
};

// Keeps each event as a pair of its number and its integer argument, in the order raised, so a
// test can check how many came as well as what they carried.
class ClockEventRecorder : public IApplicationEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant& argument) override { events.emplace_back(event, argument.I4()); }
  std::vector<std::pair<int32_t, int32_t>> events;
};

// Drives the timers' time by hand for as long as the object lives. The lambda reads the field at
// each call, so adding 3 to ticks moves time on by three seconds without waiting. It captures
// this, so an installed object must not be copied or moved, and the destructor takes the source
// off again.
class ClockTickSource {
public:
  ClockTickSource() {
    m_source.ticks = [this] { return ticks; };
    SetClockSource(&m_source);
  }
  ~ClockTickSource() { SetClockSource(nullptr); }
  double ticks = 500.0;

private:
  ClockSource m_source;
};

class ClockAppHooks : public IApplicationHooks {
public:
  std::string ActiveCanvasDefaultTransition() const override { return {}; }
  ICanvasView* ActiveDocumentCanvasView() const override { return nullptr; }
  IElementPropertyStore* GetPropertyStore() const override { return store; }
  void ShowImageEffect(void*) override {}
  IElementPropertyStore* store = nullptr;
};

// Installs the global services a clock looks up and gives every clock from Make a node in one
// scene on an output channel. A test changes the channel, the ticks or the flags and then reads
// the clock, the prompt and the recorded events.
class ClockElement : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    SetApplicationEvents(&events);
    app.store = &store;
    SetCustomProperties(&registry);
    SetApplicationHooks(&app);
    SetPropertyBagSystem(&bags);
    // Runs last, when the registry, the property store and the bag system it may need are in
    // place.
    RegisterElementProperties();
    scene.SetChannel(&channel);
  }
  void TearDown() override {
    // The nodes go first, while the services are still installed, because a clock may still call
    // on them as it is destroyed. The scene and the channel are members and outlive this function.
    for (CNode* n : nodes) CNode::Release(n);
    SetApplicationEvents(nullptr);
    SetPropertyBagSystem(nullptr);
    SetApplicationHooks(nullptr);
    SetCustomProperties(nullptr);
    SetPrompt(nullptr);
    // Start times of global timers are static and outlast the fixture. Left in place, they would
    // let a "Timer 1" in a later test continue from an old start.
    CClockTimer::ClearGlobalStartTimes();
  }
  // Puts a new clock on a node of its own and keeps one reference to the node for TearDown to
  // release; tests do not delete the clock. The node of the latest call is nodes.back(), which
  // some tests rely on. Names are not checked here, so two clocks may share one.
  CClockTimer& Make(int kind, const std::string& name = "Clock 1") {
    auto* clock = new CClockTimer(nullptr, kind);
    CNode* node = new CNode(clock, &scene, true);
    node->AddRef();
    node->SetScene(&scene);
    node->SetName(name);
    nodes.push_back(node);
    return *clock;
  }

  CCustomProperties registry;
  CPropertyManager manager;
  // Built on manager, which has to stay declared above it: members are made in this order and
  // destroyed in reverse.
  CElementPropertyStore store{manager};
  ClockAppHooks app;
  CPropertyBagSystem bags;
  ScriptedPrompt prompt;
  ClockEventRecorder events;
  ClockTestChannel channel;
  ClockTickSource ticks;
  CSceneGraph scene{false, nullptr};
  std::vector<CNode*> nodes;
};

using F = CClockTimer::Flags;

// Each row gives a new clock a flag word and an animation state, runs one action and compares both
// afterwards. Flags an action does not concern must survive: toggle start on running, live and
// shown leaves shown alone.
TEST_F(ClockElement, ActionsAgainstTheFlags) {
  struct Case {
    const char* what;
    uint32_t before;
    // 0 is no animation yet, 1 animating in, 2 in, 3 animating out, 4 out. A toggle goes in from 0
    // and 4, goes out from 2, and changes nothing while a run is under way.
    int animBefore;
    int action;
    uint32_t after;
    int animAfter;
  } cases[] = {
      {"start", 0, 0, kActionStart, F::kRunning | F::kLive, 0},
      {"stop", F::kRunning | F::kLive, 0, kActionStop, 0, 0},
      {"toggle start stops", F::kRunning | F::kLive | F::kShown, 0, kActionToggleStart, F::kShown, 0},
      {"toggle start starts", 0, 0, kActionToggleStart, F::kRunning | F::kLive, 0},
      {"split", F::kRunning | F::kLive, 0, kActionSplit, F::kRunning, 0},
      {"toggle split freezes", F::kRunning | F::kLive, 0, kActionToggleSplit, F::kRunning, 0},
      {"toggle split goes live", F::kRunning, 0, kActionToggleSplit, F::kRunning | F::kLive, 0},
      {"show", F::kHiddenByAction, 0, kActionShow, F::kShown | F::kDirty, 0},
      {"hide", F::kShown, 0, kActionHide, F::kHiddenByAction, 0},
      {"toggle show hides", F::kShown, 0, kActionToggleShow, F::kHiddenByAction, 0},
      {"toggle show shows", F::kHiddenByAction, 0, kActionToggleShow, F::kShown | F::kDirty, 0},
      {"anim in", 0, 0, kActionAnimIn, F::kAnimating, 1},
      {"anim out", 0, 2, kActionAnimOut, F::kAnimating, 3},
      {"toggle anim from none", 0, 0, kActionToggleAnim, F::kAnimating, 1},
      {"toggle anim from out", 0, 4, kActionToggleAnim, F::kAnimating, 1},
      {"toggle anim from in", 0, 2, kActionToggleAnim, F::kAnimating, 3},
      {"toggle anim during a run", F::kAnimating, 1, kActionToggleAnim, F::kAnimating, 1},
  };
  for (const Case& c : cases) {
    CClockTimer& clock = Make(CWindow2D::kTimerUp);
    // A timer with an empty format expires at its first update, which could clear the running flag
    // under test.
    ASSERT_EQ(clock.SetFormat("ss"), 0);
    clock.SetFlagsWord(c.before);
    if (c.animBefore != 0) {
      // Reach the state through the actions and the render thread's draws that end a run.
      clock.ExecuteAction(c.animBefore <= 2 ? kActionAnimIn : kActionAnimOut, 0);
      const int duration = nodes.back()->GetDuration();
      // States 2 and 4 are the ends of a run, so the board draws have to carry it through. The
      // loop makes at most duration + 2 draws; a run that does not end fails the assertion below
      // instead of hanging the test.
      if (c.animBefore == 2 || c.animBefore == 4)
        for (int i = 0; i <= duration + 1 && clock.IsAnimating(); ++i) clock.DrawOnBoard();
      ASSERT_EQ(clock.GetAnimState(), c.animBefore) << c.what;
      // The preparing action and the draws have changed the flags, so the row's own word is put
      // back before the action under test.
      clock.SetFlagsWord(c.before);
    }
    clock.ExecuteAction(c.action, 0);
    EXPECT_EQ(clock.GetFlags(), c.after) << c.what;
    EXPECT_EQ(clock.GetAnimState(), c.animAfter) << c.what;
  }
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(ClockElement, SplitFreezesTheTextWhileTheValueRuns) {
  CClockTimer& clock = Make(CWindow2D::kTimerUp);
  ASSERT_EQ(clock.SetFormat("sss"), 0);
  clock.ExecuteAction(kActionStart, 0);
  ticks.ticks += 3;
  clock.ExecuteAction(kActionSplit, 0);
  EXPECT_TRUE(clock.IsRunning());
  // A split drops only the live flag; the running flag stays, and the value goes on counting
  // behind the frozen text.
  EXPECT_FALSE(clock.IsLive());
  ticks.ticks += 4;
  // The 3 ticks before the split and the 4 after it add up to 7, padded to the three places of
  // "sss".
  EXPECT_EQ(clock.Value()->GetText(true), "  7");
  clock.ExecuteAction(kActionToggleSplit, 0);
  EXPECT_TRUE(clock.IsLive());
  clock.ExecuteAction(kActionStop, 0);
  ticks.ticks += 10;
  // The ten ticks after the stop do not count.
  EXPECT_EQ(clock.Value()->GetText(true), "  7");
}

TEST_F(ClockElement, ABoardGpiInputRunsTheActionsArmedOnIt) {
  CClockTimer& first = Make(CWindow2D::kTimerUp, "Timer 1");
  CClockTimer& second = Make(CWindow2D::kTimerUp, "Timer 2");
  int armed = 0;  // stands for the input's event
  // The first starts on input 3; the second stops on it but holds no event (not a board input), and
  // starts on input 4.
  first.Actions()[kActionStart]->m_gpi = 3;
  // Only whether the pointer is null matters in this test, so the address of any variable will do.
  first.Actions()[kActionStart]->m_gpiEvent = &armed;
  second.Actions()[kActionStop]->m_gpi = 3;
  second.Actions()[kActionStart]->m_gpi = 4;
  second.Actions()[kActionStart]->m_gpiEvent = &armed;
  // The call names no timer: it goes through the existing ones itself and returns how many actions
  // it ran.
  EXPECT_EQ(CClockTimer::RunBoardGpiActions(5), 0);
  EXPECT_FALSE(first.IsRunning());
  // The result is 1 and not 2 because the second timer's stop names input 3 as well but has no
  // event.
  EXPECT_EQ(CClockTimer::RunBoardGpiActions(3), 1);
  EXPECT_TRUE(first.IsRunning());
  EXPECT_FALSE(second.IsRunning());
  EXPECT_EQ(CClockTimer::RunBoardGpiActions(4), 1);
  EXPECT_TRUE(second.IsRunning());
}

TEST_F(ClockElement, PreviewChannelsRefuse) {
  channel.boardKind = 1;
  CClockTimer& clock = Make(CWindow2D::kClock);
  clock.ExecuteAction(kActionStart, 0);
  // A refused action leaves the flag word untouched and prompts once.
  EXPECT_EQ(clock.GetFlags(), 0u);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Cannot operate clock/timer in preview channel");

  // This clock has no node and so no way to a channel; that is refused like a preview, which
  // brings the prompts to two.
  CClockTimer loose(nullptr, CWindow2D::kTimerDown);  // no channel at all
  loose.ExecuteAction(kActionShow, 0);
  EXPECT_EQ(loose.GetFlags(), 0u);
  EXPECT_EQ(prompt.Asked().size(), 2u);
}

TEST_F(ClockElement, NotificationsRaiseEvent26) {
  CClockTimer& up = Make(CWindow2D::kTimerUp);
  const int id = up.AddNotification(50);  // two seconds at 25 frames
  // Asking for the same frame again returns the existing id and adds no second entry, so only one
  // event comes at 2000 ms.
  EXPECT_EQ(up.AddNotification(50), id);
  const int later = up.AddNotification(100);
  EXPECT_NE(later, id);
  // 50 frames at 25 a second are 2000 ms, so 1999 is the last value that must stay silent.
  up.FireNotifications(1999);
  EXPECT_TRUE(events.events.empty());
  up.FireNotifications(2000);
  // A notification that has fired stays quiet as the value goes on, until a reset.
  up.FireNotifications(2500);
  ASSERT_EQ(events.events.size(), 1u);
  // The event carries only the low 16 bits of the id.
  EXPECT_EQ(events.events[0], std::make_pair(26, id & 0xFFFF));
  EXPECT_TRUE(up.DelNotification(later));
  // The result tells whether there was something to delete, so a second call with the same id
  // gives false.
  EXPECT_FALSE(up.DelNotification(later));

  CClockTimer& down = Make(CWindow2D::kTimerDown, "Timer 1");
  const int downId = down.AddNotification(25);
  // A down timer compares the other way round. 25 frames are 1000 ms, and with 1500 ms left that
  // point has not been reached.
  down.FireNotifications(1500);
  EXPECT_EQ(events.events.size(), 1u);
  down.FireNotifications(1000);
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_EQ(events.events[1].second, downId & 0xFFFF);
  // A reset arms them again; clocks fire nothing.
  down.Reset();
  // 900 ms is already past the 1000 ms point, so the notification armed again fires at once.
  down.FireNotifications(900);
  EXPECT_EQ(events.events.size(), 3u);
  CClockTimer& clock = Make(CWindow2D::kClock, "Clock 2");
  clock.AddNotification(1);
  clock.FireNotifications(100000);
  EXPECT_EQ(events.events.size(), 3u);
}

// A short 16-bit mono WAVE file.
std::string MakeWaveFile(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  // Writes the bytes as they lie in memory, which matches the little-endian order of a WAVE file
  // only on a little-endian host.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  // 800 samples at 8000 a second last a tenth of a second, which keeps the waits for the end of
  // the sound short.
  const uint32_t samples = 800;
  out.write("RIFF", 4);
  // The RIFF size counts everything after itself: 36 bytes of headers and 1600 of samples make
  // 1636.
  u32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  // Bytes a second: 8000 samples of one channel at two bytes each. It has to agree with the rate
  // above and the sample size below.
  u32(16000);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(samples * 2);
  // A sawtooth that repeats every 40 samples, or 200 times a second. Its peak is 39 * 800 = 31200,
  // within the 32767 a signed 16-bit sample can hold.
  for (uint32_t i = 0; i < samples; ++i) u16(uint16_t((i % 40) * 800));
  return path.string();
}

TEST_F(ClockElement, ExpirySoundPlaysOncePerReset) {
  SetSoundDevice("null");
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("kesto-clock-sound-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string wave = MakeWaveFile(folder / "end.wav");
  CClockTimer& clock = Make(CWindow2D::kTimerDown, "Timer 1");
  ASSERT_EQ(clock.SetFormat("ss"), 0);
  ASSERT_EQ(clock.SetResetText("2"), 0);
  clock.Reset();
  // Kind 1 takes the text as the path of a sound file; kind 2, in the GPI test below, takes it as
  // an output.
  clock.SetExpiryAction(wave, 1);
  EXPECT_EQ(clock.GetExpiryActionText(), wave);
  // The count may already include sounds from other tests, so the checks compare with this
  // starting value.
  const int before = SoundsFinished();

  clock.ExecuteAction(kActionStart, 0);
  ticks.ticks += 1.7;  // 0.3 s left: at most half a step
  // Asking for the text brings the value up to date, and that update sets off the expiry action.
  // Moving the ticks alone does nothing.
  clock.Value()->GetText(true);
  EXPECT_TRUE(clock.SoundPlayed());
  ticks.ticks += 1.0;
  clock.Value()->GetText(true);  // expires; the sound is not played again
  // The sound plays apart from this thread, so its end has to be awaited before the count is read.
  ASSERT_TRUE(WaitForSoundIdle(10000));
  EXPECT_EQ(SoundsFinished(), before + 1);
  EXPECT_FALSE(clock.IsRunning());

  // Reset also clears the mark that the sound was played; without that the second run would stay
  // silent.
  clock.Reset();
  EXPECT_FALSE(clock.SoundPlayed());
  clock.ExecuteAction(kActionStart, 0);
  ticks.ticks += 1.8;
  clock.Value()->GetText(true);
  ASSERT_TRUE(WaitForSoundIdle(10000));
  EXPECT_EQ(SoundsFinished(), before + 2);

  // A file that is no WAVE file is never played, so the next update tries again.
  std::ofstream(folder / "fake.wav") << std::string(100, 'x');
  clock.Reset();
  clock.SetExpiryAction((folder / "fake.wav").string(), 1);
  clock.ExecuteAction(kActionStart, 0);
  ticks.ticks += 1.8;
  clock.Value()->GetText(true);
  EXPECT_FALSE(clock.SoundPlayed());
  clock.SetExpiryAction(folder.string(), 1);  // a folder
  // A folder cannot be played, and the failure comes back as false.
  EXPECT_FALSE(clock.PerformExpiryAction());
  StopSound();  // joins the finished player
  std::filesystem::remove_all(folder);
}

class ClockExpiryGpi : public testing::GpiFixture {
protected:
  // The clock code is given a bare pointer to a manager the fixture owns, so the pointer is
  // cleared before the fixture's members go.
  void TearDown() override { SetClockGpiManager(nullptr); }
};

TEST_F(ClockExpiryGpi, PulsesTheOutputInTheEmulatorsJournal) {
  host.withBoards = false;  // the generic bank is numbered from 1: 17 to 24 are outputs
  Make("8+8+8");
  SetClockGpiManager(manager.get());
  CClockTimer clock(nullptr, CWindow2D::kTimerDown);
  // 99 lies beyond the bank and 0 below its first number. A refused number leaves no output set,
  // which reads as -1.
  EXPECT_FALSE(clock.SetExpiryGpi(99));
  EXPECT_FALSE(clock.SetExpiryGpi(0));
  EXPECT_EQ(clock.GetExpiryGpi(), -1);
  ASSERT_TRUE(clock.SetExpiryGpi(18));
  EXPECT_EQ(clock.GetExpiryActionText(), "GPI 18");
  EXPECT_TRUE(clock.PerformExpiryAction());
  // A pulse is two level changes, and they reach the emulator with a delay, so the test waits for
  // both.
  const auto levels = emulator.WaitForLevels(2);
  ASSERT_EQ(levels.size(), 2u);
  // Pins count from 0 and outputs from 1, so output 18 is pin 17.
  EXPECT_EQ(levels[0].pin, 17);
  // The text form: kind 2 takes "GPI n" only when n is all that follows.
  clock.SetExpiryAction("GPI 19", 2);
  EXPECT_EQ(clock.GetExpiryGpi(), 19);
  clock.SetExpiryAction("GPI 19x", 2);
  // A text that does not parse drops the output set before it rather than keeping 19.
  EXPECT_EQ(clock.GetExpiryGpi(), -1);
}

TEST_F(ClockElement, RecordRoundTripsVersion6) {
  CClockTimer& clock = Make(CWindow2D::kTimerDown, "Timer 1");
  ASSERT_EQ(clock.SetFormat("mm:ss.f"), 0);
  ASSERT_EQ(clock.SetResetText("1:30.5"), 0);
  clock.Actions()[kActionStart]->SetKey(0x3F, true, false, false);
  clock.Actions()[kActionHide]->m_button = 2;
  clock.SetExpiryAction("C:\\Sounds\\end.wav", 1);
  clock.SetJustify(2);
  clock.ExecuteAction(kActionStart, 0);
  clock.ExecuteAction(kActionAnimIn, 0);
  const auto bytes = testing::Store([&](Archive& ar) { clock.Serialize(ar); });

  // Made as a clock on purpose: reading has to replace both the window kind and the value object
  // with those of a down timer.
  CClockTimer& read = Make(CWindow2D::kClock, "Timer 2");
  EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_EQ(read.GetWindowKind(), CWindow2D::kTimerDown);
  EXPECT_NE(dynamic_cast<CTimerDownValue*>(read.Value()), nullptr);
  EXPECT_EQ(read.GetFormatText(), "mm:ss.f");
  EXPECT_EQ(read.GetResetText(), "1:30.5");
  EXPECT_TRUE(read.Actions()[kActionStart]->Matches(0x3F, true, false, false));
  EXPECT_EQ(read.Actions()[kActionHide]->m_button, 2);
  EXPECT_EQ(read.GetSoundFile(), "C:\\Sounds\\end.wav");
  EXPECT_TRUE(read.IsSoundEnabled());
  EXPECT_EQ(read.GetPeriod(), 25);
  // Running, live and hidden-by-action do not survive; the animation state does.
  EXPECT_EQ(read.GetFlags(), uint32_t(F::kAnimating));
  EXPECT_EQ(read.GetAnimState(), CClockTimer::kAnimatingIn);
}

// The window record of a timer, then an older clock part written by hand.
std::vector<uint8_t> OldRecord(CClockTimer& source, int32_t version, int32_t period, bool withExpiry) {
  return testing::Store([&](Archive& ar) {
    // The qualified call writes the window part alone; a plain Serialize would write the whole
    // current record. The order of the writes below is the layout of the older record, so none of
    // them can move.
    source.CWindow2D::Serialize(ar);
    ar << LONG(version);
    source.Value()->Serialize(ar);
    for (auto& action : source.Actions()) action->Serialize(ar);
    ar << BYTE(1);
    CNodeAnimation animation("Clock Out");
    int32_t window[2] = {-1, -1};
    animation.Serialize(ar, window, false, true);
    // Version 2 has no flag word. In later ones the flags share the word with a number in the
    // upper half, and reading keeps the dirty flag but drops shown and running.
    if (version > 2) ar << LONG((3 << 16) | F::kShown | F::kRunning | F::kDirty);
    ar << LONG(2) << LONG(5) << LONG(1) << LONG(period);
    // In the table below only version 5 carries the expiry text and its kind.
    if (withExpiry) ar << std::string("GPI 7") << LONG(2);
  });
}

TEST_F(ClockElement, OlderRecordVersions) {
  CClockTimer& source = Make(CWindow2D::kTimerUp, "Timer 1");
  ASSERT_EQ(source.SetFormat("hh:mm:ss"), 0);
  struct Case {
    int32_t version;
    int32_t period;
    bool expiry;
    // Versions 2 and 3 come back with half the stored period, 500 as 250; versions 4 and 5 give it
    // back as stored.
    int32_t periodRead;
    uint32_t flagsRead;
  } cases[] = {
      {2, 500, false, 250, 0},
      {3, 500, false, 250, F::kDirty},
      {4, 250, false, 250, F::kDirty},
      {5, 250, true, 250, F::kDirty},
  };
  for (const Case& c : cases) {
    const auto bytes = OldRecord(source, c.version, c.period, c.expiry);
    // Adding 10 gives the readers the names Timer 12 to Timer 15, apart from the source's Timer 1.
    CClockTimer& read = Make(CWindow2D::kClock, "Timer " + std::to_string(c.version + 10));
    EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u) << c.version;
    EXPECT_EQ(read.GetFormatText(), "hh:mm:ss") << c.version;
    EXPECT_EQ(read.GetPeriod(), c.periodRead) << c.version;
    EXPECT_EQ(read.GetFlags(), c.flagsRead) << c.version;
    EXPECT_EQ(read.GetAnimState(), 2) << c.version;
    EXPECT_EQ(read.GetFieldParity(), 1) << c.version;
    // The old in/out record became the node's transition of that name.
    EXPECT_TRUE(nodes.back()->HasTransition("Clock Out")) << c.version;
  }
}

TEST_F(ClockElement, GlobalTimerContinuesFromItsFirstStart) {
  CClockTimer& first = Make(CWindow2D::kTimerUp, "Timer 1");
  ASSERT_EQ(first.SetFormat("sss"), 0);
  first.SetPropertyString("Global Timer", "True", -1);
  first.ExecuteAction(kActionStart, 0);
  double start = 0;
  // The key is the timer's name followed by "TimerStartValue", so timers of one name share an
  // entry.
  ASSERT_TRUE(CClockTimer::GlobalStartTime("Timer 1TimerStartValue", &start));
  // The entry holds the tick count at the start, not an elapsed time.
  EXPECT_DOUBLE_EQ(start, ticks.ticks);
  ticks.ticks += 12;

  // Another timer of that name (the same message read again) runs from the first start.
  CClockTimer& again = Make(CWindow2D::kTimerUp, "Timer 1");
  ASSERT_EQ(again.SetFormat("sss"), 0);
  again.SetPropertyString("Global Timer", "True", -1);
  again.ExecuteAction(kActionStart, 0);
  EXPECT_TRUE(again.IsRunning());
  // This timer started at tick 512, but the kept start of 500 counts: 512 - 500 = 12.
  EXPECT_EQ(again.Value()->GetText(true), " 12");
  again.ExecuteAction(kActionReset, 0);
  // Reset removes the shared start, so a later start counts from zero again. A null second
  // argument asks only whether the entry exists.
  EXPECT_FALSE(CClockTimer::GlobalStartTime("Timer 1TimerStartValue", nullptr));
}

TEST_F(ClockElement, UniqueNamesAfterLoading) {
  // "Clock" and "Timer" names take the first free number from 1, so with Timer 3 taken the new
  // name is Timer 1. Other names get a number in brackets. The name decides and not the kind, as
  // every element here is a clock.
  struct Case {
    const char* taken;
    const char* name;
    const char* renamed;
  } cases[] = {
      {"Clock 1", "Clock 1", "Clock 2"},
      {"Timer 3", "Timer 3", "Timer 1"},
      {"Score", "Score", "Score (2)"},
      {"Other", "Clock 7", "Clock 7"},  // no node begins with the name: kept
  };
  for (const Case& c : cases) {
    // A graph for each row keeps the names of one case out of the next.
    CSceneGraph graph{false, nullptr};
    auto* existing = new CNode(new CClockTimer(nullptr, CWindow2D::kClock), &graph, true);
    existing->SetName(c.taken);
    // Only the existing node is added to the graph. The new one merely knows its scene, so the
    // search does not meet its own name there.
    graph.AddNode(existing, nullptr, -1, false);
    auto* clock = new CClockTimer(nullptr, CWindow2D::kClock);
    auto* node = new CNode(clock, &graph, true);
    node->AddRef();
    node->SetScene(&graph);
    node->SetName(c.name);
    clock->MakeUniqueName();
    EXPECT_EQ(node->GetName(), c.renamed) << c.name;
    // Gives back the reference taken above; the existing node is left to the graph.
    CNode::Release(node);
  }
}

}  // namespace
}  // namespace kesto
