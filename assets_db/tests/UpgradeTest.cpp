/*
 * Builds tables in the shapes older databases had, runs the upgrade functions on them and checks
 * the columns and rows that result, on SQLite and PostgreSQL alike. Older shapes are cut from the
 * current table definitions, so the expected column names come from the same source. Rows go in as
 * plain SQL before the upgrade and are read back by query or through the recordsets, which need
 * the full set of columns. Other tests cover an upgrade that fails half-way, the reporting of open
 * errors and the order of the message list.
 */
#include <gtest/gtest.h>

#include <set>

#include "assets_db/BrowserRecordset.h"
#include "assets_db/Schema.h"
#include "platform/Prompt.h"
#include "ScratchDatabase.h"

namespace kesto {
namespace {

using testing::ScratchDatabase;

// The first `count` columns of a current table: the shape an older database had.
void CreateOlderShape(odbc::Connection& db, const std::string& table, size_t count) {
  // A copy, so that cutting columns leaves the shared definition whole. The table must be one
  // FindAssetTable knows, and count no more than its number of columns.
  TableDef shape = *FindAssetTable(table);
  shape.columns.resize(count);
  db.Execute(BlankTableDdl(Dialect::Of(db), shape, table));
}

// Gives the names in lower case, the form they are compared in with TableColumnNames. A count of 0
// means all columns, otherwise only the first ones.
std::vector<std::string> CurrentNames(const std::string& table, size_t count = 0) {
  std::vector<std::string> names;
  for (const ColumnDef& column : FindAssetTable(table)->columns) {
    std::string lower;
    for (char c : column.name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(lower);
  }
  if (count > 0) names.resize(count);
  return names;
}

// Makes every UPDATE of the table fail, so an upgrade breaks half-way.
void RefuseUpdates(ScratchDatabase& scratch, const std::string& table) {
  // The triggers fire per row, so the table needs at least one row for an UPDATE to fail. On
  // SQLite, ABORT undoes only the failing statement and leaves an open transaction open, so taking
  // back earlier steps is up to the upgrade.
  odbc::Connection& db = scratch.Db();
  if (scratch.GetBackend() == Backend::Sqlite) {
    db.Execute("CREATE TRIGGER refuse_" + table + " BEFORE UPDATE ON " + table +
               " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    return;
  }
  // PostgreSQL triggers call a function. One test refuses updates on two tables, and the second
  // call would fail on a plain CREATE because the function is there already.
  db.Execute("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
             "'refused'; END $$");
  db.Execute("CREATE TRIGGER refuse_" + table + " BEFORE UPDATE ON " + table +
             " FOR EACH ROW EXECUTE FUNCTION refuse()");
}

class UpgradeTest : public ::testing::TestWithParam<Backend> {
protected:
  void SetUp() override {
    m_scratch = std::make_unique<ScratchDatabase>(GetParam());
    // A skip in SetUp keeps the test body from running, so Db() isn't reached without a
    // connection.
    if (!m_scratch->Available()) GTEST_SKIP() << m_scratch->SkipReason();
  }
  odbc::Connection& Db() { return m_scratch->Db(); }
  std::unique_ptr<ScratchDatabase> m_scratch;
};

TEST_P(UpgradeTest, EveryOlderFontStyleShapeEndsWithAllColumnsInOrder) {
  // Fields count from 0, so a shape of 60 columns holds fields 0 to 59 and field 60 is the first
  // one the upgrade adds. The conditions below follow from this.
  for (size_t count : {57u, 59u, 60u, 61u, 62u, 63u, 64u}) {
    SCOPED_TRACE(count);
    Db().Execute("DROP TABLE IF EXISTS FontStyles");
    CreateOlderShape(Db(), "FontStyles", count);
    Db().Execute("INSERT INTO FontStyles (StyleName, SortOrder) VALUES ('Gold', 1)");
    // TexturePath is field 57, which the 57-column shape lacks. Where it exists, its value must
    // survive the upgrade.
    if (count > 58) Db().Execute("UPDATE FontStyles SET TexturePath = 'kept.png'");
    UpgradeFontStyles(Db(), m_scratch->File());
    EXPECT_EQ(TableColumnNames(Db(), "FontStyles"), CurrentNames("FontStyles"));

    CFontStyleRecordset row(Db(), nullptr, true, false);
    ASSERT_TRUE(row.OpenReporting(true, true));
    ASSERT_TRUE(row.HasRecord());
    EXPECT_EQ(row.Field(3).text, "Gold");
    EXPECT_EQ(row.Field(57).text, count > 58 ? "kept.png" : "");
    if (count < 60) {
      EXPECT_EQ(row.Field(58).integer, 0);
    }
    if (count <= 60) {
      EXPECT_EQ(row.Field(60).text, "None");
    }
    if (count <= 62) {
      // The old marker text, as 16-bit characters.
      const std::string& texture = row.Field(62).text;
      // 1398 bytes are 699 characters of two bytes each, low byte first, so the last one starts at
      // 1396. The expected strings are given a length because they contain zero bytes.
      ASSERT_EQ(texture.size(), 1398u);
      EXPECT_EQ(texture.substr(0, 6), std::string("U\0n\0i\0", 6));
      EXPECT_EQ(texture.substr(1396), std::string(" \0", 2));
    }
    if (count <= 63) {
      EXPECT_EQ(row.Field(63).text, "");
    }
    EXPECT_TRUE(row.MoveNextReporting());
    EXPECT_FALSE(row.HasRecord());
  }
  // The test itself creates only FontStyles; these tables come from the upgrade.
  for (const char* table : {"BitmapFonts", "BitmapFontsLow", "BitmapFontsHigh", "BitmapFontTable"})
    EXPECT_TRUE(TableExists(Db(), table)) << table;
}

TEST_P(UpgradeTest, OldMessagesGetTheNewColumnsDirectoryMapAndGuids) {
  CreateOlderShape(Db(), "Messages", 12);
  // Inserted out of order, so that reading 1, 2, 3 below shows the recordset's sorting and not the
  // order of insertion.
  for (int n : {3, 1, 2}) Db().Execute("INSERT INTO Messages (MessageNumber, Title) VALUES (?, 'm')", {odbc::Param::OfInteger(n)});
  UpgradeMessages(Db());
  EXPECT_EQ(TableColumnNames(Db(), "Messages"), CurrentNames("Messages"));

  odbc::Statement map(Db(), "Select Name, Parent From DirectoryMap Order By ID");
  map.Execute();
  ASSERT_TRUE(map.Fetch());
  EXPECT_EQ(map.Text(1), "Root");
  EXPECT_EQ(map.Integer(2), 0);
  ASSERT_TRUE(map.Fetch());
  EXPECT_EQ(map.Text(1), "Trash");
  EXPECT_EQ(map.Integer(2), 1);
  EXPECT_FALSE(map.Fetch());

  std::set<std::string> guids;
  CMessageRecordset rows(Db(), nullptr, true, false);
  ASSERT_TRUE(rows.OpenReporting(true, true));
  for (int expected = 1; rows.HasRecord(); ++expected, rows.MoveNextReporting()) {
    EXPECT_EQ(rows.Field(1).integer, expected);
    EXPECT_EQ(rows.Field(12).integer, 0);
    const std::string& guid = rows.Field(13).text;
    // 32 hex digits, four hyphens and two braces make 38.
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), '{');
    guids.insert(guid);
  }
  // Three different values also prove that the loop above saw three rows.
  EXPECT_EQ(guids.size(), 3u);
}

TEST_P(UpgradeTest, MessagesAndPicturesGetGuidsLinksDoNot) {
  CreateOlderShape(Db(), "Messages", 13);
  // One row of type 0 and two of type 1 make the three that get a GUID. Count(Distinct) passes
  // over nulls, so the row of type 5 adds nothing to it.
  for (int type : {0, 1, 1, 5})
    Db().Execute("INSERT INTO Messages (MessageNumber, Title, AssetType) VALUES (1, 'x', ?)", {odbc::Param::OfInteger(type)});
  UpgradeMessages(Db());
  EXPECT_EQ(Db().QueryText("Select Count(*) From Messages Where AssetGUID Is Not Null And AssetType < 2"), "3");
  EXPECT_EQ(Db().QueryText("Select Count(Distinct AssetGUID) From Messages"), "3");
  EXPECT_EQ(Db().QueryText("Select Count(*) From Messages Where AssetType = 5 And AssetGUID Is Null"), "1");
}

TEST_P(UpgradeTest, CurrentTablesAreLeftAsTheyAre) {
  CreateOlderShape(Db(), "Messages", 19);
  // Not a real GUID, so a value generated in its place would show.
  Db().Execute("INSERT INTO Messages (MessageNumber, AssetType, AssetGUID) VALUES (4, 0, '{KEEP}')");
  UpgradeMessages(Db());
  EXPECT_FALSE(TableExists(Db(), "DirectoryMap"));
  EXPECT_EQ(Db().QueryText("Select AssetGUID From Messages"), "{KEEP}");
  EXPECT_EQ(TableColumnNames(Db(), "Messages").size(), 19u);
}

TEST_P(UpgradeTest, MessageNumberBecomesAFourByteInteger) {
  TableDef shape = *FindAssetTable("Messages");
  // All columns are present and only the type of MessageNumber is old, so the number of columns
  // doesn't give this shape away.
  shape.columns[1].type = BindType::Byte;
  Db().Execute(BlankTableDdl(Dialect::Of(Db()), shape, "Messages"));
  Db().Execute("INSERT INTO Messages (MessageNumber, AssetType) VALUES (7, 0)");
  UpgradeMessages(Db());
  // 100000 is over 32767, the most that PostgreSQL's smallest integer type holds.
  Db().Execute("INSERT INTO Messages (MessageNumber, AssetType) VALUES (100000, 0)");
  EXPECT_EQ(Db().QueryText("Select Max(MessageNumber) From Messages"), "100000");
  UpgradeMessages(Db());  // a second open finds the type it wants
}

TEST_P(UpgradeTest, FailingStepLeavesTheOldShape) {
  CreateOlderShape(Db(), "Messages", 12);
  Db().Execute("INSERT INTO Messages (MessageNumber) VALUES (1)");
  RefuseUpdates(*m_scratch, "Messages");
  EXPECT_THROW(UpgradeMessages(Db()), odbc::OdbcError);
  // All or nothing: neither the new columns nor the new table may remain after the failure.
  EXPECT_EQ(TableColumnNames(Db(), "Messages"), CurrentNames("Messages", 12));
  EXPECT_FALSE(TableExists(Db(), "DirectoryMap"));

  CreateOlderShape(Db(), "FontStyles", 57);
  Db().Execute("INSERT INTO FontStyles (StyleName) VALUES ('a')");
  RefuseUpdates(*m_scratch, "FontStyles");
  EXPECT_THROW(UpgradeFontStyles(Db(), m_scratch->File()), odbc::OdbcError);
  EXPECT_EQ(TableColumnNames(Db(), "FontStyles"), CurrentNames("FontStyles", 57));
}

TEST_P(UpgradeTest, RecordsetErrorsAreReportedWithTheTableName) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  CFontStyleRecordset missing(Db(), 1);
  // The first argument decides whether a failure is shown to the user; both calls fail because the
  // table doesn't exist, but only the second one prompts.
  EXPECT_FALSE(missing.OpenReporting(false, true));
  EXPECT_TRUE(prompt.Asked().empty());
  EXPECT_FALSE(missing.OpenReporting(true, true));
  // Reset before the ASSERT, which leaves the test when it fails and would keep a pointer to the
  // local prompt in place.
  SetPrompt(nullptr);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text.rfind("Exception opening FontStyles recordset: ", 0), 0u);
  EXPECT_GT(prompt.Asked()[0].text.size(), std::string("Exception opening FontStyles recordset: ").size());
  // Too few columns to bind is an open error, not a crash.
  CreateOlderShape(Db(), "FontStyles", 57);
  EXPECT_FALSE(CFontStyleRecordset(Db(), 1).OpenReporting(false, true));
}

