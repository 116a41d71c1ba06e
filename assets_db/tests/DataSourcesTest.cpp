/*
 * Exercises the way from a data-source name to a usable browser database: a file is made from the
 * blank template, registered in an odbc.ini, looked up by name and opened through ODBC. The tests
 * also cover the refusals along that way, the order in which user and system sources are searched,
 * and the repair of read-only files and missing tables. User sources are found through the ODBCINI
 * variable, which some tests change, while the system file lies in a folder shared by the whole
 * process. Each test therefore has its own scratch folder, and the shared file is removed after
 * it.
 */
#include "assets_db/DataSources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "assets_db/BrowserRecordset.h"
#include "assets_db/odbc/Installer.h"
#include "platform/Prompt.h"
#include "ScratchDatabase.h"
#include "assets_db/tests/OdbcSystemFolder.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// The system data sources of these tests lie in the process's folder, named before the first test runs.
const auto* const kOdbcSystemFolder = ::testing::AddGlobalTestEnvironment(new testing::OdbcSystemFolderEnvironment);

class DataSourcesTest : public ::testing::Test {
protected:
  void SetUp() override { m_folder = testing::MakeScratchFolder(); }
  void TearDown() override {
    // One test installs a prompt that is a local variable and is gone by now, so the pointer is
    // cleared before another test can ask through it.
    SetPrompt(nullptr);
    std::error_code ec;
    // The system file outlives a single test, and a source left in it would be found by the next
    // one.
    fs::remove(testing::OdbcSystemFolder() / "odbc.ini", ec);
    fs::remove_all(m_folder, ec);
  }
  // Only creates the file, unlike a registered source: the name includes the extension, and the
  // tests decide themselves whether to register it.
  std::string BlankFile(const std::string& name) {
    std::string file = (m_folder / name).string();
    std::string error;
    EXPECT_TRUE(CreateBlankDatabase(file, &error)) << error;
    return file;
  }
  fs::path m_folder;
};

