// Characters built as run-coded coverage masks, and the still and clip files of our own layouts.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/GlyphRasterizer.h"
#include "outside/velmar2dcg/ImageGear.h"
#include "outside/velmar2dcg/MyCharDraw.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "outside/velmar2dcg/MyVPB.h"
#include "outside/velmar2dcg/TaviskFile.h"

namespace {

// The process id in the name keeps test runs going on at the same time from overwriting each
// other's files.
std::filesystem::path CharDrawScratch(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string("kesto-chardraw-") + std::to_string(::getpid()) + "-" + name);
}

TEST(CharacterMasks, RunsDecodeBackToTheRasterisersMasks) {
  LOGFONTA font{};
  font.lfHeight = -40;
  font.lfWeight = 700;
  std::strcpy(font.lfFaceName, "Arial");
  EFFPAR eff;
  eff.m_NumEdges = 2;
  eff.m_EdgeType[0] = 1;  // a border
  eff.m_EdgeSize[0] = 3;
  eff.m_EdgeType[1] = 2;  // a drop shadow
  eff.m_EdgeSize[1] = 4;
  CTextStyle style;
  style.m_Font = font;
  style.m_Eff = eff;
  GlyphImage expected;
  // The rasteriser's own masks for the same font and effects serve as the reference. create_char
  // receives the same values in separate arguments and must arrive at equal pixels after decoding.
  ASSERT_TRUE(CGlyphRasterizer::Shared().Render(u'G', style, expected));
  ASSERT_EQ(expected.edges.size(), 2u);

  CMyCharDraw draw(nullptr);
  CVlm2dCGCharPByte* face = nullptr;
  CVlm2dCGCharPByteArray* edges = nullptr;
  RECT rect{};
  POINT origin{}, advance{};
  CUnicodes codes;
  ASSERT_TRUE(draw.create_char('G', false, font, eff, &face, &edges, &rect, &origin, &advance, &codes));
  // The caller owns what create_char hands out. The pointers are wrapped before the next ASSERT,
  // since a failing ASSERT returns from the test and would leak them.
  std::unique_ptr<CVlm2dCGCharPByte> ownFace(face);
  std::unique_ptr<CVlm2dCGCharPByteArray> ownEdges(edges);
  ASSERT_NE(face, nullptr);
  ASSERT_NE(edges, nullptr);
  ASSERT_EQ(codes.Codes().size(), 1u);
  EXPECT_EQ(codes.Codes()[0], u'G');
  EXPECT_GT(advance.x, 0);
  EXPECT_EQ(origin.x, expected.face.left);

  // The coded form is compared through its decoded pixels, so the test does not depend on how the
  // coder splits its runs. Row length and height have to match first, because DecodeRuns needs
  // them to lay out the rows.
  auto check = [](const CVlm2dCGCharPByte& coded, const CoverageMask& mask) {
    EXPECT_TRUE(coded.IsCompressed());
    EXPECT_EQ(coded.m_rowLength, mask.width);
    EXPECT_EQ(coded.m_height, mask.height);
    EXPECT_EQ(coded.m_byteCount, int(coded.m_bytes.size()));
    EXPECT_EQ(CVlm2dCGCharPByte::DecodeRuns(coded.m_bytes, coded.m_rowLength, coded.m_height), mask.pixels);
  };
  check(*face, expected.face);
  ASSERT_EQ(edges->GetSize(), 2);
  check(*edges->GetAt(0), expected.edges[0]);
  check(*edges->GetAt(1), expected.edges[1]);
  // The rectangle holds every mask.
  EXPECT_LE(rect.left, expected.edges[1].left);
  // Checked against the face here and against the shadow on the left, because edges can reach
  // further than the face and the rectangle has to cover both.
  EXPECT_GE(rect.right, expected.face.left + expected.face.width);
  codes.Clear();
  EXPECT_TRUE(codes.Codes().empty());
}

TEST(CharacterMasks, RunCodingCases) {
  // The rows cover one long run, no repeats at all, runs at both ends of a literal stretch, and
  // rows of one and two pixels. The 300 equal bytes exceed what a one-byte count can hold (255),
  // so they need more than one run.
  struct Case {
    std::vector<uint8_t> row;
  } cases[] = {{{0, 0, 0, 0}}, {{1, 2, 3}}, {{9, 9, 1, 2, 3, 4, 4}}, {{255}}, {{5, 6}}, {std::vector<uint8_t>(300, 7)}};
  for (const Case& c : cases) {
    // The second row is the first one mirrored, so {9, 9, 1, 2, 3, 4, 4} is also coded as {4, 4,
    // 3, 2, 1, 9, 9}. Equal values then meet at the row break, where a run must not spill into the
    // next row.
    CVlm2dCGCharPByte mask(int(c.row.size()), 2, [&] {
      std::vector<uint8_t> two = c.row;
      two.insert(two.end(), c.row.rbegin(), c.row.rend());
      return two;
    }());
    // Copied first, because CompressData replaces m_bytes with the coded form.
    const std::vector<uint8_t> raw = mask.m_bytes;
    mask.CompressData();
    EXPECT_EQ(mask.m_bytes.size() % 2, 0u);
    EXPECT_EQ(CVlm2dCGCharPByte::DecodeRuns(mask.m_bytes, mask.m_rowLength, 2), raw);
  }
  // The codes a caller may meet: a literal run of three with its padding, and a delta.
  const std::vector<uint8_t> coded = {0, 3, 10, 20, 30, 0, 0, 0, 0, 2, 2, 1, 1, 5, 0, 0, 0, 1};
  EXPECT_EQ(CVlm2dCGCharPByte::DecodeRuns(coded, 3, 2), (std::vector<uint8_t>{10, 20, 30, 5, 0, 0}));
  // A run of four in a row of three makes the whole result empty; it is not cut to fit.
  EXPECT_TRUE(CVlm2dCGCharPByte::DecodeRuns({4, 1, 0, 1}, 3, 1).empty());  // past the row
}

