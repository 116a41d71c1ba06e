// Asset records between rows and memory on both back-ends, and the thumbnails they carry.
#include "assets_db/AssetRecords.h"

#include <gtest/gtest.h>

#include <Magick++.h>

#include <cstring>
#include <filesystem>

#include "assets_db/BrowserRecordset.h"
#include "assets_db/Schema.h"
#include "assets_db/Thumbnails.h"
#include "ScratchDatabase.h"

namespace kesto {
namespace {

using testing::ScratchDatabase;

// A picture file of a size, one colour, with an alpha.
std::string WritePicture(const std::filesystem::path& folder, int w, int h, uint8_t alpha = 255,
                         const char* name = nullptr) {
  // Magick++ has to be initialized before its first image is used; repeated calls do no harm.
  Magick::InitializeMagick(nullptr);
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 200;
    px[i + 1] = 40;
    px[i + 2] = 10;
    px[i + 3] = alpha;
  }
  Magick::Image img(size_t(w), size_t(h), "RGBA", Magick::CharPixel, px.data());
  // Without a name the file is called after its size, such as 400x300.png, so pictures of
  // different sizes do not overwrite each other. The extension also chooses the file format.
  const std::string path =
      (folder / (name ? std::string(name) : std::to_string(w) + "x" + std::to_string(h) + ".png")).string();
  img.write(path);
  return path;
}

// Gives each test a folder of its own, removed with everything in it afterwards.
class ThumbnailTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name into this string, so it must be modifiable.
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-thumbs-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }
  std::filesystem::path m_folder;
};

TEST_F(ThumbnailTest, TheLongerSideBecomesEightyPixels) {
  // The shorter side follows in proportion: 400x300 gives 300 * 80 / 400 = 60. 40x20 is enlarged,
  // not left as it is. For 1000x3 the proportion gives 0.24, and the height is held at 1 so that
  // the thumbnail is not empty.
  const struct {
    int w, h, tw, th;
  } shapes[] = {{400, 300, 80, 60}, {300, 400, 60, 80}, {40, 20, 80, 40}, {1000, 3, 80, 1}};
  for (const auto& s : shapes) {
    CDib thumb;
    ASSERT_TRUE(MakeThumbnail(&thumb, WritePicture(m_folder, s.w, s.h))) << s.w << "x" << s.h;
    EXPECT_EQ(thumb.Width(), s.tw) << s.w << "x" << s.h;
    EXPECT_EQ(thumb.Height(), s.th) << s.w << "x" << s.h;
  }
  CDib thumb;
  // The caller can ask for another length of the longer side; here 100x50 is made 78 wide.
  EXPECT_TRUE(MakeThumbnail(&thumb, WritePicture(m_folder, 100, 50), 78));
  EXPECT_EQ(thumb.Width(), 78) << "pictures added to the browser";
  EXPECT_FALSE(MakeThumbnail(&thumb, (m_folder / "missing.png").string()));
  EXPECT_FALSE(MakeThumbnail(&thumb, m_folder.string())) << "a folder is no picture";
}

