/*
 * Turns an SWF file into a text listing. DumpSwfFile opens the output and hands it to a
 * CSwfDumper, whose DumpFile checks the header, loads the movie into m_data and starts WalkTags.
 * That splits the data into tags, ListTag picks a parser by tag type, and sprites lead back into
 * WalkTags. The parsers share one read position, m_filePos, with m_bitPos and m_bitBuf for fields
 * smaller than a byte, so fields must be read in file order even when they aren't printed. A read
 * past the data throws Overrun, which DumpFile turns into an error line.
 */
#include "media/SwfDump.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>

namespace kesto {
namespace {

// Limits both the tabs that Indent gives and the depth to which ListTag walks nested sprites.
constexpr int kMaxIndent = 32;
constexpr const char* kSix = "      ";

// SWF lengths are in twips, 20 to the pixel: 30 twips give 1.5.
double Pixels(int32_t twips) { return twips * 0.05; }
// 16.16 fixed point: 0x18000, or 98304, gives 1.5.
double Fixed(int32_t value) { return value / 65536.0; }

// The code comes from a 4-bit field, so values up to 15 can arrive; the range test keeps them from
// indexing past the table.
const char* CompressionName(int code) {
  static const char* names[] = {"uncompressed", "ADPCM", "MP3"};
  return code >= 0 && code < 3 ? names[code] : "unknown";
}
// The mask keeps the index inside the four entries whatever the caller passes.
const char* RateName(int code) {
  static const char* names[] = {"5.5", "11", "22", "44"};
  return names[code & 3];
}

// Names the actions that consist of their code byte alone, line end included. A nullptr sends
// ParseActions on to its own switch, where codes with a payload are read and the rest are reported
// as unknown.
const char* ActionName(uint8_t code) {
  switch (code) {
    case 0x04: return "gotoNextFrame\n";
    case 0x05: return "gotoPrevFrame\n";
    case 0x06: return "play\n";
    case 0x07: return "stop\n";
    case 0x08: return "toggleQuality\n";
    case 0x09: return "stopSounds\n";
    case 0x0A: return "add\n";
    case 0x0B: return "subtract\n";
    case 0x0C: return "multiply\n";
    case 0x0D: return "divide\n";
    case 0x0E: return "equal\n";
    case 0x0F: return "lessThan\n";
    case 0x10: return "logicalAnd\n";
    case 0x11: return "logicalOr\n";
    case 0x12: return "logicalNot\n";
    case 0x13: return "stringEqual\n";
    case 0x14: return "stringLength\n";
    case 0x15: return "subString\n";
    case 0x18: return "int\n";
    case 0x1C: return "eval\n";
    case 0x1D: return "setVariable\n";
    case 0x20: return "setTargetExpression\n";
    case 0x21: return "stringConcat\n";
    case 0x22: return "getProperty\n";
    case 0x23: return "setProperty\n";
    case 0x24: return "duplicateClip\n";
    case 0x25: return "removeClip\n";
    case 0x26: return "trace\n";
    case 0x27: return "startDragMovie\n";
    case 0x28: return "stopDragMovie\n";
    case 0x29: return "stringLessThan\n";
    case 0x30: return "random\n";
    case 0x31: return "mbLength\n";
    case 0x32: return "ord\n";
    case 0x33: return "chr\n";
    case 0x34: return "getTimer\n";
    case 0x35: return "mbSubString\n";
    case 0x36: return "mbOrd\n";
    case 0x37: return "mbChr\n";
    default: return nullptr;
  }
}

// Inflates one zlib stream in steps; the output grows only as real data arrives.
class Inflater {
public:
  // The stream keeps a pointer into data, which therefore has to outlive the object. The cast is
  // there because zlib by default declares next_in without const, though inflate doesn't write
  // through it.
  Inflater(const uint8_t* data, size_t size) {
    m_z.next_in = const_cast<Bytef*>(data);
    m_z.avail_in = uInt(size);
    m_ok = inflateInit(&m_z) == Z_OK;
  }
  ~Inflater() {
    // inflateEnd is due only after a successful inflateInit.
    if (m_ok) inflateEnd(&m_z);
  }
  // Exactly count bytes, or false with the reason in Message().
  bool Read(size_t count, std::vector<uint8_t>& out) {
    // A Read continues where the previous one stopped, so ParseLossless can take the colour table
    // and then the pixel rows from one stream. Once the stream is set up, a count of 0 succeeds
    // and leaves out empty.
    out.clear();
    if (!m_ok) {
      m_message = "init failed";
      return false;
    }
    uint8_t chunk[16384];
    while (out.size() < count) {
      // Output room is capped at what is still wanted, so bytes beyond count stay in the stream
      // for the next Read. A count of 20000 takes at most 16384 in the first step, which leaves
      // 3616.
      const size_t want = std::min(sizeof chunk, count - out.size());
      m_z.next_out = chunk;
      m_z.avail_out = uInt(want);
      const int rc = inflate(&m_z, Z_SYNC_FLUSH);
      // avail_out is the room that inflate left unused, so want minus it is what this step
      // produced, possibly nothing.
      out.insert(out.end(), chunk, chunk + (want - m_z.avail_out));
      // Has to come before the checks on rc: a stream that ends on the last wanted byte answers
      // Z_STREAM_END, and that is a success.
      if (out.size() == count) break;
      // Z_BUF_ERROR means that no progress was possible; with the input used up, further calls
      // can't bring the missing bytes.
      if (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && m_z.avail_in == 0)) {
        m_message = "unexpected end of data";
        return false;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        // zlib can leave msg null, in which case zError supplies a text for the code.
        m_message = m_z.msg ? m_z.msg : zError(rc);
        return false;
      }
    }
    return true;
  }
  const std::string& Message() const { return m_message; }

private:
  // The zero initialisation matters: inflateInit looks at the allocator fields, and null there
  // selects zlib's own.
  z_stream m_z{};
  bool m_ok = false;
  std::string m_message;
};

}  // namespace

void CSwfDumper::Out(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(m_out, format, args);
  va_end(args);
}

// A depth past 32 still yields 32 tabs.
std::string CSwfDumper::Indent(int depth) const { return std::string(size_t(std::min(depth, kMaxIndent)), '\t'); }

// Guard for the readers below. The remaining size is found by subtraction once the position has
// been checked, because m_filePos + bytes could wrap round for a huge count and pass the test.
void CSwfDumper::Need(size_t bytes) const {
  if (m_filePos > m_data.size() || bytes > m_data.size() - m_filePos) throw Overrun{};
}

// Takes a whole byte at m_filePos. Bits left over from an earlier GetBits are dropped, since
// GetBits has already moved m_filePos past the byte they came from.
uint8_t CSwfDumper::GetByte() {
  InitBits();
  Need(1);
  return m_data[m_filePos++];
}

uint16_t CSwfDumper::GetWord() {
  InitBits();
  Need(2);
  // Little-endian: the bytes 43 02 give 0x0243.
  const uint16_t v = uint16_t(m_data[m_filePos] | (m_data[m_filePos + 1] << 8));
  m_filePos += 2;
  return v;
}

uint32_t CSwfDumper::GetDWord() {
  InitBits();
  Need(4);
  const uint8_t* p = &m_data[m_filePos];
  m_filePos += 4;
  // The casts come before the shifts because a byte promoted to int and shifted by 24 could reach
  // the sign bit.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Takes bits from the top of each byte down, across byte ends where needed, and keeps the unused
// rest in m_bitBuf for the next call. With 0xB4 (10110100) next, GetBits(3) gives 5 and GetBits(5)
// after it gives 20. An n of 0 gives 0 and reads nothing.
uint32_t CSwfDumper::GetBits(int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    if (m_bitPos == 0) {
      Need(1);
      m_bitBuf = m_data[m_filePos++];
      m_bitPos = 8;
    }
    --m_bitPos;
    v = (v << 1) | ((m_bitBuf >> m_bitPos) & 1);
  }
  return v;
}

