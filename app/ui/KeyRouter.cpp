/*
 * Filters the application's events and decides for a key press whether the focused widget keeps
 * it, the canvas gets it or nobody does. A press runs through a fixed chain in eventFilter: the
 * swallowed menu key, a waiting pause, NUM LOCK, the keypad commands, then the routing rules.
 * Describe gathers the facts those rules judge by, using VirtualKey and TargetKind, and
 * RouteToCanvas delivers a copy of the key. Two members link separate events: m_swallowKey carries
 * a handled menu key from its ShortcutOverride to the key press that follows, and m_sending lets
 * the copied key through the filter unrouted.
 */
#include "app/ui/KeyRouter.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <QWidget>

#include "app/ui/QtInputState.h"

namespace kesto {

KeyRouter::KeyRouter(Hooks hooks) : m_hooks(std::move(hooks)) {
  // Without an application object no filter is installed, so the application must exist before the
  // router.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KeyRouter::~KeyRouter() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

KeyTargetKind KeyRouter::TargetKind(const QWidget* target) {
  if (target == nullptr) return KeyTargetKind::Other;
  // A spin box counts as an edit because it takes typed text itself and holds the focus for its
  // inner line edit.
  if (qobject_cast<const QLineEdit*>(target) || qobject_cast<const QAbstractSpinBox*>(target)) return KeyTargetKind::Edit;
  if (qobject_cast<const QTextEdit*>(target) || qobject_cast<const QPlainTextEdit*>(target)) return KeyTargetKind::RichEdit;
  if (qobject_cast<const QAbstractButton*>(target)) return KeyTargetKind::Button;
  if (qobject_cast<const QComboBox*>(target)) return KeyTargetKind::ComboBox;
  if (qobject_cast<const QListView*>(target)) return KeyTargetKind::ListBox;
  return KeyTargetKind::Other;
}

// Tells keypad keys from their main-block twins by Qt's keypad modifier. numLock is reset first
// and filled in only by digit and decimal keys, so the operators and Enter leave the caller's
// known state alone. For example, keypad 7 gives kVkNumpad0 + 7 and true.
int KeyRouter::VirtualKey(const QKeyEvent& key, std::optional<bool>* numLock) {
  if (numLock) numLock->reset();
  const int k = key.key();
  if ((key.modifiers() & Qt::KeypadModifier) != 0) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
      if (numLock) *numLock = true;
      return kVkNumpad0 + (k - Qt::Key_0);
    }
    switch (k) {
      case Qt::Key_Asterisk: return kVkMultiply;
      case Qt::Key_Plus: return kVkAdd;
      case Qt::Key_Minus: return kVkSubtract;
      case Qt::Key_Slash: return kVkDivide;
      // The decimal key types a comma on some keyboard layouts, so both characters mean the same
      // key.
      case Qt::Key_Period: case Qt::Key_Comma:
        if (numLock) *numLock = true;
        return kVkDecimal;
      case Qt::Key_Enter: return kVkReturn;
      default: break;
    }
    // The keypad's digit keys with NUM LOCK off arrive as the navigation keys: the digit they sit on.
    static const struct { int qt; int digit; } kOff[] = {
        {Qt::Key_Insert, 0}, {Qt::Key_End, 1}, {Qt::Key_Down, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_Left, 4},
        {Qt::Key_Clear, 5}, {Qt::Key_Right, 6}, {Qt::Key_Home, 7}, {Qt::Key_Up, 8}, {Qt::Key_PageUp, 9}};
    // Keypad Home, for example, gives kVkNumpad0 + 7 and false: the same virtual key as with NUM
    // LOCK on, so only the numLock result tells the two apart.
    for (const auto& off : kOff) {
      if (off.qt == k) {
        if (numLock) *numLock = false;
        return kVkNumpad0 + off.digit;
      }
    }
    if (k == Qt::Key_Delete) {
      if (numLock) *numLock = false;
      return kVkDecimal;
    }
  }
  if (k == Qt::Key_Enter) return kVkReturn;
  return VirtualKeyFromQt(k);
}

static bool InsideOf(const QWidget* widget, const char* title) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
    if (w->isWindow()) return w->windowTitle() == QLatin1String(title);
  return false;
}

