// The clip element against recording clip devices: the Transparency-100 rule, the draw-time cue only on
// a change of frame or in-frame, the offset from the in-frame, the failed cue's prompt, the clip chain on
// the start and end triggers, looping clips kept running, the record's versions and stored path, and
// the channels' clip elements.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/clip/ClipElements.h"
#include "media/clip/ClipPrimitive.h"
#include "media/clip/CuedClips.h"
#include "devices/clip/ClipDevices.h"
#include "media/tests/ClipFixtures.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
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

// Gives each test a scene of its own and a set of devices that write down the calls they get. The
// tests drive an element directly and then judge it by the device journals and its own flags, so
// most of them clear the journals just before the step they measure.
class ClipElementTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    // The load state is static in CClipData and outlives a test, so it is set here instead of
    // being inherited from the test before.
    CClipData::SetLoadState(2);
    bags.system.Define(CClipPrimitive::kClipPathProperty, Variant(std::string()), {TypeClip});
  }
  // The prompt is a member of the fixture, so the global pointer to it is cleared before the
  // fixture is destroyed.
  void TearDown() override { SetPrompt(nullptr); }

  // A clip element on a device in the scene, its node spanning [in, out]; clip in 10, out 100.
  CClipPrimitive* AddClip(const std::string& device, int32_t in, int32_t out, const std::string& name = "Clip1",
                          bool loop = false) {
    auto* clip = new CClipPrimitive();
    CClipData& record = *clip->GetClipRecord();
    record.SetHardwareName(device);
    // The last three numbers are in point, out point and length: 100 less 10 is 90. The DDR server
    // test gets the 2 and the 10 back as the arguments of WaitForTimecode.
    record.SetClip({2, device, 10, 100, 90});
    record.FileName = "/clips/" + name + ".avi";
    record.SetVideo(true);
    record.SetLoop(loop);
    auto* node = new CNode(clip, &scene, true);
    node->SetName(name);
    clip->SetNode(node);
    // An EXPECT, because a fatal ASSERT cannot stand in a function that returns a value.
    EXPECT_GE(scene.AddNode(node, nullptr, -1, false), 0);
    node->SetInFrame(in, false);
    node->SetOutFrame(out, false, false);
    return clip;
  }
  // Argument 1 of a recorded SetTimeCode is the frame. The frames stay in call order, so a scrub
  // backwards can be told from a repeated draw.
  static std::vector<int> CuedFrames(const TestClipDevice& device) {
    std::vector<int> frames;
    for (const ClipCall& call : device.JournalOf("SetTimeCode")) frames.push_back(call.args.at(1));
    return frames;
  }

  // Members are destroyed in reverse order: the scene goes first, while the devices, host and
  // property bags its clips use still exist.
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
  // The node starts at frame 20. A key of 100 there disables the clip; 99.9 at the same frame, or
  // 100 at frame 25, leaves it active.
  const Case cases[] = {{20, 100.0, false}, {20, 99.9, true}, {25, 100.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A new scene per case, so no key or clip of an earlier case takes part.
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
    // Frame 22 is two past the in-frame, so an active clip would be sent to 10 + 2 = 12. Only
    // whether a cue was sent is compared.
    EXPECT_EQ(CuedFrames(devices.quon).empty(), !c.active);
    EXPECT_EQ(clip->OnStartTrigger(20), c.active);
    EXPECT_EQ(devices.quon.JournalOf("Play").empty(), !c.active);
    // IsHeld also answers true for an inactive clip, although nothing was read from a record here.
    EXPECT_EQ(clip->IsHeld(), !c.active);
  }
}

TEST_F(ClipElementTest, ScrubbingCuesOnlyWhenTheFrameOrTheInFrameChangesAndCountsFromTheInFrame) {
  CClipPrimitive* clip = AddClip("Quon", 20, 80);
  // Only the last frame is remembered: the repeats of 25 and 26 are dropped, but going back to 25
  // cues again. Five draws make three cues, the first at 10 + 25 - 20 = 15.
  for (int32_t f : {25, 25, 26, 26, 25}) clip->CueAtDraw(f);
  // The clip's in point 10 plus the distance from the node's in-frame 20.
  EXPECT_EQ(CuedFrames(devices.quon), (std::vector<int>{15, 16, 15}));
  clip->GetNode()->SetInFrame(22, false);
  // Frame 25 was also the last one drawn, so this cue comes from the moved in-frame alone: 10 + 25
  // - 22 = 13.
  clip->CueAtDraw(25);
  EXPECT_EQ(CuedFrames(devices.quon).back(), 13);
  // While the channel plays or a frame update precedes the draw, the frame is only remembered.
  devices.ClearJournals();
  clip->SetClipDrawFlags(true, false);
  clip->CueAtDraw(30);
  clip->SetClipDrawFlags(false, true);
  clip->CueAtDraw(31);
  clip->SetClipDrawFlags(false, false);
  // Both flags are off now, yet nothing is cued: the draw under the update hold already stored 31
  // as the last frame.
  clip->CueAtDraw(31);
  EXPECT_TRUE(CuedFrames(devices.quon).empty());
  clip->CueAtDraw(32);
  // Counted from the moved in-frame 22: 10 + 32 - 22 = 20.
  EXPECT_EQ(CuedFrames(devices.quon), (std::vector<int>{20}));
}

