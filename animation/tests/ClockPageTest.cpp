// The clock/timer page over a scene with clocks: its name list with "All Timers" and the list the render
// thread gets, format and reset refusals, the buttons and hot keys of the page and of the clocks, clock
// sets saved and recalled (another kind refused), the binding properties, and the count-down options.

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "animation/AnimationDlg.h"
#include "animation/ClockGpi.h"
#include "animation/ClockTimer.h"
#include "animation/ClockTimerDlg.h"
#include "animation/ClockTimerDownDlg.h"
#include "automation/CustomProperties.h"
#include "control/tests/GpiFixture.h"
#include "platform/InputState.h"
#include "platform/Prompt.h"
#include "platform/Variant.h"
#include "scene/AnimParam.h"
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

// Answers with fixed empty or null values except for the property store, which SetUp points at the
// fixture's own store. Code that asks for a canvas view through these hooks therefore gets null.
class PageAppHooks : public IApplicationHooks {
public:
  std::string ActiveCanvasDefaultTransition() const override { return {}; }
  ICanvasView* ActiveDocumentCanvasView() const override { return nullptr; }
  IElementPropertyStore* GetPropertyStore() const override { return store; }
  void ShowImageEffect(void*) override {}
  IElementPropertyStore* store = nullptr;
};

// An output board channel: clocks operate on it.
class PageChannel : public INodeChannel {
public:
  bool IsPlaying() const override { return false; }
  bool IsHeldByView() const override { return false; }
  bool IsLoopMode() const override { return false; }
  bool GetOverlayFlag(bool) const override { return false; }
  void SetJumpToFrame(int32_t) override {}
  ICanvasView* GetCanvasView() const override { return nullptr; }
  INodeDocument* GetDocument() const override { return nullptr; }
  INodeScene* GetCurrentScene() const override { return nullptr; }
  bool IsCurrentChannel() const override { return true; }
  int32_t GetCurrentFrame() const override { return 0; }
  int32_t GetCurrentField() const override { return 0; }
  bool FieldsOn() const override { return false; }
  int32_t GetBoardKind() const override { return 16; }
  double GetFrameRate() const override { return 25.0; }
};

// Records what the page asks of its host so that a test can check it afterwards. The scene pointer
// is read at each call, so a test can move the host to another scene by assigning it, as the clock
// set test does before it makes a second page.
class PageHost : public IClockTimerPageHost {
public:
  CSceneGraph* CanvasScene() const override { return scene; }
  // Each call replaces the former list instead of adding to it, so published holds just the latest
  // one. An empty list can mean either no call or a call with no clocks; publishes tells the two
  // apart.
  void PublishClocks(CSceneGraph*, std::vector<CNode*> clocks) override {
    published = std::move(clocks);
    ++publishes;
  }
  void SelectNode(CNode* node) override { selected = node; }
  double Now() const override { return now; }
  void DeleteNodes(const std::vector<CNode*>& nodes) override { deleted = nodes; }
  // Builds the node in whichever scene the host points at now and logs the kind it was asked for.
  // The page gives the node its name afterwards, which is why none is set here.
  CNode* InsertClock(int kind) override {
    inserted.push_back(kind);
    auto* node = new CNode(new CClockTimer(nullptr, kind), scene, true);
    scene->AddNode(node, nullptr, -1, false);
    return node;
  }
  void RedrawCanvas() override { ++redraws; }
  // Succeeds each time, so the page has a style at hand whatever is selected. Whether that style
  // reaches a clock is then decided by the page alone.
  bool CurrentStyle(LOGFONTA& font, EFFPAR& effects) const override {
    font = styleFont;
    effects = styleEffects;
    return true;
  }
  std::vector<int> inserted;
  int redraws = 0;
  LOGFONTA styleFont{};
  EFFPAR styleEffects;
  CSceneGraph* scene = nullptr;
  std::vector<CNode*> published, deleted;
  int publishes = 0;
  CNode* selected = nullptr;
  // Time stands still for the page at 100 seconds unless a test assigns another value.
  double now = 100.0;
};

