#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneGraphFakes.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneElements.h"

namespace kesto::testing {
namespace {

// Draws a full-target quad in its colour through the thread's device, and logs its draws.
class QuadElement : public FakeElement {
public:
  QuadElement(std::vector<int>* log, int tag, uint32_t rgb, int32_t type = TypeGroup)
      : FakeElement(type), log(log), tagNo(tag), rgb(rgb) {}
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override {
    FakeElement::RenderAt(values, frame, field);
    log->push_back(tagNo);
    if (CGL* gl = drawGL ? GL(-1) : nullptr) {
      gl->Color4f(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
                  1.0f);
      gl->Begin(GL_QUADS);
      gl->Vertex2f(-1, -1);
      gl->Vertex2f(1, -1);
      gl->Vertex2f(1, 1);
      gl->Vertex2f(-1, 1);
      gl->End();
    }
    return 1;
  }
  static bool drawGL;
  std::vector<int>* log;
  int tagNo;
  uint32_t rgb;
};
bool QuadElement::drawGL = false;

struct RenderScene {
  // With defaults the scene has its camera and global light, which hold the scene's settings.
  explicit RenderScene(bool defaults = false) : scene(defaults, nullptr) { scene.SetChannel(&channel); }
  CNode* Add(int tag, uint32_t rgb, int32_t type = TypeGroup) {
    auto* node = new CNode(new QuadElement(&log, tag, rgb, type), &scene, true);
    node->SetName("n" + std::to_string(tag));
    scene.AddNode(node, nullptr, -1, false);
    return node;
  }
  SceneServicesGuard services;
  FakeSceneChannel channel;
  CSceneGraph scene;
  std::vector<int> log;
};

struct OrderCase {
  const char* what;
  int32_t mode;
  bool withEvent;
  std::vector<int> expected;
};

class RenderOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RenderOrder, WalksTheListInTheModesDirection) {
  const OrderCase& c = GetParam();
  RenderScene s;
  s.Add(1, 0xFF0000);
  if (c.withEvent) s.Add(9, 0, TypeEvent);
  s.Add(2, 0x00FF00);
  s.Add(3, 0x0000FF);
  s.scene.SetRenderingMode(c.mode);
  s.scene.IsAltBlendMode(true);
  s.scene.Render(-1, 0, 0, 1);
  EXPECT_EQ(s.log, c.expected) << c.what;
  // The last node walked stays the previous node; nothing follows it.
  ASSERT_NE(s.scene.GetPreviousRenderNode(), nullptr);
  EXPECT_EQ(static_cast<QuadElement*>(s.scene.GetPreviousRenderNode()->GetPrimitive())->tagNo, c.expected.back());
  EXPECT_EQ(s.scene.GetNextRenderNode(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RenderOrder,
    ::testing::Values(OrderCase{"normal: id order", 0, false, {1, 2, 3}},
                      OrderCase{"fast: reversed", 1, false, {3, 2, 1}},
                      OrderCase{"fast/fix key: reversed", 4, false, {3, 2, 1}},
                      OrderCase{"event node first in normal order", 0, true, {9, 1, 2, 3}},
                      OrderCase{"event node last in fast order", 1, true, {3, 2, 1, 9}}));

TEST(SceneRender, WithoutChannelNothingIsDrawn) {
  RenderScene s;
  s.Add(1, 0xFF0000);
  s.scene.SetChannel(nullptr);
  EXPECT_FALSE(s.scene.Render(-1, 0, 0, 0));
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(s.scene.GetRenderCount(), 0u);
}

TEST(SceneRender, KindMaskFiltersAndEmptyListFinishes) {
  RenderScene s;
  s.Add(1, 0xFF0000);
  EXPECT_TRUE(s.scene.Render(KindTextWindow, 0, 0, 0));
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(s.scene.GetRenderCount(), 0u);
  s.scene.Render(-1, 0, 0, 1);
  EXPECT_EQ(s.log, std::vector<int>{1});
  EXPECT_EQ(s.scene.GetRenderCount(), 1u);
}

TEST(SceneRender, PassThatMayNotAdvanceNeverFinishes) {
  RenderScene s;
  CNode* n = s.Add(1, 0xFF0000);
  n->GetAnimation()->SetDuration(1);
  n->GetAnimation()->SetHoldLastFrame(true);
  n->GetAnimation()->ResetPlayback(0);
  for (uint8_t flags : {uint8_t(1), uint8_t(2), uint8_t(3)}) EXPECT_FALSE(s.scene.Render(-1, 0, 0, flags)) << int(flags);
  EXPECT_EQ(n->GetAnimation()->GetPlayFrame(), 0);
  // A pass that may advance: a scene that is not playing keeps what it has to play.
  EXPECT_FALSE(s.scene.Render(-1, 0, 0, 0));
  EXPECT_EQ(n->GetAnimation()->GetPlayFrame(), 0);
}

TEST(SceneRender, InTriggerOnlyFromDrawnInFrameAndDrained) {
  RenderScene s;
  CNode* n = s.Add(1, 0xFF0000);
  s.channel.currentFrame = 7;
  s.scene.Render(-1, 0, 0, 1);
  ASSERT_EQ(s.scene.InTriggers().At(7).size(), 1u);
  EXPECT_EQ(s.scene.InTriggers().At(7)[0], n);
  EXPECT_EQ(n->GetCompletionState(), 1);
  EXPECT_TRUE(s.scene.ProcessTriggers(7));
  EXPECT_EQ(s.scene.InTriggers().Size(), 0u);
  EXPECT_EQ(n->GetCompletionState(), 0);
  // Not armed (the scene is not live) and complete again: no new entry.
  s.scene.Render(-1, 0, 0, 1);
  EXPECT_EQ(s.scene.InTriggers().Size(), 1u);
}

// The output reports the frames it shows; one it dropped, or took behind the next, still fires its
// triggers with the next report. A report at or before the last one (a new play, a loop's next round)
// fires its own frame only.
TEST(SceneRender, TriggersOfFramesTheOutputNeverReportedFireWithTheNextReport) {
  RenderScene s;
  CNode* n = s.Add(1, 0xFF0000);
  CTriggerMap& in = s.scene.InTriggers();
  for (int32_t frame : {3, 4, 5}) in.Insert(frame, n);
  EXPECT_TRUE(s.scene.ProcessTriggers(5));
  EXPECT_EQ(in.Size(), 0u) << "frames 3 and 4 went out unreported";
  in.Insert(2, n);
  in.Insert(7, n);
  EXPECT_TRUE(s.scene.ProcessTriggers(6));
  EXPECT_EQ(in.At(7).size(), 1u) << "a frame not yet shown waits";
  EXPECT_EQ(in.At(2).size(), 1u);
  EXPECT_TRUE(s.scene.ProcessTriggers(2));
  EXPECT_EQ(in.At(2).size(), 0u) << "a new round starts at its own frame";
  EXPECT_EQ(in.At(7).size(), 1u) << "and fires nothing ahead of it";
}

class SceneRenderPixels : public kesto::testing::HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    host->ClearColor(0, 0, 0, 1);
    host->Clear(GL_COLOR_BUFFER_BIT);
    QuadElement::drawGL = true;
  }
  void TearDown() override {
    QuadElement::drawGL = false;
    HostDeviceTest::TearDown();
  }
  uint32_t Centre() {
    host->Finish();
    return Gl().ReadPixel(Width() / 2, Height() / 2) >> 8;  // red in the highest byte, alpha in the lowest
  }
};

TEST_F(SceneRenderPixels, LastDrawnColourShowsByMode) {
  struct Case { int32_t mode; uint32_t rgb; };
  for (Case c : {Case{1, 0x0000FF}, Case{0, 0xFF0000}}) {
    RenderScene s;
    s.Add(1, 0x0000FF);
    s.Add(2, 0x00FF00);
    s.Add(3, 0xFF0000);
    s.scene.SetRenderingMode(c.mode);
    s.scene.IsAltBlendMode(true);
    host->Disable(GL_BLEND, nullptr);
    host->Clear(GL_COLOR_BUFFER_BIT);
    s.scene.Render(-1, 0, 0, 1);
    EXPECT_EQ(s.log.size(), 3u);
    EXPECT_EQ(Centre(), c.rgb) << "mode " << c.mode;
  }
}

}  // namespace
}  // namespace kesto::testing

