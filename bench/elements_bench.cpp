// Reading and preparing a Wavefront model of 100,000 triangles: the OBJ reader's two passes, and the
// element's preparation (index check, facet and vertex normals) on the model it read.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "elements/3DObjectPrimitive.h"
#include "elements/WavefrontModel.h"

namespace {

// A grid of 224 x 224 squares (100,352 triangles) with normals and texture coordinates, in two groups.
std::string WriteGrid() {
  const std::string path = (std::filesystem::temp_directory_path() / "kesto-bench-grid.obj").string();
  std::ofstream out(path);
  constexpr int n = 224;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) out << "v " << x * 0.01 << ' ' << y * 0.01 << ' ' << ((x * y) % 7) * 0.001 << '\n';
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) out << "vt " << double(x) / n << ' ' << double(y) / n << '\n';
  out << "vn 0 0 1\n";
  for (int y = 0; y < n; ++y) {
    if (y == 0 || y == n / 2) out << "g part" << y << '\n';
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      out << "f " << a << '/' << a << "/1 " << b << '/' << b << "/1 " << c << '/' << c << "/1\n";
      out << "f " << a << '/' << a << "/1 " << c << '/' << c << "/1 " << d << '/' << d << "/1\n";
    }
  }
  return path;
}

const std::string& Grid() {
  static const std::string path = WriteGrid();
  return path;
}

void ReadObj(benchmark::State& state) {
  for (auto _ : state) {
    kesto::ModelPtr model = kesto::ReadObjFile(Grid());
    benchmark::DoNotOptimize(model.get());
    if (!model || model->numtriangles != 100352) state.SkipWithError("the grid did not read");
  }
}
BENCHMARK(ReadObj)->Unit(benchmark::kMillisecond);

void ReadAndPrepare(benchmark::State& state) {
  for (auto _ : state) {
    kesto::CWavefrontPrimitive element(Grid(), false, nullptr, 0);
    benchmark::DoNotOptimize(element.GetModel());
    if (!element.IsLoaded()) state.SkipWithError("the grid did not load");
  }
}
BENCHMARK(ReadAndPrepare)->Unit(benchmark::kMillisecond);

void VertexNormals(benchmark::State& state) {
  kesto::ModelPtr model = kesto::ReadObjFile(Grid());
  kesto::BuildFacetNormals(*model);
  for (auto _ : state) kesto::BuildVertexNormals(*model, 15.0f);
}
BENCHMARK(VertexNormals)->Unit(benchmark::kMillisecond);

}  // namespace
