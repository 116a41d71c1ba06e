// The cost of the device path on every drawing call: GL(-1) for the thread's device plus a forwarded
// Vertex3f with logging off, against calling the driver directly.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "platform/testing/EglContext.h"
#include "render_device/GL.h"

namespace {

kesto::testing::EglContext& Context() {
  static kesto::testing::EglContext context(64, 64);
  return context;
}

// Both sides feed one long point batch, so they measure the call path rather than rasterising.
void DirectVertex(benchmark::State& state) {
  if (!Context().Ok()) return state.SkipWithError(Context().Error().c_str());
  glBegin(GL_POINTS);
  for (auto _ : state) {
    glVertex3f(1.0f, 2.0f, 3.0f);
  }
  glEnd();
}
BENCHMARK(DirectVertex);

void DeviceVertex(benchmark::State& state) {
  if (!Context().Ok()) return state.SkipWithError(Context().Error().c_str());
  GL(-1)->Begin(GL_POINTS);
  for (auto _ : state) {
    GL(-1)->Vertex3f(1.0f, 2.0f, 3.0f);
  }
  GL(-1)->End();
}
BENCHMARK(DeviceVertex);

void SelectOnly(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(GL(-1));
  }
}
BENCHMARK(SelectOnly);

}  // namespace
