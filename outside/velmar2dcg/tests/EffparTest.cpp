/*
 * Holds EFFPAR to its stored byte layout and checks how styles are defaulted, read, compared and
 * brought into range. Fields are set by name and read back as raw bytes, or the other way round,
 * so a field that moves in the struct shows up at once. Records pass through an in-memory archive,
 * written by one and read by another built from its bytes. The last tests follow a bitmap font
 * from a style's link through storing, sharing and release.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "outside/velmar2dcg/Effpar.h"
#include "FakeArchive.h"

namespace {

// memcpy reads the value without needing an aligned address or an int object at that place.
int32_t IntAt(const EFFPAR& e, size_t offset) {
  int32_t v;
  std::memcpy(&v, e.Bytes() + offset, 4);
  return v;
}

double DoubleAt(const EFFPAR& e, size_t offset) {
  double v;
  std::memcpy(&v, e.Bytes() + offset, 8);
  return v;
}

// Each named field, set through the struct, must land on the byte offset the stored records use.
struct FieldCase {
  const char* name;
  size_t offset;
  // A plain function pointer is enough, because the lambdas in the table capture nothing.
  void (*set)(EFFPAR&);
  int32_t value;
};

// Edges count from 0 and array entries are written as base plus index times 4, so "edge 2 size"
// lies 8 bytes into its array. The ramp flags have the face at index 0, which puts edge 5 at index
// 6, 24 bytes in. The filter packs two numbers into one: 3 * 256 + 9 = 777.
const FieldCase kIntFields[] = {
    {"face colour", 0x000, [](EFFPAR& e) { e.m_FaceColor = 0x123456; }, 0x123456},
    {"rotation", 0x018, [](EFFPAR& e) { e.m_Rotation = 45; }, 45},
    {"horizontal flip", 0x01C, [](EFFPAR& e) { e.m_HFlip = 1; }, 1},
    {"vertical flip", 0x020, [](EFFPAR& e) { e.m_VFlip = 1; }, 1},
    {"sample ratio", 0x030, [](EFFPAR& e) { e.m_SampleRatio = 7; }, 7},
    {"filter", 0x034, [](EFFPAR& e) { e.AntiFlicker(3, 9); }, 3 * 256 + 9},
    {"anti-alias", 0x038, [](EFFPAR& e) { e.m_AntiAlias = 2; }, 2},
    {"face transparency", 0x03C, [](EFFPAR& e) { e.m_Transparency = 40; }, 40},
    {"edge blur", 0x040, [](EFFPAR& e) { e.m_EdgeBlur = 11; }, 11},
    {"face blur", 0x044, [](EFFPAR& e) { e.m_FaceBlur = 12; }, 12},
    {"leading", 0x048, [](EFFPAR& e) { e.m_Leading = -7; }, -7},
    {"kerning", 0x04C, [](EFFPAR& e) { e.m_Kerning = 3; }, 3},
    {"space width", 0x050, [](EFFPAR& e) { e.m_SpaceWidth = 17; }, 17},
    {"edge 2 size", 0x0E8 + 8, [](EFFPAR& e) { e.m_EdgeSize[2] = 33; }, 33},
    {"edge 5 angle", 0x100 + 20, [](EFFPAR& e) { e.m_EdgeAngle[5] = 270; }, 270},
    {"edge 1 type", 0x130 + 4, [](EFFPAR& e) { e.m_EdgeType[1] = 2; }, 2},
    {"edge 3 colour", 0x148 + 12, [](EFFPAR& e) { e.m_EdgeColor[3] = 0xABCDEF; }, 0xABCDEF},
    {"edge 4 transparency", 0x160 + 16, [](EFFPAR& e) { e.m_EdgeTransparency[4] = 55; }, 55},
    {"edge 0 softness", 0x190, [](EFFPAR& e) { e.m_EdgeSoftness[0] = 9; }, 9},
    {"edge count", 0x1C0, [](EFFPAR& e) { e.m_NumEdges = 6; }, 6},
    {"apply request", 0x7D4, [](EFFPAR& e) { e.m_ApplyRequest = 2; }, 2},
    {"face drawing case", 0x9A0, [](EFFPAR& e) { e.m_FaceDrawingCase = 5; }, 5},
    {"edge 5 drawing case", 0xE24 + 20, [](EFFPAR& e) { e.m_EdgeDrawingCase[5] = 8; }, 8},
    {"face has ramp", 0xE3C, [](EFFPAR& e) { e.m_HasRamp[0] = 1; }, 1},
    {"edge 5 has ramp", 0xE3C + 24, [](EFFPAR& e) { e.m_HasRamp[6] = 1; }, 1},
};

TEST(Effpar, EveryFieldSitsAtItsOffsetAndSurvivesTheStoredForm) {
  for (const FieldCase& c : kIntFields) {
    SCOPED_TRACE(c.name);
    EFFPAR e;
    // Clearing removes the defaults, so a value found at the offset can only come from the setter.
    e.Clear();
    e.m_Aspect = 1.0;  // a style is read valid: a zero aspect would be brought to 1
    c.set(e);
    EXPECT_EQ(IntAt(e, c.offset), c.value);
    ByteArchive out;
    e.Serialize(out);
    ASSERT_EQ(out.Bytes().size(), EFFPAR::kSize);
    ByteArchive in(out.Bytes());
    EFFPAR back;
    back.Serialize(in);
    EXPECT_EQ(IntAt(back, c.offset), c.value);
    // Comparing the whole block also catches a read that changes some other field, which the
    // single offset would miss.
    EXPECT_EQ(std::memcmp(back.Bytes(), e.Bytes(), EFFPAR::kSize), 0);
  }
}

TEST(Effpar, DoublesTextsFlagsAndRampsAtTheirOffsets) {
  EFFPAR e;
  e.Clear();
  e.m_HShear = 0.25;
  e.m_VShear = -0.5;
  e.m_Aspect = 1.75;
  e.m_EdgeHShear[5] = 2.5;
  e.m_EdgeVShear[0] = -1.5;
  e.SetEdgeTexture(3, "edge3.png");
  e.SetFaceTexture("face.png");
  // Index 0 is the face and index n + 1 is edge n. The face flag is the byte at 0x8D7 and the edge
  // flags start right after it, so index 6 is found at 0x8D8 + 5.
  e.m_HasTexture[0] = 1;
  e.m_HasTexture[6] = 1;
  e.m_StyleGuid[15] = 0x77;
  e.m_FaceRamp.m_Anchors[11].m_Enabled = 1;
  e.m_EdgeRamp[5].m_Anchors[0].m_Color = 0x010203;
  EXPECT_EQ(DoubleAt(e, 0x008), 0.25);
  EXPECT_EQ(DoubleAt(e, 0x010), -0.5);
  EXPECT_EQ(DoubleAt(e, 0x028), 1.75);
  EXPECT_EQ(DoubleAt(e, 0x058 + 40), 2.5);
  EXPECT_EQ(DoubleAt(e, 0x088), -1.5);
  // Edge paths lie in slots of 255 bytes, so edge 3 starts 765 bytes into the array.
  EXPECT_STREQ(reinterpret_cast<const char*>(e.Bytes() + 0x1D8 + 255 * 3), "edge3.png");
  EXPECT_STREQ(reinterpret_cast<const char*>(e.Bytes() + 0x7D8), "face.png");
  EXPECT_EQ(e.Bytes()[0x8D7], 1);
  EXPECT_EQ(e.Bytes()[0x8D8 + 5], 1);
  EXPECT_EQ(e.Bytes()[0x1C4 + 15], 0x77);
  // An anchor takes 16 bytes with its enabled flag at byte 13. Twelve anchors make a ramp of 192
  // bytes, the step used for edge 5 on the next line.
  EXPECT_EQ(e.Bytes()[0x8E0 + 16 * 11 + 13], 1);
  EXPECT_EQ(IntAt(e, 0x9A4 + 192 * 5), 0x010203);
}

TEST(Effpar, DefaultsFollowTheCanvasHeight) {
  // 800 and 801 stand on either side of the switch from the small edge to the large one; a height
  // of 0 takes the small one.
  for (auto [lines, edge] : {std::pair{0, 5}, {800, 5}, {801, 14}, {1080, 14}}) {
    SCOPED_TRACE(lines);
    EFFPAR e;
    e.SetDefaults(lines);
    EXPECT_EQ(IntAt(e, 0x000), 0xFFFFFF);
    EXPECT_EQ(DoubleAt(e, 0x028), 1.0);
    EXPECT_EQ(IntAt(e, 0x030), 4);
    EXPECT_EQ(IntAt(e, 0x038), 1);
    EXPECT_EQ(IntAt(e, 0x0E8), edge);
    EXPECT_EQ(IntAt(e, 0x100), 135);
    EXPECT_EQ(IntAt(e, 0x148), 0);
    // Every other byte is zero.
    EFFPAR z;
    z.Clear();
    z.m_FaceColor = 0xFFFFFF;
    z.m_Aspect = 1.0;
    z.m_SampleRatio = 4;
    z.m_AntiAlias = 1;
    z.m_EdgeSize[0] = edge;
    z.m_EdgeAngle[0] = 135;
    // A byte comparison covers fields not named here and any padding too, so SetDefaults must
    // leave no byte unset.
    EXPECT_EQ(std::memcmp(z.Bytes(), e.Bytes(), EFFPAR::kSize), 0);
  }
}

TEST(Effpar, VersionOneStyleTakesOnlyItsNinetySixBytes) {
  std::vector<uint8_t> bytes(96);
  // Each byte holds its own position plus one, which shows where it lands. The record fills bytes
  // 8 to 103, so byte 87 receives entry 79 with the value 80.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i + 1);
  ByteArchive in(bytes);
  EFFPAR e;  // defaults first: the old record must not keep them
  e.SerializeVersion1(in);
  // The face colour lies before the record's range. Zero instead of the default 0xFFFFFF proves
  // that the old contents were cleared.
  EXPECT_EQ(e.m_FaceColor, 0u);
  EXPECT_EQ(e.m_NumEdges, 0);
  EXPECT_EQ(e.m_BitmapFontLink, 0u);
  EXPECT_EQ(e.Bytes()[8], 1);
  EXPECT_EQ(e.Bytes()[87], 80);  // the automation marker, a field without a range
  // The second edge's shear (bytes 96 to 103) reads as about 1e156 and is bounded like every shear.
  EXPECT_EQ(e.m_EdgeHShear[1], EFFPAR::kMaxShear);
  EXPECT_EQ(e.Bytes()[104], 0);
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(Effpar, ShortRecordRaisesInsteadOfReadingPastTheEnd) {
  // One byte short of a full record, the smallest shortage there can be.
  ByteArchive in(std::vector<uint8_t>(EFFPAR::kSize - 1));
  EFFPAR e;
  EXPECT_THROW(e.Serialize(in), kesto::ArchiveException);
}

TEST(Effpar, ComparisonsSeeWhatMatters) {
  LOGFONTA a{};
  std::strcpy(a.lfFaceName, "Arial");
  LOGFONTA b = a;
  // Text fields are compared up to their terminator, so leftovers behind it must not make two
  // equal styles differ.
  b.lfFaceName[10] = 'x';  // after the terminator: not part of the name
  EFFPAR ea, eb;
  EXPECT_FALSE(FontStylesDifferent(a, ea, b, eb));
  eb.m_FaceTexture[200] = 'q';  // likewise in a path
  EXPECT_FALSE(FontStylesDifferent(a, ea, b, eb));
  eb.m_StyleGuid[0] = 1;
  EXPECT_TRUE(FontStylesDifferent(a, ea, b, eb));
  EXPECT_TRUE(ea.IsBasicallyTheSame(eb));  // identifiers do not change the look
  // The edge count is never raised in this test, yet a size on edge 4 still counts as a change of
  // look.
  eb.m_EdgeSize[4] = 1;
  EXPECT_FALSE(ea.IsBasicallyTheSame(eb));
  b.lfWeight = 700;
  // `ea` is passed on both sides, which leaves the font weight as the difference that must be
  // seen.
  EXPECT_TRUE(FontStylesDifferent(a, ea, b, ea));
}

TEST(Effpar, ValidateBringsHostileRecordsIntoRange) {
  EFFPAR e;
  e.m_NumEdges = 9;
  e.m_EdgeType[2] = 17;
  // Angles wrap while other fields stop at their limit: -90 becomes 270, but a transparency of 300
  // becomes 100 and a count of 9 becomes 6.
  e.m_EdgeAngle[1] = -90;
  e.m_Transparency = 300;
  // Fills the path to its last byte with no terminator. Validate has to give up one character for
  // it, leaving 254 of 255.
  std::memset(e.m_FaceTexture, 'a', sizeof e.m_FaceTexture);
  EXPECT_FALSE(e.Validate());
  EXPECT_EQ(e.m_NumEdges, 6);
  EXPECT_EQ(e.m_EdgeType[2], 3);
  EXPECT_EQ(e.m_EdgeAngle[1], 270);
  EXPECT_EQ(e.m_Transparency, 100);
  EXPECT_EQ(e.FaceTexture().size(), 254u);
  // False means something had to be changed, so a second pass over the repaired record returns
  // true.
  EXPECT_TRUE(e.Validate());
}

TEST(Effpar, BitmapFontLinkIsAKeyNotAnAddress) {
  BitmapFontRecord* font = BitmapFontRecord::GetBitmapFont("RGB Test", 0, 1);
  ASSERT_NE(font, nullptr);
  font->SetMapping('A', "/fonts/a.png");
  EFFPAR e;
  e.SetBitmapFontPointer(font);
  EXPECT_EQ(IntAt(e, 0x1BC), int32_t(font->Key()));
  EXPECT_EQ(e.GetBitmapFontPointer(), font);

  // A stored style names the key; a loaded font of that face and key is found and shared.
  ByteArchive out;
  // The style goes in first and the font after it. Reading the style back leaves `in` at the start
  // of the font's record, where `fresh` picks it up further down.
  e.Serialize(out);
  font->Serialize(out);
  ByteArchive in(out.Bytes());
  EFFPAR back;
  back.Serialize(in);
  BitmapFontRecord* again = BitmapFontRecord::GetBitmapFont("rgb test", back.m_BitmapFontLink, 1);
  EXPECT_EQ(again, font);
  // Finding a loaded font adds a share, so each GetBitmapFont needs its own Release. The name
  // matches without regard to case.
  EXPECT_EQ(font->ShareCount(), 2);
  again->Release();

  // Once the font is gone the same key resolves to nothing, and a fresh record reads itself back.
  const uint32_t key = font->Key();
  EXPECT_EQ(font->Release(), 0);
  // A link whose font is gone gives null, not a dangling pointer, because the key is looked up at
  // each use.
  EXPECT_EQ(BitmapFontRecord::FromKey(key), nullptr);
  EXPECT_EQ(back.GetBitmapFontPointer(), nullptr);
  BitmapFontRecord* fresh = BitmapFontRecord::GetBitmapFont("RGB Test", key, 1);
  fresh->Serialize(in);
  EXPECT_EQ(fresh->PathAndFile('A'), "/fonts/a.png");
  EXPECT_EQ(fresh->PathAndFile('B'), "");
  back.SetBitmapFontPointer(fresh);
  EXPECT_EQ(back.GetBitmapFontPointer(), fresh);
  fresh->Release();
}

TEST(Effpar, BitmapFontRecordRefusesHostileCounts) {
  ByteArchive out;
  recordio::Put<ByteArchive, uint32_t>(out, 1);
  recordio::Put<ByteArchive, uint32_t>(out, 5);
  recordio::PutText(out, std::string("Face"));
  recordio::Put<ByteArchive, uint32_t>(out, 16);
  // The record ends right after this count, so a reader that believes it runs out of bytes at the
  // first mapping and must raise.
  recordio::Put<ByteArchive, uint32_t>(out, 0xFFFFFFF0u);  // mappings that are not there
  ByteArchive in(out.Bytes());
  BitmapFontRecord* f = BitmapFontRecord::GetBitmapFont("Hostile", 0, 1);
  EXPECT_THROW(f->Serialize(in), kesto::ArchiveException);
  // The record outlives the failed read and still needs its Release.
  f->Release();
}

}  // namespace
