/*
 * Runs the typed copy command of CCopyDlg against a small mounted disk image, without opening the
 * dialog. SetUp builds the image, opens the global volume on it and routes messages into a
 * scripted prompt; the tests then compare the copied host tree and the recorded messages with what
 * each request should give. Volume, interactive flag and prompt are shared globals, so SetUp sets
 * them again for each test.
 */
#include "disk_copy/CopyDlg.h"
#include "disk_copy/tests/FenwaFixture.h"
#include "platform/Prompt.h"

namespace kesto::fenwa::testing {
namespace {

namespace fs = std::filesystem;

class CopyCommandTest : public FenwaTest {
protected:
  void SetUp() override {
    FenwaTest::SetUp();
    PhileImageWriter writer(1024);
    const uint16_t dir = writer.AddDirectory(PhileImageWriter::kRoot, "DIR");
    // CAT and DA test the upper part of the range B-D: CAT lies inside it, DA sorts after D and
    // stays out.
    for (const char* name : {"A.TXT", "B", "C", "CAT", "D", "DA", "ab", "abab", "X.TXT"})
      writer.AddFile(dir, name, PhileImageWriter::Pattern(100, name[0]));
    const uint16_t sub = writer.AddDirectory(PhileImageWriter::kRoot, "SUB");
    writer.AddFile(sub, "IN", {7});
    Mount(writer);
    ASSERT_EQ(g_volume.OpenVolume("A:"), 0);
    m_dialog.m_strSourceDrive = "A:";
    g_bInteractive = false;
    SetPrompt(&m_messages);
    fs::create_directory(m_out);
  }
  void TearDown() override {
    // The prompt points at a member of this fixture, so it is taken back before the fixture goes
    // away.
    SetPrompt(nullptr);
    FenwaTest::TearDown();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    const auto asked = m_messages.Asked();
    for (size_t i = m_seen; i < asked.size(); ++i) texts.push_back(asked[i].text);
    return texts;
  }
  void ForgetMessages() { m_seen = m_messages.Asked().size(); }

  CCopyDlg m_dialog;
  ScriptedPrompt m_messages;
  size_t m_seen = 0;
};

// Covers ranges, wildcards, lists and a whole folder. In a list, blank parts are passed over, ab
// also selects abab, and a name that matches nothing is reported while the rest is copied.
TEST_F(CopyCommandTest, SpecificationsSelectEntries) {
  struct Case {
    std::string source;
    std::vector<std::string> copied;
    std::vector<std::string> messages;
  };
  const std::string missing =
      "Cannot copy the following non-existent files/directories:\nAll other valid files will be copied\n\n";
  const std::vector<Case> cases = {
      {"A:\\DIR\\B-D", {"B", "C", "CAT", "D"}, {}},
      {"a:\\DIR\\*.TXT;NONE", {"A.TXT", "X.TXT"}, {missing + "NONE\n"}},
      {"A:\\DIR\\ ab ; ;C", {"C", "ab", "abab"}, {}},
      {"A:\\DIR\\A*-B", {}, {"Invalid range of files: A*-B\nCannot perform batch mode copy", "File(s) not found"}},
      {"A:\\SUB", {"SUB", "SUB/IN"}, {}},
      {"A:\\DIR\\NONE", {}, {"File(s) not found"}},
  };
  for (const Case& c : cases) {
    // An empty output folder per case, so the tree compared below holds this case's copies and no
    // others.
    fs::remove_all(m_out);
    fs::create_directory(m_out);
    ForgetMessages();
    m_dialog.CopyCommand(c.source, m_out.string());
    EXPECT_EQ(HostTree(m_out), c.copied) << c.source;
    EXPECT_EQ(Messages(), c.messages) << c.source;
  }
}

TEST_F(CopyCommandTest, RefusedRequests) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A:FILE", "Invalid source path/filename: A:FILE"},
      {"A:\\", "Invalid source path/filename: A:\\"},
      {"b:\\FILE", "Invalid source drive: b:"},
      {"A:\\DIR\\", "No files are selected. Select or enter valid files/directories and then copy"},
  };
  for (const auto& [source, message] : cases) {
    ForgetMessages();
    EXPECT_EQ(m_dialog.CopyCommand(source, m_out.string()), 0) << source;
    EXPECT_EQ(Messages(), std::vector<std::string>{message}) << source;
    EXPECT_EQ(m_messages.Asked().back().caption, "Error");
  }
  // With no source drive chosen, even a well-formed path copies nothing.
  m_dialog.m_strSourceDrive.clear();
  EXPECT_EQ(m_dialog.CopyCommand("A:\\DIR\\B", m_out.string()), 0);
  EXPECT_TRUE(HostTree(m_out).empty());
}

TEST_F(CopyCommandTest, BatchUnderTheStatusWindow) {
  g_bInteractive = true;
  ScriptedStatusWindow status;
  // Cancel during the second file: it completes its one block, the third never starts.
  status.onPump = [](int pumps) {
    if (pumps == 2) g_statusDlg.OnStop();
  };
  // The result is 1 although the batch was cancelled, and the cancel flag and the window are reset
  // by the end.
  EXPECT_EQ(m_dialog.RunCopyBatch("A:\\DIR\\B;C;D", m_out.string(), &status), 1);
  EXPECT_EQ(HostTree(m_out), (std::vector<std::string>{"B", "C"}));
  EXPECT_FALSE(g_bCancel);
  EXPECT_FALSE(g_statusDlg.HasWindow());
  EXPECT_TRUE(Messages().empty());

  // A failing file is reported once after the batch; the others are copied.
  fs::remove(m_out / "C");
  fs::create_directory(m_out / "C");  // a folder where the file C should go
  status.onPump = nullptr;
  m_prompt.answers = {kReplaceYes, kReplaceYes};
  EXPECT_EQ(m_dialog.RunCopyBatch("A:\\DIR\\B-D", m_out.string(), &status), 1);
  EXPECT_TRUE(g_bCopyErrors);
  EXPECT_TRUE(g_bCopiedSomething);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to finish operation on all files and directories"});
  // D comes after the failing C in the batch, so its contents show that the batch went on.
  EXPECT_EQ(ReadHostFile(m_out / "D"), PhileImageWriter::Pattern(100, 'D'));
}

}  // namespace
}  // namespace kesto::fenwa::testing
