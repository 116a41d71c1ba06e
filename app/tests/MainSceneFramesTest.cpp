// What the main on-air scene's elements put into the frames of a 1080p memory channel: pictures at their
// own pixel size and upright, and a running clock with every digit of its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "animation/ClockTimer.h"
#include "app/tests/MemoryChannelFrames.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/PngFile.h"
#include "playout/FrameReadback.h"
#include "render_device/DrawnArea.h"
#include "render_device/FramePuts.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::channel_testing {
namespace {

constexpr int32_t kHdProgressive = 0x22;  // scan 2 (progressive), standard 2: 1920 x 1080
constexpr int32_t kHdInterlaced = 0x12;   // scan 1 (interlaced)
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int32_t kFrames = 8;       // frames looked at
constexpr int32_t kNodeFrames = 90;  // frames the scene plays, so that it is still on air after them
constexpr double kDepth = -2.0;
constexpr double kHalfView = 0.8284;  // half the view at that depth, in scene units

uint8_t CheckerRed(int x, int y) { return (x + y) % 2 ? 0x30 : 0x10; }

// A picture file of the size: a ramp of blue growing to the right and down over a base colour, its
// darkest pixel at the top left, and a checker of red a pixel wide that any resampling would smear.
std::filesystem::path RampPicture(int width, int height) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("kesto-main-scene-" + std::to_string(::getpid()) + "-" + std::to_string(width) +
                                      "x" + std::to_string(height) + ".png");
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The file writer takes the bottom row first: row y of the picture goes in from the end.
      uint8_t* at = &pixels[(size_t(height - 1 - y) * width + x) * 4];
      at[0] = CheckerRed(x, y);
      at[1] = 0x40;
      at[2] = uint8_t(0x40 + (x + y) * 190 / (width + height));
      at[3] = 0xFF;
    }
  WriteRgbaPng(file, pixels.data(), width, height);
  return file;
}

class MainSceneFrames : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(DiscoverGL());
    ASSERT_TRUE(on.Open(kHdProgressive));
  }
  void TearDown() override {
    on.Close();
    ReleaseContexts();
    for (const auto& file : files) std::filesystem::remove(file);
  }

  CSceneGraph* NewScene() { return on.NewScene(SceneRaster{kWidth, kHeight, 1, 1, 0, 0, 29.97f}); }

  static CNode* AddNode(CSceneGraph& graph, CPrimitive* element, double x, double y) {
    auto* node = new CNode(element, &graph, true);
    node->SetName("Element");
    graph.AddNode(node, nullptr, -1, false);
    element->ResetTransformKeys();
    node->SetOutFrame(node->GetInFrame() + kNodeFrames - 1, false, true);
    node->SetKey(XPosition, node->GetInFrame(), x, ModeDefault, true);
    node->SetKey(YPosition, node->GetInFrame(), y, ModeDefault, true);
    node->SetKey(ZPosition, node->GetInFrame(), kDepth, ModeDefault, true);
    return node;
  }

  C2DObjectPrimitive* AddPicture(CSceneGraph& graph, int width, int height, double x, double y) {
    files.push_back(RampPicture(width, height));
    auto* image = new C2DObjectPrimitive();
    if (!image->OpenImage(files.back().string(), true)) {
      delete image;
      return nullptr;
    }
    AddNode(graph, image, x, y);
    return image;
  }

  CClockTimer* AddClock(CSceneGraph& graph, double x, double y) {
    auto* clock = new CClockTimer(nullptr, CWindow2D::kClock);
    StyleOnAirText(*clock);
    clock->SetFormat("0HH:mm:ss");
    if (!clock->CreateEngineWindow(nullptr, 400, 80)) {
      delete clock;
      return nullptr;
    }
    clock->UpdateText(true);
    AddNode(graph, clock, x, y);
    clock->InitAnimationKeys();
    return clock;
  }

  CWindow2D* AddText(CSceneGraph& graph, const std::u16string& text, int width, int height, double x, double y) {
    auto* window = new CWindow2D(CWindow2D::kText);
    StyleOnAirText(*window);
    if (!window->CreateEngineWindow(nullptr, width, height)) {
      delete window;
      return nullptr;
    }
    window->Engine().DLObject().SetWideText(text.c_str());
    AddNode(graph, window, x, y);
    window->InitAnimationKeys();
    return window;
  }

  // A crawl along the bottom across the width.
  CWindow2D* AddCrawl(CSceneGraph& graph) {
    auto* crawl = new CWindow2D(CWindow2D::kCrawl);
    StyleOnAirText(*crawl);
    if (!crawl->CreateEngineWindow(nullptr, kWidth, 80)) {
      delete crawl;
      return nullptr;
    }
    crawl->Engine().DLObject().SetWideText(u"Markets close higher as the evening session ends");
    AddNode(graph, crawl, -kHalfView, -0.65);
    crawl->InitAnimationKeys();
    return crawl;
  }

  std::vector<uint8_t> Play(int32_t frames = kFrames) { return on.Play(frames); }

  void Save(const std::vector<uint8_t>& frame, const char* name) {
    const char* folder = std::getenv("KESTO_TEST_FRAMES");
    if (folder && *folder && frame.size() == size_t(kWidth) * kHeight * 4)
      WriteRgbaPng(std::filesystem::path(folder) / name, frame.data(), kWidth, kHeight);
  }

  MemoryChannelFrames on;
  FakeCanvasView& view = on.view;
  std::vector<std::filesystem::path> files;
};

