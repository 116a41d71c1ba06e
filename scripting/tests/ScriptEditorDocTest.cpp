// Macro files: plain files byte for byte, macro messages and their header lines, backups around a
// save, and whether a file's on-load statement runs.

#include "scripting/ScriptEditorDoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scripting/MacroShotBox.h"
#include "scripting/tests/MacroEngineFixture.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class MacroFileFolder {
public:
  MacroFileFolder() {
    char pattern[] = "/tmp/kesto-macro-files-XXXXXX";
    m_path = mkdtemp(pattern);
  }
  ~MacroFileFolder() {
    std::error_code error;
    fs::remove_all(m_path, error);
  }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string MessageHeader(const std::string& version, const std::string& charset, const std::string& onLoad,
                          const std::string& reset) {
  return std::string("'M") + version + "  !!! DO NOT EDIT THE FIRST 4 LINES OF THIS FILE !!!\r\n'CHARSET:" + charset +
         "\r\n'ONLOAD:" + onLoad + "\r\n'RESET:" + reset + "\r\n";
}

TEST(ScriptEditorDocTest, PlainFilesReadAndWriteTheirTextByteForByte) {
  MacroFileFolder folder;
  const std::string text = "Sub Caf\xC3\xA9\r\n' \xE2\x82\xAC mixed\rbreaks\nEnd Sub";
  WriteBytes(folder.File("a.kmx"), text);
  CScriptEditorDoc document;
  std::string errorText;
  ASSERT_EQ(document.Read(folder.File("a.kmx"), errorText), 0u);
  EXPECT_EQ(document.View().GetText(), text);
  EXPECT_TRUE(document.HasCode());
  ASSERT_EQ(document.Write(folder.File("b.kmx")), 0u);
  EXPECT_EQ(ReadBytes(folder.File("b.kmx")), text);
  // An older file in the Windows code page.
  WriteBytes(folder.File("old.kmx"), "' caf\xE9 \x80\r\n");
  ASSERT_EQ(document.Read(folder.File("old.kmx"), errorText), 0u);
  EXPECT_EQ(document.View().GetText(), "' caf\xC3\xA9 \xE2\x82\xAC\r\n");
  EXPECT_FALSE(document.HasCode());
  EXPECT_EQ(document.Read(folder.File("missing.kmx"), errorText), kFileErrNotFound);
  EXPECT_EQ(errorText, "I/O error: 0xa001a104");
}