// Wires the process-wide services to members of the fixture, so every test starts from its own
// registry, property store, prompt, key state and scene. Make and manager, used by the count-down
// test, come from the base fixture.
class ClockPage : public testing::GpiFixture {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    // The store goes into the hooks before the hooks are installed, so nobody can see them with a
    // null store. The services are in place before the element properties and clock elements are
    // registered.
    app.store = &store;
    SetCustomProperties(&registry);
    SetApplicationHooks(&app);
    SetPropertyBagSystem(&bags);
    RegisterElementProperties();
    RegisterClockElements();
    SetInputState(&keys);
    host.scene = &scene;
    scene.SetChannel(&channel);
  }
  void TearDown() override {
    // The globals hold plain pointers to fixture members, so they are cleared here, before those
    // members are destroyed. The GPI manager is set by one test only but is cleared for each of
    // them.
    SetClockGpiManager(nullptr);
    SetInputState(nullptr);
    SetPropertyBagSystem(nullptr);
    SetApplicationHooks(nullptr);
    SetCustomProperties(nullptr);
    SetPrompt(nullptr);
    // The start times are static state of the class and would otherwise carry over into the next
    // test in the same process.
    CClockTimer::ClearGlobalStartTimes();
  }
  // Puts a named clock at the top level of the fixture's scene. Neither the node nor the clock is
  // deleted here, and the returned reference is good only while the node lives. The page's list is
  // not touched, so a test calls UpdateClockTimerList to see the new row.
  CClockTimer& Add(int kind, const std::string& name) {
    auto* clock = new CClockTimer(nullptr, kind);
    auto* node = new CNode(clock, &scene, true);
    node->SetName(name);
    scene.AddNode(node, nullptr, -1, false);
    return *clock;
  }

  CCustomProperties registry;
  CPropertyManager properties;
  // Holds a reference to the property manager above, so it has to be declared after it and is
  // destroyed before it.
  CElementPropertyStore store{properties};
  PageAppHooks app;
  CPropertyBagSystem bags;
  ScriptedPrompt prompt;
  FixedInputState keys;
  PageChannel channel;
  CSceneGraph scene{false, nullptr};
  PageHost host;
};

TEST_F(ClockPage, NameListAndWhatTheRenderThreadDraws) {
  CClockTimerDlg page(&host);
  page.UpdateClockTimerList(true);
  ASSERT_EQ(page.Entries().size(), 1u);
  EXPECT_EQ(page.Entries()[0].name, "All Timers") << "even a scene without clocks";
  // With the last row chosen the selection is a marker value, not one of the scene's nodes, so it
  // is only compared here.
  EXPECT_EQ(page.Selection(), CClockTimerDlg::kAllMarker);
  EXPECT_FALSE(page.TypeEnabled());
  EXPECT_TRUE(page.DeleteEnabled());

  Add(CWindow2D::kClock, "Wall");
  Add(CWindow2D::kTimerDown, "Count");
  page.UpdateClockTimerList(true);
  ASSERT_EQ(page.Entries().size(), 3u);
  EXPECT_EQ(page.Entries()[0].name, "Wall");
  EXPECT_EQ(page.Entries()[1].name, "Count");
  EXPECT_EQ(page.Entries()[2].name, "All Timers");
  EXPECT_EQ(host.published.size(), 2u) << "the refill reaches the render thread's list";
  // Choosing a row does two things: the host is told to select the node, and the controls are
  // loaded from that clock. The type rows run clock 0, count-up 1, count-down 2, so the count-down
  // timer shows row 2.
  page.ChooseEntry(1);
  EXPECT_EQ(host.selected, page.Entries()[1].node);
  EXPECT_EQ(page.TypeRow(), 2);
  EXPECT_TRUE(page.ExpiryEnabled());
  EXPECT_TRUE(page.ResetEnabled());
  EXPECT_EQ(page.FormatPresets().front(), "s.ff");
  page.ChooseEntry(0);
  EXPECT_FALSE(page.ResetEnabled()) << "a clock has no reset time";
  EXPECT_EQ(page.FormatPresets().front(), "W M D hh:mm N");
  // The refill builds the rows anew, so the selection has to be found again by its node and not by
  // a row kept from before.
  page.UpdateClockTimerList(true);
  EXPECT_EQ(page.Selection(), page.Entries()[0].node) << "the selected clock stays selected";
  // False leaves only the All Timers row and also publishes an empty list, so the page and the
  // render thread agree on having no clocks.
  page.UpdateClockTimerList(false);
  EXPECT_EQ(page.Entries().size(), 1u);
  EXPECT_TRUE(host.published.empty()) << "without a refill the render thread draws no clocks";

  // A name that matches no row drops the selection to null. The page then describes a clock still
  // to be made, which needs a type as well as a name before it can be added.
  page.TypeName("New one");
  EXPECT_EQ(page.Selection(), nullptr);
  EXPECT_FALSE(page.AddEnabled()) << "a type first";
  page.ChooseType(1);
  EXPECT_TRUE(page.AddEnabled());
}

