// The properties document: binding to the scene document, the stored style record in both versions,
// the default style, Save without a scene and the font sample's redraw rule.
#include "properties/StyleDoc.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/GlyphOutline.h"
#include "platform/testing/ArchiveBytes.h"
#include "text2d/DefaultStyle.h"

namespace kesto {

// The browser's font-style row is opaque to the document; the test has its own.
struct FontStyleRecord {
  // The value is not looked at; the browser test compares only the address of the record.
  int id = 0;
};

namespace {

using kesto::testing::CauseOf;
using kesto::testing::Load;
using kesto::testing::Store;

// The sizes are the version number, the LOGFONTA and the effects block, 3744 bytes together. The
// font therefore starts at offset 4 and the effects at 64, which the tests below use as fixed
// offsets.
constexpr size_t kPlainRecord = 4 + 60 + 3680;

// Hints are kept in the order they arrive, so a test can check their sequence as well as their
// number.
class RecordingView : public IStyleDocView {
public:
  void OnStyleUpdate(ITimelineView*, uint32_t hint, void*) override { hints.push_back(hint); }
  void RedrawNow() override { ++redraws; }
  std::vector<uint32_t> hints;
  int redraws = 0;
};

// Nothing is saved; each request is recorded with its document and the save-as flag.
class Saver : public IStyleDocHost {
public:
  void SaveSceneDocument(CTimelineDoc& document, bool saveAs) override { saves.push_back({&document, saveAs}); }
  std::vector<std::pair<CTimelineDoc*, bool>> saves;
};

// The sample reports the font and effects it was last rendered with. The document compares these
// with its style, so a test can make the sample look outdated by changing its fields.
class Sample : public IFontSample {
public:
  Sample() { effects.Clear(); }
  void RenderSample(const LOGFONTA& f, const EFFPAR& e, const std::string* text) override {
    ++renders;
    // The document passes no text of its own when it asks for the sample.
    EXPECT_EQ(text, nullptr);
    font = f;
    effects = e;
  }
  const LOGFONTA& GetSampleFont() const override { return font; }
  const EFFPAR& GetSampleEffects() const override { return effects; }
  void Invalidate() override { ++invalidations; }
  LOGFONTA font{};
  EFFPAR effects;
  int renders = 0;
  int invalidations = 0;
};

class StyleDocTest : public ::testing::Test {
protected:
  // The thread running the test is registered as the UI thread before a scene document is used.
  void SetUp() override { CTimelineDoc::SetUIThreadId(std::this_thread::get_id()); }
  std::vector<uint8_t> Write(CStyleDoc& doc) {
    return Store([&](Archive& ar) { doc.Serialize(ar); });
  }
  // The saver is declared before the document, because the document is constructed with its
  // address and must be destroyed first.
  Saver saver;
  CStyleDoc doc{&saver};
};

TEST_F(StyleDocTest, BindingCopiesTheSceneStyleAndSendsBothHints) {
  CTimelineDoc scene;
  scene.GetStyleEffects().m_FaceColor = 0x123456;
  std::strcpy(scene.GetStyleFont().lfFaceName, "Times New Roman");
  // Without a view only the source is stored.
  doc.SetStyleSource(&scene);
  EXPECT_EQ(doc.GetStyleSource(), &scene);
  EXPECT_EQ(scene.GetStyleView(), nullptr);
  // The face colour has not come over yet: copying the style is part of the full binding, which
  // needs a view.
  EXPECT_NE(doc.StyleEffects().m_FaceColor, 0x123456u);

  RecordingView view;
  doc.AddView(&view);
  // Setting the same scene again is not skipped as a repeat. Now that a view exists, this call
  // copies the style, makes the document the scene's style view and sends the two hints in this
  // order, followed by one redraw.
  doc.SetStyleSource(&scene);
  EXPECT_EQ(scene.GetStyleView(), &doc);
  EXPECT_EQ(doc.StyleEffects().m_FaceColor, 0x123456u);
  EXPECT_STREQ(doc.StyleFont().lfFaceName, "Times New Roman");
  EXPECT_EQ(view.hints, (std::vector<uint32_t>{65554, 9}));
  EXPECT_EQ(view.redraws, 1);

  // The scene's own hints reach the view through the document.
  view.hints.clear();
  scene.NotifyViews(nullptr, kHintCamera, nullptr);
  EXPECT_EQ(view.hints, (std::vector<uint32_t>{kHintCamera}));

  // Closing the scene unbinds; closing the properties document clears the scene's pointer.
  scene.OnCloseDocument();
  EXPECT_EQ(doc.GetStyleSource(), nullptr);
  EXPECT_EQ(scene.GetStyleView(), nullptr);
  // The closed scene is bound once more so that the link can be cut from the other side.
  doc.SetStyleSource(&scene);
  doc.OnCloseDocument();
  EXPECT_EQ(scene.GetStyleView(), nullptr);
  // The view is a local and dies before the fixture's document, so it has to be taken off the
  // document's list.
  doc.RemoveView(&view);
  doc.SetStyleSource(nullptr);  // the fixture's document outlives this scene
}

TEST_F(StyleDocTest, SaveGoesToTheBoundSceneAndDoesNothingUnbound) {
  // Save counts as handled even when no scene is bound; it just reaches no host. Only a command
  // the document does not know, like the one further down, returns false.
  EXPECT_TRUE(doc.OnCommand(CStyleDoc::kSaveCommand));
  EXPECT_TRUE(saver.saves.empty());
  CTimelineDoc scene;
  // No view was added, so this stores only the source, and that is enough for both save commands.
  doc.SetStyleSource(&scene);
  doc.OnCommand(CStyleDoc::kSaveCommand);
  doc.OnCommand(CStyleDoc::kSaveAsCommand);
  EXPECT_FALSE(doc.OnCommand(57600));
  ASSERT_EQ(saver.saves.size(), 2u);
  EXPECT_EQ(saver.saves[0], std::make_pair(&scene, false));
  EXPECT_EQ(saver.saves[1], std::make_pair(&scene, true));
  doc.SetStyleSource(nullptr);  // the fixture's document outlives this scene
}

// An edge colour is changed first so that the record differs from a default style. The raw
// comparison then shows that font and effects are stored as their plain memory, without padding or
// conversion.
TEST_F(StyleDocTest, VersionTwoWithoutBitmapFontIsVersionFontAndEffects) {
  doc.StyleEffects().m_EdgeColor[2] = 0xABCDEF;
  const std::vector<uint8_t> bytes = Write(doc);
  ASSERT_EQ(bytes.size(), kPlainRecord);
  int32_t version = 0;
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, 2);
  EXPECT_EQ(std::memcmp(bytes.data() + 4, &doc.StyleFont(), 60), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 64, doc.StyleEffects().Bytes(), 3680), 0);

