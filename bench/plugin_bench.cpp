// Plug-in calls against the 16.7 ms of a 59.94 frame: the frame call a play thread makes to eight
// plug-ins after every rendered frame, and one extended event broadcast to them.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "scripting/KestoPlugin.h"
#include "scripting/PluginEvents.h"

namespace {

namespace fs = std::filesystem;

// A Plugins folder holding the module with eight plug-in classes, connected into a list of its own.
class EightPlugins {
public:
  EightPlugins() {
    char pattern[] = "/tmp/kesto-plugin-bench-XXXXXX";
    m_root = ::mkdtemp(pattern);
    const fs::path plugins = m_root / "Plugins";
    fs::create_directories(plugins);
    fs::permissions(plugins, fs::perms(0755));
    const fs::path file = plugins / "bench_eight.so";
    fs::copy_file(fs::path(KESTO_TEST_PLUGIN_DIR) / "bench_eight.so", file);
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

}  // namespace
