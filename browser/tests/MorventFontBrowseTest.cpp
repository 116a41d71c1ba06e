// The Morvent font browse dialog's model on generated files: only kind-500 files are listed with their
// two names, the header sorts, folders enter the history (kept in the settings once a browsed folder
// was chosen from), a missing folder is refused with its text and a double click sends the path.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "browser/MorventFontBrowse.h"
#include "browser/tests/BrowserTestScratch.h"
#include "platform/MessageHub.h"

namespace kesto::testing {
namespace {

// Writes a 136-byte header: the kind in four bytes, highest first, then the two names of up to 60
// bytes at offsets 8 and 68. Kind 500 becomes 00 00 01 F4. The buffer starts as zeros and strncpy
// pads short names with zeros.
void WriteFontHeader(const std::filesystem::path& path, uint32_t kind, const char* name1, const char* name2) {
  std::vector<char> header(136, 0);
  for (int i = 0; i < 4; ++i) header[size_t(i)] = char(kind >> (24 - 8 * i));
  std::strncpy(header.data() + 8, name1, 60);
  std::strncpy(header.data() + 68, name2, 60);
  std::ofstream(path, std::ios::binary).write(header.data(), std::streamsize(header.size()));
}

class MorventFontBrowseTest : public BrowserScratchTest {
protected:
  void SetUp() override {
    BrowserScratchTest::SetUp();
    fonts = m_folder / "fonts";
    // A folder carrying the font extension. With it the directory has five entries, of which the
    // report must show two.
    std::filesystem::create_directories(fonts / "sub.fnt");
    WriteFontHeader(fonts / "b.fnt", 500, "Helvetica", "zeta");
    WriteFontHeader(fonts / "A.fnt", 500, "Times", "alpha");
    WriteFontHeader(fonts / "c.msg", 702, "Message", "");
    std::ofstream(fonts / "short.fnt") << "tiny";
    SetMessageHub(&hub);
    owner = hub.AddReceiver("slots");
    // The path is copied out of the message's block, so the tests can compare it after the message
    // is gone.
    hub.SetHandler(owner, kMsgMorventFontFileChosen, [this](Message& m) {
      if (const auto* path = m.block.Get<std::string>()) chosen.push_back(*path);
      return LRESULT(1);
    });
  }
  // The receiver goes while its hub is still installed, and the global pointer is cleared before
  // the hub, a member of the fixture, is destroyed.
  void TearDown() override {
    hub.RemoveReceiver(owner);
    SetMessageHub(nullptr);
    BrowserScratchTest::TearDown();
  }
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  std::filesystem::path fonts;
  ReceiverId owner = 0;
  std::vector<std::string> chosen;
};

TEST_F(MorventFontBrowseTest, OnlyMorventFontFilesAreListedAndTheHeaderSortsThem) {
  CMorventFontListCtrl report;
  report.Fill(fonts.string());
  ASSERT_EQ(report.Rows().size(), 2u);
  EXPECT_EQ(report.Rows()[0].fileName, "A.fnt");
  EXPECT_EQ(report.Rows()[0].name1, "Times");
  EXPECT_EQ(report.Rows()[1].name2, "zeta");
  report.OnColumnClick(2);  // name 2, first press
  // The direction of the first press is read from the header instead of being assumed; the second
  // press must then give the opposite order.
  const bool descending = report.Header().SortState(2) == 1;
  EXPECT_EQ(report.Rows()[0].name2, descending ? "zeta" : "alpha");
  report.OnColumnClick(2);
  EXPECT_EQ(report.Rows()[0].name2, descending ? "alpha" : "zeta");
}

TEST_F(MorventFontBrowseTest, FoldersEnterTheHistoryAndAMissingOneIsRefused) {
  CMorventFontBrowseDialog dialog(owner);
  dialog.Open();
  EXPECT_TRUE(dialog.Folders().empty());
  const std::string missing = (m_folder / "none").string();
  EXPECT_EQ(dialog.AddFolder(missing, false), missing + "is not a directory!");
  EXPECT_TRUE(dialog.Folders().empty());
  // The trailing slash is dropped on entry: the history is compared below with the plain folder
  // path. The folder added last stands first.
  EXPECT_EQ(dialog.AddFolder(m_folder.string() + "/", false), "");
  EXPECT_EQ(dialog.AddFolderOfFile((fonts / "A.fnt").string()), "");
  ASSERT_EQ(dialog.Folders().size(), 2u);
  EXPECT_EQ(dialog.SelectedFolder(), fonts.string());
  EXPECT_EQ(dialog.Folders()[1], m_folder.string());
  ASSERT_EQ(dialog.Report().Rows().size(), 2u);

  std::string folder;
  EXPECT_EQ(dialog.OnGetFolder(&folder), 1);
  EXPECT_EQ(folder, fonts.string()) << "0x7F2 answers the selected folder";
  int width = 0, height = 0;
  // The report gets the dialog's size less 15 across and 62 down: 500 by 300 gives 485 by 238. For
  // 10 by 40 both results would be negative and are held at 0.
  CMorventFontBrowseDialog::ReportSize(500, 300, width, height);
  EXPECT_EQ(width, 485);
  EXPECT_EQ(height, 238);
  CMorventFontBrowseDialog::ReportSize(10, 40, width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);

  // With two rows the valid indexes are 0 and 1, so 2 is refused and sends no path.
  EXPECT_FALSE(dialog.ChooseRow(2));
  ASSERT_TRUE(dialog.ChooseRow(1));
  EXPECT_EQ(chosen, std::vector<std::string>{(fonts / "b.fnt").string()});
  dialog.Close();

  // A second dialog shows that the history went through the settings and was not just kept in the
  // first object.
  CMorventFontBrowseDialog again(owner);
  again.Open();
  EXPECT_EQ(again.Folders(), dialog.Folders());
  EXPECT_EQ(again.Report().Rows().size(), 2u);
}

TEST_F(MorventFontBrowseTest, WithoutABrowsedFolderTheHistoryIsNotWritten) {
  CMorventFontBrowseDialog dialog(owner);
  dialog.Open();
  // Unlike the test above, no folder comes in through AddFolderOfFile here, so choosing a row
  // leaves the stored history empty.
  ASSERT_EQ(dialog.AddFolder(fonts.string(), false), "");
  ASSERT_TRUE(dialog.ChooseRow(0));
  dialog.Close();
  CMorventFontBrowseDialog again(owner);
  again.Open();
  EXPECT_TRUE(again.Folders().empty());
}

}  // namespace
}  // namespace kesto::testing