TEST(CharacterDraw, ColoursPicturesAndTextures) {
  CMyCharDraw draw(nullptr);
  const COLORREF edges[6] = {1, 2, 3, 4, 5, 6};
  draw.SetColors(0xFF, 0x10, edges);
  EXPECT_EQ(draw.FaceColor(), 0xFFu);
  EXPECT_EQ(draw.EdgeColor(5), 6u);
  CDib picture;
  ASSERT_TRUE(picture.Create(2, 2));
  // With the flag false the picture is not taken up, even though a valid one is passed.
  draw.SetFaceDibsection(&picture, false);
  EXPECT_EQ(draw.FacePicture(), nullptr);
  draw.SetFaceDibsection(&picture, true);
  EXPECT_EQ(draw.FacePicture(), &picture);
  draw.SetTextureFlag(true, false);
  EXPECT_TRUE(draw.FaceTextured());
  EXPECT_FALSE(draw.EdgesTextured());
}

TEST(StillFiles, VpbRoundTripTurnsTheRowsTopDown) {
  const std::string path = CharDrawScratch("still.vpb").string();
  // Two rows bottom-up: the bottom row red, the top row green.
  const uint8_t pixels[] = {255, 0, 0, 10, 255, 0, 0, 20, 0, 255, 0, 30, 0, 255, 0, 40};
  ASSERT_EQ(CMyVPB::SaveToDisk(path, pixels, true, 2, 2), 0);
  int w = 0, h = 0;
  bool alpha = false;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(CMyVPB::Load(path, w, h, alpha, rgba));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  EXPECT_TRUE(alpha);
  // The green row came second in `pixels` and is first after loading. Its first pixel is {0, 255,
  // 0, 30}, so index 1 is the green value and index 3 the alpha, which shows that alpha travels
  // with its row.
  EXPECT_EQ(rgba[1], 255);  // the top row is green
  EXPECT_EQ(rgba[3], 30);
  // The result tells the failures apart: 1 for an empty size, 2 for a file that cannot be written,
  // here because its directory was never made.
  EXPECT_EQ(CMyVPB::SaveToDisk(path, pixels, false, 0, 2), 1);
  EXPECT_EQ(CMyVPB::SaveToDisk((CharDrawScratch("none") / "x.vpb").string(), pixels, false, 2, 2), 2);
  std::filesystem::remove(path);
}

TEST(ClipFiles, TaviskFramesAndRefusals) {
  const std::string path = CharDrawScratch("clip.tvk").string();
  ASSERT_TRUE(CTaviskFile::Write(path, 2, 1, {{0xFF0000FFu, 0xFF00FF00u}, {1u, 2u}}));
  CTaviskFile clip(path, 1);
  ASSERT_TRUE(clip.IsValid());
  EXPECT_EQ(clip.FrameCount(), 2u);
  // Frames count from 1: frame 2 is the last of this clip, and both 0 and 3 give null.
  const uint32_t* second = clip.GetImageData(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[1], 2u);
  EXPECT_EQ(clip.GetImageData(1)[0], 0xFF0000FFu);
  EXPECT_EQ(clip.GetImageData(3), nullptr);
  EXPECT_EQ(clip.GetImageData(0), nullptr);
  // A file shorter than its header says is refused.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
  // One missing byte is enough. The file is opened afresh, since validity is asked of a newly
  // constructed object.
  EXPECT_FALSE(CTaviskFile(path, 1).IsValid());
  std::filesystem::remove(path);
}

TEST(ImagingErrors, LastPictureLibraryError) {
  CDib picture;
  // The load has to fail first, as it leaves the message that ImageGearError copies out below.
  EXPECT_FALSE(picture.CreateDibFromFile(CharDrawScratch("missing.png").string(), 0, 0, nullptr, 0, true));
  char text[256];
  const int n = ImageGearError(0, "missing.png", text, sizeof text);
  EXPECT_GT(n, 0);
  EXPECT_EQ(std::string(text), CDib::M_sLastImageMagickErr);
  char small[4];
  // The result counts the characters written, not the full length of the message: four bytes hold
  // three characters and the terminator.
  EXPECT_EQ(ImageGearError(0, nullptr, small, sizeof small), 3);
  EXPECT_EQ(std::strlen(small), 3u);
}

}  // namespace
