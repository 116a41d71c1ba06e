#include "app/ui/QtInputState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>

namespace kesto {

QtInputState::QtInputState() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtInputState::~QtInputState() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool QtInputState::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool down = event->type() == QEvent::KeyPress;
    if (key->key() == Qt::Key_Escape) m_escape.store(down);
    if (key->key() == Qt::Key_Space) m_space.store(down);
    m_modifiers.store(int(key->modifiers()));
  }
  return QObject::eventFilter(watched, event);
}

bool QtInputState::IsKeyDown(int virtualKey) const {
  // The window system's own state is only asked on the thread that owns the windows.
  int modifiers = m_modifiers.load();
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() == app->thread() && qobject_cast<QGuiApplication*>(app)) {
    modifiers = int(QGuiApplication::queryKeyboardModifiers());
  }
  switch (virtualKey) {
    case VK_SHIFT: return (modifiers & Qt::ShiftModifier) != 0;
    case VK_CONTROL: return (modifiers & Qt::ControlModifier) != 0;
    case VK_MENU: return (modifiers & Qt::AltModifier) != 0;
    case VK_ESCAPE: return m_escape.load();
    case VK_SPACE: return m_space.load();
    default: return false;
  }
}

}  // namespace kesto
