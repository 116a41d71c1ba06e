/*
 * Translates Qt input into the calls the canvas view expects from window messages. Mouse events
 * pass on flags and a point, then refresh the window's cursor, as the handler may have changed it.
 * A key press is tried in turn as a system key, a dead key and a keypad command before it becomes
 * a key-down followed by its characters. Auto-repeat is state set beforehand through
 * SetAutoRepeat, so it must be current when a key press arrives.
 */
#include "canvas/ui/CanvasMouseInput.h"

#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "platform/KeyNames.h"
#include "platform/KeyTable.h"

namespace kesto {

// Combines one bit per button or key held: the left button (1) with Shift (4) gives 5. Alt has no
// flag.
unsigned CanvasMouseInput::MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  unsigned flags = 0;
  if (buttons & Qt::LeftButton) flags |= CMfcglView::kMouseLeft;
  if (buttons & Qt::RightButton) flags |= CMfcglView::kMouseRight;
  if (buttons & Qt::MiddleButton) flags |= CMfcglView::kMouseMiddle;
  if (modifiers & Qt::ShiftModifier) flags |= CMfcglView::kMouseShift;
  if (modifiers & Qt::ControlModifier) flags |= CMfcglView::kMouseCtrl;
  return flags;
}

// Modes without a case of their own, 0 among them, get the arrow.
QCursor CanvasMouseInput::CursorForMode(int mode) {
  switch (mode) {
    case 1:
    case 2:
      return QCursor(Qt::CrossCursor);
    case 3:
      return QCursor(Qt::PointingHandCursor);
    case 4:
      return QCursor(Qt::SizeFDiagCursor);
    case 5:
      return QCursor(Qt::SizeBDiagCursor);
    case 6:
      return QCursor(Qt::SizeHorCursor);
    case 7:
      return QCursor(Qt::SizeVerCursor);
    case 8:
      return QCursor(Qt::SizeAllCursor);
    case 9:
      return QCursor(Qt::CrossCursor);
    default:
      return QCursor(Qt::ArrowCursor);
  }
}

void CanvasMouseInput::CursorEvent(bool inClient) {
  // The view is asked even when there is no window, so its own cursor state still follows the
  // event.
  const bool set = m_view.OnSetCursor(inClient);
  if (m_window == nullptr) return;
  const int shown = set ? m_view.GetShownCursor() : -1;
  // Skips the window call when nothing changed, since this runs after every handled mouse event.
  // The cached value starts at -100, which matches neither -1 nor a mode, so the first call
  // normally reaches the window.
  if (shown == m_windowCursor) return;
  m_windowCursor = shown;
  if (shown == -1)
    m_window->unsetCursor();
  else if (shown == CMfcglView::kTextEngineCursor)
    m_window->setCursor(QCursor(Qt::IBeamCursor));
  else
    m_window->setCursor(CursorForMode(shown));
}

void CanvasMouseInput::FocusOutEvent(int newFocus) { m_view.OnKillFocus(newFocus); }

void CanvasMouseInput::FocusInEvent() { m_view.OnSetFocus(); }

// Returns false for events it has no handler for, among them the right button's release and
// double-click; those leave the cursor alone too.
bool CanvasMouseInput::MouseEvent(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                                  Qt::KeyboardModifiers modifiers, QPoint at) {
  const POINT point{at.x(), at.y()};
  const UINT flags = MouseFlags(buttons, modifiers);
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (button == Qt::LeftButton) {
        if (type == QEvent::MouseButtonDblClick) {
          // The left flag is added here so that it is set on a press whatever button state the
          // caller passed.
          m_view.OnLButtonDblClk(flags | CMfcglView::kMouseLeft, point);
        } else {
          m_view.OnLButtonDown(flags | CMfcglView::kMouseLeft, point);
        }
      } else if (button == Qt::MiddleButton) {
        if (type == QEvent::MouseButtonDblClick) {
          m_view.OnMButtonDblClk(flags, point);
        } else {
          m_view.OnMButtonDown(flags, point);
        }
      } else if (button == Qt::RightButton && type == QEvent::MouseButtonPress) {
        m_view.OnRButtonDown(flags | CMfcglView::kMouseRight, point);
      } else {
        return false;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (button == Qt::LeftButton) {
        m_view.OnLButtonUp(flags, point);
      } else if (button == Qt::MiddleButton) {
        m_view.OnMButtonUp(flags, point);
      } else {
        return false;
      }
      break;
    case QEvent::MouseMove:
      m_view.OnMouseMove(flags, point);
      break;
    default:
      return false;
  }
  CursorEvent(true);
  return true;
}

