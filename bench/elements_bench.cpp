// Reading and preparing a Wavefront model of 100,000 triangles: the OBJ reader's two passes, and the
// element's preparation (index check, facet and vertex normals) on the model it read; the vertex
// buffer's build and edge table of that model; one depth-sorted walk of a 20,000-polygon tree.

#include <EGL/egl.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "elements/3DObjectVBO.h"
#include "elements/BspTree.h"
#include "elements/CharacterPrimitive.h"
#include "bench/BenchFonts.h"
#include "platform/GlyphOutline.h"
#include "platform/testing/EglContext.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "text_geometry/FontData.h"
#include "gl_resources/contexts/GLExtensions.h"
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

// The buffer keeps the model only where both extensions are present; without a context nothing is
// uploaded, so this measures the vertex sharing and the edge matching alone.
void BufferBuildAndEdgeTable(benchmark::State& state) {
  GLExtensions().vertexBuffer = true;
  GLExtensions().multitexture = true;
  kesto::CWavefrontPrimitive element(Grid(), false, nullptr, 0);
  for (auto _ : state) {
    kesto::C3DObjectVBO vbo(&element, element.GetModel());
    if (vbo.Build() != S_OK || vbo.BuildEdgeTable() != S_OK) state.SkipWithError("the buffer did not build");
    benchmark::DoNotOptimize(vbo.Edges().size());
  }
}
BENCHMARK(BufferBuildAndEdgeTable)->Unit(benchmark::kMillisecond);

void DepthSortedWalk(benchmark::State& state) {
  kesto::ModelPtr model = kesto::ReadObjFile(Grid());
  std::vector<kesto::BspPolygon> polygons;
  kesto::BspPolygonsFromModel(*model, polygons);
  // Every fifth triangle of the grid, whose heights vary so that the tree splits: about 20,000 polygons.
  std::vector<kesto::BspPolygon> some;
  for (size_t i = 0; i < polygons.size(); i += 5) some.push_back(polygons[i]);
  kesto::BspTree tree;
  kesto::BspInitTree(tree);
  const int32_t count = kesto::BspBuildTree(some, tree, 7);
  state.counters["polygons"] = count;
  const float eye[3] = {1.0f, 1.0f, 3.0f};
  for (auto _ : state) {
    int32_t visited = 0;
    kesto::BspWalkNode(tree.root, eye, [&](const kesto::BspPolygon&) { ++visited; });
    benchmark::DoNotOptimize(visited);
  }
}
BENCHMARK(DepthSortedWalk)->Unit(benchmark::kMillisecond);

// ---- 3D characters ----

kesto::testing::EglContext& Context() {
  static kesto::testing::EglContext context(640, 480);
  return context;
}

kesto::PROC EglProcAddress(const char* name) { return reinterpret_cast<kesto::PROC>(eglGetProcAddress(name)); }


// The capitals A to Z, bevelled and 0.2 deep, each with its buffer (when `buffers`) or its list.
struct Capitals {
  std::unique_ptr<CFontData> font = BenchFontData("DejaVu Sans");
  std::vector<std::unique_ptr<kesto::CCharacterPrimitive>> letters;
  CGL* gl = nullptr;

  explicit Capitals(bool buffers) {
    kesto::render::ForgetThreadContext();
    gl = GL(2);
    SetGLExtensionSource({&EglProcAddress, nullptr});
    LoadGLExtensions();
    kesto::CornerSettings corners{2, 1, 0.02};
    for (char c = 'A'; c <= 'Z'; ++c) {
      kesto::CharacterRequest request{uint32_t(c), 0, font.get(), &corners, 0};
      auto letter = std::make_unique<kesto::CCharacterPrimitive>(request);
      letter->SetDoubleValue(3, 0, 0.2);
      if (!buffers) letter->vbo.reset();
      letters.push_back(std::move(letter));
    }
  }
  bool Ready(bool buffers) const {
    for (const auto& l : letters)
      if (!l->geometryValid || (buffers && !l->vbo)) return false;
    return true;
  }
  void Frame(bool buffers) {
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    gl->Ortho(0, 26, -1, 1, -10, 10);
    gl->MatrixMode(GL_MODELVIEW);
    int i = 0;
    for (const auto& l : letters) {
      gl->LoadIdentity();
      gl->Translatef(float(i++), 0, 0);
      if (buffers) {
        l->vbo->Draw();
      } else {
        l->SetFrameValues(nullptr);  // compiles the list once
        l->DrawGeometry(true, nullptr);
      }
    }
    ::glFinish();
  }
};

void CapitalsFromBuffers(benchmark::State& state) {
  if (!Context().Ok()) return state.SkipWithError(Context().Error().c_str());
  Capitals capitals(true);
  if (!capitals.Ready(true)) return state.SkipWithError("the capitals have no buffers");
  capitals.Frame(true);
  for (auto _ : state) capitals.Frame(true);
}
BENCHMARK(CapitalsFromBuffers)->Unit(benchmark::kMillisecond);

void CapitalsFromDisplayLists(benchmark::State& state) {
  if (!Context().Ok()) return state.SkipWithError(Context().Error().c_str());
  Capitals capitals(false);
  if (!capitals.Ready(false)) return state.SkipWithError("the capitals have no geometry");
  capitals.Frame(false);
  for (auto _ : state) capitals.Frame(false);
}
BENCHMARK(CapitalsFromDisplayLists)->Unit(benchmark::kMillisecond);

}  // namespace