int32_t CSwfDumper::GetSBits(int n) {
  const uint32_t v = GetBits(n);
  // Extends the sign from bit n-1: the five bits 11000 are 24 unsigned, and setting the bits above
  // them gives -8. Widths of 0 and 32 stay out because they would shift by a negative amount or by
  // the full word width.
  if (n > 0 && n < 32 && (v & (1u << (n - 1)))) return int32_t(v | (~0u << n));
  return int32_t(v);
}

std::string CSwfDumper::GetString() {
  InitBits();
  // Tested before the iterator is formed, as one beyond end() would be undefined.
  if (m_filePos > m_data.size()) throw Overrun{};
  const auto begin = m_data.begin() + std::ptrdiff_t(m_filePos);
  const auto zero = std::find(begin, m_data.end(), uint8_t(0));
  // A string without its terminating zero counts as an overrun, not as a shorter string.
  if (zero == m_data.end()) throw Overrun{};
  std::string s(begin, zero);
  // The extra 1 steps over the terminator.
  m_filePos += s.size() + 1;
  return s;
}

std::string CSwfDumper::GetBytes(size_t count) {
  InitBits();
  Need(count);
  std::string s(reinterpret_cast<const char*>(&m_data[m_filePos]), count);
  m_filePos += count;
  return s;
}

void CSwfDumper::Seek(size_t pos) {
  InitBits();
  // A position equal to the size is allowed: that is where a tag at the very end of the data
  // stops.
  if (pos > m_data.size()) throw Overrun{};
  m_filePos = pos;
}

void CSwfDumper::GetRect(int32_t& xMin, int32_t& xMax, int32_t& yMin, int32_t& yMax) {
  InitBits();
  // One 5-bit width serves the four signed values after it; a width of 0 makes them all 0.
  const int n = int(GetBits(5));
  xMin = GetSBits(n);
  xMax = GetSBits(n);
  yMin = GetSBits(n);
  yMax = GetSBits(n);
}

CSwfDumper::Matrix CSwfDumper::GetMatrix() {
  InitBits();
  // Scale and skew are optional, each pair behind its own flag bit and with its own width, and
  // keep the defaults of Matrix when absent. Translation has no flag, so its width is always read;
  // it stays in twips, while the other values are converted from 16.16.
  Matrix m;
  if (GetBits(1)) {
    const int n = int(GetBits(5));
    m.scaleX = Fixed(GetSBits(n));
    m.scaleY = Fixed(GetSBits(n));
  }
  if (GetBits(1)) {
    const int n = int(GetBits(5));
    m.skew0 = Fixed(GetSBits(n));
    m.skew1 = Fixed(GetSBits(n));
  }
  const int n = int(GetBits(5));
  m.translateX = GetSBits(n);
  m.translateY = GetSBits(n);
  return m;
}

CSwfDumper::Cxform CSwfDumper::GetCxform(bool withAlpha) {
  InitBits();
  Cxform c;
  // The flag for the add terms comes first, yet the mul terms are stored first, so the flags and
  // the two loops must keep their differing orders.
  const bool hasAdd = GetBits(1) != 0;
  const bool hasMul = GetBits(1) != 0;
  const int n = int(GetBits(4));
  // Without alpha, entry 3 of both arrays keeps its default.
  const int terms = withAlpha ? 4 : 3;
  if (hasMul)
    for (int i = 0; i < terms; ++i) c.mul[i] = GetSBits(n);
  if (hasAdd)
    for (int i = 0; i < terms; ++i) c.add[i] = GetSBits(n);
  return c;
}

CSwfDumper::Colour CSwfDumper::GetColour(bool withAlpha) {
  Colour c;
  c.r = GetByte();
  c.g = GetByte();
  c.b = GetByte();
  if (withAlpha) c.a = GetByte();
  return c;
}

void CSwfDumper::PrintMatrix(const Matrix& m, const std::string& indent) {
  Out("%s\t[%5.3f   %5.3f]\n", indent.c_str(), m.scaleX, m.skew0);
  Out("%s\t[%5.3f   %5.3f]\n", indent.c_str(), m.skew1, m.scaleY);
  // GetMatrix leaves the translation in twips, so it is converted here, unlike the rows above.
  Out("%s\t[%5.3f   %5.3f]\n", indent.c_str(), Pixels(m.translateX), Pixels(m.translateY));
}

void CSwfDumper::PrintCxform(const Cxform& c, const std::string& indent) {
  const char* s = indent.c_str();
  Out("%sCXFORM:\n", s);
  // Alpha is index 3, stored last but printed first.
  Out("%sAlpha:  mul:%04u  add:%04u\n", s, unsigned(c.mul[3]), unsigned(c.add[3]));
  Out("%sRed:    mul:%04u  add:%04u\n", s, unsigned(c.mul[0]), unsigned(c.add[0]));
  Out("%sGreen:  mul:%04u  add:%04u\n", s, unsigned(c.mul[1]), unsigned(c.add[1]));
  Out("%sBlue:   mul:%04u  add:%04u\n", s, unsigned(c.mul[2]), unsigned(c.add[2]));
}

void CSwfDumper::PrintImageBytes(const std::string& indent) {
  if (!m_imageBytes) return;
  Out("%s", kSix);
  Out("%s----- dumping image details -----", indent.c_str());
  // Works on a copy of the position, so m_filePos stays on the first image byte. m_tagEnd must
  // belong to the tag being listed, as the bytes shown run up to there, 16 to a row.
  const size_t end = std::min(m_tagEnd, m_data.size());
  for (size_t pos = m_filePos, i = 0; pos < end; ++pos, ++i) {
    if (i % 16 == 0) Out("\n%s%s", kSix, indent.c_str());
    Out("%02x ", m_data[pos]);
  }
  Out("\n");
}

