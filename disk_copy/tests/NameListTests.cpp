/*
 * Checks the text helpers behind the copy dialog's name list: splitting, substring search,
 * wildcard matching and ranges. They are called as static functions on plain strings, so no window
 * or image is needed. Comparisons follow byte values, which makes them case-sensitive.
 */
#include "disk_copy/CopyDlg.h"

#include <gtest/gtest.h>

namespace kesto::fenwa {
namespace {

using Names = std::vector<std::string>;

TEST(NameListTest, SplitDropsEmptyPiecesAndReportsEnds) {
  struct Case {
    std::string text;
    Names pieces;
    bool leading, trailing;
  };
  // Text with no piece at all, empty or just separators, reports both a leading and a trailing
  // end.
  const std::vector<Case> cases = {
      {"A;B;;C;", {"A", "B", "C"}, false, true},
      {";A", {"A"}, true, false},
      {"A", {"A"}, false, false},
      {"", {}, true, true},
      {";;", {}, true, true},
  };
  for (const Case& c : cases) {
    // Both flags start true, so a false in the table shows that the function wrote it. KEPT shows
    // that pieces are appended and the vector is not cleared.
    bool leading = true, trailing = true;
    Names pieces{"KEPT"};
    CCopyDlg::SplitNameList(&leading, &trailing, c.text, pieces, ';');
    Names expected{"KEPT"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(pieces, expected) << c.text;
    EXPECT_EQ(leading, c.leading) << c.text;
    EXPECT_EQ(trailing, c.trailing) << c.text;
  }
}

TEST(NameListTest, OccurrencesDoNotOverlap) {
  // The 7 must vanish: unlike the splitter, this function replaces its output. In "aaa" the search
  // resumes at 2, where one letter is left, so offset 1 is not reported.
  std::vector<int32_t> offsets{7};
  CCopyDlg::FindAllOccurrences("aa", "aaa", offsets);
  EXPECT_EQ(offsets, std::vector<int32_t>{0});
  CCopyDlg::FindAllOccurrences("aa", "aaaa", offsets);
  EXPECT_EQ(offsets, (std::vector<int32_t>{0, 2}));
  CCopyDlg::FindAllOccurrences("x", "aaaa", offsets);
  EXPECT_TRUE(offsets.empty());
}

TEST(NameListTest, PatternsAgainstNames) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  // Some rows differ from common wildcard rules and are pinned here: an empty pattern does not
  // match even an empty name, "ab" matches "abab", and "AB*B" matches "AB".
  const std::vector<Case> cases = {
      {"*.TXT", "A.TXT", true},   {"*.TXT", "A.TXT1", false}, {"A*", "ABC", true},   {"A*", "BA", false},
      {"A*C", "ABC", true},       {"A*C", "AC", true},        {"*", "ANY", true},    {"*", "", true},
      {"**", "X", true},          {"", "X", false},           {"", "", false},       {"AB*B", "ABB", true},
      {"AB*B", "AB", true},       {"abc", "ABC", false},      {"ab", "abab", true},  {"ab", "abc", false},
      {"*B*", "ABC", true},       {"*B*", "AC", false},       {"A*B*C", "ACB", false}, {"A*B*C", "AXBXC", true},
  };
  for (const Case& c : cases) {
    Names matches;
    CCopyDlg::MatchNamePattern(c.pattern, {c.name}, matches);
    EXPECT_EQ(matches.size() == 1, c.matches) << c.pattern << " / " << c.name;
  }
}

TEST(NameListTest, RangesSelectByteOrder) {
  const Names names{"A", "B", "C", "CAT", "D", "DA", "b"};
  Names selection;
  EXPECT_TRUE(CCopyDlg::IsRange("B-D"));
  // Both ends are included. CAT sorts between C and D, DA sorts after D, and the lower-case b
  // comes after all capitals.
  CCopyDlg::ExpandRange("B-D", names, selection);
  EXPECT_EQ(selection, (Names{"B", "C", "CAT", "D"}));
  selection.clear();
  // Blanks around the bounds are ignored, and the bounds need not be names in the list: B sorts
  // before BB, while C and CAT lie between BB and CZ.
  CCopyDlg::ExpandRange(" BB - CZ ", names, selection);
  EXPECT_EQ(selection, (Names{"C", "CAT"}));
  // A range needs exactly one hyphen with text on both sides.
  for (const char* token : {"", "-A", "A-", "A-B-C", "AB"}) EXPECT_FALSE(CCopyDlg::IsRange(token)) << token;
}

}  // namespace
}  // namespace kesto::fenwa