  CStyleDoc read;
  // Load returns the number of bytes left unread, so 0 means that the reader consumed the whole
  // record.
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_TRUE(read.StyleEffects() == doc.StyleEffects());
  EXPECT_TRUE(LogFontsEqual(read.StyleFont(), doc.StyleFont()));
}

TEST_F(StyleDocTest, BitmapFontRecordFollowsTheStyleAndReadsBack) {
  std::strcpy(doc.StyleFont().lfFaceName, "PixelFace");
  BitmapFontRecord* font = BitmapFontRecord::GetBitmapFont("PixelFace", 0, 1);
  font->SetMapping('A', "C:\\Fonts\\A.png");
  font->m_mapSize = 32;
  doc.StyleEffects().SetBitmapFontPointer(font);
  const std::vector<uint8_t> bytes = Write(doc);
  EXPECT_GT(bytes.size(), kPlainRecord);
  uint32_t storedKey = 0;
  // The effects block holds the link as a 32-bit key at offset 0x1BC, which is byte 64 + 444 = 508
  // of the record.
  std::memcpy(&storedKey, bytes.data() + 64 + 0x1BC, 4);
  EXPECT_EQ(storedKey, font->Key());

  // Another machine: the font is not loaded, so the record behind the style makes it.
  const uint32_t oldKey = font->Key();
  font->Release();
  ASSERT_EQ(BitmapFontRecord::FromKey(oldKey), nullptr);
  {
    // The inner scope ends the reading document's life before the last check, so that its share is
    // dropped and the count of loaded fonts can return to 0.
    CStyleDoc read;
    EXPECT_EQ(Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
    BitmapFontRecord* back = read.StyleEffects().GetBitmapFontPointer();
    ASSERT_NE(back, nullptr);
    // The font gets a new key when it is made again, so the stored key is useless after loading.
    // The reader must replace it in the style with the key of the new font.
    EXPECT_NE(back->Key(), oldKey);
    EXPECT_EQ(back->PathAndFile('A'), "C:\\Fonts\\A.png");
    EXPECT_EQ(back->m_mapSize, 32u);
    EXPECT_EQ(back->ShareCount(), 1);  // the document's own share
  }
  EXPECT_EQ(BitmapFontRecord::LoadedCount(), 0u);
}

TEST_F(StyleDocTest, MissingBitmapFontLeavesTheLinkEmpty) {
  BitmapFontRecord* font = BitmapFontRecord::GetBitmapFont("PixelFace", 0, 1);
  doc.StyleEffects().SetBitmapFontPointer(font);
  const std::vector<uint8_t> bytes = Write(doc);
  font->Release();

  CStyleDoc read;
  // This lookup finds no font under any name, so the reader has nothing to load the record into.
  // It clears the link and stops directly behind the effects.
  read.SetBitmapFontLookup([](const std::string&, uint32_t) { return nullptr; });
  const size_t left = Load(bytes, [&](Archive& ar) { read.Serialize(ar); });
  EXPECT_EQ(read.StyleEffects().m_BitmapFontLink, 0u);
  EXPECT_EQ(left, bytes.size() - kPlainRecord);  // the record behind it is not read

  // A link to a font no longer loaded is written as none, so no record is announced.
  doc.StyleEffects().m_BitmapFontLink = 0x7777;
  EXPECT_EQ(Write(doc).size(), kPlainRecord);
}

TEST_F(StyleDocTest, VersionOneMapsItsBytesFromOffsetEightOnly) {
  // A version one record has the same version and font part, but only 96 bytes of effects, 160
  // bytes in all.
  std::vector<uint8_t> bytes(4 + 60 + 96);
  bytes[0] = 1;
  // The face name lies 28 bytes into LOGFONTA, after five 4-byte and eight 1-byte fields. The
  // zeros of the vector end the string.
  std::memcpy(bytes.data() + 4 + 28, "Arial", 5);
  // The bytes count up from 1, so each one tells where it came from: effects offset n must hold n
  // - 8 + 1, for example 17 at offset 0x18.
  for (size_t i = 0; i < 96; ++i) bytes[64 + i] = uint8_t(i + 1);
  CStyleDoc read;
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  // The bytes land from offset 8, then every field is brought into its range as any read style is.
  EFFPAR expected;
  // The expected block repeats the reader's steps, zero, copy to offset 8, then validate, so the
  // whole 3680 bytes can be compared and not just the mapped part.
  std::memset(expected.Bytes(), 0, EFFPAR::kSize);
  std::memcpy(expected.Bytes() + 8, bytes.data() + 64, 96);
  expected.Validate();
  const BYTE* effects = read.StyleEffects().Bytes();
  for (size_t i = 0; i < EFFPAR::kSize; ++i) ASSERT_EQ(effects[i], expected.Bytes()[i]) << "offset " << i;
  // A field without a range (the rotation at 0x18) keeps its bytes as they were.
  for (size_t i = 0x18; i < 0x1C; ++i) EXPECT_EQ(effects[i], uint8_t(i - 8 + 1)) << "offset " << i;
  EXPECT_EQ(read.StyleEffects().m_FaceColor, 0u);
  // The link at 0x1BC lies beyond the mapped bytes, which end before offset 104, so a version one
  // style never refers to a bitmap font.
  EXPECT_EQ(read.StyleEffects().m_BitmapFontLink, 0u);
  EXPECT_STREQ(read.StyleFont().lfFaceName, "Arial");
}

// A stored style whose layout fields are far out of range (found by fuzzing the style reader: a
// kerning of 251,658,240 laid glyphs out beyond int) is read with them bounded, in either version.
TEST_F(StyleDocTest, LayoutFieldsOutOfRangeAreBoundedWhereTheStyleIsRead) {
  // Both versions run through the same checks. The fields used must lie within the 96 bytes that
  // version one stores, otherwise they would come back as 0 and not at their limits.
  for (int version : {1, 2}) {
    EFFPAR wild;
    std::memset(wild.Bytes(), 0, EFFPAR::kSize);
    wild.m_Kerning = 251658240;
    wild.m_Leading = -2000000000;
    wild.m_SpaceWidth = 99999;
    // NaN is neither above nor below a limit, so plain clamping would not catch it; it is expected
    // to become 0, while 1.0e300 becomes the largest shear.
    wild.m_HShear = std::nan("");
    wild.m_VShear = 1.0e300;
    wild.m_EdgeHShear[0] = -40.0;
    std::vector<uint8_t> bytes(4 + 60);
    // The version is a little-endian 32-bit number, so setting the lowest byte is enough; the
    // others are zero already.
    bytes[0] = uint8_t(version);
    const size_t size = version == 1 ? size_t(EFFPAR::kVersion1Size) : size_t(EFFPAR::kSize);
    const size_t from = version == 1 ? 8 : 0;
    bytes.insert(bytes.end(), wild.Bytes() + from, wild.Bytes() + from + size);
    CStyleDoc read;
    EXPECT_EQ(Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u) << version;
    const EFFPAR& e = read.StyleEffects();
    EXPECT_EQ(e.m_Kerning, EFFPAR::kMaxLayoutPixels) << version;
    EXPECT_EQ(e.m_Leading, -EFFPAR::kMaxLayoutPixels) << version;
    EXPECT_EQ(e.m_SpaceWidth, EFFPAR::kMaxLayoutPixels) << version;
    EXPECT_EQ(e.m_HShear, 0.0) << version;
    EXPECT_EQ(e.m_VShear, EFFPAR::kMaxShear) << version;
    EXPECT_EQ(e.m_EdgeHShear[0], -EFFPAR::kMaxShear) << version;
  }
}

TEST_F(StyleDocTest, ShortRecordsAreBadFormat) {
  const std::vector<uint8_t> good = Write(doc);
  // This record is one byte short of the 96 that version one needs.
  std::vector<uint8_t> versionOne(4 + 60 + 95);
  versionOne[0] = 1;
  BitmapFontRecord* font = BitmapFontRecord::GetBitmapFont("PixelFace", 0, 1);
  doc.StyleEffects().SetBitmapFontPointer(font);
  // The font has to be loaded while the record is written, because a dead link is stored as none.
  // It is released afterwards so that the reader must build the font from the record.
  std::vector<uint8_t> withFont = Write(doc);
  font->Release();
  withFont.resize(withFont.size() - 3);
  // Each cut falls in a different part: inside the version, one byte before the end of the font,
  // one byte before the end of the effects, and in the shorter version one block.
  const std::vector<std::vector<uint8_t>> cases{
      std::vector<uint8_t>(good.begin(), good.begin() + 3),
      std::vector<uint8_t>(good.begin(), good.begin() + 63),
      std::vector<uint8_t>(good.begin(), good.end() - 1),
      versionOne,
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    CStyleDoc read;
    EXPECT_EQ(CauseOf(cases[i], [&](Archive& ar) { read.Serialize(ar); }), ArchiveException::badFormat) << i;
  }
  CStyleDoc read;
  // A cut inside the bitmap font record must raise some exception, but which cause it carries is
  // left open.
  EXPECT_NE(CauseOf(withFont, [&](Archive& ar) { read.Serialize(ar); }), ArchiveException::none);
  EXPECT_EQ(BitmapFontRecord::LoadedCount(), 0u);  // the half-read font was let go
}

TEST(DefaultStyle, LineCountBoundary) {
  struct Case {
    int32_t lines;
    LONG height;
    int32_t edge;
  };
  // The switch lies between 800 and 801 lines: up to 800 the height is 50 with edge size 5, from
  // 801 on it is 125 with 14. Even 0 lines gives the small style.
  for (const Case& c : {Case{0, 50, 5}, Case{800, 50, 5}, Case{801, 125, 14}, Case{1080, 125, 14}}) {
    LOGFONTA font{};
    EFFPAR effects;
    // A leading of 9 is set beforehand to prove that the default style resets the field and does
    // not merely leave it alone.
    effects.m_Leading = 9;
    InitDefaultStyle(font, effects, c.lines);
    EXPECT_EQ(font.lfHeight, c.height) << c.lines;
    EXPECT_EQ(effects.m_EdgeSize[0], c.edge) << c.lines;
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfCharSet, 1);
    EXPECT_STREQ(font.lfFaceName, "Arial");
    EXPECT_EQ(effects.m_FaceColor, 0xFFFFFFu);
    EXPECT_EQ(effects.m_EdgeAngle[0], 135);
    EXPECT_EQ(effects.m_SampleRatio, 4);
    EXPECT_EQ(effects.m_AntiAlias, 1);
    EXPECT_EQ(effects.m_Aspect, 1.0);
    EXPECT_EQ(effects.m_Leading, 0);
    EXPECT_EQ(effects.m_EdgeSize[1], 0);
  }
}