TEST_P(UpgradeTest, DescendingMessageListOrdersByNumberThenTitle) {
  CreateOlderShape(Db(), "Messages", 19);
  for (auto [number, title] : {std::pair{1, "b"}, {2, "a"}, {1, "c"}, {2, "d"}})
    Db().Execute("INSERT INTO Messages (MessageNumber, Title, AssetType) VALUES (?, ?, 0)",
                 {odbc::Param::OfInteger(number), odbc::Param::OfText(title)});
  // With the highest number, this row would come first in the list if the filter on AssetType let
  // it through.
  Db().Execute("INSERT INTO Messages (MessageNumber, Title, AssetType) VALUES (9, 'picture', 1)");
  CMessageRecordset rows(Db(), nullptr, false, false);
  EXPECT_EQ(rows.GetSQL(), "Select * From Messages Where AssetType=0 Order By MessageNumber DESC , Title DESC");
  ASSERT_TRUE(rows.OpenReporting(true, true));
  std::string order;
  for (; rows.HasRecord(); rows.MoveNextReporting()) order += rows.Field(5).text;
  // Number 2 comes before 1, and within a number the later title first: d, a, then c, b.
  EXPECT_EQ(order, "dacb");
  CBitmapRecordset pictures(Db(), nullptr, true, true);
  ASSERT_TRUE(pictures.OpenReporting(true, true));
  EXPECT_EQ(pictures.Field(5).text, "picture");
}

INSTANTIATE_TEST_SUITE_P(Backends, UpgradeTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testing::BackendName(info.param); });

}  // namespace
}  // namespace kesto