TEST_F(DataSourcesTest, RegisteredSourceIsFoundAndOpens) {
  std::string file = BlankFile("Browser.db");
  std::string error;
  ASSERT_TRUE(RegisterDataSource("Browser", file, &error)) << error;

  std::string path;
  EXPECT_TRUE(GetDSNDatabasePath("Browser", path));
  EXPECT_EQ(path, file);
  // Only the test's own odbc.ini was written.
  std::ifstream ini(m_folder / "odbc.ini");
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration; the empty braces are the end-of-stream iterator.
  std::string text((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(text.find("[Browser]"), std::string::npos);

  odbc::Connection db;
  db.Open(ConnectTextForDataSource("Browser"));
  EXPECT_TRUE(TableExists(db, "FontStyles"));
  // Our SQL functions come with the source.
  EXPECT_EQ(db.QueryText("Select Val(' 12.5cm')"), "12.5");
}

TEST_F(DataSourcesTest, MissingOrForeignFileIsNotRegistered) {
  std::string error;
  EXPECT_FALSE(RegisterDataSource("Browser", (m_folder / "none.db").string(), &error));
  EXPECT_EQ(error, kFileNotFoundText);
  std::ofstream(m_folder / "text.db") << "not a database at all";
  // Both causes give the same text, so it is cleared in between; otherwise the second check could
  // pass on the first one's message.
  error.clear();
  EXPECT_FALSE(RegisterDataSource("Browser", (m_folder / "text.db").string(), &error));
  EXPECT_EQ(error, kFileNotFoundText);
  EXPECT_FALSE(odbc::DataSourceExists("Browser", odbc::DsnScope::User));
}

TEST_F(DataSourcesTest, SourceServingAnotherDatabaseIsKept) {
  std::string first = BlankFile("first.db");
  std::string second = BlankFile("second.db");
  ASSERT_TRUE(RegisterDataSource("Browser", first, nullptr));
  std::string error;
  EXPECT_FALSE(RegisterDataSource("Browser", second, &error));
  // This refusal comes without any text, so callers must go by the result and not by whether an
  // error was filled in.
  EXPECT_EQ(error, "");
  std::string path;
  EXPECT_TRUE(GetDSNDatabasePath("Browser", path));
  EXPECT_EQ(path, first);
  // Once the old file is gone, the source is moved.
  fs::remove(first);
  // The name may move only because the file it served no longer exists; while that file was there,
  // the same call was refused.
  EXPECT_TRUE(RegisterDataSource("Browser", second, &error)) << error;
}

TEST_F(DataSourcesTest, BadNamesAreRefused) {
  std::string file = BlankFile("b.db");
  // These characters have a meaning in odbc.ini or in a connection text: a bracket ends a section
  // name, a semicolon separates entries, an equals sign splits key and value, and braces enclose
  // values.
  for (const char* name : {"", "Bro]wser", "a;b", "x=y", "line\nfeed", "{braced}"}) {
    std::string error;
    EXPECT_FALSE(RegisterDataSource(name, file, &error)) << name;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(RegisterDataSource("My Assets_2-b.c", file, nullptr));
}

TEST_F(DataSourcesTest, UserSourcesComeBeforeSystemOnes) {
  std::string systemFile = BlankFile("system.db");
  std::string userFile = BlankFile("user.db");
  fs::path userIni = m_folder / "user.ini";
  ::setenv("ODBCINI", userIni.c_str(), 1);
  // The temporary stream closes at the end of this statement, so the entry is on disk before the
  // lookup. The user file named above does not exist yet, and only the system entry can answer.
  std::ofstream(testing::OdbcSystemFolder() / "odbc.ini") << "[Shared]\nDriver=SQLite3\nDatabase=" << systemFile << "\n";
  std::string path;
  EXPECT_TRUE(GetDSNDatabasePath("Shared", path));
  EXPECT_EQ(path, systemFile);
  // A system source of the same name does not block the registration, although it serves another
  // database; the new user entry simply hides it.
  ASSERT_TRUE(RegisterDataSource("Shared", userFile, nullptr));
  EXPECT_TRUE(GetDSNDatabasePath("Shared", path));
  EXPECT_EQ(path, userFile);
  EXPECT_FALSE(GetDSNDatabasePath("Unknown", path));
}

TEST_F(DataSourcesTest, SourceWithoutUsableFileAnswersFalse) {
  // Written through the installer: the driver manager answers what it read of "Shared" in an earlier
  // test's file for a while, unless its files are written.
  ASSERT_TRUE(odbc::WriteDataSource("Shared", "PostgreSQL Unicode", {{"Servername", "db.example"}}, nullptr));
  // The two sources fail for different reasons: "Shared" has no Database entry at all, while this
  // one names a file that is not there.
  ASSERT_TRUE(odbc::WriteDataSource("Gone", "SQLite3", {{"Database", (m_folder / "gone.db").string()}}, nullptr));
  std::string path = "stale";
  EXPECT_FALSE(GetDSNDatabasePath("Shared", path));
  // A failed lookup empties the path, so a caller does not go on with an older value.
  EXPECT_EQ(path, "");
  EXPECT_FALSE(GetDSNDatabasePath("Gone", path));
}

TEST_F(DataSourcesTest, BrowserDatabaseCheck) {
  EXPECT_TRUE(IsBrowserDatabase(BlankFile("good.db")));

  // A SQLite file of another program.
  std::string foreign = (m_folder / "foreign.db").string();
  {
    // The inner block ends the connection before the file is checked, here and in the two cases
    // below.
    odbc::Connection db;
    db.Open(ConnectTextForFile(foreign));
    db.Execute("CREATE TABLE Other (A INTEGER)");
  }
  // Being a SQLite file is the weaker test: this one passes it and still is no browser database,
  // since the expected tables are missing.
  EXPECT_TRUE(IsDatabaseFile(foreign));
  EXPECT_FALSE(IsBrowserDatabase(foreign));

  // Right tables, wrong or missing version row.
  std::string empty = BlankFile("empty.db");
  {
    odbc::Connection db;
    db.Open(ConnectTextForFile(empty));
    db.Execute("DELETE FROM GeneralInfo");
  }
  EXPECT_FALSE(IsBrowserDatabase(empty));
  std::string old = BlankFile("old.db");
  {
    odbc::Connection db;
    db.Open(ConnectTextForFile(old));
    // The template writes version 1.0; the tables are all in place here, so the version alone
    // causes the refusal.
    db.Execute("UPDATE GeneralInfo SET DatabaseVersion = '0.9'");
  }
  EXPECT_FALSE(IsBrowserDatabase(old));

  // Files that are no database are not created or touched by the check.
  std::string missing = (m_folder / "missing.db").string();
  EXPECT_FALSE(IsBrowserDatabase(missing));
  // SQLite creates a missing file when it opens one, so the check has to notice the absence before
  // it connects.
  EXPECT_FALSE(fs::exists(missing));
  // The text differs from the start of a real file only in its last digit, which is 3 in the
  // current format, so a comparison of the first words alone would accept it.
  std::ofstream(m_folder / "notes.db") << "SQLite format 2";
  EXPECT_FALSE(IsBrowserDatabase((m_folder / "notes.db").string()));
}

TEST_F(DataSourcesTest, ReadOnlyDatabaseIsMadeWritableWhenTheOperatorAgrees) {
  std::string file = BlankFile("ro.db");
  ::chmod(file.c_str(), 0444);
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  prompt.Answer(IDCANCEL);
  // A cancelled question leaves the file read-only, and that is why the next call asks again.
  EXPECT_FALSE(EnsureDatabaseWritable(file));
  prompt.Answer(IDOK);
  EXPECT_TRUE(EnsureDatabaseWritable(file));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IWUSR);
  auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Data source cannot be read-only!\nMake " + file + " writable?");
  EXPECT_EQ(asked[0].caption, "Read-only DSN!");
  // A writable file asks nothing.
  EXPECT_TRUE(EnsureDatabaseWritable(file));
  EXPECT_EQ(prompt.Asked().size(), 2u);
}

TEST_F(DataSourcesTest, MissingTablesAreCopiedFromTheBlankTemplate) {
  std::string file = (m_folder / "partial.db").string();
  odbc::Connection db;
  db.Open(ConnectTextForFile(file));
  // The file already has one table, though not with the template's columns; only the tables asked
  // for by name are added to it.
  db.Execute("CREATE TABLE FontStyles (ID INTEGER)");
  EXPECT_FALSE(TableExists(db, "BitmapFontTable"));
  EXPECT_TRUE(EnsureTable(db, file, "BitmapFontTable", "BitmapFontTable"));
  // The column names come back in lower case, so comparisons with them have to use lower case too.
  EXPECT_EQ(TableColumnNames(db, "BitmapFontTable"),
            (std::vector<std::string>{"id", "fontrecordid", "pathandfile", "charcode"}));
  EXPECT_TRUE(EnsureTable(db, file, "BitmapFontsLow", "BitmapFontsLow"));
  EXPECT_EQ(TableColumnNames(db, "BitmapFontsLow").size(), 129u);
  // A table that the template does not have cannot be copied, and this is answered with false.
  EXPECT_FALSE(CopyTableFromBlank(db, file, "NoSuchTable", "NoSuchTable"));
}

TEST_F(DataSourcesTest, StartUpRegistersTheDefaultSourceInTheSettingsFolder) {
  fs::path settings = m_folder / "settings";
  ::unsetenv("ODBCINI");
  std::string error, file;
  ASSERT_TRUE(RegisterDefaultDataSource(settings, &error, &file)) << error;
  EXPECT_EQ(file, (settings / kDefaultDatabaseFile).string());
  // With ODBCINI unset beforehand, the function itself has to point it at the settings folder; the
  // lookup by name below depends on that.
  EXPECT_STREQ(std::getenv("ODBCINI"), (settings / "odbc.ini").c_str());
  EXPECT_TRUE(IsBrowserDatabase(file));
  std::string path;
  EXPECT_TRUE(GetDSNDatabasePath(kDefaultDataSource, path));
  EXPECT_EQ(path, file);
  // A second start keeps the file and its rows.
  {
    odbc::Connection db;
    db.Open(ConnectTextForDataSource(kDefaultDataSource));
    db.Execute("INSERT INTO Messages (MessageNumber, Title, AssetType) VALUES (7, 'kept', 0)");
  }
  // The second call must find the existing file and leave it alone. If it copied the blank
  // template again, message 7 would be gone.
  ASSERT_TRUE(RegisterDefaultDataSource(settings, &error, &file)) << error;
  odbc::Connection db;
  db.Open(ConnectTextForDataSource(kDefaultDataSource));
  EXPECT_EQ(db.QueryText("Select Title From Messages Where MessageNumber = 7"), "kept");
}

}  // namespace
}  // namespace kesto
