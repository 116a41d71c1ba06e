// The squeezeback manager and the squeezer binding against the emulated squeezer library.
#include <gtest/gtest.h>

#include <memory>

#include "devices/squeezeback/SqueezeBackMgr.h"
#include "outside/squeezer/SqueezerEmulator.h"
#include "platform/DynamicLibrary.h"
#include "platform/Prompt.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

namespace emu = squeezer_emulator;

class FakeSqueezeElement : public FakeElement, public ISqueezeBackElement {
public:
  FakeSqueezeElement(int32_t slot, int32_t in, int32_t out) : FakeElement(TypeSqueezeBack, Kind3DObject), slot(slot), in(in), out(out) {}
  int32_t GetSqueezeSlot() const override { return slot; }
  bool IsReleased() const override { return released; }
  void SetReleased(bool r) override { released = r; }
  void SetInConflict(bool c) override { conflict = c; }
  void GetSlotWords(uint32_t words[3]) const override {
    words[0] = 1, words[1] = FloatBits(0.5f), words[2] = 7;
  }
  int32_t GetSqueezeInFrame() const override { return in; }
  int32_t GetSqueezeOutFrame() const override { return out; }
  bool IsSqueezeEnabled() const override { return enabled; }
  int32_t GetSqueezeNodeId() const override { return nodeId; }
  void MarkForRecompute() override { ++recomputes; }
  int32_t slot, in, out, nodeId = 0, recomputes = 0;
  bool released = false, conflict = false, enabled = true;
};

class FakeView : public ISqueezeBackView {
public:
  bool CurrentFrame(int32_t* f) const override {
    *f = frame;
    return canvas;
  }
  bool IsEditingOnOutput() const override { return editOnOutput; }
  int32_t frame = 0;
  bool canvas = true, editOnOutput = false;
};

// A 12-word field entry of the given size at (x, y).
std::array<uint32_t, 12> Entry(uint32_t w, uint32_t h, uint32_t x = 10, uint32_t y = 20) {
  return {1, w, h, x, y, 0, 0, 100, 100, 0, 0, 0};
}

class SqueezeBackMgrTest : public ::testing::Test {
protected:
  void SetUp() override {
    DynamicLibrary::SetLibraryFolder(KESTO_SQUEEZER_LIB_DIR);
    emu::Reset();
    ASSERT_EQ(lib.Load(), 1);
    mgr = std::make_unique<CSqueezeBackMgr>(nullptr, nullptr, &view, &lib);
  }
  void TearDown() override {
    SetPrompt(nullptr);
    DynamicLibrary::SetLibraryFolder({});
  }
  // Puts elements into the slots with entries that have a size.
  void Hold(FakeSqueezeElement* one, FakeSqueezeElement* two) {
    if (one) {
      mgr->SetSlotElement(1, one);
      mgr->SetSlotParams(1, Entry(200, 100).data(), 0, 0);
    }
    if (two) {
      mgr->SetSlotElement(2, two);
      mgr->SetSlotParams(2, Entry(300, 150).data(), 0, 0);
    }
  }

  CSqueezerLib lib;
  FakeView view;
  std::unique_ptr<CSqueezeBackMgr> mgr;
};

TEST_F(SqueezeBackMgrTest, LibraryMissingAnyRequiredEntryCountsAsAbsent) {
  DynamicLibrary::SetLibraryFolder(std::string(KESTO_SQUEEZER_LIB_DIR) + "/squeezer_variants/without_rfxresume");
  CSqueezerLib incomplete;
  EXPECT_EQ(incomplete.Load(), 0);
  EXPECT_FALSE(incomplete.IsLoaded());
  EXPECT_EQ(incomplete.SendAField(SqueezeEffect{}, 3, nullptr), 0);
  EXPECT_EQ(incomplete.GetMode(nullptr), -2);
  EXPECT_FALSE(incomplete.Clipping());

  DynamicLibrary::SetLibraryFolder(::testing::TempDir());
  CSqueezerLib none;
  EXPECT_EQ(none.Load(), 0);
}

