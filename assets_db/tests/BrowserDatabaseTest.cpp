// The browser's databases on both back-ends: loads with their GUID renewal and ranking, stores, the RGB
// bitmap fonts and the conversions of their older tables, and a source that cannot be opened.
#include "assets_db/BrowserDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "assets_db/BrowserRecordset.h"
#include "assets_db/BrowserSearchCriteria.h"
#include "assets_db/DataSources.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/Prompt.h"
#include "ScratchDatabase.h"

namespace kesto {
namespace {

using testing::ScratchDatabase;

// Hands back a database that knows its connect text but has not been opened. Tests may call a load
// on it at once, since the loads open it themselves.
template <class Database>
std::unique_ptr<Database> Over(ScratchDatabase& scratch) {
  auto database = std::make_unique<Database>();
  database->SetConnectText(scratch.ConnectText());
  return database;
}

// Runs each test once per back-end on a scratch database filled with the blank template. Rows are
// planted and checked through Db(), while the class under test works from the connect text, so a
// test sees what was really stored.
class BrowserDatabaseTest : public ::testing::TestWithParam<Backend> {
protected:
  void SetUp() override {
    m_scratch = std::make_unique<ScratchDatabase>(GetParam());
    // A skip in SetUp returns here and leaves out the test body, but TearDown still runs, so it
    // must cope with a prompt that was not set.
    if (!m_scratch->Available()) GTEST_SKIP() << m_scratch->SkipReason();
    WriteBlankTemplate(Db());
    SetPrompt(&m_prompt);
  }
  // The prompt in use points at a member of this fixture and has to be let go before the fixture
  // is destroyed.
  void TearDown() override { SetPrompt(nullptr); }
  odbc::Connection& Db() { return m_scratch->Db(); }

  // The byte fills all sixteen places of the GUID: 0 makes a style that counts as having none, 9
  // one that already has its own.
  void AddStyle(const std::string& name, uint8_t guidByte) {
    FontStyleRecord r;
    r.styleName = name;
    std::memset(r.effects.m_StyleGuid, guidByte, 16);
    CFontStyleRecordset rows(Db(), nullptr, true, false);
    AddFontStyleRow(rows, r);
  }
  // The title doubles as the GUID, so titles must differ within a test. SortOrder starts at 7, a
  // value that ranking does not give, which makes untouched rows stand out.
  void AddAsset(const std::string& title, int type) {
    Db().Execute("INSERT INTO Messages (Title, AssetType, SortOrder, MessageNumber, AssetGUID) VALUES (?, ?, 7, 1, ?)",
                 {odbc::Param::OfText(title), odbc::Param::OfInteger(type), odbc::Param::OfText(title)});
  }
  // Reads the stored values straight from the table. A null order shows as -1, and rows with the
  // same title would overwrite each other in the map.
  std::map<std::string, int64_t> SortOrders() {
    std::map<std::string, int64_t> orders;
    odbc::Statement rows(Db(), "SELECT Title, SortOrder FROM Messages");
    rows.Execute();
    while (rows.Fetch()) orders[rows.Text(1).value_or("")] = rows.Integer(2).value_or(-1);
    return orders;
  }

  std::unique_ptr<ScratchDatabase> m_scratch;
  ScriptedPrompt m_prompt;
};

TEST_P(BrowserDatabaseTest, StylesWithoutGuidsGetNewOnesStored) {
  AddStyle("Alpha", 0);
  AddStyle("Beta", 0);
  AddStyle("Gamma", 9);
  auto fonts = Over<CBrowserFontDatabase>(*m_scratch);
  CFontStyleList list;
  ASSERT_TRUE(fonts->LoadFontStyles(list, nullptr, true));
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list.GetAt(0)->styleName, "Alpha");
  // Two styles without a GUID must not be given the same new one.
  EXPECT_NE(std::memcmp(list.GetAt(0)->effects.m_StyleGuid, list.GetAt(1)->effects.m_StyleGuid, 16), 0);
  CFontStyleList again;
  ASSERT_TRUE(fonts->LoadFontStyles(again, nullptr, false));
  EXPECT_EQ(again.GetAt(0)->styleName, "Gamma") << "descending";
  // The second list runs Gamma, Beta, Alpha, so its index 2 is the Alpha that stood at index 0
  // before.
  EXPECT_EQ(std::memcmp(again.GetAt(2)->effects.m_StyleGuid, list.GetAt(0)->effects.m_StyleGuid, 16), 0)
      << "the new GUIDs were stored";