bool CSwfDumper::DumpFile(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    Out("ERROR: Can't open file %s\n", path.c_str());
    return false;
  }
  uint8_t header[8];
  const size_t got = std::fread(header, 1, sizeof header, in);
  if (got < sizeof header) {
    std::fclose(in);
    Out("ERROR: Can't read the header of file %s\n", path.c_str());
    return false;
  }
  Out("----- Reading the file header -----\n");
  // FWS marks an uncompressed movie. Compressed ones start with another letter and are refused,
  // since the parsers read tags straight from the file's bytes.
  if (header[0] != 'F' || header[1] != 'W' || header[2] != 'S') {
    std::fclose(in);
    Out("ERROR: Illegal Header - not a Shockwave Flash File\n");
    return false;
  }
  m_version = header[3];
  // Little-endian, and the 8 header bytes are included in the count.
  m_fileSize = uint32_t(header[4]) | (uint32_t(header[5]) << 8) | (uint32_t(header[6]) << 16) |
               (uint32_t(header[7]) << 24);
  Out("FWS\n");
  Out("File version \t%u\n", unsigned(m_version));
  Out("File size \t%u\n", unsigned(m_fileSize));
  if (m_fileSize <= 20) {
    std::fclose(in);
    Out("ERROR: file size is too short\n");
    return false;
  }
  // The buffer follows the real file, never the declared length alone.
  std::fseek(in, 0, SEEK_END);
  const long real = std::ftell(in);
  // A longer file is accepted and its surplus left unread; a shorter one couldn't fill the buffer.
  if (real < 0 || uint64_t(real) < m_fileSize) {
    std::fclose(in);
    Out("ERROR: file %s holds %ld bytes of the %u it declares\n", path.c_str(), real, unsigned(m_fileSize));
    return false;
  }
  m_data.resize(m_fileSize);
  // Reads again from the beginning, header included, so that offsets in m_data equal offsets in
  // the file. That is why parsing starts at 8 below.
  std::fseek(in, 0, SEEK_SET);
  const size_t read = std::fread(m_data.data(), 1, m_data.size(), in);
  std::fclose(in);
  if (read < m_data.size()) {
    Out("ERROR: Can't read file %s\n", path.c_str());
    return false;
  }

  try {
    m_filePos = 8;
    int32_t xMin, xMax, yMin, yMax;
    GetRect(xMin, xMax, yMin, yMax);
    // Twips to whole pixels: edges at 0 and 11000 give 550.
    Out("Movie width \t%u\n", unsigned((xMax - xMin) / 20));
    Out("Movie height \t%u\n", unsigned((yMax - yMin) / 20));
    // The rate is an 8.8 fixed-point word of which the whole part is shown: 0x0C80, or 12.5 frames
    // per second, prints as 12.
    Out("Frame rate \t%u\n", unsigned(GetWord() >> 8));
    Out("Frame count \t%u\n", unsigned(GetWord()));
  } catch (const Overrun&) {
    Out("ERROR: the movie header runs past the end of the data\n");
    return false;
  }
  m_fileStart = m_filePos;
  Out("\n----- Reading movie details -----\n");
  try {
    WalkTags(0, m_data.size());
  } catch (const Overrun&) {
    // m_tagStart is set before a tag's header is read, so it names the innermost tag being read at
    // the throw, also inside a sprite. What was listed before stays in the output.
    Out("ERROR: the tag at file offset 0x%04x runs past the end of the data\n", unsigned(m_tagStart));
    return false;
  }
  Out("\n***** Finished Dumping SWF File Information *****\n");
  return true;
}

void CSwfDumper::WalkTags(int depth, size_t end) {
  const std::string indent = Indent(depth);
  // Frame 0 is announced for the main timeline only. In a sprite the first such line follows its
  // first show-frame tag and says frame 1.
  if (depth == 0) Out("\n%s<----- dumping frame %d file offset 0x%04x ----->\n", indent.c_str(), 0, unsigned(m_filePos));
  // A sprite's tags stay inside the sprite: walking past its end would list the tags after it once for
  // every sprite around it, a time that doubles with each level of nesting.
  int frame = 1;
  for (;;) {
    // A sprite may stop at its end without an end tag. The main timeline has no such exit, so
    // without an end tag it runs into Overrun and DumpFile fails.
    if (depth > 0 && m_filePos >= end) return;
    m_tagStart = m_filePos;
    const uint16_t code = GetWord();
    // The header word packs the type above a 6-bit length: 0x0243 is type 9 with 3 bytes. A length
    // of 0x3f says that the real one follows in 32 bits, so 0x00BF is type 2 in the long form.
    const uint32_t type = code >> 6;
    uint32_t length = code & 0x3f;
    if (length == 0x3f) length = GetDWord();
    // Comparing with the rest of the data keeps tagEnd within it, whatever 32-bit length was read.
    if (length > m_data.size() - m_filePos) throw Overrun{};
    // The header itself may have crossed the sprite's end, so the position is tested before the
    // subtraction, which would wrap. Unlike an overrun of the data, this gives up just the sprite:
    // the walk around it seeks to the sprite's end and goes on.
    if (m_filePos > end || length > end - m_filePos) {
      Out("%sERROR: tag runs past the end of its sprite\n", indent.c_str());
      return;
    }
    // The parsers go by m_tagEnd; the walk itself relies on this local, which a nested walk can't
    // change.
    const size_t tagEnd = m_filePos + length;
    m_tagEnd = tagEnd;
    m_tagLen = length;
    if (type == 0) {
      Out("%stagEnd\n", indent.c_str());
      Seek(tagEnd);
      return;
    }
    if (type == 1) {
      Out("%stagShowFrame\n", indent.c_str());
      // The offset shown is that of the tag after the show-frame tag, where the new frame's
      // contents begin.
      Out("\n%s<----- dumping frame %d file offset 0x%04x ----->\n", indent.c_str(), frame++, unsigned(tagEnd));
    } else {
      ListTag(type, length, depth, indent);
    }
    // Puts the position on the next tag however much ListTag consumed, so a parser may leave
    // fields unread.
    Seek(tagEnd);
  }
}

bool CSwfDumper::ListTag(uint32_t type, uint32_t length, int depth, const std::string& indent) {
  const char* s = indent.c_str();
  // The cases start with m_filePos on the first byte of the tag body. Where one output line needs
  // two fields, they go into locals first, because C++ doesn't fix the order in which function
  // arguments are evaluated and the reads would come in either order.
  switch (type) {
    case 2: ParseShape(indent, false); break;
    case 22:
      // A prefix only: ParseShape adds its own tagDefineShape text with the id behind it.
      Out("%stagDefineShape2 -> ", s);
      ParseShape(indent, false);
      break;
    case 32:
      Out("%stagDefineShape3: -> ", s);
      ParseShape(indent, true);
      break;
    case 3: Out("%stagFreeCharacter \ttagid %-5u\n", s, unsigned(GetWord())); break;
    case 4: {
      const unsigned id = GetWord();
      const unsigned objDepth = GetWord();
      Out("%stagPlaceObject \ttagid %-5u depth %-5u\n", s, id, objDepth);
      if (!m_details) break;
      PrintMatrix(GetMatrix(), indent);
      // The colour transform is optional here and has no flag; bytes left in the tag show that it
      // is present.
      if (m_filePos < m_tagEnd) PrintCxform(GetCxform(false), indent);
      break;
    }
    case 5: {
      const unsigned id = GetWord();
      const unsigned objDepth = GetWord();
      Out("%stagRemoveObject \ttagid %-5u depth %-5u\n", s, id, objDepth);
      break;
    }
    case 6:
      Out("%stagDefineBits \ttagid %-5u\n", s, unsigned(GetWord()));
      PrintImageBytes(indent);
      break;
    case 7: ParseDefineButton(indent); break;
    case 8:
      Out("%stagJPEGTables\n", s);
      PrintImageBytes(indent);
      break;
    case 9: {
      Colour c = GetColour(false);
      // Packs the colour as RRGGBB: 0x12, 0x34 and 0x56 print as 123456.
      Out("%stagSetBackgroundColor \tRGB_HEX %06x\n", s, unsigned((c.r << 16) + (c.g << 8) + c.b));
      break;
    }
    case 10: ParseDefineFont(indent); break;
    case 11: ParseDefineText(indent); break;
    case 12:
      Out("%stagDoAction\n", s);
      ParseActions(indent);
      break;
    case 13: ParseDefineFontInfo(indent); break;
    case 14: ParseDefineSound(indent); break;
    case 15:
      Out("%stagStartSound \ttagid %-5u\n", s, unsigned(GetWord()));
      if (m_details) ParseSoundInfo(indent, false);
      break;
    case 17: ParseButtonSound(indent); break;
    case 18: ParseStreamHead(indent, false); break;
    case 45: ParseStreamHead(indent, true); break;
    case 19: ParseStreamBlock(indent); break;
    case 20: ParseLossless(indent, false); break;
    case 36: ParseLossless(indent, true); break;
    case 21: Out("%stagDefineBitsJPEG2 \ttagid %-5u\n", s, unsigned(GetWord())); break;
    case 23: {
      // Transforms follow until the tag is used up. GetCxform begins with InitBits, so each starts
      // on a whole byte and the loop can go by m_filePos.
      Out("%stagDefineButtonCxform \ttagid %-5u\n", s, unsigned(GetWord()));
      while (m_filePos < m_tagEnd) PrintCxform(GetCxform(false), indent);
      break;
    }
    case 24: Out("%stagProtect\n", s); break;
    case 26: ParsePlaceObject2(indent); break;
    case 28: Out("%stagRemoveObject2 depth %-5u\n", s, unsigned(GetWord())); break;
    case 33: Out("%stagDefineText2 \ttagid %-5u\n", s, unsigned(GetWord())); break;
    case 34: ParseDefineButton2(indent); break;
    case 35:
      Out("%stagDefineBitsJPEG3 \ttagid %-5u\n", s, unsigned(GetWord()));
      PrintImageBytes(indent);
      break;
    case 37: ParseDefineEditText(indent); break;
    case 39: {
      const unsigned id = GetWord();
      const unsigned frames = GetWord();
      // The nested walk sets m_tagEnd for its own tags, so the sprite's end is kept here, passed
      // on as the limit and put back afterwards.
      const size_t tagEnd = m_tagEnd;
      Out("%stagDefineSprite \ttagid %-5u \tframe count %-5u\n", Indent(depth + 1).c_str(), id, frames);
      // Deeper sprites are named but not walked: the indent, and the walk's stack, end here.
      if (depth + 1 >= kMaxIndent) {
        Out("%sERROR: sprite nested deeper than %d levels is not listed\n", Indent(depth + 1).c_str(), kMaxIndent);
      } else {
        WalkTags(depth + 1, tagEnd);
      }
      m_tagEnd = tagEnd;
      break;
    }
    case 40: {
      const unsigned id = GetWord();
      const std::string label = GetString();
      Out("%stagNameCharacter \ttagid %-5u label '%s'\n", s, id, label.c_str());
      break;
    }
    case 43: Out("%stagFrameLabel lable \"%s\"\n", s, GetString().c_str()); break;
    case 46: ParseMorphShape(indent); break;
    case 48: ParseDefineFont2(indent); break;
    default: Out("%sUnknown Tag:0x%02x len:0x%02x\n", s, unsigned(type), unsigned(length)); break;
  }
  return true;
}