TEST_F(ClipElementTest, AFailedCueIsPromptedOnceWithTheNodeNameAndTheBoundedDeviceText) {
  CClipPrimitive* clip = AddClip("Quon", 0, 50, "Opener");
  devices.quon.Set().results["SetTimeCode"] = false;
  clip->CueAtDraw(5);
  // The frame is remembered even though its cue failed, so this second draw of frame 5 neither
  // cues nor prompts again.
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
  // Called for its side effect as well: looking for the first clip links the scene's clips, which
  // the next check and both triggers below depend on.
  EXPECT_EQ(clips.FirstClip(scene), nullptr);  // no clip on the Matrox player
  ASSERT_EQ(first->GetNextClip(), second);
  EXPECT_TRUE(first->OnStartTrigger(0));
  EXPECT_TRUE(first->IsCued());
  EXPECT_EQ(CClipPrimitive::CurrentClipOf(&scene), first);
  EXPECT_EQ(devices.quon.JournalOf("Play").size(), 1u);
  // One end trigger does three things, checked in turn below: it clears the first clip's cued
  // state, stops its device and cues the second clip.
  EXPECT_TRUE(first->OnEndTrigger(40));
  EXPECT_FALSE(first->IsCued());
  EXPECT_EQ(devices.quon.JournalOf("Stop").size(), 1u);
  EXPECT_TRUE(second->IsCued());
  devices.ClearJournals();
  // The second's start trigger stops the first again and takes over as the current clip.
  first->OnStartTrigger(0);
  ASSERT_TRUE(first->IsCued());
  // Cleared once more, so that the Stop and Play counted below can come only from the second
  // clip's start trigger.
  devices.ClearJournals();
  EXPECT_TRUE(second->OnStartTrigger(50));
  EXPECT_FALSE(first->IsCued());
  EXPECT_EQ(devices.quon.JournalOf("Stop").size(), 1u);
  EXPECT_EQ(devices.tavisk.JournalOf("Play").size(), 1u);
  EXPECT_EQ(CClipPrimitive::CurrentClipOf(&scene), second);
  // A destroyed element leaves neither the chain nor the current clip pointing at it.
  CNode::Release(scene.RemoveNode(second->GetNode(), true, false));
  // The released clip was both the successor of the first and the scene's current clip. Both are
  // plain pointers that own nothing, so its destruction has to clear them or they would dangle.
  EXPECT_EQ(first->GetNextClip(), nullptr);
  EXPECT_EQ(CClipPrimitive::CurrentClipOf(&scene), nullptr);
}

TEST_F(ClipElementTest, ALoopingClipKeepsRunningAtItsEndTriggerAndOnReset) {
  CClipPrimitive* looping = AddClip("Quon", 0, 40, "Loop", true);
  // Both clips share the Quon device and so its journal. The looping clip must therefore add no
  // Stop, or the count of one at the end would be wrong.
  CClipPrimitive* once = AddClip("Quon", 50, 90, "Once", false);
  looping->OnStartTrigger(0);
  devices.ClearJournals();
  looping->OnEndTrigger(40);
  looping->StopOnReset();
  EXPECT_TRUE(devices.quon.JournalOf("Stop").empty());
  EXPECT_TRUE(looping->IsCued());
  // Cued without a start trigger, so that the reset has a cued clip to stop.
  once->CueIfNeeded();
  once->StopOnReset();
  EXPECT_EQ(devices.quon.JournalOf("Stop").size(), 1u);
  EXPECT_FALSE(once->IsCued());
}