TEST(ScriptEditorDocTest, MacroMessagesReadTheirHeaderLines) {
  const std::string body = "Sub A\r\nEnd Sub\r\n";
  std::string unicodeBody;
  for (char c : body) unicodeBody += std::string{c, '\0'};
  const struct {
    const char* name;
    std::string bytes;
    uint32_t result;
    std::string errorText, text, onLoad;
    bool reset;
  } cases[] = {
      {"ansi", MessageHeader("01", "ANSI", "  A  ", "NO") + body, 0, "", body, "A", false},
      {"unicode in lower case", MessageHeader("01", "unicode", "", "yEsterday") + unicodeBody, 0,
       "Macro document may not load correctly", body, "", true},
      {"version 02", MessageHeader("02", "ANSI", "", "NO") + body, kMacroErrUnknownFailure, "Unexpected version", "",
       "", false},
      {"version 10", MessageHeader("10", "ANSI", "", "NO") + body, kMacroErrUnknownFailure, "Unexpected version", "",
       "", false},
      {"other kind", "XX01\r\n" + body, kMacroErrUnknownFailure, "Invalid Macro File", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptEditorDoc document;
    std::string errorText;
    EXPECT_EQ(document.ReadMacroMessage(c.bytes, errorText), c.result);
    EXPECT_EQ(errorText, c.errorText);
    EXPECT_EQ(document.View().GetText(), c.text);
    EXPECT_EQ(document.OnLoad(), c.onLoad);
    EXPECT_EQ(document.AsksReset(), c.reset);
  }
}

TEST(ScriptEditorDocTest, AMacroMessageIsWrittenWithItsHeader) {
  CScriptEditorDoc document;
  document.View().SetText("Sub A\r\nEnd Sub\r\n");
  document.SetOnLoad("A");
  document.SetReset(true);
  EXPECT_EQ(document.MacroMessageBytes(), MessageHeader("01", "ANSI", "A", "YES") + "Sub A\r\nEnd Sub\r\n");
  CScriptEditorDoc back;
  std::string errorText;
  ASSERT_EQ(back.ReadMacroMessage(document.MacroMessageBytes(), errorText), 0u);
  EXPECT_EQ(back.View().GetText(), document.View().GetText());
  EXPECT_TRUE(back.AsksReset());
}

TEST(ScriptEditorDocTest, SavingBacksUpTheOldFileAndRestoresItWhenTheWriteFails) {
  MacroFileFolder folder;
  const std::string plain = folder.File("m.kmx");
  WriteBytes(plain, "' old");
  CScriptEditorDoc document;
  document.View().SetText("' new");
  ASSERT_EQ(SaveMacroDocumentWithBackup(document, plain, {}), 0u);
  EXPECT_EQ(ReadBytes(plain), "' new");
  EXPECT_EQ(ReadBytes(folder.File("m.bax")), "' old");
  // The second save replaces the old backup.
  document.View().SetText("' newer");
  ASSERT_EQ(SaveMacroDocumentWithBackup(document, plain, {}), 0u);
  EXPECT_EQ(ReadBytes(folder.File("m.bax")), "' new");

  // A write that cannot happen (its sibling cannot be made) puts the old file back.
  const std::string message = folder.File("7.kst");
  WriteBytes(message, "old message");
  fs::create_directory(message + ".saving");
  EXPECT_NE(SaveMacroDocumentWithBackup(document, message, {}), 0u);
  EXPECT_EQ(ReadBytes(message), "old message");
  EXPECT_FALSE(fs::exists(folder.File("7.bak")));
}

class MacroFileRunTest : public testing::MacroEngineTest {
protected:
  void SetUp() override {
    MacroEngineTest::SetUp();
    SetMacroShotBoxModel(&m_box);
    m_host.logging = true;
  }
  void TearDown() override {
    CloseAllMacroDocuments();
    SetRunEmbeddedMacrosRule(nullptr);
    SetDefaultMacroFilePath({});
    SetMacroShotBoxModel(nullptr);
    MacroEngineTest::TearDown();
  }
  bool Ran() const {
    return std::find(m_automation.status.begin(), m_automation.status.end(), "loaded") != m_automation.status.end();
  }
  std::string Write(const std::string& name) {
    const std::string path = m_folder.File(name);
    WriteBytes(path, MessageHeader("01", "ANSI", "Call Kesto.Status(\"loaded\")", "NO") + "Sub FromFile\r\nEnd Sub\r\n");
    return path;
  }

  MacroFileFolder m_folder;
  CMacroShotBox m_box;
};

TEST_F(MacroFileRunTest, TheDefaultFilesStatementRuns) {
  const std::string path = Write("default.kst");
  SetDefaultMacroFilePath(path);
  EXPECT_EQ(RunMacroDocument({}, false), 0) << GetMacroEngineErrorText();
  EXPECT_TRUE(Ran());
  ASSERT_EQ(m_box.Rows().size(), 1u);
  EXPECT_EQ(m_box.Rows()[0].entry->name, "FromFile");
}

TEST_F(MacroFileRunTest, OtherFilesRunTheirStatementOnlyWhenEmbeddedMacrosAreOn) {
  const std::string path = Write("other.kst");
  EXPECT_EQ(RunMacroFile(path), 0);
  EXPECT_FALSE(Ran());
  EXPECT_EQ(m_box.Rows().size(), 1u);  // the file still loads
  EXPECT_EQ(m_host.logged.back(), "Macros/3: On-load statement not run (RUN EMBEDDED MACROS is off): " + path);
  SetRunEmbeddedMacrosRule([] { return true; });
  EXPECT_EQ(RunMacroFile(path), 0);
  EXPECT_TRUE(Ran());
  EXPECT_EQ(m_host.logged.back(), "Macros/3: Running on-load statement of " + path);
  EXPECT_EQ(m_box.Rows().size(), 1u);  // opened again: its entry replaced, not doubled
}

}  // namespace
}  // namespace kesto
