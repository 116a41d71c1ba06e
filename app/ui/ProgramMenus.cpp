/*
 * Finds the main window's menus by title, puts command actions on the window, and makes an
 * action's shortcut give way to the same keys in the focused widget or its parents.
 */
#include "app/ui/ProgramMenus.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>

#include "app/ui/MainWindow.h"

namespace kesto {

QMenu* MenuTitled(MainWindow& window, const QString& title) {
  for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
    if (menu->title() == title) return menu;
  return nullptr;
}

QAction* AddCommandAction(MainWindow& window, QMenu* menu, const char* text, const char* name, unsigned command) {
  auto* action = new QAction(text, &window);
  action->setObjectName(name);
  action->setData(command);
  if (menu) menu->addAction(action);
  window.addAction(action);
  return action;
}

void YieldShortcutToOwnWindows(QAction* action) {
  if (action == nullptr) return;
  const QKeySequence keys = action->shortcut();
  QPointer<QAction> guarded(action);
  // The keys were read when the function was called, so the shortcut must be set before that. With
  // no focused widget the loop finds nothing and the keys come back.
  QObject::connect(qApp, &QApplication::focusChanged, action, [guarded, keys](QWidget*, QWidget* now) {
    if (!guarded) return;
    bool own = false;
    for (QWidget* widget = now; widget != nullptr && !own; widget = widget->parentWidget())
      for (QAction* other : widget->actions())
        if (other != guarded && other->shortcut() == keys && other->shortcutContext() != Qt::WindowShortcut) own = true;
    guarded->setShortcut(own ? QKeySequence() : keys);
  });
}

}  // namespace kesto
