// Writing shot box entries back into macro files: the rollback when one write fails, a copy saved into
// another document's file, and the save-status question before changed entries are let go.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scripting/MacroShotBox.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/tests/MacroEngineFixture.h"

namespace kesto {
namespace {

namespace savefs = std::filesystem;

// Answers the save dialog and the save question from fields that a test sets beforehand, and keeps
// what it was asked.
class SavingShotBoxWindow : public IShotBoxWindow {
public:
  // The request is kept before the answer is decided, so cancelled dialogs are counted too. An
  // empty chosenPath plays the cancel; failed stays false, as a cancel is not a failure.
  bool ChooseSaveTarget(MacroSaveRequest& request, bool& failed) override {
    failed = false;
    requests.push_back(request);
    if (chosenPath.empty()) return false;
    request.path = chosenPath;
    return true;
  }
  int AskSaveStatus(const std::string& text, const std::vector<SaveStatusLine>& lines) override {
    questions.push_back(text);
    statusLines = lines;
    return answer;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  // Goes into the same list as the errors, so an empty list means the user was shown neither.
  void ShowMessage(const std::string& text) override { errors.push_back(text); }

  std::string chosenPath;
  // 1 is Yes, 0 is No and -1 is Cancel.
  int answer = 1;
  std::vector<MacroSaveRequest> requests;
  std::vector<std::string> questions, errors;
  std::vector<SaveStatusLine> statusLines;
};

class MacroShotBoxSavingTest : public testing::MacroEngineTest {
protected:
  void SetUp() override {
    MacroEngineTest::SetUp();
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kesto-shot-box-saving-XXXXXX";
    m_folder = mkdtemp(pattern);
    SetMacroShotBoxModel(&m_box);
    SetMacroShotBox(&m_box);
  }
  void TearDown() override {
    // The documents are closed while the box is still published, then the model is withdrawn.
    CloseAllMacroDocuments();
    SetMacroShotBoxModel(nullptr);
    MacroEngineTest::TearDown();
    std::error_code error;
    // The form with an error code does not throw, so a folder that cannot be removed does not fail
    // the test.
    savefs::remove_all(m_folder, error);
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = m_folder + "/" + name;
    // Binary mode keeps CR LF as written. The unnamed stream closes at the end of the statement,
    // so the file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  CScriptEditorDoc* Open(const std::string& path) {
    CScriptEditorDoc* document = OpenMacroDocument(path, true, false);
    EXPECT_NE(document, nullptr) << path;
    return document;
  }
  ShotBoxEntry* Entry(const std::string& name) { return m_box.FindMacroByName(name); }
  // Compares addresses without looking into the document, so it may be asked about one that has
  // already been closed.
  bool IsOpen(const CScriptEditorDoc* document) const {
    for (const auto& open : OpenMacroDocuments())
      if (open.get() == document) return true;
    return false;
  }

