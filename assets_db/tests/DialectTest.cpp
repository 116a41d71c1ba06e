/*
 * Checks how SQL written for Access is turned into statements that SQLite and PostgreSQL can run,
 * and what the script for a blank database contains. Rewrite is given one statement and returns
 * its text together with the parameters it had to add. The later checks look up table descriptions
 * by name and pin their column counts and last columns, since the order of the columns matters to
 * the code that binds them.
 */
#include "assets_db/Dialect.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "assets_db/BrowserRecordset.h"
#include "assets_db/Schema.h"

namespace kesto {
namespace {

// One statement as written for Access, and the full text expected for each back-end. The texts are
// compared exactly, so spacing and capitals count: varchar(64) is expected back as VARCHAR(64).
struct RewriteCase {
  const char* access;
  const char* sqlite;
  const char* postgres;
};

// PostgreSQL's LIKE minds case and SQLite's does not for plain letters, so only PostgreSQL gets
// ILIKE. The word must stand alone and outside quotes: Likes, Unlike and the literal 'like' stay
// as they are.
TEST(DialectTest, RewritesOnlyWhatTheBackEndCannotRun) {
  const RewriteCase cases[] = {
      {"ALTER TABLE FontStyles ADD COLUMN UseTexture Integer1", "ALTER TABLE FontStyles ADD COLUMN UseTexture SMALLINT",
       "ALTER TABLE FontStyles ADD COLUMN UseTexture SMALLINT"},
      {"ALTER TABLE FontStyles ADD COLUMN HotKey Memo", "ALTER TABLE FontStyles ADD COLUMN HotKey TEXT",
       "ALTER TABLE FontStyles ADD COLUMN HotKey TEXT"},
      {"ALTER TABLE FontStyles ADD COLUMN Texture LONGBINARY", "ALTER TABLE FontStyles ADD COLUMN Texture BLOB",
       "ALTER TABLE FontStyles ADD COLUMN Texture BYTEA"},
      {"ALTER TABLE FontStyles ADD COLUMN GUIDString Text", "ALTER TABLE FontStyles ADD COLUMN GUIDString VARCHAR(255)",
       "ALTER TABLE FontStyles ADD COLUMN GUIDString VARCHAR(255)"},
      {"ALTER TABLE Messages ADD COLUMN HomeVersion varchar(64)", "ALTER TABLE Messages ADD COLUMN HomeVersion VARCHAR(64)",
       "ALTER TABLE Messages ADD COLUMN HomeVersion VARCHAR(64)"},
      {kDirectoryMapDdl,
       "CREATE TABLE DirectoryMap (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(64), Parent INTEGER, Class VARCHAR(128))",
       "CREATE TABLE DirectoryMap (ID SERIAL PRIMARY KEY, Name VARCHAR(64), Parent INTEGER, Class VARCHAR(128))"},
      {"Select * From Messages Where Title Like ? ESCAPE '!' And Comments NOT LIKE 'like'",
       "Select * From Messages Where Title Like ? ESCAPE '!' And Comments NOT LIKE 'like'",
       "Select * From Messages Where Title ILIKE ? ESCAPE '!' And Comments NOT ILIKE 'like'"},
      {"Select Likes, Unlike From T", "Select Likes, Unlike From T", "Select Likes, Unlike From T"},
  };
  for (const RewriteCase& c : cases) {
    EXPECT_EQ(Dialect(Backend::Sqlite).Rewrite(c.access).sql, c.sqlite);
    EXPECT_EQ(Dialect(Backend::Postgres).Rewrite(c.access).sql, c.postgres);
  }
}

TEST(DialectTest, TheTextureMarkerBecomesSixteenBitBytes) {
  Dialect::Rewritten r = Dialect(Backend::Postgres).Rewrite("Update FontStyles Set Texture = 'Un'");
  EXPECT_EQ(r.sql, "Update FontStyles Set Texture = ?");
  // Asserted first, because the lines below index the list.
  ASSERT_EQ(r.params.size(), 1u);
  EXPECT_EQ(r.params[0].kind, odbc::Param::Bytes);
  // The length is given because the text contains zero bytes, at which a plain C string would end.
  // Each character takes two bytes, the low one first, so 'Un' becomes four.
  EXPECT_EQ(r.params[0].text, std::string("U\0n\0", 4));
  EXPECT_EQ(UninitializedTextureText().size(), 699u);
}

TEST(DialectTest, TheBlankTemplateHasEveryTableInBoundOrder) {
  std::vector<std::string> script = BlankTemplateScript(Dialect(Backend::Sqlite));
  // Only the beginning of the first statement is compared: rfind from position 0 matches nowhere
  // else.
  EXPECT_EQ(script.front().rfind("CREATE TABLE FontStyles (ID INTEGER PRIMARY KEY AUTOINCREMENT, LargeThumbnailBitmap BLOB", 0), 0u);
  EXPECT_NE(std::find(script.begin(), script.end(),
                      "INSERT INTO GeneralInfo (ID, DatabaseVersion) VALUES (1, '1.0')"),
            script.end());
  // The lookup ignores case, as the lower-case name shows. Its result is dereferenced directly, so
  // a table that is not found would crash here and not merely fail the check.
  EXPECT_EQ(FindAssetTable("fontstyles")->columns.size(), 64u);
  EXPECT_EQ(FindAssetTable("Messages")->columns.size(), 19u);
  EXPECT_EQ(FindAssetTable("BitmapFonts")->columns.size(), 96u);
  // Index 95 is the last of the 96 columns. Together with the count this catches a column dropped
  // or added anywhere before it.
  EXPECT_EQ(FindAssetTable("BitmapFonts")->columns[95].name, "KeyTilda");
  EXPECT_EQ(FindAssetTable("BitmapFontsLow")->columns.size(), 129u);
  EXPECT_EQ(FindAssetTable("BitmapFontsLow")->columns[128].name, "KeyDEL");
  EXPECT_EQ(FindAssetTable("BitmapFontsHigh")->columns[128].name, "Key255");
  // PostgreSQL's template makes Val and DateValue first.
  EXPECT_EQ(BlankTemplateScript(Dialect(Backend::Postgres)).front().rfind("CREATE OR REPLACE FUNCTION val(text)", 0), 0u);
}

}  // namespace
}  // namespace kesto