  // Store and delete.
  FontStyleRecord* beta = again.GetAt(1);
  beta->comments = "changed";
  fonts->UpdateFontStyle(*beta);
  // Index 0 of the descending list is Gamma.
  fonts->RemoveFontStyle(*again.GetAt(0));
  CFontStyleList last;
  ASSERT_TRUE(fonts->LoadFontStyles(last, nullptr, true));
  ASSERT_EQ(last.GetSize(), 2);
  EXPECT_EQ(last.FindByName("Beta")->comments, "changed");
  EXPECT_EQ(last.FindByName("Gamma"), nullptr);
}

// Ranking writes SortOrder in the table itself: 0 for a row that meets the criterion, 100 for one
// that misses it. The load that follows still filters by the criteria and by asset type, so
// renumbered rows need not appear in the list.
TEST_P(BrowserDatabaseTest, RankingRenumbersEveryRowOfTheTable) {
  AddAsset("Sunset", 1);
  AddAsset("Sunrise", 1);
  AddAsset("Harbour", 1);
  AddAsset("Sun news", 0);  // a message row: ranking names only the table
  CBrowserSearchCriteria criteria;
  CriteriaItem title;
  title.column = "Title";
  title.value = "Sunset";
  title.must = 1;
  criteria.Add(title);
  CriteriaItem blank = title;
  blank.value = "   ";
  blank.must = 0;
  blank.can = 1;  // in use, but blank: no ranking statement of its own
  criteria.Add(blank);
  auto pictures = Over<CBrowserBitmapDatabase>(*m_scratch);
  CBitmapList list;
  ASSERT_TRUE(pictures->LoadBitmapsRanked(list, &criteria, 0));
  // No question is expected, so each one that was asked is printed as a failure of its own.
  for (const auto& q : m_prompt.Asked()) ADD_FAILURE() << q.text;
  const auto orders = SortOrders();
  EXPECT_EQ(orders.at("Sunset"), 0);
  EXPECT_EQ(orders.at("Harbour"), 100);
  EXPECT_EQ(orders.at("Sun news"), 100) << "message rows are renumbered too";
  ASSERT_EQ(list.GetSize(), 1) << "the criteria also select";
  EXPECT_EQ(list.GetAt(0)->title, "Sunset");

  CBitmapList all;
  ASSERT_TRUE(pictures->LoadBitmaps(all, nullptr, false, 0));
  // The three rows of type 1 are loaded and the message row is left out.
  ASSERT_EQ(all.GetSize(), 3);
  EXPECT_EQ(all.GetAt(0)->title, "Sunset") << "by title, descending";
  auto messages = Over<CBrowserMessageDatabase>(*m_scratch);
  CMessageList news;
  ASSERT_TRUE(messages->LoadMessages(news, nullptr, 5, true, false));
  // The one row of type 0; the 5 passed to the load is kept in the list as its notify window.
  ASSERT_EQ(news.GetSize(), 1);
  EXPECT_EQ(news.NotifyWindow(), 5u);
}

TEST_P(BrowserDatabaseTest, RgbFontsAreNumberedReplacedAndDeleted) {
  auto fonts = Over<CBrowserBitmapFontDatabase>(*m_scratch);
  BitmapFontRecord* first = new BitmapFontRecord("First");
  first->SetMapping(65, "/rgb/A.png");
  first->SetMapping(66, "/rgb/B.png");
  ASSERT_TRUE(fonts->AddBitmapFont(*first));
  EXPECT_EQ(first->FontNumber(), 1) << "an empty table starts at 1";
  // Planted directly so that the highest number is 4 while few fonts exist. The next font must get
  // 5, which a count of fonts would not give.
  Db().Execute("INSERT INTO BitmapFontTable (FontRecordID, PathAndFile, CharCode) VALUES (4, '/rgb/4.png', 65)");
  // Loading skips a code above 255 and does not fold it: 300 & 0xFF is 44, and that place must
  // stay empty.
  Db().Execute("INSERT INTO BitmapFontTable (FontRecordID, PathAndFile, CharCode) VALUES (1, '/rgb/x.png', 300)");
  BitmapFontRecord* next = new BitmapFontRecord("Next");
  next->SetMapping(67, "/rgb/C.png");
  ASSERT_TRUE(fonts->AddBitmapFont(*next));
  EXPECT_EQ(next->FontNumber(), 5) << "one past the highest";

  // One answer is scripted, for the one call below that has to ask: code 65 already has a picture
  // and the last argument is true. Cancel makes that call return false.
  m_prompt.Answer(IDCANCEL);
  EXPECT_FALSE(fonts->SetBitmapFontChar(1, 65, "/rgb/A2.png", true));
  // 65 + 256 is 321, whose low byte is 65, so this replaces the picture of A; with false as the
  // last argument it does so without asking.
  EXPECT_TRUE(fonts->SetBitmapFontChar(1, 65 + 256, "/rgb/A3.png", false)) << "the code's low byte";
  // Code 90 has no picture yet, so there is nothing to confirm even with true.
  EXPECT_TRUE(fonts->SetBitmapFontChar(1, 90, "/rgb/Z.png", true));
  BitmapFontRecord* loaded = new BitmapFontRecord();
  ASSERT_TRUE(fonts->LoadBitmapFontChars(*loaded, 1));
  EXPECT_EQ(loaded->PathAndFile(65), "/rgb/A3.png");
  EXPECT_EQ(loaded->PathAndFile(90), "/rgb/Z.png");
  EXPECT_EQ(loaded->PathAndFile(300 & 0xFF), "") << "code 300 is skipped";
  EXPECT_EQ(loaded->FontNumber(), 1);
  EXPECT_TRUE(loaded->SameSource(*loaded));

  EXPECT_TRUE(fonts->DeleteBitmapFontChar(1, 66));
  EXPECT_TRUE(fonts->DeleteBitmapFont(5));
  BitmapFontRecord* after = new BitmapFontRecord();
  ASSERT_TRUE(fonts->LoadBitmapFontChars(*after, 1));
  EXPECT_EQ(after->PathAndFile(66), "");
  EXPECT_EQ(after->PathAndFile(65), "/rgb/A3.png");
  BitmapFontRecord* gone = new BitmapFontRecord();
  // Loading a font number that has no rows still succeeds; only the empty paths show that the font
  // is gone.
  ASSERT_TRUE(fonts->LoadBitmapFontChars(*gone, 5));
  EXPECT_EQ(gone->PathAndFile(67), "");
  // The records were made with new and are given up through Release, not delete.
  for (BitmapFontRecord* r : {first, next, loaded, after, gone}) r->Release();
}

TEST_P(BrowserDatabaseTest, OlderBitmapFontTablesAreConvertedOnOpen) {
  // The old-style row must be there before OpenDatabase, because opening is what converts it.
  Db().Execute("INSERT INTO BitmapFonts (ID, KeyA, KeyTilda) VALUES (3, '/old/A.png', '/old/tilde.png')");
  auto fonts = Over<CBrowserFontDatabase>(*m_scratch);
  ASSERT_TRUE(fonts->OpenDatabase());
  {
    // One old row becomes two under the same ID: the low table takes keys such as KeyA and
    // KeyTilda, the high table keys such as Key200. A key without a picture reads as empty whether
    // it is stored as null or as an empty text.
    odbc::Statement low(Db(), "SELECT KeyA, KeyTilda, KeySpace FROM BitmapFontsLow WHERE ID = 3");
    low.Execute();
    ASSERT_TRUE(low.Fetch());
    EXPECT_EQ(low.Text(1).value_or(""), "/old/A.png");
    EXPECT_EQ(low.Text(2).value_or(""), "/old/tilde.png");
    EXPECT_EQ(low.Text(3).value_or(""), "");
    odbc::Statement high(Db(), "SELECT Key200 FROM BitmapFontsHigh WHERE ID = 3");
    high.Execute();
    ASSERT_TRUE(high.Fetch()) << "an empty high row of the same ID";
    EXPECT_EQ(high.Text(1).value_or(""), "");
  }
  auto rgb = Over<CBrowserBitmapFontDatabase>(*m_scratch);
  ASSERT_TRUE(rgb->OpenDatabase());
  BitmapFontRecord* font = new BitmapFontRecord();
  // The same two pictures can now be loaded as an RGB font whose number is the old ID, with column
  // names turned into character codes: KeyA to 'A' and KeyTilda to '~'.
  ASSERT_TRUE(rgb->LoadBitmapFontChars(*font, 3));
  EXPECT_EQ(font->PathAndFile('A'), "/old/A.png");
  EXPECT_EQ(font->PathAndFile('~'), "/old/tilde.png");
  font->Release();
  // A second open converts nothing again.
  fonts->Close();
  ASSERT_TRUE(fonts->OpenDatabase());
  odbc::Statement count(Db(), "SELECT COUNT(*) FROM BitmapFontTable");
  count.Execute();
  ASSERT_TRUE(count.Fetch());
  // One row for each key that had a picture. A repeated conversion would raise the count, and keys
  // without a picture add no row.
  EXPECT_EQ(count.Integer(1).value_or(0), 2);
}

// A server that restarted drops the browser's connection: the next load and the next insert connect
// again once and go through, without a message to the operator.
TEST_P(BrowserDatabaseTest, AConnectionTheServerDroppedIsMadeAgain) {
  if (GetParam() != Backend::Postgres) GTEST_SKIP() << "only a server drops connections";
  AddAsset("Before", 0);
  auto messages = Over<CBrowserMessageDatabase>(*m_scratch);
  CMessageList list;
  // This load makes the connection that is dropped next; without it there would be nothing to
  // lose.
  ASSERT_TRUE(messages->LoadMessages(list, nullptr, 0, true, false));
  ASSERT_EQ(list.GetSize(), 1);
  ASSERT_TRUE(m_scratch->DropConnections());
  CMessageList again;
  EXPECT_TRUE(messages->LoadMessages(again, nullptr, 0, true, false));
  EXPECT_EQ(again.GetSize(), 1);
  // Dropped a second time, because the load above has already connected again and the insert must
  // meet a dead connection itself.
  ASSERT_TRUE(m_scratch->DropConnections());
  MessageRecord added;
  added.title = "After";
  added.guidText = "{00000000-0000-0000-0000-0000000000AF}";
  EXPECT_NO_THROW(messages->InsertMessage(added));
  CMessageList last;
  EXPECT_TRUE(messages->LoadMessages(last, nullptr, 0, true, false));
  // Two rows show that the insert was neither lost nor carried out twice by the second attempt.
  EXPECT_EQ(last.GetSize(), 2);
  for (const auto& q : m_prompt.Asked()) ADD_FAILURE() << q.text;
}

// A load whose read fails says so, once, and answers false rather than an empty list.
TEST_P(BrowserDatabaseTest, AReadThatFailsIsReportedNotAnEmptyList) {
  AddAsset("Only", 0);
  auto messages = Over<CBrowserMessageDatabase>(*m_scratch);
  CMessageList list;
  ASSERT_TRUE(messages->LoadMessages(list, nullptr, 0, true, false));
  // Dropped through the fixture's connection after a good load, so the next failure comes from
  // reading and not from opening the database. The list still holds a row at this point, and the
  // failed load has to empty it.
  Db().Execute("DROP TABLE Messages");
  EXPECT_FALSE(messages->LoadMessages(list, nullptr, 0, true, false));
  EXPECT_EQ(list.GetSize(), 0);
  const auto asked = m_prompt.Asked();
  ASSERT_EQ(asked.size(), 1u);
  // rfind with position 0 tests for a prefix; the rest of the message comes from the back-end and
  // differs between the two.
  EXPECT_EQ(asked[0].text.rfind("Exception opening Messages recordset: ", 0), 0u) << asked[0].text;
}

// The generator names each instance after its back-end, so a failure shows which one it came from.
INSTANTIATE_TEST_SUITE_P(Backends, BrowserDatabaseTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testing::BackendName(info.param); });

TEST(BrowserDatabaseOpenTest, ASourceThatCannotBeOpenedSaysSoAndLoadsNothing) {
  testing::MakeScratchFolder();
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  CBrowserMessageDatabase messages;
  CMessageList list;
  EXPECT_FALSE(messages.OpenDSN("NoSuchSource"));
  // The failed OpenDSN is not remembered as final: the load tries to open again and reports again,
  // hence two messages.
  EXPECT_FALSE(messages.LoadMessages(list, nullptr, 0, true, false));
  EXPECT_EQ(list.GetSize(), 0);
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 2u) << "once per operation";
  EXPECT_EQ(asked[0].text.rfind("Failure opening Browser database: ", 0), 0u);
  SetPrompt(nullptr);
}

}  // namespace
}  // namespace kesto