TEST_F(ClockPage, FormatAndResetRefusals) {
  CClockTimer& timer = Add(CWindow2D::kTimerUp, "Up");
  CClockTimerDlg page(&host);
  page.UpdateClockTimerList(true);
  page.ChooseEntry(0);
  // The text is read back first, so the check after the refusal holds whatever format a new timer
  // starts with.
  const std::string format = timer.GetFormatText();
  EXPECT_FALSE(page.ApplyFormat("qq"));
  EXPECT_EQ(timer.GetFormatText(), format);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Invalid Format");
  EXPECT_TRUE(page.ApplyFormat("mm:ss"));
  EXPECT_EQ(timer.GetFormatText(), "mm:ss");
  const std::string reset = timer.GetResetText();
  EXPECT_FALSE(page.ApplyReset("not a time"));
  // Prompts pile up over the test: the refused format is entry 0, so the refused reset time has to
  // be looked for at the end.
  EXPECT_EQ(prompt.Asked().back().text, "Invalid Reset Time");
  EXPECT_EQ(timer.GetResetText(), reset);
  page.ClickBaseline(true);
  EXPECT_TRUE(timer.GetMaintainBaseline());
}

TEST_F(ClockPage, ButtonsAndHotKeysOfThePageAndTheClocks) {
  CClockTimer& first = Add(CWindow2D::kTimerUp, "First");
  CClockTimer& second = Add(CWindow2D::kTimerUp, "Second");
  CClockTimerDlg page(&host);
  page.UpdateClockTimerList(true);
  EXPECT_EQ(page.SlotCaption(1), "Toggle Start");
  EXPECT_EQ(page.SlotCaption(2), "Toggle Show");
  EXPECT_EQ(page.SlotCaption(3), "Reset");
  // The action list ends with a row that is not an action of a clock but leads to the key and GPI
  // settings.
  EXPECT_EQ(page.ActionEntries().back(), "Set Key/GPI");

  // F5 starts every timer through the page's own binding, and the second's binding hides it too.
  page.GetDefaultBinding(kActionStart)->SetKey(0x3F, false, false, false);
  second.Actions()[kActionShow]->SetKey(0x3F, false, false, false);
  page.InstallHotKeys();
  // 0x74 is the virtual key of F5 and 0x3F its scan code, the value both bindings were set with.
  // The last field marks a repeat. SendKey answers true when something took the key, so the later
  // false results mean that no binding ran.
  EXPECT_TRUE(keys.SendKey({0x74, 0x3F, true, false}));
  EXPECT_TRUE(first.IsRunning());
  EXPECT_TRUE(second.IsRunning());
  EXPECT_FALSE(keys.SendKey({0x74, 0x3F, true, true})) << "a repeat runs nothing";
  // The modifier is taken from the key state and not from the key message, so the same message
  // stops matching. Ctrl must be let go before the bindings are removed, or the last check would
  // give false because of Ctrl and prove nothing about the removal.
  keys.SetKeyDown(VK_CONTROL, true);
  EXPECT_FALSE(keys.SendKey({0x74, 0x3F, true, false})) << "Ctrl+F5 is another key";
  keys.SetKeyDown(VK_CONTROL, false);
  page.RemoveHotKeys();
  EXPECT_FALSE(keys.SendKey({0x74, 0x3F, true, false}));

  page.ChooseEntry(0);
  page.Execute(kActionStop);
  EXPECT_FALSE(first.IsRunning());
  EXPECT_TRUE(second.IsRunning());
  // Row 2 is All Timers, after the two timers. The toggle works on each timer by its own state:
  // the first was stopped and starts, the second was running and stops.
  page.ChooseEntry(2);
  page.ClickSlot(1);  // Toggle Start on all timers
  EXPECT_TRUE(first.IsRunning());
  EXPECT_FALSE(second.IsRunning());
}