TEST_F(ClipElementTest, MatroxClipsAreLeftToTheChannel) {
  CClipPrimitive* internal = AddClip("Matrox", 30, 60, "Internal");
  CClipPrimitive* quon = AddClip("Quon", 0, 20, "Quon");
  CClipElements clips;
  // The Quon clip comes earlier on the timeline, but only a clip on the Matrox player counts as
  // the first clip.
  EXPECT_EQ(clips.FirstClip(scene), internal);
  EXPECT_EQ(quon->GetNextClip(), nullptr);
  // Both triggers answer false and leave the work to the channel, which starts such a clip through
  // CClipElements::Play.
  EXPECT_FALSE(internal->OnStartTrigger(30));
  EXPECT_FALSE(internal->OnEndTrigger(60));
  EXPECT_TRUE(clips.BelongsTo(internal, scene));
  // An empty second scene shows that ownership depends on the scene asked about and not only on
  // the kind of clip.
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
  // Builds a version 1 record by hand, in the order Serialize reads it: base element, version,
  // clip record. It ends there, without load flags, so the reader has to keep its defaults.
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
  // A pointer cannot be carried in an archive, so reading the record has to find the device again.
  EXPECT_EQ(read.GetClipRecord()->Device, &devices.quon);

  const std::vector<uint8_t> v2 = testing::Store([&](Archive& ar) { read.Serialize(ar); });
  CClipPrimitive again;
  // Sets the opposite of what was saved; this also turns FirstFrameOnLoad off. The two checks
  // after the load pass only if reading overwrites both choices.
  again.SetBlackOnLoad(true);
  again.AlwaysLoad = false;
  EXPECT_EQ(testing::Load(v2, [&](Archive& ar) { again.Serialize(ar); }), 0u);
  EXPECT_TRUE(again.FirstFrameOnLoad);
  EXPECT_FALSE(again.BlackOnLoad);
  // Last field: the load flags, bit 1 clear with the first frame on load.
  ASSERT_GE(v2.size(), 4u);
  // The flags are the closing int32, so the byte at size - 4 is its low byte. A value of 0 means
  // that none of the bits 1, 2 and 4 is set.
  EXPECT_EQ(v2[v2.size() - 4], 0);

  // Version 3 is one above kRecordVersion. Nothing follows it, because the reader must throw
  // badSchema at the version, before it asks for the clip record.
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
  // The bytes of the save above are thrown away; it was made only for its effect on the stored
  // property.
  EXPECT_EQ(clip->GetStoredClipPath(), "/clips/Path.avi");
  // A renamed clip file comes back from the stored path.
  clip->GetClipRecord()->FileName = "elsewhere.avi";
  clip->RefreshSourcePath();
  EXPECT_EQ(clip->GetClipRecord()->GetAviFile(), "/clips/Path.avi");
  EXPECT_EQ(clip->GetDetailText(), "Path.avi");
}

TEST_F(ClipElementTest, TheFactoryMakesClipElementsAndTheChannelsSeeThem) {
  // Does two jobs that are checked below: it registers the maker for TypeClip and installs the
  // clip elements for the channels.
  RegisterClipElements();
  std::unique_ptr<CPrimitive> made(CreateElement(TypeClip));
  auto* clip = dynamic_cast<CClipPrimitive*>(made.get());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->GetKind(), KindClip);
  EXPECT_NE(ChannelServices::ClipElements(), nullptr);
  // The service is global, so it is taken out again for the tests that follow.
  ChannelServices::SetClipElements(nullptr);
}

TEST_F(ClipElementTest, ARecordWithoutAnOutPointGetsTheFrameRateAsItsLength) {
  CClipData panel;
  panel.SetHardwareName("Quon");
  panel.SetClip({3, "Quon", 12, -1, 0});
  // Starts from 0, so the 2 seen after construction can only come from the constructor.
  CClipData::SetLoadState(0);
  CClipPrimitive clip(panel);
  EXPECT_EQ(CClipData::GetLoadState(), 2);
  EXPECT_EQ(clip.GetClipRecord()->OutPoint, -1);
  EXPECT_EQ(clip.GetClipRecord()->InPoint, 12);
  // The 0 passed as length is replaced by 29, the whole frame rate, while the in point 12 and the
  // missing out point -1 stay as given.
  EXPECT_EQ(clip.GetClipRecord()->Length, 29);
  // The record was copied from the panel's, so its owner has to be the new element.
  EXPECT_EQ(clip.GetClipRecord()->Owner, &clip);
}