void CSwfDumper::ParseShape(const std::string& indent, bool withAlpha) {
  Out("%stagDefineShape \ttagid %-5u\n", indent.c_str(), unsigned(GetWord()));
  int32_t xMin, xMax, yMin, yMax;
  // The bounds are read to get past them and aren't printed.
  GetRect(xMin, xMax, yMin, yMax);
  // withAlpha decides whether a colour takes 4 bytes or 3; a wrong value would shift everything
  // read after the first colour.
  ParseStyles(indent, withAlpha);
  InitBits();
  // Widths in bits of the style indexes in the records below. They hold until a record with new
  // styles replaces them.
  m_fillBits = int(GetBits(4));
  m_lineBits = int(GetBits(4));
  ParseShapeRecords(indent, withAlpha);
}

void CSwfDumper::ParseStyles(const std::string& indent, bool withAlpha) {
  const char* s = indent.c_str();
  unsigned fills = GetByte();
  // 255 is an escape: the real count follows in 16 bits.
  if (fills == 255) fills = GetWord();
  Out("\tNumber of fill styles \t%u\n", fills);
  for (unsigned i = 0; i < fills; ++i) {
    const uint8_t type = GetByte();
    // The kinds are told apart by bit: 0x10 and 0x12 are gradients, 0x40 to 0x43 bitmaps, and 0x00
    // is a solid colour.
    if (type & 0x10) {
      // The matrix precedes the colours in the data but is listed after them, so it waits in a
      // local.
      const Matrix m = GetMatrix();
      const unsigned count = GetByte();
      Out("%s\tGradient Fill with %u colors\n", s, count);
      for (unsigned j = 0; j < count; ++j) {
        const int ratio = GetByte();
        const Colour c = GetColour(withAlpha);
        Out("%s\tcolor:%d: at:%d  RGBA:%08x\n", s, int(j), ratio, unsigned(c.Value()));
      }
      Out("%s\tGradient Matrix:\n", s);
      PrintMatrix(m, indent);
    } else if (type & 0x40) {
      Out("%s\tBitmap Fill: %04x\n", s, unsigned(GetWord()));
      PrintMatrix(GetMatrix(), indent);
    } else {
      Out("%s\tSolid Color Fill RGB_HEX %06x\n", s, unsigned(GetColour(withAlpha).Value()));
    }
  }
  unsigned lines = GetByte();
  if (lines == 255) lines = GetWord();
  Out("\tNumber of line styles \t%u\n", lines);
  for (unsigned i = 0; i < lines; ++i) {
    // In twips, so 20 prints as width 1.
    const uint16_t width = GetWord();
    const Colour c = GetColour(withAlpha);
    Out("\tLine style %-5u width %g color RGB_HEX %06x\n", i + 1, Pixels(width), unsigned(c.Value()));
  }
}

void CSwfDumper::ParseShapeRecords(const std::string& indent, bool withAlpha) {
  // The pen position in twips. Edges add to it, while a moveto sets it outright.
  int32_t x = 0, y = 0;
  for (;;) {
    // The first bit tells an edge (1) from a style change or the end (0). Records follow one
    // another without padding, so nothing in this loop may realign to a byte except the reading of
    // new styles. m_fillBits and m_lineBits must be set before the call.
    if (GetBits(1)) {
      // The width is stored less 2: bits 0011 mean deltas of 5 bits.
      const int n = int(GetBits(4)) + 2;
      if (GetBits(1)) {
        // A set bit means a general line with both deltas. Otherwise one more bit chooses vertical
        // (1) or horizontal (0), and a single delta follows.
        if (GetBits(1)) {
          x += GetSBits(n);
          y += GetSBits(n);
          Out("\tlineto: (%g,%g).\n", Pixels(x), Pixels(y));
        } else if (GetBits(1)) {
          y += GetSBits(n);
          Out("\tvlineto: (%g,%g).\n", Pixels(x), Pixels(y));
        } else {
          x += GetSBits(n);
          Out("\thlineto: (%g,%g).\n", Pixels(x), Pixels(y));
        }
      } else {
        // In a curve the control point is relative to the pen and the end point relative to the
        // control point. From (100,100), the deltas (20,0) and (20,20) lead to (120,100) and
        // (140,120), printed as (6,5) and (7,6).
        x += GetSBits(n);
        y += GetSBits(n);
        Out("\tcurveto: (%g,%g)", Pixels(x), Pixels(y));
        x += GetSBits(n);
        y += GetSBits(n);
        Out("(%g,%g)\n", Pixels(x), Pixels(y));
      }
      continue;
    }
    const uint32_t flags = GetBits(5);
    if (flags == 0) {
      Out("\tEnd of shape.\n\n");
      return;
    }
    // The flagged fields are stored in the order of these tests, lowest bit first, and carry no
    // marks of their own; testing in another order would misread the bits.
    if (flags & 1) {
      const int n = int(GetBits(5));
      x = GetSBits(n);
      y = GetSBits(n);
      Out("\n\tmoveto: (%g,%g)\n", Pixels(x), Pixels(y));
    }
    if (flags & 2) Out("\tFillStyle0: %d (%d bits)\n", int(GetBits(m_fillBits)), m_fillBits);
    if (flags & 4) Out("\tFillStyle1: %d (%d bits)\n", int(GetBits(m_fillBits)), m_fillBits);
    if (flags & 8) Out("\tLineStyle: %d\n", int(GetBits(m_lineBits)));
    if (flags & 16) {
      Out("\tFound more Style info\n");
      // New style tables start on a byte boundary, which the GetByte in ParseStyles sees to. The
      // index widths behind them replace the old ones for the remaining records.
      ParseStyles(indent, withAlpha);
      InitBits();
      m_fillBits = int(GetBits(4));
      m_lineBits = int(GetBits(4));
    }
  }
}

