#include <gtest/gtest.h>

#include <cstring>

#include "outside/velmar2dcg/FontMetrics.h"

namespace {

CTextStyle Style(LONG height, LONG weight = 400, double aspect = 1.0) {
  CTextStyle s;
  s.m_Font.lfHeight = height;
  s.m_Font.lfWeight = weight;
  std::strcpy(s.m_Font.lfFaceName, "Arial");
  s.m_Eff.m_Aspect = aspect;
  return s;
}

TEST(FontMetrics, InstalledFontsMeasureLikeTheirLogFont) {
  CFontMetrics fonts;
  if (!fonts.IsUsable() || fonts.FontFileFor(Style(50).m_Font).empty()) GTEST_SKIP() << "no fonts installed";
  const CTextStyle cell = Style(50);
  EXPECT_GT(fonts.Measure(u'W', cell).advance, fonts.Measure(u'i', cell).advance);
  // A positive height is the cell: ascent plus descent.
  EXPECT_NEAR(fonts.Measure(u'x', cell).height, 50, 1);
  // A negative height is the character height, so the cell comes out taller.
  EXPECT_GT(fonts.Measure(u'x', Style(-50)).height, 50);
  // Aspect widens, bold is found as its own face, and the style's space width wins over the font's.
  EXPECT_NEAR(fonts.Measure(u'm', Style(50, 400, 2.0)).advance, 2 * fonts.Measure(u'm', cell).advance, 1);
  EXPECT_GE(fonts.Measure(u'a', Style(50, 700)).advance, fonts.Measure(u'a', cell).advance);
  CTextStyle spaced = cell;
  spaced.m_Eff.m_SpaceWidth = 33;
  EXPECT_EQ(fonts.Measure(u' ', spaced).advance, 33);
}

}  // namespace