// The properties window's style reaches the selected clock only while it applies; a new clock comes
// from the canvas and is named after the name box; arming the hot keys gives the thread back its own
// priority when they are removed.
TEST_F(ClockPage, StyleNewClocksAndTheHotKeyPriority) {
  CClockTimer& wall = Add(CWindow2D::kClock, "Wall");
  CClockTimerDlg page(&host);
  page.UpdateClockTimerList(true);
  page.ChooseEntry(0);
  EXPECT_TRUE(page.StyleApplied()) << "the style applies at first";
  // These values are set after the clock was chosen, so if -33 turns up in the clock's font it can
  // only have come from a later ApplyStyleToClock.
  host.styleFont.lfHeight = -33;
  host.styleEffects.m_FaceColor = 0x00123456;
  page.ApplyStyleToClock(false);
  EXPECT_FALSE(page.StyleApplied());
  EXPECT_NE(wall.m_Font.lfHeight, -33) << "not applied";
  // Counted after the call with false, so the rise checked below belongs to the call that applies
  // the style.
  const int redraws = host.redraws;
  page.ApplyStyleToClock(true);
  EXPECT_EQ(wall.m_Font.lfHeight, -33);
  EXPECT_EQ(wall.m_Eff.m_FaceColor, COLORREF(0x00123456));
  EXPECT_GT(host.redraws, redraws);

  // The name comes before the type, because typing an unknown name drops the selection and the
  // chosen type is then meant for a new clock. Of the 130 characters 128 are kept.
  page.TypeName(std::string(130, 'L'));
  page.ChooseType(1);
  CNode* added = page.Add();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(host.inserted, std::vector<int>{CWindow2D::kTimerUp});
  EXPECT_EQ(added->GetName(), std::string(128, 'L')) << "the name box, cut to 128 characters";
  EXPECT_EQ(page.Selection(), added);

  // Eight timers are the most a scene takes; clocks are never limited.
  for (int i = 0; i < 7; ++i) Add(CWindow2D::kTimerDown, "Down");
  // The scene now has the one timer added through the page and seven from the loop, eight in all.
  // The clock named Wall does not count towards them, so the next timer is the first to be
  // refused.
  page.TypeName("Ninth");
  page.ChooseType(1);
  EXPECT_EQ(page.Add(), nullptr) << "a ninth timer";
  page.TypeName("Another clock");
  page.ChooseType(0);
  EXPECT_NE(page.Add(), nullptr) << "clocks are not counted";

  // On Linux getpriority takes a thread id under PRIO_PROCESS and answers for that thread alone,
  // so the value compared is that of the thread which installs the hot keys.
  const pid_t thread = pid_t(syscall(SYS_gettid));
  const int before = getpriority(PRIO_PROCESS, id_t(thread));
  page.InstallHotKeys();
  EXPECT_EQ(page.SavedPriority(), before);
  // A lower nice value is a higher priority: from 0 the thread goes to -1. Raising it needs a
  // right that an ordinary user often lacks, and then the value stays at 0, so both results are
  // accepted.
  const int armed = getpriority(PRIO_PROCESS, id_t(thread));
  EXPECT_TRUE(armed == before || armed == before - 1) << "one step up where the system allows it";
  page.RemoveHotKeys();
  EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(thread)), before);
}

