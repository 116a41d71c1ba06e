// The clip element against recording clip devices: the Transparency-100 rule, the draw-time cue only on
// a change of frame or in-frame, the offset from the in-frame, the failed cue's prompt, the clip chain on
// the start and end triggers, looping clips kept running, the record's versions and stored path, and
// the channels' clip elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "elements/clip/ClipElements.h"
#include "elements/clip/ClipPrimitive.h"
#include "media/tests/ClipFixtures.h"
#include "platform/Prompt.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/PropertyBagFakes.h"

namespace kesto {
namespace {

using testing::ClipCall;
using testing::PlacedClipDevices;
using testing::TestClipDevice;
using testing::TestClipHost;

class ClipElementTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    CClipData::SetLoadState(2);
    bags.system.Define(CClipPrimitive::kClipPathProperty, Variant(std::string()), {TypeClip});
  }
  void TearDown() override { SetPrompt(nullptr); }

  // A clip element on a device in the scene, its node spanning [in, out]; clip in 10, out 100.
  CClipPrimitive* AddClip(const std::string& device, int32_t in, int32_t out, const std::string& name = "Clip1",
                          bool loop = false) {
    auto* clip = new CClipPrimitive();
    CClipData& record = *clip->GetClipRecord();
    record.SetHardwareName(device);
    record.SetClip({2, device, 10, 100, 90});
    record.FileName = "/clips/" + name + ".avi";
    record.SetVideo(true);
    record.SetLoop(loop);
    auto* node = new CNode(clip, &scene, true);
    node->SetName(name);
    clip->SetNode(node);
    EXPECT_GE(scene.AddNode(node, nullptr, -1, false), 0);
    node->SetInFrame(in, false);
    node->SetOutFrame(out, false, false);
    return clip;
  }
  static std::vector<int> CuedFrames(const TestClipDevice& device) {
    std::vector<int> frames;
    for (const ClipCall& call : device.JournalOf("SetTimeCode")) frames.push_back(call.args.at(1));
    return frames;
  }

  testing::PropertyBagGuard bags;
  PlacedClipDevices devices;
  TestClipHost host;
  ScriptedPrompt prompt;
  CSceneGraph scene{false, nullptr};
};

TEST_F(ClipElementTest, ATransparencyKeyOfExactlyHundredAtTheInFrameMakesTheClipInactive) {
  struct Case {
    int32_t keyFrame;
    double value;
    bool active;
  };
  const Case cases[] = {{20, 100.0, false}, {20, 99.9, true}, {25, 100.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CSceneGraph local{false, nullptr};
    auto* clip = new CClipPrimitive();
    clip->GetClipRecord()->SetHardwareName("Quon");
    clip->GetClipRecord()->SetClip({1, "Quon", 10, 100, 90});
    auto* node = new CNode(clip, &local, true);
    clip->SetNode(node);
    ASSERT_GE(local.AddNode(node, nullptr, -1, false), 0);
    node->SetInFrame(20, false);
    ASSERT_TRUE(node->SetKey(Transparency, c.keyFrame, c.value, ModeDefault, true));
    devices.ClearJournals();
    EXPECT_EQ(clip->IsActive(), c.active);
    clip->CueAtDraw(22);
    EXPECT_EQ(CuedFrames(devices.quon).empty(), !c.active);
    EXPECT_EQ(clip->OnStartTrigger(20), c.active);
    EXPECT_EQ(devices.quon.JournalOf("Play").empty(), !c.active);
    EXPECT_EQ(clip->IsHeld(), !c.active);
  }
}

TEST_F(ClipElementTest, ScrubbingCuesOnlyWhenTheFrameOrTheInFrameChangesAndCountsFromTheInFrame) {
  CClipPrimitive* clip = AddClip("Quon", 20, 80);
  for (int32_t f : {25, 25, 26, 26, 25}) clip->CueAtDraw(f);
  // The clip's in point 10 plus the distance from the node's in-frame 20.
  EXPECT_EQ(CuedFrames(devices.quon), (std::vector<int>{15, 16, 15}));
  clip->GetNode()->SetInFrame(22, false);
  clip->CueAtDraw(25);
  EXPECT_EQ(CuedFrames(devices.quon).back(), 13);
  // While the channel plays or a frame update precedes the draw, the frame is only remembered.
  devices.ClearJournals();
  clip->SetClipDrawFlags(true, false);
  clip->CueAtDraw(30);
  clip->SetClipDrawFlags(false, true);
  clip->CueAtDraw(31);
  clip->SetClipDrawFlags(false, false);
  clip->CueAtDraw(31);
  EXPECT_TRUE(CuedFrames(devices.quon).empty());
  clip->CueAtDraw(32);
  EXPECT_EQ(CuedFrames(devices.quon), (std::vector<int>{20}));
}

TEST_F(ClipElementTest, AFailedCueIsPromptedOnceWithTheNodeNameAndTheBoundedDeviceText) {
  CClipPrimitive* clip = AddClip("Quon", 0, 50, "Opener");
  devices.quon.Set().results["SetTimeCode"] = false;
  clip->CueAtDraw(5);
  clip->CueAtDraw(5);
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, "Cue of Opener Failed!");
  EXPECT_LE(asked[0].text.size(), size_t(CClipPrimitive::kMaxErrorText));
  EXPECT_FALSE(asked[0].text.empty());
}

