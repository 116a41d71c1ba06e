#include "app/ui/HotKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "app/ui/QtInputState.h"
#include "platform/KeyNames.h"

namespace kesto {

HotKeyFilter::HotKeyFilter() { SetKeyboardHookHost(this); }

HotKeyFilter::~HotKeyFilter() {
  SetKeyboardHookHost(nullptr);
  RemoveKeyboardHook();
}

void HotKeyFilter::InstallKeyboardHook() {
  QCoreApplication* app = QCoreApplication::instance();
  if (m_installed || app == nullptr) return;
  app->installEventFilter(this);
  m_installed = true;
}

void HotKeyFilter::RemoveKeyboardHook() {
  if (!m_installed) return;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  m_installed = false;
}

bool HotKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::KeyPress;
  if (!press && event->type() != QEvent::KeyRelease) return QObject::eventFilter(watched, event);
  // A key from the window system reaches its window first, then climbs the widgets: it is offered once,
  // at the window, before the focused widget sees it.
  if (qobject_cast<QWindow*>(watched) == nullptr) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  HeldModifiers held;
  held.ctrl = key->modifiers().testFlag(Qt::ControlModifier);
  held.alt = key->modifiers().testFlag(Qt::AltModifier);
  held.shift = key->modifiers().testFlag(Qt::ShiftModifier);
  // X11 key codes are the Linux input codes plus 8.
  uint32_t word = ScanWordFromEvdev(int(key->nativeScanCode()) - 8);
  if (held.alt) word |= kAltContextBit;
  uint32_t data = (word << 16) | 1u;
  if (key->isAutoRepeat()) data |= kKeyPreviousDown;
  if (!press) data |= kKeyReleased | kKeyPreviousDown;
  const uint32_t virtualKey = uint32_t(VirtualKeyFromQt(key->key()));
  if (KeyboardHookProc(kHookAction, virtualKey, data, &held) != 0) return true;
  return QObject::eventFilter(watched, event);
}

}  // namespace kesto
