// The flipbook region dialog's model: which pairs of files make one sequence, and the last file it
// finds by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "animation/ui/FlipbookRegionDlg.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Each pair is given to a fresh dialog and the exact message is compared, so the order of the
// checks matters too: where several things differ, the first check that fails gives the reason.
TEST(FlipbookRegionTest, ValidateRefusesFilesOfDifferentSequences) {
  struct Case {
    const char* first;
    const char* last;
    const char* reason;  // empty: accepted
  } cases[] = {
      {"/seq/clip0001.tga", "/seq/clip0120.tga", ""},
      {"/seq/clip0120.tga", "/seq/clip0001.tga", "Ending file name must end with a larger number."},
      {"/seq/clip0007.tga", "/seq/clip0007.tga", "Ending file name must end with a larger number."},
      {"/seq/clip001.tga", "/seq/clip0120.tga", "File names must have the same length."},
      {"/seq/clipA001.tga", "/seq/clipB120.tga", "Selected files must contain the same non-numerical substring."},
      {"/seq/clip0001.tga", "/seq/cli00120.tga", "Selected files must contain the same non-numerical substring."},
      {"/seq/clip0001.tga", "/seq/clip0120.bmp", "Selected files must have same extension."},
      // The folder is named first, though the extension and length differ too.
      {"/one/clip0120.tga", "/two/clip01.bmp", "Selected files must reside in the same directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " .. " + c.last);
    CFlipbookRegionDlg dialog;
    dialog.m_firstPath = c.first;
    dialog.m_lastPath = c.last;
    // Starts with a text that no case expects, so an accepted pair passes only if Validate empties
    // the reason.
    std::string reason = "unset";
    EXPECT_EQ(dialog.Validate(&reason), *c.reason == '\0');
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(FlipbookRegionTest, AnAcceptedPairGivesTheSequence) {
  CFlipbookRegionDlg dialog;
  dialog.m_firstPath = "/seq/clip0001.tga";
  dialog.m_lastPath = "/seq/clip0120.tga";
  std::string reason;
  ASSERT_TRUE(dialog.Validate(&reason));
  // The prefix keeps the folder and the extension has no dot. The digit count of 4 includes
  // leading zeros, which the numbers 1 and 120 no longer show.
  EXPECT_EQ(dialog.m_prefix, "/seq/clip");
  EXPECT_EQ(dialog.m_firstExtension, "tga");
  EXPECT_EQ(dialog.m_firstNumber, 1);
  EXPECT_EQ(dialog.m_lastNumber, 120);
  EXPECT_EQ(dialog.m_digitCount, 4);
}

// Gives each test a folder of real files, since the search for the last file reads the disk.
class FlipbookFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "flipbook-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so the string holds the real
    // folder afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern + "/";
    // The sequence ends at 0120. The other two carry higher numbers but differ in type or name, so
    // a search that ignored either would pick the wrong file.
    for (const char* name : {"clip0001.tga", "clip0002.tga", "clip0120.tga", "clip9999.bmp", "other0500.tga"})
      std::ofstream(m_dir + name) << "x";
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string m_dir;
};

TEST_F(FlipbookFolderTest, ChoosingTheFirstFileFindsTheLastOfItsSequence) {
  CFlipbookRegionDlg dialog;
  dialog.ChooseFirst(m_dir + "clip0001.tga");
  EXPECT_EQ(dialog.m_lastPath, m_dir + "clip0120.tga");
  EXPECT_EQ(dialog.m_searchPattern, m_dir + "clip*.tga");
  EXPECT_EQ(dialog.m_digitCount, 4);
  size_t start = 0, length = 0;
  dialog.DigitSelection(&start, &length);
  // The digits begin after the folder and the four letters of "clip".
  EXPECT_EQ(start, m_dir.size() + 4);
  EXPECT_EQ(length, 4u);
  std::string reason;
  EXPECT_TRUE(dialog.Validate(&reason)) << reason;
  EXPECT_EQ(dialog.LastFileFilter(), "Targa files (*.tga)");
}

TEST_F(FlipbookFolderTest, ALastFileOfTheSameSequenceIsKept) {
  CFlipbookRegionDlg dialog;
  // The last file is chosen first here, so ChooseFirst finds an entry already there. File 0002
  // forms a valid pair with 0001 and stays, although 0120 is higher. File other0500 does not
  // belong to the sequence and is replaced by the one found.
  dialog.ChooseLast(m_dir + "clip0002.tga");
  dialog.ChooseFirst(m_dir + "clip0001.tga");
  EXPECT_EQ(dialog.m_lastPath, m_dir + "clip0002.tga");
  dialog.ChooseLast(m_dir + "other0500.tga");
  dialog.ChooseFirst(m_dir + "clip0001.tga");
  EXPECT_EQ(dialog.m_lastPath, m_dir + "clip0120.tga");
}

TEST(FlipbookRegionTest, PlayToEndFollowsIgnorePausesAndCompressFollowsEmbed) {
  CFlipbookRegionDlg dialog;
  EXPECT_FALSE(dialog.PlayToEndEnabled());
  dialog.m_ignorePauses = 1;
  EXPECT_TRUE(dialog.PlayToEndEnabled());
  // Embed is static, so setting it on the class changes the answer of the dialog that already
  // exists, and the value outlives this test.
  CFlipbookRegionDlg::SetEmbed(0);
  EXPECT_FALSE(dialog.CompressEnabled());
  CFlipbookRegionDlg::SetEmbed(1);
  EXPECT_TRUE(dialog.CompressEnabled());
  // Any value but zero should count as set, so 2 is used in place of 1.
  dialog.SetPlayToEnd(2);
  EXPECT_TRUE(dialog.IsPlayToEnd());
}

}  // namespace
}  // namespace kesto
