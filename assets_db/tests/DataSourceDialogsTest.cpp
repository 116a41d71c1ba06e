// The data-source dialogs over a scratch odbc.ini: the list of browser databases, create from the
// blank template, import of a good and a foreign file, delete with and without the file, the refusals
// (the default source, a source in use, blank boxes, duplicates without regard to case, unsafe names),
// and the editor of the user sources file.
#include "assets_db/DataSourceDialogs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "assets_db/DataSources.h"
#include "assets_db/odbc/Installer.h"
#include "platform/Prompt.h"
#include "ScratchDatabase.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Each test gets a scratch folder that holds both its databases and the user odbc.ini, and a
// scripted prompt that answers the dialogs' questions and records them. Answers have to be queued
// before the call that asks.
class DataSourceDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_folder = testing::MakeScratchFolder();
    UseOdbcIniIn(m_folder);
    SetPrompt(&m_prompt);
  }
  void TearDown() override {
    // The prompt is a member of this fixture, so it is unhooked before the fixture goes; otherwise
    // the program would be left with a pointer to a destroyed object.
    SetPrompt(nullptr);
    // With an error code remove_all reports a failure without throwing, so cleaning up cannot fail
    // a test.
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }
  // Makes name.db from the blank template, registers it under the same name and returns the file's
  // path. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  std::string Source(const std::string& name) {
    const std::string file = (m_folder / (name + ".db")).string();
    std::string error;
    EXPECT_TRUE(CreateBlankDatabase(file, &error)) << error;
    EXPECT_TRUE(RegisterDataSource(name, file, &error)) << error;
    return file;
  }
  // Asking for the last entry of an empty list is undefined, so no prompt at all reads as empty
  // text.
  std::string LastText() const { return m_prompt.Asked().empty() ? std::string() : m_prompt.Asked().back().text; }

  fs::path m_folder;
  ScriptedPrompt m_prompt;
};

TEST_F(DataSourceDialogsTest, CreateMakesARegisteredBrowserDatabase) {
  CDSNCreateDialog create;
  // The blanks around the name are trimmed: the file expected below is Test.db.
  create.name = "  Test ";
  create.path = (m_folder / "Data").string();  // no trailing separator, and not there yet
  m_prompt.Answer(IDYES);                      // "Create this directory?"
  ASSERT_TRUE(create.OnOK()) << LastText();
  EXPECT_EQ(m_prompt.Asked().back().caption, "Create this directory?");
  EXPECT_EQ(create.GetFile(), (m_folder / "Data" / "Test.db").string());
  EXPECT_TRUE(IsBrowserDatabase(create.GetFile()));

  CDSNSelectDialog select("Browser", "Browser");
  // The hook takes the place of showing the dialog: it hands over the one completed above and
  // returns true, as OK would.
  select.runCreate = [&](CDSNCreateDialog& dialog) {
    dialog = create;
    return true;
  };
  select.OnInitDialog();
  // OK is off until a row is selected; OnCreate adds the new source and selects it, which turns OK
  // on.
  EXPECT_FALSE(select.OkEnabled());
  select.OnCreate();
  ASSERT_EQ(select.List().Rows().size(), 1u);
  EXPECT_EQ(select.List().GetSelectedName(), "Test");
  EXPECT_TRUE(select.OkEnabled());
  std::string file;
  ASSERT_TRUE(GetDSNDatabasePath("Test", file));
  EXPECT_EQ(file, create.GetFile());

  // The same name again, in another case, and a file that is there already are refused; the dialog stays.
  struct Refusal {
    std::string name, path, text;
  } refusals[] = {
      {"test", m_folder.string(), "Data Source \"test\" already exists"},
      {"", m_folder.string(), "Neither field can be blank"},
      {"Other", "  ", "Neither field can be blank"},
      {"Bad;Name", m_folder.string(), "A data source name holds letters, digits, blanks and \"_-.\" only, at most 32 of them."},
      {"Test2", (m_folder / "Data").string(), ""},  // filled in below: the file exists
  };
  // The file has to exist before the loop reaches the last row, whose name and folder lead to this
  // path. Its content is no database, but being there is enough for the refusal.
  std::ofstream(m_folder / "Data" / "Test2.db") << "x";
  refusals[4].text = "Database exists, try importing";
  for (const Refusal& r : refusals) {
    CDSNCreateDialog again;
    again.name = r.name;
    again.path = r.path;
    // Each row uses a new dialog, and the text is read from the most recent prompt. A path of
    // blanks counts as an empty box, just as an empty name does.
    EXPECT_FALSE(again.OnOK()) << r.name;
    EXPECT_EQ(LastText(), r.text) << r.name;
  }
}

