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

// Drives the text effects dialog in three settings: on its own, with a node whose length it
// changes, and opened on a real text window. An effect starts as a list row or as edited controls,
// goes into the dialog's in- or out-record, and reaches the window through Apply, which also fits
// the node's length. After an edit to the controls, StoreControls must run before Apply; Execute
// and Move do that step themselves. The folder fixture here serves the tests that save and recall
// files.
class EffectsFolder : public ::testing::Test {
protected:
  // The process id and test name form the folder's name, so tests running side by side do not
  // share files. Leftovers are cleared first, because FillList would list their effects and upset
  // the row counts.
  void SetUp() override {
    folder = fs::temp_directory_path() / ("kesto-tfx-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  // GoogleTest also calls this after a failed ASSERT, so the folder goes away however the test
  // body ends.
  void TearDown() override {
    fs::remove_all(folder);
    TextEffectFile::ForgetFolder();
  }
  fs::path folder;
};

// Rows 0 to 8 are the built-in effects, and the other tests here rely on these numbers. The
// constructor's offset ends up in "Drop Down": 35 in, 35 out. "None" is a valid record although
// its duration is -1.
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

// AddRecord compares contents, not just the name: with blurWidth 20 the record no longer matches
// "Horizontal Blur" and gets a numbered name. The built-in effects end at row 8, so the custom
// ones land on rows 9 and 10.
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

// showOut must be set before TakeRow, which copies the row into the record of the page being
// shown. On the Out page the copy's anchor is turned to the right, and AddRecord has to allow for
// that, or this untouched effect would be listed as a custom one.
TEST(TextEffectsDialog, KernLeftOnTheOutPageAnchorsRight) {
  CAdvncdTextFXDlg dialog(45);
  dialog.FillList({});
  dialog.showOut = true;
  dialog.TakeRow(7);
  EXPECT_EQ(dialog.out.anchor, TextEffectRecord::kAnchorRight);
  EXPECT_EQ(dialog.AddRecord(dialog.out), 7);  // still the built-in effect for an out-effect
}

// The code starts at 1 for "to" and 2 for "from"; the horizontal check alone adds 2, both checks
// add 4. So "from" with both gives 2 + 4 = 6. "To" with neither check counts as vertical, which is
// why ScalingCode can change that argument: code 1, vertical now true.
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

// A second dialog does the reading, so nothing can come from the first one's memory. The quotes in
// the name must survive the file format. One file adds two rows, its in-effect (use 0) before its
// out-effect (use 1).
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

// The stream is a temporary that closes at the end of its statement, so both bytes are on disk
// before Recall runs. Reading must fail without touching the in-record, and FillList must skip the
// file, leaving the 9 built-in rows.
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

// With offsetByRow 0 the length is the last row's delay plus the longest row's characters, 9 x 5 +
// 8 x 2 = 61, and it is also written into the record's duration. With offsetByRow 1 it is one
// more, 62. A current-row effect gives its own duration, an undefined one 0.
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

// The node must hold both effects one after the other: 80 + 75 = 155. The first assertion ensures
// that it starts shorter, or no lengthening would show. With 5 + 5 = 10 the opening length acts as
// the lower limit.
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

// Just the last part of the given name is kept and the extension added. A name of ".." leaves
// nothing usable and gives an empty path, which a caller has to check for.
TEST(TextEffectsDialog, FileNamesStayInsideTheEffectsFolder) {
  const std::string path = CAdvncdTextFXDlg::PathInFolder("/tmp/effects", "../../etc/passwd");
  EXPECT_EQ(fs::path(path).parent_path(), fs::path("/tmp/effects"));
  EXPECT_EQ(fs::path(path).filename(), "passwd.tfx");
  EXPECT_TRUE(CAdvncdTextFXDlg::PathInFolder("/tmp/effects", "..").empty());
}

}  // namespace
}  // namespace kesto

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include "app/tests/OffscreenApplication.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "properties/ui/AdvncdTextFXDlgWidget.h"
#include "properties/ui/TextEffectsTarget.h"
#include "text2d/ElementNodes.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// A text window of three rows (4, 8 and 2 characters) on a node of 100 frames, with the dialog open
// on it. Without a canvas the window and node are edited and nothing plays.
class TextEffectsOnWindow : public page_testing::PageFixture {
protected:
  // The text is laid out and the caret placed before Open, because the dialog starts from the
  // effects at the caret and from the node's length at that moment.
  void SetUp() override {
    PageFixture::SetUp();
    window = new CWindow2D;
    FreeText().SetText(u"ABCD\rEFGHIJKL\rMN");
    FreeText().Layout();
    FreeText().SetCaret(0, 0);
    node = Add("Title", window);
    target = std::make_unique<CanvasTextEffectsTarget>(nullptr, node, window);
    dialog.Open(*target, {});
  }
  CLegacyRowBased& FreeText() { return *window->Engine().DLObject().Elements().GetTextRegionPtr(0); }
  // The window's pair at its caret.
  TextEffectRecord WindowIn() {
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    TextEffectRecord in, out;
    EXPECT_TRUE(target->ReadEffects(in, out));
    return in;
  }