// Frames come from GL bottom row first: row y of the picture is row kHeight - 1 - y of the frame.
const uint8_t* PixelAt(const std::vector<uint8_t>& frame, int x, int y) {
  return &frame[(size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4];
}

// The output pixel column and row of a scene point at the scene depth.
int Column(double x) { return int(std::lround((x + kHalfView) / (2 * kHalfView) * kWidth)); }
int Row(double y) { return int(std::lround((kHalfView - y) / (2 * kHalfView) * kHeight)); }

// The program's elements take their raster from the canvas resolution, the raster its output channel is
// made with: here the scenes' own.
class MainSceneFramesInProgramRaster : public MainSceneFrames {
protected:
  void SetUp() override {
    MainSceneFrames::SetUp();
    CPrimitive::KeepVideoFormat(SceneRaster{kWidth, kHeight, 1, 1, 0, 0, 29.97f});
  }
};

TEST_F(MainSceneFramesInProgramRaster, AFullRasterPictureShowsPixelForPixelAndUpright) {
  ASSERT_TRUE(view.MakeContextCurrent(true));
  CSceneGraph* graph = NewScene();
  ASSERT_NE(AddPicture(*graph, kWidth, kHeight, 0, 0), nullptr);
  view.MakeContextCurrent(false);
  const std::vector<uint8_t> frame = Play();
  Save(frame, "full-picture.png");
  ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 4);
  // The ramp's blue at the corners and the middle, as the picture file holds it.
  const struct {
    int x, y;
  } points[] = {{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 2}};
  for (const auto& point : points) {
    const int expected = 0x40 + (point.x + point.y) * 190 / (kWidth + kHeight);
    EXPECT_NEAR(PixelAt(frame, point.x, point.y)[2], expected, 3) << "at " << point.x << ", " << point.y;
  }
  // Each pixel its own where the picture's pixels meet the raster's (its middle; a fraction of a
  // pixel in its size moves its edges off them): the one-pixel checker comes through unblended. A
  // picture resampled for its texture blends every pixel with its neighbours.
  int smeared = 0;
  for (int y = kHeight / 2 - 8; y < kHeight / 2 + 8; ++y)
    for (int x = kWidth / 2 - 16; x < kWidth / 2 + 16; ++x)
      if (std::abs(int(PixelAt(frame, x, y)[0]) - CheckerRed(x, y)) > 2) ++smeared;
  EXPECT_EQ(smeared, 0);
}

// The bytes of the frame that differ from the ramp picture of the raster's size.
int64_t BytesOffThePicture(const std::vector<uint8_t>& frame) {
  int64_t off = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = PixelAt(frame, x, y);
      const uint8_t expected[4] = {CheckerRed(x, y), 0x40, uint8_t(0x40 + (x + y) * 190 / (kWidth + kHeight)), 0xFF};
      for (int c = 0; c < 4; ++c) off += p[c] != expected[c];
    }
  return off;
}

