/*
 * Checks CBackground through its values in memory, its stream and archive bytes, and the pixels it
 * draws on a host device. MakeAnchor fills single anchors, and the gradients reach the background
 * through SetGradient. The tests treat anchors 0, 3, 6 and 9 as corners and pair side anchors
 * across the picture: 1 with 8, 4 with 11 and 5 with 10. Archive tests go through Store, Load and
 * CauseOf, while the drawing tests share a fixture that clears the target and turns on blending
 * first.
 */
#include "elements/Background.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/testing/ArchiveBytes.h"
#include "render_device/testing/HostDeviceTest.h"

namespace kesto::testing {
namespace {

Anchor MakeAnchor(COLORREF colour, int32_t alpha, float position, bool enabled) {
  Anchor a;
  a.m_Color = colour;
  a.m_Alpha = alpha;
  a.m_Position = position;
  a.m_Enabled = enabled ? 1 : 0;
  return a;
}

// A gradient with distinct corners and vertical anchor 4 and horizontal anchor 1 enabled (case 5).
std::unique_ptr<CBackground> CrossingGradient() {
  auto b = std::make_unique<CBackground>(1, 0, 1.0f);
  AnchorInformation info;
  // Only the corners start enabled; a side anchor takes part once it is replaced below.
  for (int i = 0; i < 12; ++i) info.m_Anchors[i] = MakeAnchor(0, 255, 0.5f, i % 3 == 0);
  info.m_Anchors[1] = MakeAnchor(RGB(50, 0, 0), 255, 0.5f, true);     // left side, h
  info.m_Anchors[8] = MakeAnchor(RGB(150, 0, 0), 255, 0.5f, true);    // its partner on the right, h'
  info.m_Anchors[4] = MakeAnchor(RGB(119, 0, 0), 255, 0.7f, true);    // bottom side, v
  info.m_Anchors[11] = MakeAnchor(RGB(119, 0, 0), 255, 0.3f, true);   // its partner on the top, v'
  b->SetGradient(info, 5);
  return b;
}

TEST(Background, CrossingColourTruncatesAsStored) {
  // 50 toward 150 at the float position 0.7 gives 50 + trunc(69.99...) = 119; the vertical pair is 119 flat.
  auto b = CrossingGradient();
  EXPECT_EQ(b->CrossingColour(4, 1) & 0xFF, 119u);
  // The top byte is the alpha: the four anchors involved hold 255, so their mix stays 255.
  EXPECT_EQ(b->CrossingColour(4, 1) >> 24, 255u);
}

TEST(Background, CrossingColourFollowsThePositionsAsStored) {
  // The first mix, c1, runs from h to hp by pv, and c2 runs from v to vp by ph; the expected red
  // is the truncated mean of the two.
  struct Case {
    COLORREF h, hp, v, vp;
    float pv, ph;
    uint8_t red;
  };
  const Case cases[] = {
      // c1 = 50 + trunc(0.7f x 100) = 119 (a float product gives 120), c2 = 120: (119 + 120) / 2 = 119.
      {RGB(50, 0, 0), RGB(150, 0, 0), RGB(120, 0, 0), RGB(120, 0, 0), 0.7f, 0.5f, 119},
      // Downwards: c1 = 150 + trunc(0.7f x -100) = 81; c2 = 81: 81.
      {RGB(150, 0, 0), RGB(50, 0, 0), RGB(81, 0, 0), RGB(81, 0, 0), 0.7f, 0.5f, 81},
      // c2 moves by h's position from v: 0 + trunc(0.25 x 200) = 50; c1 = 10: (10 + 50) / 2 = 30.
      {RGB(10, 0, 0), RGB(10, 0, 0), RGB(0, 0, 0), RGB(200, 0, 0), 0.5f, 0.25f, 30},
      // At the ends the crossing takes the anchors' own colours.
      {RGB(40, 0, 0), RGB(240, 0, 0), RGB(40, 0, 0), RGB(90, 0, 0), 0.0f, 0.0f, 40},
      {RGB(40, 0, 0), RGB(240, 0, 0), RGB(90, 0, 0), RGB(240, 0, 0), 1.0f, 1.0f, 240},
  };
  for (const Case& c : cases) {
    CBackground b(1, 0, 1.0f);
    AnchorInformation info;
    for (int i = 0; i < 12; ++i) info.m_Anchors[i] = MakeAnchor(0, 255, 0.5f, i % 3 == 0);
    info.m_Anchors[1] = MakeAnchor(c.h, 255, c.ph, true);
    // Both partners stay at 0.5 in each case, and the expected reds do not depend on it: only the
    // positions of anchors 4 and 1 steer the mix.
    info.m_Anchors[8] = MakeAnchor(c.hp, 255, 0.5f, true);
    info.m_Anchors[4] = MakeAnchor(c.v, 255, c.pv, true);
    info.m_Anchors[11] = MakeAnchor(c.vp, 255, 0.5f, true);
    b.SetGradient(info, 5);
    EXPECT_EQ(b.CrossingColour(4, 1) & 0xFF, uint32_t(c.red)) << c.pv << " " << c.ph;
  }
}

TEST(Background, StreamIs212BytesAndReadsBack) {
  auto source = CrossingGradient();
  source->colour = RGB(1, 2, 3);
  source->alpha = 0.25f;
  source->drawingKind = 2;
  MemoryStream stream;
  source->TransferStream(stream);
  ASSERT_EQ(stream.Bytes().size(), 212u);
  CBackground copy(0, 0, 1.0f);
  // The flag sets the direction: the same TransferStream call that wrote the source now fills the
  // copy.
  copy.loadFromStream = 1;
  // Writing left the stream at its end, so it has to be rewound before reading.
  stream.SeekToBegin();
  copy.TransferStream(stream);
  EXPECT_FALSE(copy.Differs(*source));
  // Differs does not look at the drawing kind, so it needs a check of its own.
  EXPECT_EQ(copy.drawingKind, 2);
  EXPECT_EQ(copy.drawingCase, 5);
}

TEST(Background, SetGradientCleansValuesOutOfRange) {
  AnchorInformation info;
  info.m_Anchors[0] = MakeAnchor(0, 300, 0.0f, true);
  info.m_Anchors[2] = MakeAnchor(0, 10, 1.5f, true);
  info.m_Anchors[3] = MakeAnchor(0, 10, -0.5f, true);
  CBackground b(1, 0, 1.0f);
  b.SetGradient(info, 12);
  // Bad values fall to 0 instead of the nearest limit: alpha 300 becomes 0, not 255; position 1.5
  // becomes 0, not 1; and case 12 becomes case 0.
  EXPECT_EQ(b.anchors.m_Anchors[0].m_Alpha, 0);
  EXPECT_EQ(b.anchors.m_Anchors[2].m_Position, 0.0f);
  EXPECT_EQ(b.anchors.m_Anchors[2].m_Enabled, 0) << "a side anchor out of range is disabled";
  EXPECT_EQ(b.anchors.m_Anchors[3].m_Enabled, 1) << "a corner stays enabled";
  EXPECT_EQ(b.drawingCase, 0);
}

TEST(Background, DiffersIgnoresAnchorsDisabledInTheFirst) {
  CBackground a(1, 0, 1.0f), b(1, 0, 1.0f);
  b.anchors.m_Anchors[5] = MakeAnchor(RGB(9, 9, 9), 7, 0.4f, true);
  // The comparison is one-sided. Anchor 5 is disabled in a, so a skips it whatever b holds there;
  // asked from b, where it is enabled, the same pair differs.
  EXPECT_FALSE(a.Differs(b));
  EXPECT_TRUE(b.Differs(a));
  b.drawingKind = 3;
  EXPECT_TRUE(b.Differs(a)) << "still the anchor";
  // A fresh object without the changed anchor leaves the drawing kind as the only difference.
  CBackground c(1, 0, 1.0f);
  c.drawingKind = 3;
  EXPECT_FALSE(c.Differs(a)) << "the drawing kind is not compared";
}

TEST(Background, PresetsOutsideThePaletteGiveThePlainDefault) {
  // The two-argument constructor takes a preset number, while the three-argument one used by the
  // other tests takes mode, colour and alpha directly.
  CBackground b(7, 0);
  EXPECT_EQ(b.mode, 0);
  EXPECT_EQ(b.colour, 0u);
  EXPECT_EQ(b.alpha, 1.0f);
  EXPECT_EQ(b.GetBackgroundKind(), BkgSolid);
}

std::vector<uint8_t> StoredRecord(const CBackground& b) {
  // Serialize both loads and stores, so it is not const; the archive made by Store only writes.
  return Store([&](Archive& ar) { const_cast<CBackground&>(b).Serialize(ar); });
}

TEST(Background, GradientRecordRestoresCaseAndAnchorsOnly) {
  auto source = CrossingGradient();
  source->drawingKind = 2;
  // Starts solid with its own colour and alpha, so fields the record restores can be told from
  // those it leaves alone.
  CBackground copy(0, RGB(7, 7, 7), 0.5f);
  EXPECT_EQ(Load(StoredRecord(*source), [&](Archive& ar) { copy.Serialize(ar); }), 0u);
  EXPECT_EQ(copy.mode, 1);
  EXPECT_EQ(copy.drawingCase, 5);
  EXPECT_EQ(copy.drawingKind, 2);
  EXPECT_TRUE(copy.anchors == source->anchors);
  EXPECT_EQ(copy.colour, RGB(7, 7, 7)) << "a gradient record keeps the colour the object had";
  EXPECT_EQ(copy.alpha, 0.5f);
}

TEST(Background, RecordFailures) {
  // The base record of a plain background, then the background's own words.
  const std::vector<uint8_t> base = Store([](Archive& ar) { CPrimitive().Serialize(ar); });
  auto with = [&](std::vector<int32_t> words, size_t cut = 0) {
    std::vector<uint8_t> b = base;
    // Words are appended low byte first, so 5 becomes the bytes 5, 0, 0, 0.
    for (int32_t w : words)
      for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(w) >> (8 * i)));
    b.resize(b.size() - cut);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ArchiveException::Cause cause;
  };
  // The first word is the version and the second the mode. Version 2 and mode 2 are both refused,
  // and a gradient that stops before its anchors also counts as a bad schema, not as an end of
  // file. A version 0 record is complete after its version word.
  for (const Case& c : {Case{"newer", with({2, 0}), ArchiveException::badSchema},
                        Case{"mode", with({1, 2}), ArchiveException::badSchema},
                        Case{"gradient cut short", with({1, 1, 0, 5}), ArchiveException::badSchema},
                        Case{"version 0 ends", with({0}), ArchiveException::none}}) {
    CBackground b(0, 0, 1.0f);
    EXPECT_EQ(CauseOf(c.bytes, [&](Archive& ar) { b.Serialize(ar); }), c.cause) << c.what;
  }
}

