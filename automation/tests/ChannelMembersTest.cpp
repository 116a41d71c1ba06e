// The application object's channel members over a channel manager of the test's own: SetupChannel's
// table through channels whose board control records the commands, and GetScene's search order.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/AutomationHost.h"
#include "automation/KestoObject.h"
#include "automation/SceneProxy.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// A channel that needs no board: InitBoard reports success at once. SendBoardControl notes the
// command before it answers, so a command is recorded even when accept is false and the caller
// sees a refusal.
class RecordingChannel : public CFrameBuffer {
public:
  explicit RecordingChannel(IChannelManager* manager) : CFrameBuffer(manager) {}
  bool InitBoard(int32_t, const int32_t*, bool) override { return true; }
  bool SendBoardControl(int32_t command) override {
    commands.push_back(command);
    return accept;
  }
  std::vector<int32_t> commands;
  bool accept = true;
};

std::unique_ptr<CFrameBuffer> MakeRecordingChannel(int32_t, IChannelManager* manager) {
  return std::make_unique<RecordingChannel>(manager);
}

// Holds a plain pointer to the fixture's manager and owns nothing, so it must be withdrawn before
// that manager is destroyed.
class ManagerServices : public IAutomationServices {
public:
  CFrameBufferMgr* ChannelManager() override { return manager; }
  CFrameBufferMgr* manager = nullptr;
};

struct ChannelMembers : ::testing::Test {
  void SetUp() override {
    SetPrompt(&prompt);
    // The factory has to be in place before any channel is created; otherwise CreateChannel would
    // not build recording channels and Recording would return null.
    CFrameBufferMgr::SetChannelFactory(&MakeRecordingChannel);
    manager = std::make_unique<CFrameBufferMgr>();
    // This channel takes number 0, so the two board channels made below become 1 and 2, the
    // numbers the tests use.
    ASSERT_EQ(manager->CreateObelChannel(0, nullptr, false), 0);
    for (int32_t board = 0; board < 2; ++board) {
      const int32_t devices[] = {board};
      ASSERT_TRUE(manager->CreateChannel(kBoardKindTarq, 1, devices, false, &board));
    }
    ASSERT_EQ(manager->GetHighestChannelNumber(), 2);
    services.manager = manager.get();
    SetAutomationServices(&services);
    // The settings record is shared by the whole program and outlives the fixture, so each test
    // starts from a default one.
    SetupChannelSettings() = BoardConfigRecord{};
  }
  void TearDown() override {
    // The services go first because they point at the manager, which is destroyed on the next
    // line.
    SetAutomationServices(nullptr);
    manager.reset();
    CFrameBufferMgr::SetChannelFactory(nullptr);
    SetPrompt(nullptr);
  }
  RecordingChannel* Recording(int32_t number) { return dynamic_cast<RecordingChannel*>(manager->GetChannel(number).get()); }
  // Checks that the invocation itself worked. A member that refuses its arguments still returns
  // S_OK here and says so through its false or null result.
  Variant Call(const char* name, std::vector<Variant> args, WORD flags = DISPATCH_METHOD) {
    Variant result;
    EXPECT_EQ(InvokeByName(kesto.Get(), name, flags, std::move(args), &result), S_OK) << name;
    return result;
  }

  ScriptedPrompt prompt;
  std::unique_ptr<CFrameBufferMgr> manager;
  ManagerServices services;
  // Attach takes over the reference the new object starts with, so no extra Release is needed.
  DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
};