TEST_F(SqueezeBackMgrTest, StartAtTimecodeCallsTheEntryOnlyWhenThereIsOne) {
  EXPECT_TRUE(mgr->StartAtTimecode(-1));
  ASSERT_EQ(emu::Journal().size(), 1u);
  EXPECT_EQ(emu::Journal()[0].name, "SqueezerTimecode");
  EXPECT_EQ(emu::Journal()[0].args, std::vector<int64_t>{-1});
  emu::FailNext("Timecode", 3);
  EXPECT_FALSE(mgr->StartAtTimecode(0x01020304));

  DynamicLibrary::SetLibraryFolder(std::string(KESTO_SQUEEZER_LIB_DIR) + "/squeezer_variants/without_timecode");
  CSqueezerLib old;
  ASSERT_EQ(old.Load(), 1);
  CSqueezeBackMgr oldMgr(nullptr, nullptr, &view, &old);
  emu::ClearJournal();
  EXPECT_TRUE(oldMgr.StartAtTimecode(-1));
  EXPECT_TRUE(emu::Journal().empty());
  // Without the timecode entry the wait word keeps the element's value.
  FakeSqueezeElement one(1, 0, 10);
  oldMgr.SetSlotElement(1, &one);
  oldMgr.SetSlotParams(1, Entry(200, 100).data(), 0, 5);
  oldMgr.SendForCurrentFrame(false);
  ASSERT_EQ(emu::Sends().size(), 1u);
  EXPECT_EQ(emu::Sends()[0].effect[26], 5u);
}

TEST_F(SqueezeBackMgrTest, QueriesGoToTheLibrary) {
  emu::SetMode(1);
  emu::SetClipping(true);
  emu::SetCapability(true);
  int32_t mode = 0;
  EXPECT_EQ(mgr->GetMode(&mode), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_TRUE(mgr->CanClip());
  EXPECT_TRUE(mgr->HasFloatSizes());
  CSqueezeBackMgr without(nullptr, nullptr, &view, nullptr);
  EXPECT_EQ(without.GetMode(&mode), -2);
  EXPECT_FALSE(without.CanClip());
  EXPECT_FALSE(without.StartAtTimecode(-1));
}

struct FrameCase {
  const char* name;
  bool slot1, slot2, enabled1, enabled2;
  int32_t frame;
  int type;
  uint32_t visible1, visible2;  // the visible words sent
  bool blank;                   // an all-zero effect
};

// Slot 1 spans frames 10-20, slot 2 frames 15-30.
const FrameCase kFrameCases[] = {
    {"NothingHeld", false, false, true, true, 12, 3, 0, 0, true},
    {"OneBeforeSpan", true, false, true, true, 5, 1, 0, 0, true},
    {"OneInsideSpan", true, false, true, true, 10, 3, 1, 0, false},
    {"OneAfterSpan", true, false, true, true, 21, 1, 0, 0, true},
    {"TwoInsideSpan", false, true, true, true, 30, 3, 0, 1, false},
    {"TwoOutsideSpan", false, true, true, true, 31, 2, 0, 0, true},
    {"BothBeforeSpans", true, true, true, true, 2, 3, 0, 0, true},
    {"BothInsideBoth", true, true, true, true, 16, 3, 1, 1, false},
    {"BothInsideOnlyFirstEnabled", true, true, true, false, 16, 3, 1, 0, false},
    {"BothInsideOnlySecondEnabled", true, true, false, true, 16, 3, 0, 1, false},
    {"BothInsideNeitherEnabled", true, true, false, false, 16, 3, 0, 0, true},
    {"BothInsideFirstOnly", true, true, true, true, 12, 3, 1, 0, false},
    {"BothInsideFirstOnlyDisabled", true, true, false, true, 12, 3, 0, 0, true},
    {"BothInsideSecondOnly", true, true, true, true, 25, 3, 0, 1, false},
    {"BothAfterSpans", true, true, true, true, 40, 3, 0, 0, true},
};

class SqueezeBackFrameTest : public SqueezeBackMgrTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SqueezeBackFrameTest, CurrentFramePicksTheEffect) {
  const FrameCase& c = GetParam();
  FakeSqueezeElement one(1, 10, 20), two(2, 15, 30);
  one.enabled = c.enabled1, two.enabled = c.enabled2;
  one.nodeId = 9, two.nodeId = 4;
  Hold(c.slot1 ? &one : nullptr, c.slot2 ? &two : nullptr);
  mgr->SetActive(true);
  view.frame = c.frame;
  mgr->SendForCurrentFrame(false);

