// The texture pool's two costs: handing out a texture that is already loaded (a lookup, the texture
// check and a count), and the first upload of a full-raster picture (resampling to its power-of-two
// size and the texture image itself).

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "gl_resources/buffers/VBO.h"
#include "gl_resources/textures/TextureManager.h"
#include "platform/testing/EglContext.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"

namespace {

kesto::testing::EglContext& Context() {
  static kesto::testing::EglContext context(64, 64);
  static bool announced = false;
  if (!announced) {
    kesto::render::ForgetThreadContext();
    GL(2);
    announced = true;
  }
  return context;
}

std::unique_ptr<TexPixels> Raster(int width, int height) {
  auto pixels = std::make_unique<TexPixels>();
  pixels->width = width;
  pixels->height = height;
  pixels->data.resize(size_t(width) * height * 4);
  for (size_t i = 0; i < pixels->data.size(); ++i) pixels->data[i] = uint8_t(i * 7);
  return pixels;
}

void RetrieveLoadedTexture(benchmark::State& state) {
  if (!Context().Ok()) return state.SkipWithError(Context().Error().c_str());
  CTextureManager pool;
  std::unique_ptr<TexPixels> pixels = Raster(256, 256);
  pool.InheritImage("loaded", pixels, TEX_RGBA, 0, 256, 256, false);
  pool.RetrieveTexture("loaded", TEX_RGBA);  // a holder keeps it pooled
  for (auto _ : state) {
    benchmark::DoNotOptimize(pool.RetrieveTexture("loaded", TEX_RGBA));
    pool.ReleaseTexture("loaded", TEX_RGBA);
  }
}
BENCHMARK(RetrieveLoadedTexture);

void FirstUploadOfAFullRaster(benchmark::State& state) {
  if (!Context().Ok()) return state.SkipWithError(Context().Error().c_str());
  CTextureManager pool;
  const int32_t flags = TEX_RGBA | int32_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TexPixels> pixels = Raster(1920, 1080);
    state.ResumeTiming();
    pool.InheritImage("frame", pixels, flags, 0, 1920, 1080, false);
    glFinish();
    state.PauseTiming();
    pool.ForceRelease("frame");
    state.ResumeTiming();
  }
}
// 0: resampled into 2048 x 2048 with mipmaps; TEX_KEEP_SIZE | TEX_NO_MIPMAP: the picture as it is.
BENCHMARK(FirstUploadOfAFullRaster)->Arg(0)->Arg(TEX_KEEP_SIZE | TEX_NO_MIPMAP)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A bumpy sheet of 100 x 100 quads (20,000 triangles) with its planes and shared-edge table, as a 3D
// model's buffer holds them.
class SheetVBO : public CVBO {
public:
  SheetVBO() : CVBO(nullptr) {
    constexpr int n = 100;
    auto height = [](int x, int y) { return float((x * 7 + y * 13) % 5) * 0.1f; };
    auto point = [&](int x, int y) { return CSVector(float(x), float(y), height(x, y)); };
    std::vector<kesto::CPlane3> planes;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        kesto::CPlane3 lower, upper;
        lower.FromPoints(point(x, y), point(x + 1, y), point(x + 1, y + 1));
        upper.FromPoints(point(x, y), point(x + 1, y + 1), point(x, y + 1));
        planes.push_back(lower);
        planes.push_back(upper);
        const int face = (y * n + x) * 2;
        AddSheetEdge(point(x, y), point(x + 1, y + 1), face, face + 1);  // the diagonal
        if (x + 1 < n) AddSheetEdge(point(x + 1, y), point(x + 1, y + 1), face, face + 2 + 1);
        if (y + 1 < n) AddSheetEdge(point(x, y + 1), point(x + 1, y + 1), face + 1, face + 2 * n);
      }
    }
    m_faces = int(planes.size());
    SetPlanes(std::move(planes));
    AllocateEdgeVertices();
  }
  HRESULT Build() override { return 0; }
  HRESULT Draw() override { return 0; }
  int GetFaceCount() override { return m_faces; }

private:
  void AddSheetEdge(const CSVector& a, const CSVector& b, int first, int second) {
    VBOEdge edge;
    edge.first[0] = a.x, edge.first[1] = a.y, edge.first[2] = a.z;
    edge.second[0] = b.x, edge.second[1] = b.y, edge.second[2] = b.z;
    edge.firstFace = first;
    edge.secondFace = second;
    AddEdge(edge);
  }
  int m_faces = 0;
};

// The edge rays and the sketch select edges every frame as the light moves.
void FindEdgesPerLightMove(benchmark::State& state) {
  SheetVBO sheet;
  float angle = 0;
  for (auto _ : state) {
    angle += 0.01f;
    sheet.FindEdges(50 + 80 * std::cos(angle), 50 + 80 * std::sin(angle), 3.0f, 0.75f, state.range(0) != 0);
    benchmark::DoNotOptimize(sheet.GetSelectedEdgeCount());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(sheet.Edges().size()));
}
BENCHMARK(FindEdgesPerLightMove)->Arg(0)->Arg(1);

}  // namespace
