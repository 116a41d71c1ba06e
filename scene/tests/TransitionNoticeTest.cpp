// The transitions' completion notices and their hot keys offered by the keyboard hook to the scenes of
// the playing channels.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "SceneGraphFakes.h"
#include "platform/InputState.h"
#include "scene/KeyboardHook.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"
#include "scene/TransformEvent.h"

namespace kesto::testing {
namespace {

// A scene on channel 3 with a record, nodes a (10 frames) and b (20 frames) in the transition "Move",
// and c (5 frames) alone in "Flash".
struct NoticeScene : ::testing::Test {
  NoticeScene() : scene(new CSceneGraph(false, nullptr)), record(scene, SceneRaster{}, SceneRaster{}) {
    channel.number = 3;
    record.SetFrameBuffer(&channel);
    for (const char* name : {"a", "b", "c"}) {
      auto* node = new CNode(new FakeElement(), scene, true);
      node->SetName(name);
      scene->AddNode(node, nullptr, -1, true);
      nodes.push_back(node);
    }
    nodes[0]->AddTransition("Move", true, nullptr, 0);
    nodes[1]->AddTransition("Move", true, nullptr, 0);
    nodes[2]->AddTransition("Flash", true, nullptr, 0);
    scene->ActivateTransition("Move", false);
    scene->ActivateTransition("Flash", false);
    Animation(0)->SetDuration(10);
    Animation(1)->SetDuration(20);
    Animation(2)->SetDuration(5);
  }
  CNodeAnimation* Animation(size_t node) { return nodes[node]->GetActiveAnimation(); }
  void PlayTo(size_t node, int32_t frame) { Animation(node)->SetPlayFrame(frame); }
  std::string Notice(const std::string& name) const {
    return std::to_string(channel.number) + " " + std::to_string(record.GetSerial()) + " " + name + " 2";
  }

