/*
 * Checks how search criteria turn into SQL conditions and which rows those conditions find. The
 * display form, with values written into the text, is compared case by case; the parameter form is
 * compared together with the list of bound values. The row tests then put single criteria through
 * a font style recordset over five known rows, on both back-ends. Criteria are built by one helper
 * whose flags make a condition required, negated or merely wished for, and a wish adds nothing to
 * the statement unless forced.
 */
#include "assets_db/BrowserSearchCriteria.h"

#include <gtest/gtest.h>

#include "assets_db/BrowserRecordset.h"
#include "ScratchDatabase.h"

namespace kesto {
namespace {

using testing::ScratchDatabase;

// The last three arguments are flags: 1 is a must, 0, 1 a must-not and 0, 0, 1 a can.
CriteriaItem Item(const std::string& column, const std::string& value, int kind, int must, int mustNot = 0,
                  int can = 0) {
  CriteriaItem item;
  item.column = column;
  item.value = value;
  item.kind = kind;
  item.must = must;
  item.mustNot = mustNot;
  item.can = can;
  return item;
}

constexpr int kText = CriteriaItem::Text, kWords = CriteriaItem::Words, kDate = CriteriaItem::Date,
              kNumber = CriteriaItem::Number;

// The start statement matters as much as the items, since it decides how the first condition is
// joined. The Tavisk cases start from an empty one and expect a bare condition without Where.
struct DisplayCase {
  const char* name;
  std::vector<CriteriaItem> items;
  bool tavisk;
  std::string statement;
  std::string display;  // what BuildWhere appends in the display form
};

// GoogleTest finds this by its name and argument type and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class CriteriaDisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(CriteriaDisplayTest, WritesTheCondition) {
  const DisplayCase& c = GetParam();
  CBrowserSearchCriteria criteria;
  criteria.m_bTaviskSyntax = c.tavisk ? 1 : 0;
  for (const CriteriaItem& item : c.items) criteria.Add(item);
  // BuildWhere appends to the string it is given, so the case's own statement is copied and kept
  // for the comparison.
  std::string statement = c.statement;
  criteria.BuildWhere(statement);
  EXPECT_EQ(statement, c.statement + c.display);
}

// The first statement has no Where and the second already has one, so between them they show both
// joiners: Where for the first condition, And for an added one.
const std::string kFonts = "Select * From FontStyles";
const std::string kMessages = "Select * From Messages Where AssetType=0";

// Quotes around a value drop the wildcards. Words are split at blanks, and an unclosed quote drops
// the rest: a "b c leaves only a. Negated words are joined by Or, so alone they reject a row just
// when it holds all the words. For numbers, 1.5 is read as the range 1 to 5, >= 12 negates to <
// 12, and a value that cannot be read leaves the bare Val(Height). The Tavisk form uses * for %
// and writes ranges as two comparisons.
INSTANTIATE_TEST_SUITE_P(
    Cases, CriteriaDisplayTest,
    ::testing::Values(
        DisplayCase{"OnlyCan", {Item("StyleName", "Gold", kText, 0, 0, 1)}, false, kFonts, ""},
        DisplayCase{"MustAndCan",
                    {Item("StyleName", "Gold", kText, 1), Item("Comments", "logo", kText, 0, 0, 1)},
                    false, kFonts, " Where StyleName Like '%Gold%'"},
        DisplayCase{"TaviskText", {Item("[Desc]", "news", kText, 1)}, true, "", "[Desc] Like '*news*'"},
        DisplayCase{"ExactTitle", {Item("Title", "\"Main Title\"", kText, 1)}, false, kMessages,
                    "  And Title Like 'Main Title'"},  // the blank before the joiner, as the list always wrote it
        DisplayCase{"MustNotText", {Item("Title", "x", kText, 0, 1)}, false, kFonts, " Where Title NOT LIKE '%x%'"},
        DisplayCase{"EmptyMust", {Item("Comments", "", kText, 1)}, false, kFonts, " Where Comments Like '%%'"},
        DisplayCase{"QuoteDoubled", {Item("StyleName", "O'Brien", kText, 1)}, false, kFonts,
                    " Where StyleName Like '%O''Brien%'"},
        DisplayCase{"WordsMust", {Item("Comments", "a \"b c\" d", kWords, 1)}, false, kFonts,
                    " Where Comments Like '%a%' And Comments Like '%b c%' And Comments Like '%d%'"},
        DisplayCase{"WordsMustNot", {Item("Comments", "red blue", kWords, 0, 1)}, false, kFonts,
                    " Where Comments Not Like '%red%' Or Comments Not Like '%blue%'"},
        DisplayCase{"WordsUnmatchedQuote", {Item("Comments", "a \"b c", kWords, 1)}, false, kFonts,
                    " Where Comments Like '%a%'"},
        DisplayCase{"NumberDecimalIsARange", {Item("Height", "1.5", kNumber, 1)}, false, kFonts,
                    " Where Val(Height) BETWEEN 1 AND 5"},
        DisplayCase{"NumberAtLeast", {Item("Height", ">= 12", kNumber, 1)}, false, kFonts,
                    " Where Val(Height) >= 12"},
        DisplayCase{"NumberAtLeastMustNot", {Item("Height", ">= 12", kNumber, 0, 1)}, false, kFonts,
                    " Where Val(Height) < 12"},
        DisplayCase{"NumberEqual", {Item("Height", "7", kNumber, 1)}, false, kFonts, " Where Val(Height) = 7"},
        DisplayCase{"NumberWithoutDigits", {Item("Height", "abc", kNumber, 1)}, false, kFonts,
                    " Where Val(Height)"},
        DisplayCase{"NumberUnknownPrefix", {Item("Height", "~5", kNumber, 1)}, false, kFonts,
                    " Where Val(Height)"},
        DisplayCase{"TaviskNumberRange", {Item("[StillID]", "10-20", kNumber, 1)}, true, "",
                    "[StillID] >= 10 AND [StillID] <= 20"},
        DisplayCase{"TaviskNumberRangeMustNot", {Item("[StillID]", "10-20", kNumber, 0, 1)}, true, "",
                    "[StillID] < 10 OR [StillID] > 20"},
        DisplayCase{"DateBefore", {Item("LastModified", "Before1/2/2003", kDate, 1)}, false, kFonts,
                    " Where LastModified < DateValue('1/2/2003')"},
        DisplayCase{"DateAfterMustNot", {Item("LastModified", "After1/2/2003", kDate, 0, 1)}, false, kFonts,
                    " Where LastModified <= DateValue('1/2/2003')"},
        DisplayCase{"DateBetweenMustNot", {Item("LastModified", "Between1/2/2003~3/4/2003", kDate, 0, 1)}, false,
                    kFonts, " Where LastModified NOT BETWEEN DateValue('1/2/2003') AND DateValue('3/4/2003')"},
        DisplayCase{"TaviskDateBetween", {Item("[CRDate]", "Between1/2/2003~3/4/2003", kDate, 1)}, true, "",
                    "([CRDate] > '1/2/2003') AND ([CRDate] < '3/4/2003')"},
        DisplayCase{"TwoTaviskCriteria",
                    {Item("[Desc]", "news", kText, 1), Item("[StillID]", "5", kNumber, 1)}, true, "",
                    "[Desc] Like '*news*' And [StillID] = 5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Five criteria give six parameters: one for each text, two for the two words, two for the two
// dates and none for the number, which is written into the statement as digits. The parameters
// must stand in the order of their question marks.
TEST(CriteriaParameters, ValuesTravelAsBoundParameters) {
  CBrowserSearchCriteria criteria;
  criteria.Add(Item("StyleName", "O'Brien; 100%_!", kText, 1));
  criteria.Add(Item("Comments", "\"exact\"", kText, 1));
  criteria.Add(Item("Keywords", "red blue", kWords, 0, 1));
  criteria.Add(Item("LastModified", "Between1/2/2003~3/4/2003", kDate, 1));
  criteria.Add(Item("Height", ">5", kNumber, 1));
  std::string statement = kFonts;
  std::vector<odbc::Param> params;
  criteria.BuildWhere(statement, params);
  EXPECT_EQ(statement, kFonts +
                           " Where StyleName Like ? ESCAPE '!' And Comments Like ? ESCAPE '!'"
                           " And Keywords Not Like ? ESCAPE '!' Or Keywords Not Like ? ESCAPE '!'"
                           " And LastModified BETWEEN DateValue(?) AND DateValue(?) And Val(Height) > 5");
  std::vector<std::string> texts;
  for (const odbc::Param& p : params) texts.push_back(p.text);
  // The escape sign ! goes before %, _ and ! itself, so 100%_! becomes 100!%!_!! inside the outer
  // wildcards. The apostrophe is not doubled here, since a bound value is no part of the SQL text.
  // The quoted value is bound without wildcards.
  EXPECT_EQ(texts, (std::vector<std::string>{"%O'Brien; 100!%!_!!%", "exact", "%red%", "%blue%", "1/2/2003",
                                              "3/4/2003"}));
}

TEST(CriteriaParameters, RemoveAllEmptiesTheList) {
  CBrowserSearchCriteria criteria;
  criteria.Add(Item("Title", "a", kText, 1));
  criteria.RemoveAll();
  EXPECT_EQ(criteria.GetSize(), 0);
  // An emptied list must leave the statement as it was, with no joiner left hanging.
  std::string statement = kFonts;
  criteria.BuildWhere(statement);
  EXPECT_EQ(statement, kFonts);
}

TEST(CriteriaParameters, ForceWritesCanCriteria) {
  CBrowserSearchCriteria criteria;
  std::string text;
  // With true as the last argument a can criterion is written like a must; BuildWhere leaves the
  // same kind of item out, as the OnlyCan case shows.
  criteria.AppendCriterion(text, Item("Title", "a", kText, 0, 0, 1), true);
  EXPECT_EQ(text, " Where Title Like '%a%'");
}

// Each call takes one word off the front of the text and skips leading blanks, which is what ends
// the loop. A phrase keeps its quotes in the returned word.
TEST(CriteriaParameters, NextWordTakesPhrasesWhole) {
  std::string text = "  one \"two three\" four";
  std::string word;
  std::vector<std::string> words;
  while (CBrowserSearchCriteria::NextWord(text, word)) words.push_back(word);
  EXPECT_EQ(words, (std::vector<std::string>{"one", "\"two three\"", "four"}));
}

// The rows each kind of condition finds, on both back-ends.
class CriteriaRowsTest : public ::testing::TestWithParam<Backend> {
protected:
  void SetUp() override {
    m_scratch = std::make_unique<ScratchDatabase>(GetParam());
    if (!m_scratch->Available()) GTEST_SKIP() << m_scratch->SkipReason();
    WriteBlankTemplate(Db());
    struct Row {
      const char* name;
      const char* comments;
      const char* height;
      const char* modified;
    };
    // Each row is there for a border case: mixed case, a height with a unit, a height without
    // digits, two names that begin or end around 100, and dates just outside the ranges searched
    // for. Changing one value can alter several expected lists below.
    const Row rows[] = {
        {"Gold Bold", "Logo red", "12", "2003-01-01 10:00:00"},
        {"gold thin", "blue", "1.5cm", "2003-02-15 00:00:00"},
        {"Silver", "red and blue", "30", "2003-03-05 09:00:00"},
        {"O'Brien; 100%", "x", "5", "2004-01-01 00:00:00"},
        {"100 percent", "plain", "none", "2004-06-01 00:00:00"},
    };
    // Numbers the rows from 1 in the order above, which is also the order of the names in the
    // expected lists.
    int order = 0;
    for (const Row& row : rows)
      Db().Execute(std::string("INSERT INTO FontStyles (StyleName, Comments, Height, SortOrder, LastModified) "
                               "VALUES (?, ?, ?, ?, '") + row.modified + "')",
                   {odbc::Param::OfText(row.name), odbc::Param::OfText(row.comments), odbc::Param::OfText(row.height),
                    odbc::Param::OfInteger(++order)});
  }
  odbc::Connection& Db() { return m_scratch->Db(); }

  // Runs one criterion and returns the style names found. A search that cannot run also returns an
  // empty list, so it is recorded as a failure with its SQL; otherwise the tests that expect no
  // rows would pass on a broken statement.
  std::vector<std::string> Find(const CriteriaItem& item) {
    CBrowserSearchCriteria criteria;
    criteria.Add(item);
    // The recordset is given the address of the criteria, which are declared first and so outlive
    // it.
    CFontStyleRecordset rows(Db(), &criteria, true, false);
    std::vector<std::string> names;
    if (!rows.OpenReporting(false, true)) {
      ADD_FAILURE() << rows.GetSQL() << ": " << rows.LastError();
      return names;
    }
    // Opening already stands on the first record, so the loop reads before it moves. Field 3 is
    // the style name.
    for (; rows.HasRecord(); rows.MoveNextReporting()) names.push_back(rows.Field(3).text);
    return names;
  }

  std::unique_ptr<ScratchDatabase> m_scratch;
};

using Names = std::vector<std::string>;

TEST_P(CriteriaRowsTest, TextIsFoundWithoutRegardToCase) {
  EXPECT_EQ(Find(Item("StyleName", "GOLD", kText, 1)), (Names{"Gold Bold", "gold thin"}));
  // Quotes ask for the whole value but still ignore case: "silver" finds Silver.
  EXPECT_EQ(Find(Item("StyleName", "\"silver\"", kText, 1)), (Names{"Silver"}));
  // The other three names contain an o in upper or lower case.
  EXPECT_EQ(Find(Item("StyleName", "o", kText, 0, 1)), (Names{"Silver", "100 percent"}));
  // Both words are needed, in any place: Gold Bold has just red and gold thin just blue.
  EXPECT_EQ(Find(Item("Comments", "red blue", kWords, 1)), (Names{"Silver"}));
  EXPECT_EQ(Find(Item("Comments", "logo plain", kWords, 0, 0, 1)).size(), 5u);  // Can does not filter
}

TEST_P(CriteriaRowsTest, QuotesSemicolonsAndPercentFindExactlyTheirRows) {
  EXPECT_EQ(Find(Item("StyleName", "O'Brien; 100%", kText, 1)), (Names{"O'Brien; 100%"}));
  // The percent sign is matched as a character; as a wildcard it would also find 100 percent.
  EXPECT_EQ(Find(Item("StyleName", "100%", kText, 1)), (Names{"O'Brien; 100%"}));
  // The whole text is searched for as a name and matches none, and the table must still be there
  // afterwards.
  EXPECT_EQ(Find(Item("StyleName", "'; DROP TABLE FontStyles; --", kText, 1)), Names{});
  EXPECT_TRUE(TableExists(Db(), "FontStyles"));
  // As a wildcard the underscore would match all five names.
  EXPECT_EQ(Find(Item("StyleName", "_", kText, 1)), Names{});
}

TEST_P(CriteriaRowsTest, NumbersCompareByTheirValue) {
  // Heights are stored as text and compared as numbers; compared as text, "5" would come after
  // "12" and bring in O'Brien; 100%.
  EXPECT_EQ(Find(Item("Height", ">= 12", kNumber, 1)), (Names{"Gold Bold", "Silver"}));
  // The exact rest of the search above: 1.5cm counts by its leading number, and none, which has no
  // digits, falls below 12 and is not lost.
  EXPECT_EQ(Find(Item("Height", ">= 12", kNumber, 0, 1)), (Names{"gold thin", "O'Brien; 100%", "100 percent"}));
  // The upper end belongs to the range, so 5 is found; 1.5cm lies inside it and none falls below
  // it.
  EXPECT_EQ(Find(Item("Height", "1-5", kNumber, 1)), (Names{"gold thin", "O'Brien; 100%"}));
  EXPECT_EQ(Find(Item("Height", "30", kNumber, 1)), (Names{"Silver"}));
}

TEST_P(CriteriaRowsTest, DatesCompareByDay) {
  EXPECT_EQ(Find(Item("LastModified", "Before1/2/2003", kDate, 1)), (Names{"Gold Bold"}));
  // Dates are read month first: 3/1/2003 is the first of March. Read as the third of January, it
  // would also find gold thin of 15 February.
  EXPECT_EQ(Find(Item("LastModified", "After3/1/2003", kDate, 1)), (Names{"Silver", "O'Brien; 100%", "100 percent"}));
  EXPECT_EQ(Find(Item("LastModified", "Between1/2/2003~3/4/2003", kDate, 1)), (Names{"gold thin"}));
  // The other four rows, with none missing: Gold Bold lies one day before the range and Silver one
  // day after it.
  EXPECT_EQ(Find(Item("LastModified", "Between1/2/2003~3/4/2003", kDate, 0, 1)),
            (Names{"Gold Bold", "Silver", "O'Brien; 100%", "100 percent"}));
}

// Backends that are not available skip their tests in SetUp, so the suite can run with just one of
// them.
INSTANTIATE_TEST_SUITE_P(Backends, CriteriaRowsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testing::BackendName(info.param); });

}  // namespace
}  // namespace kesto
