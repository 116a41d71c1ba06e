/*
 * Turns gathered message content or a picture into big-endian records and puts them on disk
 * through a temporary file. A caller sets the row count first, then adds cells and tabs, which
 * enforces the limits and moves leftmostX. Writing comes last, because cell, tab and caret
 * positions are stored relative to the final leftmostX. WriteMorventMessage sends its parts in a
 * fixed order through a BigEndianWriter, whose lasting failure flag lets the sequence run
 * unchecked and be judged once at the end. WriteFileAtomically supplies the file sink and replaces
 * the target only after a complete write.
 */
#include "interchange/MorventMessageFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Fixed sizes of the records the Morvent machines read.
constexpr size_t kDescriptionHeaderSize = 136;
constexpr size_t kFlagsBlockSize = 16;
// Ten header words followed by the sixteen font numbers.
constexpr size_t kTextHeaderWords = 26;
constexpr size_t kRowHeaderSize = 8;
constexpr size_t kCellRecordSize = 8;
constexpr size_t kPaletteEntrySize = 128;
constexpr size_t kGraphicsPartSize = 2 + 1948;
constexpr size_t kTabRecordSize = 26;
constexpr size_t kPictureHeaderSize = 168;
// These checks add up the fields in the order the writers emit them; a changed field must be
// changed in both places.
static_assert(kTextHeaderWords * 2 == 52);
static_assert(sizeof(MorventPaletteEntry) == kPaletteEntrySize);
static_assert(2 + 2 + 1 + 16 + 1 + 4 == kTabRecordSize);
static_assert(4 + 4 + 60 + 70 + 2 + 2 + 2 + 8 + 4 + 6 * 2 == kPictureHeaderSize);
static_assert(4 + 4 + 60 + 60 + 4 + 4 == kDescriptionHeaderSize);

// Fills header words that carry no value. WriteMorventMessage counts it as zero when it combines
// the flags, so its bits are not mistaken for flags.
constexpr uint16_t kNone = 0xABCD;
constexpr uint16_t kField = 0x03FF;  // the 10-bit field of a word

// Negative values wrap into ten bits: -4 becomes 0x3FC.
uint16_t Field(int value) { return uint16_t(unsigned(value) & kField); }

// A file opened for writing; a short write is a failure.
class FileSink : public ByteSink {
public:
  // The sink only borrows the file; WriteFileAtomically opens and closes it.
  explicit FileSink(std::FILE* file) : m_file(file) {}
  bool Write(const uint8_t* bytes, size_t size) override {
    return size == 0 || std::fwrite(bytes, 1, size, m_file) == size;
  }

private:
  std::FILE* m_file;
};

constexpr int kProgramSlot[8] = {7, 5, 2, 3, 0, 4, 1, 6};
// The face and edge tables are indexed by program slot, whereas the blend tables below are indexed
// by Morvent colour. DefaultMorventPaletteEntry uses both indexes.
constexpr uint32_t kDefaultFace[8] = {0x000000BF, 0x00BF00BF, 0x00BF0000, 0x00BFBF00,
                                      0x0000BFBF, 0x0000BF00, 0x00D9D9D9, 0x00000000};
constexpr uint32_t kDefaultEdge[8] = {0x00000080, 0x00800080, 0x00800000, 0x00808000,
                                      0x00008080, 0x00008000, 0x00808080, 0x00808080};
constexpr uint32_t kBlendStart[8] = {0x0808FF08, 0xFF08FF00, 0x00FFFF08, 0xFFFFFF08,
                                     0x0800FFFF, 0xFF08FFFF, 0x08FFFFFF, 0xF8F8FFF8};
// The last step is a negative one written as unsigned wrap-around: 0xF8F8FFF8 is followed by
// 0xF0F0FFF0.
constexpr uint32_t kBlendStep[8] = {0x08080008, 0x00080000, 0x00000008, 0x00000008,
                                    0x08000000, 0x00080000, 0x08000000, uint32_t(0) - 0x08080008};

bool WriteDescriptionHeader(BigEndianWriter& w, uint32_t kind, const std::string& text) {
  w.U32(kind);
  w.U32(0xFFFFFFFF);
  w.Text(text, 60);
  return w.Zeros(60 + 4 + 4);
}

