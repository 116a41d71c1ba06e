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

}  // namespace kesto
