// The TrueType character preview offscreen: the face list, the grid's range, and the first and last
// codes that push each other along when they meet.
#include "properties/ui/TTFontPreviewDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMouseEvent>

#include <cstdlib>
#include <thread>

#include "document/TimelineDoc.h"
#include "properties/ui/CharacterPreview.h"

namespace kesto {
namespace {

// The dialog is driven without being shown: tests call its handlers directly or send mouse presses
// to its grid, then compare the dialog's own codes with those the grid displays. The two may
// differ while a spin has the focus. Adding and applying go out through callbacks, which a test
// replaces with recorders to check the order of calls. Each test that builds a dialog calls
// PreviewApp first, because widgets need an application object.
QApplication& PreviewApp() {
  static int argc = 1;
  static char name[] = "character_preview_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt reads the platform variable when the application is constructed, so it has to be set before
  // this line; the 0 there keeps a value already in the environment. Qt allows one application per
  // process, so an existing one is reused.
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

TEST(TTFontPreviewDlg, OpensOnTheFaceAndRangeItWasGiven) {
  PreviewApp();
  // The name given is only the beginning of a face name, and the list still lands on the full one.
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
  // With 30-pixel cells there are 10 columns, and 224 codes / 10 gives 22, because the division
  // drops a partly filled last row.
  EXPECT_EQ(dialog.Grid()->RowCount(), (255 + 1 - 32) / (300 / cell));
}

TEST(TTFontPreviewDlg, FirstAndLastCodesPushEachOtherOnlyFromTheOtherSpin) {
  PreviewApp();
  // The want columns are the dialog's codes and the grid columns are what is displayed. A push
  // keeps the distance between the codes: 255 - 32 = 223, so first 300 moves last to 300 + 223 =
  // 523, while last 20 would put first at -203, which is held at 0. With the focus in the
  // reporting spin the dialog may hold a reversed range, such as 32 to 30, and the grid keeps its
  // old one.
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
    // Each case gets a new dialog, so a pushed range does not carry over into the next case.
    CTTFontPreviewDlg dialog("Liberation Sans", 32, 255);
    if (c.first) dialog.OnFirstCode(c.value, c.focused);
    else dialog.OnLastCode(c.value, c.focused);
    EXPECT_EQ(dialog.FirstCode(), c.wantFirst) << c.value;
    EXPECT_EQ(dialog.LastCode(), c.wantLast) << c.value;
    EXPECT_EQ(dialog.Grid()->FirstCode(), c.gridFirst) << c.value;
    EXPECT_EQ(dialog.Grid()->LastCode(), c.gridLast) << c.value;
  }
}

void Click(QWidget* widget, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers the press before it returns, so callers can check the result at once. No
  // release is sent.
  QApplication::sendEvent(widget, &press);
}

TEST(TTFontPreviewDlg, ClicksSelectACodeAndItsLabel) {
  PreviewApp();
  CTTFontPreviewDlg dialog("Liberation Sans", 32, 255);
  dialog.Grid()->resize(7 * dialog.Grid()->CellSize(), 4 * dialog.Grid()->CellSize());
  EXPECT_EQ(CTTFontPreviewWnd::CodeText(65), "65 'A'");
  // A space has nothing visible to quote, so its label is the number alone.
  EXPECT_EQ(CTTFontPreviewWnd::CodeText(32), "32");
  EXPECT_EQ(CTTFontPreviewWnd::CodeText(913), QString("913 '") + QChar(char16_t(913)) + "'");
  const int cell = dialog.Grid()->CellSize();
  // Row 4 of 7 columns from 32: 32 + 4 * 7 + 5 = 65.
  ASSERT_TRUE(dialog.Grid()->SelectCharacter(65));
  EXPECT_EQ(dialog.KeyboardCodeText(), "65 'A'");
  // Code 65 is in row 4 and the grid is four rows high, so selecting it may have scrolled. Going
  // back to row 0 makes pixel positions count from code 32 again, and the second cell is then 33.
  dialog.Grid()->SetTopRow(0);
  Click(dialog.Grid(), QPoint(cell + 2, 2));
  EXPECT_EQ(dialog.Grid()->CurrentCode(), 33);
  EXPECT_EQ(dialog.KeyboardCodeText(), "33 '!'");

  // A click past the last code clears the code and the label.
  dialog.OnLastCode(40, false);
  dialog.Grid()->SetTopRow(0);
  // Column 6 of row 2 would be 32 + 2 * 7 + 6 = 52, which lies beyond the new last code 40.
  Click(dialog.Grid(), QPoint(6 * cell + 2, 2 * cell + 2));
  EXPECT_EQ(dialog.Grid()->CurrentCode(), -1);
  EXPECT_TRUE(dialog.KeyboardCodeText().isEmpty());
}

TEST(TTFontPreviewDlg, AddAppliesTheFaceThenTypesTheCharacterAndApplyGoesToTheScene) {
  PreviewApp();
  // The callbacks hold this vector by reference, so it is declared before the dialog and outlives
  // it.
  std::vector<std::string> events;
  CTTFontPreviewDlg::Services services;
  services.applyFace = [&](const std::string& face) { events.push_back("face " + face); };
  services.typeCharacter = [&](int code, bool wide) {
    events.push_back("type " + std::to_string(code) + (wide ? " wide" : ""));
    return true;
  };
  services.applyToScene = [&](const std::string& face) {
    events.push_back("scene " + face);
    return true;
  };
  CTTFontPreviewDlg dialog("Liberation Sans", 32, 1000, nullptr, services);
  dialog.Grid()->resize(300, 180);
  ASSERT_TRUE(dialog.Grid()->SelectCharacter(913));
  EXPECT_TRUE(dialog.OnAdd());
  // findChild returns the first check box it finds, so another one placed ahead would be toggled
  // instead. The callback still receives 913 whole; only the wide flag changes.
  dialog.findChild<QCheckBox*>()->setChecked(false);  // "&Unicode" off: a single byte
  EXPECT_TRUE(dialog.OnAdd());
  EXPECT_TRUE(dialog.OnApply());
  const std::vector<std::string> want{"face Liberation Sans", "type 913 wide", "face Liberation Sans", "type 913",
                                      "scene Liberation Sans"};
  EXPECT_EQ(events, want);

  // No character selected: "&Add" does nothing.
  events.clear();
  dialog.OnLastCode(40, false);
  dialog.Grid()->SetTopRow(0);
  // This is the last pixel of the 300 by 180 grid. With 30-pixel cells it falls on 32 + 5 * 10 + 9
  // = 91, past 40, so the selection is cleared and not even the face is applied.
  Click(dialog.Grid(), QPoint(299, 179));
  EXPECT_FALSE(dialog.OnAdd());
  EXPECT_TRUE(events.empty());
}

TEST(TTFontPreviewDlg, ApplyToTheSceneDropsTheBitmapFontAndTakesTheSpaceWidth) {
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  EXPECT_FALSE(ApplyPreviewFaceToScene(nullptr, "Liberation Sans", {}));
  CTimelineDoc doc;
  // Both fields start at values other than the expected ones, so the checks fail if either is left
  // untouched. The width must come from the measuring callback, which returns 9.
  doc.GetStyleEffects().m_BitmapFontLink = 77;
  doc.GetStyleEffects().m_SpaceWidth = 3;
  ASSERT_TRUE(ApplyPreviewFaceToScene(&doc, "Liberation Serif", [](const LOGFONTA&) { return 9; }));
  EXPECT_EQ(doc.GetStyleEffects().m_BitmapFontLink, 0u);
  EXPECT_EQ(doc.GetStyleEffects().m_SpaceWidth, 9);
}

}  // namespace
}  // namespace kesto