// The cells of a row in x order (ties keep their arrival order), with the raise of a row whose cells
// lie above its top.
struct LaidOutRow {
  uint16_t header[4];
  std::vector<std::array<uint16_t, 4>> cells;
};

LaidOutRow LayOut(const MorventRow& row, int leftmost) {
  std::vector<MorventCell> cells = row.cells;
  std::stable_sort(cells.begin(), cells.end(), [](const MorventCell& a, const MorventCell& b) { return a.x < b.x; });
  // The raise is zero or negative. With top 100, ascent 20, height 30 and a cell at offset -5, the
  // row is written with top 95, ascent 25 and height 35. That cell moves to offset 0 and a cell at
  // 0 moves to 5, so nothing shifts on screen and no offset is negative.
  int raise = 0;
  for (const MorventCell& c : cells) raise = std::min(raise, c.yOffset);
  LaidOutRow out;
  const bool empty = cells.empty();
  out.header[0] = uint16_t((empty ? 0x2000 : 0) | Field(row.top + raise));
  out.header[1] = uint16_t((empty ? 0xFC00 : 0) | Field(row.ascent - raise));
  // The cell count has the six bits above the height, which is why a row may hold no more than 63
  // cells.
  out.header[2] = uint16_t((unsigned(cells.size()) << 10) | Field(row.height - raise));
  out.header[3] = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const MorventCell& c = cells[i];
    // Each cell's fourth word holds the index of the next one, and 0x3F ends the chain. With at
    // most 63 cells the largest real index is 62, so the end mark stays unambiguous.
    const bool last = i + 1 == cells.size();
    out.cells.push_back({uint16_t((last ? 0x2000 : 0) | Field(c.x - leftmost)),
                         uint16_t(((unsigned(c.colour) & 7) << 10) | Field(c.yOffset - raise)),
                         uint16_t(((unsigned(c.slot) & 0x3F) << 10) | c.code),
                         uint16_t(last ? 0x3F : (i + 1) & 0x3F)});
  }
  return out;
}

// Packs the row into bits 26 to 31, the justification into 22 and 23, the slot into 17 to 21, the
// colour into 13 to 16 and the options into 8 to 12. The "none" values fit their fields: a default
// tab with row 24, slot 16 and colour 8 gives 0x60210000.
uint32_t TabWord(const MorventTab& t) {
  int justification = 0;
  if (t.justification == 1) justification = 3;
  else if (t.justification == 2) justification = 1;
  else if (t.justification == 4) justification = 2;
  const uint32_t o = t.options;
  // Option bits from the top: 12 second, 11 the attribute bit, 10 first, 9 third, 8 fourth.
  const uint32_t options = ((o >> 1 & 1) << 12) | ((o >> 4 & 1) << 11) | ((o & 1) << 10) | ((o >> 2 & 1) << 9) |
                           ((o >> 3 & 1) << 8);
  return (uint32_t(t.rowIndex & 0x3F) << 26) | (uint32_t(justification) << 22) | (uint32_t(t.slot & 0x1F) << 17) |
         (uint32_t(t.colour & 0xF) << 13) | options;
}

// The picture's pixels as the Morvent machines take them: G, R, A, B.
void WritePixels(BigEndianWriter& w, const uint8_t* rgba, size_t count, bool endMark) {
  // Works on a copy, so neither the reordering nor the end mark touches the caller's picture.
  std::vector<uint8_t> out(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = rgba + i * 4;
    out[i * 4 + 0] = p[1];
    out[i * 4 + 1] = p[0];
    out[i * 4 + 2] = p[3];
    out[i * 4 + 3] = p[2];
  }
  // The end mark replaces the last pixel instead of following it, so the byte count written before
  // the pixels stays right.
  if (endMark && count > 0) {
    uint8_t* last = &out[(count - 1) * 4];
    last[0] = last[1] = last[2] = 0;
    last[3] = 0x64;
  }
  w.Bytes(out.data(), out.size());
}

}  // namespace

