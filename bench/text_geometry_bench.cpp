// Building a character-sized mesh: the hash index must find shared positions and normals in constant
// time, and smoothing must stay linear in the triangle count.

#include <benchmark/benchmark.h>

#include <cmath>

#include "text_geometry/MeshObject.h"

namespace {

// A ring band like one extruded contour: `segments` around, `rows` deep, two triangles a quad.
void BuildBand(CMeshObject& mesh, int segments, int rows) {
  mesh.InitializeHashTables();
  // Room reserved up front, as the character builder does: growth by the stored step alone is quadratic.
  mesh.GetTriangles()->SetMaxSize(2 * segments * rows);
  mesh.GetVerticies()->SetMaxSize(segments * (rows + 1));
  for (int r = 0; r < rows; ++r) {
    for (int s = 0; s < segments; ++s) {
      auto at = [&](int ss, int rr) {
        double a = 2 * 3.14159265358979 * (ss % segments) / segments;
        return mesh.AddVertexHash(CSVector(float(std::cos(a)), float(std::sin(a)), float(rr) * 0.01f));
      };
      CMeshTriangle t1, t2;
      int a = at(s, r), b = at(s + 1, r), c = at(s + 1, r + 1), d = at(s, r + 1);
      t1.m_vertices[0] = uint16_t(a);
      t1.m_vertices[1] = uint16_t(b);
      t1.m_vertices[2] = uint16_t(c);
      t2.m_vertices[0] = uint16_t(a);
      t2.m_vertices[1] = uint16_t(c);
      t2.m_vertices[2] = uint16_t(d);
      mesh.GetTriangles()->Add(t1);
      mesh.GetTriangles()->Add(t2);
    }
  }
  mesh.DestroyHashTables();
}

void BM_BuildWithSharedPositions(benchmark::State& state) {
  for (auto _ : state) {
    CMeshObject mesh;
    BuildBand(mesh, int(state.range(0)), 5);
    benchmark::DoNotOptimize(mesh.GetVerticies()->GetSize());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 5 * 4);
}
BENCHMARK(BM_BuildWithSharedPositions)->Arg(200)->Arg(2000);

void BM_SmoothNormals(benchmark::State& state) {
  CMeshObject mesh;
  BuildBand(mesh, int(state.range(0)), 5);
  for (auto _ : state) {
    mesh.ClearNormalsCalculated();
    benchmark::DoNotOptimize(mesh.CalculateNormals());
  }
  state.SetItemsProcessed(state.iterations() * mesh.GetTriangles()->GetSize());
}
BENCHMARK(BM_SmoothNormals)->Arg(200)->Arg(2000);

}  // namespace