namespace kesto::testing {
namespace {

struct MaskCase {
  const char* what;
  int32_t mode;
  std::vector<int> expected;
};

class RenderMasks : public ::testing::TestWithParam<MaskCase> {};

// Node 2 masks bits 2; nodes 3 and 4 are masked by it; node 1 has no mask bits. A mask node is drawn once
// in the walk and once more as the mask of its group.
TEST_P(RenderMasks, MasksDrawNextToTheFirstOfTheirGroup) {
  const MaskCase& c = GetParam();
  RenderScene s(true);
  s.scene.SetLegacyMaskDisabled(true);
  s.Add(1, 0);
  CPrimitive* mask = s.Add(2, 0)->GetPrimitive();
  mask->SetFlagG(true);
  mask->SetFlagI(true);
  mask->SetMaskBits(2);
  s.Add(3, 0)->GetPrimitive()->SetMaskBits(2);
  s.Add(4, 0)->GetPrimitive()->SetMaskBits(2);
  s.scene.SetRenderingMode(c.mode);
  s.scene.IsAltBlendMode(true);
  s.scene.Render(-1, 0, 0, 1);
  EXPECT_EQ(s.log, c.expected) << c.what;
  EXPECT_EQ(s.scene.GetMaskMap().size(), 1u);
  EXPECT_EQ(s.scene.GetMaskedMap().count(2), 2u);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderMasks,
                         ::testing::Values(MaskCase{"normal: before the group", 0, {1, 2, 2, 3, 4}},
                                           MaskCase{"fast: after the group's first", 1, {4, 2, 3, 2, 1}}));

TEST(SceneRender, LegacyMaskingDrawsNoMasks) {
  RenderScene s(true);
  s.scene.SetLegacyMaskDisabled(false);
  s.Add(1, 0)->GetPrimitive()->SetFlagG(true);
  s.Add(2, 0)->GetPrimitive()->SetMaskBits(2);
  s.scene.Render(-1, 0, 0, 1);
  EXPECT_EQ(s.log, (std::vector<int>{1, 2}));
  EXPECT_TRUE(s.scene.GetMaskMap().empty());
}

}  // namespace
}  // namespace kesto::testing
