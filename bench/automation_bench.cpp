// The dispatch layer's cost per call: a name look-up plus an Invoke of a property get on the
// application object, and a frame-sized byte array (1920 x 1080 x 4) made, filled and read.
#include <benchmark/benchmark.h>

#include "automation/KestoObject.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

namespace {

void BM_LookUpAndGet(benchmark::State& state) {
  auto* kesto = new kesto::CKestoObject();
  for (auto _ : state) {
    // Id and result are made afresh each round, so no round starts from the previous answer. Their
    // construction is part of the measured time.
    kesto::DISPID id = kesto::DISPID_UNKNOWN;
    kesto->GetIDsOfNames("NamespaceCount", id);
    kesto::Variant result;
    kesto->Invoke(id, kesto::DISPATCH_PROPERTYGET, {}, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result);
  }
  // The object is counted by reference, so it is given up through Release and not delete.
  kesto->Release();
}
BENCHMARK(BM_LookUpAndGet);

// Times the look-up alone, with no Invoke after it.
void BM_LastMemberLookUp(benchmark::State& state) {
  auto* kesto = new kesto::CKestoObject();
  for (auto _ : state) {
    kesto::DISPID id = kesto::DISPID_UNKNOWN;
    kesto->GetIDsOfNames("supportembeddedcommands", id);
    benchmark::DoNotOptimize(id);
  }
  kesto->Release();
}
BENCHMARK(BM_LastMemberLookUp);

void BM_FrameByteArray(benchmark::State& state) {
  constexpr uint32_t kBytes = 1920u * 1080u * 4u;
  for (auto _ : state) {
    std::optional<kesto::SafeArray> array = kesto::SafeArray::Create(kesto::VT_UI1, {{4, 0}, {1920, 0}, {1080, 0}});
    array->Bytes()[kBytes - 1] = 7;
    kesto::Variant value = kesto::Variant::Array(std::move(*array));
    kesto::Variant element;
    // The highest index in each dimension. With the first one running fastest it is the byte
    // written above: 3 + 4 * (1919 + 1920 * 1079) = 8294399, which is kBytes - 1.
    const int32_t last[] = {3, 1919, 1079};
    value.ArrayValue()->GetElement(last, element);
    benchmark::DoNotOptimize(element);
  }
  // Counted in 64 bits, because 518 rounds of 8294400 bytes already exceed 32.
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_FrameByteArray);

// The source frame is built once, outside the timing. Each round pays for making the copy,
// reaching its bytes and destroying it.
void BM_FrameByteArrayCopy(benchmark::State& state) {
  kesto::Variant frame(std::vector<BYTE>(1920u * 1080u * 4u, 1));
  for (auto _ : state) {
    kesto::Variant copy = frame;
    benchmark::DoNotOptimize(copy.Bytes().data());
  }
}
BENCHMARK(BM_FrameByteArrayCopy);

}  // namespace
