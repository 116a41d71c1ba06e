/*
 * Draws one letter through a real GL device and reads the framebuffer back to see where its ink
 * landed. The window lays out the text, CGlyphTextures caches the glyph on a page and emits its
 * quad, and raw GL fetches the pixels. Caching has to come before drawing, and EndBatch before the
 * read-back, because DrawGlyph leaves its run of quads open.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "render_device/testing/HostDeviceTest.h"
#include "text2d/GlyphTextures.h"

namespace kesto {
namespace {

// Glyphs drawn for real: the page goes up as a texture and the quad lands where the glyph is.
class GlyphDrawing : public kesto::testing::HostDeviceTest {
protected:
  int Width() const override { return 128; }
  int Height() const override { return 64; }
};

TEST_F(GlyphDrawing, AGlyphQuadPutsItsInkOnTheTarget) {
  CVelmar2dCGWnd wnd;
  LOGFONTA font{};
  font.lfHeight = -40;
  font.lfWeight = 400;
  std::strcpy(font.lfFaceName, "Arial");
  wnd.m_DefaultFont = font;
  wnd.m_DefaultEff.m_NumEdges = 0;
  // The low byte is red, so this colour must come back in byte 0 of each RGBA pixel.
  wnd.m_DefaultEff.m_FaceColor = 0x0000FF;  // red
  ASSERT_TRUE(wnd.Create(nullptr, 128, 64));
  wnd.DLObject().SetWideText(u"I");
  CLegacyRowBased& region = *wnd.DLObject().Elements().GetTextRegionPtr(0);
  region.UpdateIfNeeded();
  const auto* glyph = dynamic_cast<const CMyCharObj*>(region.Paragraphs()[0].entries[0].m_Element.get());
  ASSERT_NE(glyph, nullptr);

  CGlyphTextures textures(wnd);
  ASSERT_TRUE(textures.RecacheElements(host));
  host->ClearColor(0, 0, 0, 0);
  host->Clear(GL_COLOR_BUFFER_BIT);
  host->MatrixMode(GL_PROJECTION);
  host->LoadIdentity();
  host->Ortho(0, 128, 64, 0, -1, 1);  // window pixels, y down
  host->Enable(GL_TEXTURE_2D, nullptr);
  host->Enable(GL_BLEND, nullptr);
  host->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Modulating with the white colour set next leaves the texels' own colour unchanged.
  host->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  host->Color4f(1, 1, 1, 1);
  ASSERT_TRUE(textures.DrawGlyph(*glyph, host));
  textures.EndBatch(host);
  host->Finish();

  CCacheChar entry;
  CGlyphTextures::GlyphQuad q;
  ASSERT_TRUE(textures.GetCharTextureRect(entry, *glyph, q, host));
  std::vector<uint8_t> px(size_t(Width()) * Height() * 4);
  ::glReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL returns the bottom row first, so y = 2 from the top is row 64 - 1 - 2 = 61 of the buffer.
  auto at = [&](int x, int y) { return &px[(size_t(Height() - 1 - y) * Width() + x) * 4]; };  // y down
  const int cx = int((q.left + q.right) / 2), cy = int((q.top + q.bottom) / 2);
  EXPECT_GT(at(cx, cy)[0], 200);  // red stem
  EXPECT_LT(at(cx, cy)[1], 40);
  EXPECT_EQ(at(int(q.right) + 10, cy)[0], 0);  // nothing beside it
  // Both bytes are unsigned, so the sum is 0 only if neither pixel has any red.
  EXPECT_EQ(at(cx, 2)[0] + at(cx, Height() - 2)[0], 0);
  host->Disable(GL_TEXTURE_2D, nullptr);
}

}  // namespace
}  // namespace kesto