// Not a pure query: a keypad key that shows the NUM LOCK state also updates m_numLock. An unset
// hook reads as false, or as no accelerator command.
KeyRouteQuery KeyRouter::Describe(QWidget* target, const QKeyEvent& key) {
  KeyRouteQuery q;
  std::optional<bool> numLock;
  q.virtualKey = VirtualKey(key, &numLock);
  // A key that does not tell keeps the last known state, which q.numLock then reports.
  if (numLock) m_numLock = *numLock;
  q.numLock = m_numLock;
  // Qt names the keypad's key Enter and the main one Return. Both become kVkReturn, so this flag
  // is what still separates them.
  q.extended = key.key() == Qt::Key_Enter;
  q.target = TargetKind(target);
  const QWidget* parent = target ? target->parentWidget() : nullptr;
  q.parentIsSpinEdit = qobject_cast<const QAbstractSpinBox*>(parent) != nullptr;
  q.parentIsDialog = target != nullptr && qobject_cast<const QDialog*>(target->window()) != nullptr;
  q.parentIsListOrCombo = qobject_cast<const QComboBox*>(parent) != nullptr ||
                          qobject_cast<const QTreeView*>(parent) != nullptr ||
                          qobject_cast<const QListView*>(parent) != nullptr;
  q.parentIsImeInput = InsideOf(target, "IME Input");
  q.targetWantsAllChars = q.target == KeyTargetKind::Edit || q.target == KeyTargetKind::RichEdit ||
                          (q.target == KeyTargetKind::ComboBox && static_cast<QComboBox*>(target)->isEditable());
  q.targetInPlaylistFrame = m_hooks.inPlaylistFrame && target && m_hooks.inPlaylistFrame(target);
  q.targetInTemplateBar = m_hooks.inTemplateBar && target && m_hooks.inTemplateBar(target);
  // A modal window other than the one the key is aimed at holds the input.
  QWidget* modal = QApplication::activeModalWidget();
  q.modalLoop = modal != nullptr;
  q.numberpadEntry = m_hooks.numberpadEntry && m_hooks.numberpadEntry();
  q.hasChannelManager = m_hooks.hasChannelManager && m_hooks.hasChannelManager();
  q.channelBusyWithoutOutput = m_hooks.channelBusyWithoutOutput && m_hooks.channelBusyWithoutOutput();
  q.hasCanvas = m_hooks.canvas && m_hooks.canvas() != nullptr;
  if (m_hooks.accelerator) q.acceleratorCommand = m_hooks.accelerator(key);
  return q;
}

bool KeyRouter::RouteToCanvas(QWidget* canvas, QKeyEvent& key) {
  if (m_hooks.activateCanvasFrame) m_hooks.activateCanvasFrame();
  if (!canvas->hasFocus()) canvas->setFocus(Qt::OtherFocusReason);
  if (m_hooks.closeWarningWindow) m_hooks.closeWarningWindow();
  // The copy keeps the native scan code, text and repeat state, so the canvas can read it like the
  // original, which the filter then consumes.
  QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                 key.nativeModifiers(), key.text(), key.isAutoRepeat(), ushort(key.count()));
  // sendEvent delivers at once and passes through this same filter. Without the flag the copy
  // would be routed a second time.
  m_sending = true;
  QCoreApplication::sendEvent(canvas, &copy);
  m_sending = false;
  ++m_routed;
  return true;
}

// Runs on ShortcutOverride, which Qt sends before it looks for shortcuts and before the key press.
// On a German layout the key in the US Y position reads as Z: the menu key of Y is run, and Z is
// remembered for swallowing.
bool KeyRouter::MenuKeyOnEnglish(QKeyEvent* key) {
  if ((key->modifiers() & Qt::AltModifier) == 0 || !m_hooks.runMenuKey || !m_hooks.menuKeysOnEnglish) return false;
  if (m_hooks.menuKey) m_hooks.menuKey();
  if (!m_hooks.menuKeysOnEnglish()) return false;
  const int us = UsEnglishKeyOfScanCode(key->nativeScanCode());
  // A key with no US-English counterpart, or with the same one, is left to the normal shortcut
  // handling.
  if (us == 0 || us == key->key()) return false;
  const Qt::KeyboardModifiers modifiers = key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier);
  if (!m_hooks.runMenuKey(us, modifiers)) return false;
  // The layout's own key is taken: no shortcut of it runs, and its key press is swallowed.
  key->accept();
  m_swallowKey = key->key();
  return true;
}