bool BigEndianWriter::Bytes(const uint8_t* bytes, size_t size) {
  // After a failure the sink is not called again, so nothing can land behind a gap.
  if (m_ok) m_ok = m_sink.Write(bytes, size);
  return m_ok;
}
bool BigEndianWriter::U16(uint16_t v) {
  const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
  return Bytes(b, 2);
}
bool BigEndianWriter::U32(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  return Bytes(b, 4);
}
bool BigEndianWriter::Zeros(size_t size) {
  const std::vector<uint8_t> zeros(size, 0);
  return Bytes(zeros.data(), size);
}
bool BigEndianWriter::Text(const std::string& text, size_t field) {
  std::vector<uint8_t> bytes(field, 0);
  std::copy_n(text.begin(), std::min(text.size(), field), bytes.begin());
  return Bytes(bytes.data(), field);
}

// For example, 0x00BFBF00 has blue and green at BF and becomes 0xBFBF0000.
uint32_t MorventColourWord(uint32_t c) {
  const uint32_t rr = c & 0xFF, gg = c >> 8 & 0xFF, bb = c >> 16 & 0xFF, aa = c >> 24;
  return gg << 24 | bb << 16 | aa << 8 | rr;
}

// An index out of range gets slot 6, the same as Morvent colour 7, which is also a cell's default
// colour.
int ProgramSlotOfMorventColour(int j) { return j >= 0 && j < 8 ? kProgramSlot[j] : 6; }

// Word 0 stays zero, words 1 and 2 are face and edge, and words 3 to 31 are the blends. An index
// out of range gives an entry of zeros.
MorventPaletteEntry DefaultMorventPaletteEntry(int j) {
  MorventPaletteEntry entry{};
  if (j < 0 || j >= 8) return entry;
  const int slot = kProgramSlot[j];
  entry[1] = MorventColourWord(kDefaultFace[slot]);
  entry[2] = MorventColourWord(kDefaultEdge[slot]);
  // Each moving byte changes by 8 over 28 steps, from 08 up to E8 or from F8 down to 18, so no
  // carry spills into its neighbour.
  for (uint32_t i = 0; i < 29; ++i) entry[3 + i] = kBlendStart[j] + i * kBlendStep[j];
  return entry;
}

// The buffer must hold 4 + 8 * 128 = 1028 bytes. The words are copied in native order;
// WriteMorventMessage takes its palette from the content and swaps the bytes as it writes.
void FillDefaultMorventPalette(uint8_t* palette) {
  std::memset(palette, 0, 4);
  for (int j = 0; j < 8; ++j) {
    const MorventPaletteEntry entry = DefaultMorventPaletteEntry(j);
    std::memcpy(palette + 4 + size_t(j) * kPaletteEntrySize, entry.data(), kPaletteEntrySize);
  }
}

void MorventMessageContent::SetRowCount(int count) {
  if (count > kMorventMaxRows) {
    rowsExceeded = true;
    count = kMorventMaxRows;
  }
  // Replaces all rows, so cells added before this call are lost. A negative count gives no rows.
  rows.assign(size_t(std::max(count, 0)), MorventRow{});
}

bool MorventMessageContent::AddCell(int rowIndex, const MorventCell& cell, bool movesLeftmost) {
  // A row outside the set count is refused without a warning, which covers the rows cut off by the
  // limit.
  if (rowIndex < 0 || rowIndex >= int(rows.size())) return false;
  MorventRow& row = rows[size_t(rowIndex)];
  if (int(row.cells.size()) >= kMorventMaxRowChars) {
    // Remembers the first row to overflow in the order of the calls, which need not be the topmost
    // one.
    if (firstFullRow == 0) firstFullRow = rowIndex + 1;
    return false;
  }
  row.cells.push_back(cell);
  // Refused cells never get here, so they cannot shift the message. A cell added with
  // movesLeftmost false may lie left of leftmostX, and its relative x then wraps in Field.
  if (movesLeftmost) leftmostX = std::min(leftmostX, cell.x);
  return true;
}

bool MorventMessageContent::AddTab(const MorventTab& tab) {
  if (int(tabs.size()) >= kMorventMaxTabs) {
    tabsExceeded = true;
    return false;
  }
  tabs.push_back(tab);
  leftmostX = std::min(leftmostX, tab.left);
  return true;
}

