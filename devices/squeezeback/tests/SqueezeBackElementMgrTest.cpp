// Squeezeback elements with the document's manager and the emulated squeezer: the slots they take through
// their scenes, what they feed and send, the squeezer's answers that change their entries, and what their
// end does to the output. A headless view maps scene units to 720 x 486 output pixels.

#include <gtest/gtest.h>

#include <memory>

#include "devices/squeezeback/SqueezeBackMgr.h"
#include "elements/ImageElementHost.h"
#include "elements/SqueezeBackPrimitive.h"
#include "outside/squeezer/SqueezerEmulator.h"
#include "platform/DynamicLibrary.h"
#include "platform/Prompt.h"
#include "platform/testing/ArchiveBytes.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"

namespace kesto::testing {
namespace {

namespace emu = squeezer_emulator;

class ManagerChannel : public FakeSceneChannel {
public:
  ISqueezeBackMgr* GetSqueezeBackMgr() const override { return mgr; }
  ISqueezeBackMgr* mgr = nullptr;
};

class OutputRaster : public IImageElementHost {
public:
  SceneRaster GetCanvasResolution() const override { return SceneRaster{720, 486, 1, 1}; }
};

class CanvasFrame : public ISqueezeBackView {
public:
  bool CurrentFrame(int32_t* f) const override {
    *f = frame;
    return true;
  }
  bool IsEditingOnOutput() const override { return false; }
  int32_t frame = 0;
};

class SqueezeBackElementMgr : public HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    DynamicLibrary::SetLibraryFolder(KESTO_SQUEEZER_LIB_DIR);
    emu::Reset();
    ASSERT_EQ(lib.Load(), 1);
    mgr = std::make_unique<CSqueezeBackMgr>(nullptr, nullptr, &view, &lib);
    SetImageElementHost(&raster);
    SetPrompt(&prompt);
    first.mgr = second.mgr = mgr.get();
    first.number = 1;
    second.number = 2;
    scene.SetChannel(&first);
    other.SetChannel(&second);
    host->Viewport(0, 0, 720, 486);
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    host->Ortho(0, 720, 0, 486, -10, 10);
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
  }
  void TearDown() override {
    for (CNode* n : nodes) CNode::Release(n);
    nodes.clear();
    SetPrompt(nullptr);
    SetImageElementHost(nullptr);
    DynamicLibrary::SetLibraryFolder({});
    HostDeviceTest::TearDown();
  }
  // A 200 x 100 squeezeback of the slot over frames 0 to 9, its top-left corner at (x, y) from the top;
  // `result` is what the scene answered.
  CSqueezeBackPrimitive* Add(CSceneGraph& graph, int32_t slot, double x, double y, int32_t* result = nullptr) {
    auto* squeeze = new CSqueezeBackPrimitive(0, 0, 200, 100, slot);
    squeeze->SlotOn = 1;
    squeeze->SlotValue = 0.5f;
    squeeze->SlotOption = slot;
    auto* node = new CNode(squeeze, &graph, true);
    node->AddRef();
    nodes.push_back(node);
    const int32_t added = graph.AddNode(node, nullptr, -1, false);
    if (result) *result = added;
    squeeze->ResetTransformKeys();
    node->SetOutFrame(node->GetInFrame() + 9, false, true);
    node->SetKey(XPosition, node->GetInFrame(), x, ModeDefault, true);
    node->SetKey(YPosition, node->GetInFrame(), 486 - 1 - y, ModeDefault, true);
    return squeeze;
  }
  static std::vector<uint32_t> Words(const uint32_t* w, size_t n = 9) { return {w, w + n}; }

  SceneServicesGuard services;
  CSqueezerLib lib;
  CanvasFrame view;
  std::unique_ptr<CSqueezeBackMgr> mgr;
  OutputRaster raster;
  ScriptedPrompt prompt;
  ManagerChannel first, second;
  CSceneGraph scene{false, nullptr};
  CSceneGraph other{false, nullptr};
  std::vector<CNode*> nodes;
};