TEST_F(ClipElementTest, PreparingAChannelLoadsThePlayersClipsEachAfterTheOneBefore) {
  CClipPrimitive* first = AddClip("Matrox", 0, 50, "First");
  CClipPrimitive* second = AddClip("Matrox", 200, 300, "Second");
  CClipPrimitive* hidden = AddClip("Matrox", 400, 450, "Hidden");
  // The key sits exactly on the node's in-frame 400, which makes this clip inactive.
  ASSERT_TRUE(hidden->GetNode()->SetKey(Transparency, 400, 100.0, ModeDefault, true));
  CClipData::SetLoadState(2);
  devices.ClearJournals();
  CClipElements clips;
  EXPECT_EQ(clips.FirstClip(scene), first);
  const auto loads = devices.matrox.JournalOf("Load");
  ASSERT_EQ(loads.size(), 2u) << "the inactive clip is left alone";
  EXPECT_EQ(loads[0].text, "/clips/First.avi");
  EXPECT_EQ(loads[1].text, "/clips/Second.avi");
  // The second starts where the first ends: frame 200 less (0 + 90 + 1).
  EXPECT_EQ(loads[0].args.at(4), 0);
  // The distance is counted from the clip's length of 90 and not from the first node's out-frame
  // 50: 200 - 91 = 109.
  EXPECT_EQ(loads[1].args.at(4), 200 - 91);
  // The pass leaves the reload mark standing; it does not reset it after loading.
  EXPECT_EQ(CClipData::GetLoadState(), 2);
  // A failed load of the last clip leaves none to play.
  devices.matrox.Set().results["Load"] = false;
  EXPECT_EQ(CClipElements::CueMatroxClips(scene), nullptr);
  (void)second;
}

TEST_F(ClipElementTest, TheSourceSwitcherDecidesHowThePlayerIsReadiedAndWhetherTheLastClipShowsItsLoadState) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("kesto-clip-switcher-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Points the registry at this folder, so the setting written below stays apart from any stored
  // elsewhere.
  Registry::SetFolder(folder);
  AddClip("Matrox", 0, 50, "First");
  CClipPrimitive* last = AddClip("Matrox", 200, 300, "Last");
  struct Case {
    int switcher;  // the stored setting; -1 leaves it out (on)
    bool playing, scrubbing, black;
    int rebuilds, clears;
    std::vector<int> cued;  // frames the player was sent to
    int blacks;
  };
  // With the switcher on, the player is cleared in each pass and rebuilt unless it plays without
  // scrubbing. With it off, the player is rebuilt even while playing and not cleared, and the last
  // clip shows its load state.
  const Case cases[] = {
      {-1, false, false, false, 1, 1, {}, 0},  // idle player behind the switcher: rebuilt, then cleared
      {1, true, false, false, 0, 1, {}, 0},    // a playing player keeps its graph
      {1, true, true, false, 1, 1, {}, 0},     // ... unless it scrubs
      {0, true, false, false, 1, 0, {0}, 0},   // without the switcher: rebuilt, the last clip shows its first frame
      {0, false, false, true, 1, 0, {}, 1},    // ... or black
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "switcher " << c.switcher << " playing " << c.playing << " scrubbing "
                                    << c.scrubbing);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, CClipElements::kMatroxSection, &key), LONG(ERROR_SUCCESS));
    // The key is kept between cases, so -1 has to delete the value; a missing value must read as
    // on, unlike a stored 0.
    if (c.switcher < 0) RegDeleteValue(key, "UseSourceSwitcher");
    else RegSetDword(key, "UseSourceSwitcher", DWORD(c.switcher));
    RegCloseKey(key);
    EXPECT_EQ(CClipElements::UseSourceSwitcher(), c.switcher != 0);
    devices.matrox.playing = c.playing;
    devices.matrox.scrubbing = c.scrubbing;
    devices.matrox.rebuilds = devices.matrox.clears = devices.matrox.blacks = 0;
    last->SetBlackOnLoad(c.black);
    // SetBlackOnLoad(false) does not turn the first frame back on, so it is set here to leave
    // exactly one of the two choices in force.
    if (!c.black) last->SetFirstFrameOnLoad(true);
    devices.ClearJournals();
    // The pass returns the last clip it loaded, although both clips were loaded.
    EXPECT_EQ(CClipElements::CueMatroxClips(scene), last);
    EXPECT_EQ(devices.matrox.rebuilds, c.rebuilds) << "only the first clip of the pass readies the player";
    EXPECT_EQ(devices.matrox.clears, c.clears);
    EXPECT_EQ(devices.matrox.JournalOf("Load").size(), 2u);
    EXPECT_EQ(CuedFrames(devices.matrox), c.cued);
    EXPECT_EQ(devices.matrox.blacks, c.blacks);
  }
  // A looping last clip hands its loop frame to the player.
  last->GetClipRecord()->SetLoop(true);
  // The stored setting is still 0 from the last case, so the loop frame is checked without the
  // switcher.
  last->GetClipRecord()->LoopFrame = 40;
  devices.ClearJournals();
  EXPECT_EQ(CClipElements::CueMatroxClips(scene), last);
  const auto loops = devices.matrox.JournalOf("SetLoopIn");
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].args.at(0), 40);
  // The registry lets go of the folder before it is deleted.
  Registry::SetFolder({});
  std::filesystem::remove_all(folder);
}

