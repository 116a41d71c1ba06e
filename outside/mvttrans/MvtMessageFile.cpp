/*
 * Turns two kinds of big-endian export file into structs. Each reader loads the whole file, walks
 * it once from front to back with a Reader, and hands its local result to the caller after the
 * last byte is accounted for, so a refused file leaves the caller's object as it was. Parts are
 * found by having consumed the one before exactly, so the order and widths of the reads are the
 * format itself. A failed Reader stays failed and yields zeros, which lets several reads share one
 * later check.
 */
#include "outside/mvttrans/MvtMessageFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace kesto {
namespace {

constexpr size_t kMaxFile = 64u << 20;

// Reads big-endian numbers from a byte range; any read past the end marks the reader failed.
class Reader {
public:
  explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
  // The position never passes the end, so the subtraction cannot wrap, whereas adding a huge n to
  // the position could.
  bool Has(size_t n) const { return m_ok && m_bytes.size() - m_at >= n; }
  uint8_t U8() { return Has(1) ? m_bytes[m_at++] : Fail(); }
  uint16_t U16() {
    if (!Has(2)) return Fail();
    const uint16_t v = uint16_t(m_bytes[m_at] << 8 | m_bytes[m_at + 1]);
    m_at += 2;
    return v;
  }
  uint32_t U32() {
    // The high half gets its own statement because C++ does not fix the order in which the
    // operands of | are evaluated.
    const uint32_t high = U16();
    return high << 16 | U16();
  }
  std::string Text(size_t n) {
    if (!Has(n)) return Fail(), std::string();
    const char* p = reinterpret_cast<const char*>(&m_bytes[m_at]);
    // The position moves by the full field width even when the text ends early at a zero byte.
    m_at += n;
    return std::string(p, strnlen(p, n));
  }
  std::vector<uint8_t> Bytes(size_t n) {
    if (!Has(n)) return Fail(), std::vector<uint8_t>();
    std::vector<uint8_t> out(m_bytes.begin() + std::ptrdiff_t(m_at), m_bytes.begin() + std::ptrdiff_t(m_at + n));
    m_at += n;
    return out;
  }
  void Skip(size_t n) {
    if (Has(n)) m_at += n; else Fail();
  }
  bool ok() const { return m_ok; }
  bool AtEnd() const { return m_ok && m_at == m_bytes.size(); }

private:
  uint8_t Fail() {
    m_ok = false;
    return 0;
  }
  const std::vector<uint8_t>& m_bytes;
  size_t m_at = 0;
  bool m_ok = true;
};

bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    if (error) *error = "Cannot open " + path;
    return false;
  }
  const std::streamoff size = in.tellg();
  // The limit is tested before the buffer is sized, so an oversized file costs no memory.
  if (size < 0 || size_t(size) > kMaxFile) {
    if (error) *error = "Too large: " + path;
    return false;
  }
  bytes.resize(size_t(size));
  in.seekg(0);
  return bool(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

bool Refuse(std::string* error, const std::string& path, const char* why) {
  if (error) *error = "Not a Morvent export (" + std::string(why) + "): " + path;
  return false;
}

}  // namespace