class CopyRouteOn : public MainSceneFramesInProgramRaster {
protected:
  void TearDown() override {
    kesto::render::SetCopyRoute(true);
    MainSceneFramesInProgramRaster::TearDown();
  }
  // The last frame of a play of the scene the maker builds, on a channel of the format.
  std::vector<uint8_t> PlayOn(int32_t format, const std::function<void(CSceneGraph&)>& make) {
    on.Close();
    if (!on.Open(format) || !view.MakeContextCurrent(true)) return {};
    make(*NewScene());
    view.MakeContextCurrent(false);
    return Play();
  }
};

TEST_F(CopyRouteOn, AFullRasterPictureIsPutByCopyAndShowsEveryOneOfItsPixelsAsItIs) {
  for (const int32_t format : {kHdProgressive, kHdInterlaced}) {
    const int64_t puts = kesto::render::PutCount();
    const std::vector<uint8_t> frame = PlayOn(format, [&](CSceneGraph& graph) { AddPicture(graph, kWidth, kHeight, 0, 0); });
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 4);
    Save(frame, format == kHdInterlaced ? "copied-picture-1080i.png" : "copied-picture-1080p.png");
    EXPECT_GT(kesto::render::PutCount(), puts) << "format " << format;
    // Byte for byte the file, edges included: nothing resampled, nothing blended.
    EXPECT_EQ(BytesOffThePicture(frame), 0) << "format " << format;
  }
}

TEST_F(CopyRouteOn, PassesThatClearOnlyWhatTheyNeedGiveTheFramesOfPassesThatClearEverything) {
  // Text windows clipped to their boxes, a turned one, small and shrunk pictures drawn as quads, on
  // both scans; then the same with a 3D-free picture under them that the copy puts.
  const auto scene = [&](bool picture) {
    return [&, picture](CSceneGraph& graph) {
      if (picture) AddPicture(graph, kWidth, kHeight, 0, 0);
      for (int i = 0; i < 3; ++i) AddText(graph, u"Item A", 160, 61, -0.6 + 0.3 * i, 0.25);
      if (CWindow2D* turned = AddText(graph, u"Turned", 300, 75, -0.4, 0.55))
        turned->GetNode()->SetKey(ZRotation, turned->GetNode()->GetInFrame(), 7.5, ModeDefault, true);
      AddPicture(graph, 48, 47, -0.5, -0.3);
      if (C2DObjectPrimitive* big = AddPicture(graph, 600, 450, 0.45, -0.45)) {
        big->GetNode()->SetKey(XScale, big->GetNode()->GetInFrame(), 0.33, ModeDefault, true);
        big->GetNode()->SetKey(YScale, big->GetNode()->GetInFrame(), 0.33, ModeDefault, true);
      }
    };
  };
  for (const int32_t format : {kHdProgressive, kHdInterlaced}) {
    kesto::render::SetCopyRoute(false);
    const std::vector<uint8_t> everything = PlayOn(format, scene(false));
    kesto::render::SetCopyRoute(true);
    const std::vector<uint8_t> needed = PlayOn(format, scene(false));
    ASSERT_EQ(everything.size(), size_t(kWidth) * kHeight * 4);
    ASSERT_EQ(needed.size(), everything.size());
    Save(needed, format == kHdInterlaced ? "lean-passes-1080i.png" : "lean-passes-1080p.png");
    EXPECT_TRUE(needed == everything) << "format " << format;
    // With the picture under them the elements over it come out as over the quad's picture; only
    // the picture's own pixels may differ, where the quad blends a texel with its neighbour.
    kesto::render::SetCopyRoute(false);
    const std::vector<uint8_t> quad = PlayOn(format, scene(true));
    kesto::render::SetCopyRoute(true);
    const std::vector<uint8_t> copy = PlayOn(format, scene(true));
    ASSERT_EQ(copy.size(), quad.size());
    Save(copy, format == kHdInterlaced ? "copy-under-text-1080i.png" : "copy-under-text-1080p.png");
    int largestGreen = 0;
    for (size_t i = 1; i < copy.size(); i += 4) largestGreen = std::max(largestGreen, std::abs(int(copy[i]) - int(quad[i])));
    // The picture's green is flat: a blend of neighbours leaves it; the elements' ink would not.
    EXPECT_EQ(largestGreen, 0) << "format " << format;
  }
}

