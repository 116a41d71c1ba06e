// The font and font-edge objects over an owned style and over a style source: the face check through
// fontconfig, the bold and italic rules, colour puts switching ramp and texture off, the ranges of
// the edge count and edge type, texture paths too long for their field, IsSame, and a source whose
// owner has gone.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "automation/FontProxy.h"
#include "platform/Dispatch.h"

namespace kesto {
namespace {

// Reads and changes font and edge objects by member name, then checks what the object, or the
// record behind it, holds afterwards. Most tests build a font from its two records with MakeFont
// and reach an edge through the font's Edge member; the last one puts a FakeOwner behind the font
// to watch reads and writes pass through. A refused value can still return S_OK, so the tests read
// the member again to learn whether a put was taken. Get therefore hands back the value and gives
// the result code just to callers that pass hr.
Variant Get(IDispatch* object, const char* name, std::vector<Variant> args = {}, HRESULT* hr = nullptr) {
  Variant result;
  ExcepInfo info;
  HRESULT r = InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &result, &info);
  if (hr) *hr = r;
  return result;
}

// The code is returned and not checked here, because tests expect different ones: S_OK even for a
// face name that is turned down, DISP_E_EXCEPTION once the owner has gone.
HRESULT Put(IDispatch* object, const char* name, Variant value) {
  Variant result;
  ExcepInfo info;
  return InvokeByName(object, name, DISPATCH_PROPERTYPUT, {std::move(value)}, &result, &info);
}

LOGFONTA FaceRecord(const char* face, LONG weight = FW_NORMAL, BYTE italic = 0) {
  LOGFONTA font;
  font.lfHeight = 40;
  font.lfWeight = weight;
  font.lfItalic = italic;
  // At most one character less than the field is copied, which leaves its last place for the
  // terminator. strncpy fills the rest of the copied range with zeros after a shorter name, so two
  // records of one face agree there.
  std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return font;
}

// Edge gives an object just for indexes below the edge count, so tests that work on edges pass an
// EFFPAR with m_NumEdges set.
DispatchPtr MakeFont(const LOGFONTA& font, const EFFPAR& eff = EFFPAR()) {
  return DispatchPtr::Attach(new CFontProxy(font, eff));
}

TEST(FontObject, FaceCheckFindsInstalledFacesAndTheirStyles) {
  struct Case {
    const char* face;
    bool found, bold, italic, boldItalic;
  };
  // The rows expect the DejaVu faces to be installed with their bold, italic and bold italic
  // styles. Fontconfig's matching offers a nearest font even for a name it does not know, so the
  // absent and empty names make sure that such a substitute is not reported as found.
  const Case cases[] = {
      {"DejaVu Sans", true, true, true, true},
      {"dejavu sans", true, true, true, true},  // letters compared without case
      {"DejaVu Sans Mono", true, true, true, true},
      {"No Such Face Anywhere", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    FaceStyles s = CheckFace(c.face);
    EXPECT_EQ(s.found, c.found) << c.face;
    EXPECT_EQ(s.bold, c.bold) << c.face;
    EXPECT_EQ(s.italic, c.italic) << c.face;
    EXPECT_EQ(s.boldItalic, c.boldItalic) << c.face;
  }
}

TEST(FontObject, NamePutTakesOnlyInstalledFaces) {
  DispatchPtr font = MakeFont(FaceRecord("DejaVu Sans"));
  // The unknown name is dropped without an error, and the font keeps its old face. The put of an
  // installed face further down shows that the member does take a change.
  EXPECT_EQ(Put(font.Get(), "Name", Variant("No Such Face Anywhere")), S_OK);
  EXPECT_EQ(Get(font.Get(), "Name").Str(), "DejaVu Sans");
  EXPECT_EQ(Put(font.Get(), "Name", Variant("Liberation Serif")), S_OK);
  EXPECT_EQ(Get(font.Get(), "Name").Str(), "Liberation Serif");
}

TEST(FontObject, BoldAndItalicFollowTheFacesStyles) {
  DispatchPtr font = MakeFont(FaceRecord("DejaVu Sans"));
  EXPECT_EQ(Put(font.Get(), "Bold", Variant::Bool(true)), S_OK);
  EXPECT_TRUE(Get(font.Get(), "Bold").IntValue());
  // Bold is still on at this point, so the font ends up with both styles, a combination the face
  // check also finds for DejaVu Sans.
  EXPECT_EQ(Put(font.Get(), "Italic", Variant::Bool(true)), S_OK);
  EXPECT_TRUE(Get(font.Get(), "Italic").IntValue());

  // A face unknown to fontconfig offers no bold style: the weight stays.
  DispatchPtr unknown = MakeFont(FaceRecord("No Such Face Anywhere"));
  Put(unknown.Get(), "Bold", Variant::Bool(true));
  EXPECT_FALSE(Get(unknown.Get(), "Bold").IntValue());
  Put(unknown.Get(), "Italic", Variant::Bool(true));
  EXPECT_FALSE(Get(unknown.Get(), "Italic").IntValue());
}

TEST(FontObject, ColorPutSwitchesRampAndTextureOff) {
  EFFPAR eff;
  // Index 0 belongs to the face of the letters and index 1 to the first edge, so edge 0 of the
  // object is entry 1 here.
  eff.m_HasRamp[0] = 1;
  eff.m_HasTexture[0] = 1;
  eff.m_HasRamp[1] = 1;
  eff.m_HasTexture[1] = 1;
  eff.m_NumEdges = 1;
  DispatchPtr font = MakeFont(FaceRecord("DejaVu Sans"), eff);
  // Read before the colour is put, so that the false further down is known to come from that put.
  EXPECT_TRUE(Get(font.Get(), "HasRamp").IntValue());
  Put(font.Get(), "Color", Variant(int32_t(0x00FF00)));
  EXPECT_EQ(Get(font.Get(), "Color").IntValue(), 0x00FF00);
  EXPECT_FALSE(Get(font.Get(), "HasRamp").IntValue());
  EXPECT_FALSE(Get(font.Get(), "HasTexture").IntValue());

  Variant edge = Get(font.Get(), "Edge", {Variant(int32_t(0))});
  ASSERT_NE(edge.DispatchValue(), nullptr);
  // The font's colour put cleared entry 0 alone; the edge keeps its ramp until its own colour is
  // put.
  EXPECT_TRUE(Get(edge.DispatchValue(), "HasRamp").IntValue());
  Put(edge.DispatchValue(), "Color", Variant(int32_t(0x0000FF)));
  EXPECT_EQ(Get(edge.DispatchValue(), "Color").IntValue(), 0x0000FF);
  EXPECT_FALSE(Get(edge.DispatchValue(), "HasRamp").IntValue());
  EXPECT_FALSE(Get(edge.DispatchValue(), "HasTexture").IntValue());
}

TEST(FontObject, EdgeCountAndEdgeTypeKeepTheirRanges) {
  EFFPAR eff;
  eff.m_NumEdges = 2;
  DispatchPtr font = MakeFont(FaceRecord("DejaVu Sans"), eff);
  // A count out of range is ignored, not moved to the nearest limit: after 6 the font still has 2
  // edges, not 5.
  for (int32_t bad : {-1, 6, 7}) {
    Put(font.Get(), "EdgeCount", Variant(bad));
    EXPECT_EQ(Get(font.Get(), "EdgeCount").IntValue(), 2) << bad;
  }
  Put(font.Get(), "EdgeCount", Variant(int32_t(5)));
  EXPECT_EQ(Get(font.Get(), "EdgeCount").IntValue(), 5);
  // With five edges the indexes run from 0 to 4, so 5 is the first that gives a null object.
  EXPECT_EQ(Get(font.Get(), "Edge", {Variant(int32_t(5))}).DispatchValue(), nullptr);
  EXPECT_EQ(Get(font.Get(), "Edge", {Variant(int32_t(-1))}).DispatchValue(), nullptr);

  // Edge 4 did not exist while the count was 2; raising the count to 5 is enough to reach it.
  Variant edge = Get(font.Get(), "Edge", {Variant(int32_t(4))});
  ASSERT_NE(edge.DispatchValue(), nullptr);
  // A known value is set first, so the loop can tell a refused put, which leaves 2, from one that
  // changes the type.
  Put(edge.DispatchValue(), "Type", Variant(int32_t(2)));
  for (int32_t bad : {-1, 4}) {
    Put(edge.DispatchValue(), "Type", Variant(bad));
    EXPECT_EQ(Get(edge.DispatchValue(), "Type").IntValue(), 2) << bad;
  }
  Put(edge.DispatchValue(), "EdgeSize", Variant(int32_t(9)));
  EXPECT_EQ(Get(edge.DispatchValue(), "EdgeSize").IntValue(), 9);
}

TEST(FontObject, TexturePathLongerThanItsFieldIsRefused) {
  EFFPAR eff;
  eff.m_NumEdges = 1;
  DispatchPtr font = MakeFont(FaceRecord("DejaVu Sans"), eff);
  Put(font.Get(), "TexturePath", Variant("/textures/face.png"));
  // A path of 300 characters is refused whole and not cut to fit, so the earlier path stays. A
  // shortened path would name another file.
  Put(font.Get(), "TexturePath", Variant(std::string(300, 'x')));
  EXPECT_EQ(Get(font.Get(), "TexturePath").Str(), "/textures/face.png");
  // 254 characters are still taken in full, 255 bytes with the terminator.
  const std::string longest(254, 'y');
  Put(font.Get(), "TexturePath", Variant(longest));
  EXPECT_EQ(Get(font.Get(), "TexturePath").Str(), longest);

  Variant edge = Get(font.Get(), "Edge", {Variant(int32_t(0))});
  ASSERT_NE(edge.DispatchValue(), nullptr);
  // The edge has a path of its own, and the same refusal is checked on it separately.
  Put(edge.DispatchValue(), "TexturePath", Variant("/textures/edge.png"));
  Put(edge.DispatchValue(), "TexturePath", Variant(std::string(300, 'x')));
  EXPECT_EQ(Get(edge.DispatchValue(), "TexturePath").Str(), "/textures/edge.png");
}

TEST(FontObject, IsSameComparesBothRecords) {
  DispatchPtr a = MakeFont(FaceRecord("DejaVu Sans"));
  // This is a separate object with equal records, so a true answer shows that contents are
  // compared and not the objects' identity.
  DispatchPtr b = MakeFont(FaceRecord("DejaVu Sans"));
  // Differs in weight, which lies in the LOGFONTA; the Kerning put below changes the EFFPAR
  // instead. Each record is thus shown to count by itself.
  DispatchPtr c = MakeFont(FaceRecord("DejaVu Sans", FW_BOLD));
  EXPECT_TRUE(Get(a.Get(), "IsSame", {Variant::Dispatch(b.Get())}).IntValue());
  EXPECT_FALSE(Get(a.Get(), "IsSame", {Variant::Dispatch(c.Get())}).IntValue());
  Put(b.Get(), "Kerning", Variant(int32_t(3)));
  EXPECT_FALSE(Get(a.Get(), "IsSame", {Variant::Dispatch(b.Get())}).IntValue());
  // An argument that is no object at all reads as not the same.
  EXPECT_FALSE(Get(a.Get(), "IsSame", {Variant(int32_t(1))}).IntValue());
}

TEST(FontObject, DefaultSpaceWidthIsMeasuredAndStored) {
  DispatchPtr font = MakeFont(FaceRecord("DejaVu Sans"));
  // This read must come first: it measures the width and also stores it, which is why SpaceWidth
  // gives the same number below.
  const int32_t width = Get(font.Get(), "DefaultSpaceWidth").IntValue();
  EXPECT_GT(width, 0);
  EXPECT_EQ(Get(font.Get(), "SpaceWidth").IntValue(), width);
}

// A source standing for another owner: it counts writes and can be told its owner has gone.
struct FakeOwner : IFontStyleSource {
  LOGFONTA font = FaceRecord("DejaVu Sans");
  EFFPAR eff;
  bool gone = false;
  int writes = 0;
  // When the owner has gone, both outputs are left as they were and false is the sole sign, so a
  // caller must check it before using them.
  bool Read(LOGFONTA& f, EFFPAR& e) override {
    if (gone) return false;
    f = font;
    e = eff;
    return true;
  }
  // Both records are replaced together. The counter goes up after a write that was taken, so
  // refused ones are not counted.
  bool Write(const LOGFONTA& f, const EFFPAR& e) override {
    if (gone) return false;
    font = f;
    eff = e;
    ++writes;
    return true;
  }
};

TEST(FontObject, ChangesReachTheOwnerAndAGoneOwnerRaisesInvalidItem) {
  // The test keeps its own share of the owner, so it can look into the records and change them
  // while the font uses them.
  auto owner = std::make_shared<FakeOwner>();
  DispatchPtr font = DispatchPtr::Attach(new CFontProxy(owner));
  // The put arrives in the owner's record at once, with no further call to store it.
  Put(font.Get(), "Leading", Variant(int32_t(12)));
  EXPECT_EQ(owner->eff.m_Leading, 12);
  owner->eff.m_Kerning = 7;  // the owner's own change is read at the next member
  EXPECT_EQ(Get(font.Get(), "Kerning").IntValue(), 7);

  // The source itself stays alive and just starts to refuse, so this covers an object that
  // outlives the item it belongs to.
  owner->gone = true;
  // Starts as success, so the check below passes only if the call really wrote the error code.
  HRESULT hr = S_OK;
  Get(font.Get(), "Kerning", {}, &hr);
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  // A put fails in the same way as a read, so a script learns that its change was lost.
  EXPECT_EQ(Put(font.Get(), "Leading", Variant(int32_t(1))), DISP_E_EXCEPTION);
}

}  // namespace
}  // namespace kesto