TEST_F(ClipElementTest, TheDdrServerWaitsForTheInPointOfItsPreparedClip) {
  CClipPrimitive* ddr = AddClip("Tavisk DDR", 0, 50, "Server");
  CClipPrimitive* audio = AddClip("Audio Hardware", 60, 90, "Sound");
  CClipElements clips;
  // The result is not needed: the call also prepares the clips of the other devices, which is why
  // both are cued below.
  clips.FirstClip(scene);
  EXPECT_TRUE(ddr->IsCued());
  EXPECT_TRUE(audio->IsCued());
  const auto waits = devices.tavisk.JournalOf("WaitForTimecode");
  ASSERT_EQ(waits.size(), 1u);
  // The 2 and the in point 10 come from the record that AddClip filled in.
  EXPECT_EQ(waits[0].args, (std::vector<int>{2, 10}));
  EXPECT_TRUE(devices.audio.JournalOf("WaitForTimecode").empty());
  // Without a connection nothing is cued and nothing waits.
  CClipPrimitive* offline = AddClip("Tavisk DDR", 100, 150, "Offline");
  devices.tavisk.Set().connected = false;
  devices.ClearJournals();
  // This clip was added after FirstClip ran, so it has not been prepared before; with the
  // connection gone its cued flag must stay false.
  offline->PrepareCue();
  EXPECT_FALSE(offline->IsCued());
  EXPECT_TRUE(devices.tavisk.JournalOf("WaitForTimecode").empty());
}

TEST_F(ClipElementTest, AChannelResetStopsTheClipsThatEndAndLeavesLoopingAndPlayerClips) {
  CClipPrimitive* once = AddClip("Quon", 0, 40, "Once");
  CClipPrimitive* looping = AddClip("Quon", 50, 90, "Loop", true);
  CClipPrimitive* internal = AddClip("Matrox", 100, 140, "Internal");
  CClipPrimitive* open = AddClip("Tavisk DDR", 150, 190, "Open");
  open->GetClipRecord()->OutPoint = -1;
  // The Matrox clip is left out, since the channel handles it and the reset must not touch its
  // player.
  for (CClipPrimitive* clip : {once, looping, open}) clip->CueIfNeeded();
  // A DDR server that plays is the condition for stopping the clip without an out point.
  devices.tavisk.playing = true;
  devices.ClearJournals();
  CClipElements clips;
  clips.ResetClips(scene);
  // Both Quon clips write to this journal. One Stop, with the looping clip still cued, means that
  // only the clip that ends was stopped.
  EXPECT_EQ(devices.quon.JournalOf("Stop").size(), 1u);
  EXPECT_FALSE(once->IsCued());
  EXPECT_TRUE(looping->IsCued());
  EXPECT_TRUE(devices.matrox.JournalOf("Stop").empty());
  (void)internal;
  // A clip without an out point stops only on a DDR server that plays.
  EXPECT_EQ(devices.tavisk.JournalOf("Stop").size(), 1u);
  EXPECT_FALSE(open->IsCued());
}

