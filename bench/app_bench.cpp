// Costs of the shell's hot small services: logging while switched off must stay a flag test, and the
// raster helpers run per frame in channels and exports.

#include <benchmark/benchmark.h>

#include "app/LogLibrary.h"
#include "app/Logger.h"
#include "app/VideoResolution.h"

namespace {

// Keeps nothing, so only the front end is measured.
class DiscardingLibrary : public kesto::LogLibrary {
public:
  bool IsOpen() const override { return true; }
  bool Open(const std::string&, const std::string&) override { return true; }
  void QuickLog(const std::string&, const std::string&, const std::string&, int, const std::string&) override {}
  // Names the null device, so anything written to the returned path is discarded.
  bool GetChannelFile(const std::string&, std::string* file) override {
    *file = "/dev/null";
    return true;
  }
  std::string GetLastError() const override { return {}; }
  bool Shutdown() override { return true; }
};

// The logger stays as constructed: unlike the benchmarks below, this one neither calls SetOn nor
// installs a library.
void BM_FormatLogSwitchedOff(benchmark::State& state) {
  kesto::CLogger logger;
  for (auto _ : state) benchmark::DoNotOptimize(kesto::FormatLog(logger, "Scene", "frame %d", 12));
}
BENCHMARK(BM_FormatLogSwitchedOff);

// Times the same FormatLog call as above, now with the logger on, a library installed and a timer
// set for this thread.
void BM_FormatLogTimed(benchmark::State& state) {
  DiscardingLibrary library;
  kesto::SetLogLibrary(&library);
  kesto::CLogger logger;
  logger.SetOn(true);
  kesto::SteadyLogTimer timer;
  kesto::LogTimer* previous = kesto::SwapThreadLogTimer(&timer);
  for (auto _ : state) benchmark::DoNotOptimize(kesto::FormatLog(logger, "Scene", "frame %d", 12));
  // The timer and the library are locals, so both registrations are undone before they go out of
  // scope; otherwise later logging would reach dead objects.
  kesto::SwapThreadLogTimer(previous);
  kesto::SetLogLibrary(nullptr);
}
BENCHMARK(BM_FormatLogTimed);

// Calls WriteLog directly with a finished string, which leaves FormatLog and its formatting out of
// the figure.
void BM_WriteLog(benchmark::State& state) {
  DiscardingLibrary library;
  kesto::SetLogLibrary(&library);
  kesto::CLogger logger;
  logger.SetOn(true);
  for (auto _ : state) benchmark::DoNotOptimize(logger.WriteLog("Transfer FB1", "Main", kesto::kLogRoutine));
  kesto::SetLogLibrary(nullptr);
}
BENCHMARK(BM_WriteLog);

void BM_RasterHelpers(benchmark::State& state) {
  int size = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kesto::ComputeTextureSize(size, size + 7, 1));
    benchmark::DoNotOptimize(kesto::BuildResolution(720, 576));
    // Varies the input so that the calls don't see one constant size. The mask keeps it within 0
    // to 4095: 1, 10, 73, 514, 3601, then 25210 & 4095 = 634.
    size = (size * 7 + 3) & 4095;
  }
}
BENCHMARK(BM_RasterHelpers);

}  // namespace