TEST(DefaultStyle, SpaceWidthIsTheFaceAdvance) {
  LOGFONTA font{};
  EFFPAR effects;
  InitDefaultStyle(font, effects, 486);
  HFONT handle = CreateFontIndirectA(&font);
  ASSERT_NE(handle, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, handle);
  GLYPHMETRICS metrics;
  // Each entry is a FIXED with the fraction first, so {0, 1} is 1.0 and this is the identity
  // matrix. GGO_METRICS fills in only the metrics, so no buffer is passed.
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  ASSERT_NE(GetGlyphOutlineA(dc, ' ', GGO_METRICS, &metrics, 0, nullptr, &identity), GDI_ERROR);
  // The context goes first, because a font must not be deleted while it is still selected into
  // one.
  DeleteDC(dc);
  DeleteObject(handle);
  EXPECT_GT(effects.m_SpaceWidth, 0);
  EXPECT_EQ(effects.m_SpaceWidth, metrics.gmCellIncX);
  // The large default measures at its own height.
  LOGFONTA large{};
  EFFPAR largeEffects;
  InitDefaultStyle(large, largeEffects, 1080);
  EXPECT_GT(largeEffects.m_SpaceWidth, effects.m_SpaceWidth);
}

TEST_F(StyleDocTest, FontSampleRendersOnlyWhenTheStyleChanged) {
  doc.UpdateFontSample(nullptr, true);  // nothing for no sample
  Sample sample;
  // Every call with a sample invalidates it, but it renders only if the style differs from the one
  // kept or from what the sample reports. The two counters therefore drift apart through this
  // test.
  doc.UpdateFontSample(&sample, false);  // the first style differs from the empty one kept
  EXPECT_EQ(sample.renders, 1);
  EXPECT_EQ(sample.invalidations, 1);

  doc.UpdateFontSample(&sample, false);
  EXPECT_EQ(sample.renders, 1);
  EXPECT_EQ(sample.invalidations, 2);

  doc.StyleEffects().m_EdgeSize[0] = 9;
  // Two calls follow one change and only the first renders, because it also stores the new style
  // as the one to compare with.
  doc.UpdateFontSample(&sample, false);
  doc.UpdateFontSample(&sample, false);
  EXPECT_EQ(sample.renders, 2);
  EXPECT_EQ(sample.effects.m_EdgeSize[0], 9);
  EXPECT_EQ(doc.SampleEffects().m_EdgeSize[0], 9);

  // A sample that was drawn in something else is drawn again.
  sample.effects.m_FaceColor = 1;
  doc.UpdateFontSample(&sample, false);
  EXPECT_EQ(sample.renders, 3);
  // Passing true renders even though nothing has changed since the call before.
  doc.UpdateFontSample(&sample, true);
  EXPECT_EQ(sample.renders, 4);
  // Six calls were made with a sample, four of which rendered.
  EXPECT_EQ(sample.invalidations, 6);
}

