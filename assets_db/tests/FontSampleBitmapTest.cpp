// The square font sample of a style: the button-face square, the sample drawn by the font sample
// control inside its rectangle only, a Morvent style that shows only the background, its stored form,
// and a style inserted without a picture getting its sample, on both back-ends.
#include <gtest/gtest.h>

#include <cstring>

#include "assets_db/BrowserDatabase.h"
#include "assets_db/BrowserRecordset.h"
#include "assets_db/DataSources.h"
#include "assets_db/Thumbnails.h"
#include "outside/mvttrans/MvtTrans.h"
#include "text2d/DefaultStyle.h"
#include "ScratchDatabase.h"

namespace kesto {
namespace {

struct Style {
  LOGFONTA font{};
  EFFPAR effects;
  explicit Style(const char* face = "Liberation Sans") {
    InitDefaultStyle(font, effects, 0);
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    font.lfHeight = 50;
    font.lfWeight = 400;
    effects.m_NumEdges = 0;
    effects.m_FaceColor = RGB(255, 0, 0);
    effects.m_Transparency = 0;
    effects.m_BitmapFontLink = 0;
    std::memset(effects.m_HasTexture, 0, sizeof effects.m_HasTexture);
    std::memset(effects.m_HasRamp, 0, sizeof effects.m_HasRamp);
  }
};

bool IsButtonFace(const CDib& dib, int x, int y) { return (dib.PixelAt(x, y) & 0xFFFFFF) == (kButtonFaceColor & 0xFFFFFF); }

// Pixels that are not the button face, inside and outside the control's rectangle (0, 0, 94, 86).
void CountDrawn(const CDib& dib, int& inside, int& outside) {
  inside = outside = 0;
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < dib.Width(); ++x)
      if (!IsButtonFace(dib, x, y)) ++((x < 94 && y < 86) ? inside : outside);
}

TEST(FontSampleBitmapTest, TheSampleIsDrawnIntoItsRectangleOnTheButtonFace) {
  Style style;
  CDib sample;
  ASSERT_TRUE(MakeFontSampleBitmap(style.effects, style.font, &sample, kFontSampleSide));
  ASSERT_EQ(sample.Width(), 100);
  ASSERT_EQ(sample.Height(), 100);
  int inside = 0, outside = 0;
  CountDrawn(sample, inside, outside);
  EXPECT_GT(inside, 100) << "the characters were drawn";
  EXPECT_EQ(outside, 0);
  // Somewhere the red face shows.
  bool red = false;
  for (int y = 0; y < 86 && !red; ++y)
    for (int x = 0; x < 94 && !red; ++x) red = (sample.PixelAt(x, y) & 0xFFFFFF) == 0x0000FF;
  EXPECT_TRUE(red);
  EXPECT_EQ(sample.PixelAt(99, 99) >> 24, 0xFFu) << "opaque";

  // It is stored like every thumbnail.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(SaveThumbnailBytes(bytes, sample));
  CDib back;
  ASSERT_TRUE(LoadThumbnailBytes(bytes, &back));
  EXPECT_EQ(back.PixelAt(50, 40), sample.PixelAt(50, 40));

  // A smaller square cuts the sample off; nothing for no size.
  CDib small;
  ASSERT_TRUE(MakeFontSampleBitmap(style.effects, style.font, &small, 40));
  EXPECT_EQ(small.Width(), 40);
  EXPECT_FALSE(MakeFontSampleBitmap(style.effects, style.font, &small, 0));
  EXPECT_FALSE(MakeFontSampleBitmap(style.effects, style.font, nullptr, 100));
}

TEST(FontSampleBitmapTest, AMorventStyleWithItsFontsShowsOnlyTheBackground) {
  Style style("Morvent (3) Block");
  CMvtFont fonts;
  fonts.SetFontName(3, "Morvent (3) Block");
  CDib sample;
  ASSERT_TRUE(MakeFontSampleBitmap(style.effects, style.font, &sample, kFontSampleSide, &fonts));
  int inside = 0, outside = 0;
  CountDrawn(sample, inside, outside);
  EXPECT_EQ(inside + outside, 0);
}

class FontSampleRecordTest : public ::testing::TestWithParam<Backend> {};

TEST_P(FontSampleRecordTest, AStyleInsertedWithoutAPictureGetsItsSample) {
  testing::ScratchDatabase scratch(GetParam());
  if (!scratch.Available()) GTEST_SKIP() << scratch.SkipReason();
  WriteBlankTemplate(scratch.Db());
  CBrowserFontDatabase fonts;
  fonts.SetConnectText(scratch.ConnectText());
  Style style;
  FontStyleRecord sampled;
  sampled.styleName = "Sampled";
  sampled.font = style.font;
  sampled.effects = style.effects;
  std::memset(sampled.effects.m_StyleGuid, 1, 16);
  fonts.InsertFontStyle(sampled);
  FontStyleRecord pictured = sampled;
  pictured.styleName = "Pictured";
  std::memset(pictured.effects.m_StyleGuid, 2, 16);
  ASSERT_TRUE(pictured.largeThumbnail.Create(10, 8));
  fonts.InsertFontStyle(pictured);

  CFontStyleList list;
  ASSERT_TRUE(fonts.LoadFontStyles(list, nullptr, true));
  ASSERT_NE(list.FindByName("Sampled"), nullptr);
  EXPECT_EQ(list.FindByName("Sampled")->largeThumbnail.Width(), 100);
  EXPECT_EQ(list.FindByName("Pictured")->largeThumbnail.Width(), 10) << "a picture it has is kept";
}

INSTANTIATE_TEST_SUITE_P(Backends, FontSampleRecordTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testing::BackendName(info.param); });

}  // namespace
}  // namespace kesto
