/*
 * Checks the classes that hold and make pictures: reading pixels from raw layouts and files,
 * drawing and storing colour ramps, swapping a picture's border, and blending one bitmap over
 * another. The tests are independent and share only the two small helpers for expected colours and
 * ramp corners. Pictures are small enough for each expected pixel to be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "outside/velmar2dcg/CALColorGradient.h"
#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/MyBitmapDWord.h"
#include "outside/velmar2dcg/PixelFrame.h"
#include "outside/velmar2dcg/TextureDIB.h"
#include "FakeArchive.h"

namespace {

// Red is the lowest byte, so Rgba(1, 2, 3, 4) is 0x04030201. Alpha is made unsigned before the
// shift, because 255 << 24 does not fit an int.
uint32_t Rgba(int r, int g, int b, int a) { return uint32_t(r) | (g << 8) | (b << 16) | (uint32_t(a) << 24); }

TEST(Dib, PixelsFromWindowsLayouts) {
  // Two rows of 24-bit B, G, R, bottom-up, each row padded to four bytes.
  const uint8_t bgr[] = {0, 0, 255, 0, 255, 0, 0, 0,    // bottom row: red, green, pad
                         255, 0, 0, 255, 255, 255, 0, 0};  // top row: blue, white, pad
  // Two pixels take 6 bytes, padded to 8 per row. Bottom-up means the first 8 bytes are the row y
  // = 1, and the missing alpha is read as 255.
  CDib dib;
  ASSERT_TRUE(dib.CreateDibFromPixels(2, 2, bgr, 24, nullptr, CDib::pfBottomUp));
  EXPECT_EQ(dib.PixelAt(0, 0), Rgba(0, 0, 255, 255));
  EXPECT_EQ(dib.PixelAt(1, 0), Rgba(255, 255, 255, 255));
  EXPECT_EQ(dib.PixelAt(0, 1), Rgba(255, 0, 0, 255));
  EXPECT_EQ(dib.PixelAt(1, 1), Rgba(0, 255, 0, 255));
  const uint8_t rgba[] = {1, 2, 3, 4};
  ASSERT_TRUE(dib.CreateDibFromPixels(1, 1, rgba, 32, nullptr, CDib::pfRgb));
  EXPECT_EQ(dib.PixelAt(0, 0), Rgba(1, 2, 3, 4));
  // Exchanges red and blue and leaves green and alpha in place.
  dib.SwapPixelStorageForQT();
  EXPECT_EQ(dib.PixelAt(0, 0), Rgba(3, 2, 1, 4));
  EXPECT_FALSE(dib.CreateDibFromPixels(0, 5, rgba, 32, nullptr, 0));
  EXPECT_FALSE(dib.CreateDibFromPixels(1, 1, rgba, 16, nullptr, 0));
  EXPECT_FALSE(dib.CreateDibFromPixels(1, 1, nullptr, 32, nullptr, 0));
}

TEST(Dib, FileRoundTripThroughMagick) {
  CTextureDIB tex;
  ASSERT_TRUE(tex.CreateDIB(4, 2));
  CDib dot;
  const uint8_t red[] = {0, 0, 255, 255};
  ASSERT_TRUE(dot.CreateDibFromPixels(1, 1, red, 32, nullptr, 0));
  // Covers just the last pixel of the 4 by 2 picture; the others must come back from the file
  // still transparent.
  tex.OverlayTex(dot, 3, 1);
  const std::string path = ::testing::TempDir() + "/velmar_tex.png";
  ASSERT_TRUE(tex.Write(path));
  // The second argument is the size returned when the file cannot be read, as the last check shows
  // with 7 by 9.
  EXPECT_EQ(CDib::DibSize(path, SIZE{1, 1}).cx, 4);
  CDib back;
  // A width and height of 0 keep the size stored in the file.
  ASSERT_TRUE(back.CreateDibFromFile(path, 0, 0, nullptr, 0, true));
  EXPECT_EQ(back.Width(), 4);
  EXPECT_EQ(back.PixelAt(3, 1), Rgba(255, 0, 0, 255));
  EXPECT_EQ(back.PixelAt(0, 0) >> 24, 0u);
  EXPECT_FALSE(CDib::MultipleLayerFile(path));
  ASSERT_TRUE(back.CreateDibFromFile(path, 8, 4, nullptr, 0, true));  // scaled on reading
  EXPECT_EQ(back.Width(), 8);
  std::remove(path.c_str());
  EXPECT_FALSE(back.CreateDibFromFile(path, 0, 0, nullptr, 0, true));
  EXPECT_FALSE(CDib::M_sLastImageMagickErr.empty());
  EXPECT_EQ(CDib::DibSize(path, SIZE{7, 9}).cy, 9);
}

// The corners sit in slots 0, 3, 6 and 9, counterclockwise from the top left, with room between
// them for the side anchors.
AnchorInformation Corners(COLORREF tl, COLORREF bl, COLORREF br, COLORREF tr) {
  AnchorInformation info;
  info.m_Anchors[0].m_Color = tl;
  info.m_Anchors[3].m_Color = bl;
  info.m_Anchors[6].m_Color = br;
  info.m_Anchors[9].m_Color = tr;
  return info;
}

// Only slots 1, 2, 4 and 5 count. What matters is how many of each pair are enabled: 4 or 5 alone
// both give 1, one of each pair gives 5, and all four give 8. The corners and slot 7 change
// nothing.
TEST(Gradient, DrawingCaseFollowsEnabledSideAnchors) {
  struct Case { std::vector<int> enabled; int drawingCase; };
  const Case cases[] = {{{}, 0}, {{4}, 1}, {{5}, 1}, {{4, 5}, 2}, {{1}, 3}, {{1, 2}, 4},
                        {{4, 2}, 5}, {{5, 1, 2}, 6}, {{4, 5, 1}, 7}, {{1, 2, 4, 5}, 8}, {{0, 3, 6, 9, 7}, 0}};
  for (const Case& c : cases) {
    AnchorInformation info;
    for (int k : c.enabled) info.m_Anchors[k].m_Enabled = 1;
    EXPECT_EQ(CCALColorGradient::DrawingCase(info), c.drawingCase);
  }
}

TEST(Gradient, RampPicturesBlendFromTheAnchors) {
  AnchorInformation info = Corners(RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 0, 255), RGB(255, 0, 0));
  CDib dib;
  ASSERT_TRUE(dib.CreateDibFromAnchor(3, 3, info, 0));
  EXPECT_EQ(dib.PixelAt(0, 0), Rgba(255, 0, 0, 255));
  EXPECT_EQ(dib.PixelAt(2, 2), Rgba(0, 0, 255, 255));
  // Halfway between 255 and 0 is 127.5, rounded up to 128.
  EXPECT_EQ(dib.PixelAt(1, 1), Rgba(128, 0, 128, 255));
  // A horizontal line at a quarter of the height in green: the top quarter blends red to green.
  info.m_Anchors[1] = Anchor{RGB(0, 255, 0), 255, 0.25f, 0, 1, {}};
  info.m_Anchors[8] = Anchor{RGB(0, 255, 0), 255, 0.25f, 0, 1, {}};
  // Five rows span 0 to 4, so a line at 0.25 falls exactly on row 1.
  ASSERT_TRUE(dib.CreateDibFromAnchor(1, 5, info, CCALColorGradient::DrawingCase(info)));
  EXPECT_EQ(dib.PixelAt(0, 1), Rgba(0, 255, 0, 255));
  EXPECT_EQ(dib.PixelAt(0, 4), Rgba(0, 0, 255, 255));
  ASSERT_TRUE(dib.StretchDib(1, 9));
  EXPECT_EQ(dib.PixelAt(0, 8), Rgba(0, 0, 255, 255));
}

TEST(Gradient, StoreSharesAndResetsRampPictures) {
  CCALColorGradient palette;
  const AnchorInformation a = Corners(RGB(1, 2, 3), 0, 0, 0);
  auto first = palette.GetDib(a, 0, 0, 8, 8);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(palette.GetDib(a, 0, 0, 8, 8), first);
  palette.GetDib(a, 0, 0, 16, 16);
  // Size and the face-or-edge argument are both part of the key, so this is a third picture.
  palette.GetDib(a, 0, 1, 8, 8);  // the same ramp on an edge
  EXPECT_EQ(palette.StoredCount(), 3u);
  // Drops both sizes of the face ramp and reports how many; the edge picture stays.
  EXPECT_EQ(palette.SearchAndResetDib(a, 0, 0), 2);
  EXPECT_EQ(palette.StoredCount(), 1u);
  // first still holds the old picture, so its address cannot be reused and a different pointer
  // really means a new picture.
  EXPECT_NE(palette.GetDib(a, 0, 0, 8, 8), first);
  CCALColorGradient::Preset p;
  EXPECT_TRUE(palette.GetPreset(6, 15, p));
  EXPECT_FALSE(p.solid);
  EXPECT_FALSE(palette.GetPreset(7, 0, p));
  EXPECT_TRUE(palette.GetPreset(0, 2, p));
  EXPECT_EQ(p.colour, RGB(255, 0, 0));
}

TEST(PixelFrame, NailingTwiceRestoresTheBorder) {
  std::vector<uint32_t> px(4 * 3);
  // Every pixel carries its own index as its colour, so a misplaced one would show.
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i);
  const std::vector<uint32_t> original = px;
  CPixelFrame frame;
  ASSERT_TRUE(frame.Create(px.data(), 4, 3));
  // Exchanges the alpha of the border with the values kept in the frame, which is why a second
  // call puts everything back.
  ASSERT_TRUE(frame.NailTo(px.data(), 4));
  for (int i : {0, 3, 4, 7, 8, 11}) EXPECT_EQ(px[i] >> 24, 0u) << i;  // the ring is transparent
  EXPECT_EQ(px[5], original[5]);                                     // the inside is untouched
  EXPECT_EQ(px[4] & 0xFFFFFF, 4u);                                   // colours stay
  ASSERT_TRUE(frame.NailTo(px.data(), 4));
  EXPECT_EQ(px, original);
  EXPECT_FALSE(frame.NailTo(px.data(), 5));  // not the size it was made for

  // An archive made empty stores and one made from bytes loads, so the same Serialize call goes
  // both ways.
  ByteArchive out;
  frame.Serialize(out);
  ByteArchive in(out.Bytes());
  CPixelFrame back;
  back.Serialize(in);
  EXPECT_EQ(back.Width(), 4);
  std::vector<uint8_t> bad = out.Bytes();
  // Works on a copy of the bytes. A 4 by 3 picture has 10 border pixels, so a count of 99 must be
  // refused.
  bad[12] = 99;  // a ring count that does not match the size
  ByteArchive badIn(bad);
  EXPECT_THROW(back.Serialize(badIn), kesto::ArchiveException);
}

TEST(MyBitmapDWord, BlendIsSourceOverAndClipped) {
  CMyBitmapDWord dst(2, 1, 0xFF0000FFu);   // opaque blue
  CMyBitmapDWord src(2, 1, 0x80FF0000u);   // half red
  // The source's first pixel lands on column 1 and its second is cut off. With alpha 0x80, red
  // becomes 128 and blue keeps 255 * 127 / 255 = 127, giving 0xFF80007F. Here blue is the lowest
  // byte, unlike in Rgba.
  dst.Blend(src, 1, 0);
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(dst.GetPixel(1, 0), 0xFF80007Fu);
  dst.Blend(src, -5, 7);  // wholly outside: nothing happens
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFF0000FFu);
  EXPECT_FALSE(dst.Create(0, 1));
}

}  // namespace