bool ReadMvtExportedMessage(const std::string& path, MvtExportedMessage& message, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadAll(path, bytes, error)) return false;
  Reader r(bytes);
  MvtExportedMessage m;
  m.kind = r.U32();
  if (!r.ok() || (m.kind != 702 && m.kind != 715)) return Refuse(error, path, "kind");
  if (r.U32() != 0xFFFFFFFF) return Refuse(error, path, "header mark");
  m.description = r.Text(60);
  r.Skip(68);
  for (uint16_t& f : m.flags) f = r.U16();
  if (!r.ok() || m.flags[1] != 0xABCD || (m.flags[0] & 0x0027) != 0x0027) return Refuse(error, path, "part flags");
  // The fourth flag word supplies the upper 16 bits unless it holds the filler 0xABCD. With
  // flags[0] 0x0027 and flags[3] 0x0008 the result is 0x00080027, whose bit 0x00080000 announces a
  // picture.
  const uint32_t combined = m.flags[0] | (m.flags[3] == 0xABCD ? 0u : uint32_t(m.flags[3]) << 16);
  for (uint16_t& w : m.textHeader) w = r.U16();
  // The header stores the index of the last row, so 23 means 24 rows. The cast back to 16 bits
  // makes 0xFFFF wrap to 0, a message without rows.
  const size_t rows = size_t(uint16_t(m.textHeader[2] + 1));
  if (!r.ok() || rows > 24) return Refuse(error, path, "row count");
  for (size_t i = 0; i < rows; ++i) {
    MvtRow row;
    const uint16_t h0 = r.U16(), h1 = r.U16(), h2 = r.U16();
    r.U16();
    row.empty = (h0 & 0x2000) != 0;
    row.top = h0 & 0x3FF;
    row.ascent = h1 & 0x3FF;
    row.height = h2 & 0x3FF;
    // The word holds the cell count in its top six bits and the height in the low ten: 0x0C20 is 3
    // cells and height 32.
    const size_t count = h2 >> 10;
    // Has is also false after an earlier failed read, so a cut row header is refused here even
    // though its count reads as 0.
    if (!r.Has(count * 8)) return Refuse(error, path, "truncated row");
    for (size_t c = 0; c < count; ++c) {
      MvtCell cell;
      const uint16_t w0 = r.U16(), w1 = r.U16(), w2 = r.U16(), w3 = r.U16();
      cell.last = (w0 & 0x2000) != 0;
      cell.x = w0 & 0x3FF;
      cell.colour = uint8_t(w1 >> 10 & 7);
      cell.yOffset = w1 & 0x3FF;
      cell.slot = uint8_t(w2 >> 10);
      cell.code = uint8_t(w2);
      cell.next = uint8_t(w3 & 0x3F);
      row.cells.push_back(cell);
    }
    m.rows.push_back(std::move(row));
  }
  if (r.U32() != 0x00000200) return Refuse(error, path, "palette lead");
  // A short palette is not noticed in this loop; the failed reader then returns 0 for the next
  // mark, which does not match.
  for (auto& entry : m.palette)
    for (uint32_t& v : entry) v = r.U32();
  if (r.U16() != 0xBBBD) return Refuse(error, path, "graphics part");
  r.Skip(1948);
  if (r.U16() != 2) return Refuse(error, path, "tab part");
  const uint16_t tabWords = r.U16();
  r.U16();
  // A tab takes 13 words, or 26 bytes: 39 words mean 3 tabs and 78 bytes. Any other remainder is
  // refused before a tab is read.
  if (!r.ok() || tabWords % 13 != 0 || !r.Has(size_t(tabWords / 13) * 26)) return Refuse(error, path, "tab count");
  for (size_t t = 0; t < size_t(tabWords / 13); ++t) {
    MvtTab tab;
    tab.left = int16_t(r.U16());
    tab.right = int16_t(r.U16());
    tab.fieldNumber = r.U8();
    tab.name = r.Text(16);
    r.U8();
    tab.packed = r.U32();
    m.tabs.push_back(std::move(tab));
  }
  // The picture header is 16 bytes. If the bit is set but fewer remain, the picture stays empty
  // and the checks below judge what is left.
  if ((combined & 0x00080000) && r.Has(16)) {
    const uint32_t count = r.U32();
    const uint16_t one = r.U16(), zero = r.U16(), depth = r.U16();
    m.pictureWidth = r.U16();
    m.pictureHeight = r.U16();
    r.U16();
    // The byte count must agree with the dimensions at four bytes a pixel, so 720 by 486 needs
    // 1399680.
    if (one != 1 || zero != 0 || depth != 0x16 || count != uint32_t(m.pictureWidth) * m.pictureHeight * 4 ||
        !r.Has(count))
      return Refuse(error, path, "picture part");
    m.picture = r.Bytes(count);
  }
  if (combined & 0x10000000) {
    if (r.U16() != 0x0064) return Refuse(error, path, "end word");
    m.endWord = true;
  }
  // AtEnd is false for a failed reader too, so this also catches reads whose result was not tested
  // above.
  if (!r.AtEnd()) return Refuse(error, path, "trailing bytes");
  message = std::move(m);
  return true;
}

bool ReadMvtRgbaPicture(const std::string& path, MvtRgbaPicture& picture, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadAll(path, bytes, error)) return false;
  Reader r(bytes);
  MvtRgbaPicture p;
  // The || evaluates left to right, so the kind is read before the mark.
  if (r.U32() != 714 || r.U32() != 0xFFFFFFFF) return Refuse(error, path, "kind");
  p.description = r.Text(60);
  r.Skip(70);
  for (int i = 0; i < 7; ++i) r.U16();
  const uint32_t count = r.U32();
  r.U16();
  r.U16();
  p.lines = r.U16();
  p.width = r.U16();
  p.height = r.U16();
  r.U16();
  // These size fields were read without checks in between; ok() covers them together before the
  // pixels are copied.
  if (!r.ok() || count != uint32_t(p.width) * p.height * 4 || !r.Has(count)) return Refuse(error, path, "size");
  p.pixels = r.Bytes(count);
  if (!r.AtEnd()) return Refuse(error, path, "trailing bytes");
  picture = std::move(p);
  return true;
}

}  // namespace kesto
