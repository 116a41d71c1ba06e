// The squeezeback element: its record in every version, the field rectangles and squeeze entries it works
// out from its node in a headless context whose view maps scene units to 720 x 486 output pixels, and the
// colour-bar picture it draws on the canvas device.

#include <gtest/gtest.h>

#include <memory>

#include "elements/SqueezeBackPrimitive.h"
#include "elements/tests/ImageSceneTest.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"

namespace kesto {
namespace {

// An old record: the base record, then the fields of that version with recognisable values.
std::vector<uint8_t> RecordOfVersion(int32_t version, const double legacyCrop[4]) {
  return testing::Store([&](Archive& ar) {
    CPrimitive base;
    base.Serialize(ar);
    ar << LONG(version) << LONG(2) << LONG(1) << 0.25f << LONG(9);
    if (version <= 2) ar << LONG(-1);
    ar << LONG(1) << LONG(0) << LONG(6) << LONG(40) << LONG(1);
    ar << LONG(720) << LONG(486) << LONG(720) << LONG(486);
    if (version <= 3) ar << LONG(-1) << LONG(-1);
    ar << LONG(11) << LONG(12) << 3.5f << 2.5f;
    if (version <= 2) ar << LONG(-1);
    if (version <= 3) ar << LONG(-1);
    if (version >= 2) ar << LONG(1) << LONG(0) << LONG(1) << LONG(2) << LONG(3) << LONG(4);
    if (version == 2 || version == 3)
      for (int i = 0; i < 4; ++i) ar << legacyCrop[i];
    if (version >= 3) ar << LONG(5) << LONG(7);
  });
}

TEST(SqueezeBackRecord, EveryVersionReadsAndTheCurrentOneRoundTrips) {
  testing::TestImageHost host;
  host.canvas = SceneRaster{720, 486, 9, 10};
  testing::HostScope scope(&host);
  const double crop[4] = {0.1, 0.2, 0.5, 0.5};
  struct Case {
    int32_t version;
    int32_t anchor, stored;
    int32_t cropRect[4];  // after the upgrade
  };
  const Case cases[] = {
      {1, 0, 1, {0, 0, 720, 486}},   // no crop in the record: the whole picture
      {2, 0, 1, {72, 97, 432, 340}},  // legacy crop, no anchor yet
      {3, 5, 7, {72, 97, 432, 340}},
      {4, 5, 7, {1, 2, 3, 4}},        // the crop rectangle as stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CSqueezeBackPrimitive read(0, 0, 100, 100, 1);
    ASSERT_EQ(testing::Load(RecordOfVersion(c.version, crop), [&](Archive& ar) { read.Serialize(ar); }), 0u);
    EXPECT_EQ(read.Slot, 2);
    EXPECT_EQ(read.SlotOn, 1);
    EXPECT_EQ(read.SlotValue, 0.25f);
    EXPECT_EQ(read.SlotOption, 9);
    EXPECT_EQ(read.PixelCrop, 1);
    EXPECT_EQ(read.SpareValue, 6);
    EXPECT_EQ(read.EntryCount, 40);
    EXPECT_EQ(read.Position[0], 11);
    EXPECT_EQ(read.DisplaySize[1], 2.5f);
    EXPECT_EQ(read.AnchorMode, c.anchor);
    EXPECT_EQ(read.StoredValue2, c.stored);
    EXPECT_EQ(read.RecordVersion, c.version);

    // Written back, an old record goes out upgraded as version 4, and reads as it was written.
    const auto bytes = testing::Store([&](Archive& ar) { read.Serialize(ar); });
    EXPECT_EQ(read.RecordVersion, 4);
    EXPECT_EQ(std::vector<int32_t>(read.CropRect, read.CropRect + 4),
              std::vector<int32_t>(c.cropRect, c.cropRect + 4));
    CSqueezeBackPrimitive back(0, 0, 100, 100, 1);
    ASSERT_EQ(testing::Load(bytes, [&](Archive& ar) { back.Serialize(ar); }), 0u);
    EXPECT_EQ(back.RecordVersion, 4);
    EXPECT_EQ(back.Slot, 2);
    EXPECT_EQ(back.SlotValue, 0.25f);
    EXPECT_EQ(back.AnchorMode, c.anchor);
    EXPECT_EQ(std::vector<int32_t>(back.CropRect, back.CropRect + 4), std::vector<int32_t>(c.cropRect, c.cropRect + 4));
    EXPECT_EQ(back.Position[1], 12);
    EXPECT_EQ(back.DisplaySize[0], 3.5f);
  }
  // A newer record than the reader knows is refused.
  CSqueezeBackPrimitive newer(0, 0, 100, 100, 1);
  EXPECT_EQ(testing::CauseOf(RecordOfVersion(5, crop), [&](Archive& ar) { newer.Serialize(ar); }),
            ArchiveException::badSchema);
}

TEST(SqueezeBackRecord, TheFactoryMakesSlotOneSqueezebacks) {
  RegisterSqueezeBackElement();
  std::unique_ptr<CPrimitive> made(CreateElement(TypeSqueezeBack));
  auto* squeeze = dynamic_cast<CSqueezeBackPrimitive*>(made.get());
  ASSERT_NE(squeeze, nullptr);
  EXPECT_EQ(made->GetType(), 23);
  EXPECT_EQ(made->GetTypeName(), "Squeezeback Region");
  EXPECT_EQ(squeeze->GetSqueezeSlot(), 1);
  EXPECT_EQ(squeeze->BaseSize[0], 100);
  EXPECT_EQ(squeeze->AnchorMode, CSqueezeBackPrimitive::AnchorTopLeft);
}

// A view in which a scene unit is an output pixel: x to the right, y up, 720 x 486.
class SqueezeBackGeometry : public testing::ImageSceneTest {
protected:
  void SetUp() override {
    ImageSceneTest::SetUp();
    if (HasFatalFailure()) return;
    imageHost.canvas = SceneRaster{720, 486, 1, 1};
    CPrimitive().GetVideoFormat(&m_format);
    CPrimitive::KeepVideoFormat(imageHost.canvas);
    host->Viewport(0, 0, 720, 486);
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    host->Ortho(0, 720, 0, 486, -10, 10);
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
  }
  void TearDown() override {
    CPrimitive::KeepVideoFormat(m_format);
    ImageSceneTest::TearDown();
  }
  // A squeezeback of the base size on a node at (x, y) output pixels from the top, at the scale.
  CSqueezeBackPrimitive* Add(int32_t w, int32_t h, double x, double y, double sx = 1, double sy = 1) {
    auto* squeeze = new CSqueezeBackPrimitive(0, 0, w, h, 1);
    auto* node = new CNode(squeeze, &scene, true);
    node->AddRef();
    scene.AddNode(node, nullptr, -1, false);
    squeeze->ResetTransformKeys();
    const int32_t in = node->GetInFrame();
    node->SetKey(XPosition, in, x, ModeDefault, true);
    node->SetKey(YPosition, in, 486 - 1 - y, ModeDefault, true);
    node->SetKey(XScale, in, sx, ModeDefault, true);
    node->SetKey(YScale, in, sy, ModeDefault, true);
    nodes.push_back(node);
    return squeeze;
  }
  SceneRaster m_format;  // the process's, put back after the test
};

TEST_F(SqueezeBackGeometry, EntriesFollowTheNodeTheAnchorAndTheVideoSize) {
  struct Case {
    const char* what;
    int32_t anchor;
    int32_t w, h;
    double x, y, sx, sy;
    int32_t crop;  // the crop rectangle applies
    uint32_t entry[9];
  };
  const Case cases[] = {
      {"anchor 5 puts the position at the bottom right", 5, 200, 100, 400, 300, 1, 1, 0,
       {1, 200, 100, 200, 200, 0, 0, 100, 100}},
      {"anchor 0 centres the picture", 0, 200, 100, 400, 300, 1, 1, 0, {1, 200, 100, 300, 250, 0, 0, 100, 100}},
      {"the scale multiplies the base size", 1, 200, 100, 10, 20, 0.5, 2, 0, {1, 100, 200, 10, 20, 0, 0, 100, 100}},
      {"a scale of 0 keeps the base size", 1, 200, 100, 10, 20, 0, 2, 0, {1, 200, 100, 10, 20, 0, 0, 100, 100}},
      {"a picture wider than the video is cut to its width", 1, 1000, 100, 0, 0, 1, 1, 0,
       {1, 720, 100, 0, 0, 0, 0, 100, 100}},
      {"without clipping a position left of the video is sent at 0", 1, 200, 100, -10, 5, 1, 1, 0,
       {1, 200, 100, 0, 5, 0, 0, 100, 100}},
      {"a position beyond the video is not valid", 1, 200, 100, 800, 5, 1, 1, 0, {0, 200, 100, 800, 5, 0, 0, 100, 100}},
      {"the crop in percent of the video", 1, 200, 100, 10, 20, 1, 1, 1, {1, 200, 100, 10, 20, 10, 19, 50, 50}},  // 97/486 is cut to 19 %
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSqueezeBackPrimitive* squeeze = Add(c.w, c.h, c.x, c.y, c.sx, c.sy);
    squeeze->AnchorMode = c.anchor;
    squeeze->CropOn = c.crop;
    squeeze->CropRect[0] = 72, squeeze->CropRect[1] = 97, squeeze->CropRect[2] = 432, squeeze->CropRect[3] = 340;
    ASSERT_TRUE(squeeze->BuildEntries(false));
    ASSERT_EQ(squeeze->Entries().size(), 1u);
    const SqueezeEntry& e = squeeze->Entries()[0];
    EXPECT_EQ(std::vector<uint32_t>(e.w, e.w + 9), std::vector<uint32_t>(c.entry, c.entry + 9));
    EXPECT_EQ(std::vector<uint32_t>(e.w + 9, e.w + 12), std::vector<uint32_t>(3, 0));
  }
}

TEST_F(SqueezeBackGeometry, TheWholeSpanHasTwoFieldsAFrame) {
  CSqueezeBackPrimitive* squeeze = Add(200, 100, 0, 0);
  CNode* node = squeeze->GetNode();
  const int32_t in = node->GetInFrame();
  node->SetOutFrame(in + 9, false, true);
  node->SetKey(XPosition, in + 9, 90, ModeLinear, true);
  ASSERT_TRUE(squeeze->BuildEntries(true));
  EXPECT_EQ(squeeze->EntryCount, 20);
  ASSERT_EQ(squeeze->Entries().size(), 20u);
  // Field by field the position moves from 0 to 90.
  EXPECT_LE(squeeze->Entries()[0].w[3], 5u);
  EXPECT_GE(squeeze->Entries()[19].w[3], 85u);
  for (size_t i = 1; i < 20; ++i) EXPECT_GE(squeeze->Entries()[i].w[3], squeeze->Entries()[i - 1].w[3]) << i;
  // The pixel crop switch sends the crop in pixels of the picture.
  squeeze->PixelCrop = 1;
  squeeze->CropOn = 1;
  squeeze->CropRect[0] = 72, squeeze->CropRect[1] = 97, squeeze->CropRect[2] = 432, squeeze->CropRect[3] = 340;
  ASSERT_TRUE(squeeze->BuildEntries(true));
  const SqueezeEntry& e = squeeze->Entries()[0];
  EXPECT_EQ(e.w[5], 20u);   // 200 x 0.1
  EXPECT_EQ(e.w[6], 20u);   // 100 x 97/486
  EXPECT_EQ(e.w[7], 100u);  // 200 x 0.5
  EXPECT_EQ(e.w[8], 50u);
}

TEST_F(SqueezeBackGeometry, TheCanvasShowsColourBarsWithTheSlotStrip) {
  // The picture hangs from its top-left corner at the node: it covers the right half of the view.
  CSqueezeBackPrimitive* squeeze = Add(360, 486, 360, 0);
  FrameValuesRef v = squeeze->GetNode()->GetFrameValues(squeeze->GetNode()->GetInFrame(), 0, false);
  ASSERT_TRUE(bool(v));
  host->Viewport(0, 0, 64, 64);
  host->Disable(GL_LIGHTING, nullptr);
  host->Disable(GL_DEPTH_TEST, nullptr);
  squeeze->SetFrameValues(v.get());
  squeeze->RenderAt(v.get(), 0, 0);
  host->Finish();
  EXPECT_NEAR(squeeze->DisplaySize[0], 360, 1);
  EXPECT_NEAR(squeeze->DisplaySize[1], 486, 1);
  auto pixel = [&](int x, int y) {
    uint8_t rgba[4] = {};
    host->ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return std::vector<int>{rgba[0] / 8, rgba[1] / 8, rgba[2] / 8};
  };
  const std::vector<int> background{16, 16, 31};
  EXPECT_EQ(pixel(10, 20), (std::vector<int>{0, 0, 0})) << "nothing left of the picture";
  EXPECT_EQ(pixel(45, 1), background) << "the background's margin";
  EXPECT_EQ(pixel(35, 20), (std::vector<int>{31, 31, 31})) << "the first bar";
  EXPECT_EQ(pixel(59, 20), (std::vector<int>{16, 16, 16})) << "the last bar";
  // Over the bars the strip of slot 1 is red; in the alternative blend mode it lies below them.
  EXPECT_EQ(pixel(45, 31), scene.IsAltBlendMode(false) ? background : (std::vector<int>{31, 0, 0}));
}

}  // namespace
}  // namespace kesto