TEST_F(SqueezeBackElementMgr, ElementsTakeFreeSlotsOfTheirChannelOnly) {
  CSqueezeBackPrimitive* one = Add(scene, 1, 10, 20);
  EXPECT_EQ(mgr->GetSlotElement(1), one);
  EXPECT_EQ(mgr->GetSlotChannel(1), 1);
  // A second element of the same slot stays out of it, and feeding it changes nothing.
  CSqueezeBackPrimitive* again = Add(scene, 1, 300, 300);
  EXPECT_EQ(mgr->GetSlotElement(1), one);
  one->FeedManager();
  again->FeedManager();
  EXPECT_EQ(mgr->Effect().slot[0].w[3], 10u);
  // Another channel may not take a squeeze slot while this one uses them.
  int32_t result = 0;
  CSqueezeBackPrimitive* refused = Add(other, 2, 0, 0, &result);
  EXPECT_EQ(result, -111);
  EXPECT_TRUE(refused->IsInConflict());
  EXPECT_EQ(mgr->GetSlotElement(2), nullptr);
  // Taken out of its scene, the element gives its slot up.
  scene.RemoveNode(one->GetNode(), false, false);
  EXPECT_EQ(mgr->GetSlotElement(1), nullptr);
  EXPECT_TRUE(one->IsReleased());
}

