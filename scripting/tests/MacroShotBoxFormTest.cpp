// The shot box window: renaming rows, the split's narrowest list, the kept place restored, and the
// editing keys kept from the main window's commands.

#include "scripting/ui/MacroShotBoxForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTreeWidget>

#include "app/tests/OffscreenApplication.h"
#include "platform/Registry.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/ui/HotKeyService.h"

namespace kesto {
namespace {

// Form and box point at each other: the box is built with the form as its window, then the form
// gets the box as its model. Messages are collected in m_boxes instead of opening a dialog that
// would wait for a user.
class MacroShotBoxFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is built.
    testing::Application();
    m_form = std::make_unique<CMacroShotBoxForm>(m_keys);
    m_box = std::make_unique<CMacroShotBox>(m_form.get());
    m_form->SetModel(m_box.get());
    m_form->showBox = [this](const std::string& text) { m_boxes.push_back(text); };
  }
  void TearDown() override {
    // Undone in reverse: the form lets go of the box before the box dies, and the box dies before
    // the window it was given.
    m_form->SetModel(nullptr);
    m_box.reset();
    m_form.reset();
  }

  // Declared before the form that is built with it, so it is destroyed after the form.
  HotKeyService m_keys;
  std::unique_ptr<CMacroShotBoxForm> m_form;
  std::unique_ptr<CMacroShotBox> m_box;
  std::vector<std::string> m_boxes;
};

TEST_F(MacroShotBoxFormTest, RowsAreListedAndRenamedOnlyToFreeValidNames) {
  ASSERT_EQ(m_box->AddMacro(nullptr, "First", "", "RED", 1, 0, ""), 0);
  ASSERT_EQ(m_box->AddMacro(nullptr, "Second", "", "", 2, 0, ""), 0);
  ASSERT_EQ(m_form->List()->topLevelItemCount(), 2);
  EXPECT_EQ(m_form->List()->topLevelItem(0)->text(0), "First");
  // An entry without a document shows this mark where a document would be named.
  EXPECT_EQ(m_form->List()->topLevelItem(1)->text(2), "[new]");
  EXPECT_EQ(m_form->Button("Play")->toolTip(), "Play selected macro");
  EXPECT_TRUE(m_form->Button("Play")->isEnabled());
  EXPECT_FALSE(m_form->Button("Stop")->isEnabled());

  const struct {
    // Names are compared without regard to case, so "FIRST" clashes with "First"; "2nd" fails
    // because it begins with a digit. An accepted name leaves the refusal text empty.
    const char* name;
    bool taken;
    const char* refusal;
  } cases[] = {
      {"FIRST", false, "Macro name must be unique!"},
      {"2nd", false, "Invalid macro name!"},
      {"Renamed", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string refusal;
    EXPECT_EQ(m_form->RenameRow(1, c.name, refusal), c.taken);
    EXPECT_EQ(refusal, c.refusal);
  }
  EXPECT_EQ(m_box->EntryAt(1)->name, "Renamed");
  // A rename counts as an edit.
  EXPECT_NE(m_box->EntryAt(1)->edited, 0u);
}

TEST_F(MacroShotBoxFormTest, TheSplitStopsAtTheTemplateWidth) {
  m_form->resize(800, 300);
  // A width below the least one is raised to it, not refused.
  m_form->SetListWidth(20);
  EXPECT_EQ(m_form->ListWidth(), CMacroShotBoxForm::kTemplateListWidth);
  m_form->SetListWidth(300);
  EXPECT_EQ(m_form->List()->width(), 300);
}

TEST_F(MacroShotBoxFormTest, TheKeptPlaceComesBackMinimisedAndPositionsOffTheWorkAreaAreIgnored) {
  ShotBoxWindowState state;
  state.hasPosition = true;
  state.position = {100000, 50, 100600, 450};  // wholly right of any work area
  state.columns = {90, 70, 300};
  state.listWidth = 220;
  state.show = ShotBoxShow::Minimised;
  // Stored first, since RestoreState takes no arguments and reads the kept state.
  ASSERT_EQ(SaveShotBoxWindowState(state), 0);
  ASSERT_EQ(m_form->RestoreState(), 0);
  EXPECT_TRUE(m_form->isMinimized());
  EXPECT_LT(m_form->geometry().left(), QGuiApplication::primaryScreen()->availableGeometry().right());
  // Dropping the position does not drop the rest: column and list widths are still taken from the
  // same state.
  EXPECT_EQ(m_form->List()->columnWidth(0), 90);
  EXPECT_EQ(m_form->ListWidth(), 220);
  // Saving from the minimised form must keep the minimised mark, or the next start would lose it.
  ASSERT_EQ(m_form->SaveState(), 0);
  ShotBoxWindowState saved;
  ASSERT_EQ(RestoreShotBoxWindowState(saved), 0);
  EXPECT_EQ(saved.show, ShotBoxShow::Minimised);
}

TEST_F(MacroShotBoxFormTest, EditingKeysInTheScriptFieldPassTheMainWindowsCommands) {
  QMainWindow main;
  int copies = 0;
  auto* copy = main.addAction("Copy");
  copy->setShortcut(QKeySequence("Ctrl+C"));
  QObject::connect(copy, &QAction::triggered, [&copies] { ++copies; });
  m_form->setParent(&main);
  main.setCentralWidget(m_form.get());
  main.show();
  // Brings the tab with the script field to the front before the field is given the focus.
  m_form->Tabs()->setCurrentIndex(1);
  m_form->ScriptEdit()->setFocus();
  // Qt sends this event to the focused widget before it looks for a matching shortcut. Accepting
  // it turns the key into an ordinary key press for the widget, so the window's Copy action does
  // not fire.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(m_form->ScriptEdit(), &override);
  EXPECT_TRUE(override.isAccepted());  // the field takes the key before the shortcut
  EXPECT_EQ(copies, 0);
  // Takes the form back from the main window, which would otherwise delete its central widget at
  // the end of the test while m_form still owns it.
  m_form->setParent(nullptr);
}

}  // namespace
}  // namespace kesto

#include "scripting/ui/MacroComboBox.h"

namespace kesto {
namespace {

TEST_F(MacroShotBoxFormTest, TheMacroComboBoxListsTheShotBoxNames) {
  {
    CMacroComboBox none;  // no shot box published yet
    EXPECT_EQ(none.count(), 0);
  }
  ASSERT_EQ(m_box->AddMacro(nullptr, "Opener", "", "", 1, 0, ""), 0);
  // Published before the combo box is built, because the list is expected to be filled as soon as
  // the box exists.
  SetMacroShotBoxModel(m_box.get());
  CMacroComboBox combo;
  ASSERT_EQ(combo.count(), 1);
  // The match ignores case, and the selected name is then the listed spelling.
  EXPECT_TRUE(combo.SelectName("OPENER", false));
  EXPECT_EQ(combo.SelectedName(), "Opener");
  // False tells that the name is not in the list, yet with true as second argument it is kept as
  // the text.
  EXPECT_FALSE(combo.SelectName("Typed", true));
  EXPECT_EQ(combo.SelectedName(), "Typed");
  // The global pointer is cleared while the box still lives; TearDown destroys it next.
  SetMacroShotBoxModel(nullptr);
}

}  // namespace
}  // namespace kesto
