#include "scripting/ui/HotKeyService.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace kesto {
namespace {

// Only the modifiers a hot key is defined with count; the keypad flag and the like do not.
constexpr Qt::KeyboardModifiers kHotKeyModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

// A key reaches one of the program's windows when it is sent to a widget or a window of this
// application that is shown.
bool IsProgramWindow(QObject* watched) {
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window() && widget->window()->isVisible();
  if (auto* window = qobject_cast<QWindow*>(watched)) return window->isVisible();
  return false;
}

}  // namespace

HotKeyService::HotKeyService() = default;

HotKeyService::~HotKeyService() {
  if (m_filtering && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool HotKeyService::Register(int id, int key, Qt::KeyboardModifiers modifiers, std::function<void()> action) {
  if (m_keys.count(id) != 0) return false;
  for (const auto& [other, hotKey] : m_keys)
    if (hotKey.key == key && hotKey.modifiers == modifiers) return false;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  m_keys[id] = HotKey{key, modifiers, std::move(action)};
  if (!m_filtering) {
    app->installEventFilter(this);
    m_filtering = true;
  }
  return true;
}

void HotKeyService::Unregister(int id) {
  m_keys.erase(id);
  if (m_keys.empty() && m_filtering) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    m_filtering = false;
  }
}

bool HotKeyService::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (!IsProgramWindow(watched)) return QObject::eventFilter(watched, event);
  for (const auto& [id, hotKey] : m_keys) {
    if (hotKey.key != key->key() || hotKey.modifiers != (key->modifiers() & kHotKeyModifiers)) continue;
    // The override event only claims the key, so that no shortcut takes it; the press runs the action.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    std::function<void()> action = hotKey.action;  // the action may unregister its own key
    if (action) action();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kesto
