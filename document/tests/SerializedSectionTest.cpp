// Serialized sections behind a file's own content: several GUIDs, the newest of one GUID, the older
// layout, a section at offset 0, a torn write that leaves earlier sections readable, the salted
// password form and the RC4 form of existing files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/SerializedSection.h"
#include "document/ToggleFile.h"
#include "platform/Guid.h"

namespace kesto {
namespace {

constexpr const char* kA = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kB = "{8EED37CC-ECFF-4160-BA1B-EDD312DB33D2}";
constexpr const char* kC = "{0F0E0D0C-0B0A-0908-0706-050403020100}";

std::vector<uint8_t> GuidBytesOf(const char* text) {
  GUID g;
  EXPECT_TRUE(GuidFromString(text, &g));
  std::vector<uint8_t> out;
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(g.Data1 >> (8 * i)));
  out.push_back(uint8_t(g.Data2));
  out.push_back(uint8_t(g.Data2 >> 8));
  out.push_back(uint8_t(g.Data3));
  out.push_back(uint8_t(g.Data3 >> 8));
  out.insert(out.end(), g.Data4, g.Data4 + 8);
  return out;
}

void Word(std::vector<uint8_t>& out, uint32_t v, int bytes = 4) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

class Sections : public ::testing::Test {
protected:
  void SetUp() override {
    path = (std::filesystem::temp_directory_path() / ("kesto-serialized-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    Write({'M', 'S', 'G', 0, 1, 2, 3, 4});
  }
  void TearDown() override { std::filesystem::remove(path); }
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::vector<uint8_t> Read() {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::optional<std::vector<uint8_t>> Find(const char* guid, const std::string& password = {}) {
    std::vector<uint8_t> payload;
    if (!ReadSerializedSection(path, guid, &payload, password)) return std::nullopt;
    return payload;
  }
  std::string path;
};

TEST_F(Sections, EachGuidIsFoundWhateverTheOrderAndTheNewestOfOneGuidWins) {
  ASSERT_TRUE(AppendSerializedSection(path, kA, {1}, ""));
  ASSERT_TRUE(AppendSerializedSection(path, kB, {2, 2}, ""));
  ASSERT_TRUE(AppendSerializedSection(path, kA, {3, 3, 3}, ""));
  ASSERT_TRUE(AppendSerializedSection(path, kC, {}, ""));
  EXPECT_EQ(Read().size(), 8u + 53 + 54 + 55 + 52);
  EXPECT_EQ(Find(kA), (std::vector<uint8_t>{3, 3, 3}));
  EXPECT_EQ(Find(kB), (std::vector<uint8_t>{2, 2}));
  EXPECT_EQ(Find(kC), (std::vector<uint8_t>{}));
  EXPECT_FALSE(Find("{00000000-0000-0000-0000-000000000009}"));
  EXPECT_FALSE(Find("not a guid"));
  // Without the payload only the presence is asked.
  EXPECT_TRUE(ReadSerializedSection(path, kB, nullptr, ""));
  EXPECT_FALSE(ReadSerializedSection(path + ".missing", kB, nullptr, ""));
}

TEST_F(Sections, TheReaderLeavesTheFileAtItsStart) {
  ASSERT_TRUE(AppendSerializedSection(path, kA, {7, 7}, ""));
  for (const char* guid : {kA, kC}) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CStdioSectionFile file(f);
    std::vector<uint8_t> payload;
    ReadSerializedSection(file, guid, &payload, "");
    EXPECT_EQ(std::ftell(f), 0) << guid;
    std::fclose(f);
  }
}

TEST_F(Sections, OlderLayoutBuiltByHandReadsAndALengthWithLowHalfOneIsNotMistaken) {
  std::vector<uint8_t> bytes = Read();
  const std::vector<uint8_t> tag = GuidBytesOf(kB), trailer = GuidBytesOf(kSectionTrailerGuid);
  // Older layout: GUID, 32-bit length, payload, start offset, trailer; the version word reads 5.
  uint32_t start = uint32_t(bytes.size());
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  Word(bytes, 5);
  bytes.insert(bytes.end(), {10, 11, 12, 13, 14});
  Word(bytes, start);
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  // An older section of length 1, whose low half looks like the current version word.
  start = uint32_t(bytes.size());
  const std::vector<uint8_t> other = GuidBytesOf(kA);
  bytes.insert(bytes.end(), other.begin(), other.end());
  Word(bytes, 1);
  bytes.push_back(99);
  Word(bytes, start);
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  Write(bytes);
  EXPECT_EQ(Find(kB), (std::vector<uint8_t>{10, 11, 12, 13, 14}));
  EXPECT_EQ(Find(kA), (std::vector<uint8_t>{99}));
}

TEST_F(Sections, ASectionAtOffsetZeroIsFound) {
  std::filesystem::remove(path);
  ASSERT_TRUE(AppendSerializedSection(path, kA, {4, 5, 6}, ""));
  EXPECT_EQ(Read().size(), 55u);
  EXPECT_EQ(Find(kA), (std::vector<uint8_t>{4, 5, 6}));
}

// A file whose write stops half-way, as a full disk does.
class TornFile : public CStdioSectionFile {
public:
  using CStdioSectionFile::CStdioSectionFile;
  bool Write(const void* buffer, size_t count) override {
    CStdioSectionFile::Write(buffer, count / 2);
    return false;
  }
};

TEST_F(Sections, AFailedAppendIsCutBackAndEarlierSectionsStayReadable) {
  ASSERT_TRUE(AppendSerializedSection(path, kA, {1, 2, 3}, ""));
  const std::vector<uint8_t> before = Read();
  {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    TornFile file(f);
    EXPECT_FALSE(WriteSerializedSection(file, kB, std::vector<uint8_t>(100, 9), ""));
    std::fclose(f);
  }
  EXPECT_EQ(Read(), before);
  EXPECT_EQ(Find(kA), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(Find(kB));
}

TEST_F(Sections, PasswordsOfMoreThanEightCharactersWriteNothing) {
  const std::vector<uint8_t> before = Read();
  EXPECT_FALSE(AppendSerializedSection(path, kA, {1}, "123456789"));
  EXPECT_EQ(Read(), before);
  EXPECT_FALSE(AppendSerializedSection(path, "{bad}", {1}, ""));
  EXPECT_EQ(Read(), before);
  EXPECT_TRUE(AppendSerializedSection(path, kA, {1}, "12345678"));
}

TEST_F(Sections, SaltedSectionsRoundTripAndAWrongPasswordGivesFalse) {
  const std::vector<uint8_t> secret{'s', 'e', 'c', 'r', 'e', 't', 0, 255};
  ASSERT_TRUE(AppendSerializedSection(path, kA, secret, "pass"));
  ASSERT_TRUE(AppendSerializedSection(path, kB, secret, "pass"));
  const std::vector<uint8_t> bytes = Read();
  // Flag byte 2 marks the salted form; the clear text and the password are nowhere in the file.
  EXPECT_EQ(bytes[8 + 18], SectionSalted);
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), secret.begin(), secret.begin() + 6), bytes.end());
  const std::string pass = "pass";
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), pass.begin(), pass.end()), bytes.end());
  // Two writes of the same data differ: each has its own salt and nonce.
  const size_t second = 8 + 52 + 4 + 16 + 12 + secret.size() + 16;
  EXPECT_FALSE(std::equal(bytes.begin() + 8 + 32, bytes.begin() + 8 + 32 + 32, bytes.begin() + long(second) + 32));

  EXPECT_EQ(Find(kA, "pass"), secret);
  EXPECT_FALSE(Find(kA, "wrong"));
  EXPECT_FALSE(Find(kA, ""));
  EXPECT_TRUE(ReadSerializedSection(path, kA, nullptr, "wrong"));  // presence needs no password

  // A changed byte of the cipher text is detected as well.
  std::vector<uint8_t> broken = bytes;
  broken[8 + 32 + 4 + 16 + 12] ^= 1;
  Write(broken);
  EXPECT_FALSE(Find(kA, "pass"));
}