void CSwfDumper::ParsePlaceObject2(const std::string& indent) {
  const uint8_t flags = GetByte();
  const unsigned objDepth = GetWord();
  Out("%stagPlaceObject2 \tflags %-5u depth %-5u ", indent.c_str(), unsigned(flags), objDepth);
  if (flags & 1) Out("move ");
  if (flags & 2)
    Out("tag %-5u\n", unsigned(GetWord()));
  else
    Out("\n");
  // Without details the remaining fields stay unread and WalkTags moves past them.
  if (!m_details) return;
  // These fields have no marks besides the flags, so each has to be read when its flag is set, in
  // this order, or those after it shift.
  if (flags & 4) PrintMatrix(GetMatrix(), indent);
  // The transform has alpha terms here, unlike that of tagPlaceObject.
  if (flags & 8) PrintCxform(GetCxform(true), indent);
  if (flags & 16) Out("%sratio %u\n", kSix, unsigned(GetWord()));
  if (flags & 32) Out("%sinstance name %s\n", kSix, GetString().c_str());
  if (flags & 64) Out("%sclipDepth %i\n", kSix, int(GetWord()));
}

void CSwfDumper::ParseButtonRecords(const std::string& indent, bool withCxform) {
  for (;;) {
    const uint8_t flags = GetByte();
    // A zero byte in place of the flags closes the list and leaves m_filePos on what follows,
    // which for a DefineButton is its actions.
    if (flags == 0) return;
    const int id = GetWord();
    const int layer = GetWord();
    Out("%s\tParseButtonRecord: char:%d layer:%d ", indent.c_str(), id, layer);
    if (flags & 8) Out("HIT ");
    if (flags & 4) Out("DOWN ");
    if (flags & 2) Out("OVER ");
    if (flags & 1) Out("UP ");
    Out("\n");
    PrintMatrix(GetMatrix(), indent);
    // Read just to reach the next record. Those of DefineButton2 hold a transform, those of
    // DefineButton don't.
    if (withCxform) GetCxform(true);
  }
}

void CSwfDumper::ParseActions(const std::string& indent) {
  const char* s = indent.c_str();
  Out("%s", kSix);
  for (;;) {
    const uint8_t code = GetByte();
    Out("%saction code 0x%02x ", s, unsigned(code));
    if (code == 0) break;
    // Start of the next action; set for codes from 0x80 up, the ones with a length word and a
    // payload.
    size_t next = 0;
    if (code >= 0x80) {
      const unsigned length = GetWord();
      Out("has length %-5u ", length);
      // The length counts from behind the length word.
      next = m_filePos + length;
    }
    if (const char* name = ActionName(code)) {
      Out("%s", name);
    } else {
      switch (code) {
        case 0x81: Out("gotoFrame %5u\n", unsigned(GetWord())); break;
        case 0x83: {
          const std::string url = GetString();
          const std::string target = GetString();
          Out("getUrl %s target %s\n", url.c_str(), target.c_str());
          break;
        }
        case 0x8A: {
          const unsigned frame = GetWord();
          const unsigned skip = GetByte();
          Out("waitForFrame %-5u skipCount %-5u\n", frame, skip);
          break;
        }
        case 0x8B: Out("setTarget %s\n", GetString().c_str()); break;
        case 0x8C: Out("gotoLabel %s\n", GetString().c_str()); break;
        case 0x8D: Out("waitForFrameExpression skipCount %-5u\n", unsigned(GetByte())); break;
        case 0x96: {
          // Lists the first value of the push; further values in the same payload are passed over
          // by the Seek below.
          const uint8_t dataType = GetByte();
          if (dataType == 0) {
            Out("pushData (string): %s\n", GetString().c_str());
          } else if (dataType == 1) {
            const uint32_t bits = GetDWord();
            float value;
            // Copies the bit pattern, where a cast would convert the integer's value: 0x3F800000
            // prints as 1.0.
            std::memcpy(&value, &bits, sizeof value);
            Out("pushData (float): %08x %.1f\n", unsigned(bits), double(value));
          } else {
            Out("pushData invalid dataType: %02x\n", unsigned(dataType));
          }
          break;
        }
        case 0x99: Out("branchAlways offset: %-5u\n", unsigned(GetWord())); break;
        case 0x9A: {
          const uint8_t method = GetByte();
          Out(method == 1 ? "getUrl2 sendvars=GET\n" : method == 2 ? "getUrl2 sendvars=POST\n"
                                                                   : "getUrl2 sendvars=Don't send\n");
          break;
        }
        case 0x9D: Out("branchIfTrue offset: %-5u\n", unsigned(GetWord())); break;
        case 0x9E: Out("callFrame\n"); break;
        case 0x9F: {
          const uint8_t play = GetByte();
          if (play == 1)
            Out("gotoExpression and Play\n");
          else if (play == 0)
            Out("gotoExpression and Stop\n");
          else
            Out("gotoExpression invalid stopFlag: %d\n", int(play));
          break;
        }
        default: Out("UNKNOWN?\n"); break;
      }
    }
    // Goes by the stored length and not by what the case consumed, so unknown codes and partly
    // read payloads leave the list in step.
    if (code >= 0x80) Seek(next);
    Out("%s", kSix);
  }
  Out("\n");
}

void CSwfDumper::ParseDefineButton(const std::string& indent) {
  // The button's id is read past and not listed.
  GetWord();
  ParseButtonRecords(indent, false);
  ParseActions(indent);
}

void CSwfDumper::ParseDefineButton2(const std::string& indent) {
  const char* s = indent.c_str();
  Out("%stagDefineButton2 \ttagid %-5u\n", s, unsigned(GetWord()));
  GetByte();
  // The offset counts from its own field, so the position is noted before the word is read.
  const size_t offsetField = m_filePos;
  const unsigned offset = GetWord();
  ParseButtonRecords(indent, true);
  // An offset of 0 means that there are no actions. Otherwise a chain of blocks follows, each
  // starting with a size that counts from the size word itself, and a size of 0 marks the last
  // block. Other sizes move the position forward, so the chain can't loop back.
  if (offset != 0) {
    Seek(offsetField + offset);
    for (;;) {
      const size_t block = m_filePos;
      const unsigned size = GetWord();
      Out("%sCondition: %04x\n", s, unsigned(GetWord()));
      ParseActions(indent);
      if (size == 0) break;
      Seek(block + size);
    }
  }
  Out("\n");
}

void CSwfDumper::ParseDefineFont(const std::string& indent) {
  const char* s = indent.c_str();
  const unsigned id = GetWord();
  Out("%stagDefineFont \t\tFont ID %-5u\n", s, id);
  const size_t table = m_filePos;
  const unsigned first = GetWord();
  // The glyph data starts right behind the table of 16-bit offsets, so the first offset is also
  // the table's length in bytes: 20 means 10 glyphs.
  const int glyphs = int(first / 2);
  if (id < 256) m_glyphCounts[id] = glyphs;  // larger ids have no place in the table
  Out("%s\tnumber of glyphs: %d\n", s, glyphs);
  std::vector<unsigned> offsets;
  // The first entry has been read already. The whole table is collected before the first Seek
  // leaves it.
  if (glyphs > 0) offsets.push_back(first);
  for (int i = 1; i < glyphs; ++i) offsets.push_back(GetWord());
  for (unsigned offset : offsets) {
    // Offsets count from the start of the table, and each glyph brings its own index widths ahead
    // of its records.
    Seek(table + offset);
    m_fillBits = int(GetBits(4));
    m_lineBits = int(GetBits(4));
    ParseShapeRecords(indent, false);
  }
}

