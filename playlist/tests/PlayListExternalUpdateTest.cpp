// The outside caller's update of the playlist by column titles: rows into the first lines, stale lines
// of a longer update emptied, the clear request, and malformed tables refused before a line changes.
#include <gtest/gtest.h>

#include "platform/MessageHub.h"
#include "platform/Variant.h"
#include "playlist/PlayListColumns.h"
#include "playlist/PlayListCtrl.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

// Builds tables as an outside caller would send them and passes them through the hub to the grid's
// receiver. The names are an array of strings; the rows are an array of variants, each holding its
// own string array. The reply is the number of rows written, 0 for a clear, or -1 for a refused
// table. The tests then compare the reply with the lines and with the line count the grid
// remembers.
Variant Names(const std::vector<std::string>& names) { return Variant::Array(SafeArray::FromStrings(names)); }

// Each row is an array of its own, so rows of unequal length can be built for the refusal test.
Variant Rows(const std::vector<std::vector<std::string>>& rows) {
  SafeArray array = SafeArray::Vector(VT_VARIANT, uint32_t(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) array.PutAt(r, Names(rows[r]));
  return Variant::Array(std::move(array));
}

struct PlayListExternalUpdate : ::testing::Test {
  PlayListExternalUpdate() : hub(QueueMessageHub::Mode::CallerPumps), grid(&hub) {
    grid.SetView(&view);
    for (const ColumnInfo& column : set.table) {
      if (column.id < 0) break;
      grid.AddColumn(column);
    }
    grid.InitLines(true, 0);
  }
  LRESULT Update(const Variant& names, const Variant& rows) {
    // The message carries pointers that aren't const, so it gets copies. Send returns the
    // handler's answer, so the two locals live until the grid is done with them.
    Variant n = names, r = rows;
    return hub.Send(grid.GetReceiver(), plmsg::kExternalUpdate, reinterpret_cast<WPARAM>(&n), reinterpret_cast<LPARAM>(&r));
  }
  std::string Field(int32_t row, int32_t column) { return grid.GetLineAt(row)->FieldText(column); }

  testing::FakePlayListHost host;
  testing::FakeGridView view;
  QueueMessageHub hub;
  CPlayListCtrl grid;
  PlayListColumnSet set = BuildStandardColumnSet(PlayListChannelChoices(false, false));
};

// Titles match with exact letter case: "effect" finds no column, while "Effect" in the next test
// does.
TEST_F(PlayListExternalUpdate, RowsGoIntoTheFirstLinesByTitle) {
  EXPECT_EQ(Update(Names({"Control", "File Name", "effect"}), Rows({{"Delay", "00000123", "Wipe/Wipe"}})), 1);
  EXPECT_EQ(Field(0, plcol::kControl), "Delay");
  EXPECT_EQ(Field(0, plcol::kFileName), "00000123");
  EXPECT_NE(Field(0, plcol::kEffect), "Wipe/Wipe");  // "effect" matches no title: its value is ignored
  // An update from outside leaves nothing to undo.
  EXPECT_EQ(grid.UndoStack().StepCount(), 0u);
}

TEST_F(PlayListExternalUpdate, CutCutLeavesNoneAndOtherEffectsBecomeTheLinesTransition) {
  ASSERT_EQ(Update(Names({"Effect", "File Name"}), Rows({{"Cut/Cut", "a"}, {"Fade/Fade", "b"}})), 2);
  EXPECT_EQ(Field(0, plcol::kEffect), "None/None");
  EXPECT_EQ(Field(1, plcol::kEffect), "Fade/Fade");
  // The line has a cut effect text exactly when it has in parameters; the two must agree whichever
  // way "Fade/Fade" was resolved.
  EXPECT_EQ(grid.GetLineAt(1)->GetCutEffectText().empty(), grid.GetLineAt(1)->GetInParams() == nullptr);
}

TEST_F(PlayListExternalUpdate, AShorterUpdateEmptiesTheStaleLinesAndAClearEmptiesTheRest) {
  ASSERT_EQ(Update(Names({"File Name"}), Rows({{"1"}, {"2"}, {"3"}, {"4"}, {"5"}})), 5);
  grid.GetLineAt(6)->SetField(plcol::kFileName, "mine");
  ASSERT_EQ(Update(Names({"File Name"}), Rows({{"a"}, {"b"}, {"c"}})), 3);
  EXPECT_EQ(Field(2, plcol::kFileName), "c");
  EXPECT_EQ(Field(3, plcol::kFileName), "");
  EXPECT_EQ(Field(4, plcol::kFileName), "");
  EXPECT_EQ(Field(6, plcol::kFileName), "mine");  // never written by an update
  EXPECT_EQ(grid.GetExternalLineCount(), 3);
  // Two empty variants are the clear request; the reply is 0 rows, not the -1 of a refusal.
  EXPECT_EQ(Update(Variant(), Variant()), 0);
  EXPECT_EQ(Field(0, plcol::kFileName), "");
  EXPECT_EQ(Field(2, plcol::kFileName), "");
  EXPECT_EQ(Field(6, plcol::kFileName), "mine");
  EXPECT_EQ(grid.GetExternalLineCount(), 0);
}

TEST_F(PlayListExternalUpdate, OnlyTheFirst32NamesCount) {
  std::vector<std::string> names(40, "nothing");
  // Index 35 lies behind the last counted name, index 31. The row is still accepted and counted,
  // but its FILE NAME value goes nowhere.
  names[35] = "File Name";
  std::vector<std::string> row(40, "x");
  row[35] = "ignored";
  ASSERT_EQ(Update(Names(names), Rows({row})), 1);
  EXPECT_EQ(Field(0, plcol::kFileName), "");
}

TEST_F(PlayListExternalUpdate, MalformedTablesAreRefusedBeforeAnyLineChanges) {
  grid.GetLineAt(0)->SetField(plcol::kFileName, "kept");
  SafeArray mixed = SafeArray::Vector(VT_VARIANT, 2);
  mixed.PutAt(0, Names({"new"}));
  mixed.PutAt(1, Variant(int32_t(7)));  // a row that is no string array
  // 501 rows, one more than the grid has lines.
  const std::vector<std::vector<std::string>> tooMany(size_t(kPlayListLineCount) + 1, std::vector<std::string>{"x"});
  struct Case {
    const char* what;
    Variant names, rows;
  };
  const Case cases[] = {
      {"names not strings", Variant(int32_t(1)), Rows({{"new"}})},
      {"rows not variants", Names({"File Name"}), Names({"new"})},
      {"a row of another kind", Names({"File Name"}), Variant::Array(mixed)},
      {"a ragged row", Names({"File Name"}), Rows({{"new"}, {"new", "extra"}})},
      {"more rows than lines", Names({"File Name"}), Rows(tooMany)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Update(c.names, c.rows), -1);
    EXPECT_EQ(Field(0, plcol::kFileName), "kept");
    EXPECT_EQ(grid.GetExternalLineCount(), 0);
  }
  EXPECT_EQ(hub.Send(grid.GetReceiver(), plmsg::kExternalUpdate, 0, 0), -1);  // null pointers
}

}  // namespace
}  // namespace kesto
