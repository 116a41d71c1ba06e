// The canvas's row and tab dialogs over the records they edit: loading, what OK writes back, the edits
// that take digits only, and the x position that is read only when it was edited.

#include <gtest/gtest.h>

#include "animation/RowTabDialogs.h"

namespace kesto {
namespace {

TEST(RowDialog, LoadsTheJustificationAndWritesTheCheckedRadio) {
  struct Case {
    int32_t stored, checked, written;
  };
  const Case cases[] = {
      {0, 0, 0}, {1, 2, 2}, {3, 1, 1},
      // A justification the radios do not offer checks none; OK then keeps the row's own.
      {4, -1, 4},
  };
  for (const Case& c : cases) {
    TextRowRecord row{c.stored};
    C2DRowDialog dialog;
    dialog.SetRow(&row, 2);
    EXPECT_EQ(dialog.GetRow(), 2);
    EXPECT_EQ(dialog.justification, c.stored <= 3 ? c.stored : -1) << c.stored;
    dialog.justification = c.checked;
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(row.justification, c.written) << c.stored;
  }
  C2DRowDialog empty;
  EXPECT_FALSE(empty.OnOK()) << "no row to write";
  EXPECT_STREQ(C2DRowDialog::kTitle, "Row Properties");
}

TEST(TabDialog, RadiosTextsAndWhatOkReads) {
  // The radios in the order of the dialog: none, centre, left, right, numeric, decimal.
  const int32_t values[] = {0, 1, 2, 3, 4, 5};
  for (size_t i = 0; i < C2DTabDialog::kRadios.size(); ++i) EXPECT_EQ(C2DTabDialog::kRadios[i].value, values[i]);
  EXPECT_STREQ(C2DTabDialog::kRadios[1].text, "&Center");

  TextTabStopRecord stop{120, 5, 3, 1};
  C2DTabDialog dialog;
  dialog.SetTab(&stop, 1, 0);
  EXPECT_EQ(dialog.justification, 5);
  EXPECT_TRUE(dialog.autoErase);
  EXPECT_EQ(dialog.ColumnText(), "3");
  EXPECT_EQ(dialog.XText(), "120");
  EXPECT_FALSE(dialog.XEdited());

  // Digits only; the x position at most four of them.
  EXPECT_FALSE(dialog.EditColumn("2a"));
  EXPECT_EQ(dialog.ColumnText(), "3");
  EXPECT_TRUE(dialog.EditColumn("7"));
  EXPECT_FALSE(dialog.EditX("12345"));
  EXPECT_FALSE(dialog.EditX("-5"));
  EXPECT_FALSE(dialog.XEdited()) << "a refused text is no edit";

  dialog.justification = 4;
  dialog.autoErase = false;
  ASSERT_TRUE(dialog.OnOK());
  EXPECT_EQ(stop.justification, 4);
  EXPECT_EQ(stop.autoErase, 0);
  EXPECT_EQ(stop.column, 7);
  EXPECT_EQ(stop.x, 120) << "the x position is read only after an edit";

  dialog.SetTab(&stop, 1, 0);
  ASSERT_TRUE(dialog.EditX("64"));
  ASSERT_TRUE(dialog.EditColumn(""));
  ASSERT_TRUE(dialog.OnOK());
  EXPECT_EQ(stop.x, 64);
  EXPECT_EQ(stop.column, 7) << "an empty column reads nothing";

  // Opening again forgets the edit.
  dialog.SetTab(&stop, 1, 0);
  EXPECT_FALSE(dialog.XEdited());
}

TEST(TabDialog, RemembersItsLastPlacement) {
  C2DTabDialog::RecordPlacement({10, 20, 300, 200, false});
  const C2DTabDialog::Placement last = C2DTabDialog::LastPlacement();
  EXPECT_TRUE(last.valid);
  EXPECT_EQ(last.x, 10);
  EXPECT_EQ(last.width, 300);
}

}  // namespace
}  // namespace kesto
