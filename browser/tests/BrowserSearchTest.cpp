// The browser's search dialogs: the date check, the criteria the rows make, and the dialog of a browser
// window over a fixture font database: one at a time, New, Refine and Reset Search, an invalid date.
#include "browser/BrowserSearch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstring>

#include "assets_db/DataSources.h"
#include "assets_db/tests/ScratchDatabase.h"
#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "browser/ui/BrowserSearchDialog.h"
#include "browser/ui/IconGridWidget.h"
#include "interchange/QuantelImport.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// ValidateDateText rewrites its argument on success, so each case works on a copy. Blanks and
// leading zeros go, and a two-digit year up to 50 belongs to 2000 and a later one to 1900: 50
// gives 2050, 51 gives 1951. The refused ones include 29 February of a year that is not a leap
// year and dates with an empty, missing or non-numeric part.
TEST(BrowserSearchDates, MonthDayYearIsCheckedAndNormalised) {
  const struct {
    const char* text;
    const char* result;  // null: refused
  } cases[] = {{" 3/04/2021 ", "3/4/2021"}, {"12/31/99", "12/31/1999"}, {"1/1/50", "1/1/2050"}, {"1/1/51", "1/1/1951"},
               {"2/29/2024", "2/29/2024"},  {"2/29/2023", nullptr},     {"13/1/2020", nullptr},  {"/1/2020", nullptr},
               {"1//2020", nullptr},        {"1/2", nullptr},           {"1/a/2020", nullptr},   {"", nullptr}};
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ValidateDateText(text), c.result != nullptr) << c.text;
    if (c.result) EXPECT_EQ(text, c.result) << c.text;
  }
}

TEST(BrowserSearchCriteriaRows, RowsBecomeCriteriaAndShowAgain) {
  // Choice 1 asks that the text must match, 2 that it must not, 0 neither. The rows left untouched
  // still give criteria, which keeps row and criterion numbers the same.
  std::vector<SearchRow> rows(7);
  rows[0] = {1, "Head"};
  rows[2] = {2, "old words"};
  rows[6] = {0, "1/2/03"};
  std::string second = "2/1/2003";
  CBrowserSearchCriteria criteria;
  ASSERT_TRUE(AppendSearchCriteria(kAssetFonts, rows, kDateBetween, second, criteria));
  ASSERT_EQ(criteria.GetSize(), 7) << "a criterion per row";
  EXPECT_EQ(criteria.GetAt(0).column, "StyleName");
  EXPECT_EQ(criteria.GetAt(0).must, 1);
  EXPECT_EQ(criteria.GetAt(2).mustNot, 1);
  EXPECT_EQ(criteria.GetAt(2).kind, CriteriaItem::Words);
  // One text holds the mode and both dates: "Between", the first date, "~" and the second. The
  // year 03 typed in the row has become 2003. ShowSearchCriteria takes the text apart again.
  EXPECT_EQ(criteria.GetAt(6).value, "Between1/2/2003~2/1/2003");
  EXPECT_EQ(rows[6].text, "1/2/2003") << "the date is written back as read";

  std::vector<SearchRow> shown;
  int mode = -1;
  std::string shownSecond;
  ShowSearchCriteria(kAssetFonts, criteria, shown, mode, shownSecond);
  EXPECT_EQ(shown[0].choice, 1);
  EXPECT_EQ(shown[0].text, "Head");
  EXPECT_EQ(shown[2].choice, 2);
  EXPECT_EQ(shown[6].text, "1/2/2003");
  EXPECT_EQ(mode, kDateBetween);
  EXPECT_EQ(shownSecond, "2/1/2003");

  // A bad date empties the whole list.
  rows[6].text = "31/31/2000";
  // The valid "Head" row is not kept either, so no search can run with only part of what was
  // typed.
  EXPECT_FALSE(AppendSearchCriteria(kAssetFonts, rows, kDateAfter, second, criteria));
  EXPECT_EQ(criteria.GetSize(), 0);

  EXPECT_EQ(SearchFieldsOf(kAssetTaviskClips).size(), 11u);
  // The brackets belong to the column's name here; a criterion on it must spell it the same way.
  EXPECT_STREQ(SearchFieldsOf(kAssetTaviskStills)[1].column, "[Desc]");
  EXPECT_EQ(SearchFieldsOf(kAssetPictures).size(), 6u);
  EXPECT_STREQ(SearchCaptionOf(kAssetTaviskStills), "Tavisk Search");
  EXPECT_STREQ(SearchCaptionOf(kAssetMessages), "Search");
}

class BrowserSearchDialogTest : public testing::BrowserScratchTest {
protected:
  void SetUp() override {
    BrowserScratchTest::SetUp();
    AddBlankSource("Fonts");
    for (const char* name : {"Alpha", "Bravo", "Charlie"}) AddFontStyle(name, "", name[0]);
  }
  // Finds the dialogs by object name among the top-level widgets; the cast relies on that name
  // being used for no other class. Hidden widgets are listed too, so a closed dialog still counts
  // until it is deleted.
  static std::vector<BrowserSearchDialog*> Dialogs() {
    std::vector<BrowserSearchDialog*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "BrowserSearch") found.push_back(static_cast<BrowserSearchDialog*>(w));
    return found;
  }

};

