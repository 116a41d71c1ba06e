// Key-frame evaluation: a whole 1000-frame animation with every parameter keyed, and the
// re-evaluation after one key edit; the CPU side of render passes, list builds and frame updates.
#include <benchmark/benchmark.h>

#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

// An element that takes every parameter, so nothing refuses a key.
class AnyElement : public CPrimitive {
public:
  bool AcceptsParameter(int32_t id) override { return id >= 0 && id < kAnimParamCount; }
};

CNode* MakeKeyedNode(int32_t frames) {
  SceneSettings::SetDefaultAnimLength(frames);
  auto* node = new CNode(new AnyElement, nullptr, true);
  node->AddRef();
  static const int32_t kModes[] = {ModeLinear, ModeSmooth, ModeEaseInOut, ModeHold};
  for (int32_t param = 0; param < kAnimParamCount; ++param) {
    if (param == Unused) continue;
    for (int32_t f = 0; f < frames; f += 50)
      node->SetKey(param, f, double((f * 7 + param * 13) % 100), kModes[(f / 50 + param) % 4], true);
  }
  return node;
}

void BM_EvaluateWholeAnimation(benchmark::State& state) {
  const int32_t frames = int32_t(state.range(0));
  CNode* node = MakeKeyedNode(frames);
  for (auto _ : state) {
    node->RebuildFrameCache();
    benchmark::DoNotOptimize(node->GetFrameCache());
  }
  state.SetItemsProcessed(state.iterations() * frames * kAnimParamCount);
  CNode::Release(node);
}
BENCHMARK(BM_EvaluateWholeAnimation)->Arg(1000);

void BM_EvaluateFieldCache(benchmark::State& state) {
  CNode* node = MakeKeyedNode(int32_t(state.range(0)));
  for (auto _ : state) {
    node->AllocFieldCache(false);
    benchmark::DoNotOptimize(node->GetFieldCache());
  }
  CNode::Release(node);
}
BENCHMARK(BM_EvaluateFieldCache)->Arg(1000);

void BM_OneKeyEdit(benchmark::State& state) {
  CNode* node = MakeKeyedNode(int32_t(state.range(0)));
  node->RebuildFrameCache();
  double value = 0;
  for (auto _ : state) {
    node->SetKey(XPosition, 500, value, ModeDefault, true);
    value += 1.0;
    benchmark::DoNotOptimize(node->GetFrameValues(500, 0, false));
  }
  CNode::Release(node);
}
BENCHMARK(BM_OneKeyEdit)->Arg(1000);

void BM_ReadFrameValues(benchmark::State& state) {
  CNode* node = MakeKeyedNode(1000);
  node->RebuildFrameCache();
  int32_t frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(node->GetFrameValues(frame, 0, false));
    frame = (frame + 1) % 1000;
  }
  CNode::Release(node);
}
BENCHMARK(BM_ReadFrameValues);

// A channel that answers every question neutrally, enough for a pass to run without a device.
class QuietChannel : public INodeChannel {
public:
  bool IsPlaying() const override { return false; }
  bool IsHeldByView() const override { return false; }
  bool IsLoopMode() const override { return false; }
  bool GetOverlayFlag(bool) const override { return false; }
  void SetJumpToFrame(int32_t) override {}
  ICanvasView* GetCanvasView() const override { return nullptr; }
  INodeDocument* GetDocument() const override { return nullptr; }
  INodeScene* GetCurrentScene() const override { return nullptr; }
  bool IsCurrentChannel() const override { return false; }
  int32_t GetCurrentFrame() const override { return 0; }
  int32_t GetCurrentField() const override { return 0; }
  bool FieldsOn() const override { return false; }
};

// Nodes that each move along x over the scene's 300 frames.
void AddMovingNodes(CSceneGraph& scene, int count) {
  for (int i = 0; i < count; ++i) {
    auto* node = new CNode(new AnyElement, &scene, true);
    node->SetKey(XPosition, 299, double(i), ModeLinear, true);
    scene.AddNode(node, nullptr, -1, false);
  }
}

// One render pass of a 200-node scene on the CPU side: list build, evaluation, the walk and the
// elements' draw calls (which draw nothing here).
void BM_RenderPass(benchmark::State& state) {
  SceneSettings::SetDefaultAnimLength(300);
  QuietChannel channel;
  CSceneGraph scene(false, nullptr);
  scene.SetChannel(&channel);
  AddMovingNodes(scene, int(state.range(0)));
  int32_t frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.Render(-1, frame, 0, 1));
    frame = (frame + 1) % 300;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderPass)->Arg(200);

// The drawing order alone: 200 nodes at spread depths, in groups of five under group priority.
void BM_BuildRenderListGrouped(benchmark::State& state) {
  SceneSettings::SetDefaultAnimLength(300);
  QuietChannel channel;
  CSceneGraph scene(false, nullptr);
  scene.SetChannel(&channel);
  CNode* group = nullptr;
  for (int i = 0; i < int(state.range(0)); ++i) {
    auto* node = new CNode(new AnyElement, &scene, true);
    node->SetKey(ZPosition, 0, double(-(i % 17)), ModeLinear, true);
    scene.AddNode(node, i % 5 ? group : nullptr, -1, false);
    if (i % 5 == 0) group = node;
    else group->AddChild(node);
  }
  scene.SetSceneProperty("Use Group Priority", Variant(int32_t(1)));
  CSceneGraph::RenderList list;
  for (auto _ : state) {
    scene.BuildRenderList(-1, list, false, 10, 0, nullptr, nullptr);
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildRenderListGrouped)->Arg(200);

// Handing a frame's values to every element, as a scrub of the timeline does.
void BM_UpdateFrame(benchmark::State& state) {
  SceneSettings::SetDefaultAnimLength(300);
  QuietChannel channel;
  CSceneGraph scene(false, nullptr);
  scene.SetChannel(&channel);
  AddMovingNodes(scene, int(state.range(0)));
  int32_t frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.UpdateFrame(-1, frame, 0, true));
    frame = (frame + 1) % 300;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateFrame)->Arg(200);

}  // namespace
}  // namespace kesto