TEST_F(ClockPage, ClockSetsSavedRecalledAndOtherKindsRefused) {
  Add(CWindow2D::kClock, "Wall");
  Add(CWindow2D::kTimerDown, "Count");
  CClockTimerDlg page(&host);
  page.UpdateClockTimerList(true);
  // The process id keeps test runs that go on at the same time from writing into each other's
  // folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kesto-clockset-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "set.kst").string();
  ASSERT_TRUE(page.SaveClocks(path));

  // The set is read into a fresh scene, so the names found there come from the file. RecallClocks
  // refills the list itself: two clocks and the All Timers row make three entries without a call
  // to UpdateClockTimerList.
  CSceneGraph other{false, nullptr};
  host.scene = &other;
  CClockTimerDlg reader(&host);
  ASSERT_TRUE(reader.RecallClocks(path));
  ASSERT_EQ(reader.Entries().size(), 3u);
  EXPECT_EQ(reader.Entries()[0].name, "Wall");
  EXPECT_EQ(reader.Entries()[1].name, "Count");

  // Another kind word: refused, and no node is read.
  std::vector<char> bytes((std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(path, std::ios::binary))),
                          std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4u);
  // Only these two bytes change and the rest stays a well-formed set, so the refusal is due to the
  // kind and not to a damaged file.
  bytes[2] = 0x00;
  bytes[3] = 0x27;
  const std::string wrong = (folder / "mixer.kst").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(wrong, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  CSceneGraph empty{false, nullptr};
  host.scene = &empty;
  CClockTimerDlg refused(&host);
  EXPECT_FALSE(refused.RecallClocks(wrong));
  EXPECT_EQ(prompt.Asked().back().text, "Error reading message " + wrong);
  EXPECT_EQ(empty.GetNodeCount(), 0u);
  EXPECT_FALSE(refused.RecallClocks((folder / "missing.kst").string()));
  std::filesystem::remove_all(folder);
}

// Registrations of the internal properties, by name.
class NamedProperties : public IElementProperties {
public:
  bool GetProperty(CPrimitive*, const std::string&, Variant&) override { return false; }
  bool SetProperty(CPrimitive*, const std::string&, const Variant&) override { return false; }
  bool RemoveProperty(CPrimitive*, const std::string&) override { return false; }
  // Success is reported only for kind 1 with an initial value of 0. The name is noted before that
  // check, so names also holds those that were turned down.
  bool RegisterProperty(const std::string& name, int32_t kind, const Variant& initial, const std::string&,
                        int32_t) override {
    names.push_back(name);
    return kind == 1 && initial.I4() == 0;
  }
  std::vector<std::string> names;
};

TEST_F(ClockPage, BindingPropertiesAreRegisteredByActionName) {
  NamedProperties properties;
  SetElementProperties(&properties);
  EXPECT_EQ(CClockTimerDlg::RegisterBindingProperties(), kClockActionCount);
  // The registry is a local object and TearDown does not clear this pointer. It is reset before
  // the first ASSERT, which could leave the test early.
  SetElementProperties(nullptr);
  // This guards the indexing below. Names are registered in the order of the action numbers, so an
  // action serves as the index of its own name.
  ASSERT_EQ(properties.names.size(), size_t(kClockActionCount));
  EXPECT_EQ(properties.names[kActionSplit], "_Timer Split");
  EXPECT_EQ(properties.names[kActionToggleAnim], "_Timer Toggle Anim");
  // The page's default slots.
  CClockTimerDlg page(&host);
  EXPECT_EQ(page.GetDefaultBinding(kActionReset)->m_button, 3);
  // A number without a default binding gives null, so a caller has to check the result before
  // using it.
  EXPECT_EQ(page.GetDefaultBinding(12), nullptr);
}

