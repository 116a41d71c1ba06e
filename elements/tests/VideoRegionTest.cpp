// The video region element: its record and the process-wide live-video settings, the texture-coordinate
// rule of the board picture, the live-video presets, the part count, the switches handed on every frame,
// and the colour bars it draws on the canvas device into a headless context.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "elements/VideoRegionPrimitive.h"
#include "elements/tests/ImageSceneTest.h"
#include "outside/quon/QuonEmulator.h"
#include "platform/testing/EglFixture.h"
#include "render_device/QuonGL.h"
#include "platform/testing/ArchiveBytes.h"
#include "render_device/VideoTexture.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"

namespace kesto {
namespace {

// Keeps the process-wide settings a test changes and puts them back.
struct LiveVideoSettingsGuard {
  // The settings are static members of CVideoTexture, called without an argument to read and with
  // one to write. A test has to create the guard before its first change or record read, since
  // reading a record changes them too.
  LiveVideoSettingsGuard()
      : source(CVideoTexture::Source()), width(CVideoTexture::Width()), height(CVideoTexture::Height()),
        key(CVideoTexture::KeyEnable()), shape(CVideoTexture::ShapeEnable()), obel(CVideoTexture::ObelShapeEnable()),
        transparency(CVideoTexture::TransparencyEnable()) {}
  // This also runs when a fatal assertion leaves the test early, so the next test does not inherit
  // changed settings.
  ~LiveVideoSettingsGuard() {
    CVideoTexture::Source(source);
    CVideoTexture::Width(width);
    CVideoTexture::Height(height);
    CVideoTexture::KeyEnable(key);
    CVideoTexture::ShapeEnable(shape);
    CVideoTexture::ObelShapeEnable(obel);
    CVideoTexture::TransparencyEnable(transparency);
  }
  int source, width, height;
  bool key, shape, obel, transparency;
};

// Records the switches and answers the board raster and the blend question.
class RecordingHost : public IVideoRegionHost {
public:
  // The raster is copied out in either case; the return value alone says whether there is a board.
  bool GetBoardRaster(SceneRaster& out) const override {
    out = raster;
    return hasBoard;
  }
  // One flag answers for the board context both as existing and as current. The other contexts are
  // reported as absent.
  bool HasContext(Context which) const override { return which == BoardContext ? hasBoard : false; }
  bool IsContextCurrent(Context which) const override { return which == BoardContext && hasBoard; }
  // The call count lets a test tell switches sent again with the same values from switches not
  // sent at all.
  void SetMixerSwitches(bool key, bool shape) override {
    ++mixerCalls;
    mixerKey = key;
    mixerShape = shape;
  }
  // The values are dropped, as the tests ask only how often the board was addressed.
  void SetBoardVideoSwitches(bool, bool) override { ++boardCalls; }
  bool UsesAlternativeBlend(const CPrimitive*) const override { return alternative; }