TEST_F(ClipElementTest, TheStartTriggerOfTheNextClipStopsTheCurrentOneAndTheEndTriggerCuesTheNext) {
  CClipPrimitive* first = AddClip("Quon", 0, 40, "First");
  CClipPrimitive* second = AddClip("Tavisk DDR", 50, 90, "Second");
  CClipElements clips;
  EXPECT_EQ(clips.FirstClip(scene), nullptr);  // no clip on the Matrox player
  ASSERT_EQ(first->GetNextClip(), second);
  EXPECT_TRUE(first->OnStartTrigger(0));
  EXPECT_TRUE(first->IsCued());
  EXPECT_EQ(CClipPrimitive::CurrentClipOf(&scene), first);
  EXPECT_EQ(devices.quon.JournalOf("Play").size(), 1u);
  EXPECT_TRUE(first->OnEndTrigger(40));
  EXPECT_FALSE(first->IsCued());
  EXPECT_EQ(devices.quon.JournalOf("Stop").size(), 1u);
  EXPECT_TRUE(second->IsCued());
  devices.ClearJournals();
  // The second's start trigger stops the first again and takes over as the current clip.
  first->OnStartTrigger(0);
  ASSERT_TRUE(first->IsCued());
  devices.ClearJournals();
  EXPECT_TRUE(second->OnStartTrigger(50));
  EXPECT_FALSE(first->IsCued());
  EXPECT_EQ(devices.quon.JournalOf("Stop").size(), 1u);
  EXPECT_EQ(devices.tavisk.JournalOf("Play").size(), 1u);
  EXPECT_EQ(CClipPrimitive::CurrentClipOf(&scene), second);
  // A destroyed element leaves neither the chain nor the current clip pointing at it.
  CNode::Release(scene.RemoveNode(second->GetNode(), true, false));
  EXPECT_EQ(first->GetNextClip(), nullptr);
  EXPECT_EQ(CClipPrimitive::CurrentClipOf(&scene), nullptr);
}

TEST_F(ClipElementTest, ALoopingClipKeepsRunningAtItsEndTriggerAndOnReset) {
  CClipPrimitive* looping = AddClip("Quon", 0, 40, "Loop", true);
  CClipPrimitive* once = AddClip("Quon", 50, 90, "Once", false);
  looping->OnStartTrigger(0);
  devices.ClearJournals();
  looping->OnEndTrigger(40);
  looping->StopOnReset();
  EXPECT_TRUE(devices.quon.JournalOf("Stop").empty());
  EXPECT_TRUE(looping->IsCued());
  once->CueIfNeeded();
  once->StopOnReset();
  EXPECT_EQ(devices.quon.JournalOf("Stop").size(), 1u);
  EXPECT_FALSE(once->IsCued());
}

