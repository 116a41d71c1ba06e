// A clip element on the program's own Tavisk DDR device, against the emulated Tavisk server on loopback:
// the channel's preparation cues the clip's event at its in point and makes the server wait for it, the
// start trigger runs it and the end trigger stops it; the clip control panel offers it and loads its events.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "devices/clip/ClipDevices.h"
#include "devices/clip/TaviskDDRHardware.h"
#include "media/clip/ClipElements.h"
#include "media/clip/ClipPrimitive.h"
#include "media/ClipFileView.h"
#include "outside/tavisk/TaviskServer.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/PropertyBagFakes.h"

namespace kesto {
namespace {

class ClipTaviskServer : public ::testing::Test {
protected:
  void SetUp() override {
    Registry::SetFolder(scratch.Path() / "config");
    SetClipFrameRateSource([] { return std::optional<float>(25.0f); });
    SetPrompt(&prompt);
    bags.system.Define(CClipPrimitive::kClipPathProperty, Variant(std::string()), {TypeClip});
    ASSERT_TRUE(server.Start());
    server.SetFrameRate(25);
    server.AddEvent(7, 200);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, CTaviskDDRHardware::kSettingsSection, &key), LONG(ERROR_SUCCESS));
    RegSetString(key, "DDRHost", "127.0.0.1:" + std::to_string(server.Port()));
    RegSetDword(key, "EnableDDR", 1);
    RegCloseKey(key);
    ddr = dynamic_cast<CTaviskDDRHardware*>(GetTaviskDDRDevice());
    ASSERT_NE(ddr, nullptr) << "the program's own Tavisk DDR device";
    ddr->Disconnect();  // connect afresh with these settings
  }
  void TearDown() override {
    if (ddr) ddr->Disconnect();
    server.Stop();
    SetPrompt(nullptr);
    SetClipFrameRateSource(nullptr);
    Registry::SetFolder({});
  }

  kesto::testing::ScratchFolder scratch;
  ScriptedPrompt prompt;
  kesto::testing::PropertyBagGuard bags;
  TaviskServerEmulator server;
  CTaviskDDRHardware* ddr = nullptr;
};

TEST_F(ClipTaviskServer, APreparedDdrClipWaitsForItsInPointAndPlaysBetweenItsTriggers) {
  CSceneGraph scene{false, nullptr};
  auto* clip = new CClipPrimitive();
  CClipData& record = *clip->GetClipRecord();
  record.SetHardwareName("Tavisk DDR");
  record.SetClip({0, "Tavisk DDR", 40, 140, 100});
  record.FileName = "7";  // the server's event number
  record.SetVideo(true);
  auto* node = new CNode(clip, &scene, true);
  node->SetName("Server clip");
  clip->SetNode(node);
  ASSERT_GE(scene.AddNode(node, nullptr, -1, false), 0);
  node->SetInFrame(10, false);
  node->SetOutFrame(110, false, false);

  CClipElements clips;
  clips.FirstClip(scene);
  EXPECT_TRUE(clip->IsCued());
  TaviskServerEmulator::State state = server.GetState();
  EXPECT_EQ(state.loadedEvent, 7);
  EXPECT_EQ(state.position, 40) << "cued at the clip's in point";
  EXPECT_EQ(state.waitFrame, 40);
  EXPECT_FALSE(state.playing);

  EXPECT_TRUE(clip->OnStartTrigger(10));
  EXPECT_TRUE(server.GetState().playing);
  EXPECT_TRUE(clip->OnEndTrigger(110));
  EXPECT_FALSE(server.GetState().playing);
  EXPECT_FALSE(clip->IsCued());

}

TEST_F(ClipTaviskServer, TheClipControlPanelListsTheRecorderAndLoadsItsEvents) {
  CClipFileView panel;
  panel.OnInitialUpdate();
  int entry = -1;
  for (size_t i = 0; i < panel.Entries().size(); ++i)
    if (panel.Entries()[i].text == "Tavisk DDR") entry = int(i);
  ASSERT_GE(entry, 0) << "the reachable recorder is offered";
  panel.OnSelectDevice(entry);
  EXPECT_EQ(panel.SelectedLabel, "Tavisk DDR");
  panel.OnFileEdited("7");
  server.ClearJournal();
  panel.OnCommand(CClipFileView::IdLoad);
  EXPECT_EQ(server.GetState().loadedEvent, 7);
  EXPECT_EQ(panel.InPoint, 0);
  EXPECT_EQ(panel.OutPoint, 199) << "the event's length from the server";
  EXPECT_TRUE(prompt.Asked().empty());
  // An event the server does not hold is reported with the server's reason.
  panel.OnFileEdited("8");
  panel.OnCommand(CClipFileView::IdLoad);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Tavisk Event 8 could not be loaded\nEvent 8 is not on the server");
}

}  // namespace
}  // namespace kesto
