/*
 * Pins down the state rules of a text object: its defaults, which setters mark the geometry
 * invalid, how corner depth is limited, and what a copy takes along. Setters compare the new value
 * with the current one and raise the invalid flag only on a change that affects the mesh. Most
 * tests therefore clear that flag first, apply one change and look at the flag again. Scale stands
 * apart, since copying and assignment leave it alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "text_geometry/TextObject.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TextObject, NewObjectDefaults) {
  CTextObject text;
  EXPECT_TRUE(text.ShouldBevelCorners());
  EXPECT_TRUE(text.IsBothFaces());
  EXPECT_FLOAT_EQ(text.GetCornerDepth(), 0.03f);
  EXPECT_EQ(text.GetCurveSmoothness(), 3u);
  EXPECT_TRUE(text.ShouldCenterJustify());
  EXPECT_EQ(text.GetScale().x, 0.5);
  EXPECT_EQ(text.GetScale().y, 0.5);
  EXPECT_EQ(text.GetScale().z, 0);
  EXPECT_EQ(text.GetMaximumCornerDepth(), 0);
  EXPECT_EQ(text.GetAllowableCornerDepth(), 0);  // the depth limit is scale.z = 0
  // Comparing the whole word also catches a flag that is set at construction without having a
  // check of its own above.
  EXPECT_EQ(text.GetTextFlags(), 0x10000001u);
  EXPECT_TRUE(text.IsGeometryInvalid());
  EXPECT_TRUE(text.ShouldAdjustSpacingForCorners());
  EXPECT_FALSE(text.ShouldScaleCorners());
  EXPECT_EQ(text.GetFontData(), nullptr);
  // GetFlags and GetTextFlags return two separate words, so a bit from one must not be tested
  // against the other.
  EXPECT_EQ(text.GetFlags(), uint32_t(CMeshObject::SaveMesh));  // the mesh's own flags
}

// Every case gets a new object with the default settings and the name "A", so "same" in a case
// name means equal to those. A NaN in a new depth or scale counts as no change, and the
// one-argument SetName leaves the flag alone, unlike the one with two arguments.
TEST(TextObject, GeometryInvalidOnlyWhenTheGeometryChanges) {
  // The fonts stay empty because the setters under test deal only with their addresses.
  CFontData font, otherFont;
  struct Case {
    const char* name;
    std::function<void(CTextObject&)> change;
    bool invalidates;
  };
  const Case cases[] = {
      {"same corner style", [](CTextObject& t) { t.SetCornerStyle(1); }, false},
      {"new corner style", [](CTextObject& t) { t.SetCornerStyle(2); }, true},
      {"same corner location", [](CTextObject& t) { t.SetCornerLocation(2); }, false},
      {"new corner location", [](CTextObject& t) { t.SetCornerLocation(0); }, true},
      {"same corner depth", [](CTextObject& t) { t.SetCornerDepth(0.03f); }, false},
      {"new corner depth", [](CTextObject& t) { t.SetCornerDepth(0.04f); }, true},
      {"NaN corner depth", [](CTextObject& t) { t.SetCornerDepth(float(kNaN)); }, false},
      {"same smoothness", [](CTextObject& t) { t.SetCurveSmoothness(3); }, false},
      {"new smoothness", [](CTextObject& t) { t.SetCurveSmoothness(5); }, true},
      {"a font", [&](CTextObject& t) { t.SetFontData(&font); }, true},
      {"font pointer only", [&](CTextObject& t) { t.SetFontDataPtr(&otherFont); }, false},
      {"same scale", [](CTextObject& t) { t.SetScale(CVector(0.5, 0.5, 0)); }, false},
      {"new scale", [](CTextObject& t) { t.SetScale(CVector(0.5, 0.5, 0.1)); }, true},
      {"NaN in the new scale", [](CTextObject& t) { t.SetScale(CVector(kNaN, 0.5, 0)); }, false},
      {"adjust spacing already set", [](CTextObject& t) { t.SetAdjustSpacingForCorners(); }, false},
      {"adjust spacing cleared", [](CTextObject& t) { t.ClearAdjustSpacingForCorners(); }, true},
      {"scale corners set", [](CTextObject& t) { t.SetScaleCorners(); }, true},
      {"scale corners already clear", [](CTextObject& t) { t.ClearScaleCorners(); }, false},
      {"spacings and justification",
       [](CTextObject& t) {
         // All three run in one case because none of them may raise the flag.
         t.SetInterCharacterSpacing(0.2f);
         t.SetInterLineSpacing(1.5f);
         t.SetJustification(2);
       },
       false},
      {"one-argument name", [](CTextObject& t) { t.SetName(std::string("B")); }, false},
      {"new name", [](CTextObject& t) { t.SetName("B", false); }, true},
      {"same name", [](CTextObject& t) { t.SetName("A", false); }, false},
  };
  for (const auto& c : cases) {
    CTextObject text;
    text.SetName("A", false);
    // This has to follow SetName, which raises the flag itself, as does construction.
    text.ClearGeometryInvalid();
    uint32_t before = text.GetTextFlags();
    c.change(text);
    EXPECT_EQ(bool(text.IsGeometryInvalid()), c.invalidates) << c.name;
    // When nothing is invalidated, the other text flags must not move either, so the whole word is
    // compared.
    if (!c.invalidates) {
      EXPECT_EQ(text.GetTextFlags(), before) << c.name;
    }
  }
}

// NaN equals nothing, itself included, so once it is in the current scale any new scale counts as
// a change, even the same one.
TEST(TextObject, NaNInTheCurrentScaleAlwaysTakesTheNewOne) {
  CTextObject text;
  // The NaN gets in here because y goes from 0.5 to 1 and z from 0 to 1. Those differences make
  // the setter take the whole vector.
  text.SetScale(CVector(kNaN, 1, 1));
  text.ClearGeometryInvalid();
  text.SetScale(CVector(kNaN, 1, 1));
  EXPECT_TRUE(text.IsGeometryInvalid());
  text.ClearGeometryInvalid();
  // Since y and z stay at 1, only the NaN in x can cause the change seen here.
  text.SetScale(CVector(2, 1, 1));
  EXPECT_TRUE(text.IsGeometryInvalid());
  EXPECT_EQ(text.GetScale().x, 2);
}

// The unicode flag changes only together with the text. SetName compares the characters first and
// returns early on a match, so passing false with the same "A" does not clear it.
TEST(TextObject, UnicodeNames) {
  CTextObject text;
  text.SetName("A", true);
  EXPECT_TRUE(text.IsUnicode());
  EXPECT_EQ(text.GetTextFlags() & CTextObject::UnicodeFlag, uint32_t(CTextObject::UnicodeFlag));
  // The same name again changes nothing, the unicode flag included.
  text.ClearGeometryInvalid();
  text.SetName("A", false);
  EXPECT_TRUE(text.IsUnicode());
  EXPECT_FALSE(text.IsGeometryInvalid());
  text.SetName("B", false);
  EXPECT_FALSE(text.IsUnicode());
  EXPECT_EQ(text.GetTextFlags() & CTextObject::UnicodeFlag, 0u);
  EXPECT_EQ(text.GetName(), "B");
}

// The maximum is half the smallest scale coordinate: 0.4 gives 0.2, and 0.2 gives 0.1. The
// allowable depth also depends on location and style. For a wanted 0.3, location 2 caps it at 0.2,
// locations 0 and 1 let it through, and style 0 allows no corner at all, so 0.
TEST(TextObject, CornerDepthLimits) {
  struct Case {
    CVector scale;
    float depth;
    int location, style;
    float allowable, maximum;
  };
  const Case cases[] = {
      {{1, 1, 0.4}, 0.3f, 2, 1, 0.2f, 0.2f},   {{1, 1, 0.4}, 0.3f, 0, 1, 0.3f, 0.2f},
      {{1, 1, 0.4}, 0.3f, 1, 2, 0.3f, 0.2f},   {{1, 1, 0.4}, 0.3f, 2, 0, 0, 0.2f},
      {{1, 1, 0.4}, 0.1f, 2, 3, 0.1f, 0.2f},   {{0.2, 1, 2}, 0.05f, 2, 1, 0.05f, 0.1f},
  };
  for (const auto& c : cases) {
    CTextObject text;
    text.SetScale(c.scale);
    text.SetCornerDepth(c.depth);
    text.SetCornerLocation(c.location);
    text.SetCornerStyle(c.style);
    // GetMaximumCornerDepth returns the value stored by this call, so the call has to come after
    // the scale is set.
    EXPECT_EQ(text.CalculateMaximumCornerDepth(), 1);
    EXPECT_FLOAT_EQ(text.GetAllowableCornerDepth(), c.allowable) << c.depth << " " << c.location << " " << c.style;
    EXPECT_FLOAT_EQ(text.GetMaximumCornerDepth(), c.maximum);
  }
}

// Spaces, line feeds and carriage returns count as empty, but a tab does not.
TEST(TextObject, EmptyNames) {
  struct Case {
    const char* name;
    bool empty;
  };
  const Case cases[] = {{"", true}, {"  \n", true}, {"\r\n", true}, {".", false}, {" a ", false}, {"\t", false}};
  for (const auto& c : cases) {
    CTextObject text;
    text.SetName(c.name, false);
    EXPECT_EQ(text.IsNameEmpty(), c.empty) << "'" << c.name << "'";
  }
}

TEST(TextObject, CopiesCarryTheSettingsButNotTheScale) {
  CFontData font;
  CTextObject text;
  text.SetName("Q", true);
  text.SetFontData(&font);
  text.SetCornerStyle(4);
  text.SetCornerDepth(0.07f);
  text.SetJustification(0);
  text.SetScale(CVector(2, 3, 4));
  // The smallest coordinate is 2, so the stored maximum is 1, which the copy is checked against
  // below.
  text.CalculateMaximumCornerDepth();
  CTextObject::SetSaveMeshes();
  EXPECT_EQ(CTextObject::ShouldSaveMeshes(), 1);

  CTextObject copy(text);
  EXPECT_EQ(copy.GetName(), "Q");
  // The copy points to the same font and does not duplicate it, so the font must outlive both
  // objects.
  EXPECT_EQ(copy.GetFontData(), &font);
  EXPECT_TRUE(copy.ShouldStepDownCorners());
  EXPECT_FLOAT_EQ(copy.GetCornerDepth(), 0.07f);
  EXPECT_TRUE(copy.ShouldLeftJustify());
  EXPECT_TRUE(copy.IsUnicode());
  // The copy keeps the default scale, whose z of 0 would give a maximum of 0. Getting 1 shows that
  // the stored result was copied and not worked out again.
  EXPECT_FLOAT_EQ(copy.GetMaximumCornerDepth(), 1);
  EXPECT_EQ(copy.GetScale().x, 0.5);

  CTextObject assigned;
  assigned.SetScale(CVector(9, 9, 9));
  assigned = text;
  // Assignment leaves the target's own scale in place, so 9 survives although the source has 2.
  EXPECT_EQ(assigned.GetScale().x, 9);
  EXPECT_TRUE(assigned.ShouldStepDownCorners());
  EXPECT_EQ(assigned.GetTextFlags(), text.GetTextFlags());
}

}  // namespace