bool CanvasMouseInput::KeyEvent(QEvent::Type type, int key, quint32 scanCode, Qt::KeyboardModifiers modifiers,
                                const QString& text) {
  const bool alt = modifiers & Qt::AltModifier;
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool keypad = modifiers & Qt::KeypadModifier;
  if (type == QEvent::KeyPress) {
    // Qt's codes for letter keys equal the Windows virtual keys, so the key can be passed as it
    // is. Only presses are caught here; the releases go on to OnKeyUp below.
    if (alt && (key == Qt::Key_B || key == Qt::Key_L)) return m_view.OnSysKeyDown(UINT(key), 0);
    // 0x79 is the virtual key of F10, whose Qt code is different.
    if ((modifiers & Qt::ShiftModifier) && key == Qt::Key_F10) return m_view.OnSysKeyDown(0x79, 0);
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  const bool down = type == QEvent::KeyPress;
  // The release of a dead key is consumed without a call, so the view gets one message per press.
  if (IsToolkitDeadKey(uint32_t(key))) {
    if (down) m_view.OnDeadChar();
    return true;
  }
  const uint32_t virtualKey = VirtualKeyFromToolkitKey(uint32_t(key), keypad);
  // A key without a virtual key still goes on if it has text, so characters outside the key table
  // can be typed.
  if (virtualKey == 0 && text.isEmpty()) return false;
  // Under X11 the native scan code is the evdev code plus 8; elsewhere the key table's US layout.
  uint16_t scanWord = scanCode > 8 ? ScanWordFromEvdev(int(scanCode) - 8) : 0;
  // An X11 scan code of 38 was looked up as evdev code 30. Codes of 8 or less, and lookups that
  // gave 0, take the scan word from the virtual key instead.
  if (scanWord == 0) scanWord = ScanWordFromVirtualKey(virtualKey, keypad);
  const UINT data = KeyMessageData(scanWord, 1, down && m_autoRepeat, !down);
  if (!down) {
    m_view.OnKeyUp(virtualKey, 1, data);
    return true;
  }
  // The numeric pad's digits and point are the canvas's accelerators: they build the message number.
  if (keypad && !ctrl && !alt) {
    // 0x60 to 0x69 are the virtual keys of keypad digits 0 to 9. The command ids are not in digit
    // order, hence the table: 0x63 gives index 3 and command 32960, while 0x64 gives 32954.
    if (virtualKey >= 0x60 && virtualKey <= 0x69) {
      static constexpr UINT kDigitCommands[] = {32951, 32952, 32953, 32960, 32954, 32955, 32956, 32957, 32958, 32959};
      return m_view.OnCmdMsg(kDigitCommands[virtualKey - 0x60], CN_COMMAND, nullptr);
    }
    // 0x6E is the virtual key of the keypad's decimal point.
    if (virtualKey == 0x6E) return m_view.OnCmdMsg(CMfcglView::kCmdKeypadClear, CN_COMMAND, nullptr);
  }
  // The text is split into UTF-16 units, so a character outside the basic plane reaches OnChar as
  // two calls, one per surrogate.
  const std::u16string units = text.toStdU16String();
  // The characters must be handed over before OnKeyDown, so that they belong to this key and not
  // the previous one while it is handled.
  m_view.SetKeyCharacters(ctrl || alt ? std::u16string() : units);
  m_view.OnKeyDown(virtualKey, 1, data);
  if (ctrl || alt || virtualKey == 0x09) return true;
  // Only printable text, Backspace, Enter and Escape make characters: Delete's text (127) and the
  // navigation keys are keys alone.
  for (char16_t unit : units)
    if (unit >= 0x20 ? unit != 0x7F : (unit == 0x08 || unit == 0x0D || unit == 0x1B)) m_view.OnChar(unit, 1, data);
  return true;
}

// The commit is handled before the pre-edit text, so one event can finish a composition and begin
// the next. A pre-edit of "k" then "ka" starts once and updates twice; an empty pre-edit while
// composing sends an empty update and ends it.
bool CanvasMouseInput::InputMethodEvent(const QString& preedit, const QString& commit) {
  if (!commit.isEmpty()) {
    (void)m_view.OnImeResult(commit.toStdU16String());
    (void)m_view.OnImeEndComposition();
  }
  const std::u16string composition = preedit.toStdU16String();
  if (!composition.empty() || m_view.IsImeComposing()) {
    if (!m_view.IsImeComposing() && !composition.empty()) (void)m_view.OnImeStartComposition();
    // The first argument is the composition's first UTF-16 unit, or 0 when it is empty, which
    // avoids indexing an empty string.
    m_view.OnImeComposition(composition.empty() ? 0 : composition[0], composition, false, false);
    if (composition.empty()) (void)m_view.OnImeEndComposition();
  }
  return true;
}

// No button flags are sent with the wheel, just Shift and Ctrl, and the delta goes through
// unscaled. The event counts as handled whatever the view does with it.
bool CanvasMouseInput::WheelEvent(int delta, Qt::KeyboardModifiers modifiers, QPoint at) {
  m_view.OnMouseWheel(MouseFlags(Qt::NoButton, modifiers), delta, POINT{at.x(), at.y()});
  return true;
}

}  // namespace kesto