TEST_F(Sections, LegacyRc4SectionsOfExistingFilesRead) {
  // A section as earlier writers made it: flag byte 1 and the payload under RC4.
  const std::vector<uint8_t> clear{'o', 'l', 'd', ' ', 'd', 'a', 't', 'a'};
  std::vector<uint8_t> enciphered = clear;
  ASSERT_TRUE(LegacyRc4Cipher(enciphered, "kesto"));
  EXPECT_NE(enciphered, clear);
  std::vector<uint8_t> bytes = Read();
  const uint32_t start = uint32_t(bytes.size());
  const std::vector<uint8_t> tag = GuidBytesOf(kA), trailer = GuidBytesOf(kSectionTrailerGuid);
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  Word(bytes, 1, 2);
  bytes.push_back(SectionRc4);
  bytes.insert(bytes.end(), 9, 0);
  Word(bytes, uint32_t(enciphered.size()));
  bytes.insert(bytes.end(), enciphered.begin(), enciphered.end());
  Word(bytes, start);
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  Write(bytes);
  EXPECT_EQ(Find(kA, "kesto"), clear);
  // RC4 cannot tell a wrong password: the bytes come back deciphered into something else.
  std::optional<std::vector<uint8_t>> wrong = Find(kA, "other");
  ASSERT_TRUE(wrong);
  EXPECT_NE(*wrong, clear);
  // The rule itself: RC4 keeps the length and deciphers what it enciphered.
  std::vector<uint8_t> again = enciphered;
  ASSERT_TRUE(LegacyRc4Cipher(again, "kesto"));
  EXPECT_EQ(again, clear);
}

TEST(ToggleSections, InStreamSectionsSitAtThePositionOfTheMemoryFile) {
  CToggleFile memory;
  memory.SetLength(CToggleFile::kGrowBytes);
  const uint8_t record[5] = {'D', 'O', 'C', '!', 0};
  memory.Write(record, sizeof record);
  CToggleSectionFile file(memory);
  ASSERT_TRUE(WriteSerializedSection(file, kB, {1, 2}, "", SectionPlacement::InStream));
  memory.SetLength(memory.GetPosition());
  EXPECT_EQ(memory.GetLength(), 5u + 54);
  std::vector<uint8_t> payload;
  ASSERT_TRUE(ReadSerializedSection(file, kB, &payload, ""));
  EXPECT_EQ(payload, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(memory.GetPosition(), 0u);
}

}  // namespace
}  // namespace kesto
