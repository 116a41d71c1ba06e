// Object effects driven by a frame of the memory channel: the order of their calls around the drawing
// of the elements below them, the target each call sees, and an effect that hides its element.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChannelFakes.h"
#include "platform/Prompt.h"
#include "playout/FrameBufferMemory.h"
#include "scene/ObjectEffect.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::channel_testing {
namespace {

struct EffectCall {
  std::string hook;
  CPrimitive* target;
  bool operator==(const EffectCall&) const = default;
};

class OrderEffect : public CObjectEffect {
public:
  OrderEffect(CPrimitive* owner, std::vector<EffectCall>* calls, uint8_t drawTarget) : m_calls(calls) {
    m_pOwner = m_pTarget = owner;
    m_bDrawTarget = drawTarget;
  }
  void UpdateKeyFrames(bool) override {}
  void PreRenderPass() override { Note("pre"); }
  void BeginRender() override { Note("begin"); }
  void EndRender() override { Note("end"); }
  void PostRenderPass() override { Note("post"); }

private:
  void Note(const char* hook) { m_calls->push_back({hook, m_pTarget}); }
  std::vector<EffectCall>* m_calls;
};

// A quad that notes when it draws into the shared call list.
class NotingQuad : public QuadElement {
public:
  NotingQuad(std::vector<EffectCall>* calls, uint32_t rgb, float left, float right)
      : QuadElement(rgb, left, -1, right, 1), m_calls(calls) {}
  // The element's own render, with its effects around the drawing.
  int32_t RenderAt(const FrameValues* values, int32_t, int32_t) override { return Render(values, nullptr, 0); }
  void Draw(const FrameValues* values, void*, int32_t) override {
    m_calls->push_back({"draw", this});
    QuadElement::RenderAt(values, 0, 0);
  }

private:
  std::vector<EffectCall>* m_calls;
};

class ObjectEffectPassTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    ASSERT_TRUE(DiscoverGL());
    view = std::make_unique<FakeCanvasView>(64, 64);
    manager.canvas = view.get();
    manager.current = 1;
  }
  void TearDown() override {
    memory.reset();
    ReleaseContexts();
    view.reset();
    SetPrompt(nullptr);
  }
  // A group (drawing nothing) over a red left half and a green right half.
  void PutGroupScene() {
    auto* graph = new CSceneGraph(false, nullptr);
    graph->SetName("effects");
    const SceneRaster raster{64, 64, 1, 1, 0, 0, 30.0f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName("effects");
    graph->SetRecord(record);
    graph->SetChannel(memory->GetNodeChannel());
    record->SetFrameBuffer(memory->GetNodeChannel());
    group = new NotingQuad(&calls, 0, 0, 0);
    left = new NotingQuad(&calls, 0xFF0000, -1, 0);
    right = new NotingQuad(&calls, 0x00FF00, 0, 1);
    auto* groupNode = new CNode(group, graph, true);
    graph->AddNode(groupNode, nullptr, -1, false);
    graph->AddNode(new CNode(left, graph, true), groupNode, -1, false);
    graph->AddNode(new CNode(right, graph, true), groupNode, -1, false);
    memory->PutSceneOnCanvas(record, "", false);
  }

  ScriptedPrompt prompt;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBufferMemory> memory;
  std::vector<EffectCall> calls;
  NotingQuad* group = nullptr;
  NotingQuad* left = nullptr;
  NotingQuad* right = nullptr;
};

TEST_F(ObjectEffectPassTest, AGroupsEffectIsCalledAroundEachElementBelowIt) {
  memory = std::make_unique<CFrameBufferMemory>(&manager, 2);
  ASSERT_TRUE(memory->SetVideoStandard(0));
  ASSERT_TRUE(memory->InitBoard(0, nullptr, false));
  PutGroupScene();
  auto* groupEffect = new OrderEffect(group, &calls, 1);
  group->AddObjectEffect(std::unique_ptr<CObjectEffect>(groupEffect));
  // The left quad's own effect hides it; the group's effect still runs around it.
  left->AddObjectEffect(std::make_unique<OrderEffect>(left, &calls, 0));

  EXPECT_FALSE(memory->RenderFrameToBoard(0, true));

  // Every pre-pass comes before the first drawing and every post-pass after the last.
  size_t firstBegin = calls.size(), lastEnd = 0;
  for (size_t n = 0; n < calls.size(); ++n) {
    if (calls[n].hook == "begin" || calls[n].hook == "draw") firstBegin = std::min(firstBegin, n);
    if (calls[n].hook == "end" || calls[n].hook == "draw") lastEnd = n;
  }
  for (size_t n = 0; n < calls.size(); ++n) {
    if (calls[n].hook == "pre") {
      EXPECT_LT(n, firstBegin);
    }
    if (calls[n].hook == "post") {
      EXPECT_GT(n, lastEnd);
    }
  }
  // Around each element: the group's effect (outermost) first, then the element's own.
  auto around = [&](NotingQuad* element, bool drawn) {
    std::vector<EffectCall> expected = {{"begin", element}};
    if (element == left) expected.push_back({"begin", left});
    if (drawn) expected.push_back({"draw", element});
    expected.push_back({"end", element});
    if (element == left) expected.push_back({"end", left});
    return expected;
  };
  std::vector<EffectCall> drawing;
  for (const EffectCall& call : calls)
    if (call.hook == "begin" || call.hook == "end" || call.hook == "draw") drawing.push_back(call);
  std::vector<EffectCall> expected;
  for (NotingQuad* element : {group, left, right}) {
    const auto part = around(element, element != left);
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(drawing, expected);
  int pres = 0, posts = 0;
  for (const EffectCall& call : calls) {
    pres += call.hook == "pre";
    posts += call.hook == "post";
  }
  EXPECT_EQ(pres, 4);  // the group's effect for three elements, the left one's for itself
  EXPECT_EQ(posts, 4);
  EXPECT_EQ(groupEffect->m_pTarget, group);  // back at the group's element after the frame

  // The hidden left half stays black; the right half was drawn (lit by the element's render state).
  CMemorySrc* source = memory->GetMemorySource();
  std::unique_ptr<CCaptureFrameItem> frame = source->TakeFrame(false);
  ASSERT_NE(frame, nullptr);
  const auto* rgba = reinterpret_cast<const uint8_t*>(frame->pixels.data());
  auto pixel = [&](int x, int y) {
    const size_t at = (size_t(y) * 720 + size_t(x)) * 4;
    return uint32_t(rgba[at]) << 24 | uint32_t(rgba[at + 1]) << 16 | uint32_t(rgba[at + 2]) << 8 | rgba[at + 3];
  };
  EXPECT_EQ(pixel(100, 240), 0x00000000u);
  EXPECT_NE(pixel(620, 240), 0x00000000u);
  source->ReturnFrame(std::move(frame));
}

}  // namespace
}  // namespace kesto::channel_testing
