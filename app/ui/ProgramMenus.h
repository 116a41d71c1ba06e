#pragma once
// Finding the main window's menus by their titles and adding command actions to them, for the program's
// pieces that put their commands into the menus the main window built.

#include <QString>

class QAction;
class QMenu;

namespace kesto {

class MainWindow;

// The menu of the menu bar (or a submenu) with that title, "&" included; null when there is none.
QMenu* MenuTitled(MainWindow& window, const QString& title);

// An action named `name` that carries the command number, added to the menu (when there is one) and to
// the window, so that its shortcut works while the menu is closed.
QAction* AddCommandAction(MainWindow& window, QMenu* menu, const char* text, const char* name, unsigned command);

// The main window's shortcut of the action gives way while the keyboard is in a window with its own action
// on the same keys (the browser's and the properties window's Save): Qt would take two matches as an
// ambiguity and run neither.
void YieldShortcutToOwnWindows(QAction* action);

}  // namespace kesto
