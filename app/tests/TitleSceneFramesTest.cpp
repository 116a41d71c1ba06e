// A 3D title played over a full-raster picture on a memory channel: the passes that hold their clears
// back (the colour clear left out under the picture, the depth cleared again only where the title
// wrote it, the stencil not at all) give the frames of passes that clear everything, while the title
// moves and turns, at 1080i and 1080p.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/tests/MemoryChannelFrames.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/CharacterPrimitive.h"
#include "platform/PngFile.h"
#include "playout/FrameReadback.h"
#include "render_device/DrawnArea.h"
#include "render_device/FramePuts.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
#include "text_geometry/tests/OutlineFixtures.h"

namespace kesto::channel_testing {
namespace title_scene_frames {

constexpr int32_t kProgressive = 0x22;  // 1920 x 1080, progressive
constexpr int32_t kInterlaced = 0x12;   // 1920 x 1080, interlaced
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int32_t kFrames = 8;
constexpr double kDepth = -2.0;
const SceneRaster kRaster{kWidth, kHeight, 1, 1, 0, 0, 29.97f};

// A picture of the raster whose green is flat: the quad's blend of neighbouring texels at its edges,
// the one way a picture drawn as a quad differs from its copy, leaves green as it is.
std::filesystem::path FlatGreenPicture() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kesto-title-scene-" + std::to_string(::getpid()) + ".png");
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* at = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
      at[0] = (x + y) % 2 ? 0x30 : 0x10;
      at[1] = 0x40;
      at[2] = uint8_t(0x40 + (x + y) * 190 / (kWidth + kHeight));
      at[3] = 0xFF;
    }
  WriteRgbaPng(file, pixels.data(), kWidth, kHeight);
  return file;
}

class TitleSceneFrames : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(DiscoverGL());
    picture = FlatGreenPicture();
  }
  void TearDown() override {
    kesto::render::SetCopyRoute(true);
    kesto::render::SetFollowDrawnAreas(true);
    on.Close();
    ReleaseContexts();
    std::filesystem::remove(picture);
  }

  CNode* AddNode(CSceneGraph& graph, CPrimitive* element, double x, double y, double scale = 1.0) {
    auto* node = new CNode(element, &graph, true);
    node->SetName("Element");
    graph.AddNode(node, nullptr, -1, false);
    element->ResetTransformKeys();
    const int32_t in = node->GetInFrame();
    node->SetOutFrame(in + 89, false, true);
    node->SetKey(XPosition, in, x, ModeDefault, true);
    node->SetKey(YPosition, in, y, ModeDefault, true);
    node->SetKey(ZPosition, in, kDepth, ModeDefault, true);
    for (AnimParam axis : {XScale, YScale, ZScale})
      if (scale != 1.0) node->SetKey(axis, in, scale, ModeDefault, true);
    return node;
  }

  // The picture, a text window over the title's rows and a title of turning letters that travel to
  // the right and down, so that what each pass draws lies where the one before drew nothing.
  void MakeScene(CSceneGraph& graph) {
    auto* image = new C2DObjectPrimitive();
    ASSERT_TRUE(image->OpenImage(picture.string(), true));
    AddNode(graph, image, 0, 0);
    CornerSettings corners{2, 1, 0.02};
    double x = -0.5;
    for (char c : std::string("TITLE")) {
      auto* letter = new CCharacterPrimitive(CharacterRequest{uint32_t(uint8_t(c)), 0, Font(), &corners, 0});
      ASSERT_TRUE(letter->geometryValid);
      letter->SetDoubleValue(3, 0, 0.2);
      // Unlit gold: a bright face, darker bevels and sides, all greener than blue.
      letter->lighting = false;
      const float shades[CCharacterPrimitive::kMaterials] = {1.0f, 0.75f, 0.5f};
      for (int m = 0; m < CCharacterPrimitive::kMaterials; ++m)
        if (MaterialProperties* material = letter->object.GetMaterial(m)) {
          const float gold[4] = {1.0f * shades[m], 0.78f * shades[m], 0.25f * shades[m], 1.0f};
          std::copy(gold, gold + 4, material->diffuse);
          std::copy(gold, gold + 3, material->ambient);
        }
      CNode* node = AddNode(graph, letter, x, 0.05, 0.2);
      const int32_t in = node->GetInFrame();
      node->SetKey(XPosition, in + kFrames, x + 0.12, ModeDefault, true);
      node->SetKey(YPosition, in + kFrames, -0.06, ModeDefault, true);
      node->SetKey(YRotation, in, 25.0, ModeDefault, true);
      node->SetKey(YRotation, in + kFrames, 60.0, ModeDefault, true);
      double width = 0, height = 0;
      letter->GetSize(&width, &height);
      x += (width > 0 ? width : 0.5) * 0.2 + 0.01;
    }
    auto* window = new CWindow2D(CWindow2D::kText);
    StyleOnAirText(*window);
    ASSERT_TRUE(window->CreateEngineWindow(nullptr, 900, 80));
    window->Engine().DLObject().SetWideText(u"Over the title");
    AddNode(graph, window, -0.2, 0.0);
    window->InitAnimationKeys();
  }

  // The last frame of a play on a channel of the format, the copy route on or off.
  std::vector<uint8_t> PlayOn(int32_t format, bool copyRoute) {
    kesto::render::SetCopyRoute(copyRoute);
    on.Close();
    if (!on.Open(format) || !on.view.MakeContextCurrent(true)) return {};
    CPrimitive::KeepVideoFormat(kRaster);
    MakeScene(*on.NewScene(kRaster));
    on.view.MakeContextCurrent(false);
    return on.Play(kFrames);
  }

  void Save(const std::vector<uint8_t>& frame, const std::string& name) {
    const char* folder = std::getenv("KESTO_TEST_FRAMES");
    if (folder && *folder && frame.size() == size_t(kWidth) * kHeight * 4)
      WriteRgbaPng(std::filesystem::path(folder) / name, frame.data(), kWidth, kHeight);
  }

  static CFontData* Font() {
    static const std::unique_ptr<CFontData> font = fixtures::MakeFontData("DejaVu Sans");
    return font.get();
  }
  std::filesystem::path picture;
  MemoryChannelFrames on;
};