// Calls are recorded with the address of the record, so a test can tell that the same record was
// passed on and not a copy.
class Browser : public IFontStyleBrowserFrame {
public:
  void ApplyFontStyle(FontStyleRecord& record, bool toScene) override {
    applied.push_back({&record, toScene});
  }
  std::vector<std::pair<FontStyleRecord*, bool>> applied;
};

TEST_F(StyleDocTest, BrowserFontStyleNeedsRecordAndFrame) {
  Browser browser;
  FontStyleRecord row;
  FontStyleRecord* record = &row;
  doc.ApplyBrowserFontStyle(nullptr);
  BrowserFontStyleRequest noFrame{record, nullptr};
  doc.ApplyBrowserFontStyle(&noFrame);
  BrowserFontStyleRequest noRecord{nullptr, &browser};
  doc.ApplyBrowserFontStyle(&noRecord);
  EXPECT_TRUE(browser.applied.empty());
  // Requests lacking either the record or the frame leave the reload flag alone; it is raised only
  // once a style has really been handed to the browser frame.
  EXPECT_EQ(doc.GetReloadFlag(), 0);
  BrowserFontStyleRequest both{record, &browser};
  doc.ApplyBrowserFontStyle(&both);
  ASSERT_EQ(browser.applied.size(), 1u);
  EXPECT_EQ(browser.applied[0], std::make_pair(record, true));
  EXPECT_EQ(doc.GetReloadFlag(), 1);
}

}  // namespace
}  // namespace kesto