class BackgroundPixels : public HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so this check keeps the lines
    // below from using a device that was not set up.
    if (HasFatalFailure()) return;
    ClearInPixelCoordinates(1);
    // Without blending the alpha would not change the colour read back, and the transparency cases
    // would all show full red.
    host->Enable(GL_BLEND, nullptr);
    host->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  uint32_t Rgb(int x, int y) {
    // Drawing has to be complete before the pixel is read; the shift then drops the lowest byte
    // and leaves red, green and blue as 0xRRGGBB.
    host->Finish();
    return Gl().ReadPixel(x, y) >> 8;
  }
};

TEST_F(BackgroundPixels, TransparencyScalesTheSolidAlpha) {
  struct Case {
    double transparency;
    uint32_t rgb;
  };
  for (Case c : {Case{0, 0xFF0000}, Case{100, 0x000000}, Case{50, 0x800000}}) {
    // Each case needs a fresh target, or its red would blend over that of the case before.
    host->Clear(GL_COLOR_BUFFER_BIT);
    CBackground b(0, RGB(255, 0, 0), 1.0f);
    FrameValues v{};
    v[Transparency] = c.transparency;
    b.Draw(&v, 0, 0, Width(), Height(), 2);
    const uint32_t got = Rgb(32, 32);
    // Transparency 50 halves the alpha, so 255 over black gives about 127.5; the tolerance of 1
    // accepts rounding either way.
    EXPECT_NEAR(double(got >> 16), double(c.rgb >> 16), 1.0) << c.transparency;
    EXPECT_EQ(got & 0xFFFF, 0u);
  }
}

