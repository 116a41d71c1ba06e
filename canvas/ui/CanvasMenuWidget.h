#pragma once
// A canvas menu (CanvasContextMenus.h) as a QMenu: one action per command, carrying its id, a submenu
// per popup, and the main frame's popup for a frame-popup item. Before a menu or submenu shows, each
// command's state is asked of the command routing (the frame's update handlers); a command nobody
// answers for keeps the state the canvas gave it.

#include <functional>
#include <memory>

#include <QMenu>

#include "canvas/CanvasContextMenus.h"
#include "platform/CommandTarget.h"

namespace kesto {

struct CanvasQMenuHooks {
  // The chosen command.
  std::function<void(UINT id)> run;
  // The routing's update of one command; true when some handler answered.
  std::function<bool(CCmdUI* cmd)> update;
  // The main frame's popup that holds a command (none: the item is left out).
  std::function<QMenu*(UINT containing)> framePopup;
  // The pointer rests on a command (its prompt goes to the status bar).
  std::function<void(UINT id)> hovered;
};

std::unique_ptr<QMenu> BuildCanvasQMenu(const CanvasMenu& menu, const CanvasQMenuHooks& hooks, QWidget* parent);

}  // namespace kesto
