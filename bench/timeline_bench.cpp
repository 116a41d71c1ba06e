// Timeline rows: laying out the rows of 500 animated nodes with 10 animated parameters each; the
// frame-to-x mapping is linear, so the layout grows with the rows, not with rows times frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "document/TimelineDoc.h"
#include "document/TimelineFrame.h"
#include "document/TimelineView.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Takes ids 0 to 47, which covers the ten parameters keyed below.
class AnyElement : public CPrimitive {
public:
  bool AcceptsParameter(int32_t id) override { return id >= 0 && id <= 47; }
};

// Each of document, frame and view takes pointers to those made before it. The members are
// declared in that order too, so they are destroyed in reverse: view, frame, document, and the
// hosts last.
struct Scene {
  explicit Scene(int32_t frames) {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
    frame = std::make_unique<CTimelineFrame>(doc.get(), &frameHost);
    view = std::make_unique<CTimelineView>(doc.get(), frame.get());
    CSceneGraph* graph = doc->GetSceneGraph();
    for (int32_t n = 0; n < 500; ++n) {
      auto* node = new CNode(new AnyElement, graph, true);
      graph->AddNode(node, nullptr, -1, true);
      // Set before the keys, which run in steps of 25 below the frame count: 300 frames give 12
      // keys a parameter (0 to 275), 60000 in all, and 3000 frames give ten times as many.
      node->SetOutFrame(frames, false, false);
      for (int32_t param = 0; param < 10; ++param)
        for (int32_t f = 0; f < frames; f += 25) node->SetKey(param, f, double(f + param), -1, true);
    }
    frame->Create(0, 30.0f);
    frame->RecalcLayout(CTimelineView::kTreeIndent, 1600);
    view->OnInitialUpdate();
    for (const auto& row : view->Rows()) view->SetExpanded(row.box->GetNode(), true);
  }
  ITimelineDocHost host;
  ITimelineFrameHost frameHost;
  std::unique_ptr<CTimelineDoc> doc;
  std::unique_ptr<CTimelineFrame> frame;
  std::unique_ptr<CTimelineView> view;
};

void BM_LayoutRows(benchmark::State& state) {
  Scene scene(int32_t(state.range(0)));
  for (auto _ : state) {
    scene.view->LayoutRows();
    benchmark::DoNotOptimize(scene.view->Rows().data());
  }
  // Eleven rows a node, its own and one for each of the 10 parameters, make 5500.
  state.SetItemsProcessed(state.iterations() * 500 * 11);
}
BENCHMARK(BM_LayoutRows)->Arg(300)->Arg(3000);

// Times removing the rows and building them again, on the same document at a fixed 300 frames.
void BM_RebuildRows(benchmark::State& state) {
  Scene scene(300);
  for (auto _ : state) {
    scene.view->RemoveAllRows();
    scene.view->OnInitialUpdate();
  }
}
BENCHMARK(BM_RebuildRows);

}  // namespace
}  // namespace kesto