TEST_F(DataSourceDialogsTest, ImportTakesBrowserDatabasesOnly) {
  const std::string good = (m_folder / "Fonts.db").string();
  std::string error;
  ASSERT_TRUE(CreateBlankDatabase(good, &error)) << error;
  const std::string foreign = (m_folder / "foreign.db").string();
  std::ofstream(foreign) << "not a database";

  CDSNImportDialog import;
  EXPECT_TRUE(import.OnBrowse(good)) << "an empty name box takes the base name";
  EXPECT_EQ(import.name, "Fonts");
  import.name.clear();
  // With the name cleared again, OnOK itself falls back on the file's base name, so "Fonts" here
  // does not come from browsing.
  ASSERT_TRUE(import.OnOK());
  EXPECT_EQ(import.GetName(), "Fonts");

  CDSNImportDialog bad;
  bad.file = foreign;
  EXPECT_FALSE(bad.OnOK());
  EXPECT_EQ(LastText(), "Invalid Kesto Database");
  CDSNImportDialog browsed;
  EXPECT_FALSE(browsed.OnBrowse(foreign));
  EXPECT_TRUE(browsed.file.empty()) << "a refused file is not taken";
  // The other extension is refused with a message of its own, different from that for a .db file
  // with foreign content.
  EXPECT_FALSE(AcceptBrowserDatabaseFile((m_folder / "Fonts.mdb").string()));
  EXPECT_EQ(LastText(), "Invalid file type");

  CDSNSelectDialog select("Browser", "Browser");
  select.runImport = [&](CDSNImportDialog& dialog) {
    dialog = import;
    return true;
  };
  select.OnInitDialog();
  select.OnImport();
  ASSERT_EQ(select.List().Rows().size(), 1u) << LastText();
  // Only the font source takes the selected row; the message source keeps the name given to the
  // constructor.
  select.SetFontSource();
  std::string font, message;
  select.GetSources(font, message);
  EXPECT_EQ(font, "Fonts");
  EXPECT_EQ(message, "Browser");
}

TEST_F(DataSourceDialogsTest, DeleteRefusesTheDefaultAndSourcesInUseAndAsksForTheFile) {
  Source("Browser");
  const std::string alpha = Source("Alpha");
  const std::string zulu = Source("Zulu");
  CDataSourceListCtrl list;
  list.inUse = [](const std::string& name) { return name == "Alpha"; };
  list.Fill();
  ASSERT_EQ(list.Rows().size(), 3u);
  // The list is ordered by name and not by registration: Alpha is row 0, Browser row 1 and Zulu
  // row 2, the row numbers used below.
  EXPECT_EQ(list.Rows()[0].name, "Alpha");
  EXPECT_EQ(list.GetSelectedIndex(), 0);

  struct Refusal {
    int row;
    const char* text;
  } refusals[] = {{1, "Cannot delete Browser data source"}, {0, "An open browser is using this data source"}};
  for (const Refusal& r : refusals) {
    list.Select(r.row);
    // A refusal answers -1 and a deletion the index of the deleted row, so 0 is a success for the
    // first row and must not be read as false.
    EXPECT_EQ(list.DeleteSelectedDataSource(), -1);
    EXPECT_EQ(LastText(), r.text);
  }

  // Yes to the source, No to the file: the file stays; the new last row is selected.
  list.Select(2);
  // Answers are used in the order of the questions: first whether to delete the source, then
  // whether to delete its file.
  m_prompt.Answer(IDYES);
  m_prompt.Answer(IDNO);
  EXPECT_EQ(list.DeleteSelectedDataSource(), 2);
  EXPECT_EQ(LastText(), "Delete \"" + zulu + "\" from disk?");
  EXPECT_FALSE(odbc::DataSourceExists("Zulu", odbc::DsnScope::User));
  EXPECT_TRUE(fs::exists(zulu));
  // Row 2 was the last one, so the selection moves to the new last row, 1.
  EXPECT_EQ(list.GetSelectedIndex(), 1);

  // Yes to both: the file goes too.
  list.inUse = nullptr;
  list.Select(0);
  m_prompt.Answer(IDYES);
  m_prompt.Answer(IDYES);
  EXPECT_EQ(list.DeleteSelectedDataSource(), 0);
  EXPECT_FALSE(fs::exists(alpha));
  ASSERT_EQ(list.Rows().size(), 1u);
  EXPECT_EQ(list.GetSelectedName(), "Browser");
}

TEST_F(DataSourceDialogsTest, TheSourcesEditorRefusesUnsafeSectionsAndKeepsTheFile) {
  Source("Alpha");
  CUserSourcesEditor editor;
  const std::string before = editor.Load();
  ASSERT_NE(before.find("[Alpha]"), std::string::npos);
  std::string error;
  // Saving takes the whole text of the file. One bad section name refuses all of it, the good
  // [Alpha] section included, and the error names the section at fault.
  EXPECT_FALSE(editor.Save(before + "\n[Bad;Name]\nDatabase=/tmp/x.db\n", &error));
  EXPECT_NE(error.find("Bad;Name"), std::string::npos);
  EXPECT_EQ(editor.Load(), before);
  // The old text is passed along with the new section because Save replaces the content; leaving
  // it out would drop [Alpha].
  ASSERT_TRUE(editor.Save(before + "\n[Second]\nDriver=SQLite3\nDatabase=/tmp/x.db\n", &error)) << error;
  EXPECT_TRUE(odbc::DataSourceExists("Second", odbc::DsnScope::User));
}

}  // namespace
}  // namespace kesto