  std::string m_folder;
  // Stands before the box, which gets its address, so the window is built first and destroyed
  // last.
  SavingShotBoxWindow m_window;
  CMacroShotBox m_box{&m_window};
};

TEST_F(MacroShotBoxSavingTest, OneFailingEntryLeavesEveryDocumentAndTheFileAsTheyWere) {
  const std::string first = File("first.kmx", "Sub One\r\nx = 1\r\nEnd Sub\r\n");
  CScriptEditorDoc* documents[] = {Open(first), Open(File("second.kmx", "Sub Two\r\nEnd Sub\r\n")),
                                   Open(File("third.kmx", "Sub Three\r\nEnd Sub\r\n"))};
  ASSERT_EQ(m_box.Rows().size(), 3u);
  std::vector<std::string> texts;
  for (CScriptEditorDoc* document : documents) texts.push_back(document->View().GetText());
  // Changes the entry and not its document, so the bad name first matters when it is written. It
  // is invalid because it begins with a digit.
  Entry("Two")->name = "9cannot";  // the second write fails on the name
  m_window.chosenPath = first;

  EXPECT_EQ(uint32_t(m_box.SaveAll()), kMacroErrInvalidName);
  // The entry One comes before the failing one, so its document may already have been changed; the
  // texts must still equal those taken before the save.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(documents[i]->View().GetText(), texts[i]) << i;
  EXPECT_EQ(Bytes(first), "Sub One\r\nx = 1\r\nEnd Sub\r\n");
  // A failed save leaves no backup behind either.
  EXPECT_FALSE(savefs::exists(m_folder + "/first.bax"));
  ASSERT_EQ(m_box.Rows().size(), 3u);
  EXPECT_EQ(Entry("One")->document, documents[0]);
  EXPECT_EQ(Entry("Three")->document, documents[2]);

  // Mended, every entry goes into the one chosen file.
  Entry("9cannot")->name = "Two";
  ASSERT_EQ(m_box.SaveAll(), 0);
  const std::string saved = Bytes(first);
  for (const char* sub : {"Sub One\r\n", "Sub Two\r\n", "Sub Three\r\n"})
    EXPECT_NE(saved.find(sub), std::string::npos) << saved;
  // After the save the entries belong to the document of the chosen file, whichever document they
  // came from.
  for (const CMacroShotBox::Row& row : m_box.Rows()) EXPECT_EQ(row.entry->document, documents[0]);
  EXPECT_TRUE(savefs::exists(m_folder + "/first.bax"));  // the backup of the old file
  // The second document has no entry left and is closed, while the first now holds all three.
  m_box.CloseUnusedDocuments();
  EXPECT_FALSE(IsOpen(documents[1]));
  EXPECT_TRUE(IsOpen(documents[0]));
}

TEST_F(MacroShotBoxSavingTest, SavingIntoAnotherFileAddsACopyThereAndKeepsTheEntrysDocument) {
  CScriptEditorDoc* own = Open(File("own.kmx", "Sub Mine\r\nx = 1\r\nEnd Sub\r\n"));
  // Written to disk but not opened, so its macro has no row and its document exists just for the
  // time of the save.
  const std::string other = File("other.kmx", "Sub Theirs\r\nEnd Sub\r\n");
  ASSERT_EQ(m_box.Rows().size(), 1u);
  // Loads row 0 into the fields, which makes it the macro that SaveMacro saves.
  m_box.LoadEntry(0);
  m_window.chosenPath = other;

  ASSERT_EQ(m_box.SaveMacro(), 0);
  const std::string written = Bytes(other);
  EXPECT_NE(written.find("Sub Theirs\r\n"), std::string::npos) << written;
  // The header lines are written even when they are empty, so the copy gets a bare 'DESC: that the
  // source lacks.
  EXPECT_NE(written.find("Sub Mine\r\n'DESC:\r\n"), std::string::npos) << written;
  ASSERT_EQ(m_box.Rows().size(), 1u);
  // The copy does not move the entry: a later save of its changes still concerns its own file.
  EXPECT_EQ(m_box.Rows()[0].entry->document, own);
  EXPECT_EQ(OpenMacroDocuments().size(), 1u);  // the other file's document was closed again
  ASSERT_EQ(m_window.requests.size(), 1u);
  EXPECT_EQ(m_window.requests[0].title, "Save Macros To");
  EXPECT_TRUE(m_window.requests[0].plain);

  // Cancelling the dialog writes nothing.
  m_window.chosenPath.clear();
  EXPECT_EQ(uint32_t(m_box.SaveMacro()), kMacroErrAbort);
  EXPECT_EQ(Bytes(other), written);
}

TEST_F(MacroShotBoxSavingTest, TheSaveStatusAnswerDecidesPerDocument) {
  const std::string path = File("asked.kmx", "Sub Asked\r\nEnd Sub\r\n");
  CScriptEditorDoc* document = Open(path);
  ASSERT_EQ(m_box.Rows().size(), 1u);
  // Sets the mark by hand along with the new code; it is what makes the document come up in the
  // question.
  Entry("Asked")->edited = 1;
  Entry("Asked")->code = "y = 2\r\n";

  // Cancel while the program closes keeps it open and changes nothing.
  m_window.answer = -1;
  // Asks through the published box, so it depends on the model set in SetUp.
  EXPECT_FALSE(CanCloseMacroShotBox());
  EXPECT_TRUE(IsOpen(document));
  EXPECT_EQ(m_box.Rows().size(), 1u);
  ASSERT_EQ(m_window.questions.size(), 1u);
  EXPECT_EQ(m_window.questions[0],
            path + " contains new Macros or Macros which have been altered.\nDo you want to save the file?\n");
  ASSERT_EQ(m_window.statusLines.size(), 1u);
  EXPECT_EQ(m_window.statusLines[0].macro, "Asked");
  EXPECT_EQ(m_window.statusLines[0].status, "altered");

  // No drops the document's entries without writing.
  m_window.answer = 0;
  // True means the caller may go on, which holds for No as well as for Yes; just the outcome for
  // the file differs.
  EXPECT_TRUE(m_box.SaveOrDropChanges());
  EXPECT_FALSE(IsOpen(document));
  EXPECT_TRUE(m_box.Rows().empty());
  // The file still has its old bytes, so the changed code was dropped together with the entry.
  EXPECT_EQ(Bytes(path), "Sub Asked\r\nEnd Sub\r\n");
}

TEST_F(MacroShotBoxSavingTest, YesWritesTheChangedEntriesIntoTheirOwnFile) {
  const std::string path = File("saved.kmx", "Sub Saved\r\nEnd Sub\r\n");
  Open(path);
  m_box.NewMacro();  // a never-saved macro forms its own group
  ASSERT_EQ(m_box.Rows().size(), 2u);
  Entry("Saved")->edited = 1;
  Entry("Saved")->code = "y = 2\r\n";
  m_window.answer = 1;
  // This path is for Macro1, which has no file of its own; the entry Saved goes back to the file
  // it was read from without using it.
  m_window.chosenPath = File("new.kmx", "");
  EXPECT_TRUE(m_box.SaveOrDropChanges());
  // The rewritten Sub gains the three header lines, empty here, in the order DESC, ICON, HKEY
  // before the body.
  EXPECT_EQ(Bytes(path), "Sub Saved\r\n'DESC:\r\n'ICON:\r\n'HKEY:\r\ny = 2\r\nEnd Sub\r\n");
  EXPECT_NE(Bytes(m_window.chosenPath).find("Sub Macro1\r\n"), std::string::npos);
  // The message is evaluated when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(m_window.errors.empty()) << m_window.errors.front();
}

}  // namespace
}  // namespace kesto
