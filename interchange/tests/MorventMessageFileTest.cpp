// The exported Morvent message and RGBA picture files, read back by the translator's reader: rows of
// cells sorted by x, raised rows, the limits with their warnings, tabs, palette, the picture part and
// the end word; a sink that fails part-way gives false and leaves no file.
#include "interchange/MorventMessageFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "outside/mvttrans/MvtMessageFile.h"
#include "platform/testing/PtyPair.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class MorventMessageFileTest : public ::testing::Test {
protected:
  std::string Path(const std::string& name) const { return (m_scratch.Path() / name).string(); }
  // Writes the content and reads it back with the translator's own reader. The checks here do not
  // stop the test, so after a failure the caller gets whatever was read. Each call uses the same
  // path, so a second message replaces the first.
  MvtExportedMessage WriteAndRead(const MorventMessageContent& content) {
    const std::string path = Path("message.0001");
    EXPECT_TRUE(WriteMorventExportFile(path, content));
    MvtExportedMessage read;
    std::string error;
    EXPECT_TRUE(ReadMvtExportedMessage(path, read, &error)) << error;
    return read;
  }
  testing::ScratchFolder m_scratch;
};

// Two rows without cells, to which each test adds what it needs. The fractional left edge shows
// that coordinates are cut and not rounded: 10.7 is read back as 10.
MorventMessageContent PlainText() {
  MorventMessageContent c;
  c.areaLeft = 10.7f;
  c.areaTop = 30;
  c.areaWidth = 600;
  c.areaHeight = 400;
  c.fontNumbers.fill(0xFFFF);
  c.fontNumbers[2] = 12;
  // The row count comes first, because it sizes the rows that the next lines assign.
  c.SetRowCount(2);
  c.rows[0] = {120, 30, 40, {}};
  c.rows[1] = {200, 20, 26, {}};
  for (int i = 0; i < 8; ++i) c.palette[size_t(i)] = DefaultMorventPaletteEntry(i);
  return c;
}

TEST_F(MorventMessageFileTest, PlainTextRowsSortByXAndKeepArrivalOrderOnTies) {
  MorventMessageContent c = PlainText();
  c.description = "News";
  c.caretX = 60;
  c.caretRow = 1;
  // The cells arrive as B, A, C with x at 50, 20 and 50. Sorting gives A, B, C, and B stays before
  // C only if the sort keeps the order of equal x.
  c.AddCell(0, {50, 2, 'B', 4, 2});
  c.AddCell(0, {20, 0, 'A', 1, 2});
  c.AddCell(0, {50, 3, 'C', 7, 2});
  c.AddCell(1, {30, 5, 'x', 0, 0});

  const MvtExportedMessage m = WriteAndRead(c);
  EXPECT_EQ(m.kind, 702u);
  EXPECT_EQ(m.description, "Kesto Message News");
  EXPECT_EQ(m.flags, (std::array<uint16_t, 8>{0x0027, 0xABCD, 0, 0xABCD, 0x64, 0xABCD, 0xABCD, 0xABCD}));
  EXPECT_EQ(m.textHeader[2], 1);
  EXPECT_EQ(m.textHeader[3], 10);
  EXPECT_EQ(m.textHeader[4], 50);   // top + Y offset 20
  // The right and bottom edges are sums: 10 + 600 gives 610, and the shifted top 50 + 400 gives
  // 450.
  EXPECT_EQ(m.textHeader[5], 610);
  EXPECT_EQ(m.textHeader[6], 450);
  // The caret is shifted by the same 7 as the cells, so its distance from the first cell stays 40:
  // 53 against 13.
  EXPECT_EQ(m.textHeader[8], 60 - 7);
  EXPECT_EQ(m.textHeader[9], 1);
  EXPECT_EQ(m.textHeader[12], 12);
  ASSERT_EQ(m.rows.size(), 2u);
  const MvtRow& row = m.rows[0];
  EXPECT_FALSE(row.empty);
  EXPECT_EQ(row.top, 120);
  ASSERT_EQ(row.cells.size(), 3u);
  const char codes[] = {'A', 'B', 'C'};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(row.cells[i].code, codes[i]);
    EXPECT_EQ(row.cells[i].last, i == 2);
    // Each cell holds the index of the next one and the last holds 0x3F, which is 63. A row keeps
    // at most 63 cells, indices 0 to 62, so that mark can never be a real index.
    EXPECT_EQ(row.cells[i].next, i == 2 ? 0x3F : i + 1);
  }
  EXPECT_EQ(row.cells[0].x, 20 - 7);
  EXPECT_EQ(row.cells[1].colour, 4);
  EXPECT_EQ(row.cells[1].slot, 2);
  // The default palette: black first, its face and edge in the Morvent byte order, the blends counted up.
  EXPECT_EQ(m.palette[0][1], MorventColourWord(0x00000000));
  EXPECT_EQ(m.palette[0][2], MorventColourWord(0x00808080));
  EXPECT_EQ(m.palette[0][3], 0x0808FF08u);
  // Each step adds 8 to three of the bytes and leaves the FF byte alone, so 0x0808FF08 becomes
  // 0x1010FF10.
  EXPECT_EQ(m.palette[0][4], 0x0808FF08u + 0x08080008u);
  EXPECT_EQ(m.palette[7][4], 0xF8F8FFF8u - 0x08080008u);
  // The first and third bytes change places, AA with CC, while BB and DD stay where they are.
  EXPECT_EQ(MorventColourWord(0xAABBCCDD), 0xCCBBAADDu);
  EXPECT_TRUE(m.tabs.empty());
  EXPECT_FALSE(m.endWord);
  EXPECT_TRUE(c.Warnings().empty());
}