TEST_F(CopyRouteOn, ACrawlsFramesClearOnlyWhatWasDrawnAndAreTheFramesOfWholeClears) {
  // A crawl moving along the bottom leaves nothing behind where its clears cover only what the frame
  // before drew; with a text window and a small picture beside it; on both scans.
  const auto scene = [&](bool more) {
    return [&, more](CSceneGraph& graph) {
      ASSERT_NE(AddCrawl(graph), nullptr);
      if (!more) return;
      AddText(graph, u"Item A", 160, 61, -0.6, 0.25);
      AddPicture(graph, 48, 47, -0.5, -0.3);
    };
  };
  for (const int32_t format : {kHdProgressive, kHdInterlaced})
    for (const bool more : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "format " << format << (more ? ", with a picture and a window" : ""));
      kesto::render::SetCopyRoute(false);
      const std::vector<uint8_t> whole = PlayOn(format, scene(more));
      kesto::render::SetCopyRoute(true);
      const long long cut = kesto::render::ClearsCutToDrawnArea();
      const std::vector<uint8_t> drawn = PlayOn(format, scene(more));
      ASSERT_EQ(whole.size(), size_t(kWidth) * kHeight * 4);
      ASSERT_EQ(drawn.size(), whole.size());
      // The picture is drawn as a quad with no scissor box: its frames' clears stay whole.
      if (!more) EXPECT_GT(kesto::render::ClearsCutToDrawnArea(), cut) << "no clear was cut";
      Save(drawn, more ? "crawl-cut-clears-more.png" : "crawl-cut-clears.png");
      int64_t differing = 0;
      for (size_t i = 0; i < whole.size(); ++i) differing += whole[i] != drawn[i];
      EXPECT_EQ(differing, 0);
    }
}

TEST_F(CopyRouteOn, FramesReadOnlyWhereTheyChangedAreTheFramesOfWholeReads) {
  // Over a crawl, a window moving down the raster and one leaving air early: a frame read into a slot
  // that carried an earlier frame takes only the boxes drawn then and now, and every frame comes out
  // as a whole read gives it; on both scans.
  constexpr int32_t kPlayed = 14;  // the channel's four slots carry three frames each
  const auto scene = [&](CSceneGraph& graph) {
    ASSERT_NE(AddCrawl(graph), nullptr);
    CWindow2D* falling = AddText(graph, u"Falling", 300, 61, -0.3, 0.6);
    ASSERT_NE(falling, nullptr);
    falling->GetNode()->SetKey(YPosition, falling->GetNode()->GetInFrame() + kPlayed, -0.4, ModeDefault, true);
    CWindow2D* leaving = AddText(graph, u"Leaving", 300, 61, 0.3, 0.2);
    ASSERT_NE(leaving, nullptr);
    leaving->GetNode()->SetOutFrame(leaving->GetNode()->GetInFrame() + 4, false, true);
  };
  const auto frames = [&](int32_t format) {
    on.Close();
    if (!on.Open(format) || !view.MakeContextCurrent(true)) return std::vector<uint64_t>{};
    scene(*NewScene());
    view.MakeContextCurrent(false);
    on.consumer.HashEveryFrame(true);
    Play(kPlayed);
    return on.consumer.Hashes();
  };
  for (const int32_t format : {kHdProgressive, kHdInterlaced}) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    kesto::render::SetCopyRoute(false);
    const std::vector<uint64_t> whole = frames(format);
    kesto::render::SetCopyRoute(true);
    const long long narrowed = CFrameReadback::NarrowedReads();
    const std::vector<uint64_t> read = frames(format);
    ASSERT_EQ(whole.size(), size_t(kPlayed));
    EXPECT_EQ(read, whole);
    if (format == kHdProgressive) EXPECT_GT(CFrameReadback::NarrowedReads(), narrowed + kPlayed / 2);
  }
}

