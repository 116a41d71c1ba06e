// Database links: the settings word, the link dialog over real SQLite and PostgreSQL sources, and one
// value read at a record position.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "ScratchDatabase.h"
#include "assets_db/DBLinkDialog.h"
#include "assets_db/DBLinkUpdate.h"
#include "assets_db/odbc/Catalog.h"
#include "document/DBLinkSettings.h"

namespace kesto {
namespace {

// Pack and unpack take the fields as enabled, numeric, decimal places, reserved; the word keeps them
// in bytes 0, 3, 2 and 1, the layout other writers of a stored link use.
TEST(DBLinkSettingsTest, PackAndUnpackNameTheirFields) {
  // Bytes are listed lowest first, so the last row {1, 5, 10, 1} is the word 0x010A0501: enabled 1
  // at the bottom, then reserved 5, ten places, and numeric on top. Its four fields are all
  // nonzero, so an output that unpacking leaves alone shows up there.
  struct Case {
    uint8_t enabled, numeric, decimalPlaces, reserved;
    std::array<uint8_t, 4> bytes;  // lowest byte first
  } cases[] = {
      {1, 1, 2, 0, {1, 0, 2, 1}},
      {1, 0, 3, 0, {1, 0, 3, 0}},
      {0, 0, 0, 127, {0, 127, 0, 0}},
      {1, 1, 10, 5, {1, 5, 10, 1}},
  };
  for (const Case& c : cases) {
    const uint32_t word = uint32_t(PackDBLinkSettings(c.enabled, c.numeric, c.decimalPlaces, c.reserved));
    std::array<uint8_t, 4> bytes{};
    // Taking the bytes by shifting the value, not by looking at memory, keeps the expected arrays
    // the same on a host of either byte order.
    for (size_t i = 0; i < 4; ++i) bytes[i] = uint8_t(word >> (8 * i));
    EXPECT_EQ(bytes, c.bytes) << std::hex << word;
    uint8_t enabled = 0, numeric = 0, decimalPlaces = 0, reserved = 0;
    UnpackDBLinkSettings(int32_t(word), &enabled, &numeric, &decimalPlaces, &reserved);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(numeric, c.numeric);
    EXPECT_EQ(decimalPlaces, c.decimalPlaces);
    EXPECT_EQ(reserved, c.reserved);
  }
}

// The aggregate names its fields in byte order (enabled, reserved, decimal places, numeric), which
// is not the parameter order of PackDBLinkSettings. {1, 0, 2, 1} is therefore 0x01020001: reserved
// is the second value here but the last argument there.
TEST(DBLinkSettingsTest, FieldsLieInTheirBytes) {
  struct Case {
    DBLinkSettings fields;
    uint32_t word;
  } cases[] = {
      {{1, 0, 2, 1}, 0x01020001u},      // enabled, two decimal places, numeric
      {{0, 127, 0, 0}, 0x00007F00u},    // the reserved byte alone
      {{1, 0, 3, 0}, 0x00030001u},      // places kept with numeric off
      {{255, 255, 255, 255}, 0xFFFFFFFFu},
      {{0, 0, 0, 0}, 0u},
  };
  for (const Case& c : cases) {
    // Both sides are compared as unsigned words, because the row of four 255s is -1 when held in
    // an int32_t.
    EXPECT_EQ(uint32_t(c.fields.Word()), c.word) << std::hex << c.word;
    EXPECT_EQ(DBLinkSettings::FromWord(int32_t(c.word)), c.fields) << std::hex << c.word;
  }
}

// One scratch database per back-end, registered as the user source "Link Source", with a table whose
// name holds a quote and columns Names and Points.
class DBLinkDialogTest : public ::testing::TestWithParam<Backend> {
protected:
  // GTEST_SKIP and a failed ASSERT both return from SetUp, and the test body is then not run, so
  // the tests can rely on the tables, the rows and the registered source being there.
  void SetUp() override {
    m_db = std::make_unique<testing::ScratchDatabase>(GetParam());
    if (!m_db->Available()) GTEST_SKIP() << m_db->SkipReason();
    odbc::Connection& db = m_db->Db();
    // Inside a quoted identifier a doubled quote stands for one, so the table is really named
    // Odd"Scores. The quotes also make PostgreSQL keep the capitals, which it would otherwise fold
    // to lower case.
    db.Execute("CREATE TABLE \"Odd\"\"Scores\" (\"Names\" VARCHAR(40), \"Points\" INTEGER)");
    db.Execute("CREATE TABLE \"Other\" (\"Id\" INTEGER)");
    // The tests address these rows by position, counted from 1: record 1 is Ann with 10, record 2
    // Bob with 20, record 3 Cy with 30. Adding or reordering rows changes the expected values
    // further down.
    const char* rows[][2] = {{"Ann", "10"}, {"Bob", "20"}, {"Cy", "30"}};
    for (auto& row : rows)
      db.Execute("INSERT INTO \"Odd\"\"Scores\" VALUES (?, ?)",
                 {odbc::Param::OfText(row[0]), odbc::Param::OfInteger(std::stoi(row[1]))});
    std::string error;
    ASSERT_TRUE(m_db->RegisterAs(kSource, &error)) << error;
  }