TEST_F(MorventMessageFileTest, RowsWithoutCellsAndRaisedRows) {
  MorventMessageContent none = PlainText();
  none.SetRowCount(0);
  none.tallFormat = true;
  const MvtExportedMessage empty = WriteAndRead(none);
  // This field holds the index of the last row, 1 for two rows, and 0xFFFF when there is none.
  EXPECT_EQ(empty.textHeader[2], 0xFFFF);
  EXPECT_TRUE(empty.rows.empty());
  // The tall format sets the top bit and leaves the rest of the flag word: 0x0027 becomes 0x8027.
  EXPECT_EQ(empty.flags[0], 0x8027);
  EXPECT_EQ(empty.kind, 702u);

  MorventMessageContent c = PlainText();
  // A cell 4 above the row lifts the whole row: top 120 - 4 = 116, ascent 30 + 4 = 34, height 40 +
  // 4 = 44. The cell offsets move down by the same 4, so -4 and 6 become 0 and 10 and none is
  // negative.
  c.AddCell(0, {20, -4, 'a', 0, 0});
  c.AddCell(0, {30, 6, 'b', 0, 0});
  const MvtExportedMessage m = WriteAndRead(c);
  EXPECT_EQ(m.rows[0].top, 116);
  EXPECT_EQ(m.rows[0].ascent, 34);
  EXPECT_EQ(m.rows[0].height, 44);
  EXPECT_EQ(m.rows[0].cells[0].yOffset, 0);
  EXPECT_EQ(m.rows[0].cells[1].yOffset, 10);
  EXPECT_TRUE(m.rows[1].empty);
}

TEST_F(MorventMessageFileTest, LimitsDropWhatLiesBeyondWithTheirWarnings) {
  MorventMessageContent c = PlainText();
  c.SetRowCount(30);
  EXPECT_EQ(c.rows.size(), 24u);
  // Each limit is passed by a little: 30 rows against 24, 64 cells against 63 and 201 tabs against
  // 200. What lies beyond is dropped and the write still succeeds.
  for (int i = 0; i < 64; ++i) c.AddCell(2, {10 + i, 0, 'a', 0, 0});
  for (int i = 0; i < 201; ++i) c.AddTab({20, 80, i, "field", 2, 1, 16, 8, 0});
  const MvtExportedMessage m = WriteAndRead(c);
  EXPECT_EQ(m.rows.size(), 24u);
  EXPECT_EQ(m.rows[2].cells.size(), 63u);
  EXPECT_EQ(m.tabs.size(), 200u);
  const std::vector<std::string> warnings = c.Warnings();
  ASSERT_EQ(warnings.size(), 3u);
  // Warnings count rows from one, so the row at index 2 is named as row 3. The cell warning comes
  // before those for rows and tabs.
  EXPECT_EQ(warnings[0], "Maximum number of Morvent characters exceeded on row : 3\n       Only first 63 characters on row exported");
  EXPECT_EQ(warnings[1], "Maximum number of Morvent rows exceeded\n       Only first 24 rows exported");
  EXPECT_EQ(warnings[2], "Maximum number of Morvent tabs exceeded\n       Only first 200 tabs exported");
}

TEST_F(MorventMessageFileTest, TabRecordsPackTheirFields) {
  MorventMessageContent c = PlainText();
  c.AddTab({40, 140, 3, "a name longer than sixteen", 1, 1, 5, 2, 0b00011});
  c.AddTab({5, 25, 0, "short", 24, 4, 16, 8, 0b10000});
  const MvtExportedMessage m = WriteAndRead(c);
  ASSERT_EQ(m.tabs.size(), 2u);
  EXPECT_EQ(m.tabs[0].left, 40 - 5);  // the second tab moved the leftmost x
  EXPECT_EQ(m.tabs[0].right, 135);
  // Field numbers are written one higher than they are given, so 3 is read back as 4.
  EXPECT_EQ(m.tabs[0].fieldNumber, 4);
  EXPECT_EQ(m.tabs[0].name, "a name longer th");
  // The number at bit 22 is recoded: 1 is packed as 3, and in the second tab 4 is packed as 2. The
  // low two flag bits set bits 12 and 10, and flag bit 4 sets bit 11.
  EXPECT_EQ(m.tabs[0].packed, (1u << 26) | (3u << 22) | (5u << 17) | (2u << 13) | (1u << 12) | (1u << 10));
  EXPECT_EQ(m.tabs[1].packed, (24u << 26) | (2u << 22) | (16u << 17) | (8u << 13) | (1u << 11));
}

