/*
 * Checks the About box: the title text, the number read out of a version text, the grid of add-on
 * rows and the button that grows the box. A dialog gets its title and folder from the constructor
 * and its version texts and rows from OnInitDialog, which runs before the tests ask for anything.
 * The title also depends on the model name an earlier GetModelName call left behind, so the calls
 * in the title test must keep their order.
 */
#include <gtest/gtest.h>

#include "app/AboutBox.h"
#include "app/KestoApp.h"
#include "automation/VersionStrings.h"

namespace kesto {
namespace {

TEST(AboutBoxTest, TitleSuffixesFollowRunModeAndModel) {
  EXPECT_EQ(GetAboutTitle(false, kOfflineModel), "Kesto Studio (OFFLINE)");
  EXPECT_EQ(GetAboutTitle(true, kOfflineModel), "Kesto Studio Server (OFFLINE)");
  // Called for the name it leaves behind, which the next title reads.
  GetModelName(1);
  EXPECT_EQ(GetAboutTitle(false, 1), "Kesto Studio on Sorrel");
  GetModelName(77);  // not in the table: the name stays
  EXPECT_EQ(GetAboutTitle(true, 77), "Kesto Studio Server on Sorrel");
}

TEST(AboutBoxTest, ProductVersionsAreTheNumberOfTheVersionText) {
  EXPECT_DOUBLE_EQ(ParseProductVersion("Version 6.5 (Release)"), 6.5);
  EXPECT_DOUBLE_EQ(ParseProductVersion("Server Version 0.1"), 0.1);
  EXPECT_DOUBLE_EQ(ParseProductVersion(""), 0.0);
  EXPECT_DOUBLE_EQ(ParseProductVersion("Version"), 0.0);
}

TEST(AboutBoxTest, AnEmptyGridHasOnlyItsHeaderRow) {
  CAboutDlg dialog("Kesto Studio (OFFLINE)", "/opt/kesto/bin/");
  dialog.OnInitDialog("Server Version 0.1", "Build 692", {});
  EXPECT_EQ(dialog.Folder(), "/opt/kesto/bin");
  EXPECT_EQ(dialog.VersionText(), "Server Version 0.1 (Build 692)");
  EXPECT_EQ(dialog.RowCount(), 1);
  EXPECT_EQ(dialog.CellText(0, 0), "Vendor");
  EXPECT_EQ(dialog.CellText(0, 2), "About");
  EXPECT_FALSE(dialog.OnGridClick(0, 2));
}

TEST(AboutBoxTest, OnlyADataRowsButtonCellOpensItsAboutBox) {
  int first = 0, second = 0;
  CAboutDlg dialog("t", "/x");
  dialog.OnInitDialog("v", "c",
                      {{"Velmar", "Weather", [&first] { ++first; }},
                       {"Other", "Ticker", [&second] { ++second; }},
                       {"Quiet", "No box", {}}});
  ASSERT_EQ(dialog.RowCount(), 4);
  EXPECT_EQ(dialog.CellText(2, 1), "Ticker");
  EXPECT_EQ(dialog.CellText(2, 2), "...");
  struct Click {
    int row, column;
    bool opened;
  };
  // Row 0 is the header, row 3 has an empty callback and row 4 lies past the last row, so of these
  // cells just (2, 2) opens a box.
  for (const Click c : {Click{0, 2, false}, Click{1, 0, false}, Click{1, 1, false}, Click{2, 2, true},
                        Click{3, 2, false}, Click{4, 2, false}})
    EXPECT_EQ(dialog.OnGridClick(c.row, c.column), c.opened) << c.row << "," << c.column;
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(AboutBoxTest, TheKeiFletsButtonGrowsTheBoxOnItsFirstPress) {
  CAboutDlg dialog("t", "");
  dialog.OnInitDialog("v", "c", {});
  EXPECT_FALSE(dialog.IsExpanded());  // shown collapsed
  dialog.OnKeiFletsButton();
  EXPECT_TRUE(dialog.IsExpanded());
  dialog.OnKeiFletsButton();
  EXPECT_FALSE(dialog.IsExpanded());
  // The columns share the same total before and after: 100 + 150 + 60 = 310 = 160 + 110 + 40.
  EXPECT_EQ(CAboutDlg::ColumnWidths(100, 150, 60), (std::vector<int>{160, 110, 40}));
}

}  // namespace
}  // namespace kesto