  SceneServicesGuard services;
  FakeSceneChannel channel;
  CSceneGraph* scene;  // the record's
  CSceneElements record;
  std::vector<CNode*> nodes;
};

TEST_F(NoticeScene, ATransitionIsReportedOnceWhenItsLastEndingMemberHasFinished) {
  const std::vector<std::string>& heard = services.events.transitions;
  PlayTo(0, 9);  // a is at its end, b, which ends last, is not
  PlayTo(1, 10);
  scene->NotifyFinishedTransitions(nodes);
  EXPECT_TRUE(heard.empty());

  PlayTo(1, 19);
  PlayTo(2, 4);
  scene->NotifyFinishedTransitions(nodes);
  EXPECT_EQ(heard, (std::vector<std::string>{Notice("Flash"), Notice("Move")}));  // in name order
  // Still finished in the next passes: nothing more.
  scene->NotifyFinishedTransitions(nodes);
  EXPECT_EQ(heard.size(), 2u);

  // Activation clears the mark: the next end is reported again.
  scene->ActivateTransition("Move", false);
  PlayTo(0, 9);
  PlayTo(1, 19);
  scene->NotifyFinishedTransitions(nodes);
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard.back(), Notice("Move"));
}

TEST_F(NoticeScene, OnlyTheDrawnNodesCountAndALoopNeverFinishes) {
  PlayTo(0, 9);
  // b, the longer member, was not drawn: a alone decides for "Move".
  scene->NotifyFinishedTransitions({nodes[0]});
  EXPECT_EQ(services.events.transitions, std::vector<std::string>{Notice("Move")});

  Animation(2)->SetLoop(true);
  PlayTo(2, 4);
  scene->NotifyFinishedTransitions({nodes[2]});
  EXPECT_EQ(services.events.transitions.size(), 1u);
}

TEST_F(NoticeScene, EditsOfTheTransitionsWaitWhileAPlayThreadReadsThem) {
  CTransformEventMgr* transitions = scene->GetTransitions();
  ASSERT_NE(transitions, nullptr);
  std::promise<void> reading, release;
  std::thread play([&] {
    transitions->VisitEvents([&](const std::string& name, const CTransformEvent*) {
      if (name != "Flash") return;
      reading.set_value();
      release.get_future().wait();
    });
  });
  reading.get_future().wait();
  auto rename = std::async(std::launch::async, [&] { return transitions->RenameTransition("Move", "Moved"); });
  auto remove = std::async(std::launch::async, [&] { transitions->DeleteTransition("Flash"); });
  // The reader still walks the map: neither edit may have changed it.
  EXPECT_EQ(rename.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  EXPECT_EQ(remove.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  release.set_value();
  play.join();
  EXPECT_TRUE(rename.get());
  remove.get();
  EXPECT_EQ(transitions->GetNames(), (std::vector<std::string>{"Default", "Moved"}));

  // The play thread's notice finds the renamed transition and only once.
  PlayTo(0, 9);
  PlayTo(1, 19);
  scene->NotifyFinishedTransitions(nodes);
  scene->NotifyFinishedTransitions(nodes);
  EXPECT_EQ(services.events.transitions, std::vector<std::string>{Notice("Moved")});
}

// ---- the keyboard hook ----

class FakeHotKeyChannels : public IHotKeyChannels {
public:
  int32_t GetHighestChannelNumber() const override { return highest; }
  bool CollectHotKeyScenes(int32_t number, std::vector<CSceneGraph*>& out) const override {
    auto it = scenes.find(number);
    if (it == scenes.end()) return false;
    out = it->second;
    return true;
  }
  int32_t highest = 2;
  std::map<int32_t, std::vector<CSceneGraph*>> scenes;
};

class CountingHost : public IKeyboardHookHost {
public:
  void InstallKeyboardHook() override { ++installs; }
  void RemoveKeyboardHook() override { ++removals; }
  int installs = 0, removals = 0;
};

// Key data of a fresh press of the word (repeat count 1).
constexpr uint32_t Press(uint32_t word) { return (word << 16) | 1u; }
constexpr uint32_t kF5 = 0x3F, kF5Key = 0x74, kUp = 0x148, kUpKey = 0x26;

struct HookScene : ::testing::Test {
  HookScene() {
    SetKeyboardHookHost(&host);
    SetInputState(&keys);
    for (const char* name : {"Zeta", "Alpha", "Ctrl"}) scene.GetTransformEvent(name, true, false);
    for (const char* name : {"Zeta", "Alpha"}) scene.GetTransformEvent(name, false, true)->hotKey = kF5;
    CTransformEvent* ctrl = scene.GetTransformEvent("Ctrl", false, true);
    ctrl->hotKey = kUp;
    ctrl->ctrl = 1;
  }
  ~HookScene() override {
    RemoveKeyboardHook(&channels);
    SetInputState(nullptr);
    SetKeyboardHookHost(nullptr);
  }
  CSceneGraph scene{false, nullptr};
  FakeHotKeyChannels channels;
  CountingHost host;
  FixedInputState keys;
};

TEST_F(HookScene, TheManagerSwitchesTheHostsFilterOnOnceAndOffAgain) {
  InstallKeyboardHook(&channels);
  InstallKeyboardHook(&channels);
  EXPECT_EQ(host.installs, 1);
  EXPECT_TRUE(IsKeyboardHookInstalled());
  FakeHotKeyChannels other;
  RemoveKeyboardHook(&other);  // not the one that installed it
  EXPECT_TRUE(IsKeyboardHookInstalled());
  RemoveKeyboardHook(&channels);
  EXPECT_EQ(host.removals, 1);
  EXPECT_FALSE(IsKeyboardHookInstalled());
  EXPECT_EQ(KeyboardHookProc(kHookAction, kF5Key, Press(kF5)), 0);
}

TEST_F(HookScene, AFreshPressFiresEveryTransitionSharingTheKeyInNameOrder) {
  InstallKeyboardHook(&channels);
  channels.scenes[2] = {&scene};
  EXPECT_EQ(KeyboardHookProc(kHookAction, kF5Key, Press(kF5)), 1);
  // Both fired; the last one in name order is the active one.
  EXPECT_EQ(scene.GetActiveTransitionName(), "Zeta");
}

TEST_F(HookScene, RepeatsReleasesModifierKeysAndIdleChannelsPassTheKeyOn) {
  InstallKeyboardHook(&channels);
  struct Case {
    const char* what;
    int32_t code;
    uint32_t virtualKey, data;
  } cases[] = {
      {"repeat", kHookAction, kF5Key, Press(kF5) | kKeyPreviousDown},
      {"release", kHookAction, kF5Key, Press(kF5) | kKeyPreviousDown | kKeyReleased},
      {"shift key", kHookAction, VK_SHIFT, Press(0x2A)},
      {"other hook code", 1, kF5Key, Press(kF5)},
  };
  channels.scenes[1] = {&scene};
  for (const Case& c : cases) {
    EXPECT_EQ(KeyboardHookProc(c.code, c.virtualKey, c.data), 0) << c.what;
    EXPECT_EQ(scene.GetActiveTransitionName(), "Default") << c.what;
  }
  channels.scenes.clear();  // no channel plays
  EXPECT_EQ(KeyboardHookProc(kHookAction, kF5Key, Press(kF5)), 0);
}

TEST_F(HookScene, ModifiersComeFromTheKeyboardStateAndExtendedKeysFire) {
  InstallKeyboardHook(&channels);
  channels.scenes[1] = {&scene};
  EXPECT_EQ(KeyboardHookProc(kHookAction, kUpKey, Press(kUp)), 0);  // Ctrl not held
  keys.SetKeyDown(VK_CONTROL, true);
  keys.SetKeyDown(VK_SHIFT, true);
  EXPECT_EQ(KeyboardHookProc(kHookAction, kUpKey, Press(kUp)), 0);  // Ctrl and Shift
  keys.SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(KeyboardHookProc(kHookAction, kUpKey, Press(kUp)), 1);
  EXPECT_EQ(scene.GetActiveTransitionName(), "Ctrl");
  // The modifiers the key event carried win over the state.
  HeldModifiers none;
  EXPECT_EQ(KeyboardHookProc(kHookAction, kUpKey, Press(kUp), &none), 0);
}

TEST_F(HookScene, AKeyWithoutScanCodeTakesTheOneItsVirtualKeyMapsTo) {
  InstallKeyboardHook(&channels);
  channels.scenes[1] = {&scene};
  EXPECT_EQ(KeyboardHookProc(kHookNoRemove, kF5Key, Press(0)), 0);  // not for a no-remove call
  EXPECT_EQ(KeyboardHookProc(kHookAction, kF5Key, Press(0)), 1);
}

}  // namespace
}  // namespace kesto::testing