TEST_F(ChannelMembers, SetupChannelSendsTheBoardCommandAndStoresTheSetting) {
  struct Case {
    int32_t channel;
    const char* setting;
    int32_t value;
    bool answer;
    int32_t command;  // -1: none sent
    int slot;         // the stored setting's position
    int32_t stored;
  };
  // The rows run in order on one shared settings record, so they cannot be reordered freely: the
  // refused "keyer" row expects the 1 stored by the second row, and the Genlock row the 1 from the
  // third. Keyer is stored inverted, so value 1 sends command 3 and stores 0. KeyEnable with 2 has
  // its lowest bit clear and acts as 0. "ShapeEnableX" works as ShapeEnable, so extra characters
  // at the end are tolerated, while a difference in case is not.
  const Case cases[] = {
      {1, "Keyer", 1, true, 3, 1, 0},          {1, "Keyer", 0, true, 2, 1, 1},
      {1, "KeyEnable", 1, true, 0, 0, 1},      {2, "KeyEnable", 2, true, 1, 0, 0},  // only the lowest bit
      {2, "ShapeEnable", 1, true, 19, 2, 1},   {2, "ShapeEnableX", 0, true, 20, 2, 0},
      {1, "AncillaryData", 1, true, 6, 4, 1},  {1, "AncillaryData", 0, true, 7, 4, 0},
      {1, "keyer", 1, false, -1, 1, 1},        {1, "Genlock", 1, false, -1, 0, 1},
  };
  for (const Case& c : cases) {
    RecordingChannel* channel = Recording(c.channel);
    ASSERT_NE(channel, nullptr);
    // Both channels serve several rows, so older commands are dropped to compare only what this
    // call sends.
    channel->commands.clear();
    EXPECT_EQ(Call("SetupChannel", {Variant(c.channel), Variant(c.setting), Variant(c.value)}).BoolValue() != VARIANT_FALSE,
              c.answer)
        << c.setting;
    EXPECT_EQ(channel->commands, c.command < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.command}) << c.setting;
    // Channel numbers start at 1 and the stored outputs at 0, hence the shift by one.
    EXPECT_EQ(SetupChannelSettings().outputs[c.channel - 1].settings[c.slot], c.stored) << c.setting;
  }
  // A refused command leaves the stored setting as it was; channels outside 1 to 4 are refused.
  Recording(1)->accept = false;
  EXPECT_EQ(Call("SetupChannel", {Variant(int32_t(1)), Variant("Keyer"), Variant(int32_t(0))}).BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(SetupChannelSettings().outputs[0].settings[1], 1);  // as the last accepted Keyer left it
  EXPECT_EQ(Call("SetupChannel", {Variant(int32_t(0)), Variant("Keyer"), Variant(int32_t(1))}).BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(Call("SetupChannel", {Variant(int32_t(5)), Variant("Keyer"), Variant(int32_t(1))}).BoolValue(), VARIANT_FALSE);
}

TEST_F(ChannelMembers, GetSceneLooksInTheCurrentChannelFirstThenInTheOthers) {
  manager->SwitchCurrentChannel(1);
  EXPECT_EQ(Call("ActiveFrameBuffer", {}, DISPATCH_PROPERTYGET).I4(), 1);
  // Three channels exist, but number 0 is not counted, so the answer equals the highest channel
  // number.
  EXPECT_EQ(Call("FrameBuffers", {}, DISPATCH_PROPERTYGET).I4(), 2);
  CSceneElements* onTwo = manager->GetChannel(2)->CreateNewScene();
  ASSERT_NE(onTwo, nullptr);
  CSceneElements* onOne = manager->GetChannel(1)->CreateNewScene();
  ASSERT_NE(onOne, nullptr);

  // A scene only another channel holds is found there.
  Variant found = Call("GetScene", {Variant(onTwo->GetSerial())});
  // The pointer is borrowed from the variant and is valid only while found holds the object. It
  // has to be fetched again after the next assignment.
  auto* object = dynamic_cast<CSceneProxy*>(found.DispatchValue());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetScene(), onTwo->GetSceneGraph());
  found = Call("GetScene", {Variant(onOne->GetSerial())});
  object = dynamic_cast<CSceneProxy*>(found.DispatchValue());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetScene(), onOne->GetSceneGraph());
  // A serial well past those of the two new scenes matches nothing, and the result is a null
  // object, not a failed call.
  EXPECT_EQ(Call("GetScene", {Variant(onTwo->GetSerial() + 100)}).DispatchValue(), nullptr);
  // FrameBuffer: a channel object for each channel there is, none for another number.
  EXPECT_NE(Call("FrameBuffer", {Variant(int32_t(2))}).DispatchValue(), nullptr);
  EXPECT_EQ(Call("FrameBuffer", {Variant(int32_t(3))}).DispatchValue(), nullptr);
}

}  // namespace
}  // namespace kesto