TEST_F(BrowserSearchDialogTest, OneDialogSearchesRefinesAndResets) {
  QMdiArea area;
  area.resize(600, 500);
  BrowserDocHost host;
  host.fontPreference = [] { return std::string("Fonts"); };
  host.messagePreference = [] { return std::string("Fonts"); };
  QMdiSubWindow* window = OpenBrowserWindow(area, std::move(host));
  ASSERT_NE(window, nullptr);
  auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
  CBrowserDoc& doc = frame->Document();
  ASSERT_EQ(frame->ActiveGrid()->List().RecordCount(), 3);

  ASSERT_TRUE(frame->OnCommand(kCmdSearchBrowser));
  ASSERT_TRUE(frame->OnCommand(kCmdSearchBrowser));
  ASSERT_EQ(Dialogs().size(), 1u) << "asked again, the open one is brought forward";
  BrowserSearchDialog* dialog = Dialogs()[0];
  EXPECT_EQ(dialog->windowTitle(), "Search");
  EXPECT_TRUE(doc.SearchDialogOpen());

  dialog->RowText(0)->setText("Bravo");
  dialog->RowChoice(0)->button(1)->setChecked(true);  // Must
  dialog->NewSearch();
  // Seven is one criterion for each row of the font kind, filled in or not.
  EXPECT_EQ(doc.fontCriteria.GetSize(), 7);
  ASSERT_EQ(frame->ActiveGrid()->List().RecordCount(), 1);
  EXPECT_EQ(frame->ActiveGrid()->List().GetCaption(0), "Bravo");
  dialog->RefineSearch();
  EXPECT_EQ(doc.fontCriteria.GetSize(), 14) << "refining adds to the criteria";

  // An invalid date: shown, the criteria emptied, nothing searched.
  dialog->RowText(6)->setText("2/30/2020");
  dialog->RefineSearch();
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Invalid Date");
  EXPECT_EQ(doc.fontCriteria.GetSize(), 0);
  // The grid still shows the one record of the last good search, although the criteria are gone.
  EXPECT_EQ(frame->ActiveGrid()->List().RecordCount(), 1);

  dialog->ResetSearch();
  EXPECT_TRUE(dialog->RowText(0)->text().isEmpty());
  EXPECT_EQ(dialog->RowChoice(0)->checkedId(), 0);
  // With empty rows a new search limits nothing, so all three styles come back.
  dialog->NewSearch();
  EXPECT_EQ(frame->ActiveGrid()->List().RecordCount(), 3);

  // A window shows the criteria already in the list; the document closes the dialog with its kind.
  dialog->close();
  // Closing may take effect through the event loop, so events are run before the document is
  // asked.
  QApplication::processEvents();
  EXPECT_FALSE(doc.SearchDialogOpen());
  doc.fontCriteria.RemoveAll();
  CriteriaItem item;
  item.column = "Typeface";
  // The item's row, not its place in the list, tells which line of the dialog it fills: the only
  // item goes to row 1.
  item.row = 1;
  item.must = 1;
  item.value = "Arial";
  doc.fontCriteria.Add(item);
  frame->OnCommand(kCmdSearchBrowser);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0]->RowText(1)->text(), "Arial");
  EXPECT_EQ(Dialogs()[0]->RowChoice(1)->checkedId(), 1);
  frame->OnCommand(kCmdShowMessages);
  QApplication::processEvents();
  EXPECT_TRUE(Dialogs().empty()) << "showing another kind closes the search";
  EXPECT_FALSE(doc.SearchDialogOpen());
}

// Search Browser over the Quantel pages runs the store's search dialog; what it was given and what the
// operator typed become the browser's filter, and a cancelled search keeps the filter as it was.
TEST_F(BrowserSearchDialogTest, QuantelPagesAreSearchedThroughTheStoresSearchDialog) {
  // The Quantel kind has to be switched on before the window is asked to show it.
  WriteProfileInt("Quantel", "EnableBrowser", 1);
  QMdiArea area;
  area.resize(600, 500);
  BrowserDocHost host;
  host.fontPreference = [] { return std::string("Fonts"); };
  host.messagePreference = [] { return std::string("Fonts"); };
  QMdiSubWindow* window = OpenBrowserWindow(area, std::move(host));
  ASSERT_NE(window, nullptr);
  auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
  ASSERT_TRUE(frame->OnCommand(kCmdShowQuantel));
  int answer = IDOK;
  std::string given;
  // Stands in for the dialog: it notes the title shown at the start before typing over it, and
  // returns whatever answer holds at that moment, so the second search can be cancelled without a
  // new runner.
  CFTPSearchDlg::SetRunner([&](CFTPSearchDlg& dialog) {
    given = dialog.title;
    dialog.title = "Weather";
    dialog.author = "Ann";
    return answer;
  });
  ASSERT_TRUE(frame->OnCommand(kCmdSearchBrowser));
  QuantelFilterParms* filter = frame->Document().quantelFilter.get();
  ASSERT_NE(filter, nullptr) << "the search set no filter";
  EXPECT_EQ(filter->title, "Weather");
  // What was typed as the author is kept as the owner in the filter.
  EXPECT_EQ(filter->owner, "Ann");
  answer = IDCANCEL;
  frame->OnCommand(kCmdSearchBrowser);
  EXPECT_EQ(given, "Weather") << "the dialog starts from the filter";
  EXPECT_EQ(frame->Document().quantelFilter->title, "Weather");
  // The runner holds references to given and answer, so it is taken away before they go out of
  // scope.
  CFTPSearchDlg::SetRunner(nullptr);
}

}  // namespace
}  // namespace kesto
