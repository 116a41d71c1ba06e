// A clip element on the program's own Tavisk DDR device, against the emulated Tavisk server on loopback:
// the channel's preparation cues the clip's event at its in point and makes the server wait for it, the
// start trigger runs it and the end trigger stops it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "devices/clip/ClipDevices.h"
#include "devices/clip/TaviskDDRHardware.h"
#include "elements/clip/ClipElements.h"
#include "elements/clip/ClipPrimitive.h"
#include "outside/tavisk/TaviskServer.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/PropertyBagFakes.h"

namespace kesto {
namespace {

TEST(ClipTaviskServer, APreparedDdrClipWaitsForItsInPointAndPlaysBetweenItsTriggers) {
  kesto::testing::ScratchFolder scratch;
  Registry::SetFolder(scratch.Path() / "config");
  SetClipFrameRateSource([] { return std::optional<float>(25.0f); });
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  kesto::testing::PropertyBagGuard bags;
  bags.system.Define(CClipPrimitive::kClipPathProperty, Variant(std::string()), {TypeClip});
  TaviskServerEmulator server;
  ASSERT_TRUE(server.Start());
  server.SetFrameRate(25);
  server.AddEvent(7, 200);
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, CTaviskDDRHardware::kSettingsSection, &key), LONG(ERROR_SUCCESS));
    RegSetString(key, "DDRHost", "127.0.0.1:" + std::to_string(server.Port()));
    RegSetDword(key, "EnableDDR", 1);
    RegCloseKey(key);
  }
  auto* ddr = dynamic_cast<CTaviskDDRHardware*>(GetTaviskDDRDevice());
  ASSERT_NE(ddr, nullptr) << "the program's own Tavisk DDR device";
  ddr->Disconnect();  // connect afresh with these settings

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

  ddr->Disconnect();
  server.Stop();
  SetPrompt(nullptr);
  SetClipFrameRateSource(nullptr);
  Registry::SetFolder({});
}

}  // namespace
}  // namespace kesto
