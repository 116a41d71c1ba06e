#pragma once
// The canvas's mouse from its Qt window: Qt's press, release, move, double-click and wheel events become
// the view's mouse handlers with the key flags of a mouse message (1 left, 2 right, 4 Shift, 8 Ctrl,
// 0x10 middle), and the window shows the cursor of the mouse mode the canvas chose.

#include <QCursor>

#include "canvas/ui/CanvasWidget.h"

namespace kesto {

class CMfcglView;

class CanvasMouseInput : public ICanvasInput {
public:
  // The view and its window are not owned; the input must go before either.
  CanvasMouseInput(CMfcglView& view, QWidget* window) : m_view(view), m_window(window) {}

  bool MouseEvent(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                  QPoint at) override;
  bool WheelEvent(int delta, Qt::KeyboardModifiers modifiers, QPoint at) override;
  // Keys become the view's key-down, character and key-up messages: the key table turns Qt's key into
  // the virtual key and the scan-code word, the key's text into WM_CHAR (none with Ctrl or Alt held,
  // none for Tab, which steps the template fields), a dead key into WM_DEADCHAR, and the numeric pad's
  // digits and point into the canvas's keypad commands. Alt+B, Alt+L and Shift+F10 are system keys.
  bool KeyEvent(QEvent::Type type, int key, quint32 scanCode, Qt::KeyboardModifiers modifiers,
                const QString& text) override;
  // The pre-edit string is the composition, the commit string the result (the view replaces the
  // composition it typed).
  bool InputMethodEvent(const QString& preedit, const QString& commit) override;
  void SetAutoRepeat(bool repeat) override { m_autoRepeat = repeat; }
  // The view's WM_SETCURSOR: the window shows the cursor the view chose (the text engine's I-beam or
  // the mouse mode's), else the default.
  void CursorEvent(bool inClient) override;
  // The view's WM_KILLFOCUS.
  void FocusOutEvent(int newFocus) override;
  // The view's WM_SETFOCUS.
  void FocusInEvent() override;

  // The flags of a mouse message for Qt's buttons and modifiers.
  static unsigned MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
  // The Qt cursor of a mouse mode (0 to 9).
  static QCursor CursorForMode(int mode);

private:
  CMfcglView& m_view;
  QWidget* m_window;
  int m_windowCursor = -100;  // what the window shows: a cursor-table index, the text cursor or -1
  bool m_autoRepeat = false;
};

}  // namespace kesto
