// File > Close of the scene document: the main window takes the document down once the command that
// asked has returned (the command runs inside the document).

#include <QApplication>
#include <QMetaObject>
#include <QPointer>

#include "app/KestoApp.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramHosts.h"

namespace kesto {

namespace {

MainWindow* ShellMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = dynamic_cast<MainWindow*>(widget)) return window;
  return nullptr;
}

}  // namespace

bool ProgramDocumentHost::IsHeldByAutomationClient() const {
  const CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsAutomatedClient();
}

void ProgramDocumentHost::CloseDocument() {
  QPointer<MainWindow> window = ShellMainWindow();
  if (window == nullptr) return;
  QMetaObject::invokeMethod(
      window.data(),
      [window] {
        if (window) window->CloseSceneDocumentChecked();
      },
      Qt::QueuedConnection);
}

}  // namespace kesto