  SceneRaster raster;
  bool hasBoard = false;
  bool alternative = false;
  int mixerCalls = 0, boardCalls = 0;
  bool mixerKey = false, mixerShape = false;
};

// The installed host is a plain pointer, so this must be declared after the host it installs: it
// is then destroyed first and clears the pointer while the host still exists.
struct HostInstall {
  explicit HostInstall(IVideoRegionHost* host) { SetVideoRegionHost(host); }
  ~HostInstall() { SetVideoRegionHost(nullptr); }
};

// Builds a record by hand: the base element's data, the version, then source 2, width 1024, height
// 512 and three switch bytes, the first of them the key. Version 1 ends after its number. A
// version above 2 gets the same fields as version 2, which is what the reader is expected to take
// from it.
std::vector<uint8_t> RecordOfVersion(int32_t version) {
  return testing::Store([&](Archive& ar) {
    CPrimitive base;
    base.Serialize(ar);
    ar << LONG(version);
    if (version > 1) ar << LONG(2) << LONG(1024) << LONG(512) << BYTE(1) << BYTE(0) << BYTE(0);
  });
}

// The settings travel in the element's record although the element is not where they are kept.
// Between writing and reading, each of the six is set to a different value, so a field the reader
// missed would keep that value and fail its check.
TEST(VideoRegionRecord, RoundTripRestoresTheProcessWideSettings) {
  LiveVideoSettingsGuard guard;
  CVideoTexture::Source(1);
  CVideoTexture::Width(1024);
  CVideoTexture::Height(1024);
  CVideoTexture::KeyEnable(true);
  CVideoTexture::ShapeEnable(false);
  CVideoTexture::ObelShapeEnable(false);
  CVideoRegionPrimitive written;
  const auto bytes = testing::Store([&](Archive& ar) { written.Serialize(ar); });

  CVideoTexture::Source(0);
  CVideoTexture::Width(256);
  CVideoTexture::Height(256);
  CVideoTexture::KeyEnable(false);
  CVideoTexture::ShapeEnable(true);
  CVideoTexture::ObelShapeEnable(true);
  CVideoRegionPrimitive read;
  EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_EQ(CVideoTexture::Source(), 1);
  EXPECT_EQ(CVideoTexture::Width(), 1024);
  EXPECT_EQ(CVideoTexture::Height(), 1024);
  EXPECT_TRUE(CVideoTexture::KeyEnable());
  EXPECT_FALSE(CVideoTexture::ShapeEnable());
  EXPECT_FALSE(CVideoTexture::ObelShapeEnable());
}

// The starting values differ from those in RecordOfVersion, so the first read shows that version 1
// changes nothing, and the second that a version 3 record is applied like version 2.
TEST(VideoRegionRecord, VersionOneKeepsTheSettingsAndNewerVersionsReadAsTwo) {
  LiveVideoSettingsGuard guard;
  CVideoTexture::Source(0);
  CVideoTexture::Width(512);
  CVideoTexture::KeyEnable(false);
  {
    CVideoRegionPrimitive read;
    EXPECT_EQ(testing::Load(RecordOfVersion(1), [&](Archive& ar) { read.Serialize(ar); }), 0u);
    EXPECT_EQ(CVideoTexture::Source(), 0);
    EXPECT_EQ(CVideoTexture::Width(), 512);
  }
  CVideoRegionPrimitive read;
  EXPECT_EQ(testing::Load(RecordOfVersion(3), [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_EQ(CVideoTexture::Source(), 2);
  EXPECT_EQ(CVideoTexture::Width(), 1024);
  EXPECT_EQ(CVideoTexture::Height(), 512);
  EXPECT_TRUE(CVideoTexture::KeyEnable());
}

TEST(VideoRegionRecord, ATruncatedRecordFails) {
  auto bytes = RecordOfVersion(2);
  // This removes the last two switch bytes, so the data runs out after the key switch, in the
  // middle of the settings.
  bytes.resize(bytes.size() - 2);
  CVideoRegionPrimitive read;
  LiveVideoSettingsGuard guard;
  EXPECT_NE(testing::CauseOf(bytes, [&](Archive& ar) { read.Serialize(ar); }), ArchiveException::none);
}

TEST(VideoRegionTextureCoordinates, TheTableOfRastersAndTextures) {
  struct Case {
    int32_t rasterW, rasterH, texW, texH;
    float s, t, ds, dt;
  };
  // When the texture is wider than the raster, s and t are the used fractions: 720 / 1024 =
  // 0.703125 and 486 / 512 = 0.94921875. The steps ds and dt are a fiftieth of them, for example
  // 0.703125 / 50 = 0.0140625. Otherwise the whole texture is used, with 1 and 0.02; equal widths
  // and a texture of size zero fall into this case.
  const Case cases[] = {
      {720, 486, 1024, 512, 0.703125f, 0.94921875f, 0.0140625f, 0.018984375f},
      {720, 576, 1024, 1024, 0.703125f, 0.5625f, 0.0140625f, 0.01125f},
      {720, 486, 720, 486, 1, 1, 0.02f, 0.02f},  // as wide as the raster
      {720, 486, 512, 256, 1, 1, 0.02f, 0.02f},  // narrower than the raster
      {720, 486, 0, 0, 1, 1, 0.02f, 0.02f},      // a texture of no size
  };
  for (const Case& c : cases) {
    const auto e = CVideoRegionPrimitive::ComputeTextureExtent(c.rasterW, c.rasterH, c.texW, c.texH);
    SCOPED_TRACE(std::to_string(c.rasterW) + "x" + std::to_string(c.rasterH) + " on " + std::to_string(c.texW) +
                 "x" + std::to_string(c.texH));
    EXPECT_FLOAT_EQ(e.s, c.s);
    EXPECT_FLOAT_EQ(e.t, c.t);
    EXPECT_FLOAT_EQ(e.ds, c.ds);
    EXPECT_FLOAT_EQ(e.dt, c.dt);
  }
}

// The size alone does not decide. The last two rasters differ from an accepted one in a single
// field, the rate 30 instead of 29.97 and the fifth value 1 instead of 0, and both are refused.
TEST(VideoRegionTextureCoordinates, OnlyTheTwoStandardDefinitionPresetsHaveLiveVideo) {
  EXPECT_TRUE(CVideoRegionPrimitive::IsLiveVideoRaster(SceneRaster{720, 486, 9, 10, 0, 0, 29.97f}));
  EXPECT_TRUE(CVideoRegionPrimitive::IsLiveVideoRaster(SceneRaster{720, 576, 1067, 1000, 0, 0, 25.0f}));
  EXPECT_FALSE(CVideoRegionPrimitive::IsLiveVideoRaster(SceneRaster{1920, 1080, 1, 1, 0, 0, 29.97f}));
  EXPECT_FALSE(CVideoRegionPrimitive::IsLiveVideoRaster(SceneRaster{1280, 720, 1, 1, 0, 0, 59.94f}));
  EXPECT_FALSE(CVideoRegionPrimitive::IsLiveVideoRaster(SceneRaster{720, 486, 9, 10, 0, 0, 30.0f}));
  EXPECT_FALSE(CVideoRegionPrimitive::IsLiveVideoRaster(SceneRaster{720, 576, 1067, 1000, 1, 0, 25.0f}));
}

TEST(VideoRegionTextureCoordinates, AnHDBoardRasterMakesNoTextureOnRead) {
  // The board context answers 1920 x 1080: the read must not reach the board device at all.
  RecordingHost host;
  host.hasBoard = true;
  host.raster = SceneRaster{1920, 1080, 1, 1, 0, 0, 29.97f};
  HostInstall install(&host);
  LiveVideoSettingsGuard guard;
  CVideoRegionPrimitive read;
  EXPECT_EQ(testing::Load(RecordOfVersion(2), [&](Archive& ar) { read.Serialize(ar); }), 0u);
  // No reference to the live-video texture was taken, although the record asked for source 2 and a
  // board was reported.
  EXPECT_EQ(CVideoTexture::RefCount(), 0);
}

// The region is created once and its answers change with the setting, without any call on the
// region in between. So the part count is worked out from the process-wide setting when asked and
// is not fixed at creation.
TEST(VideoRegionElement, PartCountFollowsTransparencyEnable) {
  LiveVideoSettingsGuard guard;
  CVideoRegionPrimitive region;
  CVideoTexture::TransparencyEnable(true);
  EXPECT_EQ(region.GetPartCount(), 1);
  EXPECT_TRUE(region.AcceptsParameter(Shine)) << "a part offers the Shine value";
  CVideoTexture::TransparencyEnable(false);
  EXPECT_EQ(region.GetPartCount(), 0);
  EXPECT_FALSE(region.AcceptsParameter(Shine));
}

// The host reports no board, so these count as canvas frames. With source 1 each frame hands the
// switches to the mixer; with source 0 neither counter moves.
TEST(VideoRegionElement, SourceOneSendsTheSwitchesToTheMixerOnCanvasFramesToo) {
  LiveVideoSettingsGuard guard;
  RecordingHost host;
  HostInstall install(&host);
  CVideoRegionPrimitive region;
  CVideoTexture::Source(1);
  CVideoTexture::KeyEnable(true);
  CVideoTexture::ShapeEnable(true);
  // Null frame values are accepted here; the switches are sent all the same.
  region.SetFrameValues(nullptr);
  EXPECT_EQ(host.mixerCalls, 1);
  EXPECT_TRUE(host.mixerKey);
  EXPECT_TRUE(host.mixerShape);
  EXPECT_EQ(host.boardCalls, 0);
  CVideoTexture::Source(0);
  region.SetFrameValues(nullptr);
  EXPECT_EQ(host.mixerCalls, 1);
  EXPECT_EQ(host.boardCalls, 0) << "the board's video input is switched on board frames only";
}

TEST(VideoRegionElement, TheFactoryMakesVideoRegions) {
  RegisterVideoRegionElement();
  std::unique_ptr<CPrimitive> made(CreateElement(TypeVideoRegion));
  ASSERT_NE(dynamic_cast<CVideoRegionPrimitive*>(made.get()), nullptr);
  EXPECT_EQ(made->GetType(), 15);
  EXPECT_EQ(made->GetTypeName(), "Video Region");
}

// The canvas picture in a 64 x 64 headless context: the unit square covers pixels 16 to 48.
class VideoRegionDraw : public testing::ImageSceneTest {
protected:
  void SetUp() override {
    ImageSceneTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so this one has to look for
    // it before it uses the scene.
    if (HasFatalFailure()) return;
    SetVideoRegionHost(&regionHost);
    region = new CVideoRegionPrimitive();
    auto* node = new CNode(region, &scene, true);
    node->AddRef();
    node->SetName("video");
    scene.AddNode(node, nullptr, -1, false);
    region->ResetTransformKeys();
    nodes.push_back(node);
  }
  void TearDown() override {
    // The host is a member of this fixture, so the global pointer to it has to be cleared before
    // the fixture goes.
    SetVideoRegionHost(nullptr);
    ImageSceneTest::TearDown();
  }
  // One canvas frame: the same values are first handed to the element and then used to draw it.
  // The assertion leaves only this helper, not the test that called it.
  void Draw() {
    FrameValuesRef v = region->GetNode()->GetFrameValues(0, 0, false);
    ASSERT_TRUE(bool(v));
    region->SetFrameValues(v.get());
    region->RenderAt(v.get(), 0, 0);
    host->Finish();
  }
  // The pixel comes with alpha in its lowest byte; the shift leaves 0xRRGGBB.
  uint32_t Rgb(int x, int y) { return Gl().ReadPixel(x, y) >> 8; }

  RecordingHost regionHost;
  CVideoRegionPrimitive* region = nullptr;
};

TEST_F(VideoRegionDraw, TheCanvasShowsEightBarsOnTheBackground) {
  Draw();
  ASSERT_FALSE(region->BlendAnswer());
  // Bar i's middle: 32 + 32 * (-0.45 + 0.1125 * (i + 0.5)).
  const uint32_t bars[8] = {0xFFFFFF, 0xFFFF7F, 0x7FFFFF, 0x00FF00, 0xFF7FFF, 0xFF0000, 0x0000FF, 0x000000};
  for (int i = 0; i < 8; ++i) {
    // Bars are 0.1125 * 32 = 3.6 pixels wide, so sampling the middle keeps clear of the
    // neighbours. Bar 0 gives 32 - 12.6 = 19.4, pixel 19, and bar 7 gives 44.6, pixel 44.
    const int x = int(32 + 32 * (-0.45 + 0.1125 * (i + 0.5)));
    const uint32_t got = Rgb(x, 32);
    SCOPED_TRACE("bar " + std::to_string(i));
    // The channels are compared one by one, since a tolerance of 2 on the packed value would cover
    // only the lowest channel.
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((bars[i] >> shift) & 0xFF), 2);
  }
  // The background edge above and below the bars, and nothing outside the square.
  const uint32_t edge = Rgb(32, 46);
  EXPECT_NEAR(int(edge >> 16), 0x7F, 2);
  EXPECT_NEAR(int(edge & 0xFF), 0xFF, 2);
  // Both points lie outside the 16 to 48 range of the square, one to the left and one beyond its
  // upper limit in y.
  EXPECT_EQ(Rgb(8, 32), 0x000000u);
  EXPECT_EQ(Rgb(32, 56), 0x000000u);
}

// The blend answer is part of what the recorded list depends on. When the host's answer changes,
// the next frame has to record the picture anew, but under the same list number.
TEST_F(VideoRegionDraw, AChangeOfBlendAnswerRebuildsTheCanvasPicture) {
  Draw();
  EXPECT_NE(region->hostList, 0);
  const int32_t list = region->hostList;
  regionHost.alternative = true;
  // The first picture is wiped, so the pixel read below can come only from the second drawing.
  host->Clear(GL_COLOR_BUFFER_BIT);
  Draw();
  EXPECT_TRUE(region->BlendAnswer());
  EXPECT_EQ(region->hostList, list) << "the same list is recorded again";
  // With plain blending the background drawn after the bars covers them.
  const uint32_t red = Rgb(37, 32);
  EXPECT_NEAR(int(red >> 16), 0x7F, 2);
  EXPECT_NEAR(int(red & 0xFF), 0xFF, 2);
}

// After a release the element must be able to draw again by itself: the list number is back at 0
// and the refresh flag is set, so the next frame records a new list.
TEST_F(VideoRegionDraw, ReleasingDeviceObjectsDropsTheListAndTheHandle) {
  Draw();
  ASSERT_NE(region->hostList, 0);
  region->ReleaseResources(false, true);
  EXPECT_EQ(region->hostList, 0);
  EXPECT_FALSE(region->HasTextureHandle());
  EXPECT_TRUE(region->hostNeedsRefresh);
  host->Clear(GL_COLOR_BUFFER_BIT);
  Draw();
  EXPECT_NE(region->hostList, 0);
  // Pixel 19 is the middle of the white bar 0, so anything but black means the picture is back.
  EXPECT_NE(Rgb(19, 32), 0x000000u);
}

// The board picture on the emulated Quon board: the board context's live-video texture, streamed from
// the board's live input, fills the unit square with the used part of the texture.
class VideoRegionBoard : public testing::EglTest {
protected:
  void SetUp() override {
    EglTest::SetUp();
    quon_emulator::Reset();
    // The raster size is set before the board context is created, and the host reports the same
    // size to the element.
    quon_emulator::SetRasterSize(kW, kH);
    board = static_cast<CQuonGL*>(GL(1));
    ASSERT_TRUE(board && board->Present()) << "the emulated board libraries were not loaded";
    void* boards[1] = {&handle};
    context = board->CreateContext(1, boards);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(board->MakeCurrent(context, nullptr));
    host.hasBoard = true;
    host.raster = SceneRaster{kW, kH, 1, 1, 0, 0, 29.97f};
    SetVideoRegionHost(&host);
    // The texture becomes 128 x 96 for a 64 x 48 raster. By the extent rule tested above, s is 64
    // / 128 = 0.5 and ds is 0.01.
    CVideoTexture::Width(2 * kW);  // the live picture uses the left half of the texture
    CVideoTexture::Height(2 * kH);
    scene.SetChannel(&channel);
    region = new CVideoRegionPrimitive();
    node = new CNode(region, &scene, true);
    node->AddRef();
    scene.AddNode(node, nullptr, -1, false);
    region->ResetTransformKeys();
  }
  void TearDown() override {
    // The node is released first, while the board context still exists for whatever the element
    // holds there. The null checks are needed because SetUp may have stopped at one of its
    // assertions.
    if (node) CNode::Release(node);
    SetVideoRegionHost(nullptr);
    if (board && context) board->DeleteContext(context);
    GL(2);
    EglTest::TearDown();
  }
  static constexpr int kW = 64, kH = 48;
  LiveVideoSettingsGuard settings;
  testing::SceneServicesGuard services;
  RecordingHost host;
  testing::FakeSceneChannel channel;
  // Declared after channel, whose address it is given, so the scene is destroyed before the
  // channel.
  CSceneGraph scene{false, nullptr};
  CQuonGL* board = nullptr;
  void* context = nullptr;
  int handle = 0;
  CVideoRegionPrimitive* region = nullptr;
  CNode* node = nullptr;
};

TEST_F(VideoRegionBoard, TheBoardFrameShowsTheLiveInputInsideTheSquare) {
  CGL* gl = GL(1);
  gl->ClearColor(0, 0, 0, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  FrameValuesRef v = node->GetFrameValues(0, 0, false);
  ASSERT_TRUE(bool(v));
  // A new element's handle holds no texture; the first board frame after a release binds one.
  region->SetFrameValues(v.get());
  EXPECT_EQ(CVideoTexture::TexID(), 0u);
  // Releasing drops the empty handle that the new element started with; only without a handle does
  // the next board frame bind a real texture.
  region->ReleaseResources(false, true);
  ASSERT_FALSE(region->HasTextureHandle());
  region->SetFrameValues(v.get());
  ASSERT_TRUE(region->HasTextureHandle());
  ASSERT_NE(CVideoTexture::TexID(), 0u);
  // Two board frames have run by now, but only one upload is in the journal, as the first frame
  // had no texture.
  EXPECT_EQ(quon_emulator::JournalOf("glVidTexImage2DVLM").size(), 1u) << "the board streams its live input";
  EXPECT_EQ(host.boardCalls, 2) << "the board's video input takes the switches on every board frame";

  // The scene's pass: the unit square fills the frame.
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  // The bounds are the edges of the unit square, so frame column x corresponds to u = (x + 0.5) /
  // 64 across the picture.
  gl->Ortho(-0.5, 0.5, -0.5, 0.5, -10, 10);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  // The board picture is the board list, called with the element's material on the board device.
  region->SetupMaterial(4, v.get());
  ASSERT_TRUE(IsBoardDrawing());
  ASSERT_NE(region->boardList, 0);
  gl->CallList(GLuint(region->boardList));
  // The frame is fetched from the emulator only after the swap, which completes the picture.
  ASSERT_TRUE(gl->SwapBuffers(nullptr));
  const quon_emulator::Frame frame = quon_emulator::LastFrame();
  ASSERT_EQ(frame.width, kW);
  // Reads a pixel of the middle row, four bytes each. Alpha is forced to 0xFF here and in the
  // expected values, so only the colours are compared.
  auto at = [&](int x) {
    uint32_t value = 0;
    std::memcpy(&value, frame.rgba.data() + (size_t(kH / 2) * kW + x) * 4, 4);
    return value | 0xFF000000u;
  };
  // Output x maps to texture x = (0.01 + u * 0.48) * 2 * kW: the left half of the live pattern's bars.
  for (int x : {6, 22, 38, 58}) {
    const double u = (x + 0.5) / kW;
    // The picture runs from 0.01 to 0.49 of the texture width, one step ds inside each edge of the
    // used half. For x = 6, u is 0.1016, and (0.01 + 0.0488) * 128 = 7.5 gives column 7. The four
    // samples land in columns 7, 22, 38 and 57, one in each of the 16-column bars 0 to 3.
    const int textureX = int((0.01 + u * 0.48) * 2 * kW);
    SCOPED_TRACE("x " + std::to_string(x));
    EXPECT_EQ(at(x), quon_emulator::PatternPixel(textureX, kH / 2, 2 * kW, 2 * kH) | 0xFF000000u);
  }
  // The right edge shows bar 3: the right half of the texture (bars 4 to 7) is never used.
  EXPECT_EQ(at(kW - 2), quon_emulator::PatternPixel(3 * 2 * kW / 8, 0, 2 * kW, 2 * kH) | 0xFF000000u);
}

}  // namespace
}  // namespace kesto
