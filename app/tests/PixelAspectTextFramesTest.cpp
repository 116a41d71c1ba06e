// Text on a memory channel whose raster has non-square pixels: a standard-definition 720 x 486 raster
// (pixel aspect 9:10) shows a text window widened once by the raster's pixel aspect, never cut at its
// window's right edge, against the same window on a square-pixel 1080 raster.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/MemoryChannelFrames.h"
#include "platform/PngFile.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
#include "outside/velmar2dcg/MyDisplayData.h"

namespace kesto::channel_testing {
namespace {

constexpr int32_t kFrames = 4;
constexpr int32_t kNodeFrames = 90;
constexpr double kDepth = -2.0;
constexpr double kHalfView = 0.8284;  // half the view at that depth, in scene units

struct Raster {
  const char* name;
  int32_t format;  // scan 2 (progressive) and the standard
  SceneRaster raster;
};

const Raster kSquare{"hd", 0x22, SceneRaster{1920, 1080, 1, 1, 0, 0, 29.97f}};
const Raster kStandard{"sd", 0x20, SceneRaster{720, 486, 9, 10, 0, 0, 29.97f}};

// One memory channel of the raster, its scene's elements in the same raster, and the frames it plays.
class TextOnRaster {
public:
  explicit TextOnRaster(const Raster& raster) : m_raster(raster) {
    m_ready = m_on.Open(raster.format);
    CPrimitive::KeepVideoFormat(raster.raster);
  }
  ~TextOnRaster() {
    m_on.Close();
    ReleaseContexts();
    CPrimitive::KeepVideoFormat(SceneRaster{});
    CMyDisplayData::M_dPixelAspect = 1.0;
  }
  bool Ready() const { return m_ready; }
  int Width() const { return m_raster.raster.width; }
  int Height() const { return m_raster.raster.height; }

  // A text window of the size at the scene's left edge, its text in 48-pixel bold Arial.
  bool AddText(const std::u16string& text, int width, int height) {
    if (!m_on.view.MakeContextCurrent(true)) return false;
    CSceneGraph* graph = m_on.NewScene(m_raster.raster);

    auto* window = new CWindow2D(CWindow2D::kText);
    StyleOnAirText(*window);
    const bool made = window->CreateEngineWindow(nullptr, width, height);
    if (!made) {
      delete window;
      m_on.view.MakeContextCurrent(false);
      return false;
    }
    window->Engine().DLObject().SetWideText(text.c_str());
    auto* node = new CNode(window, graph, true);
    node->SetName("Text");
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    node->SetOutFrame(node->GetInFrame() + kNodeFrames - 1, false, true);
    node->SetKey(XPosition, node->GetInFrame(), -kHalfView * 0.95, ModeDefault, true);
    node->SetKey(YPosition, node->GetInFrame(), 0.2, ModeDefault, true);
    node->SetKey(ZPosition, node->GetInFrame(), kDepth, ModeDefault, true);
    window->InitAnimationKeys();
    m_on.view.MakeContextCurrent(false);
    return true;
  }

  std::vector<uint8_t> Play() {
    std::vector<uint8_t> last = m_on.Play(kFrames);
    if (const char* folder = std::getenv("KESTO_TEST_FRAMES"); folder && *folder && !last.empty())
      WriteRgbaPng(std::filesystem::path(folder) / (std::string("pixel-aspect-text-") + m_raster.name + ".png"),
                   last.data(), Width(), Height());
    return last;
  }

private:
  Raster m_raster;
  bool m_ready = false;
  MemoryChannelFrames m_on;
};

InkBox PlayText(const Raster& raster, const std::u16string& text, int width, int height) {
  TextOnRaster on(raster);
  if (!on.Ready() || !on.AddText(text, width, height)) return InkBox{};
  const std::vector<uint8_t> frame = on.Play();
  if (frame.size() != size_t(on.Width()) * on.Height() * 4) return InkBox{};
  return WhiteInk(frame, on.Width(), on.Height(), 0, 0, on.Width(), on.Height());
}

class PixelAspectTextFrames : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(DiscoverGL()); }
  void TearDown() override { ReleaseContexts(); }
};

TEST_F(PixelAspectTextFrames, StandardDefinitionTextIsWidenedOnceAndKeepsItsEnd) {
  // The text fills most of its window; its last letter is a wide one that a cut would show.
  const std::u16string text = u"Kesto WM";
  const InkBox fit = PlayText(kSquare, text, 250, 80);
  ASSERT_FALSE(fit.Empty());
  const int window = 250;
  // Nearly filling: the square raster's ink takes most of the window.
  ASSERT_GT(fit.Width(), window * 3 / 4);
  ASSERT_LT(fit.Width(), window - 4);

  const InkBox sd = PlayText(kStandard, text, window, 80);
  ASSERT_FALSE(sd.Empty());
  // One text pixel covers 10/9 output pixels across, one down.
  EXPECT_NEAR(sd.Width(), fit.Width() * 10.0 / 9.0, 2.0);
  EXPECT_NEAR(sd.Height(), fit.Height(), 2.0);
}

}  // namespace
}  // namespace kesto::channel_testing
