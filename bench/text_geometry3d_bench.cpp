// Building 3D characters: the 26 capital letters of one face with bevelled corners, from the glyph
// outline through tessellation to the finished mesh, as a title of capitals is built when it loads.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFonts.h"
#include "platform/GlyphOutline.h"
#include "text_geometry/CharacterObject.h"

namespace {


void BM_CapitalsWithBevels(benchmark::State& state) {
  auto font = BenchFontData("DejaVu Sans");
  std::vector<std::unique_ptr<CCharacterObject>> letters;
  for (char c = 'A'; c <= 'Z'; ++c) {
    auto letter = std::make_unique<CCharacterObject>();
    letter->SetFontData(font.get());
    letter->SetName(std::string(1, c), false);
    letter->SetCurveSmoothness(unsigned(state.range(0)));
    letter->SetScale(CVector(1, 1, 0.2));
    letter->SetCornerStyle(CTextObject::BevelCorners);
    letter->SetCornerLocation(CTextObject::BothFaces);
    letter->SetCornerDepth(0.02f);
    letters.push_back(std::move(letter));
  }
  int64_t triangles = 0;
  for (auto _ : state) {
    triangles = 0;
    for (auto& letter : letters) {
      letter->ConstructObjectGeometry();
      triangles += letter->GetTriangles()->GetSize();
    }
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["triangles"] = double(triangles);
  state.SetItemsProcessed(state.iterations() * 26);
}
BENCHMARK(BM_CapitalsWithBevels)->Arg(3)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
