// The canvas's side of the "Frame Buffer Toolbar": the picture a button shows (its pressed picture while
// the canvas edits on output, for one) as the main window's toolbar holds it.

#include <QApplication>
#include <QToolBar>

#include "app/Toolbars.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ShellBars.h"
#include "canvas/CanvasLayout.h"

namespace kesto {

namespace {

// The toolbar's action of the button at that place, and the toolbar; null when either is missing.
QAction* FrameBufferButton(int32_t button, QToolBar** toolbar = nullptr) {
  const std::vector<int32_t>& commands = canvas::FrameBufferToolbarButtons();
  if (button < 0 || button >= int32_t(commands.size()) || qApp == nullptr) return nullptr;
  const QString name = QString("Bar%1").arg(kFrameBufferToolbarId);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* bar = top->findChild<QToolBar*>(name);
    if (bar == nullptr) continue;
    for (QAction* action : bar->actions()) {
      bool ok = false;
      if (action->data().toUInt(&ok) != UINT(commands[size_t(button)]) || !ok) continue;
      if (toolbar != nullptr) *toolbar = bar;
      return action;
    }
  }
  return nullptr;
}

}  // namespace

int32_t ProgramCanvasOutputHost::GetFrameBufferToolbarImage(int32_t button) const {
  QAction* action = FrameBufferButton(button);
  if (action == nullptr) return -1;
  bool set = false;
  const int image = action->property("image").toInt(&set);
  return set ? image : action->property("tableImage").toInt();
}

void ProgramCanvasOutputHost::SetFrameBufferToolbarImage(int32_t button, int32_t image) {
  QToolBar* bar = nullptr;
  if (QAction* action = FrameBufferButton(button, &bar)) SetToolButtonImage(bar, action, image);
}

}  // namespace kesto