TEST_F(ClipElementTest, MatroxClipsAreLeftToTheChannel) {
  CClipPrimitive* internal = AddClip("Matrox", 30, 60, "Internal");
  CClipPrimitive* quon = AddClip("Quon", 0, 20, "Quon");
  CClipElements clips;
  EXPECT_EQ(clips.FirstClip(scene), internal);
  EXPECT_EQ(quon->GetNextClip(), nullptr);
  EXPECT_FALSE(internal->OnStartTrigger(30));
  EXPECT_FALSE(internal->OnEndTrigger(60));
  EXPECT_TRUE(clips.BelongsTo(internal, scene));
  CSceneGraph other{false, nullptr};
  EXPECT_FALSE(clips.BelongsTo(internal, other));
  // The channel starts it on its own port.
  EXPECT_TRUE(clips.Play(internal, 5, 2));
  const auto plays = devices.matrox.JournalOf("Play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].args.at(0), 2);
}

TEST_F(ClipElementTest, AVersionOneRecordKeepsTheLoadDefaultsAndSavingWritesVersionTwo) {
  CClipData record;
  record.SetHardwareName("Quon");
  record.SetClip({1, "Quon", 0, 50, 50});
  record.FileName = "/clips/old.avi";
  CClipPrimitive source;
  const std::vector<uint8_t> v1 = testing::Store([&](Archive& ar) {
    source.CPrimitive::Serialize(ar);
    ar << LONG(1);
    record.Serialize(ar);
  });
  CClipPrimitive read;
  EXPECT_EQ(testing::Load(v1, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_TRUE(read.FirstFrameOnLoad);
  EXPECT_FALSE(read.AlwaysLoad);
  EXPECT_EQ(read.GetClipRecord()->GetAviFile(), "/clips/old.avi");
  EXPECT_EQ(read.GetClipRecord()->Device, &devices.quon);

  const std::vector<uint8_t> v2 = testing::Store([&](Archive& ar) { read.Serialize(ar); });
  CClipPrimitive again;
  again.SetBlackOnLoad(true);
  again.AlwaysLoad = false;
  EXPECT_EQ(testing::Load(v2, [&](Archive& ar) { again.Serialize(ar); }), 0u);
  EXPECT_TRUE(again.FirstFrameOnLoad);
  EXPECT_FALSE(again.BlackOnLoad);
  // Last field: the load flags, bit 1 clear with the first frame on load.
  ASSERT_GE(v2.size(), 4u);
  EXPECT_EQ(v2[v2.size() - 4], 0);

  const auto future = testing::Store([&](Archive& ar) {
    source.CPrimitive::Serialize(ar);
    ar << LONG(3);
  });
  CClipPrimitive rejected;
  EXPECT_EQ(testing::CauseOf(future, [&](Archive& ar) { rejected.Serialize(ar); }), ArchiveException::badSchema);
}

TEST_F(ClipElementTest, SavingStoresTheClipPathWhichTheNextSaveCarries) {
  CClipPrimitive* clip = AddClip("Quon", 0, 50, "Path");
  EXPECT_EQ(clip->GetStoredClipPath(), "");
  // The path reaches the element's properties while it is written, so the file has it from the
  // next save on.
  testing::Store([&](Archive& ar) { clip->Serialize(ar); });
  EXPECT_EQ(clip->GetStoredClipPath(), "/clips/Path.avi");
  // A renamed clip file comes back from the stored path.
  clip->GetClipRecord()->FileName = "elsewhere.avi";
  clip->RefreshSourcePath();
  EXPECT_EQ(clip->GetClipRecord()->GetAviFile(), "/clips/Path.avi");
  EXPECT_EQ(clip->GetDetailText(), "Path.avi");
}

TEST_F(ClipElementTest, TheFactoryMakesClipElementsAndTheChannelsSeeThem) {
  RegisterClipElements();
  std::unique_ptr<CPrimitive> made(CreateElement(TypeClip));
  auto* clip = dynamic_cast<CClipPrimitive*>(made.get());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->GetKind(), KindClip);
  EXPECT_NE(ChannelServices::ClipElements(), nullptr);
  ChannelServices::SetClipElements(nullptr);
}

TEST_F(ClipElementTest, ARecordWithoutAnOutPointGetsTheFrameRateAsItsLength) {
  CClipData panel;
  panel.SetHardwareName("Quon");
  panel.SetClip({3, "Quon", 12, -1, 0});
  CClipData::SetLoadState(0);
  CClipPrimitive clip(panel);
  EXPECT_EQ(CClipData::GetLoadState(), 2);
  EXPECT_EQ(clip.GetClipRecord()->OutPoint, -1);
  EXPECT_EQ(clip.GetClipRecord()->InPoint, 12);
  EXPECT_EQ(clip.GetClipRecord()->Length, 29);
  EXPECT_EQ(clip.GetClipRecord()->Owner, &clip);
}

}  // namespace
}  // namespace kesto