std::vector<std::string> MorventMessageContent::Warnings() const {
  std::vector<std::string> out;
  if (trueTypeFound) out.push_back("TrueType characters found in message will be ignored\n");
  if (firstFullRow > 0)
    out.push_back("Maximum number of Morvent characters exceeded on row : " + std::to_string(firstFullRow) +
                  "\n       Only first 63 characters on row exported");
  if (rowsExceeded) out.push_back("Maximum number of Morvent rows exceeded\n       Only first 24 rows exported");
  if (tabsExceeded) out.push_back("Maximum number of Morvent tabs exceeded\n       Only first 200 tabs exported");
  if (colourNotConverted)
    out.push_back("Not all Kesto palette entries have been converted to Morvent format. \n"
                  "Invalid character colors default to white.\n");
  return out;
}

bool WriteMorventMessage(ByteSink& sink, const MorventMessageContent& c) {
  BigEndianWriter w(sink);
  const uint16_t first = uint16_t(0x0027 | (c.tallFormat ? 0x8000 : 0));
  const uint16_t second = c.background ? 0x100C : kNone;
  // With a background the two words combine to 0x100C0027, or 0x100C8027 for the tall format. This
  // sets the bits tested here and those that later admit the picture part and the closing word.
  // Without one, only the first word counts.
  const uint32_t combined = uint32_t(first) | (second == kNone ? 0u : uint32_t(second) << 16);
  const bool graphicsKind = (combined & 0x00000004) && (combined & 0x10000000);
  std::string text = graphicsKind ? "Kesto Text & Graphics Message" : "Kesto Message";
  if (!c.description.empty()) text += " " + c.description;
  WriteDescriptionHeader(w, graphicsKind ? kMorventGraphicsMessageKind : kMorventMessageKind, text);

  for (uint16_t v : {first, kNone, uint16_t(0), second, uint16_t(0x0064), kNone, kNone, kNone}) w.U16(v);

  // The floats are cut to whole numbers before they are added: left 10.6 and width 20.6 give a
  // right edge of 30, not 31.
  const int left = int(c.areaLeft), top = int(c.areaTop), width = int(c.areaWidth), height = int(c.areaHeight);
  // The third word is the index of the last row, so content without rows writes 0xFFFF. yOffset is
  // added to the area here, but the rows' tops already include it.
  const uint16_t header[10] = {1, 0x01DB, uint16_t(int(c.rows.size()) - 1), uint16_t(left), uint16_t(top + c.yOffset),
                               uint16_t(left + width), uint16_t(top + height + c.yOffset), 0x0010,
                               uint16_t(c.caretX - c.leftmostX), uint16_t(c.caretRow)};
  for (uint16_t v : header) w.U16(v);
  for (uint16_t v : c.fontNumbers) w.U16(v);
  for (const MorventRow& row : c.rows) {
    const LaidOutRow laid = LayOut(row, c.leftmostX);
    for (uint16_t v : laid.header) w.U16(v);
    for (const auto& cell : laid.cells)
      for (uint16_t v : cell) w.U16(v);
  }

  w.U32(0x00000200);
  for (const MorventPaletteEntry& entry : c.palette)
    for (uint32_t v : entry) w.U32(v);

  w.U16(0xBBBD);
  w.Zeros(kGraphicsPartSize - 2);

  w.U16(2);
  // The length is counted in 16-bit words: a 26-byte tab record is 13 words, so 200 tabs give
  // 2600.
  w.U16(uint16_t(13 * c.tabs.size()));
  w.U16(0);
  for (const MorventTab& t : c.tabs) {
    w.U16(uint16_t(t.left - c.leftmostX));
    w.U16(uint16_t(t.right - c.leftmostX));
    const uint8_t number = uint8_t(t.fieldNumber + 1);
    w.Bytes(&number, 1);
    w.Text(t.name, 16);
    w.Zeros(1);
    w.U32(TabWord(t));
  }

  const MorventPicture& p = c.picture;
  const size_t pixels = size_t(std::max(p.width, 0)) * size_t(std::max(p.height, 0));
  // A pixel buffer shorter than the stated size leaves out the whole part, length word included,
  // so WritePixels cannot read past its end.
  if ((combined & 0x00080000) && pixels > 0 && p.rgba.size() >= pixels * 4) {
    w.U32(uint32_t(pixels * 4));
    for (uint16_t v : {uint16_t(1), uint16_t(0), uint16_t(0x16), uint16_t(p.width), uint16_t(p.height), uint16_t(0)})
      w.U16(v);
    WritePixels(w, p.rgba.data(), pixels, (combined & 0x10000000) != 0);
  }
  if (combined & 0x10000000) w.U16(0x0064);
  return w.ok();
}

