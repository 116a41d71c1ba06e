// The AJA video engine's delivery: 1080-line frames from a memory source through the sequencer's
// worker to a sink that does nothing, so what is measured is the engine's own cost a frame (the ready
// marks, the waits, the observer calls). The sink checks that every frame it is handed is a slot
// buffer of the source itself: the engine copies no frame.

#include <benchmark/benchmark.h>

#include <atomic>
#include <set>

#include "boards/aja/VideoEngine.h"

namespace {

using namespace kesto;

class NullSink : public VEFrameSink {
public:
  explicit NullSink(std::set<const uint8_t*> slots) : VEFrameSink(0, 0, kVEPixelFormatBGRA), m_slots(std::move(slots)) {}
  bool OnFrame(VEFrameBuffer* frame) override {
    if (!m_slots.count(frame->GetData())) copied.fetch_add(1);
    delivered.fetch_add(1);
    return true;
  }
  bool Configure(VEFrameBuffer*) override { return true; }
  int32_t GetPrerollDepth() override { return 0; }
  bool Preload(int32_t, bool) override { return true; }
  bool Start() override { return true; }
  void BlockUntilLastFrameEmitted() override {}
  bool Stop() override { return true; }
  std::atomic<int64_t> delivered{0};
  std::atomic<int64_t> copied{0};

private:
  std::set<const uint8_t*> m_slots;
};

void BM_SequencerDelivers1080Frames(benchmark::State& state) {
  const int32_t slots = int32_t(state.range(0));
  VEMemorySrc source(0, nullptr, true);
  if (!source.Allocate(slots, 1920, 1080)) {
    state.SkipWithError("no memory for the slots");
    return;
  }
  std::set<const uint8_t*> buffers;
  for (int32_t i = 0; i < slots; ++i) buffers.insert(source.GetSlotBuffer(i, false, i));
  constexpr int32_t kFramesPerRun = 240;
  int64_t frames = 0, copies = 0;
  for (auto _ : state) {
    NullSink sink(buffers);
    VEFrameBufferSequencer sequencer;
    source.ResetSlots();
    sequencer.SetSource(&source);
    sequencer.AttachSink(&sink);
    source.SetPosition(0);
    source.SetEndFrame(kFramesPerRun);
    sequencer.Prepare(0);
    sequencer.Preload(false);
    sequencer.Start(false, 0);
    for (int32_t i = 0; i < kFramesPerRun; ++i) {
      source.WaitSlotBuffer(i, i, [] { return false; }, 10);
      source.MarkSlotReady(i);
    }
    WaitForSingleObject(sequencer.GetDoneEvent(), 10000);
    sequencer.Stop();
    frames += sink.delivered.load();
    copies += sink.copied.load();
  }
  state.SetItemsProcessed(frames);
  state.counters["copied_frames"] = double(copies);
  state.counters["seconds_per_frame"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SequencerDelivers1080Frames)->Arg(5)->Arg(121)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
