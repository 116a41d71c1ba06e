// Plug-in calls against the 16.7 ms of a 59.94 frame: the frame call a play thread makes to eight
// plug-ins after every rendered frame, one extended event broadcast to them, and a plug-in's own
// element drawn per frame through its handler.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/KestoPlugin.h"
#include "scripting/PluginEvents.h"
#include "scripting/ProxyBasedPrimitive.h"

namespace {

namespace fs = std::filesystem;

// A Plugins folder holding one test module (by default the one with eight plug-in classes), connected
// into a list of its own.
class EightPlugins {
public:
  explicit EightPlugins(const char* module = "bench_eight.so") {
    char pattern[] = "/tmp/kesto-plugin-bench-XXXXXX";
    m_root = ::mkdtemp(pattern);
    const fs::path plugins = m_root / "Plugins";
    fs::create_directories(plugins);
    fs::permissions(plugins, fs::perms(0755));
    const fs::path file = plugins / module;
    fs::copy_file(fs::path(KESTO_TEST_PLUGIN_DIR) / module, file);
    fs::permissions(file, fs::perms(0755));
    m_list = std::make_unique<kesto::CPluginList>();
    m_list->SetPluginFolder(plugins);
    m_list->LoadPluginFile(file.string());
    // Every calling thread is a play thread: the calls go straight to the plug-ins (thread mode 1).
    m_list->SetUserInterfaceThread(std::thread::id());
    kesto::SetPluginList(m_list.get());
  }
  ~EightPlugins() {
    kesto::SetPluginList(nullptr);
    m_list.reset();
    std::error_code error;
    fs::remove_all(m_root, error);
  }
  size_t Count() const { return m_list->Count(); }

private:
  fs::path m_root;
  std::unique_ptr<kesto::CPluginList> m_list;
};

void BM_FrameToEightPluginsFromAPlayThread(benchmark::State& state) {
  EightPlugins plugins;
  if (plugins.Count() != 8) {
    state.SkipWithError("the eight bench plug-ins did not connect");
    return;
  }
  int32_t frame = 0;
  for (auto _ : state) benchmark::DoNotOptimize(kesto::FireKestoFrame(1, frame++, kesto::kFrameRendered));
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_FrameToEightPluginsFromAPlayThread);

void BM_EventExBroadcastToEightPlugins(benchmark::State& state) {
  EightPlugins plugins;
  if (plugins.Count() != 8) {
    state.SkipWithError("the eight bench plug-ins did not connect");
    return;
  }
  const kesto::Variant channel(1);
  for (auto _ : state) kesto::FireKestoEventEx(30, &channel, nullptr);
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_EventExBroadcastToEightPlugins);

// A play thread's draw of a plug-in element on its node: the frame values evaluated, copied into the
// element's one array of 48 doubles and handed to the handler's "Render".
void BM_ProxyBasedElementDrawnThroughItsHandler(benchmark::State& state) {
  EightPlugins plugins("custom_element.so");
  auto* element = new kesto::CProxyBasedPrimitive();
  if (!element->Attach("Kesto.Bench.Elements.1", "Widget") || !element->Handler().Has(kesto::CPrimHandler::kRender)) {
    delete element;
    state.SkipWithError("the bench element plug-in did not serve a handler");
    return;
  }
  {
    kesto::CSceneGraph scene(false, nullptr);
    auto* node = new kesto::CNode(element, &scene, true);
    scene.AddNode(node, nullptr, -1, false);
    node->SetOutFrame(1000, false, false);
    node->SetKey(kesto::XPosition, 0, 0.0, kesto::ModeLinear, true);
    node->SetKey(kesto::XPosition, 1000, 1.0, kesto::ModeLinear, true);
    int32_t frame = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(node->Draw(frame, 0));
      frame = (frame + 1) % 1000;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProxyBasedElementDrawnThroughItsHandler);

}  // namespace
