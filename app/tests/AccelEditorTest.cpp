/*
 * Drives the accelerator editor with synthetic key events and button clicks, and checks the
 * accelerator manager behind it. Keys typed into the capture field become a combination, Assign or
 * Remove changes the manager's tables, and CommandActionAccelerators carries those tables to the
 * shortcuts of a window's actions. The later tests build that link, run the editor modally through
 * Edit and read the keys back in a second run. The last one converts between Qt key sequences and
 * accelerator flags with key codes.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "app/AccelDlgHelper.h"
#include "app/KestoApp.h"
#include "app/tests/OffscreenApplication.h"
#include "app/tests/TestSupport.h"
#include "app/ui/AccelMapDlg.h"
#include "app/ui/ProgramAccelerators.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// sendEvent delivers the event before it returns, so the target's text can be checked right after
// the call. With repeat set, the event looks like the auto-repeat of a key that is held down.
void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods, bool repeat = false) {
  QKeyEvent event(QEvent::KeyPress, key, mods, QString(), repeat);
  QCoreApplication::sendEvent(target, &event);
}
void Release(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods) {
  QKeyEvent event(QEvent::KeyRelease, key, mods);
  QCoreApplication::sendEvent(target, &event);
}

// Gives the tests two commands: 100 "Read" with a default F5, and 200 "Play" with a default Alt+X
// and an own Ctrl+K.
class AccelEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is built, so this comes first.
    testing::Application();
    SetPrompt(&m_prompt);
    m_manager.AddCommandName("Read", 100);
    m_manager.AddCommandName("Play", 200);
    m_manager.AddDefault(100, FVIRTKEY, 116);
    m_manager.AddDefault(200, FVIRTKEY | FALT, 'X');
    // Takes the table as it stands now as the default one. Ctrl+K is added after this line, so it
    // is an own key and not part of the defaults.
    m_manager.MakeDefaultFromCurrent();
    m_manager.Command(200).Add(FVIRTKEY | FCONTROL, 'K', false);
  }
  // The prompt is a member of the fixture and ends with it, so the global pointer to it is cleared
  // first.
  void TearDown() override { SetPrompt(nullptr); }
  // Ctrl, then Shift, then F5 held and let go again.
  void PressCtrlShiftF5(QWidget* field) {
    // The modifiers of a press include the key going down, and those of a release leave out the
    // key going up. When Shift is let go, Ctrl alone is still reported.
    Press(field, Qt::Key_Control, Qt::ControlModifier);
    Press(field, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    Press(field, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    Release(field, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    Release(field, Qt::Key_Shift, Qt::ControlModifier);
    Release(field, Qt::Key_Control, Qt::NoModifier);
  }
  CAcceleratorManager m_manager;
  ScriptedPrompt m_prompt;
  testing::ConfigFolder m_folder;
};

TEST_F(AccelEditorTest, CaptureKeepsModifierOrderAndIgnoresAutoRepeat) {
  CAccelMapDlg dialog(&m_manager);
  CKeyboardEdit* field = dialog.CaptureField();
  PressCtrlShiftF5(field);
  EXPECT_EQ(field->text(), "Ctrl+Shift+F5");
  uint16_t key = 0;
  bool ctrl = false, alt = false, shift = false;
  // GetKey fills the key code and the three modifier flags through its reference parameters; 116
  // is the virtual key code of F5.
  ASSERT_TRUE(field->GetKey(key, ctrl, alt, shift));
  EXPECT_EQ(key, 116);
  EXPECT_TRUE(ctrl && shift && !alt);
  // Holding a key repeats it: the capture stays.
  Press(field, Qt::Key_A, Qt::NoModifier, true);
  EXPECT_EQ(field->text(), "Ctrl+Shift+F5");
  // Another key starts a new combination.
  Press(field, Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(field->text(), "A");
  // Alt makes system key messages; they capture the same way.
  field->ResetKey();
  Press(field, Qt::Key_Alt, Qt::AltModifier);
  Press(field, Qt::Key_Home, Qt::AltModifier);
  EXPECT_EQ(field->text(), "Alt+HOME");
}

TEST_F(AccelEditorTest, AssignNamesTheCommandThatHasTheKeys) {
  CAccelMapDlg dialog(&m_manager);
  // Names in order: "Play" first, "Read" second.
  ASSERT_EQ(dialog.CommandList()->count(), 2);
  EXPECT_EQ(dialog.CommandList()->item(0)->text(), "Play");
  // "Play" is selected from the start, so the list shows its Alt+X and Ctrl+K.
  EXPECT_EQ(dialog.KeyList()->count(), 2);
  dialog.CommandList()->setCurrentRow(1);
  ASSERT_EQ(dialog.KeyList()->count(), 1);
  EXPECT_EQ(dialog.KeyList()->item(0)->text(), "F5");

  // Ctrl+K belongs to "Play": nothing is assigned.
  Press(dialog.CaptureField(), Qt::Key_Control, Qt::ControlModifier);
  Press(dialog.CaptureField(), Qt::Key_K, Qt::ControlModifier);
  dialog.AssignButton()->click();
  // The field names the owner of the captured keys, while the selected "Read" keeps its single F5.
  EXPECT_EQ(dialog.AffectedTo()->text(), "Play");
  EXPECT_EQ(dialog.KeyList()->count(), 1);
  EXPECT_EQ(m_manager.Find(100)->m_Accels.size(), 1u);

  // A free combination goes to the selected command, unlocked.
  dialog.CaptureField()->ResetKey();
  PressCtrlShiftF5(dialog.CaptureField());
  dialog.AssignButton()->click();
  ASSERT_EQ(dialog.KeyList()->count(), 2);
  EXPECT_EQ(dialog.KeyList()->item(1)->text(), "Ctrl+Shift+F5");
  // A successful assignment empties the capture field for the next combination.
  EXPECT_EQ(dialog.CaptureField()->text(), "");
  ASSERT_EQ(m_manager.Find(100)->m_Accels.size(), 2u);
  EXPECT_FALSE(m_manager.Find(100)->m_Accels[1]->m_bLocked);
  EXPECT_EQ(m_manager.Find(100)->m_Accels[1]->m_cVirt, FVIRTKEY | FCONTROL | FSHIFT);
}

TEST_F(AccelEditorTest, LockedKeysStayAndOwnKeysGo) {
  CAccelMapDlg dialog(&m_manager);
  EXPECT_TRUE(dialog.KeyList()->IsLockedRow(0));
  EXPECT_FALSE(dialog.KeyList()->IsLockedRow(1));
  // Row 0 is the default Alt+X, which is locked: Remove reports this through the prompt and leaves
  // both keys. Row 1 is the own Ctrl+K, which goes without a further check here.
  dialog.KeyList()->setCurrentRow(0);
  dialog.RemoveButton()->click();
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Unable to remove this\naccelerator (Locked)");
  EXPECT_EQ(dialog.KeyList()->count(), 2);
  dialog.KeyList()->setCurrentRow(1);
  dialog.RemoveButton()->click();
  EXPECT_EQ(dialog.KeyList()->count(), 1);
  EXPECT_EQ(m_manager.Find(200)->m_Accels.size(), 1u);

  // Reset All brings the defaults back.
  m_manager.Command(100).m_Accels.clear();
  dialog.ResetAllButton()->click();
  EXPECT_EQ(m_manager.Find(100)->m_Accels.size(), 1u);
}

TEST_F(AccelEditorTest, ManagerWithoutNamesDisablesEveryEditingControl) {
  // No names means no command to select, so there is nothing a key could be assigned to or removed
  // from.
  CAcceleratorManager empty;
  CAccelMapDlg dialog(&empty);
  for (QWidget* w : std::initializer_list<QWidget*>{dialog.AssignButton(), dialog.RemoveButton(),
                                                    dialog.ResetAllButton(), dialog.CaptureField()})
    EXPECT_FALSE(w->isEnabled());
  // With names but no default table only Reset All is off.
  CAcceleratorManager named;
  named.AddCommandName("Read", 100);
  CAccelMapDlg second(&named);
  EXPECT_TRUE(second.AssignButton()->isEnabled());
  EXPECT_FALSE(second.ResetAllButton()->isEnabled());
  // Without a manager the dialog ends at once with Cancel.
  CAccelMapDlg none(nullptr);
  // exec must return by itself here, as nothing in the test closes the dialog.
  EXPECT_EQ(none.exec(), QDialog::Rejected);
}

// A window of command actions as the main window builds them.
struct CommandWindow {
  // The command id travels in the action's data, which ties an action to its command in the
  // manager. The window is the parent of the actions and deletes them.
  CommandWindow() {
    for (auto [text, id, keys] : {std::tuple{"&Read", 100u, QKeySequence(Qt::Key_F5)},
                                  std::tuple{"&Play", 200u, QKeySequence("Alt+X")},
                                  std::tuple{"Next Row Tab", 300u, QKeySequence("Alt+.")}}) {
      auto* action = new QAction(text, &window);
      action->setData(id);
      action->setShortcut(keys);
      window.addAction(action);
      actions.push_back(action);
    }
  }
  QMainWindow window;
  // In the order of the constructor's list: index 1 is "Play" and index 2 is "Next Row Tab".
  std::vector<QAction*> actions;
};

TEST_F(AccelEditorTest, ProgramTableComesFromTheCommandsAndIsKeptAcrossRuns) {
  // The manager's write does not create its registry key, so a first value is stored to make the
  // key exist.
  ASSERT_TRUE(WriteProfileInt("", "Marker", 1));
  {
    CommandWindow w;
    CAcceleratorManager manager;
    auto* link = new CommandActionAccelerators(&w.window, manager);
    link->Fill();
    EXPECT_EQ(manager.CommandNames().size(), 3u);
    ASSERT_TRUE(manager.HasDefault());
    // Shortcuts the actions come with enter the table as locked default keys.
    EXPECT_TRUE(manager.Find(100)->m_Accels[0]->m_bLocked);
    // A key the table cannot name stays on its action and is not listed.
    EXPECT_TRUE(manager.Find(300)->m_Accels.empty());

    // The editor on a copy; OK brings it back.
    QTimer::singleShot(0, [] {
      // Edit blocks in the dialog's own event loop. The zero timer fires inside that loop, when
      // the dialog is already the active modal widget, so it must be set before Edit is called.
      auto* dialog = qobject_cast<CAccelMapDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // The names are sorted: "Next Row Tab" is row 0, "Play" row 1 and "Read" row 2.
      dialog->CommandList()->setCurrentRow(1);  // "Play"
      Press(dialog->CaptureField(), Qt::Key_Control, Qt::ControlModifier);
      Press(dialog->CaptureField(), Qt::Key_F9, Qt::ControlModifier);
      dialog->OnAssign();
      dialog->accept();
    });
    ASSERT_TRUE(link->Edit());
    // The default key stays first and the new one follows it. The action whose key has no name in
    // the table keeps its Alt+. untouched.
    EXPECT_EQ(w.actions[1]->shortcuts(), (QList<QKeySequence>{QKeySequence("Alt+X"), QKeySequence("Ctrl+F9")}));
    EXPECT_EQ(w.actions[2]->shortcuts(), QList<QKeySequence>{QKeySequence("Alt+.")});

    // Cancel leaves the accelerators as they are.
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<CAccelMapDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // Reset All drops Ctrl+F9 in the dialog's copy; rejecting the dialog throws that copy away,
      // so the manager still has both keys.
      dialog->ResetAllButton()->click();
      dialog->reject();
    });
    EXPECT_FALSE(link->Edit());
    EXPECT_EQ(manager.Find(200)->m_Accels.size(), 2u);
    EXPECT_EQ(w.actions[1]->shortcuts().size(), 2);
  }
  // The next run reads the operator's key back.
  CommandWindow w;
  // The first window and manager ended with the block above, so Ctrl+F9 can come only from what
  // was stored.
  CAcceleratorManager manager;
  auto* link = new CommandActionAccelerators(&w.window, manager);
  link->Fill();
  EXPECT_EQ(w.actions[1]->shortcuts(), (QList<QKeySequence>{QKeySequence("Alt+X"), QKeySequence("Ctrl+F9")}));
}

TEST_F(AccelEditorTest, CommandsNoMenuHoldsAreListedAndTheirKeysRunThem) {
  CommandWindow w;
  CAcceleratorManager manager;
  auto* link = new CommandActionAccelerators(&w.window, manager);
  std::vector<uint16_t> ran;
  // "Read" is a menu's already; the canvas's own commands join the list.
  link->SetExtraCommands({{"Read", 100}, {"Align Left", 32972}, {"Toggle Text Frames", 33230}},
                         [&ran](uint16_t id) { ran.push_back(id); });
  link->Fill();
  // Three commands come from the actions and two from the extra list; "Read" is in both and counts
  // once.
  EXPECT_EQ(manager.CommandNames().size(), 5u);
  EXPECT_EQ(manager.CommandNames().at("Align Left"), 32972);
  QAction* align = nullptr;
  // The link made this action itself, so it is found by the command id in its data.
  for (QAction* action : w.window.actions())
    if (action->data().toUInt() == 32972) align = action;
  ASSERT_NE(align, nullptr);
  EXPECT_TRUE(align->shortcuts().isEmpty());

  // A key given in the editor runs the command.
  manager.Command(32972).Add(FCONTROL | FVIRTKEY, 'L', false);
  // Brings the changed table to the actions; the shortcut is checked after this call.
  manager.UpdateWndTable();
  EXPECT_EQ(align->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+L")});
  align->trigger();
  EXPECT_EQ(ran, std::vector<uint16_t>{32972});
}

TEST_F(AccelEditorTest, KeysAndAcceleratorsConvertBothWays) {
  struct Case {
    QKeySequence keys;
    uint8_t flags;
    uint16_t vk;
  } cases[] = {
      {QKeySequence("Ctrl+Shift+F5"), FVIRTKEY | FCONTROL | FSHIFT, 116},
      {QKeySequence("Alt+Home"), FVIRTKEY | FALT, 36},
      {QKeySequence(Qt::KeypadModifier | Qt::ControlModifier | Qt::Key_4), FVIRTKEY | FCONTROL, 100},
      {QKeySequence(Qt::KeypadModifier | Qt::Key_Slash), FVIRTKEY, 111},
      {QKeySequence("Ctrl+B"), FVIRTKEY | FCONTROL, 'B'},
      {QKeySequence(Qt::Key_Escape), FVIRTKEY, 27},
  };
  for (const Case& c : cases) {
    // The first key combination of the sequence is converted to flags and a key code, and then
    // back to the same sequence. The keypad modifier must survive the round trip: Ctrl with keypad
    // 4 gives key code 100, not the code of the digit '4'.
    const auto accel = AccelFromKeys(c.keys[0]);
    ASSERT_TRUE(accel.has_value()) << c.keys.toString().toStdString();
    EXPECT_EQ(accel->first, c.flags) << c.keys.toString().toStdString();
    EXPECT_EQ(accel->second, c.vk) << c.keys.toString().toStdString();
    EXPECT_EQ(KeysFromAccel(c.flags, c.vk), c.keys) << c.keys.toString().toStdString();
  }
  // The full stop has no name in the key table, and the accelerator flags have no bit for Meta;
  // both give no value.
  EXPECT_FALSE(AccelFromKeys(QKeySequence("Alt+.")[0]).has_value());
  EXPECT_FALSE(AccelFromKeys(QKeySequence("Meta+A")[0]).has_value());
}

}  // namespace
}  // namespace kesto
