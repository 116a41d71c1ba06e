// The listing of SWF files, from movies of a few dozen bytes built here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/SwfDump.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Formats as printf does into 512 bytes, terminator included; longer text is cut, so expected
// listings are put together from short pieces.
std::string F(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Bit fields, most significant bit first, padded to a byte.
class Bits {
public:
  // Appends the low n bits of value, highest first: Put(14, 5) adds 01110. A byte moves to the
  // output as soon as its eighth bit arrives, so fields may straddle bytes.
  Bits& Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      m_acc = uint8_t((m_acc << 1) | ((value >> i) & 1));
      if (++m_used == 8) Flush();
    }
    return *this;
  }
  // Shifts a part-filled byte left so that its bits sit at the top and zeros fill the rest. With 7
  // bits used the shift is 1; on a byte boundary nothing is added.
  Bytes Done() {
    if (m_used) {
      m_acc = uint8_t(m_acc << (8 - m_used));
      Flush();
    }
    return m_out;
  }

private:
  void Flush() {
    m_out.push_back(m_acc);
    m_acc = 0;
    m_used = 0;
  }
  Bytes m_out;
  uint8_t m_acc = 0;
  int m_used = 0;
};

void Add(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
// Numbers outside bit fields are little-endian in SWF, so the low byte goes first; bits above the
// sixteenth are dropped.
void Word(Bytes& to, unsigned v) { Add(to, {uint8_t(v), uint8_t(v >> 8)}); }
void DWord(Bytes& to, uint32_t v) { Add(to, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
void Str(Bytes& to, const std::string& s) {
  to.insert(to.end(), s.begin(), s.end());
  to.push_back(0);
}

// Builds the record header, with the type in the upper ten bits and the length in the lower six.
// Tag 9 with three bytes gives 9 * 64 + 3 = 0x0243, stored as 43 02. A length field of 63 means
// that a 32-bit length follows, so bodies of 63 bytes or more need that form, and longForm forces
// it on a short one.
Bytes Tag(unsigned type, const Bytes& body, bool longForm = false) {
  Bytes t;
  if (longForm || body.size() >= 63) {
    Word(t, type << 6 | 63);
    DWord(t, uint32_t(body.size()));
  } else {
    Word(t, type << 6 | unsigned(body.size()));
  }
  Add(t, body);
  return t;
}

// An identity matrix: no scale, no rotate, translate of 0 bits.
Bytes IdentityMatrix() { return Bits().Put(0, 1).Put(0, 1).Put(0, 5).Done(); }

// A 400 x 300 movie at 12 frames a second whose first tag starts at 0x14.
Bytes Movie(const Bytes& tags, int declaredExtra = 0) {
  Bytes m = {'F', 'W', 'S', 4, 0, 0, 0, 0};
  // The frame rectangle is a 5-bit field width and four 14-bit fields in twips, twenty to a pixel:
  // 8000 / 20 = 400 and 6000 / 20 = 300. Its 61 bits pad to 8 bytes, so the header takes 8 + 8 + 2
  // + 2 = 20 bytes, which is the 0x14 the tests count from.
  Add(m, Bits().Put(14, 5).Put(0, 14).Put(8000, 14).Put(0, 14).Put(6000, 14).Done());
  // The rate is 8.8 fixed point, so 12 sits in the high byte.
  Word(m, 12 << 8);
  Word(m, 1);
  Add(m, tags);
  // The size can be set only once the tags are in. A nonzero declaredExtra makes the header
  // disagree with the real length.
  const uint32_t size = uint32_t(int(m.size()) + declaredExtra);
  for (int i = 0; i < 4; ++i) m[size_t(4 + i)] = uint8_t(size >> (8 * i));
  return m;
}

// The listing expected for the header of Movie(), up to and including the marker of frame 0. The
// size is the one the header declares.
std::string Head(uint32_t size) {
  return "----- Reading the file header -----\nFWS\nFile version \t4\n" + F("File size \t%u\n", size) +
         "Movie width \t400\nMovie height \t300\nFrame rate \t12\nFrame count \t1\n"
         "\n----- Reading movie details -----\n" +
         F("\n%s<----- dumping frame %d file offset 0x%04x ----->\n", "", 0, 0x14);
}
// Closes a listing that ran to its end; the refused files are checked for its absence.
const std::string kFinished = "\n***** Finished Dumping SWF File Information *****\n";

class SwfDumpTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a string it may change. Each test
    // gets a directory of its own, which lets the tests count the files in it.
    std::string pattern = (fs::temp_directory_path() / "swfdump-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Writes the movie, lists it and gives the listing.
  std::string Dump(const Bytes& movie, const std::string& name = "movie.swf") {
    const fs::path swf = m_dir / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before DumpSwfFile opens it.
    std::ofstream(swf, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    // The result is 0 for refused movies too, since their cases also come through here; errors are
    // told by the text alone.
    EXPECT_EQ(DumpSwfFile(swf.string()), 0);
    return Read(fs::path(swf).replace_extension(".dmp"));
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path m_dir;
};

TEST_F(SwfDumpTest, HeaderFramesAndTheListingFileBesideTheMovie) {
  // An empty show-frame tag is just its 2-byte header, so the next frame starts at 0x14 + 2 =
  // 0x16.
  Bytes tags = Tag(1, {});
  Add(tags, Tag(9, {0x12, 0x34, 0x56}));
  Add(tags, Tag(0, {}));
  const Bytes movie = Movie(tags);
  const std::string text = Dump(movie);
  EXPECT_EQ(text, Head(uint32_t(movie.size())) + "tagShowFrame\n" +
                      F("\n<----- dumping frame 1 file offset 0x%04x ----->\n", 0x16) +
                      "tagSetBackgroundColor \tRGB_HEX 123456\n" + "tagEnd\n" + kFinished);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"movie.dmp", "movie.swf"}));  // no temporary left behind
}

TEST_F(SwfDumpTest, APathWithoutAnExtensionWritesNothing) {
  const fs::path bare = m_dir / "movie";
  std::ofstream(bare, std::ios::binary) << "FWS";
  EXPECT_EQ(DumpSwfFile(bare.string()), 0);
  // The one entry is the input file itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(SwfDumpTest, NestedSpritesAreIndentedAndCountTheirOwnFrames) {
  Bytes inner = {7, 0, 1, 0};  // id 7, one frame
  Add(inner, Tag(1, {}));
  Add(inner, Tag(0, {}));
  Bytes outer = {5, 0, 2, 0};
  Add(outer, Tag(39, inner));
  Add(outer, Tag(1, {}));
  Add(outer, Tag(0, {}));
  Bytes tags = Tag(39, outer, true);  // the long length form
  Add(tags, Tag(24, {}));
  Add(tags, Tag(0, {}));
  const Bytes movie = Movie(tags);
  const std::string text = Dump(movie);
  // Offsets are positions in the whole file, not in the sprite. The inner tag starts at 20 + 6 + 4
  // = 30. Its header, its id and count, and its show-frame tag add 2 + 4 + 2, giving 38 (0x26).
  // The inner end tag and the outer show-frame tag add 4 more, giving 42 (0x2A).
  const size_t innerStart = 0x14 + 6 + 4;  // outer header (long form), outer id and frame count
  const size_t innerFrameEnd = innerStart + 2 + 4 + 2;
  const size_t outerFrameEnd = innerFrameEnd + 2 + 2;
  EXPECT_EQ(text, Head(uint32_t(movie.size())) + "\ttagDefineSprite \ttagid 5     \tframe count 2    \n" +
                      "\t\ttagDefineSprite \ttagid 7     \tframe count 1    \n" + "\t\ttagShowFrame\n" +
                      F("\n\t\t<----- dumping frame 1 file offset 0x%04x ----->\n", unsigned(innerFrameEnd)) +
                      "\t\ttagEnd\n" + "\ttagShowFrame\n" +
                      F("\n\t<----- dumping frame 1 file offset 0x%04x ----->\n", unsigned(outerFrameEnd)) +
                      "\ttagEnd\n" + "tagProtect\n" + "tagEnd\n" + kFinished);
}

TEST_F(SwfDumpTest, SpritesNestedPastTheIndentLimitAreNamedButNotWalked) {
  Bytes sprite = Tag(24, {});
  Add(sprite, Tag(0, {}));
  // Wraps from the inside out, so id 39 is the outermost sprite and the protect tag lies in the
  // innermost. The bodies grow by 8 bytes a level from 10, so at level 7 the body has 66 bytes and
  // Tag() changes to the long form by itself.
  for (int level = 0; level < 40; ++level) {
    Bytes body = {uint8_t(level), 0, 1, 0};
    Add(body, sprite);
    Add(body, Tag(0, {}));
    sprite = Tag(39, body);
  }
  Add(sprite, Tag(0, {}));
  const std::string text = Dump(Movie(sprite));
  const std::string limit(32, '\t');
  EXPECT_NE(text.find(limit + "ERROR: sprite nested deeper than 32 levels is not listed\n"), std::string::npos);
  // The protect tag lies 40 sprites down, so its name would appear only if the walk went past the
  // limit.
  EXPECT_EQ(text.find("tagProtect"), std::string::npos);
  // Too deep a sprite is reported but does not stop the dump, unlike the errors in the refused
  // files.
  EXPECT_EQ(text.substr(text.size() - kFinished.size()), kFinished);
}

TEST_F(SwfDumpTest, PlaceObject2ListsTheNameBeforeTheClipDepth) {
  // Each flag announces one field: 0x02 the character, 0x04 the matrix, 0x20 the name and 0x40 the
  // clip depth. Together they make 0x66, listed in decimal as 102. The depth has no flag and is
  // there in any case.
  Bytes body = {0x02 | 0x04 | 0x20 | 0x40};
  Word(body, 3);   // depth
  Word(body, 9);   // character
  Add(body, IdentityMatrix());
  Str(body, "clip1");
  Word(body, 4);  // clip depth
  Bytes tags = Tag(26, body);
  Add(tags, Tag(0, {}));
  const std::string text = Dump(Movie(tags));
  const std::string expected = "tagPlaceObject2 \tflags 102   depth 3     tag 9    \n" +
                               F("%s\t[%5.3f   %5.3f]\n", "", 1.0, 0.0) + F("%s\t[%5.3f   %5.3f]\n", "", 0.0, 1.0) +
                               F("%s\t[%5.3f   %5.3f]\n", "", 0.0, 0.0) + "      instance name clip1\n" +
                               "      clipDepth 4\n" + "tagEnd\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(SwfDumpTest, AColourMappedLosslessBitmapIsInflatedRowByRow) {
  // Three pixels a row take four bytes; two rows.
  const Bytes raw = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 1, 0, 2, 0xEE, 1, 1, 0, 0xEE};
  // compressBound gives the room zlib may need and compress reports what it used. The trim matters
  // because the listing prints every packed byte, and unused ones would be taken for image data.
  Bytes packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), raw.size()), Z_OK);
  packed.resize(packedSize);
  Bytes body;
  Word(body, 11);
  body.push_back(3);
  Word(body, 3);
  Word(body, 2);
  // The field holds the number of colours less one.
  body.push_back(1);  // two colours
  Add(body, packed);
  Bytes tags = Tag(20, body);
  Add(tags, Tag(0, {}));
  const std::string text = Dump(Movie(tags));
  // Index 1 gives 405060 and index 0 gives 102030, while index 2 lies past the two-entry table and
  // is listed as zeros. The 0xEE bytes pad each row to four and must not show up as pixels.
  std::string expected = "tagDefineBitsLossless tagid 11   \nformat 3   width 3     height 2     tableSize 2\n"
                         "\n102030 405060 \n"
                         "40506000 10203000 00000000 \n"
                         "40506000 40506000 10203000 \n\n";
  expected += "      ----- dumping image details -----";
  // The packed bytes are listed sixteen to a line, with the line break before bytes 0, 16, 32 and
  // so on.
  for (size_t i = 0; i < packed.size(); ++i) expected += (i % 16 == 0 ? "\n      " : "") + F("%02x ", packed[i]);
  expected += "\ntagEnd\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(SwfDumpTest, AnMp3StreamListsItsFrameHeaders) {
  Bytes head = {0};
  head.push_back(0x2A);  // MP3, 22 kHz, 16-bit, mono
  Word(head, 576);
  Bytes block;
  Word(block, 576);
  Word(block, 0);
  // MPEG 2 Layer III, 32 kbps, 22050 Hz, no padding, mono: 72 * 32000 / 22050 = 104 bytes.
  Add(block, {0xFF, 0xF3, 0x40, 0xC0});
  // The 4 header bytes and these 100 make up the 104-byte frame; the listing gives the size
  // without the header.
  block.resize(block.size() + 100, 0);
  // These bytes lack the sync bits of a frame header. The reader meets them only if it steps over
  // the first frame by exactly its length.
  Add(block, {0x12, 0x34, 0x56, 0x78});
  Bytes tags = Tag(18, head);
  Add(tags, Tag(19, block));
  Add(tags, Tag(0, {}));
  const std::string text = Dump(Movie(tags));
  const std::string expected = "tagSoundStreamHead: MP3 22kHz 16-bit mono AverageSamplesPerFrame:576\n"
                               "tagSoundStreamBlock:   MP3: SamplesPerFrame:576 Delay:0\n"
                               "  Frame0: MPEG2 Layer3 22050Hz mono 32000bps size:Encoded:100 Decoded:576\n"
                               "\t\tBAD MP3 FRAME HEADER\n\ntagEnd\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(SwfDumpTest, FontIdsBeyondTheGlyphTableAreIgnored) {
  Bytes font;
  Word(font, 300);
  // The table's first offset also tells its size: at two bytes an entry, an offset of 2 means one
  // glyph.
  Word(font, 2);           // one glyph, its records right after the table
  Add(font, {0x00, 0x00});  // no style bits, end of shape
  Bytes info;
  Word(info, 300);
  info.push_back(1);
  info.push_back('A');
  // The body stops after this flags byte and carries no character codes, so the last line of the
  // expected text holds only a tab.
  info.push_back(0);
  Bytes tags = Tag(10, font);
  Add(tags, Tag(13, info));
  Add(tags, Tag(0, {}));
  const std::string text = Dump(Movie(tags));
  EXPECT_NE(text.find("tagDefineFont \t\tFont ID 300  \n\tnumber of glyphs: 1\n\tEnd of shape.\n\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("tagDefineFontInfo \tFont ID 300  \n\tFontName: 'A'\n\t\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find(kFinished), std::string::npos);
}