TEST_F(BackgroundPixels, CrossingPointShowsItsComputedColour) {
  auto b = CrossingGradient();
  // y runs up here: the crossing lies at (0.7 w, 0.5 h).
  b->Draw(nullptr, 0, 0, Width(), Height(), 3);
  const uint32_t red = Rgb(int(0.7 * Width()), Height() / 2) >> 16;
  // The sampled pixel lies near the crossing, not exactly on it, and red changes across the
  // picture, hence the margin of 3.
  EXPECT_NEAR(double(red), 119.0, 3.0);
}

TEST_F(BackgroundPixels, CaseZeroIsOnePolygonWhateverSidesAreOn) {
  CBackground b(1, 0, 1.0f);
  AnchorInformation info;
  for (int i = 0; i < 12; ++i) info.m_Anchors[i] = MakeAnchor(RGB(0, 0, 200), 255, 0.5f, true);
  info.m_Anchors[4] = MakeAnchor(RGB(255, 255, 255), 255, 0.5f, true);
  b.SetGradient(info, 0);
  b.Draw(nullptr, 0, 0, Width(), Height(), 3);
  // 0xC8 is the blue 200 of the other anchors; any share of the white anchor would lift red and
  // green above 0.
  EXPECT_EQ(Rgb(Width() / 2, Height() - 1), 0x0000C8u) << "anchor 4 is not a vertex in case 0";
}

}  // namespace
}  // namespace kesto::testing