void CSwfDumper::ParseDefineFontInfo(const std::string& indent) {
  const char* s = indent.c_str();
  const unsigned id = GetWord();
  Out("%stagDefineFontInfo \tFont ID %-5u\n", s, id);
  const size_t nameLength = GetByte();
  const std::string name = GetBytes(nameLength);
  Out("%s\tFontName: '%s'\n", s, name.c_str());
  const uint8_t flags = GetByte();
  Out("%s\t", s);
  // The tag holds no glyph count, so this relies on ParseDefineFont having noted one for the same
  // id earlier in the walk. For ids from 256 up no codes are listed.
  const int glyphs = id < 256 ? m_glyphCounts[id] : 0;
  for (int i = 0; i < glyphs; ++i) {
    const int code = (flags & 1) ? GetWord() : GetByte();
    Out("[%d,'%c'] ", code, code);
  }
  Out("\n\n");
}

void CSwfDumper::ParseDefineFont2(const std::string& indent) {
  const char* s = indent.c_str();
  const unsigned id = GetWord();
  const unsigned flags = GetWord();  // flags byte, then the language byte
  const uint8_t fontFlags = uint8_t(flags & 0xff);
  const size_t nameLength = GetByte();
  // The name isn't printed but has to be read past to reach the glyph count.
  GetBytes(nameLength);
  const int glyphs = GetWord();
  Out("%stagDefineFont2 \ttagid %-5u flags:%04x nGlyphs:%d\n", s, id, flags, glyphs);
  const bool wide = (fontFlags & 8) != 0;
  const size_t table = m_filePos;
  std::vector<size_t> offsets;
  // Offsets take 32 bits in the wide form and 16 otherwise, and the code table's offset behind
  // them has the same size.
  for (int i = 0; i < glyphs; ++i) offsets.push_back(wide ? GetDWord() : GetWord());
  const size_t codeOffset = wide ? GetDWord() : GetWord();
  for (int i = 0; i < glyphs; ++i) {
    Out("\n\t%s>>> Glyph:%d", s, i);
    Seek(table + offsets[size_t(i)]);
    m_fillBits = int(GetBits(4));
    m_lineBits = int(GetBits(4));
    ParseShapeRecords(indent, false);
  }
  // After the last glyph the position should be the start of the code table. m_filePos already
  // stands behind a partly used byte, so no padding has to be added. On a mismatch the fields
  // after the glyphs aren't listed.
  if (m_filePos != table + codeOffset) {
    Out("Bad CodeOffset\n");
    return;
  }
  Out("\n%sCodeTable:\n%s", s, s);
  const bool wideCodes = (fontFlags & 4) != 0;
  for (int i = 0; i < glyphs; ++i) {
    if (wideCodes)
      Out("%02x:[%04x] ", unsigned(i), unsigned(GetWord()));
    else
      Out("%02x:[%c] ", unsigned(i), int(GetByte()));
    if ((i + 1) % 8 == 0) Out("\n%s", s);
  }
  Out("\n");
  if (fontFlags & 0x80) {
    // The cast restores the sign: 0xFFFE becomes -2.
    const int ascent = int16_t(GetWord());
    const int descent = int16_t(GetWord());
    const int leading = int16_t(GetWord());
    Out("\n%sHasLayout: iAscent:%d iDescent:%d iLeading:%d\n", s, ascent, descent, leading);
    // The advances, and then the bounds, are read past, one per glyph, to reach the kerning pairs.
    for (int i = 0; i < glyphs; ++i) GetWord();
    for (int i = 0; i < glyphs; ++i) {
      int32_t a, b, c, d;
      GetRect(a, b, c, d);
    }
    const int pairs = GetWord();
    Out("\n%sKerning Pair Count:%d\n", s, pairs);
    for (int i = 0; i < pairs; ++i) {
      // Kerning codes are as wide as those in the code table.
      const int left = wideCodes ? GetWord() : GetByte();
      const int right = wideCodes ? GetWord() : GetByte();
      const int adjust = int16_t(GetWord());
      Out("%sKerningPair:%-4d %c <--> %c : %d\n", s, i, left, right, adjust);
    }
  }
  // Equal numbers here show that the tag was read exactly to its end.
  Out("m_tagEnd:%08x m_filePos:%08x\n", unsigned(m_tagEnd), unsigned(m_filePos));
}

void CSwfDumper::ParseDefineText(const std::string& indent) {
  const char* s = indent.c_str();
  Out("%stagDefineText \t\ttagid %-5u\n", s, unsigned(GetWord()));
  int32_t xMin, xMax, yMin, yMax;
  GetRect(xMin, xMax, yMin, yMax);
  Out("\t%s(%g, %g)[%g x %g]\n", s, Pixels(xMin), Pixels(yMin), Pixels(xMax - xMin), Pixels(yMax - yMin));
  PrintMatrix(GetMatrix(), indent);
  // These two widths hold for the glyph entries of the whole tag.
  const int glyphBits = GetByte();
  const int advanceBits = GetByte();
  Out("%s\tnGlyphBits:%d nAdvanceBits:%d\n", s, glyphBits, advanceBits);
  for (;;) {
    const uint8_t flags = GetByte();
    // The first byte of a record is 0 for the end, has 0x80 set for a style change, and otherwise
    // is itself the number of glyphs, 1 to 127.
    if (flags == 0) break;
    Out("\n%s\tflags: 0x%02x\n", s, unsigned(flags));
    if (flags & 0x80) {
      if (flags & 8) Out("%s\tfontId: %d\n", s, int(GetWord()));
      if (flags & 4) {
        const Colour c = GetColour(false);
        Out("%s\tfontColour: (%d,%d,%d)\n", s, int(c.r), int(c.g), int(c.b));
      }
      if (flags & 1) Out("%s\tX-offset: %d\n", s, int(int16_t(GetWord())));
      if (flags & 2) Out("%s\tY-offset: %d\n", s, int(int16_t(GetWord())));
      // Flag 8 covers two fields, the font id at the front and the height at the back, with the
      // colour and the offsets between them.
      if (flags & 8) Out("%s\tFont Height: %d\n", s, int(GetWord()));
    } else {
      Out("%s\tnumber of glyphs: %d\n", s, int(flags));
      Out("%s\t", s);
      for (int i = 0; i < flags; ++i) {
        // Entries are packed without padding. Index and advance are read in separate statements to
        // keep their order, and the GetByte for the next record drops the bits left over.
        const int index = int(GetBits(glyphBits));
        const int advance = GetSBits(advanceBits);
        Out("[%d,%d] ", index, advance);
      }
      Out("\n");
    }
  }
  Out("\n");
}