  const std::vector<emu::Send> sends = emu::Sends();
  ASSERT_EQ(sends.size(), 1u);
  const emu::Send& s = sends[0];
  EXPECT_EQ(s.type, c.type);
  EXPECT_EQ(s.effect[0], c.visible1);
  EXPECT_EQ(s.effect[12], c.visible2);
  EXPECT_EQ(s.effect[26], 1u) << "a take's send waits for the timecode";
  if (c.blank) {
    for (int i = 0; i < 26; ++i) EXPECT_EQ(s.effect[i], 0u) << "word " << i;
    EXPECT_FALSE(mgr->IsActive()) << "a blank effect takes the squeeze off";
  } else {
    EXPECT_EQ(s.effect[1], c.slot1 ? 200u : 0u);
    EXPECT_EQ(s.effect[13], c.slot2 ? 300u : 0u);
    EXPECT_EQ(s.effect[25], c.slot1 && c.slot2 ? 1u : 0u) << "slot order from the node ids";
    EXPECT_EQ(s.slotWords[0], c.visible1);
    EXPECT_EQ(s.slotWords[3], c.visible2);
    if (c.visible1) {
      EXPECT_EQ(s.slotWords[2], 7u);
    }
    if (c.visible2) {
      EXPECT_EQ(BitsFloat(s.slotWords[4]), 0.5f);
    }
    EXPECT_TRUE(mgr->IsActive());
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, SqueezeBackFrameTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqueezeBackMgrTest, ModesSendTheirSlots) {
  FakeSqueezeElement one(1, 0, 10), two(2, 0, 10);
  Hold(&one, &two);
  const struct {
    int32_t mode;
    int type;
  } modes[] = {{1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 2}, {6, 3}, {7, 3}, {8, 3}};
  for (const auto& m : modes) {
    mgr->SendEffect(m.mode, true);
    ASSERT_FALSE(emu::Sends().empty());
    EXPECT_EQ(emu::Sends().back().type, m.type) << "mode " << m.mode;
    EXPECT_EQ(emu::Sends().back().effect[26], 0u) << "an edit's send does not wait";
  }
  const size_t sent = emu::Sends().size();
  mgr->SendEffect(9, true);
  mgr->SendEffect(0, true);
  EXPECT_EQ(emu::Sends().size(), sent);
  // A zero-sized slot is computed not visible.
  mgr->SetSlotParams(1, Entry(0, 100).data(), 0, 0);
  mgr->SendEffect(1, false);
  EXPECT_EQ(emu::Sends().back().effect[0], 0u);
  EXPECT_EQ(emu::Sends().back().slotWords[0], 0u);
}

TEST_F(SqueezeBackMgrTest, RefusedSendsAskTheOperator) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  FakeSqueezeElement one(1, 0, 10);
  Hold(&one, nullptr);
  emu::FailNext("SendAField", 12);
  mgr->SendForCurrentFrame(true);
  emu::FailNext("SendAField", 5);
  mgr->SendForCurrentFrame(true);
  mgr->SendForCurrentFrame(true);
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Out of Memory. Squeezeback effect too complicated");
  EXPECT_EQ(asked[1].text, "Error Loading Squeezeback Effect");
  EXPECT_EQ(asked[0].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(emu::Sends().size(), 3u) << "nothing is retried";
  EXPECT_EQ(mgr->Effect().slot[0].w[1], 200u) << "the effect stays as built";
}

TEST_F(SqueezeBackMgrTest, ReleaseTakesTheSlotOff) {
  FakeSqueezeElement one(1, 0, 10), two(2, 0, 10);
  Hold(&one, &two);
  mgr->SendEffect(3, false);
  emu::ClearJournal();

  mgr->ReleaseSqueeze(1, false);
  EXPECT_TRUE(emu::Sends().empty()) << "not active and not editing on output";
  EXPECT_EQ(mgr->GetSlotElement(1), &one);

  mgr->SetActive(true);
  mgr->ReleaseSqueeze(1, true);
  ASSERT_EQ(emu::Sends().size(), 1u);
  const emu::Send s = emu::Sends()[0];
  EXPECT_EQ(s.type, 1);
  EXPECT_EQ(s.effect[0], 0u);
  EXPECT_EQ(s.effect[12], 1u) << "slot 2 stays";
  EXPECT_EQ(s.slotWords[0], 0u);
  EXPECT_EQ(s.slotWords[2], 7u);
  EXPECT_EQ(s.effect[26], 0u);
  EXPECT_EQ(two.recomputes, 2) << "each release of slot 1 has slot 2 built again";
  EXPECT_EQ(mgr->GetSlotElement(1), nullptr);

  view.editOnOutput = true;
  mgr->SetActive(false);
  mgr->ReleaseSqueeze(2, true);
  ASSERT_EQ(emu::Sends().size(), 2u);
  EXPECT_EQ(emu::Sends()[1].type, 3) << "the last slot takes both off";
  EXPECT_EQ(emu::Sends()[1].effect[0] | emu::Sends()[1].effect[12], 0u);
  EXPECT_EQ(mgr->GetSlotElement(2), nullptr);

  mgr->SetActive(true);
  mgr->ReleaseSqueeze(1, true);
  ASSERT_EQ(emu::Sends().size(), 3u);
  EXPECT_EQ(emu::Sends()[2].type, 3);
  EXPECT_FALSE(mgr->IsActive());
}

TEST_F(SqueezeBackMgrTest, WithoutCanvasOrLibraryNothingIsSent) {
  FakeSqueezeElement one(1, 0, 10);
  Hold(&one, nullptr);
  view.canvas = false;
  mgr->SetActive(true);
  mgr->SendForCurrentFrame(false);
  mgr->ReleaseSqueeze(1, true);
  EXPECT_EQ(mgr->GetSlotElement(1), &one) << "without a canvas view the slot is kept";

  view.canvas = true;
  CSqueezeBackMgr absent(nullptr, nullptr, &view, nullptr);
  absent.SetSlotElement(1, &one);
  absent.SetActive(true);
  absent.SendForCurrentFrame(false);
  absent.ReleaseSqueeze(1, true);
  EXPECT_EQ(absent.GetSlotElement(1), nullptr);
  EXPECT_TRUE(emu::Journal().empty());
  EXPECT_TRUE(emu::Sends().empty());
}

class SqueezeDocument : public FakeDocument {
public:
  ISqueezeBackMgr* GetSqueezeBackMgr() const override { return mgr; }
  ISqueezeBackMgr* mgr = nullptr;
};

TEST_F(SqueezeBackMgrTest, ScenesShareTheSlotsOfTheirDocument) {
  SqueezeDocument doc;
  doc.mgr = mgr.get();
  FakeSceneChannel channel1, channel2;
  channel1.number = 1, channel2.number = 2;
  channel1.document = channel2.document = &doc;
  CSceneGraph scene1(false, &doc), scene2(false, &doc);
  scene1.SetChannel(&channel1);
  scene2.SetChannel(&channel2);

  auto* first = new FakeSqueezeElement(1, 0, 10);
  auto* second = new FakeSqueezeElement(1, 0, 10);
  NodeRef a(new CNode(first, &scene1, true)), b(new CNode(second, &scene1, true));
  EXPECT_GE(scene1.AddNode(a.get(), nullptr, -1, false), 0);
  EXPECT_GE(scene1.AddNode(b.get(), nullptr, -1, false), 0);
  EXPECT_EQ(mgr->GetSlotElement(1), first) << "the second element on the slot replaces nothing";
  EXPECT_EQ(mgr->GetSlotChannel(1), 1);

  auto* other = new FakeSqueezeElement(2, 0, 10);
  NodeRef c(new CNode(other, &scene2, true));
  EXPECT_EQ(scene2.AddNode(c.get(), nullptr, -1, false), -111);
  EXPECT_TRUE(other->conflict);
  EXPECT_EQ(mgr->GetSlotElement(2), nullptr);

  scene1.RemoveNode(a.get(), true, false);
  EXPECT_EQ(mgr->GetSlotElement(1), nullptr);
  EXPECT_EQ(mgr->GetSlotChannel(1), -1);
  EXPECT_GE(scene2.AddNode(c.get(), nullptr, -1, false), 0) << "a freed document takes the other channel";
  EXPECT_EQ(mgr->GetSlotChannel(2), 2);
}

}  // namespace
}  // namespace kesto::testing
