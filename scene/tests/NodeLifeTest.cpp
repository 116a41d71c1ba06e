// What automation objects rely on of nodes and elements: the live marks cleared as they go, references
// refused once the last release has begun, the node's own automation object made once and let go with
// the node, and key edits handed to the scene's shared automation object.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// An automation object that counts its references and the key edits it is handed.
class CountedObject : public IDispatch, public ISceneAutomationObject {
public:
  unsigned long AddRef() override { return ++references; }
  unsigned long Release() override { return --references; }
  HRESULT GetIDsOfNames(std::string_view, DISPID&) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, WORD, std::span<const Variant>, Variant*, ExcepInfo*, uint32_t*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  void DetachFromScene(CSceneGraph*) override {}
  void RecordKeyFrameChange(const std::string& node, int32_t param, int32_t frame, double value, int32_t mode) override {
    edits.push_back(node + " " + std::to_string(param) + " " + std::to_string(frame) + " " + std::to_string(value) +
                    " " + std::to_string(mode));
  }
  std::atomic<unsigned long> references{1};
  std::vector<std::string> edits;
};

CountedObject g_object;
int g_made = 0;

// Hands out the counted object as a new one would come: with a reference for its taker.
IDispatch* Handed() {
  g_object.AddRef();
  return &g_object;
}

IDispatch* MakeCounted(CNode*, void* context) {
  ++g_made;
  return context ? nullptr : Handed();
}

TEST(NodeLife, MarksClearAndTheOwnObjectGoesWithTheNode) {
  g_object.references = 1;
  g_made = 0;
  CNode::SetProxyMaker(&MakeCounted);
  auto* node = new CNode(new CPrimitive(), nullptr, true);
  LiveMarkPtr nodeMark = node->GetLiveMark();
  LiveMarkPtr elementMark = node->GetPrimitive()->GetLiveMark();
  // Nobody holds it yet: no reference can be taken.
  EXPECT_FALSE(node->TryAddRef());
  node->AddRef();
  IDispatch* first = node->GetProxy();
  IDispatch* second = node->GetProxy();
  EXPECT_EQ(first, second);
  EXPECT_EQ(g_made, 1);
  EXPECT_EQ(g_object.references, 4u);  // the test's, the node's and the two callers'
  first->Release();
  second->Release();
  EXPECT_EQ(g_object.references, 2u);
  ASSERT_TRUE(node->TryAddRef());
  EXPECT_EQ(CNode::Release(node), 1);
  EXPECT_TRUE(nodeMark->IsLive());
  EXPECT_EQ(CNode::Release(node), 0);
  EXPECT_FALSE(nodeMark->IsLive());
  EXPECT_FALSE(elementMark->IsLive());
  EXPECT_EQ(g_object.references, 1u);
  CNode::SetProxyMaker(nullptr);
}

TEST(NodeLife, ReadersOfTheMarkNeverHoldAGoneNode) {
  // Readers take a reference through the mark while the last holder lets the node go.
  for (int round = 0; round < 50; ++round) {
    auto* node = new CNode(new CPrimitive(), nullptr, true);
    node->AddRef();
    LiveMarkPtr mark = node->GetLiveMark();
    std::atomic<bool> go{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
      readers.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 200; ++i) {
          CNode* held = nullptr;
          {
            std::lock_guard lock(mark->Lock());
            auto* target = static_cast<CNode*>(mark->TargetLocked());
            if (target && target->TryAddRef()) held = target;
          }
          if (held == nullptr) return;
          EXPECT_FALSE(held->GetName().size() > 128);
          CNode::Release(held);
        }
      });
    }
    go = true;
    CNode::Release(node);
    for (std::thread& reader : readers) reader.join();
    EXPECT_FALSE(mark->IsLive());
  }
}

TEST(NodeLife, KeyEditsGoToTheScenesSharedObject) {
  g_object.references = 1;
  g_object.edits.clear();
  CSceneGraph scene(false, nullptr);
  EXPECT_FALSE(scene.HasProxy());
  CSceneGraph::SetProxyMaker([](CSceneGraph*, void* context) -> IDispatch* { return context ? nullptr : Handed(); });
  EXPECT_TRUE(scene.HasProxy());
  scene.RecordKeyFrame("Logo", 0, 12, 0.5, 1);
  EXPECT_EQ(g_object.edits, (std::vector<std::string>{"Logo 0 12 0.500000 1"}));
  // The scene keeps its one reference on its shared object; the call's own went back.
  EXPECT_EQ(g_object.references, 2u);
  scene.DetachAutomationObjects();
  EXPECT_EQ(g_object.references, 1u);
  CSceneGraph::SetProxyMaker(nullptr);
}

}  // namespace
}  // namespace kesto
