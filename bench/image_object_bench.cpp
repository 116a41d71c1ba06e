// The image object at 1920 x 1080: GetImageData of a 2D image element's raster into the
// three-dimensional array (time and bytes handed out), the by-reference form, and one frame written
// into the shared image memory and counted.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "automation/ImageProxy.h"
#include "automation/SharedImageMemory.h"
#include "elements/2DObjectPrimitive.h"
#include "outside/velmar2dcg/Dib.h"

namespace {

// Two costs of handing out a full HD picture are measured: the scripted GetImageData call on an
// image element, made by name through the dispatch interface, and a plain frame write into shared
// memory. Both work on 1920 x 1080 x 4 = 8,294,400 bytes of pixels and report throughput from that
// size.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

kesto::C2DObjectPrimitive* MakeRasterElement() {
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
  // The byte pattern wraps at 256, so index 37 gives 259 - 256 = 3; since 7 is odd, every byte
  // value occurs.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7);
  CDib picture;
  picture.CreateDibFromPixels(kWidth, kHeight, rgba.data(), 32, nullptr, CDib::pfRgb);
  auto* element = new kesto::C2DObjectPrimitive();
  element->finalName = 1;
  double sx = 1, sy = 1;
  element->BuildPixelFrame(picture, kWidth, kHeight, kWidth, kHeight, &sx, &sy, 0, false);
  return element;
}

void BM_GetImageData(benchmark::State& state) {
  kesto::C2DObjectPrimitive* element = MakeRasterElement();
  kesto::DispatchPtr image = kesto::DispatchPtr::Attach(kesto::CImageProxy::ForImageElement(element));
  const bool byReference = state.range(0) != 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // The variants are made anew each time because the call receives them by reference. The key
    // placed in data beforehand asks for the by-reference form, an empty variant for the array.
    kesto::Variant data = byReference ? kesto::Variant(kesto::kImageByReferenceKey) : kesto::Variant();
    kesto::Variant w, h;
    kesto::InvokeByName(image.Get(), "GetImageData", kesto::DISPATCH_METHOD,
                        {kesto::Variant::RefTo(&data), kesto::Variant::RefTo(&w), kesto::Variant::RefTo(&h)}, nullptr);
    // An array reports its real size; otherwise the size is worked out from the returned width and
    // height.
    bytes = data.IsArray() ? data.ArrayValue()->Bytes().size() : size_t(w.I4()) * size_t(h.I4()) * 4;
    benchmark::DoNotOptimize(data);
  }
  state.counters["bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  // The proxy was made for this element, so it is let go before the element is deleted.
  image = kesto::DispatchPtr();
  delete element;
}
BENCHMARK(BM_GetImageData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteToSharedMemoryFrame(benchmark::State& state) {
  kesto::SharedImageMemory memory;
  // The process id in the name keeps two runs at the same time from sharing one memory block.
  const std::string name = "kesto-bench-" + std::to_string(::getpid());
  if (!memory.Open(name, size_t(kWidth) * kHeight * 4 + kesto::kSharedImageHeader)) {
    state.SkipWithError("no shared memory");
    return;
  }
  std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4, 0x40);
  for (auto _ : state) benchmark::DoNotOptimize(memory.WriteFrame(kWidth, kHeight, frame.data()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_WriteToSharedMemoryFrame)->Unit(benchmark::kMillisecond);

}  // namespace
