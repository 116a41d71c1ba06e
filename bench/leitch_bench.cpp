// The Leitch renderer's costs per frame: handing a slot through a ring, and one HD frame transcoded
// into fill and key and written into a framestore of the emulated board.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>

#include "boards/leitch/LeitchLibrary.h"
#include "boards/leitch/LeitchRenderer.h"
#include "outside/leitch/LeitchEmulator.h"
#include "platform/DynamicLibrary.h"

namespace {

// The first benchmark passes one slot through write and read on a single thread, leaving the ring
// as empty as it found it, so no waiting for another thread is counted. The second sets up the
// emulated board, then repeats transcode and write on the same buffers.
void BM_RingHandOff(benchmark::State& state) {
  kesto::CRingBuffer ring;
  ring.Create(unsigned(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ring.AcquireWrite(0));
    ring.ReleaseWrite();
    benchmark::DoNotOptimize(ring.AcquireRead(0));
    ring.ReleaseRead();
  }
}
BENCHMARK(BM_RingHandOff)->Arg(2)->Arg(8);

void BM_HdFrameTranscodeAndWrite(benchmark::State& state) {
  // The board setting is in place before the emulator is reset and the library loaded.
  setenv("KESTO_LEITCH_BOARDS", "150", 1);
  leitch_emulator::Reset();
  leitch_emulator::ManualFields(true);
  kesto::DynamicLibrary::SetLibraryFolder(KESTO_LEITCH_LIB_DIR);
  if (kesto::LoadLeitchLibrary() < 0) {
    state.SkipWithError("the emulated library did not load");
    return;
  }
  kesto::CLeitchRenderer renderer;
  renderer.Open(0, 1);
  kesto::CLtvPixelRingBuffer input, planes;
  input.Create(150, 0, 1, {0});
  // Two planes come from one input plane: plane 0 and plane 1 are passed on in that order to both
  // the transcode and the write.
  planes.Create(150, 0, 1, {513, 512});
  kesto::CLtvPixelBuffer* frame = input.GetPlaneBuffer(0, 0);
  std::memset(frame->Data(), 0x80, frame->Size());
  const uint32_t id = kesto::MakeFramestoreId(0, 1, 0);
  for (auto _ : state) {
    renderer.Transcode(frame, planes.GetPlaneBuffer(0, 0), planes.GetPlaneBuffer(0, 1));
    benchmark::DoNotOptimize(renderer.WriteFramestore(planes.GetPlaneBuffer(0, 0), planes.GetPlaneBuffer(0, 1), &id));
    // Clearing the journal each time keeps the emulator's record from growing with the iteration
    // count.
    leitch_emulator::ClearJournal();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HdFrameTranscodeAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
