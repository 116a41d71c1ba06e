/*
 * Checks how CWindow2D stores itself in an archive and reads itself back, from hand-built records
 * of older versions to records it writes itself. Store collects what a callback writes into a byte
 * vector, Load or CauseOf plays the bytes into a window, and the assertions look at its fields,
 * its text or the kind of archive error. Later tests add the surroundings a save or load touches:
 * the Morvent font, the property bags and a drawn frame. Hosts and the video format are set
 * through static calls on the classes, so the fixtures install them in SetUp and put them back in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstring>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "elements/Background.h"
#include "platform/testing/ArchiveBytes.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/AnimParam.h"
#include "scene/tests/PropertyBagFakes.h"
#include "text2d/tests/TextWindowSupport.h"
#include "text2d/AdvncdTextFX.h"
#include "text2d/ElementNodes.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

using testing::CauseOf;
using testing::Load;
using testing::Store;

constexpr int32_t kSentinel = 0x5A5A5A5A;  // written after each record: the reader must stop right before it

// A window with a line of text in a known face, ready to be stored.
std::unique_ptr<CWindow2D> TextWindow(int kind, int width, int height, const std::u16string& text) {
  return testing::MakeTextWindow(kind, width, height, text);
}

// Collects the characters of text region 0, row by row. The window must have that region, since
// its pointer is dereferenced at once. The update comes before the walk so that the rows reflect
// the current text, and entries that are not CMyCharObj add nothing to the result.
std::u16string FreeText(CWindow2D& w) {
  std::u16string out;
  CLegacyRowBased& text = *w.Engine().DLObject().Elements().GetTextRegionPtr(0);
  text.UpdateIfNeeded();
  for (const CLegacyRow& row : text.Rows())
    for (const CLegacyRowEntry& e : row.Entries())
      if (const auto* glyph = dynamic_cast<const CMyCharObj*>(e.m_Element.get())) out += glyph->GetCode();
  return out;
}

TextEffectRecord::Bytes Effect(const char* name, int32_t direction) {
  TextEffectRecord r;
  r.SetName(name);
  r.valid = 1;
  r.direction = direction;
  return r.ToBytes();
}

// ---- fixtures of every record version, written field by field in the form that version had ----

struct Stored {
  // The values the tests assert differ from what the reader yields when a field is absent: seed 77
  // against -1, crawl direction 2 against 1, roll direction 3 against 1, identity 0 against 1. A
  // new field needs such a value too, or a skipped read would look like a successful one.
  int32_t kind = CWindow2D::kCrawl;
  int32_t width = 240, height = 80;
  RECT frame{3, 4, 250, 90};
  std::string title = "Lower third";
  RECT window{12, 14, 0, 0};  // right and bottom come from the width and height
  RECT text{1, 2, 230, 70};
  RECT titleBar{12, 0, 252, 14};
  int32_t clip[4] = {5, 6, 100, 50};
  uint8_t fade = 1, random = 1;
  int32_t seed = 77;
  int32_t crawlDirection = 2, rollDirection = 3;
  int32_t identity = 0;
  int32_t effectKey = 0;  // the first row, which the fixture's text has
};

// Rectangles compared as their four sides.
std::array<int32_t, 4> Sides(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

void WriteRect(Archive& ar, const RECT& r) { ar << LONG(r.left) << LONG(r.top) << LONG(r.right) << LONG(r.bottom); }

// `tail` supplies the engine record and the sub-records; `currentBackgrounds` overrides the form the
// version would carry (for the version-12 case).
std::vector<uint8_t> Fixture(int version, CWindow2D& tail, const Stored& s = {}, int currentBackgrounds = -1,
                             const std::function<void(Archive&)>& beforeTail = {}) {
  return Store([&](Archive& ar) {
    // A plain CPrimitive writes the base part, which stands before the version number in a
    // window's record.
    CPrimitive base;
    base.Serialize(ar);
    // From here the order of the writes is the record's layout. Each field group appears from the
    // version that introduced it and stays in later ones, so moving a line or a threshold shifts
    // everything the reader takes after it.
    ar << LONG(version);
    if (version >= 2) ar << LONG(s.kind);
    ar << LONG(s.width) << LONG(s.height) << LONG(1);
    // The vertical range comes first and the horizontal second; the version tests expect 300 and
    // 400 in that order.
    if (version >= 3) ar << LONG(300) << LONG(400);
    if (version >= 4) WriteRect(ar, s.frame);
    if (version >= 6) ar << LONG(1);
    if (version >= 7) {
      ar << s.title;
      WriteRect(ar, s.window);
      WriteRect(ar, s.text);
      ar << LONG(8) << LONG(9) << LONG(s.width) << LONG(s.height);
      WriteRect(ar, s.titleBar);
      for (int32_t c : s.clip) ar << LONG(c);
      if (version >= 10) ar << BYTE(s.fade) << BYTE(s.random);
      if (version >= 11) ar << LONG(s.seed);
    }
    if (version >= 8) ar << LONG(0);
    if (version >= 14) {
      // One entry: the count, its key, then the in block and the out block of 152 bytes each. An
      // entry therefore takes 4 + 152 + 152 = 308 bytes after the count.
      ar << LONG(1) << LONG(s.effectKey);
      const auto in = Effect("Fly in", TextEffectRecord::kLeftToRight), out = Effect("Fade out", TextEffectRecord::kStatic);
      ar.Write(in.data(), in.size());
      ar.Write(out.data(), out.size());
    }
    if (version >= 15) ar << LONG(1);
    if (version >= 16) ar << LONG(s.crawlDirection) << LONG(s.rollDirection) << LONG(55) << LONG(0) << LONG(0) << LONG(0) << LONG(0);
    if (version >= 19) ar << LONG(s.identity);
    // Version 17 alone carries this extra number; 18 and later do not. The reader must consume it
    // for that one version, or the engine record that follows would be read four bytes off.
    if (version == 17) ar << LONG(-9);
    if (beforeTail) beforeTail(ar);
    // The engine writes its own record in its present form whatever the version argument says, so
    // the fixture is old in the window's own fields but not in this part.
    tail.Engine().Serialize(ar);
    // With -1 the version decides and the current form starts at 13; 0 or 1 forces the old or the
    // current form. Versions 1 to 4 with the default argument store nothing about backgrounds.
    const bool current = currentBackgrounds >= 0 ? currentBackgrounds == 1 : version >= 13;
    if (current) {
      tail.SerializeBackgrounds(ar);
    } else if (version >= 5) {
      ar << LONG(0) << LONG(0);  // old form: no window picture, no regions
    }
    if (version >= 7) tail.SerializeEmbeddedObjects(ar);
    // The flag written here is what the version tests expect back in m_bAnimatedElements, which is
    // 0 for versions below 9. The element places follow it directly.
    if (version >= 9) {
      ar << LONG(1);
      tail.SerializeElementNodes(ar, version);  // a place per element, none holding a node
    }
    ar << LONG(kSentinel);
  });
}

// What a version carries, by the field groups it added.
struct VersionCase {
  int version;
  int kind;
  // Each flag says whether the version has that group, matching the thresholds in Fixture: scroll
  // ranges from 3, frame rectangle from 4, placement from 7, switches from 10, seed from 11,
  // effects from 14, transform from 15 and directions from 16.
  bool scrollRanges, frameRect, placed, switches, seed, effects, transform, directions;
  // Not a presence flag but the value expected after loading: 1 up to version 18, where the record
  // has no such field, and the stored 0 from version 19 on.
  int identity;
};

// Fixture introduces no window field of its own above 19, so the cases for 20 and 27 check that a
// higher version number is accepted and the fields known from 19 are still read at the same
// places.
class RecordVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(RecordVersions, ReadsEveryFieldItCarriesAndDefaultsTheRest) {
  const VersionCase c = GetParam();
  const Stored s;
  // The source supplies only the engine record and the sub-records. Its kind, kText, does not
  // reach the bytes, because Fixture takes the window's own fields from Stored; that is why the
  // expected kind is that of a crawl from version 2 on.
  auto source = TextWindow(CWindow2D::kText, 240, 80, u"HELLO");
  const std::vector<uint8_t> bytes = Fixture(c.version, *source, s);

  CWindow2D w;
  // Load returns the number of bytes left unread. The sentinel is one LONG, so exactly 4 must
  // remain: fewer means the reader ran into it, more means it stopped short of the record's end.
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { w.Serialize(ar); }), 4u) << "the reader must end at the record's end";
  EXPECT_EQ(w.m_nLoadedRecordVersion, c.version);
  EXPECT_EQ(w.m_nKind, c.kind);
  EXPECT_EQ(w.m_bFrameShown, 1);
  EXPECT_EQ(w.m_bFresh, 0);
  EXPECT_EQ(w.m_nVScrollRange, c.scrollRanges ? 300 : 0);
  EXPECT_EQ(w.m_nHScrollRange, c.scrollRanges ? 400 : 0);
  // The stored right and bottom are 0, so they have to be worked out from origin and size: 12 +
  // 240 = 252 and 14 + 80 = 94. Before version 7 there is no origin and the window starts at 0, 0.
  const RECT expectedWindow = c.placed ? RECT{12, 14, 12 + s.width, 14 + s.height} : RECT{0, 0, s.width, s.height};
  EXPECT_EQ(Sides(w.m_rcWindow), Sides(expectedWindow));
  // Without a stored frame rectangle, as in versions 1 to 3, the frame falls back to the window's
  // size placed at the origin.
  EXPECT_EQ(Sides(w.m_rcFrame), Sides(c.frameRect ? s.frame : RECT{0, 0, s.width, s.height}));
  EXPECT_EQ(w.m_sTitle, c.placed ? s.title : "");
  EXPECT_EQ(Sides(w.m_rcText), Sides(c.placed ? s.text : RECT{}));
  EXPECT_EQ(w.m_ClipBox[2], c.placed ? 100 : 0);
  EXPECT_EQ(w.m_bFade, c.switches ? 1 : 0);
  EXPECT_EQ(w.m_nTypeOnSeed, c.seed ? 77 : -1);
  EXPECT_EQ(w.m_Effects.size(), c.effects ? 1u : 0u);
  EXPECT_EQ(w.m_b3DTransform, c.transform ? 1 : 0);
  EXPECT_EQ(w.m_nCrawlDirection, c.directions ? 2 : 1);
  EXPECT_EQ(w.m_nRollDirection, c.directions ? 3 : 1);
  EXPECT_EQ(w.m_bIdentityMeasure, c.identity);
  EXPECT_EQ(w.m_bAnimatedElements, c.version >= 9 ? 1 : 0);
  EXPECT_EQ(FreeText(w), u"HELLO");
}

//                        v  kind  scroll frame placed switch seed  effect 3D   dirs  identity
INSTANTIATE_TEST_SUITE_P(
    Version, RecordVersions,
    ::testing::Values(VersionCase{1, 0, false, false, false, false, false, false, false, false, 1},
                      VersionCase{2, 1, false, false, false, false, false, false, false, false, 1},
                      VersionCase{3, 1, true, false, false, false, false, false, false, false, 1},
                      VersionCase{4, 1, true, true, false, false, false, false, false, false, 1},
                      VersionCase{5, 1, true, true, false, false, false, false, false, false, 1},
                      VersionCase{6, 1, true, true, false, false, false, false, false, false, 1},
                      VersionCase{7, 1, true, true, true, false, false, false, false, false, 1},
                      VersionCase{8, 1, true, true, true, false, false, false, false, false, 1},
                      VersionCase{9, 1, true, true, true, false, false, false, false, false, 1},
                      VersionCase{10, 1, true, true, true, true, false, false, false, false, 1},
                      VersionCase{11, 1, true, true, true, true, true, false, false, false, 1},
                      VersionCase{12, 1, true, true, true, true, true, false, false, false, 1},
                      VersionCase{13, 1, true, true, true, true, true, false, false, false, 1},
                      VersionCase{14, 1, true, true, true, true, true, true, false, false, 1},
                      VersionCase{15, 1, true, true, true, true, true, true, true, false, 1},
                      VersionCase{16, 1, true, true, true, true, true, true, true, true, 1},
                      VersionCase{17, 1, true, true, true, true, true, true, true, true, 1},
                      VersionCase{18, 1, true, true, true, true, true, true, true, true, 1},
                      VersionCase{19, 1, true, true, true, true, true, true, true, true, 0},
                      VersionCase{20, 1, true, true, true, true, true, true, true, true, 0},
                      VersionCase{27, 1, true, true, true, true, true, true, true, true, 0}),
    [](const auto& info) { return "V" + std::to_string(info.param.version); });

TEST(Window2DRecord, EffectBlocksReadBackAsStored) {
  auto source = TextWindow(CWindow2D::kText, 240, 80, u"HELLO");
  CWindow2D w;
  Load(Fixture(19, *source), [&](Archive& ar) { w.Serialize(ar); });
  // Key 0 is Stored's effectKey. The count is asserted first because at() in the next line would
  // throw if the entry were missing.
  ASSERT_EQ(w.m_Effects.count(0), 1u);
  const auto& pair = w.m_Effects.at(0);
  ASSERT_TRUE(pair.in && pair.out);
  EXPECT_EQ(TextEffectRecord::FromBytes(*pair.in).GetName(), "Fly in");
  EXPECT_EQ(TextEffectRecord::FromBytes(*pair.in).direction, TextEffectRecord::kLeftToRight);
  EXPECT_EQ(TextEffectRecord::FromBytes(*pair.out).GetName(), "Fade out");
}

// Version 12 was written in two background forms; the archive's object schema says which.
struct SchemaCase {
  const char* name;
  // Set on the reading archive before the load. UINT(-1) stands for an archive without a schema,
  // which must be treated like the old form.
  UINT schema;
  int currentForm;
};
class Version12 : public ::testing::TestWithParam<SchemaCase> {};

// The version number is 12 in every case and the bytes differ only in the background form, so the
// schema is what the reader has to go by. Taking the wrong form would misread the backgrounds and
// move the end away from the sentinel.
TEST_P(Version12, ReadsTheBackgroundFormTheSchemaNames) {
  const SchemaCase c = GetParam();
  auto source = TextWindow(CWindow2D::kText, 240, 80, u"HELLO");
  CBackground colour(0, COLORREF(0x0000FF), 1.0f);
  if (c.currentForm) source->SetBackground(&colour, CVelmar2dCGWnd::bkgColour);
  const std::vector<uint8_t> bytes = Fixture(12, *source, {}, c.currentForm);
  // colour is declared after source and is therefore destroyed before it. Clearing the background
  // once the bytes are written leaves source with no reference to it at that point.
  source->SetBackground(nullptr, 0);

  CWindow2D w;
  ASSERT_EQ(Load(bytes, [&](Archive& ar) {
              ar.SetObjectSchema(c.schema);
              w.Serialize(ar);
            }),
            4u);
  EXPECT_EQ(w.m_nLoadedRecordVersion, 12);
  EXPECT_EQ(w.Engine().m_nBkgMode, c.currentForm ? int(CVelmar2dCGWnd::bkgColour) : int(CVelmar2dCGWnd::bkgNone));
  if (c.currentForm) {
    EXPECT_NE(w.Engine().m_pBkgObject, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Schema, Version12,
                         ::testing::Values(SchemaCase{"Schema13IsCurrentForm", 13, 1},
                                           SchemaCase{"NoSchemaIsOldForm", UINT(-1), 0},
                                           SchemaCase{"Schema12IsOldForm", 12, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- bad input ----

struct BadCase {
  const char* name;
  std::function<void(Archive&)> effects;  // replaces the effect block of a version-14 record
};
// Each case must end in badFormat, whichever way the count is wrong. For the huge one, 0x7FFFFFFF
// entries of 308 bytes do not fit in 32 bits: the product would wrap to -308 and pass a plain
// comparison with the bytes left, so a size check needs wider arithmetic or a division.
class BadEffects : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadEffects, AreTheArchivesBadFormatError) {
  CPrimitive base;
  const std::vector<uint8_t> bytes = Store([&](Archive& ar) {
    base.Serialize(ar);
    // These fields repeat Fixture's layout for version 14 up to the effect count. If the two drift
    // apart, the reader takes its count from other bytes and the cases no longer test what their
    // names say.
    ar << LONG(14) << LONG(0) << LONG(10) << LONG(10) << LONG(1) << LONG(0) << LONG(0);
    WriteRect(ar, RECT{});
    ar << LONG(0) << std::string("t");
    for (int i = 0; i < 8; ++i) ar << LONG(0);  // window and text rectangles
    ar << LONG(0) << LONG(0) << LONG(10) << LONG(10);
    for (int i = 0; i < 8; ++i) ar << LONG(0);  // title bar and clip box
    ar << BYTE(0) << BYTE(0) << LONG(-1) << LONG(0);
    GetParam().effects(ar);
  });
  CWindow2D w;
  EXPECT_EQ(CauseOf(bytes, [&](Archive& ar) { w.Serialize(ar); }), ArchiveException::badFormat);
}

INSTANTIATE_TEST_SUITE_P(
    Count, BadEffects,
    ::testing::Values(BadCase{"Negative", [](Archive& ar) { ar << LONG(-1); }},
                      BadCase{"LargerThanTheBytesLeft",
                              [](Archive& ar) {
                                // One entry of 308 bytes follows the key count of 1000, which
                                // would need 308,000. The first entry could be read whole, yet the
                                // load must still report badFormat.
                                ar << LONG(1000) << LONG(0);
                                const auto b = TextEffectRecord{}.ToBytes();
                                ar.Write(b.data(), b.size());
                                ar.Write(b.data(), b.size());
                              }},
                      BadCase{"Huge", [](Archive& ar) { ar << LONG(0x7FFFFFFF); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Window2DRecord, ATruncatedRecordFailsRatherThanReadingPastItsEnd) {
  auto source = TextWindow(CWindow2D::kText, 240, 80, u"HELLO");
  std::vector<uint8_t> bytes = Fixture(19, *source);
  // Half the length cuts the record somewhere inside its data. Which error results depends on the
  // field the cut falls in, so the test asks for any cause other than none.
  bytes.resize(bytes.size() / 2);
  CWindow2D w;
  EXPECT_NE(CauseOf(bytes, [&](Archive& ar) { w.Serialize(ar); }), ArchiveException::none);
}

TEST(Window2DRecord, AStoredEffectNameWithoutItsTerminatorComesBackTerminated) {
  auto source = TextWindow(CWindow2D::kText, 240, 80, u"HELLO");
  auto& pair = source->m_Effects[EffectKey::kWholeWindow];
  pair.in = std::make_unique<std::array<uint8_t, 152>>(Effect("x", 1));
  // The name sits at the start of the block, so this fills every byte of it and leaves the valid
  // mark and the direction as Effect set them. After the round trip the last name byte must be a
  // terminator, which leaves kNameBytes - 1 letters.
  std::memset(pair.in->data(), 'A', TextEffectRecord::kNameBytes);
  const std::vector<uint8_t> bytes = Store([&](Archive& ar) { source->Serialize(ar); });
  CWindow2D w;
  Load(bytes, [&](Archive& ar) { w.Serialize(ar); });
  ASSERT_TRUE(w.m_Effects.at(EffectKey::kWholeWindow).in);
  EXPECT_EQ(TextEffectRecord::FromBytes(*w.m_Effects.at(EffectKey::kWholeWindow).in).GetName(), std::string(TextEffectRecord::kNameBytes - 1, 'A'));
}

// ---- writing and reading back ----

class FakeMvtFont : public IMvtFontObject {
public:
  void SetFontName(int index, const std::string& name) override { names[size_t(index)] = name; }
  std::string GetFontName(int index) const override { return names[size_t(index)]; }
  void SetTable(const std::array<int32_t, 256>& t) override { table = t; }
  void MarkForRebuild() override { ++rebuilds; }
  // Data exists for index 0 alone. The key test compares the address of pixels, not its contents.
  const void* FontData(int index) const override { return index == 0 ? pixels.data() : nullptr; }
  // The nonzero flag makes 'A' the glyph with a bitmap, while 'B' and all other codes count as
  // having none.
  uint8_t FlagByte(int, char16_t code) const override { return code == u'A' ? 170 : 0; }
  std::array<std::string, 16> names;
  std::array<int32_t, 256> table{};
  std::array<uint8_t, 4> pixels{};
  int rebuilds = 0;
};

class FakeRecordHost : public ITextRecordHost {
public:
  IMvtFontObject* MvtFont() override { return font; }
  void CancelMvtFontBrowse() override { ++cancels; }
  void NotifyMvtFontViews(IMvtFontObject* f) override { notified.push_back(f); }
  // The lookup is exact, so the family must arrive spelled and capitalised like the key. On a miss
  // it returns false and leaves mapped untouched.
  bool MapFontFamily(const std::string& family, std::string& mapped) const override {
    auto it = fontMap.find(family);
    if (it == fontMap.end()) return false;
    mapped = it->second;
    return true;
  }
  // Null by default, which means the application has no Morvent font; a test that wants one sets
  // it before storing or loading.
  IMvtFontObject* font = nullptr;
  int cancels = 0;
  std::vector<IMvtFontObject*> notified;
  std::map<std::string, std::string> fontMap;
};

class RecordRoundTrip : public ::testing::Test {
protected:
  void SetUp() override { CWindow2D::SetRecordHost(&host); }
  // The host is a member of the fixture and dies with it, so the static pointer is cleared before
  // the next test can reach it.
  void TearDown() override { CWindow2D::SetRecordHost(nullptr); }
  // Writes the source and reads the bytes into a fresh window. No sentinel is added here, so 0
  // bytes must remain. A mismatch is recorded with EXPECT, which lets the function go on and
  // return the copy.
  std::unique_ptr<CWindow2D> Copy(CWindow2D& source) {
    const std::vector<uint8_t> bytes = Store([&](Archive& ar) { source.Serialize(ar); });
    auto copy = std::make_unique<CWindow2D>();
    EXPECT_EQ(Load(bytes, [&](Archive& ar) { copy->Serialize(ar); }), 0u);
    return copy;
  }
  FakeRecordHost host;
};

TEST_F(RecordRoundTrip, KeepsTheWindowsStateAndText) {
  auto w = TextWindow(CWindow2D::kRoll, 240, 80, u"ROLL ON");
  w->m_sTitle = "Credits";
  w->m_rcWindow = RECT{20, 30, 260, 110};
  w->m_rcText = RECT{2, 2, 238, 78};
  w->m_rcFrame = RECT{18, 28, 262, 112};
  w->m_ClipBox[0] = 4;
  w->m_ClipBox[3] = 66;
  w->m_nVScrollRange = 512;
  w->m_bFade = 1;
  w->m_nTypeOnSeed = 1234;
  w->m_b3DTransform = 1;
  w->m_nRollDirection = -1;
  w->m_bIdentityMeasure = 0;
  w->m_nReservedPair[0] = 6;
  // One entry has only its in half and the other only its out half. The record holds both blocks
  // for every entry, so the missing half comes back as a present block that is not valid; the
  // checks below rely on that when they dereference it.
  w->m_Effects[EffectKey::kWholeWindow].in = std::make_unique<std::array<uint8_t, 152>>(Effect("Window", 3));
  w->m_Effects[0].out = std::make_unique<std::array<uint8_t, 152>>(Effect("Row", 4));

  auto copy = Copy(*w);
  EXPECT_EQ(copy->m_nLoadedRecordVersion, CWindow2D::kRecordVersion);
  EXPECT_EQ(copy->m_nKind, CWindow2D::kRoll);
  EXPECT_EQ(copy->m_sTitle, "Credits");
  EXPECT_EQ(Sides(copy->m_rcWindow), Sides(RECT{20, 30, 260, 110}));
  EXPECT_EQ(Sides(copy->m_rcText), Sides(w->m_rcText));
  EXPECT_EQ(Sides(copy->m_rcFrame), Sides(w->m_rcFrame));
  EXPECT_EQ(copy->m_ClipBox[0], 4);
  EXPECT_EQ(copy->m_ClipBox[3], 66);
  EXPECT_EQ(copy->m_nVScrollRange, 512);
  EXPECT_EQ(copy->m_bFade, 1);
  EXPECT_EQ(copy->m_nTypeOnSeed, 1234);
  EXPECT_EQ(copy->m_b3DTransform, 1);
  EXPECT_EQ(copy->m_nRollDirection, -1);
  EXPECT_EQ(copy->m_bIdentityMeasure, 0);
  EXPECT_EQ(copy->m_nReservedPair[0], 6);
  EXPECT_EQ(copy->m_bFresh, 0);
  EXPECT_EQ(FreeText(*copy), u"ROLL ON");
  ASSERT_EQ(copy->m_Effects.size(), 2u);
  EXPECT_EQ(TextEffectRecord::FromBytes(*copy->m_Effects.at(EffectKey::kWholeWindow).in).GetName(), "Window");
  EXPECT_FALSE(TextEffectRecord::FromBytes(*copy->m_Effects.at(EffectKey::kWholeWindow).out).IsValid()) << "an absent half stays no effect";
  EXPECT_EQ(TextEffectRecord::FromBytes(*copy->m_Effects.at(0).out).GetName(), "Row");
}

// Four entries go in and two come back. If the count were taken before the dropping, the record
// would announce 4, and the reader would take the next 2 * 308 = 616 bytes of other fields as
// effects.
TEST_F(RecordRoundTrip, WritingDropsDeadEffectsBeforeTheCount) {
  auto w = TextWindow(CWindow2D::kText, 240, 80, u"A");
  // The text has one row: row 7 and field 3 are gone, the whole-window entry always stays.
  for (uint32_t key : {EffectKey::Row(0), EffectKey::Row(7), EffectKey::Field(3), EffectKey::kWholeWindow})
    w->m_Effects[key].in = std::make_unique<std::array<uint8_t, 152>>(Effect("e", 1));
  const std::vector<uint8_t> bytes = Store([&](Archive& ar) { w->Serialize(ar); });
  CWindow2D copy;
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { copy.Serialize(ar); }), 0u) << "the count must match the entries written";
  EXPECT_EQ(copy.m_Effects.size(), 2u);
  EXPECT_EQ(copy.m_Effects.count(EffectKey::Row(0)), 1u);
  EXPECT_EQ(copy.m_Effects.count(EffectKey::kWholeWindow), 1u);
}

TEST_F(RecordRoundTrip, AMorventBlockGoesToTheApplicationsFont) {
  FakeMvtFont font;
  for (int i = 0; i < 16; ++i) font.names[size_t(i)] = "MVT" + std::to_string(i);
  host.font = &font;
  auto w = TextWindow(CWindow2D::kText, 240, 80, u"A");
  w->m_pMvtFont = &font;
  for (int i = 0; i < 256; ++i) w->m_MvtTable[size_t(i)] = i * 3;
  const std::vector<uint8_t> bytes = Store([&](Archive& ar) { w->Serialize(ar); });

  FakeMvtFont reading;
  // The host's font is exchanged between writing and reading. The names and the table must land in
  // the font the application has at load time, so they are checked in reading and not in the font
  // they were written from.
  host.font = &reading;
  CWindow2D copy;
  Load(bytes, [&](Archive& ar) { copy.Serialize(ar); });
  // The counters cover the write and the read together: one cancel, and one notification that
  // names the reading font, so the write notifies nobody.
  EXPECT_EQ(host.cancels, 1);
  EXPECT_EQ(copy.m_bMvtBlock, 1);
  EXPECT_EQ(copy.m_pMvtFont, &reading);
  EXPECT_EQ(copy.m_MvtFontNames[15], "MVT15");
  EXPECT_EQ(reading.names[3], "MVT3");
  EXPECT_EQ(reading.table[255], 255 * 3);
  EXPECT_EQ(reading.rebuilds, 1);
  EXPECT_EQ(host.notified, (std::vector<IMvtFontObject*>{&reading}));
}

// A window read with its Morvent block caches its Morvent glyphs with bitmaps under its own table and the
// font's data; other glyphs keep the plain key.
TEST_F(RecordRoundTrip, AReadMorventWindowKeysItsBitmapGlyphsByItsTable) {
  FakeMvtFont font;
  host.font = &font;
  auto w = TextWindow(CWindow2D::kText, 240, 80, u"A");
  w->m_pMvtFont = &font;
  const std::vector<uint8_t> bytes = Store([&](Archive& ar) { w->Serialize(ar); });
  CWindow2D copy;
  Load(bytes, [&](Archive& ar) { copy.Serialize(ar); });

  CGlyphTextures& glyphs = copy.GlyphTextures();
  const StylePtr style = CTextStyle::Make(copy.Engine().m_DefaultFont, copy.Engine().m_DefaultEff);
  // The fake has pixel data for font index 0 only, so the style must have a cache ID whose low
  // byte is 0 for the expected data pointer to be found.
  ASSERT_EQ(copy.Engine().DLObject().Elements().FontCache().CALFontID(style) & 0xFF, 0);
  const CCacheChar withBitmap = glyphs.KeyFor(CMyCharObj(u'A', 1, style, CMyElementObj::kMorvent));
  // This compares addresses: the key refers to the table inside this window, so it is tied to the
  // window and not to the table's values.
  EXPECT_EQ(withBitmap.m_pMorventTable, copy.m_MvtTable.data());
  EXPECT_EQ(withBitmap.m_pMorventFont, font.pixels.data());
  const CCacheChar without = glyphs.KeyFor(CMyCharObj(u'B', 1, style, CMyElementObj::kMorvent));
  EXPECT_EQ(without.m_pMorventTable, nullptr);

  // The host still offers its font here, and the glyph and style are the same as before. What
  // differs is that this window has read no Morvent block, and that alone must keep the table out
  // of the key.
  CWindow2D plain;
  const CCacheChar plainKey =
      plain.GlyphTextures().KeyFor(CMyCharObj(u'A', 1, style, CMyElementObj::kMorvent));
  EXPECT_EQ(plainKey.m_pMorventTable, nullptr) << "a window without Morvent block keys plainly";
}

struct MorventWriteCase {
  const char* name;
  // The block is written when the application has a font and the window has either a font of its
  // own or the flag already set. With windowFont and blockFlag both true but no application font,
  // the result is still 0.
  bool appFont, windowFont, blockFlag;
  int written;
};
class MorventFlag : public RecordRoundTrip, public ::testing::WithParamInterface<MorventWriteCase> {};

TEST_P(MorventFlag, IsWrittenOnlyWithTheApplicationsFont) {
  const MorventWriteCase c = GetParam();
  FakeMvtFont font;
  host.font = c.appFont ? &font : nullptr;
  auto w = TextWindow(CWindow2D::kText, 240, 80, u"A");
  w->m_pMvtFont = c.windowFont ? &font : nullptr;
  w->m_bMvtBlock = c.blockFlag;
  auto copy = Copy(*w);
  EXPECT_EQ(copy->m_bMvtBlock, c.written);
  // A cancel happens once when the block is present and not at all when it is absent, so this
  // count follows the written flag.
  EXPECT_EQ(host.cancels, c.written);
}

INSTANTIATE_TEST_SUITE_P(Cases, MorventFlag,
                         ::testing::Values(MorventWriteCase{"WindowFont", true, true, false, 1},
                                           MorventWriteCase{"FlagAlreadySet", true, false, true, 1},
                                           MorventWriteCase{"NoMorventText", true, false, false, 0},
                                           MorventWriteCase{"NoApplicationFont", false, true, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the save-time properties ----

class SaveProperties : public RecordRoundTrip {
protected:
  // The base SetUp installs the record host and has to run as well. The template lock is not
  // defined here, so that each test can choose whether the property exists.
  void SetUp() override {
    RecordRoundTrip::SetUp();
    bags.system.Define(CWindow2D::kFontNamesProperty, Variant(std::string()));
    bags.system.Define(CWindow2D::kDsnsProperty, Variant(std::string()));
  }
  Variant Value(CWindow2D& w, const std::string& property) {
    // Looks the property up under the window's own name, so the tests see what saving stored for
    // that window.
    return bags.manager.Value(w.name, kDefaultNamespace, property);
  }
  testing::PropertyBagGuard bags;
};

TEST_F(SaveProperties, FontNamesAreTheMappedFamiliesAndTheLockIsStored) {
  bags.system.Define(CWindow2D::kTemplateLockProperty, Variant(int32_t(0)));
  host.fontMap["LIBERATION SANS"] = "Arial";
  auto w = TextWindow(CWindow2D::kText, 240, 80, u"A");
  w->m_nTemplateLock = 1;
  Store([&](Archive& ar) { w->Serialize(ar); });
  EXPECT_EQ(Value(*w, CWindow2D::kFontNamesProperty).Str(), "Arial\t") << "each mapped font once";
  EXPECT_EQ(Value(*w, CWindow2D::kDsnsProperty).Str(), "");
  EXPECT_EQ(Value(*w, CWindow2D::kTemplateLockProperty).I4(), 1);
}

// The text's font gives Arial, and the serif style is merely registered in the font cache, yet its
// name must come first. The list ends each name with a tab, including the last.
TEST_F(SaveProperties, AFontInUseInTheGlyphCacheGoesAtTheHead) {
  host.fontMap["LIBERATION SANS"] = "Arial";
  host.fontMap["LIBERATION SERIF"] = "Times New Roman";
  auto w = TextWindow(CWindow2D::kText, 240, 80, u"A");
  auto serif = std::make_shared<CTextStyle>();
  serif->m_Font = w->Engine().m_DefaultFont;
  // The map has no key for this face. Its entry is found only if the face is first resolved to the
  // installed Liberation Serif, so the test depends on that font being the substitute on the
  // machine.
  std::strcpy(serif->m_Font.lfFaceName, "Times New Roman");
  // Copied from the serif style before its face is replaced, so both cached styles differ from the
  // default font in the face name alone. This one has no map entry and must not show up in the
  // list.
  auto unmapped = std::make_shared<CTextStyle>(*serif);
  std::strcpy(unmapped->m_Font.lfFaceName, "DejaVu Sans Mono");
  w->Engine().DLObject().Elements().FontCache().CALFontID(serif);
  w->Engine().DLObject().Elements().FontCache().CALFontID(unmapped);
  Store([&](Archive& ar) { w->Serialize(ar); });
  EXPECT_EQ(Value(*w, CWindow2D::kFontNamesProperty).Str(), "Times New Roman\tArial\t");
}

TEST_F(SaveProperties, FontsWithoutAMapEntryAreLeftOut) {
  auto w = TextWindow(CWindow2D::kText, 240, 80, u"A");
  Store([&](Archive& ar) { w->Serialize(ar); });
  EXPECT_EQ(Value(*w, CWindow2D::kFontNamesProperty).Str(), "");
}

struct LockCase {
  const char* name;
  bool defined;
  int32_t stored;
  int expected;
};
class TemplateLock : public SaveProperties, public ::testing::WithParamInterface<LockCase> {};

TEST_P(TemplateLock, IsReadFromThePropertyOrIsZero) {
  const LockCase c = GetParam();
  if (c.defined) bags.system.Define(CWindow2D::kTemplateLockProperty, Variant(c.stored));
  auto source = TextWindow(CWindow2D::kText, 240, 80, u"A");
  CWindow2D w;
  // A value that is neither expected result: if loading left the field alone when the property is
  // absent, the 9 would still be there instead of 0.
  w.m_nTemplateLock = 9;
  Load(Fixture(19, *source), [&](Archive& ar) { w.Serialize(ar); });
  EXPECT_EQ(w.m_nTemplateLock, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TemplateLock,
                         ::testing::Values(LockCase{"Locked", true, 1, 1}, LockCase{"Absent", false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a stored crawl draws the frame it drew before ----

class ChannelDrawHost : public ITextDrawHost {
public:
  // The answers are constant, so the frame before storing and the one after loading are drawn
  // under the same channel side, play state and drawing order.
  Side ChannelSide(const CWindow2D&) const override { return Side::output; }
  uint32_t ScenePlayState(const CWindow2D&) const override { return StatePlaying; }
  bool FrontToBack(const CWindow2D&) const override { return true; }
};

class StoredCrawl : public kesto::testing::HostDeviceTest {
protected:
  int Width() const override { return 320; }
  int Height() const override { return 120; }
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal assertion inside the base SetUp returns only from that function, so the failure has
    // to be tested here before going on without a device.
    if (HasFatalFailure()) return;
    // The video format is shared by all primitives. It is saved first, replaced by a raster of the
    // test's size with square pixels, and restored in TearDown.
    CPrimitive().GetVideoFormat(&saved);
    SceneRaster raster = saved;
    raster.width = Width();
    raster.height = Height();
    raster.aspectNum = raster.aspectDen = 1;
    CPrimitive::KeepVideoFormat(raster);
    CWindow2D::SetDrawHost(&channel);
  }
  void TearDown() override {
    CWindow2D::SetDrawHost(nullptr);
    CPrimitive::KeepVideoFormat(saved);
    HostDeviceTest::TearDown();
  }
  // The frame's pixels, hashed (FNV-1a), and whether any pixel has ink.
  uint64_t Frame(CWindow2D& w, double percent, bool& ink) {
    FrameValues v{};
    // The values start at zero, so the scales must be set to 1 or the window would shrink to
    // nothing.
    v[XScale] = v[YScale] = v[ZScale] = 1;
    v[XPosition] = 10;
    v[YPosition] = 10;
    v[EffectPct] = percent;
    host->Viewport(0, 0, Width(), Height());
    host->ClearColor(0, 0, 0, 0);
    host->Clear(GL_COLOR_BUFFER_BIT);
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    // Bottom is the height and top is 0, so one unit is one pixel and y grows downwards from the
    // upper left corner.
    host->Ortho(0, Width(), Height(), 0, -10, 10);
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    w.SetFrameValues(&v);
    w.DrawWindow(&v, 0, 0);
    // The pixels are read by a direct GL call, so the drawing issued through host is finished
    // first. The buffer takes 320 * 120 * 4 = 153,600 bytes.
    host->Finish();
    std::vector<uint8_t> pixels(size_t(Width()) * Height() * 4, 0);
    ::glReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    uint64_t hash = 1469598103934665603ull;
    ink = false;
    for (uint8_t b : pixels) {
      hash = (hash ^ b) * 1099511628211ull;
      // The frame was cleared to zero in all four channels, so any byte other than 0 was put there
      // by the drawing.
      ink = ink || b != 0;
    }
    return hash;
  }
  ChannelDrawHost channel;
  SceneRaster saved;
};

TEST_F(StoredCrawl, RendersTheSameFrameAfterBeingWrittenAndReadBack) {
  auto w = TextWindow(CWindow2D::kCrawl, 200, 60, std::u16string(10, u' ') + u"HELLO");
  w->m_nCrawlDirection = 1;
  w->SetPlaying(true);
  bool ink = false;
  const uint64_t before = Frame(*w, 50, ink);
  ASSERT_TRUE(ink) << "the frame must show text for the comparison to mean anything";

  // Playing is switched off for the save and on again in the copy, so both frames are drawn in the
  // playing state at the same 50 percent.
  w->SetPlaying(false);
  const std::vector<uint8_t> bytes = Store([&](Archive& ar) { w->Serialize(ar); });
  // The original is destroyed before the copy is read, so the copy cannot draw with anything the
  // first window still holds.
  w.reset();
  CWindow2D copy;
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { copy.Serialize(ar); }), 0u);
  copy.SetPlaying(true);
  bool copyInk = false;
  EXPECT_EQ(Frame(copy, 50, copyInk), before);
  EXPECT_TRUE(copyInk);
}

}  // namespace
}  // namespace kesto