TEST_F(TitleSceneFrames, PassesThatClearOnlyWhereTheTitleDrewGiveTheFramesOfPassesThatClearEverything) {
  for (const int32_t format : {kInterlaced, kProgressive}) {
    const std::string name = format == kInterlaced ? "1080i" : "1080p";
    const std::vector<uint8_t> everything = PlayOn(format, false);
    const int64_t narrowed = kesto::render::DepthClearsNarrowed();
    const int64_t leftOut = kesto::render::ClearsLeftOut();
    const std::vector<uint8_t> needed = PlayOn(format, true);
    ASSERT_EQ(everything.size(), size_t(kWidth) * kHeight * 4) << name;
    ASSERT_EQ(needed.size(), everything.size()) << name;
    Save(needed, "title-over-picture-" + name + ".png");
    EXPECT_GT(kesto::render::DepthClearsNarrowed(), narrowed) << name;
    EXPECT_GT(kesto::render::ClearsLeftOut(), leftOut) << name;
    // The title drew in gold: its pixels show in green as well as the other channels.
    int64_t titlePixels = 0;
    int64_t differing = 0;
    for (size_t i = 1; i < needed.size(); i += 4) {
      titlePixels += needed[i] > 0x60 && needed[i] > needed[i + 1];
      differing += needed[i] != everything[i];
    }
    EXPECT_GT(titlePixels, 2000) << name;
    EXPECT_EQ(differing, 0) << name;
  }
}

TEST_F(TitleSceneFrames, FramesPutAndReadOnlyWhereTheyChangedAreTheFramesOfWholePutsAndReads) {
  // Each frame puts the picture again only where the frame before drew (the title's letters, the
  // window) and is read into its slot only where it or the frame the slot carried drew; every frame
  // of the play comes out as with whole puts and reads, the letters moving and turning.
  constexpr int32_t kPlayed = 14;  // the channel's four slots carry three frames each
  const auto frames = [&](int32_t format) {
    on.Close();
    if (!on.Open(format) || !on.view.MakeContextCurrent(true)) return std::vector<uint64_t>{};
    CPrimitive::KeepVideoFormat(kRaster);
    MakeScene(*on.NewScene(kRaster));
    on.view.MakeContextCurrent(false);
    on.consumer.HashEveryFrame(true);
    const std::vector<uint8_t> last = on.Play(kPlayed);
    return on.consumer.Hashes();
  };
  for (const int32_t format : {kInterlaced, kProgressive}) {
    SCOPED_TRACE(format == kInterlaced ? "1080i" : "1080p");
    kesto::render::SetFollowDrawnAreas(false);
    const std::vector<uint64_t> whole = frames(format);
    kesto::render::SetFollowDrawnAreas(true);
    const int64_t cut = kesto::render::PutsCutToDrawnArea();
    const long long narrowed = CFrameReadback::NarrowedReads();
    const std::vector<uint64_t> boxed = frames(format);
    ASSERT_EQ(whole.size(), size_t(kPlayed));
    EXPECT_EQ(boxed, whole);
    EXPECT_GT(kesto::render::PutsCutToDrawnArea(), cut + kPlayed);
    EXPECT_GT(CFrameReadback::NarrowedReads(), narrowed + kPlayed / 2);
  }
}

}  // namespace title_scene_frames
}  // namespace kesto::channel_testing