TEST_F(ClockPage, CountDownChoices) {
  CClockTimer& timer = Add(CWindow2D::kTimerDown, "Down");
  timer.SetExpiryAction("bell.wav", 1);
  {
    // The constructor already takes its choice from the timer, before OnInitDialog runs. This
    // dialog lives in its own block, so it is gone before a GPI manager is installed.
    CClockTimerDownDlg dialog(&timer);
    EXPECT_EQ(dialog.choice, CClockTimerDownDlg::kSound);
    dialog.OnInitDialog();
    EXPECT_FALSE(dialog.GpiEnabled()) << "no GPI manager: sound or nothing";
    // Without a manager the GPI choice is ignored and the former choice stays.
    dialog.SetChoice(CClockTimerDownDlg::kGpi);
    EXPECT_EQ(dialog.choice, CClockTimerDownDlg::kSound);
    dialog.SetChoice(CClockTimerDownDlg::kNoAction);
    dialog.OnOK();
    EXPECT_FALSE(timer.IsSoundEnabled());
    EXPECT_EQ(timer.GetSoundFile(), "") << "no action clears the file";
    EXPECT_EQ(timer.GetExpiryGpi(), -1);
  }
  Make("8+8");
  // The manager has to be set before the dialog is initialised, since that is when it finds out
  // whether GPIs can be offered.
  SetClockGpiManager(manager.get());
  CClockTimerDownDlg dialog(&timer);
  dialog.OnInitDialog();
  dialog.ChooseFile("/tmp/a.wav");
  EXPECT_EQ(dialog.choice, CClockTimerDownDlg::kSound) << "a chosen file picks the sound";
  if (dialog.GpiEnabled()) {
    dialog.ChooseGpi(0);
    EXPECT_EQ(dialog.choice, CClockTimerDownDlg::kGpi) << "a picked GPI picks the GPI";
    dialog.OnOK();
    // ChooseGpi takes a row while the timer keeps the GPI's number, so the two are compared
    // through the entry. Picking the GPI also drops the sound file chosen just before, and a new
    // dialog finds row 0 again from the stored number.
    EXPECT_EQ(timer.GetExpiryGpi(), dialog.GpiEntries()[0].number);
    EXPECT_EQ(timer.GetSoundFile(), "");
    CClockTimerDownDlg again(&timer);
    again.OnInitDialog();
    EXPECT_EQ(again.choice, CClockTimerDownDlg::kGpi);
    EXPECT_EQ(again.SelectedGpiEntry(), 0);
  }
  EXPECT_FALSE(dialog.Test(""));
}

// ---- the text-animation page (over the same scene set-up) ----

TEST(SpeedTable, RatesAndNumbers) {
  // The index is the speed number, so speed 5 is 4.0 pixels per frame. All these rates are exact
  // in binary, which lets the test compare with plain equality in both directions.
  const double rates[] = {0.0, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 12.0, 16.0, 20.0, 24.0};
  for (int speed = 0; speed <= 10; ++speed) {
    EXPECT_EQ(SpeedToRate(speed), rates[speed]) << speed;
    EXPECT_EQ(RateToSpeed(rates[speed]), speed) << speed;
  }
  // Numbers outside 0 to 10 are held at the ends of the table. The reverse way has no such clamp:
  // 3.0 gives 0, the same number that rate 0.0 has, so 0 alone does not tell a caller which of
  // them it was.
  EXPECT_EQ(SpeedToRate(-3), 0.0);
  EXPECT_EQ(SpeedToRate(11), 24.0);
  EXPECT_EQ(RateToSpeed(3.0), 0) << "a rate off the table has no number";
}

class AnimationHost : public IAnimationPageHost {
public:
  CSceneGraph* Scene() const override { return scene; }
  void NotifyTiming(CNode* node) override { notified = node; }
  CSceneGraph* scene = nullptr;
  CNode* notified = nullptr;
};

