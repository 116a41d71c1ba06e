#include "app/ui/ProgramTaviskExchange.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/ui/MainWindow.h"
#include "interchange/TaviskConfig.h"
#include "interchange/ui/TaviskDialogs.h"

namespace kesto {
namespace {

constexpr unsigned kTaviskInterfaceCommand = 33215;

QMenu* MenuTitled(MainWindow& window, const char* title) {
  for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
    if (menu->title() == title) return menu;
  return nullptr;
}

QAction* AddAction(MainWindow& window, QMenu* menu, const char* text, const char* name, unsigned command) {
  auto* action = new QAction(text, &window);
  action->setObjectName(name);
  action->setData(command);
  if (menu) menu->addAction(action);
  window.addAction(action);
  return action;
}

}  // namespace

void InstallProgramTaviskExchange(MainWindow& window) {
  InstallTaviskDialogs();
  QAction* settings = AddAction(window, MenuTitled(window, "&Config"), "&Tavisk Interface", "TaviskInterface",
                                kTaviskInterfaceCommand);
  QObject::connect(settings, &QAction::triggered, &window, [] { RunTaviskConfig(); });
}

}  // namespace kesto