void CSwfDumper::ParseDefineEditText(const std::string& indent) {
  const unsigned id = GetWord();
  int32_t xMin, xMax, yMin, yMax;
  GetRect(xMin, xMax, yMin, yMax);
  const uint8_t first = GetByte();
  const uint8_t second = GetByte();
  Out("%stagDefineEditText: tagid %d flags:%04x ", indent.c_str(), int(id), unsigned(first | (second << 8)));
  if (first & 1) {
    const int font = GetWord();
    const int height = GetWord();
    Out("FontId:%d FontHeight:%d ", font, height);
  }
  // The tests follow the order of the data and not that of the flag values: flag 4 comes before
  // flag 2. Its four bytes are read past to reach the length.
  if (first & 4) GetBytes(4);
  if (first & 2) Out("length:%d ", int(GetWord()));
  if (second & 0x20) GetBytes(9);
  // The variable name has no flag; even an empty one has its terminator stored and must be read.
  Out("variable:%s ", GetString().c_str());
  if (first & 0x80) Out("text:%s ", GetString().c_str());
  Out("\n");
}

void CSwfDumper::ParseMorphShape(const std::string& indent) {
  Out("%stagDefineMorphShape: tagid:%d\n", indent.c_str(), int(GetWord()));
  int32_t a, b, c, d;
  GetRect(a, b, c, d);
  GetRect(a, b, c, d);
  const uint32_t offset = GetDWord();
  // The offset counts from behind its own field and leads to the edges of the end shape.
  const size_t endEdges = m_filePos + offset;
  unsigned fills = GetByte();
  if (fills == 255) fills = GetWord();
  // The styles are read for their length alone. Their entries hold a start and an end value, hence
  // the paired calls, and the colours have alpha throughout.
  for (unsigned i = 0; i < fills; ++i) {
    const uint8_t type = GetByte();
    if (type & 0x10) {
      GetMatrix();
      GetMatrix();
      const unsigned count = GetByte();
      for (unsigned j = 0; j < count; ++j) {
        GetByte();
        GetColour(true);
        GetByte();
        GetColour(true);
      }
    } else if (type & 0x40) {
      GetWord();
      GetMatrix();
      GetMatrix();
    } else {
      GetColour(true);
      GetColour(true);
    }
  }
  unsigned lines = GetByte();
  if (lines == 255) lines = GetWord();
  for (unsigned i = 0; i < lines; ++i) {
    GetWord();
    GetWord();
    GetColour(true);
    GetColour(true);
  }
  InitBits();
  m_fillBits = int(GetBits(4));
  m_lineBits = int(GetBits(4));
  Out("\n\t--- StartShape ---");
  ParseShapeRecords(indent, true);
  // The start shape's records must stop exactly where the offset points; otherwise the end shape
  // isn't listed.
  if (m_filePos != endEdges) {
    Out("Bad offset to end shape\n");
    return;
  }
  InitBits();
  // The end shape has index widths of its own.
  m_fillBits = int(GetBits(4));
  m_lineBits = int(GetBits(4));
  Out("\t--- EndShape ---");
  ParseShapeRecords(indent, true);
}

void CSwfDumper::ParseLossless(const std::string& indent, bool withAlpha) {
  const char* s = indent.c_str();
  Out("%stagDefineBitsLossless tagid %-5u\n", s, unsigned(GetWord()));
  const unsigned format = GetByte();
  const unsigned width = GetWord();
  const unsigned height = GetWord();
  int tableSize = 0;
  // The size is stored less 1, so 255 stands for 256 entries.
  if (format <= 3) tableSize = GetByte() + 1;
  Out("%sformat %-3u width %-5u height %-5u tableSize %d\n", s, format, width, height, format <= 3 ? tableSize : 0);
  // Start of the zlib data. Inflating works on m_data and leaves m_filePos alone; the raw bytes
  // are printed from here afterwards.
  const size_t dataStart = m_filePos;
  if (m_details) {
    static const int kDepths[] = {1, 2, 4, 8, 16, 32};
    // Bits per pixel by format: 3 has 8-bit indexes into a colour table, 4 has 16 bits and 5 has
    // 32. The test keeps larger format values from indexing past the array.
    const int depth = format < 6 ? kDepths[format] : 32;
    const size_t end = std::min(m_tagEnd, m_data.size());
    Inflater inflater(m_data.data() + dataStart, end - dataStart);
    std::vector<uint8_t> table;
    const size_t entry = withAlpha ? 4 : 3;
    if (format == 3) {
      // The colour table stands at the front of the same stream as the pixels, so it has to be
      // read before them.
      if (!inflater.Read(size_t(tableSize) * entry, table)) {
        Out("Zlib cmap error : %s\n", inflater.Message().c_str());
        return;
      }
      Out("\n");
      for (int i = 0; i < tableSize; ++i) {
        const uint8_t* e = &table[size_t(i) * entry];
        Out("%02x%02x%02x ", e[0], e[1], e[2]);
        if ((i + 1) % 8 == 0) Out("\n");
      }
    }
    // The row's bits in whole bytes, which formats 3 and 4 pad to a multiple of 4: five pixels of
    // format 3 take 5 bytes and become 8, and three of format 4 take 6 and become 8.
    size_t rowBytes = (size_t(width) * size_t(depth) + 7) / 8;
    if (format == 3 || format == 4) rowBytes = (rowBytes + 3) & ~size_t(3);
    std::vector<uint8_t> pixels;
    // The declared size bounds the inflated data; the buffer grows only with what the stream gives.
    if (!inflater.Read(rowBytes * height, pixels)) {
      Out("Zlib data error : %s\n", inflater.Message().c_str());
      return;
    }
    Out("\n");
    for (unsigned y = 0; y < height; ++y) {
      // A picture of width 0 has empty rows and no pixel data at all.
      const uint8_t* row = pixels.data() + size_t(y) * rowBytes;
      for (unsigned x = 0; x < width; ++x) {
        // Formats without a branch below print zeros for their pixels.
        unsigned r = 0, g = 0, b = 0, a = 0;
        if (format == 3) {
          const unsigned index = row[x];
          // An index past the colour table also leaves zeros.
          if (index < unsigned(tableSize)) {
            const uint8_t* e = &table[index * entry];
            r = e[0];
            g = e[1];
            b = e[2];
            a = withAlpha ? e[3] : 0;
          }
        } else if (format == 4) {
          // Big-endian, with five bits per channel and the top bit unused: bytes 7C 00 give r 31,
          // g 0 and b 0. The values are printed as 0 to 31, without scaling.
          const unsigned pix = unsigned(row[x * 2] << 8) | row[x * 2 + 1];
          r = (pix >> 10) & 0x1f;
          g = (pix >> 5) & 0x1f;
          b = pix & 0x1f;
        } else if (format == 5) {
          // Alpha is stored first but printed last.
          a = row[x * 4];
          r = row[x * 4 + 1];
          g = row[x * 4 + 2];
          b = row[x * 4 + 3];
        }
        Out("%02X%02X%02X%02X ", r, g, b, a);
      }
      Out("\n");
    }
  }
  Out("\n");
  Seek(dataStart);
  PrintImageBytes(indent);
}

void CSwfDumper::ParseSoundInfo(const std::string& indent, bool button) {
  const char* s = indent.c_str();
  // The fields follow in the order of the flag bits. The button argument changes the layout of the
  // text, not what is read.
  const uint8_t flags = GetByte();
  Out("%s", kSix);
  Out(button ? "%ssound code %u" : "%scode %-3u", s, unsigned(flags));
  if (flags & 1) Out(button ? " inpoint %u" : " inpoint %u ", unsigned(GetDWord()));
  if (flags & 2) Out(button ? " outpoint %u" : " oupoint %u", unsigned(GetDWord()));
  if (flags & 4) Out(" loops %u", unsigned(GetWord()));
  Out("\n");
  if (flags & 8) {
    // An envelope point takes 8 bytes: a 32-bit position and a 16-bit level for either channel.
    const unsigned points = GetByte();
    for (unsigned i = 0; i < points; ++i) {
      Out("\n");
      Out("%s", kSix);
      Out("%smark44 %u", s, unsigned(GetDWord()));
      Out(" left chanel %u", unsigned(GetWord()));
      Out(" right chanel %u", unsigned(GetWord()));
      Out("\n");
    }
  }
}

