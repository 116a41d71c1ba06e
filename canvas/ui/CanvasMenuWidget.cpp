/*
 * Turns a canvas menu description into a QMenu tree whose actions report back through a shared set
 * of hooks. Building stores each command's id and initial state on its action. When the menu or a
 * submenu is about to show, those stored values seed an update request, and an answered request
 * sets the action's state, text and visibility.
 */
#include "canvas/ui/CanvasMenuWidget.h"

#include <QAction>

#include <memory>

namespace kesto {

namespace {

constexpr const char* kBuiltEnabled = "canvasEnabled";
constexpr const char* kBuiltChecked = "canvasChecked";

using Hooks = std::shared_ptr<const CanvasQMenuHooks>;

void UpdateActions(QMenu* menu, const CanvasQMenuHooks& hooks) {
  for (QAction* action : menu->actions()) {
    bool known = false;
    const UINT id = action->data().toUInt(&known);
    // Separators and submenu entries carry no id, so the conversion fails and they are skipped.
    if (!known || id == 0 || !hooks.update) continue;
    CCmdUI cmd{id};
    // The request starts from the state the menu was built with, not from what an earlier showing
    // left on the action.
    cmd.enabled = action->property(kBuiltEnabled).toBool();
    cmd.check = action->property(kBuiltChecked).toBool() ? 1 : 0;
    if (!hooks.update(&cmd)) continue;
    action->setEnabled(cmd.enabled);
    action->setChecked(cmd.check != 0);
    if (cmd.text) action->setText(QString::fromStdString(*cmd.text));
    action->setVisible(!cmd.removed);
  }
}

// Recurses into popups and connects an update to each one, because UpdateActions covers just the
// direct actions of a single menu.
void AddItems(QMenu* target, const std::vector<CanvasMenuItem>& items, const Hooks& hooks) {
  for (const CanvasMenuItem& item : items) {
    switch (item.kind) {
      case CanvasMenuItem::Kind::Separator:
        target->addSeparator();
        break;
      case CanvasMenuItem::Kind::Popup: {
        QMenu* sub = target->addMenu(QString::fromStdString(item.text));
        sub->setEnabled(item.enabled);
        AddItems(sub, item.items, hooks);
        QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, hooks] { UpdateActions(sub, *hooks); });
        break;
      }
      case CanvasMenuItem::Kind::FramePopup:
        // addMenu with an existing QMenu does not take ownership, so the frame's popup stays with
        // its owner.
        if (QMenu* frame = hooks->framePopup ? hooks->framePopup(item.id) : nullptr) target->addMenu(frame);
        break;
      case CanvasMenuItem::Kind::Command: {
        QAction* action = target->addAction(QString::fromStdString(item.text));
        action->setData(uint(item.id));
        // Must come before setChecked, which Qt ignores on an action that is not checkable.
        action->setCheckable(true);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
        action->setProperty(kBuiltEnabled, item.enabled);
        action->setProperty(kBuiltChecked, item.checked);
        const UINT id = item.id;
        QObject::connect(action, &QAction::triggered, action, [id, hooks] {
          if (hooks->run) hooks->run(id);
        });
        QObject::connect(action, &QAction::hovered, action, [id, hooks] {
          if (hooks->hovered) hooks->hovered(id);
        });
        break;
      }
    }
  }
}

}  // namespace

// The caller owns the menu through the returned pointer even when a parent is given, so it must
// destroy or release the menu before the parent is deleted.
std::unique_ptr<QMenu> BuildCanvasQMenu(const CanvasMenu& menu, const CanvasQMenuHooks& hooks, QWidget* parent) {
  auto popup = std::make_unique<QMenu>(parent);
  popup->setObjectName(QString("CanvasMenu%1").arg(menu.resource));
  // One heap copy of the hooks is shared by all the handlers, so the caller's object may go out of
  // scope once this returns.
  auto shared = std::make_shared<const CanvasQMenuHooks>(hooks);
  AddItems(popup.get(), menu.items, shared);
  QMenu* top = popup.get();
  QObject::connect(top, &QMenu::aboutToShow, top, [top, shared] { UpdateActions(top, *shared); });
  return popup;
}

}  // namespace kesto