  CWindow2D* window = nullptr;
  CNode* node = nullptr;
  std::unique_ptr<CanvasTextEffectsTarget> target;
  CAdvncdTextFXDlg dialog{45};
};

// There is one entry per character and none for the row ends: 4 + 8 + 2 = 14. Node lengths are
// last frame numbers, one less than the count of frames.
TEST_F(TextEffectsOnWindow, TheWindowsRowsAreItsCharacters) {
  EXPECT_EQ(CharacterRowsOf(*window), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(dialog.OpeningLength(), 99);     // frames 0 to 99
  EXPECT_EQ(dialog.controls.duration, 99);  // the node's length when the dialog opened
  EXPECT_EQ(dialog.controls.applyTo, TextEffectRecord::kAllElements);
  EXPECT_FALSE(dialog.out.IsValid());
  dialog.SelectRow(3);  // "Drop Down" travels the default offset
  EXPECT_EQ(dialog.controls.offset, 45);
  EXPECT_EQ(dialog.controls.direction, TextEffectRecord::kTopToBottom);
}

// Takes one edit at a time along the whole way, from the controls through the dialog's record to
// the window, and checks both ends so that a field lost in either copy shows up. The lambdas
// capture nothing, so plain function pointers can hold them.
TEST_F(TextEffectsOnWindow, EveryEditorReachesTheWindowsRecord) {
  struct Case {
    const char* editor;
    void (*edit)(TextEffectControls&);
    bool (*shows)(const TextEffectRecord&);
  };
  const Case cases[] = {
      {"direction", [](TextEffectControls& c) { c.direction = 4; }, [](const TextEffectRecord& r) { return r.direction == 4; }},
      {"offset", [](TextEffectControls& c) { c.offset = 80; }, [](const TextEffectRecord& r) { return r.offset == 80; }},
      {"blur", [](TextEffectControls& c) { c.blurWidth = 7; c.blurHeight = 9; },
       [](const TextEffectRecord& r) { return r.blurWidth == 7 && r.blurHeight == 9; }},
      {"fade", [](TextEffectControls& c) { c.fadeRate = 40; }, [](const TextEffectRecord& r) { return r.fadeRate == 40; }},
      {"kern", [](TextEffectControls& c) { c.kernRate = 12; }, [](const TextEffectRecord& r) { return r.kernRate == 12; }},
      {"anchor", [](TextEffectControls& c) { c.anchor = 2; }, [](const TextEffectRecord& r) { return r.anchor == 2; }},
      {"rotation", [](TextEffectControls& c) { c.rotation = -720; c.axis = 1; },
       [](const TextEffectRecord& r) { return r.rotation == -720 && r.rotationAxis == 1; }},
      {"scale", [](TextEffectControls& c) { c.from = true; c.horizontal = c.vertical = true; c.scale = 2.5; },
       [](const TextEffectRecord& r) { return r.scaling == TextEffectRecord::kFromBoth && r.scale == 2.5; }},
      {"scale to, no checks", [](TextEffectControls& c) { c.to = true; },
       [](const TextEffectRecord& r) { return r.scaling == TextEffectRecord::kToVertical; }},
      {"delays", [](TextEffectControls& c) { c.characterDelay = 2; c.rowDelay = 3; },
       [](const TextEffectRecord& r) { return r.characterDelay == 2 && r.rowDelay == 3; }},
      {"current row", [](TextEffectControls& c) { c.applyTo = 0; c.applyToAll = false; },
       [](const TextEffectRecord& r) { return r.applyTo == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editor);
    // Without this reset a value left by an earlier case could satisfy a later check.
    dialog.Clear(*target);
    c.edit(dialog.controls);
    dialog.StoreControls();
    ASSERT_TRUE(dialog.Apply(*target));
    EXPECT_TRUE(c.shows(WindowIn()));
    EXPECT_TRUE(c.shows(dialog.in));
  }
}

// Execute stores the controls, lists the record and applies it in one call. What was last selected
// decides the row: a change to built-in row 1 adds a numbered row, while a change to the custom
// effect just made overwrites row 9.
TEST_F(TextEffectsOnWindow, AChangedBuiltInEffectIsAppliedAsANumberedCustomOne) {
  dialog.SelectRow(1);  // "Horizontal Blur"
  dialog.controls.blurWidth = 20;
  dialog.Execute(*target);
  EXPECT_EQ(dialog.Rows().back(), "Custom Effect 1");
  EXPECT_EQ(WindowIn().GetName(), "Custom Effect 1");
  EXPECT_EQ(WindowIn().blurWidth, 20);
  // Changing the custom effect keeps its row; changing the built-in one again makes the next number.
  dialog.controls.blurWidth = 30;
  dialog.Execute(*target);
  EXPECT_EQ(dialog.Rows().size(), 10u);
  EXPECT_EQ(dialog.RowRecord(9).blurWidth, 30);
  dialog.SelectRow(1);
  dialog.controls.blurWidth = 40;
  dialog.Execute(*target);
  EXPECT_EQ(dialog.Rows().back(), "Custom Effect 2");
}

TEST_F(TextEffectsOnWindow, AllElementsIsMeasuredOverTheWindowsRowsAndLengthensTheNode) {
  // Largest row 8 characters: 8 x 20 = 160, plus two row delays of 5.
  dialog.controls.characterDelay = 20;
  dialog.controls.rowDelay = 5;
  // The opening duration of 99 is cleared so that the length comes from the delays.
  dialog.controls.duration = 0;
  dialog.StoreControls();
  ASSERT_TRUE(dialog.Apply(*target));
  EXPECT_EQ(CAdvncdTextFXDlg::NodeLength(node), 170);
  EXPECT_EQ(WindowIn().duration, 170);
  EXPECT_EQ(WindowIn().applyTo, TextEffectRecord::kAllElements);
  // An unchanged pair on an animated window is not applied again.
  window->m_bAnimatedElements = 1;
  EXPECT_FALSE(dialog.Apply(*target));
  dialog.Close(*target);
  EXPECT_EQ(CAdvncdTextFXDlg::NodeLength(node), 99);
}

// Move applies the shown effect to the caret's row, then moves the caret and loads the new row's
// effect. Its first flag chooses fields instead of rows, its second forward instead of back.
// Returning to row 0 therefore shows 30, not the 60 typed last.
TEST_F(TextEffectsOnWindow, RowMovesApplyAndShowTheNextRowsEffect) {
  dialog.SetApplyTo(TextEffectRecord::kCurrentRow);
  dialog.controls.fadeRate = 30;
  dialog.Move(*target, false, true);  // applied to row 0, caret on row 1
  int row = -1, column = -1;
  FreeText().GetCaret(row, column);
  EXPECT_EQ(row, 1);
  // Fatal, because the next line reads through this entry's pointer.
  ASSERT_TRUE(window->m_Effects.count(EffectKey::Row(0)));
  EXPECT_EQ(TextEffectRecord::FromBytes(*window->m_Effects[EffectKey::Row(0)].in).fadeRate, 30);
  EXPECT_EQ(dialog.controls.applyTo, TextEffectRecord::kCurrentRow);
  dialog.controls.fadeRate = 60;
  dialog.Move(*target, false, false);  // applied to row 1, back on row 0
  EXPECT_EQ(TextEffectRecord::FromBytes(*window->m_Effects[EffectKey::Row(1)].in).fadeRate, 60);
  EXPECT_EQ(dialog.controls.fadeRate, 30);  // row 0's effect is shown again
  // No canvas, no template fields: a field move stays where it is.
  dialog.Move(*target, true, true);
  EXPECT_FALSE(dialog.templateMode);
}

// ShowPage comes first so that the selection and the stored controls go to the out-record. The
// in-effect keeps its 99 frames and is shown again when the page is switched back.
TEST_F(TextEffectsOnWindow, TheOutPageEditsTheOutEffect) {
  dialog.ShowPage(true);
  dialog.SelectRow(7);  // "Kern Left" anchors right on the Out page
  EXPECT_EQ(dialog.controls.anchor, TextEffectRecord::kAnchorRight);
  dialog.controls.duration = 40;
  dialog.StoreControls();
  ASSERT_TRUE(dialog.Apply(*target));
  TextEffectRecord in, out;
  ASSERT_TRUE(target->ReadEffects(in, out));
  EXPECT_TRUE(out.IsValid());
  EXPECT_EQ(out.kernRate, 10);
  EXPECT_EQ(out.anchor, TextEffectRecord::kAnchorRight);
  // Both defined: the node fits their sum and the Out page shows the out-effect's duration.
  EXPECT_EQ(CAdvncdTextFXDlg::NodeLength(node), 99 + 40);
  EXPECT_TRUE(dialog.showOut);
  EXPECT_EQ(dialog.controls.duration, 40);
  dialog.ShowPage(false);
  EXPECT_EQ(dialog.controls.duration, 99);
}

// The application object must exist before the view, as Qt requires for widgets. The clicks alone
// have to carry the values into the dialog and on to the window.
TEST_F(TextEffectsOnWindow, TheDialogOffscreen) {
  testing::Application();
  AdvncdTextFXDlgWidget view(dialog, *target, {});
  EXPECT_EQ(view.windowTitle(), "Advanced Text Effects");
  EXPECT_EQ(view.effectList->count(), 9);
  EXPECT_FALSE(view.IsExpanded());
  view.customButton->click();
  EXPECT_TRUE(view.IsExpanded());
  EXPECT_EQ(view.customButton->text(), "Cust&om <<");

  // "To" with neither check: the dialog checks "Vert." and the window scales vertically.
  view.scalingGroup->button(1)->click();
  EXPECT_TRUE(view.verticalBox->isChecked());
  view.perRowBox->click();
  EXPECT_EQ(view.durationLabel->text(), "Each Row");
  view.durationEdit->setValue(150);
  view.executeButton->click();
  EXPECT_EQ(WindowIn().scaling, TextEffectRecord::kToVertical);
  EXPECT_EQ(WindowIn().offsetByRow, 1);
  EXPECT_GE(CAdvncdTextFXDlg::NodeLength(node), 150);

  // Nothing plays: Esc closes, and the node gets back its opening length.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent runs the handler before it returns and does not take ownership, so a stack event is
  // fine and the result can be read at once.
  QCoreApplication::sendEvent(&view, &escape);
  EXPECT_EQ(view.result(), QDialog::Rejected);
  EXPECT_EQ(CAdvncdTextFXDlg::NodeLength(node), 99);
}

}  // namespace
}  // namespace kesto
