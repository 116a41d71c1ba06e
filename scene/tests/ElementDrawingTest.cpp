/*
 * Checks the parts of element drawing that need no graphics context: opacity through the node
 * tree, stencil values from mask bits, and the order of effect hooks. Tree supplies a parent and a
 * child node without a scene. The effect fake writes its hooks into a log shared by both elements,
 * so one list shows how the parent's and the child's effects interleave.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneFakes.h"
#include "scene/Node.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"

namespace kesto::testing {
namespace {

// Logs its hooks as "<tag><hook>".
class LogEffect : public CObjectEffect {
public:
  LogEffect(CPrimitive* owner, std::vector<std::string>* log, std::string tag, uint8_t show)
      : log(log), tag(std::move(tag)) {
    m_pOwner = m_pTarget = owner;
    m_bDrawTarget = show;
  }
  void UpdateKeyFrames(bool) override {}
  void BeginRender() override { Note("B"); }
  void EndRender() override { Note("E"); }
  void PreRenderPass() override { Note("P"); }
  void PostRenderPass() override { Note("F"); }
  void Note(const char* hook) {
    log->push_back(tag + hook);
    // The target is swapped while an ancestor's effect works on a child and put back later, so it
    // has to be noted inside the hook.
    seenElement = m_pTarget;
  }
  std::vector<std::string>* log;
  std::string tag;
  CPrimitive* seenElement = nullptr;
};

struct Tree {
  Tree() {
    parent = new CNode(new FakeElement, nullptr, true);
    child = new CNode(new FakeElement, nullptr, true);
    // The tree holds its own reference to both nodes and gives them up in the destructor, child
    // first.
    parent->AddRef();
    child->AddRef();
    parent->AddChild(child);
  }
  ~Tree() {
    CNode::Release(child);
    CNode::Release(parent);
  }
  CNode* parent;
  CNode* child;
};

TEST(ElementOpacity, MultipliesThroughTheTree) {
  Tree t;
  struct Case { double parent, child, expected; };
  // Transparency is a percentage, and the opacities multiply: 20 and 50 give 0.8 * 0.5 = 0.4.
  for (Case c : {Case{50, 50, 0.25}, Case{0, 0, 1.0}, Case{100, 0, 0.0}, Case{20, 50, 0.4}}) {
    t.parent->SetKey(Transparency, 0, c.parent, ModeLinear, true);
    t.child->SetKey(Transparency, 0, c.child, ModeLinear, true);
    EXPECT_NEAR(t.child->GetPrimitive()->GetOpacity(t.child), c.expected, 1e-12) << c.parent << "/" << c.child;
  }
  EXPECT_EQ(t.child->GetPrimitive()->GetOpacity(nullptr), 1.0);
}

TEST(ElementStencil, LevelsRefsAndMasks) {
  FakeElement e;
  e.SetMaskBits(200);
  EXPECT_EQ(e.GetMaskBits(), 64);
  e.SetMaskBits(2);
  // Mask bits 2 give 128 + 32 = 160, and the mask adds 192 to that, which makes 224.
  EXPECT_EQ(e.GetStencilRef(), 160);
  EXPECT_EQ(e.GetStencilMask(), 160 | 192);
  EXPECT_EQ(e.GetMaskLevel(), 1);
  e.SetMaskBits(0);
  EXPECT_EQ(e.GetStencilRef(), 128);
  e.SetFlagG(true);
  e.SetFlagI(true);
  EXPECT_EQ(e.GetStencilRef(), 0);
  e.SetFlagI(false);

  EXPECT_TRUE(e.ToggleMaskLevel(3));
  EXPECT_EQ(e.GetMaskBits(), 8);
  EXPECT_TRUE(e.ToggleMaskLevel(3));
  EXPECT_EQ(e.GetMaskBits(), 0);
  EXPECT_TRUE(e.ToggleMaskLevel(7));
  EXPECT_EQ(e.GetMaskBits(), 128);
  EXPECT_FALSE(e.ToggleMaskLevel(8));
  EXPECT_FALSE(e.ToggleMaskLevel(-1));
  // Level 0 clears the bits: the 128 set by level 7 is gone, and no bit of its own takes its
  // place.
  EXPECT_TRUE(e.ToggleMaskLevel(0));
  EXPECT_EQ(e.GetMaskBits(), 0);
}

TEST(ElementEffects, AncestorsFirstAndShowOwnerClearsOwnDrawing) {
  Tree t;
  std::vector<std::string> log;
  CPrimitive* pe = t.parent->GetPrimitive();
  CPrimitive* ce = t.child->GetPrimitive();
  auto* outer = new LogEffect(pe, &log, "p", 1);
  auto* inner = new LogEffect(ce, &log, "c", 0);
  pe->AddObjectEffect(std::unique_ptr<CObjectEffect>(outer));
  ce->AddObjectEffect(std::unique_ptr<CObjectEffect>(inner));

  // Set beforehand so that the effect that does not show its owner has something to clear.
  ce->effectsDrawElement = true;
  ce->BeginEffects(t.child);
  ce->EndEffects(t.child);
  ce->PrepareEffects(t.child);
  ce->FinishEffects(t.child);
  // The parent comes first in the closing hooks as well; they do not unwind in reverse.
  EXPECT_EQ(log, (std::vector<std::string>{"pB", "cB", "pE", "cE", "pP", "cP", "pF", "cF"}));
  EXPECT_FALSE(ce->effectsDrawElement);
  EXPECT_EQ(outer->seenElement, ce);  // the parent's effect works on the child while it draws
  EXPECT_EQ(outer->m_pTarget, pe);

  // Invisible: no begin or end hooks, and no prepare either.
  log.clear();
  t.child->SetKey(Transparency, 0, 100, ModeLinear, true);
  ce->BeginEffects(t.child);
  ce->EndEffects(t.child);
  ce->PrepareEffects(t.child);
  EXPECT_TRUE(log.empty());
  ce->BeginEffects(nullptr);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace kesto::testing