namespace kesto::testing {
namespace {

TEST_F(BackgroundPixels, CaseOneDividesAtTheEnabledBottomAnchor) {
  // Corners blue; anchor 4 off, anchor 5 on at 0.25 in red, paired with anchor 10 in red.
  CBackground b(1, 0, 1.0f);
  AnchorInformation info;
  for (int i : {0, 3, 6, 9}) info.m_Anchors[i] = MakeAnchor(RGB(0, 0, 255), 255, 0.0f, true);
  // No other anchor holds green, so any green read back could only come from this one.
  info.m_Anchors[4] = MakeAnchor(RGB(0, 255, 0), 255, 0.8f, false);
  info.m_Anchors[5] = MakeAnchor(RGB(255, 0, 0), 255, 0.25f, true);
  info.m_Anchors[10] = MakeAnchor(RGB(255, 0, 0), 255, 0.9f, true);
  b.SetGradient(info, 1);
  b.Draw(nullptr, 0, 0, Width(), Height(), 3);
  // Anchor 10 sits at 0.9, but the line stands upright at anchor 5's 0.25. A line slanting between
  // the two positions would pass half height at 0.575 of the width, and this pixel would not be
  // nearly pure red.
  EXPECT_GE(Rgb(Width() / 4, Height() / 2) >> 16, 0xF0u) << "the line at anchor 5's x is red";
  EXPECT_EQ((Rgb(Width() / 4, Height() / 2) >> 8) & 0xFF, 0u) << "anchor 4 takes no part";
  EXPECT_GE(Rgb(0, Height() / 2) & 0xFF, 0xF0u) << "the left edge is blue";
}

}  // namespace
}  // namespace kesto::testing
