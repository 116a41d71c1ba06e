// The kept FTP password: the sealed form, the older block and a clear value, against the user's key.
#include "interchange/FtpPassword.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// An older block as earlier versions wrote it: digits and characters at their places, filler, mask.
std::string OlderBlock(const std::string& password) {
  // The fixed seed gives the same filler on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string block(kOlderBlockSize, ' ');
  for (char& c : block) c = char(32 + random() % (122 - 32 + 1));
  // The length takes two decimal digits: "mvt2000" has 7 characters and stores '0' and '7'.
  // Passwords must therefore stay below 100 characters.
  block[OlderBlockPosition(0)] = char('0' + password.size() / 10);
  block[OlderBlockPosition(1)] = char('0' + password.size() % 10);
  for (size_t i = 0; i < password.size(); ++i) block[OlderBlockPosition(2 + i)] = password[i];
  // The mask goes on last and covers digits, characters and filler alike. XOR undoes itself, so
  // applying the same mask again gives the plain block back.
  for (char& c : block) c = char(uint8_t(c) ^ kOlderBlockMask);
  return block;
}

// Points the settings at a scratch folder, so the key file is made there and the user's own key is
// never touched.
class FtpPasswordTest : public ::testing::Test {
protected:
  void SetUp() override { Registry::SetFolder(m_folder.Path() / "config"); }
  void TearDown() override { Registry::SetFolder({}); }
  fs::path KeyFile() const { return m_folder.Path() / "config" / "ftp-password.key"; }
  testing::ScratchFolder m_folder;
};

TEST_F(FtpPasswordTest, SealedPasswordsRoundTripUpToTheLongestAllowed) {
  const std::string longest(kMaxFtpPassword, 'q');
  for (const std::string& password : {std::string("a"), std::string("s3cr:t with blanks"), longest,
                                      std::string(kOlderBlockSize, 'x')}) {
    const std::string kept = ProtectFtpPassword(password);
    ASSERT_EQ(kept.rfind(kProtectedPrefix, 0), 0u) << password;
    // A short password such as "a" could turn up in the sealed text by chance, so only those of 8
    // or more characters are searched for.
    if (password.size() >= 8) EXPECT_EQ(kept.find(password), std::string::npos) << "kept in clear";
    FtpPasswordForm form{};
    EXPECT_EQ(ReadFtpPassword(kept, &form), password);
    EXPECT_EQ(form, FtpPasswordForm::Protected);
    EXPECT_FALSE(NeedsReprotect(form));
  }
  // The same password twice gives two different texts (a fresh nonce each time).
  EXPECT_NE(ProtectFtpPassword("same"), ProtectFtpPassword("same"));
  struct stat info {};
  ASSERT_EQ(stat(KeyFile().c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FtpPasswordTest, EmptyPasswordIsNeverKept) { EXPECT_TRUE(ProtectFtpPassword("").empty()); }

// The form matters as much as the text: an older block holding no password reads as "", just as an
// unreadable value does, and only the form tells them apart.
TEST_F(FtpPasswordTest, OlderBlocksAndClearValuesAreReadAndAskToBeStoredAgain) {
  struct Case {
    std::string stored, password;
    FtpPasswordForm form;
  };
  const std::string longest(kMaxFtpPassword, 'Z');
  const Case cases[] = {
      {OlderBlock("mvt2000"), "mvt2000", FtpPasswordForm::OlderBlock},
      {OlderBlock(longest), longest, FtpPasswordForm::OlderBlock},
      {OlderBlock(""), "", FtpPasswordForm::OlderBlock},
      {"plain-old", "plain-old", FtpPasswordForm::Clear},
      {std::string(79, 'a'), std::string(79, 'a'), FtpPasswordForm::Clear},
  };
  for (const Case& c : cases) {
    FtpPasswordForm form{};
    EXPECT_EQ(ReadFtpPassword(c.stored, &form), c.password) << c.stored;
    EXPECT_EQ(form, c.form);
    EXPECT_TRUE(NeedsReprotect(form));
  }
  // An older block is printable text throughout.
  for (char c : OlderBlock(longest)) EXPECT_TRUE(c >= 32 && c <= 127);
}

TEST_F(FtpPasswordTest, ASealedValueWhoseKeyIsGoneReadsEmptyAndTheKeyIsNeverReplacedSilently) {
  const std::string kept = ProtectFtpPassword("before");
  ASSERT_FALSE(kept.empty());
  std::string tampered = kept;
  // The third character from the end lies before any base64 padding, which is two signs at most.
  // Choosing between 'A' and 'B' makes sure the character really changes.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  FtpPasswordForm form{};
  EXPECT_EQ(ReadFtpPassword(tampered, &form), "");
  EXPECT_EQ(form, FtpPasswordForm::Unreadable);
  // The prefix alone marks a value as sealed: with a body that can't be decoded it must read as
  // Unreadable, not fall back to a clear password.
  EXPECT_EQ(ReadFtpPassword(std::string(kProtectedPrefix) + "not base64!", &form), "");
  EXPECT_EQ(form, FtpPasswordForm::Unreadable);

  // With the file gone the sealed value must stop opening, so a key remembered from the earlier
  // calls may not be used.
  fs::remove(KeyFile());
  EXPECT_EQ(ReadFtpPassword(kept, &form), "");  // reading makes no key
  EXPECT_FALSE(fs::exists(KeyFile()));
  EXPECT_EQ(form, FtpPasswordForm::Unreadable);
  // Sealing, unlike reading, may create a key. The new one serves values sealed from here on.
  EXPECT_EQ(ReadFtpPassword(ProtectFtpPassword("after")), "after");  // a new key for new values
}

}  // namespace
}  // namespace kesto