TEST_F(MorventMessageFileTest, BackgroundAddsThePictureAndTheEndWord) {
  MorventMessageContent c = PlainText();
  c.background = true;
  c.picture = {2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  const MvtExportedMessage m = WriteAndRead(c);
  EXPECT_EQ(m.kind, 715u);
  EXPECT_EQ(m.description, "Kesto Text & Graphics Message");
  EXPECT_EQ(m.flags[3], 0x100C);
  EXPECT_EQ(m.pictureWidth, 2);
  // The first pixel's bytes are swapped in pairs, 1 2 3 4 to 2 1 4 3. The second pixel's own bytes
  // are not written; 0, 0, 0, 0x64 stand in their place.
  EXPECT_EQ(m.picture, (std::vector<uint8_t>{2, 1, 4, 3, 0, 0, 0, 0x64}));
  EXPECT_TRUE(m.endWord);
}

TEST_F(MorventMessageFileTest, RgbaFileIsTopRowFirstAndPictureSizesFollowTheFormat) {
  std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};  // bottom row first, 1 x 2
  const std::string path = Path("picture.rgb");
  ASSERT_TRUE(WriteKestoRgbaFile(path, "Still", pixels, 1, 2));
  MvtRgbaPicture p;
  std::string error;
  ASSERT_TRUE(ReadMvtRgbaPicture(path, p, &error)) << error;
  EXPECT_EQ(p.description, "Kesto RGBA:Still");
  EXPECT_EQ(p.lines, 0x18);
  // The rows are turned over and each pair of bytes is swapped: the upper row 5 6 7 8 comes first
  // as 6 5 8 7, then the lower as 2 1 4 3.
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{6, 5, 8, 7, 2, 1, 4, 3}));

  const MorventPictureSize pal = GetMorventPictureSize(720, 576, 25), ntsc = GetMorventPictureSize(720, 486, 29.97);
  EXPECT_EQ(pal.width, 706);
  EXPECT_EQ(pal.height, 576);
  EXPECT_EQ(ntsc.width, 711);
  EXPECT_EQ(ntsc.height, 480);
  EXPECT_DOUBLE_EQ(pal.frameRate, 29.97);
}

// Takes n bytes, then fails.
class FailingSink : public ByteSink {
public:
  explicit FailingSink(size_t n) : m_left(n) {}
  // A write that does not fit is refused whole and uses up nothing, so a smaller one after it
  // could still succeed. The message writer must therefore remember the first failure and not go
  // by its last write.
  bool Write(const uint8_t*, size_t size) override {
    if (size > m_left) return false;
    m_left -= size;
    return true;
  }

private:
  size_t m_left;
};

TEST_F(MorventMessageFileTest, FailedWritesGiveFalseAndLeaveNoFile) {
  const MorventMessageContent c = PlainText();
  // The sizes let the failure fall at the very start and at three points further in. The last one
  // works only while the message is longer than 1500 bytes.
  for (size_t n : {size_t(0), size_t(100), size_t(300), size_t(1500)}) {
    FailingSink sink(n);
    EXPECT_FALSE(WriteMorventMessage(sink, c)) << n;
  }
  const std::string path = Path("kept.0002");
  // The body has already written four bytes when it reports failure, so there is something to
  // clean up.
  EXPECT_FALSE(WriteFileAtomically(path, [&](ByteSink& sink) {
    sink.Write(reinterpret_cast<const uint8_t*>("part"), 4);
    return false;
  }));
  EXPECT_FALSE(fs::exists(path));
  // An empty folder shows that no temporary file is left either, not just that the final name is
  // absent.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_scratch.Path()), fs::directory_iterator()), 0);
  EXPECT_FALSE(WriteMorventExportFile(Path("missing/x.0001"), c));

  EXPECT_EQ(MorventNumberedPath(m_scratch.Path().string(), 7), (m_scratch.Path() / ".0007").string());
  // A folder that does not exist gives an empty path, so callers must check for that before
  // writing.
  EXPECT_EQ(MorventNumberedPath(Path("missing"), 7), "");
}

}  // namespace
}  // namespace kesto