void CSwfDumper::ParseButtonSound(const std::string& indent) {
  const char* s = indent.c_str();
  Out("%stagDefineButtonSound \ttagid %-5u\n", s, unsigned(GetWord()));
  static const char* kStates[] = {"%supState \ttagid %-5u\n", "%soverState \ttagid %-5u\n",
                                  "%sdownState \ttagid %-5u\n"};
  for (const char* state : kStates) {
    const unsigned id = GetWord();
    Out("%s", kSix);
    Out(state, s, id);
    // An id of 0 stands for no sound, and then no sound info is stored for the state, so nothing
    // may be read for it.
    if (id != 0) ParseSoundInfo(indent, true);
  }
}

void CSwfDumper::ParseDefineSound(const std::string& indent) {
  GetWord();
  Out("%stagDefineSound: ", indent.c_str());
  // Four fields fill one byte: 0x2F is 0010 11 1 1, which means MP3, 44 kHz, 16-bit and stereo.
  // The sample count thus starts on the next byte.
  const int compression = int(GetBits(4));
  const int rate = int(GetBits(2));
  const bool wide = GetBits(1) != 0;
  const bool stereo = GetBits(1) != 0;
  const uint32_t samples = GetDWord();
  Out("%s %skHz %s-bit %s NumberOfSamples:%d (%08x)\n", CompressionName(compression), RateName(rate), wide ? "16" : "8",
      stereo ? "stereo" : "mono", int(samples), unsigned(samples));
}

void CSwfDumper::ParseStreamHead(const std::string& indent, bool second) {
  GetByte();
  // Kept in members because stream blocks don't repeat the format: ParseStreamBlock relies on the
  // head tag having been listed before them.
  m_streamCompression = int(GetBits(4));
  m_streamRate = int(GetBits(2));
  m_streamSize = int(GetBits(1));
  m_streamStereo = int(GetBits(1));
  m_streamSamples = GetWord();
  Out("%stagSoundStreamHead%s: %s %skHz %s-bit %s AverageSamplesPerFrame:%d\n", indent.c_str(), second ? "2" : "",
      CompressionName(m_streamCompression), RateName(m_streamRate), m_streamSize ? "16" : "8",
      m_streamStereo ? "stereo" : "mono", m_streamSamples);
}

void CSwfDumper::ParseStreamBlock(const std::string& indent) {
  const char* s = indent.c_str();
  Out("%stagSoundStreamBlock: ", s);
  switch (m_streamCompression) {
    case 0: Out("%s  uncompressed samples\n", s); break;
    case 1: {
      // Stored less 2: the values 0 to 3 give code sizes of 2 to 5 bits.
      const int codeSize = int(GetBits(2)) + 2;
      Out("%d-bit ADPCM %d-bit %s ", codeSize, m_streamSize ? 16 : 8, m_streamStereo ? "stereo" : "mono");
      Out("\n");
      break;
    }
    case 2: {
      const int samples = GetWord();
      // Signed, so 0xFFFF reads as -1.
      const int delay = int16_t(GetWord());
      Out("%s  MP3: SamplesPerFrame:%d Delay:%d\n", s, samples, delay);
      ParseMp3Frames(indent);
      break;
    }
    default: Out("\n"); break;
  }
}

void CSwfDumper::ParseMp3Frames(const std::string& indent) {
  // Bit rates in kbit/s, the first row for MPEG 1 Layer III and the second for MPEG 2 and 2.5. The
  // zeros at both ends stand for indexes without a usable rate.
  static const int kBitrates[2][16] = {
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  static const int kRates[] = {44100, 48000, 32000, 0};
  for (int frame = 0; m_filePos < m_tagEnd; ++frame) {
    const std::string head = GetBytes(4);
    // The cast to unsigned bytes keeps values from 0x80 up from turning negative in the shifts and
    // comparisons below.
    const uint8_t* h = reinterpret_cast<const uint8_t*>(head.data());
    // 3 stands for MPEG 1, 2 for MPEG 2, 0 for MPEG 2.5, and 1 is reserved. In the layer bits, 1
    // stands for Layer III.
    const int versionBits = (h[1] >> 3) & 3;
    const int layerBits = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const bool sync = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
    // A header that fails here gives no frame size, so the next frame can't be found and the list
    // ends. Testing one row of bit rates is enough, as both have their zeros at the same indexes.
    // Rate index 3 would lead to a division by zero.
    if (!sync || versionBits == 1 || layerBits != 1 || rateIndex == 3 || kBitrates[0][bitrateIndex] == 0) {
      Out("\t\tBAD MP3 FRAME HEADER\n");
      break;
    }
    const bool v1 = versionBits == 3;
    const char* version = v1 ? "1" : versionBits == 2 ? "2" : "2.5";
    // The table holds the MPEG 1 rates. MPEG 2 halves them and 2.5 quarters them, so 44100 becomes
    // 22050 or 11025.
    const int rate = kRates[rateIndex] / (v1 ? 1 : versionBits == 2 ? 2 : 4);
    const int bitrate = kBitrates[v1 ? 0 : 1][bitrateIndex] * 1000;
    const bool stereo = (h[3] >> 6) != 3;
    // Frame length less the 4 header bytes already read. Header FF FB 90 00 means 128000 bit/s at
    // 44100 Hz: 144 * 128000 / 44100 is 417, and without padding 413 bytes remain to be skipped.
    // The padding bit adds one.
    const int size = (v1 ? 144 : 72) * bitrate / rate + ((h[2] >> 1) & 1) - 4;
    const int decoded = (v1 ? 1152 : 576) * (stereo ? 2 : 1);
    Out("%s  Frame%d: MPEG%s Layer%d %dHz %s %dbps size:Encoded:%d Decoded:%d\n", indent.c_str(), frame, version, 3, rate,
        stereo ? "stereo" : "mono", bitrate, size, decoded);
    Seek(m_filePos + size_t(std::max(size, 0)));
  }
  Out("\n");
}

int DumpSwfFile(const std::string& path) {
  namespace fs = std::filesystem;
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot counts as the start of an extension only in the last part of the path: clips.v2/logo has
  // none and isn't dumped, while clips/logo.swf leads to clips/logo.dmp.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  const std::string dumpPath = path.substr(0, dot + 1) + "dmp";
  // The listing is written under a temporary name and renamed at the end, so a half-written one
  // doesn't appear as the .dmp file.
  const std::string partPath = dumpPath + ".part";
  FILE* out = std::fopen(partPath.c_str(), "wb");
  if (out == nullptr) return 0;
  {
    CSwfDumper dumper(out);
    // Without these two the parsers leave out matrices, pixels and raw image bytes.
    dumper.m_details = true;
    dumper.m_imageBytes = true;
    // The result is left aside: a movie that can't be read still yields a .dmp file, with the
    // ERROR line in it.
    dumper.DumpFile(path);
  }
  // A failed flush keeps the file from being renamed.
  const bool written = std::fflush(out) == 0;
  std::fclose(out);
  std::error_code error;
  if (written) fs::rename(partPath, dumpPath, error);
  // Removes the temporary file when it didn't become the dump. Passing an error_code makes these
  // calls report a failure there instead of throwing.
  if (!written || error) fs::remove(partPath, error);
  return 0;
}

}  // namespace kesto