TEST_F(ThumbnailTest, StoredBytesAreABmpFileThatReadsBack) {
  CDib thumb;
  ASSERT_TRUE(MakeThumbnail(&thumb, WritePicture(m_folder, 400, 300)));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(SaveThumbnailBytes(bytes, thumb));
  // A BMP file starts with a 14-byte file header and a 40-byte info header, so anything shorter
  // cannot be one.
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  // Bytes 2 to 5 hold the file size, lowest byte first, and must agree with the number of bytes
  // stored.
  EXPECT_EQ(uint32_t(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24), bytes.size());
  CDib back;
  ASSERT_TRUE(LoadThumbnailBytes(bytes, &back));
  ASSERT_EQ(back.Width(), 80);
  ASSERT_EQ(back.Height(), 60);
  // All 80 * 60 pixels of four bytes are compared, so the alpha must survive storage as well as
  // the colours.
  EXPECT_EQ(std::memcmp(back.Pixels(), thumb.Pixels(), size_t(80) * 60 * 4), 0);

  // Foreign, torn and oversized bytes.
  std::vector<uint8_t> foreign = bytes;
  // Each damaged input fails for a different reason; this one has the wrong signature.
  foreign[0] = 'P';
  // The headers are whole, but the last ten bytes of the pixels are gone.
  std::vector<uint8_t> torn(bytes.begin(), bytes.end() - 10);
  // Signature and size field are right, as 20 is the true length, but there is no room for the
  // headers.
  std::vector<uint8_t> garbage = {'B', 'M', 20, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  for (const auto* refused : {&foreign, &torn, &garbage}) {
    // A fresh copy of the good thumbnail each time, so that one refused load cannot hide the
    // effect of another.
    CDib kept = back;
    EXPECT_FALSE(LoadThumbnailBytes(*refused, &kept));
    EXPECT_EQ(kept.Width(), 80) << "a refused load leaves the thumbnail alone";
  }
  CDib large;
  // 120 * 120 pixels take 43200 bytes even at three bytes each, over the limit, while an 80x80
  // thumbnail at four bytes each takes 25600 and fits.
  ASSERT_TRUE(large.Create(120, 120));
  // Recognizable contents, to show that a refused save leaves the caller's bytes alone.
  std::vector<uint8_t> unchanged = {1, 2, 3};
  EXPECT_FALSE(SaveThumbnailBytes(unchanged, large)) << "past 32767 bytes";
  EXPECT_EQ(unchanged.size(), 3u);
}

TEST_F(ThumbnailTest, PicturesAreLaidOverTheButtonFace) {
  CDib image, alpha, background;
  std::optional<COLORREF> brush;
  std::string empty;
  // Without a picture the caller gets a brush in the button face colour to paint with; with a
  // picture the brush is empty. Exactly one of the two is set in each case of this test.
  LoadPictureOverBackground(empty, &image, &alpha, &background, &brush);
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(brush, kButtonFaceColor);

  std::string missing = (m_folder / "gone.png").string();
  // The path is passed as a variable because the function changes it on failure.
  LoadPictureOverBackground(missing, &image, &alpha, &background, &brush);
  EXPECT_TRUE(missing.empty()) << "a failed load empties the path";
  EXPECT_EQ(brush, kButtonFaceColor);

  // Alpha 128 is about half, so both the picture and the background show in the result.
  std::string half = WritePicture(m_folder, 8, 4, 128);
  LoadPictureOverBackground(half, &image, &alpha, &background, &brush);
  ASSERT_TRUE(image.IsValid());
  EXPECT_FALSE(brush.has_value());
  EXPECT_EQ(half.empty(), false);
  const uint8_t* p = image.Pixels();
  // Picture and background are mixed by alpha, the background being 240: red is (200 * 128 + 240 *
  // 127) / 255 = 219, green 139. A difference of 1 is allowed for rounding.
  EXPECT_NEAR(p[0], (200 * 128 + 240 * 127) / 255, 1);
  EXPECT_NEAR(p[1], (40 * 128 + 240 * 127) / 255, 1);
  // The mixed picture is opaque, its transparency being already worked into the colours.
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(background.Width(), 8) << "the background has the picture's size";

  ReleasePictureImages(&image, &alpha, &brush);
  EXPECT_FALSE(image.IsValid());
  EXPECT_FALSE(brush.has_value());
}

// ---- records ----

// A style that sets every stored field to a value of its own.
FontStyleRecord FixtureStyle() {
  // The values differ from field to field where the type allows it, so a column read into the
  // wrong field shows up in the comparison. A new stored field should get a value here too, or the
  // round trip will not test it.
  FontStyleRecord r;
  r.styleName = "Lower third";
  r.typeface = "Sans";
  r.comments = "news";
  r.keywords = " evening.";
  r.height = "50";
  r.edge = "Outline";
  r.lastModified = 1700000000;
  r.hotKey = "Alt + 3";
  r.rgbFontNumber = 7;
  r.font.lfHeight = -50;
  r.font.lfWidth = 3;
  r.font.lfEscapement = 4;
  r.font.lfOrientation = 5;
  r.font.lfWeight = 700;
  r.font.lfItalic = 1;
  r.font.lfUnderline = 1;
  r.font.lfStrikeOut = 1;
  r.font.lfCharSet = 2;
  r.font.lfOutPrecision = 3;
  r.font.lfClipPrecision = 4;
  r.font.lfQuality = 5;
  r.font.lfPitchAndFamily = 6;
  std::strcpy(r.font.lfFaceName, "Nimbus Sans");
  EFFPAR& e = r.effects;
  e.m_FaceColor = 0x123456;
  e.m_HShear = 0.25;
  e.m_VShear = -0.5;
  e.m_Rotation = 12;
  e.m_HFlip = 1;
  e.m_VFlip = 1;
  e.m_Aspect = 1.5;
  e.m_SampleRatio = 3;
  e.m_Filter = 0x0102;
  e.m_AntiAlias = 1;
  e.m_Transparency = 20;
  e.m_EdgeBlur = 21;
  e.m_FaceBlur = 22;
  e.m_Leading = 23;
  // Negative on purpose, so that a column read without its sign would be noticed.
  e.m_Kerning = -2;
  e.m_SpaceWidth = 9;
  e.m_NumEdges = 6;
  // Each value depends on the edge number, so edges that change places are detected as well.
  for (int i = 0; i < kEdgeCount; ++i) {
    e.m_EdgeHShear[i] = 0.1 * (i + 1);
    e.m_EdgeVShear[i] = -0.1 * (i + 1);
    e.m_EdgeHFlip[i] = i % 2;
    e.m_EdgeVFlip[i] = (i + 1) % 2;
    e.m_EdgeSize[i] = 10 + i;
    e.m_EdgeAngle[i] = 30 * i;
    e.m_EdgeFilter[i] = 40 + i;
    e.m_EdgeType[i] = 1 + i % 3;
    e.m_EdgeColor[i] = 0x010203 * (i + 1);
    e.m_EdgeTransparency[i] = 50 + i;
    e.m_EdgeTransparencyDO[i] = 60 + i;
    e.m_EdgeSoftness[i] = 70 + i;
    // Entry 0 of this array belongs to the face, so edge i is found at 1 + i.
    e.m_HasTexture[1 + i] = uint8_t(i % 2);
    e.SetEdgeTexture(i, "/textures/edge" + std::to_string(i) + ".png");
  }
  e.m_HasTexture[0] = 1;
  e.SetFaceTexture("/textures/face.png");
  for (int i = 1; i <= 4; ++i) e.m_EdgeExtra[i] = 100 + i;
  for (int i = 0; i < 16; ++i) e.m_StyleGuid[i] = uint8_t(0xA0 + i);
  // The product is cut to one byte and so wraps: position 36 holds 252, position 37 holds 3. The
  // pattern covers high and low byte values, zero among them, which a block handled as text would
  // lose.
  for (size_t i = 0; i < kTextureBlockSize; ++i) r.textureBlock[i] = uint8_t(i * 7);
  r.morventFontFile = "";
  r.largeThumbnail.Create(10, 8);
  return r;
}

// Runs each test once for every back-end, on a scratch database with freshly made tables.
class AssetRecordsTest : public ::testing::TestWithParam<Backend> {
protected:
  void SetUp() override {
    m_scratch = std::make_unique<ScratchDatabase>(GetParam());
    // Skipping here also keeps the test body from running, so a machine without this back-end
    // reports a skip and not a failure.
    if (!m_scratch->Available()) GTEST_SKIP() << m_scratch->SkipReason();
    // The tables are created from the program's own schema in the dialect of the connected
    // database, so the tests also show that the schema and the recordsets agree.
    for (const char* table : {"FontStyles", "Messages"})
      Db().Execute(BlankTableDdl(Dialect::Of(Db()), *FindAssetTable(table), table));
  }
  odbc::Connection& Db() { return m_scratch->Db(); }

  // Writes one row and reads back the first row found, so the table must be empty before the call.
  // The record is taken by value because writing can change it: long texts are cut in place.
  FontStyleRecord RoundTrip(FontStyleRecord r) {
    CFontStyleRecordset out(Db(), nullptr, true, true);
    AddFontStyleRow(out, r);
    CFontStyleRecordset in(Db(), nullptr, true, true);
    FontStyleRecord back;
    // EXPECT and not ASSERT, as an ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(ReadFontStyle(in, back));
    return back;
  }
  std::unique_ptr<ScratchDatabase> m_scratch;
};

TEST_P(AssetRecordsTest, AFontStyleComesBackAsItWasWritten) {
  const FontStyleRecord r = FixtureStyle();
  FontStyleRecord back = RoundTrip(r);
  EXPECT_EQ(back.styleName, r.styleName);
  EXPECT_EQ(back.keywords, r.keywords);
  EXPECT_EQ(back.hotKey, r.hotKey);
  EXPECT_EQ(back.lastModified, r.lastModified);
  EXPECT_EQ(back.rgbFontNumber, 7);
  // Compares the whole structure, including the bytes behind the end of the face name.
  EXPECT_EQ(std::memcmp(&back.font, &r.font, sizeof r.font), 0);
  EXPECT_EQ(std::memcmp(back.textureBlock, r.textureBlock, kTextureBlockSize), 0);
  EXPECT_EQ(back.largeThumbnail.Width(), 10);
  // Every effect field the row holds; the bitmap-font link is not read back.
  EFFPAR expected = r.effects;
  EFFPAR got = back.effects;
  // Set equal on both sides, so the field does not count in the comparisons below.
  expected.m_BitmapFontLink = got.m_BitmapFontLink = 0;
  // The two byte ranges leave out the first 8 bytes and the four at 0x54 to 0x57; the face colour,
  // the textures and their flags are compared separately.
  EXPECT_EQ(std::memcmp(got.Bytes() + 0x08, expected.Bytes() + 0x08, 0x54 - 0x08), 0) << "the body";
  EXPECT_EQ(std::memcmp(got.Bytes() + 0x58, expected.Bytes() + 0x58, 0x1D4 - 0x58), 0) << "edges, count, GUID";
  EXPECT_EQ(std::memcmp(got.m_EdgeTexture, expected.m_EdgeTexture, sizeof got.m_EdgeTexture), 0);
  EXPECT_EQ(back.effects.FaceTexture(), "/textures/face.png");
  EXPECT_EQ(std::memcmp(got.m_HasTexture, expected.m_HasTexture, kComponentCount), 0);
  EXPECT_EQ(got.m_FaceColor, expected.m_FaceColor);

  // Texts past 254 characters are cut in the record as it is written.
  FontStyleRecord longName = FixtureStyle();
  longName.styleName.assign(300, 'x');
  // RoundTrip reads the first row, which would otherwise be the one written above.
  Db().Execute("DELETE FROM FontStyles");
  FontStyleRecord cut = RoundTrip(longName);
  EXPECT_EQ(cut.styleName.size(), 254u);
}

TEST_P(AssetRecordsTest, OlderFontStyleRowsReadAsThePartsOfThemThatExist) {
  FontStyleRecord r = FixtureStyle();
  // An edge count of 0 together with an edge kind on the first edge is the combination that
  // reading must turn into one edge.
  r.effects.m_NumEdges = 0;
  r.effects.m_EdgeType[0] = 3;
  {
    // The inner block closes the writing recordset before the row is changed with plain SQL.
    CFontStyleRecordset out(Db(), nullptr, true, true);
    AddFontStyleRow(out, r);
  }
  // An empty packed block, an edge count of 0 with an edge kind, the upgrade's texture text.
  std::string uninitialized;
  // Builds the word with a zero byte after each letter, the form of UTF-16 text with the low byte
  // first: 13 letters give 26 bytes. The 40 filler bytes behind it must vanish too when the block
  // is read.
  for (char c : std::string("Uninitialized")) uninitialized += std::string{c, '\0'};
  uninitialized += std::string(40, 'z');
  // Bound as bytes because the text holds zero bytes, and so that both back-ends store it
  // unchanged.
  Db().Execute("UPDATE FontStyles SET PackedEffectData = NULL, Texture = ?",
               {odbc::Param::OfBytes(uninitialized)});
  CFontStyleRecordset in(Db(), nullptr, true, true);
  FontStyleRecord back;
  ASSERT_TRUE(ReadFontStyle(in, back));
  EXPECT_EQ(back.effects.m_NumEdges, 1);
  // With the packed block gone, the further edges must come back empty rather than with leftover
  // values.
  for (int edge = 1; edge < kEdgeCount; ++edge) {
    EXPECT_EQ(back.effects.m_EdgeSize[edge], 0) << edge;
    EXPECT_EQ(back.effects.EdgeTexture(edge), "") << edge;
  }
  EXPECT_EQ(back.effects.m_EdgeExtra[1], 0);
  const uint8_t zeros[16] = {};
  // The style GUID comes back as zeros as well, although the record was written with one.
  EXPECT_EQ(std::memcmp(back.effects.m_StyleGuid, zeros, 16), 0);
  uint8_t zeroBlock[kTextureBlockSize] = {};
  EXPECT_EQ(std::memcmp(back.textureBlock, zeroBlock, kTextureBlockSize), 0);
  EXPECT_FALSE(ReadFontStyle(in, back)) << "no further row";

  // A record still holding "Uninitialized" in its block is written as zeros.
  FontStyleRecord stale = FixtureStyle();
  // Only the first 13 bytes are replaced, without a terminator. The rest keeps the fixture's
  // pattern, so the check below shows that the whole block is cleared, not just the word.
  std::memcpy(stale.textureBlock, "Uninitialized", 13);
  Db().Execute("DELETE FROM FontStyles");
  FontStyleRecord written = RoundTrip(stale);
  EXPECT_EQ(std::memcmp(written.textureBlock, zeroBlock, kTextureBlockSize), 0);
}

TEST_P(AssetRecordsTest, MessagesAndPicturesKeepTheirKindAndGuid) {
  MessageRecord message;
  message.messageNumber = 1001;
  message.title = "Headlines";
  message.pathAndFile = "/messages/1001.kmx";
  // Far too short for a GUID, so writing must put a new one in its place.
  message.guidText = "{}";
  MessageRecord kept = message;
  kept.messageNumber = 1002;
  // A GUID of full length, which must reach the row unchanged.
  kept.guidText = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  BitmapRecord picture;
  picture.title = "Logo";
  picture.author.assign(400, 'a');
  {
    CMessageRecordset out(Db(), nullptr, true, false);
    AddMessageRow(out, message);
    AddMessageRow(out, kept);
    CBitmapRecordset pictures(Db(), nullptr, true, true);
    AddBitmapRow(pictures, picture);
  }
  // 32 hexadecimal digits, four hyphens and two braces make 38 characters. The new GUID is put
  // into the caller's record too, so record and row stay the same.
  EXPECT_EQ(message.guidText.size(), 38u) << "a short GUID text is replaced before writing";
  EXPECT_EQ(picture.author.size(), 254u);

  CMessageRecordset in(Db(), nullptr, true, false);
  MessageRecord first, second;
  // Each read moves on by one row, so the order of the rows is the order of writing here.
  ASSERT_TRUE(ReadMessage(in, first));
  ASSERT_TRUE(ReadMessage(in, second));
  EXPECT_EQ(first.messageNumber, 1001);
  EXPECT_EQ(first.guidText, message.guidText);
  EXPECT_EQ(second.guidText, "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  EXPECT_EQ(first.pathAndFile, "/messages/1001.kmx");
  MessageRecord none;
  // Messages and pictures share one table, and each recordset must return only its own kind.
  EXPECT_FALSE(ReadMessage(in, none)) << "the picture is not a message";

  CBitmapRecordset pictures(Db(), nullptr, true, true);
  BitmapRecord back;
  ASSERT_TRUE(ReadBitmap(pictures, back));
  EXPECT_EQ(back.title, "Logo");

  // Update writes the current row.
  CMessageRecordset one(Db(), first.id);
  ASSERT_TRUE(one.OpenReporting(false, true));
  first.title = "Late headlines";
  UpdateMessageRow(one, first);
  // A second recordset reads the row from the database again; the first one could only show what
  // it holds in memory.
  CMessageRecordset again(Db(), first.id);
  MessageRecord updated;
  ASSERT_TRUE(ReadMessage(again, updated));
  EXPECT_EQ(updated.title, "Late headlines");
}

// The back-end's name becomes part of the test name, so a report tells which database failed.
INSTANTIATE_TEST_SUITE_P(Backends, AssetRecordsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testing::BackendName(info.param); });

TEST(FontAvailabilityTest, BitmapAndMorventFontsAndInstalledFaces) {
  const std::string tmp = std::filesystem::temp_directory_path().string();
  // The cases show which fact decides. An RGB font number makes a font present whatever its face;
  // a Morvent file decides by its existence, even against the face; only without both is the
  // installed face looked up.
  const struct {
    const char* what;
    int32_t rgb;
    std::string morvent;
    const char* face;
    int32_t expected;
  } cases[] = {
      {"an RGB font without a Morvent file", 7, "", "No Such Face", FontPresent},
      {"a missing Morvent file", 0, tmp + "/kesto-no-such.fnt", "DejaVu Sans", FontMissing},
      {"an existing Morvent file", 0, tmp, "No Such Face", FontPresent},
      {"a face that is not installed", 0, "", "No Such Face 1234", FontMissing},
  };
  for (const auto& c : cases) {
    FontStyleRecord r;
    r.rgbFontNumber = c.rgb;
    r.morventFontFile = c.morvent;
    std::strcpy(r.font.lfFaceName, c.face);
    int32_t changed = 0;
    EXPECT_EQ(CheckFontAvailable(r, &changed), c.expected) << c.what;
    EXPECT_EQ(r.availability, c.expected) << c.what;
    // A new record starts out as present, so only a result of missing counts as a change.
    EXPECT_EQ(changed, c.expected == FontMissing ? 1 : 0) << c.what << ": from present";
  }
  FontStyleRecord unchecked;
  // The outcome is present, as in the first case above, but the record was not checked before, so
  // the change is reported.
  unchecked.availability = FontNotChecked;
  unchecked.rgbFontNumber = 1;
  int32_t changed = 0;
  CheckFontAvailable(unchecked, &changed);
  EXPECT_EQ(changed, 1) << "a first check always counts as a change";
}

}  // namespace
}  // namespace kesto