TEST_F(ClipElementTest, AClipReadAgainWhileTheSameClipIsCuedOnItsBoardIsHeld) {
  RegisterClipElements();
  // The record of cued clips is one object for the whole process, so entries of earlier tests are
  // dropped first.
  CCuedClips::Instance().ForgetAll();
  CClipPrimitive* source = AddClip("Matrox", 0, 50, "Cued");
  const std::vector<uint8_t> bytes = testing::Store([&](Archive& ar) { source->Serialize(ar); });
  // Each call reads the same bytes into a new element, so file, in point and out point match on
  // every read.
  auto read = [&](bool) {
    auto clip = std::make_unique<CClipPrimitive>();
    EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { clip->Serialize(ar); }), 0u);
    return clip;
  };
  EXPECT_FALSE(read(false)->IsHeldFlag());
  EXPECT_TRUE(CCuedClips::Instance().IsRecorded(1));
  // The first read found board 1 empty, recorded the clip and was not held. This one finds the
  // same file and points there and is held.
  std::unique_ptr<CClipPrimitive> held = read(false);
  EXPECT_TRUE(held->IsHeldFlag());
  // Held while the player plays: cues and plays are skipped.
  devices.matrox.playing = true;
  devices.ClearJournals();
  EXPECT_TRUE(held->IsHeld());
  // A skipped play still reports success, so the caller does not take a held clip for a failed
  // one.
  EXPECT_TRUE(held->PlayIM(-1, 0));
  EXPECT_TRUE(devices.matrox.JournalOf("Play").empty());
  // Forgetting the board's clip (the panel loaded another) lets the next read load again.
  CCuedClips::Instance().Forget();
  EXPECT_FALSE(CCuedClips::Instance().IsRecorded(1));
  EXPECT_FALSE(read(false)->IsHeldFlag());
  // A clip that always loads is never held.
  source->AlwaysLoad = true;
  const std::vector<uint8_t> always = testing::Store([&](Archive& ar) { source->Serialize(ar); });
  auto clip = std::make_unique<CClipPrimitive>();
  EXPECT_EQ(testing::Load(always, [&](Archive& ar) { clip->Serialize(ar); }), 0u);
  EXPECT_FALSE(clip->IsHeldFlag());
  // Both the service and the query are global and would otherwise stay installed for later tests.
  ChannelServices::SetClipElements(nullptr);
  CClipPrimitive::SetAlreadyCuedQuery(nullptr);
}

TEST_F(ClipElementTest, AMakoSubstituteJoinsTheBoardsTimelineAndNamesTheBoardsNode) {
  struct MakoHost : TestClipHost {
    std::string SorrelMakoBoardName() const override { return "Sorrel Mako"; }
  } mako;
  mako.plugins = {"Sorrel Mako"};
  TestClipDevice board;
  board.Set().timelineAdd = S_OK;
  // The lookup holds a reference to the local board, so it has to be removed before this test
  // returns.
  SetClipPluginLookup([&](const std::string& name, bool& found) -> CAllHardware* {
    found = name == "Sorrel Mako";
    return found ? &board : nullptr;
  });
  // A disconnected player is what lets the Mako board take the clip's place; connecting it again
  // below ends that.
  devices.matrox.Set().connected = false;
  // The trailing spaces and the "(Internal)" are there for the renaming: the clip's own node loses
  // only the spaces, while the board's node gets "(Mako)" in place of "(Internal)".
  CClipPrimitive* clip = AddClip("Matrox", 30, 60, "Opener (Internal)  ");
  // Stands in for the node that the plug-in adds for the board; the canvas callback below returns
  // it as the current node.
  auto* boardElement = new CClipPrimitive();
  auto* boardNode = new CNode(boardElement, &scene, true);
  boardElement->SetNode(boardNode);
  ASSERT_GE(scene.AddNode(boardNode, nullptr, -1, false), 0);
  std::vector<CNode*> notified;
  CClipPrimitive::SetMakoCanvas({[&] { return boardNode; }, [&](CNode* n) { notified.push_back(n); }});

  ASSERT_TRUE(clip->IsMakoSubstitute());
  EXPECT_EQ(clip->AddToMakoTimeline(), 0);
  EXPECT_EQ(board.JournalOf("TimelineAdd").size(), 1u);
  EXPECT_EQ(clip->GetNode()->GetName(), "Opener (Internal)");
  EXPECT_EQ(boardNode->GetName(), "Opener (Mako)");
  // The board's node takes over the clip's in-frame of 30, so both start together.
  EXPECT_EQ(boardNode->GetInFrame(), 30);
  EXPECT_EQ(notified, std::vector<CNode*>{boardNode});
  // Once the board's node is in the scene the clip is not added again.
  EXPECT_EQ(clip->AddToMakoTimeline(), 0);
  EXPECT_EQ(board.JournalOf("TimelineAdd").size(), 1u);
  // A connected player needs no substitute.
  devices.matrox.Set().connected = true;
  EXPECT_FALSE(clip->IsMakoSubstitute());
  // Both callbacks capture locals of this test by reference, so they are replaced before those go
  // out of scope.
  CClipPrimitive::SetMakoCanvas({});
  SetClipPluginLookup({});
}

}  // namespace
}  // namespace kesto