TEST_F(ClockPage, AnimationPageTimingSpeedsAndSoftTypeOn) {
  auto* crawl = new CWindow2D(CWindow2D::kCrawl);
  auto* crawlNode = new CNode(crawl, &scene, true);
  crawlNode->SetName("Crawl");
  scene.AddNode(crawlNode, nullptr, -1, false);
  // The crawl gets its length before the page loads it, so start, end and duration are filled from
  // a node with a real range.
  crawlNode->SetOutFrame(100, false, false);
  auto* typeOn = new CWindow2D(CWindow2D::kTypeOn);
  auto* typeNode = new CNode(typeOn, &scene, true);
  typeNode->SetName("Type");
  scene.AddNode(typeNode, nullptr, -1, false);
  AnimationHost animationHost;
  animationHost.scene = &scene;
  CAnimationDlg page(&animationHost);
  page.Refresh();
  ASSERT_EQ(page.Objects().size(), 2u);
  EXPECT_EQ(page.SelectedObject(), 1) << "without a current node the last one";
  page.SelectObject(0);
  EXPECT_TRUE(page.SpeedRadiosEnabled());
  EXPECT_FALSE(page.RandomEnabled()) << "random is for type-on windows";
  EXPECT_EQ(page.RateLabel(), "Rate (pixels/frame)");
  EXPECT_EQ(page.OptionsCaption(), "Crawl Options");
  EXPECT_EQ(page.duration, page.end - page.start);

  // Speeds wrap between 1 and 10 and give rates from the table.
  page.SetRateMode(CAnimationDlg::kModeSpeed);
  // Speed 5 looks up 4.0 in the table. The end is kept at start plus duration whatever the mode
  // changes.
  page.SetSpeed(5);
  EXPECT_EQ(page.rate, 4.0);
  EXPECT_EQ(page.end, page.start + page.duration);
  // What 0 turns into depends on the speed before it, so the order of these two calls matters.
  page.SetSpeed(0);
  EXPECT_EQ(page.speed, 10) << "0 reached from 5 becomes 10";
  page.SetSpeed(0);
  EXPECT_EQ(page.speed, 1) << "0 reached from 10 becomes 1";
  page.SetRateMode(CAnimationDlg::kModeRate);
  page.SetRate(4.0);
  EXPECT_EQ(page.speed, 5);
  // The rate is set on the window, behind the page's back, and Reset loads it again. It lies 0.001
  // from 3, inside the 0.005 limit.
  crawl->SetAnimationRate(2.999);
  page.Reset();
  EXPECT_EQ(page.rate, 3.0) << "a rate within 0.005 of a whole number is shown whole";

  // Unticking the pause shows the node's name; ticking keys a centre pause for a crawl.
  page.ClickPause(false);
  EXPECT_EQ(page.PauseInformation(), "No Pause\r\nFor Crawl");
  page.ClickPause(true);
  EXPECT_TRUE(page.PauseChecked());
  EXPECT_NE(page.PauseInformation().find("At Center Last Char"), std::string::npos) << page.PauseInformation();

  // A soft type-on window gets its fade key four frames before its end; an end below 4 gets none.
  page.SelectObject(1);
  page.SetRateMode(CAnimationDlg::kModeStart);
  page.SetStart(0);
  page.SetEnd(40);
  page.ClickSoft(true);
  EXPECT_TRUE(typeOn->m_bFade);
  EXPECT_EQ(typeNode->GetOutFrame(), 40);
  double value = 0.0;
  // The window ends at frame 40, so the fade key sits at 40 - 4 = 36.
  ASSERT_TRUE(typeNode->GetParamValue(EffectPct, &value, 36, 0));
  EXPECT_DOUBLE_EQ(value, 100.0);
  EXPECT_EQ(animationHost.notified, typeNode);
  page.SetEnd(3);
  // With an end of 3 the key would fall on frame -1, before the window starts. The new end must
  // still reach the node.
  page.Apply(false);
  EXPECT_EQ(typeNode->GetOutFrame(), 3);
}

// The window keeps the pause dialog's position value: ticking the pause sets it to 0, the dialog opens
// with it and its value edit stores it.
float g_shownPositionValue = -1.0f;

TEST_F(ClockPage, AnimationPageKeepsTheWindowsPausePosition) {
  auto* crawl = new CWindow2D(CWindow2D::kCrawl);
  auto* node = new CNode(crawl, &scene, true);
  node->SetName("Crawl");
  scene.AddNode(node, nullptr, -1, false);
  node->SetOutFrame(100, false, false);
  AnimationHost animationHost;
  animationHost.scene = &scene;
  CAnimationDlg page(&animationHost);
  page.Refresh();
  page.SelectObject(0);
  // The window stores the position as an integer holding the bits of a float. 7 is put in first so
  // that the 0 found afterwards can only come from ticking the pause.
  crawl->SetPauseData(std::bit_cast<int32_t>(7.0f));
  page.ClickPause(true);
  EXPECT_EQ(crawl->GetPauseData(), 0) << "ticking the pause puts the position value at 0";

  // The runner takes the place of showing the dialog: it notes the value the dialog was opened
  // with, then enters a new one. Its result tells the page whether to store the edit. It is a
  // global and is removed at the end of the test.
  SetPauseDialogRunner([](CPauseDlg& dialog) {
    g_shownPositionValue = dialog.positionValue;
    return dialog.EditValue("2.5");
  });
  crawl->SetPauseData(std::bit_cast<int32_t>(1.5f));
  EXPECT_TRUE(page.PauseOptions());
  EXPECT_EQ(g_shownPositionValue, 1.5f) << "the dialog opens with the window's value";
  EXPECT_EQ(std::bit_cast<float>(crawl->GetPauseData()), 2.5f);
  SetPauseDialogRunner(nullptr);
}

}  // namespace
}  // namespace kesto