TEST_F(MainSceneFramesInProgramRaster, ASmallPictureAmongTextWindowsCoversItsOwnPixels) {
  ASSERT_TRUE(view.MakeContextCurrent(true));
  CSceneGraph* graph = NewScene();
  for (int i = 0; i < 6; ++i) ASSERT_NE(AddText(*graph, u"Item A", 160, 60, -0.6 + 0.2 * i, 0.2), nullptr);
  ASSERT_NE(AddPicture(*graph, 48, 48, -0.5, -0.3), nullptr);
  view.MakeContextCurrent(false);
  const std::vector<uint8_t> frame = Play();
  Save(frame, "small-picture.png");
  ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 4);
  // The picture's own blue (above 0x30) with the base's green, and nothing else there.
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
  const int cx = Column(-0.5), cy = Row(-0.3);
  for (int y = cy - 100; y < cy + 100; ++y)
    for (int x = cx - 100; x < cx + 100; ++x) {
      const uint8_t* p = PixelAt(frame, x, y);
      if (p[3] == 0 || p[1] < 0x30) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  EXPECT_NEAR(right - left + 1, 48, 1);
  EXPECT_NEAR(bottom - top + 1, 48, 1);
  // Upright: its darkest corner at the top left.
  EXPECT_LT(PixelAt(frame, left + 2, top + 2)[2], PixelAt(frame, left + 2, bottom - 2)[2]);
}

TEST_F(MainSceneFramesInProgramRaster, APictureOfAColourIsModulatedByItAndAWhiteOneShowsItsOwnPixels) {
  ASSERT_TRUE(view.MakeContextCurrent(true));
  CSceneGraph* graph = NewScene();
  ASSERT_NE(AddPicture(*graph, 48, 48, -0.5, -0.3), nullptr);
  C2DObjectPrimitive* red = AddPicture(*graph, 48, 48, 0.3, -0.3);
  ASSERT_NE(red, nullptr);
  red->SetDoubleValue(10, 0, double(0x0000FF));  // red alone: the picture's green and blue go
  ASSERT_NE(AddPicture(*graph, 48, 48, 0.5, 0.3), nullptr);  // white again after the red one
  view.MakeContextCurrent(false);
  const std::vector<uint8_t> frame = Play();
  Save(frame, "tinted-pictures.png");
  ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 4);
  // The middle of each picture, clear of its edges: the file's own pixels, or their red alone.
  const struct {
    double x, y;
    bool tinted;
  } pictures[] = {{-0.5, -0.3, false}, {0.3, -0.3, true}, {0.5, 0.3, false}};
  for (const auto& picture : pictures) {
    const int cx = Column(picture.x), cy = Row(picture.y);
    int wrong = 0;
    for (int y = cy - 16; y < cy + 16; ++y)
      for (int x = cx - 16; x < cx + 16; ++x) {
        const uint8_t* p = PixelAt(frame, x, y);
        const int green = picture.tinted ? 0 : 0x40;
        if (p[3] != 0xFF || p[1] != green || (picture.tinted && p[2] != 0) || (!picture.tinted && p[2] < 0x40) ||
            p[0] < 0x10 || p[0] > 0x30)
          ++wrong;
      }
    const uint8_t* middle = PixelAt(frame, cx, cy);
    EXPECT_EQ(wrong, 0) << "picture at " << picture.x << ", " << picture.y << ": " << int(middle[0]) << " "
                        << int(middle[1]) << " " << int(middle[2]) << " " << int(middle[3]);
  }
}