// Files the reader refuses: the dump holds what was read and one "ERROR:" line.
TEST_F(SwfDumpTest, RefusedFilesEndWithAnErrorLine) {
  Bytes compressed = Movie(Tag(0, {}));
  // The signature of a zlib-compressed movie; it is refused before any other header field is
  // listed.
  compressed[0] = 'C';
  Bytes tooShort = Movie(Tag(0, {}));
  // Changes the low byte of the declared size from 22, the header and an end tag, to 20, the
  // header alone.
  tooShort[4] = 20;
  const Bytes shortFile = Movie(Tag(0, {}), 1000);  // declares more than it holds
  // No end tag follows the label, because its zero bytes would serve as the missing terminator.
  Bytes truncated = Movie(Tag(40, {1, 0, 'a', 'b'}));  // the label has no end before the data does
  Bytes overlong = Movie(Tag(9, {1, 2, 3}));
  // Keeps type 9 but claims 40 bytes where 3 remain; the two lines store the header word low byte
  // first.
  overlong[0x14] = uint8_t((9 << 6) | 40);  // a tag length past the end of the data
  overlong[0x15] = uint8_t(((9 << 6) | 40) >> 8);

  struct Case {
    const char* name;
    Bytes movie;
    std::string endsWith;
  } cases[] = {
      {"compressed", compressed, "----- Reading the file header -----\nERROR: Illegal Header - not a Shockwave Flash File\n"},
      {"too short", tooShort, "File size \t20\nERROR: file size is too short\n"},
      {"short file", shortFile, "bytes of the " + std::to_string(shortFile.size() + 1000) + " it declares\n"},
      {"truncated string", truncated, "ERROR: the tag at file offset 0x0014 runs past the end of the data\n"},
      {"overlong tag", overlong, "ERROR: the tag at file offset 0x0014 runs past the end of the data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Dump(c.movie);
    // Without this check a short text would make the subtraction below wrap round, and substr
    // would throw.
    ASSERT_GE(text.size(), c.endsWith.size()) << text;
    EXPECT_EQ(text.substr(text.size() - c.endsWith.size()), c.endsWith) << text;
    EXPECT_EQ(text.find(kFinished), std::string::npos);
  }
}

TEST_F(SwfDumpTest, ActionsOfSwf4AreNamed) {
  Bytes body = {0x07};
  // Codes from 0x80 up carry a 16-bit length before their data, here 2 bytes for frame number 5.
  body.push_back(0x81);
  Word(body, 2);
  Word(body, 5);
  body.push_back(0x96);
  Word(body, 4);
  // Type 0 marks a string, and with its terminator the data comes to the 4 bytes declared above.
  Add(body, {0, 'h', 'i', 0});
  // A code below 0x80 has no length, so the reader can pass over an unknown one as a single byte
  // and still find the next action.
  body.push_back(0x42);  // not an action of this version
  body.push_back(0);
  Bytes tags = Tag(12, body);
  Add(tags, Tag(0, {}));
  const std::string text = Dump(Movie(tags));
  const std::string expected = "tagDoAction\n      action code 0x07 stop\n"
                               "      action code 0x81 has length 2     gotoFrame     5\n"
                               "      action code 0x96 has length 4     pushData (string): hi\n"
                               "      action code 0x42 UNKNOWN?\n"
                               "      action code 0x00 \ntagEnd\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

}  // namespace
}  // namespace kesto