namespace {

// Keys that only change how other keys read: they release no pause.
bool IsLockOrModifier(int key) {
  // Tab is listed too, so moving the focus does not release a pause either.
  switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Menu: case Qt::Key_CapsLock: case Qt::Key_NumLock:
    case Qt::Key_ScrollLock: case Qt::Key_Tab:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress && m_hooks.barContextMenu) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* bar = qobject_cast<QWidget*>(watched);
    if (mouse->button() == Qt::RightButton && bar != nullptr &&
        (qobject_cast<QToolBar*>(bar) != nullptr || qobject_cast<QStatusBar*>(bar) != nullptr)) {
      m_hooks.barContextMenu(bar, mouse->globalPosition().toPoint());
    }
    // The press still goes on to the bar after the hook has run.
    return QObject::eventFilter(watched, event);
  }
  if (type == QEvent::ShortcutOverride && MenuKeyOnEnglish(static_cast<QKeyEvent*>(event))) return true;
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QObject::eventFilter(watched, event);
  // A key climbs from the focused widget to its parents: the rules see it once, at the focused widget.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (m_sending || widget == nullptr) return QObject::eventFilter(watched, event);
  QWidget* focus = QApplication::focusWidget();
  // An ancestor of the focused widget gets the key only after that widget has let it pass, so it
  // must not be judged again.
  if (focus != nullptr && focus != widget && widget->isAncestorOf(focus)) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (type == QEvent::KeyRelease) {
    m_keyDown = false;
    return QObject::eventFilter(watched, event);
  }
  m_keyDown = true;
  // Tested before the pause, so a press whose menu command has already run does not release one as
  // well.
  if (m_swallowKey != 0 && key->key() == m_swallowKey) {
    m_swallowKey = 0;
    return true;
  }
  // The hook is asked last because calling it can let the pause go: a held key's repeats and bare
  // modifiers must not reach it.
  if (!key->isAutoRepeat() && !IsLockOrModifier(key->key()) && m_hooks.releaseKeyPause && m_hooks.releaseKeyPause())
    return true;
  // The toggle is only a running guess, which Describe corrects at the next keypad key that shows
  // the real state.
  if (key->key() == Qt::Key_NumLock) {
    m_numLock = !m_numLock;
    return QObject::eventFilter(watched, event);
  }
  // Comes before the canvas test, so keypad commands also work while the canvas has the focus.
  if ((key->modifiers() & Qt::KeypadModifier) != 0 && m_hooks.keypadCommand && m_hooks.keypadCommand(widget, *key))
    return true;
  QWidget* canvas = m_hooks.canvas ? m_hooks.canvas() : nullptr;
  if (canvas != nullptr && (widget == canvas || canvas->isAncestorOf(widget))) {
    // Keys aimed at the canvas itself only follow the channel's hold.
    KeyRouteQuery q = Describe(widget, *key);
    // The key is already at the canvas, so the rules are told there is none to send it to. An
    // answer other than Consumed lets the key reach its widget, and frameKeyDown is not called.
    q.hasCanvas = false;
    return RouteKeyDown(q) == KeyRoute::Consumed;
  }
  const KeyRouteQuery q = Describe(widget, *key);
  // The Alt key's own press is excluded: it goes through the ordinary rules and does not call the
  // menuKey hook.
  const bool alt = (key->modifiers() & Qt::AltModifier) != 0 && q.virtualKey != kVkMenu;
  if (alt && m_hooks.menuKey) m_hooks.menuKey();
  const KeyRoute route = alt ? RouteSysKeyDown(q) : RouteKeyDown(q);
  switch (route) {
    case KeyRoute::Consumed: return true;
    // With no canvas the key stays with its widget, again without frameKeyDown.
    case KeyRoute::Canvas: return canvas != nullptr && RouteToCanvas(canvas, *key);
    case KeyRoute::Translate:
    case KeyRoute::Default: break;
  }
  // Reached only for Translate and Default, which are treated alike: the frame looks at the key,
  // then the widget still receives it.
  if (m_hooks.frameKeyDown) m_hooks.frameKeyDown(widget, q.virtualKey, q.extended);
  return QObject::eventFilter(watched, event);
}

}  // namespace kesto
