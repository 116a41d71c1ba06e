/*
 * Follows the keyboard by filtering the events of the whole application. Each key press or release
 * updates atomic flags, which other threads can read, and is then offered once to the key watchers
 * in Windows terms. IsKeyDown answers from those flags, or for modifiers from the window system
 * when called on the application's own thread.
 */
#include "app/ui/QtInputState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>
#include <QWindow>

#include "platform/KeyNames.h"

namespace kesto {

QtInputState::QtInputState() {
  // The application object must exist by now; without it no filter is installed and the stored
  // flags stay clear.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtInputState::~QtInputState() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool QtInputState::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool down = event->type() == QEvent::KeyPress;
    // The flags are set before the watchers are asked, so they stay right even when a watcher
    // takes the key.
    if (key->key() == Qt::Key_Escape) m_escape.store(down);
    if (key->key() == Qt::Key_Space) m_space.store(down);
    m_modifiers.store(int(key->modifiers()));
    // A key from the window system reaches its window first, then climbs the widgets: the watchers hear
    // it once, at the window, as a thread keyboard hook heard it before any window.
    if (qobject_cast<QWindow*>(watched) != nullptr) {
      KeyEvent k;
      k.virtualKey = VirtualKeyFromQt(key->key());
      // X11 key codes are the Linux input codes plus 8.
      k.scanWord = ScanWordFromEvdev(int(key->nativeScanCode()) - 8);
      k.down = down;
      k.repeat = key->isAutoRepeat();
      // A watcher that takes the key ends it here: returning true keeps the event from its window.
      if (DispatchKey(k)) return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool QtInputState::IsKeyDown(int virtualKey) const {
  // The window system's own state is only asked on the thread that owns the windows.
  int modifiers = m_modifiers.load();
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() == app->thread() && qobject_cast<QGuiApplication*>(app)) {
    // Asked live, because a modifier may change while another program has the focus and no key
    // event arrives here. Other threads use the modifiers of the last key event.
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

int VirtualKeyFromQt(int key) {
  // Qt and Windows both use the ASCII codes for digits and capital letters, so A is 65 in both.
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
  // The function keys are consecutive on both sides: F5 gives 0x70 + 4 = 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return: case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Meta: case Qt::Key_Super_L: return 0x5B;
    case Qt::Key_Super_R: return 0x5C;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    default: return 0;
  }
}

}  // namespace kesto
