// The text effects dialog's list: the built-in effects, custom effects made by changing one, and the
// ".tfx" files saved to and recalled from a temporary effects folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "properties/AdvncdTextFXDlg.h"
#include "properties/tests/PageFixture.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class EffectsFolder : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("kesto-tfx-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    fs::remove_all(folder);
    TextEffectFile::ForgetFolder();
  }
  fs::path folder;
};

TEST(TextEffectsDialog, BuiltInListAndDefaultOffset) {
  EXPECT_EQ(CAdvncdTextFXDlg::DefaultOffsetFor(720), 35);
  EXPECT_EQ(CAdvncdTextFXDlg::DefaultOffsetFor(1920), 45);
  CAdvncdTextFXDlg dialog(35);
  dialog.FillList({});
  const std::vector<std::string> names = {"None",        "Horizontal Blur", "Vertical Blur", "Drop Down", "Push Up",
                                          "Slide Left",  "Slide Right",     "Kern Left",     "Kern Right"};
  EXPECT_EQ(dialog.Rows(), names);
  EXPECT_EQ(dialog.RowRecord(1).blurWidth, 50);
  EXPECT_EQ(dialog.RowRecord(3).direction, TextEffectRecord::kTopToBottom);
  EXPECT_EQ(dialog.RowRecord(3).offset, 35);
  EXPECT_EQ(dialog.RowRecord(7).kernRate, 10);
  EXPECT_EQ(dialog.RowRecord(0).duration, -1);
  EXPECT_TRUE(dialog.RowRecord(0).IsValid());
}

TEST(TextEffectsDialog, ChangedBuiltInEffectsBecomeNumberedCustomEffects) {
  CAdvncdTextFXDlg dialog(45);
  dialog.FillList({});
  dialog.TakeRow(1);
  TextEffectRecord changed = dialog.Shown();
  changed.blurWidth = 20;
  EXPECT_EQ(dialog.AddRecord(changed), 9);
  EXPECT_EQ(dialog.Rows()[9], "Custom Effect 1");
  changed.blurWidth = 30;
  EXPECT_EQ(dialog.AddRecord(changed), 10);
  EXPECT_EQ(dialog.Rows()[10], "Custom Effect 2");
  // An unchanged built-in one stays its own row; an empty name is never listed.
  EXPECT_EQ(dialog.AddRecord(dialog.RowRecord(2)), 2);
  TextEffectRecord unnamed;
  EXPECT_EQ(dialog.AddRecord(unnamed), -1);
  EXPECT_EQ(dialog.Rows().size(), 11u);
}

TEST(TextEffectsDialog, KernLeftOnTheOutPageAnchorsRight) {
  CAdvncdTextFXDlg dialog(45);
  dialog.FillList({});
  dialog.showOut = true;
  dialog.TakeRow(7);
  EXPECT_EQ(dialog.out.anchor, TextEffectRecord::kAnchorRight);
  EXPECT_EQ(dialog.AddRecord(dialog.out), 7);  // still the built-in effect for an out-effect
}

TEST(TextEffectsDialog, ScalingCodes) {
  struct Case {
    bool to, from, vertical, horizontal;
    int code;
    bool verticalAfter;
  };
  const Case cases[] = {
      {false, false, false, false, 0, false}, {true, false, false, false, 1, true}, {false, true, true, false, 2, true},
      {true, false, false, true, 3, false},   {false, true, false, true, 4, false}, {true, false, true, true, 5, true},
      {false, true, true, true, 6, true},
  };
  for (const Case& c : cases) {
    bool vertical = c.vertical;
    EXPECT_EQ(CAdvncdTextFXDlg::ScalingCode(c.to, c.from, vertical, c.horizontal), c.code);
    EXPECT_EQ(vertical, c.verticalAfter) << c.code;
    bool to, from, v, h;
    CAdvncdTextFXDlg::ReadScaling(c.code, to, from, v, h);
    EXPECT_EQ(to, c.to && c.code != 0);
    EXPECT_EQ(h, c.horizontal && c.code != 0);
    EXPECT_EQ(v, c.verticalAfter);
  }
}

TEST_F(EffectsFolder, SaveAndRecallRoundTripAndListTheFile) {
  CAdvncdTextFXDlg dialog(45);
  dialog.FillList({});
  dialog.in = CAdvncdTextFXDlg::BuiltIn(5, 45);
  dialog.in.SetName("Fly \"In\"");
  dialog.in.duration = 30;
  dialog.out = CAdvncdTextFXDlg::BuiltIn(2, 45);
  dialog.out.SetName("Blur Away");
  const std::string path = CAdvncdTextFXDlg::PathInFolder(folder.string(), "mine");
  ASSERT_TRUE(dialog.Save(path));
  EXPECT_TRUE(fs::exists(folder / "mine.tfx"));
  EXPECT_FALSE(fs::exists(folder / "mine.tfx.tmp"));

  CAdvncdTextFXDlg other(45);
  ASSERT_TRUE(other.Recall(path));
  EXPECT_EQ(other.in.GetName(), "Fly \"In\"");
  EXPECT_EQ(other.in.duration, 30);
  EXPECT_EQ(other.out.blurHeight, 50);
  other.FillList(folder.string());
  ASSERT_EQ(other.Rows().size(), 11u);
  EXPECT_EQ(other.Rows()[9], "Fly \"In\"");
  EXPECT_EQ(other.RowRecord(9).use, 0);
  EXPECT_EQ(other.RowRecord(10).use, 1);
}

