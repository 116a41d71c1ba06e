// The Morvent font side of the translator: which faces are Morvent fonts, and which the font set has
// loaded, by slot number or by name.
#include "outside/mvttrans/MvtTrans.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kesto {
namespace {

LOGFONTA Font(const char* face) {
  LOGFONTA font{};
  std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return font;
}

TEST(MvtTrans, MorventFacesAreTheSlotDisplayNames) {
  const std::pair<const char*, bool> cases[] = {
      {"Morvent (0)", true},           {"Morvent (15) Block", true}, {"Morvent (7) ", true},
      {"Morvent (16) Block", false},   {"Morvent () Block", false},  {"Morvent (3)Block", false},
      {"Morvent (3", false},           {"morvent (3)", false},       {"Arial", false},
      {"", false},                     {"Morvent", false},           {"Morvent (99999999999999)", false},
  };
  for (const auto& [face, morvent] : cases) EXPECT_EQ(IsMorventFont(Font(face)), morvent) << face;
}

TEST(MvtTrans, LoadedFacesBySlotNumberOrName) {
  CMvtFont fonts;
  EXPECT_TRUE(fonts.SetFontName(2, "Morvent (2) Block"));
  EXPECT_FALSE(fonts.SetFontName(16, "x"));
  EXPECT_FALSE(fonts.SetFontName(-1, "x"));
  const std::pair<const char*, bool> cases[] = {
      {"Morvent (2) Block", true}, {"Morvent (2) Other", true}, {"anything (2)", true},
      {"Morvent (3) Block", false}, {"(16)", false},            {"MORVENT (2) BLOCK", true},
      {"Block", false},            {"(x) Morvent (2) Block", true},
  };
  for (const auto& [face, loaded] : cases) EXPECT_EQ(IsMorventFaceLoaded(&fonts, face), loaded) << face;
  EXPECT_FALSE(IsMorventFaceLoaded(nullptr, "Morvent (2) Block"));
  // By name, without a slot number.
  fonts.SetFontName(5, "Plain");
  EXPECT_TRUE(IsMorventFaceLoaded(&fonts, "plain"));
  fonts.SetFontName(5, "");
  EXPECT_FALSE(IsMorventFaceLoaded(&fonts, "plain"));
}

}  // namespace
}  // namespace kesto
