// One style's font replaced across the canvas's scene: only the text carrying the style's GUID changes,
// the caret stays, and a scene without that style is left alone.

#include <gtest/gtest.h>

#include <cstring>

#include "canvas/CanvasStyleFonts.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

class StyleFontsTest : public CanvasEditFixture {
protected:
  // A text window whose text was typed in a style of the GUID byte and face colour given.
  CWindow2D* AddWindow(const char* name, uint8_t guidByte, COLORREF colour, const char* text) {
    CWindow2D* made = AddTextWindow(name);
    EXPECT_TRUE(view->MakeCurrent());
    LOGFONTA font = made->Engine().m_DefaultFont;
    EFFPAR effects;
    effects.m_FaceColor = colour;
    std::memset(effects.m_StyleGuid, guidByte, sizeof effects.m_StyleGuid);
    made->Engine().DLObject().SetFont(font);
    made->Engine().DLObject().SetEff(effects);
    made->Engine().DLObject().AddText(text);
    view->ReleaseCurrent(false);
    return made;
  }
  static CLegacyRowBased& Text(CWindow2D* window) { return *window->Engine().DLObject().Elements().GetTextRegionPtr(0); }
  static std::vector<COLORREF> Colours(CWindow2D* window) {
    std::vector<COLORREF> colours;
    for (const auto& entry : Text(window).Paragraphs()[0].entries)
      if (entry.m_Element) colours.push_back(entry.m_Element->GetStyle()->m_Eff.m_FaceColor);
    return colours;
  }
};

TEST_F(StyleFontsTest, OnlyTheStylesTextTakesTheNewFont) {
  CWindow2D* banner = AddWindow("banner", 1, 0x0000FF, "AB");
  CWindow2D* caption = AddWindow("caption", 2, 0x00FF00, "CD");
  const auto caret = Text(banner).Caret();
  EFFPAR effects;
  effects.m_FaceColor = 0xFFFFFF;
  std::memset(effects.m_StyleGuid, 1, sizeof effects.m_StyleGuid);
  LOGFONTA font{};
  font.lfHeight = -30;
  std::strcpy(font.lfFaceName, "DejaVu Serif");
  ASSERT_TRUE(ReplaceStyleFont(*view, effects, font));
  EXPECT_EQ(Colours(banner), (std::vector<COLORREF>{0xFFFFFF, 0xFFFFFF}));
  EXPECT_STREQ(Text(banner).Paragraphs()[0].entries[0].m_Element->GetStyle()->m_Font.lfFaceName, "DejaVu Serif");
  EXPECT_EQ(Colours(caption), (std::vector<COLORREF>{0x00FF00, 0x00FF00}));
  EXPECT_EQ(Text(banner).Caret(), caret);
  EXPECT_FALSE(Text(banner).HasSelection());

  std::memset(effects.m_StyleGuid, 9, sizeof effects.m_StyleGuid);
  EXPECT_FALSE(ReplaceStyleFont(*view, effects, font)) << "no text of that style";
}

}  // namespace
}  // namespace kesto::canvas_testing
