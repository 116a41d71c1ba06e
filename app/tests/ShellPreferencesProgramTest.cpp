// The running program's preference sheet and keyboard shortcuts: the Preferences command opens the sheet
// with its seven pages, and a shortcut assigned in the "Accel Editor" works in the main window at once
// and is kept in the registry for the next run.

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTimer>

#include "app/AcceleratorManager.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/AccelMapDlg.h"
#include "app/ui/PreferencesDlg.h"
#include "platform/Profile.h"

namespace kesto::testing {
namespace {

class ShellPreferencesProgramTest : public RunningProgramTest {};

TEST_F(ShellPreferencesProgramTest, PreferenceSheetOpensWithItsPagesInOrder) {
  StartProgram("k59-preferences");
  MainWindow* main = m_shell->GetMainWindow();
  QStringList captions;
  WhenModalOpens("PreferencesDlg", [&captions](QDialog* dialog) {
    auto* sheet = static_cast<PreferencesDlg*>(dialog);
    for (int i = 0; i < sheet->Pages()->count(); ++i) captions << sheet->Pages()->tabText(i);
    sheet->reject();
  });
  main->Commands().Execute(32897);
  EXPECT_EQ(captions, (QStringList{"CG Preferences", "Spelling", "Paths", "Animation Settings", "Browser", "Alignment",
                                   "Windows", "Coordinate System"}));
}

TEST_F(ShellPreferencesProgramTest, AssignedShortcutWorksAndIsStored) {
  StartProgram("k59-shortcuts");
  MainWindow* main = m_shell->GetMainWindow();
  constexpr UINT kSpellCheck = 32896;
  ASSERT_NE(main->CommandAction(kSpellCheck), nullptr);
  ASSERT_FALSE(m_app->Accelerators().IsEmpty());
  bool found = false;
  WhenModalOpens("AccelEditor", [&found](QDialog* dialog) {
    auto* editor = static_cast<CAccelMapDlg*>(dialog);
    const QList<QListWidgetItem*> rows = editor->CommandList()->findItems("Spell Check", Qt::MatchExactly);
    found = !rows.isEmpty();
    if (found) editor->CommandList()->setCurrentItem(rows[0]);
    for (auto [key, mods] : {std::pair{Qt::Key_Control, Qt::ControlModifier}, std::pair{Qt::Key_F9, Qt::ControlModifier}}) {
      QKeyEvent press(QEvent::KeyPress, key, mods);
      QCoreApplication::sendEvent(editor->CaptureField(), &press);
    }
    editor->OnAssign();
    editor->accept();
  });
  main->Commands().Execute(kShortcutKeysCommand);
  ASSERT_TRUE(found);
  EXPECT_TRUE(main->CommandAction(kSpellCheck)->shortcuts().contains(QKeySequence("Ctrl+F9")));
  QKeyEvent key(QEvent::KeyPress, Qt::Key_F9, Qt::ControlModifier);
  EXPECT_EQ(main->AcceleratorCommand(key), std::optional<int>(int(kSpellCheck)));
  // The default key stays, and the operator's key is in the "Keyboard" value.
  EXPECT_TRUE(main->CommandAction(kSpellCheck)->shortcuts().contains(QKeySequence(Qt::Key_F7)));
  HKEY root = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kRegistryRoot, &root), ERROR_SUCCESS);
  std::vector<BYTE> value;
  EXPECT_EQ(RegGetBinary(root, kKeyboardValue, &value), ERROR_SUCCESS);
  RegCloseKey(root);
  EXPECT_EQ(value.size(), 2u + 3u * 4u);
}

}  // namespace
}  // namespace kesto::testing
