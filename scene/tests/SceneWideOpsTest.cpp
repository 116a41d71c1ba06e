// Operations over a whole scene: timeline scaling, look-ups by element type, stretching the camera and
// the global light, the global-GPI warning for pauses and the rename dialog.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneGraphFakes.h"
#include "platform/Prompt.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"

namespace kesto::testing {
namespace {

// Nodes of the default transition by their in- and out-frames; the element type 7 for all but one.
struct WideScene : ::testing::Test {
  CNode* Add(int32_t in, int32_t out, int32_t type = 7, CNode* parent = nullptr) {
    auto* node = new CNode(new FakeElement(type), &scene, true);
    node->SetName("n" + std::to_string(nodes.size()));
    scene.AddNode(node, parent, -1, true);
    node->GetAnimation();  // frames and keys go into the default transition
    node->SetInFrame(in, false);
    node->SetOutFrame(out, false, false);
    nodes.push_back(node);
    return node;
  }
  std::pair<int32_t, int32_t> Span(size_t i) const { return {nodes[i]->GetInFrame(), nodes[i]->GetOutFrame()}; }

  SceneServicesGuard services;
  FakeSceneChannel channel;  // outlives the scene that may point at it
  CSceneGraph scene{false, nullptr};
  std::vector<CNode*> nodes;
};

TEST_F(WideScene, MovingDoublesEveryFrameWhenTheEndDoubles) {
  Add(0, 100);
  Add(20, 60);
  ASSERT_TRUE(scene.ScaleTimeline(200, 0, CSceneGraph::kScaleMove, false));
  EXPECT_EQ(Span(0), std::make_pair(0, 200));
  EXPECT_EQ(Span(1), std::make_pair(40, 120));
  EXPECT_FALSE(scene.IsScalingTimeline());
  EXPECT_FLOAT_EQ(scene.GetScaleFactor(), 2.0f);
}

TEST_F(WideScene, RelativeScalingKeepsFramesUpToTheStart) {
  Add(10, 100);
  Add(60, 80);
  // Old end 100, start 50, new end 125: factor 1.5.
  ASSERT_TRUE(scene.ScaleTimeline(125, 50, CSceneGraph::kScaleMove | CSceneGraph::kScaleRelative, false));
  EXPECT_EQ(Span(0), std::make_pair(10, 125));
  EXPECT_EQ(Span(1), std::make_pair(65, 95));
}

TEST_F(WideScene, WithoutMoveTheOutFrameIsScaledAndRounded) {
  Add(0, 100);
  Add(0, 33);
  ASSERT_TRUE(scene.ScaleTimeline(50, 0, 0, false));
  EXPECT_EQ(Span(1), std::make_pair(0, 17));  // trunc(16.5 + 0.5)
}

TEST_F(WideScene, ExtendingTheEndReachesTheNewEndFromNodesThatStartBeforeIt) {
  Add(0, 100);
  Add(30, 40);
  ASSERT_TRUE(scene.ScaleTimeline(150, 0, CSceneGraph::kScaleExtendEnd, false));
  EXPECT_EQ(Span(1), std::make_pair(30, 150));
}

TEST_F(WideScene, RefusalsChangeNothing) {
  Add(0, 100);
  struct Case {
    const char* what;
    int32_t newEnd, start, flags;
  } cases[] = {
      {"no new end", 0, 0, CSceneGraph::kScaleMove},
      {"empty selection", 200, 0, CSceneGraph::kScaleSelection | CSceneGraph::kScaleMove},
      {"old end at the start", 200, 100, CSceneGraph::kScaleMove | CSceneGraph::kScaleRelative},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(scene.ScaleTimeline(c.newEnd, c.start, c.flags, false)) << c.what;
    EXPECT_EQ(Span(0), std::make_pair(0, 100)) << c.what;
  }
  EXPECT_FALSE(scene.ScaleTimelineTo(100, 100, false));
}

TEST_F(WideScene, TheSelectionScalesByItsOwnEnd) {
  Add(0, 100);
  Add(10, 50);
  scene.Select(nodes[1]);
  ASSERT_TRUE(scene.ScaleTimeline(100, 0, CSceneGraph::kScaleSelection | CSceneGraph::kScaleMove, false));
  EXPECT_EQ(Span(0), std::make_pair(0, 100));
  EXPECT_EQ(Span(1), std::make_pair(20, 100));
}

TEST_F(WideScene, NodesOfATypeAreFoundInIdOrderWithTheirPlace) {
  Add(0, 10, 14);
  Add(0, 10, 7);
  Add(0, 10, 14);
  const int32_t clip = 14, none = 99;
  int32_t ordinal = -1;
  EXPECT_EQ(scene.GetNextNodeOfType(&clip, nullptr, &ordinal), nodes[0]);
  EXPECT_EQ(ordinal, 1);
  EXPECT_EQ(scene.GetNextNodeOfType(&clip, nodes[0], &ordinal), nodes[2]);
  EXPECT_EQ(ordinal, 2);
  EXPECT_EQ(scene.GetNextNodeOfType(&clip, nodes[2], &ordinal), nullptr);
  EXPECT_EQ(ordinal, 0);
  EXPECT_EQ(scene.GetNextNodeOfType(&none, nullptr, &ordinal), nullptr);
  EXPECT_EQ(ordinal, 0);
}

class FakeGlobalGpis : public IGlobalGpiTable {
public:
  bool HasGlobalGpiTable() const override { return present; }
  int32_t GetGlobalGPI(int32_t gpi) const override { return gpi == 5 ? 12 : 0; }
  void CheckClockGlobalGpiUse(CPrimitive&) override { ++clocks; }
  bool present = true;
  int clocks = 0;
};

TEST_F(WideScene, PausesOnAGlobalGpiAreWarnedOfAtTheirKeyFrames) {
  scene.SetChannel(&channel);
  CNode* waits = Add(0, 100, 28);  // an event element holds the pauses
  ASSERT_TRUE(waits->SetPause(30, 1, 3, 5));  // GPI 5 is a global GPI
  ASSERT_TRUE(waits->SetPause(60, 1, 3, 6));  // GPI 6 is not
  Add(0, 50, 16);                              // a clock checks its own actions
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  FakeGlobalGpis gpis;
  SetGlobalGpiTable(&gpis);
  scene.CheckGpiPauses();
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Use of GPI 5 for pause at frame 30 may yield unexpected results");
  EXPECT_EQ(prompt.Asked()[0].caption, "Global GPI Conflict!");
  EXPECT_EQ(gpis.clocks, 1);
  // Without the board's table nothing is looked at.
  gpis.present = false;
  scene.CheckGpiPauses();
  EXPECT_EQ(prompt.Asked().size(), 1u);
  SetGlobalGpiTable(nullptr);
  SetPrompt(nullptr);
  scene.SetChannel(nullptr);
}

class ScriptedEntry : public IStringEntryDialog {
public:
  bool Run(const std::string& prompt, size_t maxLength, std::string& text) override {
    seenPrompt = prompt;
    seenText = text;
    seenMax = maxLength;
    text = answer;
    return accept;
  }
  bool accept = true;
  std::string answer, seenPrompt, seenText;
  size_t seenMax = 0;
};

TEST_F(WideScene, TheRenameDialogRenamesOrSaysWhyNot) {
  scene.GetTransformEvent("Move", true, false);
  scene.GetTransformEvent("Taken", true, false);
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  ScriptedEntry entry;
  entry.answer = "Slide";
  EXPECT_TRUE(scene.RunRenameTransitionDialog("Move", entry));
  EXPECT_EQ(entry.seenPrompt, "New name for selected transition:");
  EXPECT_EQ(entry.seenText, "Move");
  EXPECT_EQ(entry.seenMax, 256u);
  EXPECT_TRUE(scene.HasTransformEvent("Slide"));
  entry.answer = "Taken";
  EXPECT_FALSE(scene.RunRenameTransitionDialog("Slide", entry));
  ASSERT_FALSE(prompt.Asked().empty());
  EXPECT_EQ(prompt.Asked().back().text, "Could not Rename Transition");
  entry.accept = false;
  EXPECT_FALSE(scene.RunRenameTransitionDialog("Slide", entry));
  EXPECT_TRUE(scene.HasTransformEvent("Slide"));
  SetPrompt(nullptr);
}

}  // namespace
}  // namespace kesto::testing