TEST_F(SqueezeBackElementMgr, FeedingSendsBothSlotsOnlyWhileTheSqueezeIsLive) {
  CSqueezeBackPrimitive* one = Add(scene, 1, 10, 20);
  CSqueezeBackPrimitive* two = Add(scene, 2, 400, 300);
  one->SpareValue = 1;
  struct Case {
    const char* what;
    bool active;
    int32_t frame;         // the canvas's
    bool twoOn;            // slot 2's first slot parameter
    size_t sends;          // new sends
    int type;
    uint32_t slot2Shown;   // slot 2's first word in the effect sent
  };
  const Case cases[] = {
      {"not live: kept, not sent", false, 0, true, 0, 0, 0},
      {"live inside both spans: both slots", true, 3, true, 1, 3, 1},
      {"slot 2 not in use: sent off", true, 3, false, 1, 3, 0},
      {"live after the spans: blank, and the squeeze is no longer live", true, 20, true, 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emu::ClearJournal();
    mgr->SetActive(c.active);
    view.frame = c.frame;
    two->SlotOn = c.twoOn;
    one->FeedManager();
    EXPECT_EQ(Words(mgr->Effect().slot[0].w), (std::vector<uint32_t>{1, 200, 100, 10, 20, 0, 0, 100, 100}));
    const auto sends = emu::Sends();
    ASSERT_EQ(sends.size(), c.sends);
    if (sends.empty()) continue;
    EXPECT_EQ(sends[0].type, c.type);
    EXPECT_EQ(sends[0].effect[12], c.slot2Shown);
    if (c.slot2Shown) {
      EXPECT_EQ(Words(&sends[0].effect[12]), (std::vector<uint32_t>{1, 200, 100, 400, 300, 0, 0, 100, 100}));
      EXPECT_EQ(sends[0].effect[0], 1u);
      EXPECT_EQ(sends[0].effect[24], 0u) << "the crop is in percent";
      EXPECT_EQ(sends[0].effect[25], 0u) << "slot 2's node was added later: it lies on top";
      EXPECT_EQ(mgr->Effect().wait, 1u) << "the spare value";
      EXPECT_EQ(sends[0].slotWords[1], FloatBits(0.5f));
      EXPECT_EQ(sends[0].slotWords[5], 2u);
    }
  }
  EXPECT_FALSE(mgr->IsActive());
  EXPECT_EQ(one->Slot1OnTop, 0);
  EXPECT_EQ(two->Slot1OnTop, 0);
}

TEST_F(SqueezeBackElementMgr, TheSqueezersAnswersShapeTheEntries) {
  CSqueezeBackPrimitive* one = Add(scene, 1, -10, 20);
  struct Case {
    const char* what;
    bool clipping, floats;
    int mode;
    std::vector<uint32_t> entry;
  };
  const Case cases[] = {
      {"whole numbers; a position left of the video is sent at 0", false, false, 0,
       {1, 200, 100, 0, 20, 0, 0, 100, 100}},
      {"a squeezer that clips keeps the position", true, false, 0, {1, 200, 100, uint32_t(-10), 20, 0, 0, 100, 100}},
      {"sizes as floats", true, true, 0, {1, FloatBits(200), FloatBits(100), uint32_t(-10), 20, 0, 0, 100, 100}},
      {"positions as floats in mode 1", true, false, 1, {1, 200, 100, FloatBits(-10), FloatBits(20), 0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emu::SetClipping(c.clipping);
    emu::SetCapability(c.floats);
    emu::SetMode(c.mode);
    one->FeedManager();
    std::vector<uint32_t> sent = Words(mgr->Effect().slot[0].w);
    if (c.mode == 1) {
      // Float positions carry the projection's rounding.
      EXPECT_NEAR(BitsFloat(sent[3]), -10.0f, 1e-3);
      EXPECT_NEAR(BitsFloat(sent[4]), 20.0f, 1e-3);
      sent[3] = c.entry[3], sent[4] = c.entry[4];
    }
    EXPECT_EQ(sent, c.entry);
  }
}

TEST_F(SqueezeBackElementMgr, ACroppedSqueezeThatChangesSizeNeedsAClippingSqueezer) {
  CSqueezeBackPrimitive* one = Add(scene, 1, 10, 20);
  CNode* node = one->GetNode();
  node->SetKey(XScale, node->GetInFrame(), 1.0, ModeLinear, true);
  node->SetKey(XScale, node->GetInFrame() + 9, 2.0, ModeLinear, true);
  one->CropOn = 1;
  one->CropRect[2] = 360, one->CropRect[3] = 486;
  EXPECT_FALSE(one->BuildEntries(true));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Squeeze Back Disabled, Cannot Scale And Clip Simultaneously");
  emu::SetClipping(true);
  EXPECT_TRUE(one->BuildEntries(true));
  EXPECT_EQ(one->Entries().size(), 20u);
  EXPECT_EQ(one->Entries()[0].w[7], 50u) << "half the video's width, in percent";
  EXPECT_EQ(prompt.Asked().size(), 1u);
}

TEST_F(SqueezeBackElementMgr, ARegionReadIntoAChannelsSceneTakesAFreeSlot) {
  RegisterSqueezeBackElement();
  // A region of slot 1 in a scene of no channel, written as a pasted or saved node is.
  CSceneGraph source{false, nullptr};
  CSqueezeBackPrimitive* stored = Add(source, 1, 10, 20);
  const auto record = Store([&](Archive& ar) { source.WriteSceneRecord(ar, {stored->GetNode()}, false); });
  // The scene's newest squeezeback after one more read of the record.
  auto read = [&]() -> CSqueezeBackPrimitive* {
    const size_t before = scene.GetNodeCount();
    EXPECT_EQ(Load(record, [&](Archive& ar) { scene.ReadSceneRecord(ar, -1); }), 0u);
    CSqueezeBackPrimitive* last = nullptr;
    for (CNode* n = scene.GetNextNode(nullptr); n; n = scene.GetNextNode(n))
      if (auto* s = dynamic_cast<CSqueezeBackPrimitive*>(n->GetPrimitive())) last = s;
    EXPECT_EQ(scene.GetNodeCount(), before + 1);
    return last;
  };
  CSqueezeBackPrimitive* first = read();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetSqueezeSlot(), 1);
  EXPECT_EQ(first->GetNode()->GetName(), "Squeeze Back Region 1");
  EXPECT_EQ(mgr->GetSlotElement(1), first);
  // Slot 1 is taken: the same record comes in as region 2 (the newest node comes last).
  CSqueezeBackPrimitive* second = read();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->GetSqueezeSlot(), 2);
  EXPECT_EQ(second->GetNode()->GetName(), "Squeeze Back Region 2");
  EXPECT_EQ(mgr->GetSlotElement(2), second);
  // Both taken: a third is not assigned and holds no slot.
  CSqueezeBackPrimitive* third = read();
  ASSERT_NE(third, second);
  EXPECT_TRUE(third->IsInConflict());
  EXPECT_EQ(mgr->GetSlotElement(1), first);
  EXPECT_EQ(mgr->GetSlotElement(2), second);
}

TEST_F(SqueezeBackElementMgr, AnElementThatGoesTakesItsSlotOffTheOutputUnlessKept) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    CSqueezeBackPrimitive* one = Add(scene, 1, 10, 20);
    ASSERT_EQ(mgr->GetSlotElement(1), one);
    one->FeedManager();
    one->KeepSlot[1] = keep;
    emu::ClearJournal();
    view.frame = 3;
    mgr->SetActive(true);
    // The element goes with its node, which the scene never let go.
    CNode* node = one->GetNode();
    node->SetPrimitive(nullptr);
    delete one;
    EXPECT_EQ(mgr->GetSlotElement(1), nullptr) << "the manager keeps no element that is gone";
    EXPECT_EQ(mgr->Effect().slot[0].w[0], 0u);
    EXPECT_EQ(emu::Sends().size(), keep ? 0u : 1u);
    scene.RemoveNode(node, false, false);
  }
}

}  // namespace
}  // namespace kesto::testing
