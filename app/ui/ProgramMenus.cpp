#include "app/ui/ProgramMenus.h"

#include <QAction>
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

}  // namespace kesto
