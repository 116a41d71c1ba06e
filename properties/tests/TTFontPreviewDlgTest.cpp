// The TrueType character preview offscreen: the face list, the grid's range, and the first and last
// codes that push each other along when they meet.
#include "properties/ui/TTFontPreviewDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include <cstdlib>

namespace kesto {
namespace {

QApplication& PreviewApp() {
  static int argc = 1;
  static char name[] = "character_preview_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

TEST(TTFontPreviewDlg, OpensOnTheFaceAndRangeItWasGiven) {
  PreviewApp();
  CTTFontPreviewDlg dialog("Liberation Ser", 32, 255);
  ASSERT_NE(dialog.FontList()->currentItem(), nullptr);
  EXPECT_EQ(dialog.FontList()->currentItem()->text().toStdString(), "Liberation Serif");
  EXPECT_EQ(dialog.Grid()->FirstCode(), 32);
  EXPECT_EQ(dialog.Grid()->LastCode(), 255);
  EXPECT_TRUE(dialog.Unicode());
  dialog.FontList()->setCurrentRow(0);
  EXPECT_EQ(dialog.FaceName(), dialog.FontList()->item(0)->text().toStdString());
  dialog.Grid()->resize(300, 180);
  const int cell = dialog.Grid()->CellSize();
  EXPECT_GE(cell, 30);  // 30, or the font's widest character
  EXPECT_EQ(dialog.Grid()->Columns(), 300 / cell);
  EXPECT_EQ(dialog.Grid()->RowCount(), (255 + 1 - 32) / (300 / cell));
}

TEST(TTFontPreviewDlg, FirstAndLastCodesPushEachOtherOnlyFromTheOtherSpin) {
  PreviewApp();
  const struct {
    bool first;  // which spin reports
    int value;
    bool focused;
    int wantFirst, wantLast, gridFirst, gridLast;
  } cases[] = {
      {true, 100, true, 100, 255, 100, 255},    // inside the range
      {true, 300, false, 300, 523, 300, 523},   // past the last code, typed elsewhere: last follows
      {true, 300, true, 300, 255, 32, 255},     // past it while typing there: the grid waits
      {false, 20, false, 0, 20, 0, 20},         // at or before the first: the first follows (not below 0)
      {false, 30, true, 32, 30, 32, 255},       // while typing there: the grid waits
  };
  for (const auto& c : cases) {
    CTTFontPreviewDlg dialog("Liberation Sans", 32, 255);
    if (c.first) dialog.OnFirstCode(c.value, c.focused);
    else dialog.OnLastCode(c.value, c.focused);
    EXPECT_EQ(dialog.FirstCode(), c.wantFirst) << c.value;
    EXPECT_EQ(dialog.LastCode(), c.wantLast) << c.value;
    EXPECT_EQ(dialog.Grid()->FirstCode(), c.gridFirst) << c.value;
    EXPECT_EQ(dialog.Grid()->LastCode(), c.gridLast) << c.value;
  }
}

}  // namespace
}  // namespace kesto
