// The running program's keys and menus: keypad digits typed into a field of the main window reach the
// canvas, the keypad shortcut brings the canvas frame forward unless "NUMBERPAD ENTRY" is on, the
// control bars' "Toolbar" menu (none in playout mode), the Window menu's entries and the close that
// writes the version record.

#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>

#include "app/FrameClose.h"
#include "app/KeyRouting.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/KeyRouter.h"
#include "canvas/ui/ChildFrameWidget.h"

namespace kesto::testing {
namespace {

class MainWindowKeysProgramTest : public RunningProgramTest {};

TEST_F(MainWindowKeysProgramTest, KeysMenusAndClose) {
  StartProgram("window-keys");
  MainWindow* main = m_shell->GetMainWindow();
  ASSERT_NE(main->Keys(), nullptr);

  // A field of the main window: the keypad digit with NUM LOCK goes to the canvas, not into the field.
  auto* field = new QLineEdit(main->statusBar());
  const int routed = main->Keys()->RoutedCount();
  QKeyEvent digit(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, "5");
  QCoreApplication::sendEvent(field, &digit);
  EXPECT_EQ(main->Keys()->RoutedCount(), routed + 1);
  EXPECT_TRUE(field->text().isEmpty());

  // The frame's keypad shortcut from another window than the canvas.
  QMdiSubWindow* other = main->DocumentArea()->addSubWindow(new QLineEdit);
  other->setWindowTitle("Other");
  other->show();
  main->DocumentArea()->setActiveSubWindow(other);
  main->Model()->GetPreferences()->SetInt("NUMBERPAD ENTRY", 1);
  main->OnFrameKeyDown(other->widget(), kVkNumpad0 + 3, false);
  EXPECT_EQ(main->DocumentArea()->activeSubWindow(), other);
  main->Model()->GetPreferences()->SetInt("NUMBERPAD ENTRY", 0);
  main->OnFrameKeyDown(other->widget(), kVkNumpad0 + 3, false);
  EXPECT_EQ(main->DocumentArea()->activeSubWindow(), main->CanvasFrame());

  // The Window menu lists the visible document windows, the active one checked.
  main->NumberWindowMenu();
  QStringList entries;
  bool checkedCanvas = false;
  for (QAction* action : main->WindowMenu()->actions()) {
    if (action->data().toUInt() < kFirstMdiChildCommand) continue;
    entries << action->text();
    if (action->isChecked()) checkedCanvas = action->text().endsWith(main->CanvasFrame()->windowTitle());
  }
  EXPECT_GE(entries.size(), 2);
  EXPECT_TRUE(entries.first().startsWith("&1 "));
  EXPECT_TRUE(checkedCanvas);
  main->NumberWindowMenu();
  int again = 0;
  for (QAction* action : main->WindowMenu()->actions()) again += action->data().toUInt() >= kFirstMdiChildCommand;
  EXPECT_EQ(again, entries.size()) << "the entries are made afresh, not added twice";

  // The bars' context menu, refused in playout mode.
  std::unique_ptr<QMenu> menu = main->MakeBarContextMenu();
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  EXPECT_EQ(texts.size(), 15);
  EXPECT_EQ(texts.first(), "Standard Tools");
  EXPECT_TRUE(texts.contains("Reset Scroll\\View Position"));
  main->Model()->SetPlayoutMode(true);
  EXPECT_EQ(main->MakeBarContextMenu(), nullptr);
  main->Model()->SetPlayoutMode(false);

  // Reset Keyboard shows its count; the input-language change gives the canvas the focus.
  main->Keys()->SetNumLock(false);
  EXPECT_EQ(main->ResetKeyboard(), 0);
  EXPECT_TRUE(main->Keys()->NumLock());
  EXPECT_EQ(main->statusBar()->currentMessage().toStdString(), "Keyboard reset successful, 0 keys released");
  EXPECT_TRUE(main->OnInputLanguageChange());
  EXPECT_EQ(main->DocumentArea()->activeSubWindow(), main->CanvasFrame());

  // The close writes the version record.
  Document().SetModifiedFlag(false);
  EXPECT_TRUE(main->close());
  const VersionRecord record = ReadVersionRecord();
  EXPECT_EQ(record.build, "Build 692");
  EXPECT_FALSE(record.version.empty());
}

}  // namespace
}  // namespace kesto::testing
