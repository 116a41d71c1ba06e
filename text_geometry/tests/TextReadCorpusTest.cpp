// 3D text archives from outside: numbers that once ran a character for minutes or overflowed the font
// layer are refused, and every kept input and seed ends in a clear error or a bounded read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "OutlineFixtures.h"
#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "text_geometry/CharacterObject.h"
#include "text_geometry/MeshObject.h"

using kesto::Archive;
using kesto::ArchiveException;
using kesto::MemoryStream;

namespace {

namespace fs = std::filesystem;

// Stores a character whose mesh was never constructed. Two records made with the same arguments
// are alike, which lets the tests find a field by changing one input.
std::vector<uint8_t> StoredCharacter(CFontData* font, unsigned smoothness) {
  CCharacterObject c;
  c.SetFontData(font);
  c.SetName("R", false);
  c.SetCurveSmoothness(smoothness);
  return kesto::testing::Store([&](Archive& ar) { c.Serialize(ar); });
}

// The one offset where two records differ.
size_t DifferingOffset(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return i;
  ADD_FAILURE() << "records are the same";
  return 0;
}

// The offset need not be a multiple of four, because strings of varying length precede the fields,
// hence memcpy and not a cast. The caller makes sure that four bytes exist there.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// Loads a character and turns the outcome into a value, with none for success. The font is deleted
// on both paths, as a read may have made it before it threw; deleting a null pointer does nothing.
ArchiveException::Cause ReadCause(const std::vector<uint8_t>& bytes) {
  CCharacterObject back;
  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  try {
    back.Serialize(ar);
  } catch (const ArchiveException& e) {
    delete back.GetFontData();
    return e.m_cause;
  }
  delete back.GetFontData();
  return ArchiveException::none;
}

TEST(TextReadCorpus, CurveSmoothnessAndEmSquareOutOfRangeAreBadFormat) {
  auto font = fixtures::MakeFontData("DejaVu Sans");
  const std::vector<uint8_t> plain = StoredCharacter(font.get(), 4);
  // Going from 4 to 5 changes only the lowest byte, which comes first in little-endian order, so
  // the offset found is the start of the word. Adding 1 to the em square below works the same way.
  const size_t smoothnessAt = DifferingOffset(plain, StoredCharacter(font.get(), 5));
  auto other = fixtures::MakeFontData("DejaVu Sans");
  other->GetTextMetricsA()->ntmSizeEM += 1;
  const size_t emAt = DifferingOffset(plain, StoredCharacter(other.get(), 4));

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    ArchiveException::Cause cause;
  } cases[] = {
      {"smoothness at the limit", smoothnessAt, CTextObject::kMaxCurveSmoothness, ArchiveException::none},
      {"smoothness 300", smoothnessAt, 300, ArchiveException::badFormat},
      {"em square 16384", emAt, CFontData::kMaxEMSquare, ArchiveException::none},
      {"em square 2^31", emAt, 0x80000000u, ArchiveException::badFormat},
  };
  for (const Case& c : cases) {
    // Each case patches its own copy of the good record, so a refusal can only come from that one
    // word.
    std::vector<uint8_t> bytes = plain;
    PutWord(bytes, c.at, c.value);
    EXPECT_EQ(ReadCause(bytes), c.cause) << c.what;
  }
  CCharacterObject set;
  // The setter limits a large value to the maximum, whereas the reader refuses the record.
  set.SetCurveSmoothness(300);
  EXPECT_EQ(set.GetCurveSmoothness(), CTextObject::kMaxCurveSmoothness);
}

// The first byte picks the record, as in the fuzz target: 0 a character, else a bare mesh.
TEST(TextReadCorpus, KeptInputsAndSeedsEndInAClearErrorOrABoundedRead) {
  size_t files = 0;
  for (const fs::path& folder : {fs::path(KESTO_TEXT_GEOMETRY_TESTS) / "corpus", fs::path(KESTO_FUZZ_SEEDS) / "text3d"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      ++files;
      std::ifstream in(entry.path(), std::ios::binary);
      // The stream buffer iterators keep every byte, whitespace included. The braces keep this
      // from being parsed as a function declaration.
      const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (file.empty()) continue;
      // The selector byte is not part of the record and is left out.
      MemoryStream stream(std::vector<uint8_t>(file.begin() + 1, file.end()));
      Archive ar(stream, Archive::load);
      try {
        if (file[0] == 0) {
          CCharacterObject character;
          std::unique_ptr<CFontData> font;
          // Takes over the font even when the read fails halfway, then rethrows so that the outer
          // handler still checks the message.
          try {
            character.Serialize(ar);
          } catch (...) {
            font.reset(character.GetFontData());
            throw;
          }
          font.reset(character.GetFontData());
          EXPECT_LE(character.GetCurveSmoothness(), CTextObject::kMaxCurveSmoothness) << entry.path();
        } else {
          CMeshObject mesh;
          mesh.Serialize(ar);
        }
      } catch (const ArchiveException& e) {
        // Only ArchiveException is accepted as a clear error. An exception of another type leaves
        // the test body and fails it.
        EXPECT_NE(std::string(e.what()), "") << entry.path();
      }
    }
  }
  // Guards against a wrong or empty folder, with which the loop would pass without reading
  // anything.
  EXPECT_GE(files, 5u);
}

}  // namespace