bool WriteKestoRgba(ByteSink& sink, const std::string& description, std::vector<uint8_t>& pixels, int width,
                    int height) {
  const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  // Checked before anything is written or reordered, so a refusal leaves the pixels as they were.
  if (pixels.size() < count * 4) return false;
  // Read back bottom row first; the file wants the top row first.
  const size_t stride = size_t(std::max(width, 0)) * 4;
  // Swaps rows from both ends inwards; of five rows, 0 and 4 then 1 and 3 change places and row 2
  // stays. The caller's buffer stays reversed, so writing it a second time would turn the picture
  // over again.
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(pixels.begin() + std::ptrdiff_t(size_t(y) * stride),
                     pixels.begin() + std::ptrdiff_t(size_t(y + 1) * stride),
                     pixels.begin() + std::ptrdiff_t(size_t(height - 1 - y) * stride));
  BigEndianWriter w(sink);
  w.U32(kMorventPictureKind);
  w.U32(0xFFFFFFFF);
  // Cutting at 59 characters leaves at least one zero at the end of the 60-byte field.
  w.Text(("Kesto RGBA:" + description).substr(0, 59), 60);
  w.Zeros(70);
  for (uint16_t v : {kNone, kNone, uint16_t(0), kNone, kNone, kNone, kNone}) w.U16(v);
  w.U32(uint32_t(count * 4));
  for (uint16_t v : {uint16_t(1), uint16_t(0), uint16_t(height == 576 ? 0x25 : 0x18), uint16_t(width),
                     uint16_t(height), uint16_t(0)})
    w.U16(v);
  WritePixels(w, pixels.data(), count, false);
  return w.ok();
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(ByteSink&)>& write) {
  const fs::path target(path);
  std::error_code ec;
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (!fs::is_directory(folder, ec)) return false;
  // Placed in the target's own folder so that the rename stays within one file system; the process
  // id keeps two running programs from sharing a temporary file.
  const fs::path temporary = folder / ("." + target.filename().string() + ".part" + std::to_string(::getpid()));
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  FileSink sink(file);
  bool ok = write(sink);
  // The call stands before "&& ok" so that the flush and the close run even after a failed write.
  // Buffered data may fail to reach the disk only at this point, so both results count.
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) fs::rename(temporary, target, ec);
  // On failure only the temporary file is removed, and an existing target keeps its old content.
  if (!ok || ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

bool WriteMorventExportFile(const std::string& path, const MorventMessageContent& content) {
  return WriteFileAtomically(path, [&](ByteSink& sink) { return WriteMorventMessage(sink, content); });
}

bool WriteKestoRgbaFile(const std::string& path, const std::string& description, std::vector<uint8_t>& pixels,
                        int width, int height) {
  return WriteFileAtomically(path, [&](ByteSink& sink) { return WriteKestoRgba(sink, description, pixels, width, height); });
}

MorventPictureSize GetMorventPictureSize(int formatWidth, int formatHeight, double formatFrameRate) {
  // The tolerance absorbs rounding in the rate: 24.995 still counts as 25, while 720 x 576 at
  // 29.97 takes the smaller size.
  if (formatWidth == 720 && formatHeight == 576 && std::fabs(formatFrameRate - 25.0) < 0.01) return {706, 576, 29.97};
  return {711, 480, 29.97};
}

std::string MorventNumberedPath(const std::string& folder, unsigned number) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return {};
  char name[16];
  // Four digits are the minimum: 7 gives ".0007" and 12345 gives ".12345".
  std::snprintf(name, sizeof name, ".%04u", number);
  return (fs::path(folder) / name).string();
}

}  // namespace kesto
