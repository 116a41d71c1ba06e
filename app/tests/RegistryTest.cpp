/*
 * Checks the registry wrapper and the profile functions against one settings store that the
 * fixture's folder member sets up for each test. The profile functions and CRegistry reach the
 * same keys: a section written by WriteProfileInt is opened through SectionPath, filled by
 * WriteObject and read back with the plain registry calls. Opening does not create a key, so a
 * test that needs one writes a profile value first.
 */
#include <gtest/gtest.h>

#include "app/Registry.h"
#include "app/tests/TestSupport.h"
#include "platform/Profile.h"

namespace kesto {
namespace {

// An array of 32-bit words in the archive's array form, as the keyboard shortcuts are stored.
class WordArray : public ArchiveObject {
public:
  std::vector<DWORD> words;
  const ArchiveClass& GetRuntimeClass() const override {
    static const ArchiveClass cls{"CDWordArray", 1, [] { return new WordArray; }};
    return cls;
  }
  void Serialize(Archive& ar) override {
    // The count goes first and takes two bytes here, then each word takes four, so two words make
    // 2 + 2 * 4 = 10 bytes.
    ar.WriteCount(DWORD(words.size()));
    for (DWORD w : words) ar << w;
  }
};

class RegistryTest : public ::testing::Test {
protected:
  testing::ConfigFolder m_folder;
};

TEST_F(RegistryTest, OpenNeverCreatesTheKey) {
  CRegistry reg(HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.Open(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Keys"));
  EXPECT_EQ(reg.GetLastStatus(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg.GetKeyPath(), "Software\\Velmar\\Kesto\\Keys");
  EXPECT_FALSE(ProfileSectionExists("Keys"));
  WordArray words;
  // With no key open the write has nowhere to go and must report failure.
  EXPECT_FALSE(reg.WriteObject("Keyboard", words));
}

TEST_F(RegistryTest, WriteObjectStoresTheArchiveBytesAsBinary) {
  // The marker value brings the section into being, since Open below would fail without it.
  ASSERT_TRUE(WriteProfileInt("Keys", "Marker", 1));
  WordArray words;
  words.words = {0x01000041, 0x02000042};
  {
    CRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, SectionPath("Keys")));
    ASSERT_TRUE(reg.WriteObject("Keyboard", words));
    EXPECT_EQ(reg.GetValueType(), REG_BINARY);
    EXPECT_EQ(reg.GetValueSize(), 10u);
    EXPECT_EQ(reg.GetLastStatus(), ERROR_SUCCESS);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath("Keys"), &key), ERROR_SUCCESS);
  std::vector<BYTE> stored;
  ASSERT_EQ(RegGetBinary(key, "Keyboard", &stored), ERROR_SUCCESS);
  RegCloseKey(key);
  // Each word is stored with its low byte first: 0x01000041 becomes 41 00 00 01, after the count
  // 02 00.
  const std::vector<BYTE> expected = {0x02, 0x00, 0x41, 0x00, 0x00, 0x01, 0x42, 0x00, 0x00, 0x02};
  EXPECT_EQ(stored, expected);
}

TEST_F(RegistryTest, ProfileValuesFallBackToTheirDefaults) {
  EXPECT_EQ(GetProfileInt("Settings", "Missing", 42), 42);
  EXPECT_EQ(GetProfileString("Settings", "Missing", "none"), "none");
  ASSERT_TRUE(WriteProfileString("Settings", "Typed", "17"));
  ASSERT_TRUE(WriteProfileString("Settings", "Word", "seventeen"));
  EXPECT_EQ(GetProfileInt("Settings", "Typed", 0), 17);
  // Text that is not a number gives the caller's default, while "17" above is converted.
  EXPECT_EQ(GetProfileInt("Settings", "Word", 5), 5);
  ASSERT_TRUE(WriteProfileInt("Settings", "Count", -3));
  EXPECT_EQ(GetProfileInt("Settings", "Count", 0), -3);
  EXPECT_EQ(GetProfileString("Settings", "Count", "x"), "x");  // a number is no text
}

}  // namespace
}  // namespace kesto