TEST_F(EffectsFolder, AFileThatCannotBeReadLeavesTheRecords) {
  { std::ofstream(folder / "broken.tfx") << "xy"; }
  CAdvncdTextFXDlg dialog(45);
  dialog.in = CAdvncdTextFXDlg::BuiltIn(3, 45);
  const TextEffectRecord before = dialog.in;
  EXPECT_FALSE(dialog.Recall((folder / "broken.tfx").string()));
  EXPECT_FALSE(dialog.Recall((folder / "missing.tfx").string()));
  EXPECT_EQ(dialog.in.ToBytes(), before.ToBytes());
  dialog.FillList(folder.string());
  EXPECT_EQ(dialog.Rows().size(), 9u);
}

TEST(TextEffectsDialog, AllElementsLengthOverTheRows) {
  // Ten rows; the longest (8 characters) is not the last one.
  std::vector<int> rows;
  for (int row = 0; row < 10; ++row)
    for (int c = 0; c < (row == 3 ? 8 : 4); ++c) rows.push_back(row);
  TextEffectRecord entire = CAdvncdTextFXDlg::BuiltIn(3, 45);
  entire.applyTo = TextEffectRecord::kAllElements;
  entire.rowDelay = 5;
  entire.characterDelay = 2;
  entire.duration = 0;
  entire.offsetByRow = 0;
  EXPECT_EQ(CAdvncdTextFXDlg::EffectLength(entire, rows), 61);
  EXPECT_EQ(entire.duration, 61);
  TextEffectRecord eachRow = entire;
  eachRow.offsetByRow = 1;
  eachRow.duration = 0;  // the measure above stored 61
  EXPECT_EQ(CAdvncdTextFXDlg::EffectLength(eachRow, rows), 9 * 5 + 16 + 1);
  TextEffectRecord row = entire;
  row.applyTo = TextEffectRecord::kCurrentRow;
  row.duration = 12;
  EXPECT_EQ(CAdvncdTextFXDlg::EffectLength(row, rows), 12);
  TextEffectRecord undefined;
  EXPECT_EQ(CAdvncdTextFXDlg::EffectLength(undefined, rows), 0);
}

using TextEffectsNode = page_testing::PageFixture;

TEST_F(TextEffectsNode, ApplyLengthensTheNodeAndCloseGivesItBack) {
  CNode& node = *Add("Title", new page_testing::TestElement(TypeWindow2D, 0));
  const int opening = CAdvncdTextFXDlg::NodeLength(&node);
  ASSERT_LT(opening, 155);
  CAdvncdTextFXDlg dialog(45);
  dialog.in = CAdvncdTextFXDlg::BuiltIn(3, 45);
  dialog.in.applyTo = TextEffectRecord::kCurrentRow;
  dialog.in.duration = 80;
  dialog.out = CAdvncdTextFXDlg::BuiltIn(4, 45);
  dialog.out.applyTo = TextEffectRecord::kCurrentRow;
  dialog.out.duration = 75;
  EXPECT_EQ(dialog.FitNode(&node, {}, opening), 155);
  EXPECT_EQ(CAdvncdTextFXDlg::NodeLength(&node), 155);
  // Shorter effects later: the node goes back to its opening length, being longer than both.
  dialog.in.duration = 5;
  dialog.out.duration = 5;
  EXPECT_EQ(dialog.FitNode(&node, {}, opening), opening);
  CAdvncdTextFXDlg::RestoreNode(&node, opening);
  EXPECT_EQ(CAdvncdTextFXDlg::NodeLength(&node), opening);
}

TEST(TextEffectsDialog, FileNamesStayInsideTheEffectsFolder) {
  const std::string path = CAdvncdTextFXDlg::PathInFolder("/tmp/effects", "../../etc/passwd");
  EXPECT_EQ(fs::path(path).parent_path(), fs::path("/tmp/effects"));
  EXPECT_EQ(fs::path(path).filename(), "passwd.tfx");
  EXPECT_TRUE(CAdvncdTextFXDlg::PathInFolder("/tmp/effects", "..").empty());
}

}  // namespace
}  // namespace kesto

#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>

#include "app/tests/OffscreenApplication.h"
#include "properties/ui/AdvncdTextFXDlgWidget.h"

namespace kesto {
namespace {

TEST(TextEffectsDialogWidget, ShowsTheListAndSwitchesPagesOffscreen) {
  testing::Application();
  CAdvncdTextFXDlg model(45);
  model.FillList({});
  model.TakeRow(3);
  model.in.duration = 12;
  AdvncdTextFXDlgWidget dialog(model, {});
  EXPECT_EQ(dialog.windowTitle(), "Advanced Text Effects");
  EXPECT_EQ(dialog.effectList->count(), 9);
  EXPECT_EQ(dialog.effectList->currentText(), "Drop Down");
  EXPECT_EQ(dialog.durationEdit->value(), 12);
  dialog.outButton->click();
  EXPECT_TRUE(model.showOut);
  EXPECT_EQ(model.in.duration, 12);
  EXPECT_EQ(dialog.effectList->currentIndex(), 0);
  dialog.durationEdit->setValue(20);
  EXPECT_EQ(model.out.duration, 20);
}

}  // namespace
}  // namespace kesto