  // The dialog gets the addresses of the fixture's own members. What a test changes in source,
  // table or settings before OnInitDialog is what the dialog shows, and what OnOK stores can be
  // read back from the same members. The message service captures the fixture too, so the dialog
  // must not outlive it.
  CDBLinkDialog MakeDialog() {
    CDBLinkDialog::Services services;
    services.showMessage = [this](const std::string& text) { m_messages.push_back(text); };
    CDBLinkDialog dialog(std::move(services));
    dialog.m_pDataSource = &source;
    dialog.m_pTable = &table;
    dialog.m_pField = &field;
    dialog.m_pRecord = &record;
    dialog.m_pSettings = &settings;
    return dialog;
  }

  static constexpr const char* kSource = "Link Source";
  std::unique_ptr<testing::ScratchDatabase> m_db;
  std::vector<std::string> m_messages;
  // Neither name matches the database exactly: the table differs in case and "Name" is only the
  // beginning of "Names". Tests that expect a selection therefore depend on the dialog's loose
  // matching.
  std::string source = kSource, table = "odd\"scores", field = "Name";
  int32_t record = 2;
  // In field order this is enabled, reserved 127, three decimal places, numeric off. The odd
  // reserved value is there to be found again after a store.
  int32_t settings = DBLinkSettings{1, 127, 3, 0}.Word();
};

bool Has(const CDBLinkDialog::Box& box, const std::string& item) {
  return std::find(box.items.begin(), box.items.end(), item) != box.items.end();
}

TEST_P(DBLinkDialogTest, ListsTheSourceItsTablesAndColumns) {
  CDBLinkDialog dialog = MakeDialog();
  dialog.OnInitDialog();
  // Selected() answers a pointer that is null when nothing is selected, so it is asserted before
  // it is dereferenced.
  ASSERT_NE(dialog.sources.Selected(), nullptr);
  EXPECT_EQ(*dialog.sources.Selected(), kSource);
  EXPECT_TRUE(Has(dialog.tables, "Other"));
  ASSERT_NE(dialog.tables.Selected(), nullptr);
  EXPECT_EQ(*dialog.tables.Selected(), "Odd\"Scores");  // found without regard to case
  EXPECT_EQ(dialog.fields.items, (std::vector<std::string>{"Names", "Points"}));
  EXPECT_EQ(*dialog.fields.Selected(), "Names");  // the first column beginning with the bound name
  EXPECT_EQ(dialog.recordText, "2");
  EXPECT_TRUE(dialog.enable);
  EXPECT_FALSE(dialog.numeric);
  EXPECT_EQ(dialog.decimalPlaces, 3);
  // The decimals box follows the numeric option: it is off here although the stored three places
  // are still shown.
  EXPECT_FALSE(dialog.decimalsEnabled);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(m_messages.empty()) << m_messages.front();

  // Another table lists its own columns.
  dialog.tables.selection = int(std::find(dialog.tables.items.begin(), dialog.tables.items.end(), "Other") -
                                dialog.tables.items.begin());
  // Setting the selection alone does not refill the fields box; the handler has to be called after
  // it. The bound "Name" fits no column of this table, and the first column ends up selected.
  dialog.OnTableChange();
  EXPECT_EQ(dialog.fields.items, std::vector<std::string>{"Id"});
  EXPECT_EQ(dialog.fields.selection, 0);
}

TEST_P(DBLinkDialogTest, StoreWritesEveryMemberAndKeepsTheReservedByte) {
  CDBLinkDialog dialog = MakeDialog();
  dialog.OnInitDialog();
  // Index 1 is "Points", the second column in the list the previous test checks.
  dialog.fields.selection = 1;
  dialog.recordText = "3";
  dialog.numeric = true;
  dialog.OnNumeric();
  EXPECT_TRUE(dialog.decimalsEnabled);
  dialog.decimalPlaces = 2;
  ASSERT_TRUE(dialog.OnOK());
  // The stored name is the spelling from the list, which replaces the differently cased one the
  // link was bound with.
  EXPECT_EQ(table, "Odd\"Scores");
  EXPECT_EQ(field, "Points");
  EXPECT_EQ(record, 3);
  // From {1, 127, 3, 0} only the places and the numeric field have changed; 127, which no control
  // shows, has come through the dialog.
  EXPECT_EQ(DBLinkSettings::FromWord(settings), (DBLinkSettings{1, 127, 2, 1}));

  // A record box without a number leaves the record as it was.
  dialog.recordText = "abc";
  // StoreLink answers 0 for success and -1 for a refusal. Text without a number still counts as
  // success here, so a caller cannot tell from the result that the record was kept.
  EXPECT_EQ(dialog.StoreLink(), 0);
  EXPECT_EQ(record, 3);
}

TEST_P(DBLinkDialogTest, OkWithAnEmptyBoxWritesNothingAndStaysOpen) {
  CDBLinkDialog dialog = MakeDialog();
  dialog.OnInitDialog();
  // A selection of -1 means none. The record text and the enable flag below are valid changes, so
  // the checks that follow show that one empty box holds back all the members, not just its own.
  dialog.fields.selection = -1;
  dialog.recordText = "9";
  dialog.enable = false;
  const int32_t before = settings;
  EXPECT_EQ(dialog.StoreLink(), -1);
  EXPECT_FALSE(dialog.OnOK());
  EXPECT_EQ(source, kSource);
  EXPECT_EQ(table, "odd\"scores");
  EXPECT_EQ(field, "Name");
  EXPECT_EQ(record, 2);
  EXPECT_EQ(settings, before);
  // StoreLink and OnOK both refused, yet there is one message in total.
  EXPECT_EQ(m_messages.size(), 1u);
}

TEST_P(DBLinkDialogTest, WithoutABoundSourceTheFirstIsShownWithoutTables) {
  CDBLinkDialog dialog = MakeDialog();
  // Null bindings are allowed for the source and the table. The box then selects its first entry
  // for show, and the tables stay empty until a source is chosen.
  dialog.m_pDataSource = nullptr;
  dialog.m_pTable = nullptr;
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.sources.selection, 0);
  EXPECT_TRUE(dialog.tables.items.empty());
  EXPECT_TRUE(dialog.fields.items.empty());
}

TEST_P(DBLinkDialogTest, NumericNotAllowedTurnsTheOptionOff) {
  settings = DBLinkSettings{1, 0, 4, 1}.Word();
  CDBLinkDialog dialog = MakeDialog();
  // The flag is set before OnInitDialog and wins over the stored word, whose numeric byte is 1
  // with four places.
  dialog.m_numericNotAllowed = true;
  dialog.OnInitDialog();
  EXPECT_FALSE(dialog.numeric);
  EXPECT_FALSE(dialog.numericEnabled);
  EXPECT_FALSE(dialog.decimalsEnabled);
}

TEST_P(DBLinkDialogTest, UnreachableSourceIsReported) {
  std::string error;
  // SQLite creates a missing file but not a missing directory, so the source can be registered and
  // listed while opening it fails.
  ASSERT_TRUE(odbc::WriteDataSource("Gone", kSqliteDriverName, {{"Database", "/nonexistent/dir/x.db"}}, &error));
  source = "Gone";
  CDBLinkDialog dialog = MakeDialog();
  dialog.OnInitDialog();
  ASSERT_NE(dialog.sources.Selected(), nullptr);
  EXPECT_EQ(*dialog.sources.Selected(), "Gone");
  EXPECT_TRUE(dialog.tables.items.empty());
  ASSERT_FALSE(m_messages.empty());
  // rfind with start position 0 can match only at the beginning, so this tests for the prefix and
  // leaves the driver's own wording open.
  EXPECT_EQ(m_messages.front().rfind("Exception opening db:", 0), 0u) << m_messages.front();
}

TEST_P(DBLinkDialogTest, CursorRecordsetReadsTheValueAtARow) {
  for (bool forwardOnly : {false, true}) {
    odbc::Connection db;
    db.Open(ConnectTextForDataSource(kSource));
    odbc::CCursorRecordset set(&db, forwardOnly);
    set.Open("Odd\"Scores", "Names");
    // The rows are asked for forwards, back to 1 and forwards again. A forward-only cursor cannot
    // scroll back, yet both kinds must give the same answers.
    for (auto [row, value] : {std::pair<long, const char*>{2, "Bob"}, {3, "Cy"}, {1, "Ann"}, {3, "Cy"}}) {
      ASSERT_TRUE(set.FetchRow(row)) << row << forwardOnly;
      ASSERT_TRUE(set.Value().has_value());
      EXPECT_EQ(*set.Value(), value) << row << forwardOnly;
    }
    // Rows count from 1 and the table has three, so 4 lies past the end and 0 before the first;
    // both answer false and do not throw.
    EXPECT_FALSE(set.FetchRow(4));
    EXPECT_FALSE(set.FetchRow(0));
  }
  // A field name is an identifier, never SQL text.
  odbc::Connection db;
  db.Open(ConnectTextForDataSource(kSource));
  odbc::CCursorRecordset set(&db, false);
  try {
    // The quote in this name would end the identifier if it were not doubled. Throwing and
    // returning quietly are both accepted; what counts is the table afterwards.
    set.Open("Other", "Id\" FROM \"Other\"; DROP TABLE \"Other");
    set.FetchRow(1);
  } catch (const odbc::OdbcError&) {
  }
  // Nothing is inserted into this table, so its count is 0; had it been dropped, the query could
  // not answer at all.
  EXPECT_EQ(db.QueryText("SELECT COUNT(*) FROM \"Other\""), "0");
}

// The field update's read: names the catalogue does not list, a record before the first and a
// connection text smuggled in as the source's name are refused before the driver sees them.
TEST_P(DBLinkDialogTest, TheUpdateReadsAListedFieldAtItsRecordAndRefusesTheRest) {
  // Field order is enabled, reserved, places, numeric: the first link shows plain text, the second
  // a number with two places, so that 30 at record 3 is expected as "30.00".
  const DBLinkSettings text{1, 0, 0, 0}, twoPlaces{1, 0, 2, 1};
  struct Case {
    const char* what;
    DBLinkRequest link;
    std::optional<std::string> value;
  } cases[] = {
      {"text, table named in another case", {kSource, "odd\"scores", "names", 2, text}, "Bob"},
      {"numeric with two places", {kSource, "Odd\"Scores", "Points", 3, twoPlaces}, "30.00"},
      {"text that is no number stays text", {kSource, "Odd\"Scores", "Names", 1, twoPlaces}, "Ann"},
      {"record 0", {kSource, "Odd\"Scores", "Names", 0, text}, std::nullopt},
      {"past the last record", {kSource, "Odd\"Scores", "Names", 9, text}, std::nullopt},
      {"table not in the catalogue", {kSource, "Odd\"Scores\" --", "Names", 1, text}, std::nullopt},
      {"field not in the table", {kSource, "Other", "Names", 1, text}, std::nullopt},
      {"unknown source", {"Nope", "Other", "Id", 1, text}, std::nullopt},
      {"connection text as source", {std::string(kSource) + ";DRIVER=x", "Other", "Id", 1, text}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The text is fresh for each case, so a refusal has to supply its own reason and cannot pass
    // on one left by an earlier row.
    std::string error;
    EXPECT_EQ(FetchLinkedValue(c.link, &error), c.value) << c.what;
    if (!c.value) {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
}

TEST(DBLinkFormatTest, NumbersTakeTheirDecimalPlacesAndTextStaysAsItIs) {
  struct Case {
    const char* value;
    DBLinkSettings settings;
    const char* shown;
  } cases[] = {
      {"3.14159", {1, 0, 2, 1}, "3.14"}, {"2", {1, 0, 3, 1}, "2.000"},    {"7 ", {1, 0, 0, 1}, "7"},
      {"abc", {1, 0, 2, 1}, "abc"},      {"3.14159", {1, 0, 2, 0}, "3.14159"}, {"", {1, 0, 2, 1}, ""},
      {"1.5", {1, 0, 99, 1}, "1.5000000000"},  // at most ten places
  };
  // With numeric on, "7 " loses its trailing blank and becomes "7", while "abc" and the empty text
  // are no numbers and come back unchanged. With numeric off, "3.14159" keeps its digits although
  // two places are stored.
  for (const Case& c : cases) EXPECT_EQ(FormatLinkedValue(c.value, c.settings), c.shown) << c.value;
}

// Each TEST_P above runs once per back-end. The generator puts the back-end's name into the test
// name, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, DBLinkDialogTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testing::BackendName(info.param); });

}  // namespace
}  // namespace kesto
