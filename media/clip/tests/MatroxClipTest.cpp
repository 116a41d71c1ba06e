// A clip element on the program's own Matrox device (the internal clip player on the emulated
// DigiSuite LE): the channel's first-clip pass cues it on the player and the channel's play runs it, so
// its frames come out of the board.
#include <gtest/gtest.h>

#include <filesystem>

#include "clip_bridge/tests/ClipFixture.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/MatroxHardware.h"
#include "media/ClipData.h"
#include "media/clip/ClipElements.h"
#include "media/clip/ClipPrimitive.h"
#include "outside/matrox/MtxEmulator.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/PropertyBagFakes.h"

namespace kesto {
namespace {

using mtx::emu::Emulator;

// Plays a generated 50-frame clip through the real clip element, its device and an emulated board,
// and counts the frames the board shows. SetUp writes the board's registry keys before the device
// is fetched and started. The test then puts the clip in a scene, lets FirstClip cue it, and Play
// run it. The emulator is shared through Emulator::Get(), so its clock and frame list are set up
// afresh first.
class MatroxClipTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder is redirected first, so the keys created below land in the scratch folder.
    Registry::SetFolder(scratch.Path() / "config");
    SetPrompt(&prompt);
    bags.system.Define(CClipPrimitive::kClipPathProperty, Variant(std::string()), {TypeClip});
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\MOVIE2\\Backplane0\\Connector0", &key);
    RegSetString(key, "Name", "DigiSuiteLE");
    RegCloseKey(key);
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\MOVIE2\\BACKPLANE0\\Settings", &key);
    RegSetDword(key, "VideoStandard", 1);  // PAL, as the clip
    RegCloseKey(key);
    // With a stepped clock, the test's Step calls move the board on, so the frame count does not
    // depend on the machine's speed.
    Emulator::Get().SetSteppedClock(true);
    Emulator::Get().ClearFrames();
    matrox = dynamic_cast<CMatroxHardware*>(GetMatroxDevice());
    ASSERT_NE(matrox, nullptr) << "the program's own Matrox device";
    ASSERT_TRUE(matrox->Start(0));
    ASSERT_TRUE(matrox->IsConnected(0));
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the pointer may still be null.
    if (matrox) matrox->Shutdown(10000);
    CClipData::SetLoadState(0);
    SetPrompt(nullptr);
    Registry::SetFolder({});
  }

  kesto::testing::ScratchFolder scratch;
  ScriptedPrompt prompt;
  kesto::testing::PropertyBagGuard bags;
  CMatroxHardware* matrox = nullptr;
};

TEST_F(MatroxClipTest, AClipElementCuedInASceneGoesOutOfTheBoardWhenTheChannelPlaysIt) {
  const std::string file = (scratch.Path() / "sting.avi").string();
  ASSERT_TRUE(tolvex::testing::WriteMjpeg(file, 50, 60));  // frame n is grey 60 + n
  CSceneGraph scene{false, nullptr};
  auto* clip = new CClipPrimitive();
  CClipData& record = *clip->GetClipRecord();
  record.SetHardwareName("Matrox");
  record.SetClip({1, "Internal Clip Player", 0, 49, 50});
  record.FileName = file;
  record.SetVideo(true);
  auto* node = new CNode(clip, &scene, true);
  node->SetName("Sting");
  clip->SetNode(node);
  ASSERT_GE(scene.AddNode(node, nullptr, -1, false), 0);
  node->SetInFrame(0, false);
  node->SetOutFrame(49, false, false);

  // The load state is class-wide. Starting from 1 makes the 2 expected below proof that FirstClip
  // moved it.
  CClipData::SetLoadState(1);
  CClipElements clips;
  EXPECT_EQ(clips.FirstClip(scene), clip);
  EXPECT_EQ(CClipData::GetLoadState(), 2) << "cued on the player";
  ASSERT_TRUE(clips.Play(clip, 0, 1)) << prompt.Asked().size();
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  for (int i = 0; i < 6; ++i) {
    Emulator::Get().Step(1);
    ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  }
  int shown = 0;
  // Frames are matched by file path, so anything else the board puts out is not counted.
  for (const auto& f : Emulator::Get().Frames()) shown += f.video == file ? 1 : 0;
  EXPECT_GE(shown, 5) << "the clip did not come out of the board";
  EXPECT_TRUE(matrox->Stop(0));
}

}  // namespace
}  // namespace kesto
