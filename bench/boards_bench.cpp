// The Zirn board field playback's costs per frame: splitting a 720 x 576 frame into its two fields,
// and one step of the field thread (a frame taken, split into the locked fields and handed back) on
// the emulated board with its fields ticked by hand.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "boards/zirn/ZirnLibrary.h"
#include "outside/zirn/ZirnEmulator.h"
#include "platform/DynamicLibrary.h"
#include "playout/MemorySrc.h"

namespace {

// Only the split is timed: the frame and both field buffers are allocated before the loop and
// reused by each iteration.
void BM_FieldSplit(benchmark::State& state) {
  // The buffer holds four lines more than the 576 passed to the split, and the byte count below
  // leaves them out.
  std::vector<uint32_t> frame(720 * 580, 0x80808080u);
  std::vector<uint32_t> first(720 * 288), second(720 * 288);
  uint32_t* const fields[2] = {first.data(), second.data()};
  for (auto _ : state) {
    kesto::SplitZirnFrame(frame.data(), 576, true, fields, 288, true, true);
    benchmark::DoNotOptimize(first.data());
    benchmark::DoNotOptimize(second.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 720 * 576 * 4);
}
BENCHMARK(BM_FieldSplit);

void BM_FieldThreadStep(benchmark::State& state) {
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "kesto-boards-bench";
  std::filesystem::create_directories(config);
  setenv("KESTO_CONFIG_DIR", config.c_str(), 1);
  setenv("KESTO_ZIRN_BOARDS", "0x900", 1);
  setenv("KESTO_ZIRN_DRIVERS", "tmman.sys,velmarlmem.sys", 1);
  zirn_emulator::Reset();
  zirn_emulator::ManualFields(true);
  kesto::DynamicLibrary::SetLibraryFolder(KESTO_ZIRN_LIB_DIR);
  {
    // At the end of this scope source is destroyed first, then channel, and only then are the
    // library freed and the emulator reset.
    kesto::CFrameBufferTarq channel(nullptr, 1);
    const int32_t board = 0;
    if (!channel.InitBoard(1, &board, false)) {
      state.SkipWithError("the emulated board did not boot");
      return;
    }
    kesto::CZirnInterface& zirn = *channel.GetZirnInterface();
    kesto::CMemorySrc source(1, &channel, 2);
    source.SetReport(false);
    zirn.SetFrameSource(&source, true);
    if (!zirn.StartPlay(-1, false)) {
      state.SkipWithError("the board did not start");
      return;
    }
    int32_t number = 0;
    for (auto _ : state) {
      std::unique_ptr<kesto::CCaptureFrameItem> slot = source.GetFreeFrame();
      // Fields advance only by hand here, so waiting alone might never free a slot: each round
      // ticks one field, waits briefly on the free event and asks again. This time counts towards
      // the step.
      while (!slot) {
        zirn_emulator::TickFields(1);
        kesto::WaitForSingleObject(source.GetFreeEvent(), 1);
        slot = source.GetFreeFrame();
      }
      slot->frame = number++;
      source.QueueFrame(std::move(slot));
      // A frame is two fields, so two ticks move the board on by one queued frame.
      zirn_emulator::TickFields(2);
    }
    // Playback is released while source still exists, because the interface was given its address
    // in SetFrameSource.
    zirn.ReleaseFieldPlayback();
    state.SetItemsProcessed(state.iterations());
  }
  kesto::FreeZirnLibrary();
  zirn_emulator::Reset();
}
BENCHMARK(BM_FieldThreadStep)->Unit(benchmark::kMicrosecond);

}  // namespace