TEST_F(MainSceneFramesInProgramRaster, ARunningClockShowsItsWholeTextInsideItsWindow) {
  ASSERT_TRUE(view.MakeContextCurrent(true));
  CSceneGraph* graph = NewScene();
  CClockTimer* clock = AddClock(*graph, 0.31, 0.725);
  ASSERT_NE(clock, nullptr);
  // The same text in a text window of the same style and size below it, for the width it takes.
  const std::string now = clock->Value()->GetText(true);
  ASSERT_EQ(now.size(), 8u) << now;
  ASSERT_NE(AddText(*graph, std::u16string(now.begin(), now.end()), 400, 80, 0.31, 0.325), nullptr);
  view.MakeContextCurrent(false);
  const std::vector<uint8_t> frame = Play();
  Save(frame, "clock.png");
  ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 4);
  const int windowLeft = Column(0.31), windowRight = windowLeft + 400;
  const InkBox time = WhiteInk(frame, kWidth, kHeight, windowLeft - 20, Row(0.725) - 10, kWidth, Row(0.725) + 100);
  const InkBox text = WhiteInk(frame, kWidth, kHeight, windowLeft - 20, Row(0.325) - 10, kWidth, Row(0.325) + 100);
  ASSERT_FALSE(time.Empty());
  ASSERT_FALSE(text.Empty());
  EXPECT_LT(time.right, windowRight) << "the clock's text runs into its window's edge";
  // Digits of one face have one advance: another second's text takes the same width, give or take the
  // shapes of its digits.
  EXPECT_NEAR(time.Width(), text.Width(), 8);
}

// The memory channel drawing each field of an interlaced frame over the whole surface, as it did
// before its fields were drawn at half height.
class WholeSurfaceFields : public CFrameBufferMemory {
public:
  using CFrameBufferMemory::CFrameBufferMemory;
  bool DrawsFieldsAtHalfHeight() const override { return false; }
};

class InterlacedMainScene : public MainSceneFramesInProgramRaster {
protected:
  // One play of the scene on a 1080i channel drawing its fields at half height or over the whole
  // surface; the last frame.
  std::vector<uint8_t> PlayInterlaced(bool halfHeight) {
    on.Close();
    if (!on.Open(kHdInterlaced, halfHeight ? nullptr : std::make_unique<WholeSurfaceFields>(&on.manager, 4)))
      return {};
    if (!view.MakeContextCurrent(true)) return {};
    CSceneGraph* graph = NewScene();
    AddPicture(*graph, kWidth, kHeight, 0, 0);
    // Text windows clip to their boxes (scissor), one of them turned; a small picture at its own
    // size and a large one shrunk to a third (a minified, mipmapped texture).
    for (int i = 0; i < 4; ++i) AddText(*graph, u"Item A", 160, 61, -0.6 + 0.3 * i, 0.25);
    if (CWindow2D* turned = AddText(*graph, u"Turned", 300, 75, -0.4, 0.55))
      turned->GetNode()->SetKey(ZRotation, turned->GetNode()->GetInFrame(), 7.5, ModeDefault, true);
    AddPicture(*graph, 48, 47, -0.5, -0.3);
    if (C2DObjectPrimitive* big = AddPicture(*graph, 600, 450, 0.45, -0.45)) {
      big->GetNode()->SetKey(XScale, big->GetNode()->GetInFrame(), 0.33, ModeDefault, true);
      big->GetNode()->SetKey(YScale, big->GetNode()->GetInFrame(), 0.33, ModeDefault, true);
      big->GetNode()->SetKey(ZRotation, big->GetNode()->GetInFrame(), 7.5, ModeDefault, true);
    }
    view.MakeContextCurrent(false);
    return Play();
  }
};

TEST_F(InterlacedMainScene, FieldsDrawnAtHalfHeightGiveTheFrameOfFieldsDrawnOverTheWholeSurface) {
  const std::vector<uint8_t> half = PlayInterlaced(true);
  const std::vector<uint8_t> whole = PlayInterlaced(false);
  Save(half, "interlaced-half-height.png");
  Save(whole, "interlaced-whole-surface.png");
  ASSERT_EQ(half.size(), size_t(kWidth) * kHeight * 4);
  ASSERT_EQ(whole.size(), half.size());
  size_t differing = 0;
  int largest = 0;
  for (size_t i = 0; i < half.size(); ++i) {
    const int difference = std::abs(int(half[i]) - int(whole[i]));
    if (difference == 0) continue;
    ++differing;
    largest = std::max(largest, difference);
  }
  // Every edge falls on the same pixels both ways. Texture positions are interpolated across half the
  // rows: where one lies on the rounding of a level (the turned picture's edges, a row of the full
  // picture) its pixel may differ by one level, nowhere by more.
  EXPECT_LE(largest, 1);
  EXPECT_LE(differing, half.size() / 8000);
}

}  // namespace
}  // namespace kesto::channel_testing
