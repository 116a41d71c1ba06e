/*
 * Exercises the GDI-style font calls against real installed faces: creating and selecting fonts,
 * reading metrics, and fetching glyph outlines. Font pairs a font with a device context and
 * fetches an outline buffer, which Parse splits into polygons and their records for the tests to
 * inspect. Many tests ask for a height of -2048, which for a face with a 2048-unit em makes one
 * output unit equal one design unit, so coordinates can be compared as whole numbers. The
 * expectations depend on Arial resolving to Liberation Sans and on DejaVu Sans being present.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/GlyphOutline.h"

using namespace kesto;

namespace {

// One curve of a contour. In the buffer it is a 2-byte type, a 2-byte point count and then the
// points; the count survives here as the size of the vector.
struct Record {
  WORD type = 0;
  std::vector<POINTFX> points;
};

// One closed contour. The start point comes from the polygon header, and the first record
// continues from it.
struct Polygon {
  DWORD type = 0;
  POINTFX start;
  std::vector<Record> records;
};

// Walks a native outline buffer the way a reader of GDI's layout must; fails the test on any record
// that runs past its polygon or the buffer.
std::vector<Polygon> Parse(const std::vector<uint8_t>& bytes) {
  std::vector<Polygon> polygons;
  size_t at = 0;
  // Each pass takes one polygon. header.cb counts the header together with its records, so adding
  // it to the offset lands on the next header.
  while (at < bytes.size()) {
    TTPOLYGONHEADER header;
    EXPECT_LE(at + sizeof(header), bytes.size());
    // EXPECT only records the failure and carries on, so this break is what keeps the copy below
    // inside the buffer.
    if (at + sizeof(header) > bytes.size()) break;
    std::memcpy(&header, bytes.data() + at, sizeof(header));
    EXPECT_GE(header.cb, sizeof(header));
    EXPECT_LE(at + header.cb, bytes.size());
    // A size smaller than the header must stop the walk too: with a size of 0 the offset would
    // never advance and the loop would not end.
    if (header.cb < sizeof(header) || at + header.cb > bytes.size()) break;
    Polygon p;
    p.type = header.dwType;
    p.start = header.pfxStart;
    size_t r = at + sizeof(header);
    while (r < at + header.cb) {
      Record rec;
      WORD count = 0;
      std::memcpy(&rec.type, bytes.data() + r, 2);
      std::memcpy(&count, bytes.data() + r + 2, 2);
      EXPECT_LE(r + 4 + count * sizeof(POINTFX), at + header.cb);
      rec.points.resize(count);
      std::memcpy(rec.points.data(), bytes.data() + r + 4, count * sizeof(POINTFX));
      // Four bytes of type and count, then 8 bytes a point: a record of 3 points takes 4 + 3 * 8 =
      // 28 bytes.
      r += 4 + count * sizeof(POINTFX);
      p.records.push_back(rec);
    }
    polygons.push_back(p);
    at += header.cb;
  }
  return polygons;
}

// Only the diagonal is written, so this relies on MAT2 starting with its other members at zero.
MAT2 Identity() {
  MAT2 m;
  m.eM11.value = 1;
  m.eM22.value = 1;
  return m;
}

// Owns a font and the device context it is selected into, and releases both together.
class Font {
public:
  // As in GDI, a negative height asks for that em size and a positive one for that cell height. If
  // the font can't be created the context still exists with nothing selected, so callers check
  // Ok() before using it.
  Font(const char* face, LONG height) {
    LOGFONTA lf;
    lf.lfHeight = height;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    m_font = CreateFontIndirectA(&lf);
    m_dc = CreateCompatibleDC(nullptr);
    if (m_font) SelectObject(m_dc, m_font);
  }
  ~Font() {
    // The context goes first, so the font is no longer selected anywhere when it is deleted.
    DeleteDC(m_dc);
    DeleteObject(m_font);
  }
  bool Ok() const { return m_font != nullptr; }
  HDC Dc() const { return m_dc; }

  // The outline of one character, fetched as callers do: size first, then the buffer.
  std::vector<uint8_t> Outline(UINT code, GLYPHMETRICS* gm, UINT format = GGO_NATIVE) const {
    MAT2 m = Identity();
    DWORD size = GetGlyphOutlineA(m_dc, code, format, gm, 0, nullptr, &m);
    EXPECT_NE(size, GDI_ERROR);
    // GDI_ERROR is the largest DWORD value; without this return it would be used as the size of
    // the vector.
    if (size == GDI_ERROR) return {};
    std::vector<uint8_t> bytes(size);
    // A glyph such as a space needs 0 bytes. A second call with size 0 would only be another size
    // query, so it is skipped.
    if (size) {
      EXPECT_EQ(GetGlyphOutlineA(m_dc, code, format, gm, size, bytes.data(), &m), size);
    }
    return bytes;
  }

private:
  HFONT m_font = nullptr;
  HDC m_dc = nullptr;
};

TEST(GlyphOutline, ArialResolvesToLiberationWithItsDesignEm) {
  Font font("Arial", -2048);
  ASSERT_TRUE(font.Ok());
  UINT needed = GetOutlineTextMetricsA(font.Dc(), 0, nullptr);
  // The name strings are stored behind the structure in the same buffer, so the size needed
  // exceeds the structure itself.
  ASSERT_GT(needed, sizeof(OUTLINETEXTMETRICA));
  std::vector<uint8_t> buffer(needed);
  auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
  ASSERT_EQ(GetOutlineTextMetricsA(font.Dc(), needed, otm), needed);
  EXPECT_EQ(otm->otmEMSquare, 2048u);
  // otmpFamilyName holds a byte offset from the start of the buffer, not a usable pointer, hence
  // the addition.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()) + otm->otmpFamilyName), "Liberation Sans");
  EXPECT_GT(otm->otmAscent, 0);
  EXPECT_LT(otm->otmDescent, 0);
  // A buffer one byte short is refused with 0 instead of being filled in part.
  EXPECT_EQ(GetOutlineTextMetricsA(font.Dc(), needed - 1, otm), 0u);

  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(font.Dc(), &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  // Internal leading is the cell height less the em, and the em is 2048 because the font was made
  // with height -2048.
  EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 2048);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
}

// The requested cell height has to be turned into a scale and the metrics rounded to whole units,
// so a difference of one is accepted.
TEST(GlyphOutline, PositiveHeightIsTheCellHeight) {
  for (LONG h : {12, 40, 100}) {
    Font font("DejaVu Sans", h);
    ASSERT_TRUE(font.Ok());
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(font.Dc(), &tm));
    EXPECT_NEAR(tm.tmHeight, h, 1) << h;
  }
}

TEST(GlyphOutline, StraightGlyphIsOnePolygonOfWholeDesignUnitLines) {
  Font font("Arial", -2048);
  ASSERT_TRUE(font.Ok());
  GLYPHMETRICS gm;
  auto bytes = font.Outline('I', &gm);
  auto polygons = Parse(bytes);
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0].type, TT_POLYGON_TYPE);
  // Starts at 1 for the point in the polygon header; the records of the stem add three more, which
  // makes 4.
  int points = 1;
  for (const auto& r : polygons[0].records) {
    EXPECT_EQ(r.type, TT_PRIM_LINE);
    for (const auto& p : r.points) {
      EXPECT_EQ(p.x.fract, 0);
      EXPECT_EQ(p.y.fract, 0);
      ++points;
      // the closing line back to the start is implied, never written
      EXPECT_FALSE(p.x.value == polygons[0].start.x.value && p.y.value == polygons[0].start.y.value);
    }
  }
  EXPECT_EQ(points, 4);  // the four corners of the stem
  EXPECT_GT(gm.gmCellIncX, 0);
  EXPECT_EQ(gm.gmCellIncY, 0);
  EXPECT_GE(gm.gmBlackBoxY, 1400u);  // the cap height of the face in design units
}

TEST(GlyphOutline, RoundGlyphHasTwoContoursOfSplinesEndingOnTheStart) {
  Font font("DejaVu Sans", -2048);
  ASSERT_TRUE(font.Ok());
  GLYPHMETRICS gm;
  auto polygons = Parse(font.Outline('O', &gm));
  ASSERT_EQ(polygons.size(), 2u);
  for (const auto& polygon : polygons) {
    bool spline = false;
    for (const auto& r : polygon.records) {
      EXPECT_TRUE(r.type == TT_PRIM_LINE || r.type == TT_PRIM_QSPLINE);
      spline = spline || r.type == TT_PRIM_QSPLINE;
      // A quadratic spline needs at least one control point and an end point, while a line needs
      // only its end point.
      EXPECT_GE(r.points.size(), r.type == TT_PRIM_QSPLINE ? 2u : 1u);
    }
    EXPECT_TRUE(spline);
    const Record& last = polygon.records.back();
    // The implied closing segment is a straight line, so a contour that ends in a curve has to
    // write its start point again as the end of that curve.
    if (last.type == TT_PRIM_QSPLINE) {
      EXPECT_EQ(last.points.back().x.value, polygon.start.x.value);
      EXPECT_EQ(last.points.back().y.value, polygon.start.y.value);
    }
  }
}

TEST(GlyphOutline, SizeQueriesErrorsAndEmptyGlyphs) {
  Font font("DejaVu Sans", -2048);
  ASSERT_TRUE(font.Ok());
  MAT2 m = Identity();
  GLYPHMETRICS gm;
  DWORD size = GetGlyphOutlineA(font.Dc(), 'A', GGO_NATIVE, &gm, 0, nullptr, &m);
  ASSERT_NE(size, GDI_ERROR);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> small(size - 1);
  EXPECT_EQ(GetGlyphOutlineA(font.Dc(), 'A', GGO_NATIVE, &gm, size - 1, small.data(), &m), GDI_ERROR);
  // From here each call spoils one argument of a valid request: no metrics, no matrix, an
  // unsupported format, an unknown context, and a glyph index beyond the last one a font can hold.
  EXPECT_EQ(GetGlyphOutlineA(font.Dc(), 'A', GGO_NATIVE, nullptr, 0, nullptr, &m), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineA(font.Dc(), 'A', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineA(font.Dc(), 'A', GGO_BITMAP, &gm, 0, nullptr, &m), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineA(reinterpret_cast<HDC>(0x12345), 'A', GGO_NATIVE, &gm, 0, nullptr, &m), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineA(font.Dc(), 0xFFFF, GGO_NATIVE | GGO_GLYPH_INDEX, &gm, 0, nullptr, &m), GDI_ERROR);

  // A space has metrics but no outline.
  EXPECT_EQ(GetGlyphOutlineA(font.Dc(), ' ', GGO_NATIVE, &gm, 0, nullptr, &m), 0u);
  EXPECT_GT(gm.gmCellIncX, 0);
  // GGO_METRICS also returns 0 on success; only GDI_ERROR means failure, and the metrics are
  // filled in either way.
  EXPECT_EQ(GetGlyphOutlineA(font.Dc(), 'A', GGO_METRICS, &gm, 0, nullptr, &m), 0u);
  EXPECT_GT(gm.gmBlackBoxX, 1u);

  // A new context has no font selected, so there is nothing to take an outline from. Its handle
  // works for one DeleteDC, and the second is refused.
  HDC empty = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetGlyphOutlineA(empty, 'A', GGO_NATIVE, &gm, 0, nullptr, &m), GDI_ERROR);
  EXPECT_TRUE(DeleteDC(empty));
  EXPECT_FALSE(DeleteDC(empty));
}

TEST(GlyphOutline, GlyphIndexFromPlacementGivesTheSameOutline) {
  Font font("DejaVu Sans", -2048);
  ASSERT_TRUE(font.Ok());
  WCHAR text[1] = {u'\u00E9'};
  WCHAR glyph = 0;
  GCP_RESULTSW results;
  // The placement call writes the glyph index through this pointer, so glyph changes with each
  // call that uses results.
  results.lpGlyphs = &glyph;
  results.nGlyphs = 1;
  ASSERT_NE(GetCharacterPlacementW(font.Dc(), text, 1, 0, &results, 0), 0u);
  ASSERT_NE(glyph, 0);
  GLYPHMETRICS a, b;
  auto byCode = font.Outline(0xE9, &a);  // é in Windows-1252
  auto byIndex = font.Outline(glyph, &b, GGO_NATIVE | GGO_GLYPH_INDEX);
  EXPECT_FALSE(byCode.empty());
  EXPECT_EQ(byCode, byIndex);
  EXPECT_EQ(a.gmCellIncX, b.gmCellIncX);

  // Windows-1252 0x80 is the euro sign, not a control character.
  WCHAR euro[1] = {u'\u20AC'};
  // results still points at glyph, which from here on holds the index of the euro sign.
  ASSERT_NE(GetCharacterPlacementW(font.Dc(), euro, 1, 0, &results, 0), 0u);
  auto euroByCode = font.Outline(0x80, &a);
  auto euroByIndex = font.Outline(glyph, &b, GGO_NATIVE | GGO_GLYPH_INDEX);
  EXPECT_EQ(euroByCode, euroByIndex);
}

TEST(GlyphOutline, OutlinesScaleWithTheFontAndTheMatrix) {
  Font big("DejaVu Sans", -2048);
  Font half("DejaVu Sans", -1024);
  ASSERT_TRUE(big.Ok() && half.Ok());
  GLYPHMETRICS gmBig, gmHalf;
  auto a = Parse(big.Outline('L', &gmBig));
  auto b = Parse(half.Outline('L', &gmHalf));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  // A FIXED is a signed whole part plus an unsigned fraction in 65536ths: value 3 with fract 32768
  // is 3.5, and value -1 with the same fract is -0.5.
  auto fx = [](const FIXED& f) { return f.value + f.fract / 65536.0; };
  EXPECT_NEAR(fx(b[0].start.x), fx(a[0].start.x) / 2, 1e-3);
  EXPECT_NEAR(fx(b[0].start.y), fx(a[0].start.y) / 2, 1e-3);
  EXPECT_NEAR(gmHalf.gmCellIncX, gmBig.gmCellIncX / 2.0, 1);

  MAT2 mirror = Identity();
  // A horizontal factor of -1 flips x and leaves y alone. The advance goes through the matrix as
  // well, so its sign changes too. Comparing whole parts is enough because this size gives no
  // fractions.
  mirror.eM11.value = -1;
  GLYPHMETRICS gm;
  DWORD size = GetGlyphOutlineA(big.Dc(), 'L', GGO_NATIVE, &gm, 0, nullptr, &mirror);
  std::vector<uint8_t> bytes(size);
  ASSERT_EQ(GetGlyphOutlineA(big.Dc(), 'L', GGO_NATIVE, &gm, size, bytes.data(), &mirror), size);
  auto m = Parse(bytes);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].start.x.value, -a[0].start.x.value);
  EXPECT_EQ(gm.gmCellIncX, -gmBig.gmCellIncX);
}

TEST(GlyphOutline, UnknownFaceFallsBackAndBadHandlesAreRefused) {
  Font fallback("No Such Face Anywhere", -100);
  EXPECT_TRUE(fallback.Ok());  // fontconfig always substitutes, as GDI does
  EXPECT_EQ(SelectObject(fallback.Dc(), reinterpret_cast<HGDIOBJ>(0x7777)), nullptr);
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(0x7777)));
  LOGFONTA lf;
  EXPECT_EQ(CreateFontFromFile(lf, "/nonexistent/font.ttf", 0), nullptr);
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

TEST(GlyphOutline, SelectedFontOutlivesDeleteObject) {
  LOGFONTA lf;
  lf.lfHeight = -2048;
  std::strncpy(lf.lfFaceName, "DejaVu Sans", LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectA(&lf);
  ASSERT_NE(font, nullptr);
  std::string file;
  EXPECT_TRUE(GetFontFile(font, &file, nullptr));
  EXPECT_NE(file.find("DejaVuSans"), std::string::npos);
  HDC dc = CreateCompatibleDC(nullptr);
  // SelectObject returns the object selected before. A fresh context had none, so null is the
  // expected answer here, whereas for the bad handle in the test above it means refusal.
  EXPECT_EQ(SelectObject(dc, font), nullptr);
  // Deleting succeeds while the font is selected, and the context must keep the font usable until
  // it is deleted itself, as the outline query below shows.
  EXPECT_TRUE(DeleteObject(font));
  MAT2 m = Identity();
  GLYPHMETRICS gm;
  EXPECT_GT(GetGlyphOutlineA(dc, 'A', GGO_NATIVE, &gm, 0, nullptr, &m), 0u);
  DeleteDC(dc);
}

}  // namespace
