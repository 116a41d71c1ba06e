// Copying a 64 MiB file out of a pHILE image: blocks per second with and without the volume's cache.
#include "disk_copy/Fenwa.h"
#include "disk_copy/tests/PhileImageWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using kesto::fenwa::CPhileVolume;
using kesto::fenwa::testing::PhileImageWriter;

constexpr size_t kFileSize = 64u << 20;

// Owns a temporary folder with the disk image and the output folder, and removes both when
// destroyed.
struct Image {
  Image() {
    char pattern[] = "/tmp/fenwa-bench-XXXXXX";
    // mkdtemp writes the final name into its argument, so pattern has to be a writable array.
    folder = ::mkdtemp(pattern);
    PhileImageWriter writer(4096);
    writer.SetBlocksPerExtent(16);  // many extents: index and double-index blocks are read too
    writer.AddFile(PhileImageWriter::kRoot, "BIG.DAT", PhileImageWriter::Pattern(kFileSize, 7));
    writer.WriteTo(folder / "disk.img");
    fs::create_directory(folder / "out");
    ::setenv("KESTO_PHILE_DRIVES", ("A:=" + (folder / "disk.img").string()).c_str(), 1);
  }
  ~Image() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code error;
    fs::remove_all(folder, error);
  }
  fs::path folder;
};

void CopyBigFile(benchmark::State& state) {
  // Being static, the image is built once, outside the timed loop, and shared by the cached and
  // uncached runs until the program exits.
  static Image image;
  CPhileVolume volume;
  volume.SetCacheEnabled(state.range(0) != 0);
  if (volume.OpenVolume("A:") != 0) {
    state.SkipWithError("cannot open the image");
    return;
  }
  const std::string target = (image.folder / "out").string();
  for (auto _ : state) {
    if (volume.CopyFile("A:\\BIG.DAT", target) != 0) state.SkipWithError("copy failed");
  }
  // Whole blocks per copy times iterations, divided by the elapsed time: with 4096-byte blocks one
  // copy would count 16384.
  state.counters["blocks/s"] =
      benchmark::Counter(double(kFileSize / volume.BlockSize()) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(kFileSize) * state.iterations());
}
BENCHMARK(CopyBigFile)->Arg(1)->Arg(0)->ArgName("cache")->Unit(benchmark::kMillisecond);

}  // namespace
