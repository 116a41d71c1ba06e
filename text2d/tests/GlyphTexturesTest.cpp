/*
 * Checks how CGlyphTextures caches glyphs on texture pages, places their quads and groups them
 * into batches, without a GL context. RecordingDevice notes the calls as strings, so a test can
 * count them or compare their order. Most cases follow the same path: set the text, recache, draw
 * the glyphs, then end the batch. Embedded pictures and Morvent glyphs are answered by small fakes
 * that the test hands to CGlyphTextures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render_device/GL.h"
#include "text2d/GlyphTextures.h"

namespace kesto {
namespace {

// A device that records the calls batching is about.
class RecordingDevice : public CGL {
public:
  int Begin(GLenum mode) override {
    calls.push_back("Begin " + std::to_string(mode));
    return 0;
  }
  void End() override { calls.push_back("End"); }
  void Flush() override { calls.push_back("Flush"); }
  void BindTexture(GLenum, GLuint texture) override { calls.push_back("Bind " + std::to_string(texture)); }
  // Names count up from 1, since 0 is GL's default texture; each page therefore shows up in the
  // Bind calls under its own number.
  void GenTextures(GLsizei n, GLuint* textures) override {
    for (GLsizei i = 0; i < n; ++i) textures[i] = ++lastTexture;
  }
  void TexImage2D(GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum, GLenum, const GLvoid*) override {
    calls.push_back("Upload " + std::to_string(w) + "x" + std::to_string(h));
  }
  void TexEnvi(GLenum, GLenum, GLint param) override {
    calls.push_back(param == GL_REPLACE ? "Replace" : param == GL_MODULATE ? "Modulate" : "TexEnv");
  }
  // Other capabilities are dropped, so switching texturing on or off doesn't disturb the expected
  // call lists.
  void Enable(GLenum cap, void*) override { if (cap == GL_BLEND) calls.push_back("Blend on"); }
  void Disable(GLenum cap, void*) override { if (cap == GL_BLEND) calls.push_back("Blend off"); }
  void Vertex2f(GLfloat x, GLfloat y) override { vertices.push_back({x, y}); }
  void TexCoord2f(GLfloat s, GLfloat t) override { texCoords.push_back({s, t}); }

  // rfind with position 0 can match only at the start of the string, so "Bind" counts both "Bind
  // 1" and "Bind 2". Each comparison adds 0 or 1.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<std::string> calls;
  std::vector<std::pair<float, float>> vertices, texCoords;
  GLuint lastTexture = 0;
};

// The cell's corner and size and the page's size, all in texels, followed by the expected
// coordinates. The a pair is the left edge with the cell's last row, the b pair the right edge
// with its first row.
struct TexCase {
  int x, y, w, h, pw, ph;
  float ua, va, ub, vb;
};

// Sampling at texel centres keeps linear filtering from mixing in the neighbouring cells of the
// page.
class HalfTexel : public ::testing::TestWithParam<TexCase> {};

TEST_P(HalfTexel, CoordinatesAreInsetByHalfATexel) {
  const TexCase c = GetParam();
  float ua, va, ub, vb;
  CGlyphTextures::TexCoords(c.x, c.y, c.w, c.h, c.pw, c.ph, ua, va, ub, vb);
  EXPECT_FLOAT_EQ(ua, c.ua);
  EXPECT_FLOAT_EQ(va, c.va);
  EXPECT_FLOAT_EQ(ub, c.ub);
  EXPECT_FLOAT_EQ(vb, c.vb);
}

// The last case traces as ua = (3 + 0.5) / 64, ub = (3 + 30 - 0.5) / 64, va = (7 + 40 - 0.5) / 128
// and vb = (7 + 0.5) / 128. In the 1x1 case both edges fall on the centre of the single texel, so
// a equals b.
INSTANTIATE_TEST_SUITE_P(Cells, HalfTexel,
                         ::testing::Values(TexCase{0, 0, 10, 20, 256, 256, 0.5f / 256, 19.5f / 256, 9.5f / 256, 0.5f / 256},
                                           TexCase{100, 50, 1, 1, 512, 256, 100.5f / 512, 50.5f / 256, 100.5f / 512, 50.5f / 256},
                                           TexCase{3, 7, 30, 40, 64, 128, 3.5f / 64, 46.5f / 128, 32.5f / 64, 7.5f / 128}));

class GlyphTexturesTest : public ::testing::Test {
protected:
  void SetUp() override {
    LOGFONTA font{};
    font.lfHeight = -30;
    font.lfWeight = 400;
    std::strcpy(font.lfFaceName, "Arial");
    wnd.m_DefaultFont = font;
    wnd.m_DefaultEff.m_NumEdges = 0;
    ASSERT_TRUE(wnd.Create(nullptr, 600, 200));
  }
  // The region is updated at once, so that Glyphs() and the positions read by the tests belong to
  // the new text.
  void SetText(const char16_t* text) {
    wnd.DLObject().SetWideText(text);
    Region().UpdateIfNeeded();
  }
  CLegacyRowBased& Region() { return *wnd.DLObject().Elements().GetTextRegionPtr(0); }
  // Collects the character elements in layout order, spaces included; elements of other classes
  // fail the cast and are skipped. The pointers are borrowed from the region's entries, so fetch
  // them again after the text changes.
  std::vector<const CMyCharObj*> Glyphs() {
    std::vector<const CMyCharObj*> out;
    for (const Paragraph& p : Region().Paragraphs())
      for (const CLegacyRowEntry& e : p.entries)
        if (auto* c = dynamic_cast<const CMyCharObj*>(e.m_Element.get())) out.push_back(c);
    return out;
  }
  CCALFontCache& Cache() { return wnd.DLObject().Elements().FontCache(); }

  CVelmar2dCGWnd wnd;
  // Declared after wnd because it is constructed from it; being destroyed in reverse order, it
  // also goes before the window does.
  CGlyphTextures glyphs{wnd};
  RecordingDevice device;
};

TEST_F(GlyphTexturesTest, RecachingPutsTheWindowsGlyphsOnAPage) {
  SetText(u"KESTO ok");
  wnd.m_bRedrawRequest = true;
  ASSERT_TRUE(glyphs.RecacheElements(&device));
  EXPECT_FALSE(wnd.m_bRedrawRequest);
  // The order on the page is not part of the contract, hence the sort. Capitals have the smaller
  // codes and come first, and K and k are separate glyphs.
  std::vector<char16_t> cached = Cache().GlyphsOnPage(1);
  std::sort(cached.begin(), cached.end());
  EXPECT_EQ(cached, (std::vector<char16_t>{u'E', u'K', u'O', u'S', u'T', u'k', u'o'}));  // no space
}

TEST_F(GlyphTexturesTest, OnlyAChangeOfTheTextRecachesAgain) {
  SetText(u"KESTO");
  // The result tells whether a recache took place. The first call has nothing cached yet, and the
  // two that follow see the same text.
  EXPECT_TRUE(glyphs.RecacheIfChanged(&device));
  EXPECT_FALSE(glyphs.RecacheIfChanged(&device));  // the next field of the same text
  EXPECT_FALSE(glyphs.RecacheIfChanged(&device));
  SetText(u"KESTO 2");
  EXPECT_TRUE(glyphs.RecacheIfChanged(&device));
  std::vector<char16_t> cached = Cache().GlyphsOnPage(1);
  EXPECT_NE(std::find(cached.begin(), cached.end(), u'2'), cached.end());
  EXPECT_FALSE(glyphs.RecacheIfChanged(&device));
  // Re-caching asks nothing of the device: no flush per window and field.
  EXPECT_EQ(device.Count("Flush"), 0);
}

// Unchanged text alone would make the second call return false, as in the test above; the movie
// keeps it true. There is no text here, and the device is null.
TEST(GlyphTexturesMedia, WindowsWithMediaRecacheEveryTime) {
  CVelmar2dCGWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, 300, 100));
  wnd.DLObject().AddBmp(CMyElementObj::kMovie, nullptr, 40, 30, "b.avi");
  CGlyphTextures glyphs(wnd);
  EXPECT_TRUE(glyphs.RecacheIfChanged(nullptr));
  EXPECT_TRUE(glyphs.RecacheIfChanged(nullptr));  // the movie prepares its texture each time
}

TEST_F(GlyphTexturesTest, ARunOnOnePageIsOneQuadRun) {
  SetText(u"ABC");
  glyphs.RecacheElements(&device);
  // The first glyph opens the run and binds the page; the other two only add corners, giving 3 x 4
  // = 12 vertices. The calls made while recaching are in the same record, so the single upload
  // covers both steps.
  for (const CMyCharObj* g : Glyphs()) EXPECT_TRUE(glyphs.DrawGlyph(*g, &device));
  // Nothing else closes the run here, so the one End that is counted comes from this call.
  glyphs.EndBatch(&device);
  EXPECT_EQ(device.Count("Begin"), 1);
  EXPECT_EQ(device.Count("End"), 1);
  EXPECT_EQ(device.Count("Bind"), 1);
  EXPECT_EQ(device.Count("Upload"), 1);
  EXPECT_EQ(device.vertices.size(), 12u);
  EXPECT_FALSE(glyphs.IsBatchOpen());
  // The quad is (left, top), (left, bottom), (right, bottom), (right, top).
  const auto& v = device.vertices;
  EXPECT_EQ(v[0].first, v[1].first);
  EXPECT_LT(v[0].second, v[1].second);
  EXPECT_EQ(v[1].second, v[2].second);
  EXPECT_LT(v[1].first, v[2].first);
  const auto& t = device.texCoords;
  EXPECT_GT(t[0].second, t[1].second);  // va at the top, vb at the bottom
}

TEST_F(GlyphTexturesTest, ASpaceDrawsNothingAndLeavesTheRunOpen) {
  SetText(u"A B");
  glyphs.RecacheElements(&device);
  const auto g = Glyphs();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_TRUE(glyphs.DrawGlyph(*g[0], &device));
  // A space has no ink and so gets no cell. The false result means there is nothing to draw; it
  // must not close the run, or the B would need a second Begin.
  EXPECT_FALSE(glyphs.CacheGlyph(*g[1]));
  EXPECT_FALSE(glyphs.DrawGlyph(*g[1], &device));
  EXPECT_TRUE(glyphs.IsBatchOpen());
  EXPECT_TRUE(glyphs.DrawGlyph(*g[2], &device));
  EXPECT_EQ(device.Count("Begin"), 1);
  EXPECT_EQ(device.Count("End"), 0);
}

TEST_F(GlyphTexturesTest, MaskGlyphsSwitchTheTextureModeAndBack) {
  SetText(u"AB");
  EFFPAR mask = wnd.m_DefaultEff;
  mask.m_PaletteMode = CCALFontCache::kMaskPaletteMode;
  // A third glyph in a mask style.
  wnd.DLObject().CtrlEndCursor();
  // The cursor stands behind the two existing letters, so only the text added next takes the mask
  // style and A and B keep the default one.
  wnd.DLObject().SetEff(mask);
  wnd.DLObject().AddWideText(u"C");
  Region().UpdateIfNeeded();
  glyphs.RecacheElements(&device);
  const auto g = Glyphs();
  ASSERT_EQ(g.size(), 3u);
  for (const CMyCharObj* glyph : g) glyphs.DrawGlyph(*glyph, &device);
  // Mask mode outlasts the glyph that needed it, so a following mask glyph could join the run.
  // EndBatch is what restores the normal state for later drawing.
  EXPECT_TRUE(glyphs.IsMaskMode());
  glyphs.EndBatch(&device);
  EXPECT_FALSE(glyphs.IsMaskMode());
  // A, B modulated; C starts a new run in replace mode without blending; the end restores both.
  EXPECT_EQ(device.Count("Begin"), 2);
  EXPECT_EQ(device.Count("End"), 2);
  // Leaves out the Begin, Bind and Upload calls, so that the order of the state changes can be
  // compared. The first End has to precede Replace, because GL allows no texture environment or
  // blend change between Begin and End.
  const std::vector<std::string> modes = [&] {
    std::vector<std::string> out;
    for (const auto& c : device.calls)
      if (c == "Replace" || c == "Modulate" || c.rfind("Blend", 0) == 0 || c == "End") out.push_back(c);
    return out;
  }();
  EXPECT_EQ(modes, (std::vector<std::string>{"End", "Replace", "Blend off", "End", "Modulate", "Blend on"}));
}

TEST_F(GlyphTexturesTest, TextureRectPlacesTheCellAtTheGlyph) {
  SetText(u"W");
  glyphs.RecacheElements(&device);
  const CMyCharObj& w = *Glyphs()[0];
  CCacheChar entry;
  CGlyphTextures::GlyphQuad q;
  // Fills entry as well as q; the checks below use the cell size and offset found there.
  ASSERT_TRUE(glyphs.GetCharTextureRect(entry, w, q, &device));
  EXPECT_FLOAT_EQ(q.left, float(w.GetX0()) + entry.m_OffsetX);
  // The quad is as large as the cell on the page, so one texel covers one window pixel.
  EXPECT_FLOAT_EQ(q.right - q.left, float(entry.m_PageCellWidth));
  EXPECT_FLOAT_EQ(q.bottom - q.top, float(entry.m_PageCellHeight));
  // The ink lies inside the row's box.
  EXPECT_GE(q.top, float(w.GetY0()));
  // One pixel of tolerance at the bottom; the top edge gets none.
  EXPECT_LE(q.bottom, float(w.GetY0() + w.GetHeight()) + 1);
}

TEST_F(GlyphTexturesTest, DrawingThreadsPlaceGlyphsByTheirSnapshotBox) {
  SetText(u"A");
  glyphs.RecacheElements(&device);
  const CMyCharObj& a = *Glyphs()[0];
  CCacheChar entry;
  CGlyphTextures::GlyphQuad atElement, atBox;
  ASSERT_TRUE(glyphs.GetCharTextureRect(entry, a, atElement, &device));
  // The same size, moved by 100 and 50. The quad has to move by exactly that much while its
  // texture coordinates stay put, which shows that the position comes from the box and not from
  // the element.
  const CGlyphTextures::GlyphBox box{a.GetX0() + 100, a.GetY0() + 50, a.GetWidth(), a.GetHeight()};
  ASSERT_TRUE(glyphs.GetCharTextureRect(entry, a, box, atBox, &device));
  EXPECT_FLOAT_EQ(atBox.left - atElement.left, 100.f);
  EXPECT_FLOAT_EQ(atBox.top - atElement.top, 50.f);
  EXPECT_FLOAT_EQ(atBox.ua, atElement.ua);
  ASSERT_TRUE(glyphs.DrawGlyph(a, box, &device));
  // This is the only glyph drawn, so vertex 0 is the top left corner of its quad.
  EXPECT_FLOAT_EQ(device.vertices[0].second, atBox.top);
}

TEST_F(GlyphTexturesTest, AGlyphWithoutStyleFails) {
  // The null style leaves no font to render with. Both calls must give up before touching the
  // device, so not even a Begin is recorded.
  CMyCharObj orphan(u'A', 999, nullptr);
  EXPECT_FALSE(glyphs.CacheGlyph(orphan));
  EXPECT_FALSE(glyphs.DrawGlyph(orphan, &device));
  EXPECT_TRUE(device.calls.empty());
}

// Morvent glyphs with bitmap data carry the window's table and the font's data in their key.
class MorventSource : public IMorventGlyphSource {
public:
  const int32_t* Table() const override { return table; }
  // Only index 0 has data, which ties the keyed cases to the first font in the cache.
  const void* FontData(int index) const override { return index == 0 ? &data : nullptr; }
  // A and B both have bit 0x02 set (170 is 10101010 in binary); every other code gets 0.
  uint8_t FlagByte(int, char16_t code) const override { return code == u'A' ? 170 : code == u'B' ? 0x02 : 0; }
  int32_t table[256] = {};
  int data = 0;
};

TEST_F(GlyphTexturesTest, MorventKeysCarryTableAndFontWhenTheFlagsSaySo) {
  MorventSource source;
  glyphs.SetMorventSource(&source);
  const StylePtr style = CTextStyle::Make(wnd.m_DefaultFont, wnd.m_DefaultEff);
  // Needed before KeyFor: the style has to be the first one registered, since the source returns
  // null for any index but 0.
  Cache().CALFontID(style);  // font-cache id 0: font index 0
  struct Case {
    char16_t code;
    CMyElementObj::Kind kind;
    bool keyed;
  };
  // Each unkeyed case lacks one of the conditions: C and code 200 have no flag, while the second A
  // has its flag but is an ordinary character.
  for (const Case c : {Case{u'A', CMyElementObj::kMorvent, true}, Case{u'B', CMyElementObj::kMorvent, true},
                       Case{u'C', CMyElementObj::kMorvent, false}, Case{u'A', CMyElementObj::kCharacter, false},
                       Case{char16_t(200), CMyElementObj::kMorvent, false}}) {
    CMyCharObj g(c.code, 1, style, c.kind);
    const CCacheChar key = glyphs.KeyFor(g);
    EXPECT_EQ(key.m_pMorventTable != nullptr, c.keyed) << int(c.code);
    EXPECT_EQ(key.m_pMorventFont != nullptr, c.keyed) << int(c.code);
  }
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// Embedded pictures answer through the window's media host.
class Media : public IEmbeddedMediaHost {
public:
  void PrepareEmbedded(uint32_t id, int kind, bool hidden) override { prepared.push_back({int(id), kind, hidden}); }
  bool FitRegionImage(CLegacyRowBased&, int width, int height) override {
    fitted.push_back({width, height});
    return true;
  }
  // Answers for the one id in withTexture and leaves the outputs untouched for any other, so a
  // test chooses which element has a picture.
  bool EmbeddedTexture(uint32_t id, uint32_t& texture, float& fraction) override {
    if (id != withTexture) return false;
    texture = 42;
    fraction = 0.75f;
    return true;
  }
  struct Prep {
    int id, kind;
    bool hidden;
    // Lets the recorded calls be compared as whole vectors, order included.
    bool operator==(const Prep&) const = default;
  };
  std::vector<Prep> prepared;
  std::vector<std::pair<int, int>> fitted;
  uint32_t withTexture = 0;
};

TEST(GlyphTexturesMedia, EmbeddedElementsPrepareAndRegionImagesFit) {
  CVelmar2dCGWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, 300, 100));
  CVelmar2dCGDLObject& dl = wnd.DLObject();
  const uint32_t image = dl.AddBmp(CMyElementObj::kImage, nullptr, 40, 30, "a.png");
  const uint32_t movie = dl.AddBmp(CMyElementObj::kMovie, nullptr, 40, 30, "b.avi");
  const int field = dl.AddTemplate(RECT{0, 0, 120, 40}, 1);
  int dummy = 0;
  dl.Elements().GetTextRegionPtr(field)->m_nBkgMode = CVelmar2dCGWnd::bkgImage;
  dl.Elements().GetTextRegionPtr(field)->m_pBkgObject = &dummy;
  Media media;
  CGlyphTextures glyphs(wnd);
  glyphs.SetMediaHost(&media);
  ASSERT_TRUE(glyphs.RecacheElements(nullptr));
  // The image is prepared as visible and the movie as hidden, in the order they were added. The
  // one fitted size, 120 x 40, is that of the field's rectangle.
  EXPECT_EQ(media.prepared, (std::vector<Media::Prep>{{int(image), CMyElementObj::kImage, false},
                                                      {int(movie), CMyElementObj::kMovie, true}}));
  EXPECT_EQ(media.fitted, (std::vector<std::pair<int, int>>{{120, 40}}));
  // Only the template field's elements when re-caching one field.
  media.prepared.clear();
  media.fitted.clear();
  // The image and the movie belong to the free text, so a pass over field 1 leaves them alone. It
  // doesn't fit the field's background image again either.
  glyphs.RecacheElements(nullptr, 1);
  EXPECT_TRUE(media.prepared.empty());
  EXPECT_TRUE(media.fitted.empty());

  media.withTexture = image;
  const ElementPtr e = dl.Elements().Find(image);
  ASSERT_NE(e, nullptr);
  CGlyphTextures::GlyphQuad q;
  uint32_t texture = 0;
  float fraction = 0;
  ASSERT_TRUE(glyphs.GetEmbeddedImageQuad(*e, q, texture, fraction));
  EXPECT_EQ(texture, 42u);
  // The host's fraction becomes the right texture coordinate, so the quad shows the left three
  // quarters of the texture, still at the element's full width.
  EXPECT_FLOAT_EQ(q.ub, 0.75f);
  EXPECT_FLOAT_EQ(q.right - q.left, float(e->GetWidth()));
  // The movie's id differs from withTexture, so the host has no texture for it and no quad
  // results.
  EXPECT_FALSE(glyphs.GetEmbeddedImageQuad(*dl.Elements().Find(movie), q, texture, fraction));
}

}  // namespace
}  // namespace kesto
