#include "canvas/ui/CanvasMouseInput.h"

#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"

namespace kesto {

unsigned CanvasMouseInput::MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  unsigned flags = 0;
  if (buttons & Qt::LeftButton) flags |= CMfcglView::kMouseLeft;
  if (buttons & Qt::RightButton) flags |= CMfcglView::kMouseRight;
  if (buttons & Qt::MiddleButton) flags |= CMfcglView::kMouseMiddle;
  if (modifiers & Qt::ShiftModifier) flags |= CMfcglView::kMouseShift;
  if (modifiers & Qt::ControlModifier) flags |= CMfcglView::kMouseCtrl;
  return flags;
}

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

void CanvasMouseInput::ShowModeCursor() {
  const int mode = canvas::ViewHost().GetCurrentMode();
  if (mode == m_shownMode || m_window == nullptr) return;
  m_shownMode = mode;
  m_window->setCursor(CursorForMode(mode));
}

bool CanvasMouseInput::MouseEvent(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                                  Qt::KeyboardModifiers modifiers, QPoint at) {
  const POINT point{at.x(), at.y()};
  const UINT flags = MouseFlags(buttons, modifiers);
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (button == Qt::LeftButton) {
        m_view.OnLButtonDown(flags | CMfcglView::kMouseLeft, point);
      } else if (button == Qt::MiddleButton) {
        if (type == QEvent::MouseButtonDblClick) {
          m_view.OnMButtonDblClk(flags, point);
        } else {
          m_view.OnMButtonDown(flags, point);
        }
      } else {
        return false;  // the right button is the context menu's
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
  ShowModeCursor();
  return true;
}

bool CanvasMouseInput::KeyEvent(QEvent::Type type, int key, quint32, Qt::KeyboardModifiers modifiers, const QString&) {
  if (type != QEvent::KeyPress) return false;
  const bool alt = modifiers & Qt::AltModifier;
  if (alt && (key == Qt::Key_B || key == Qt::Key_L)) return m_view.OnSysKeyDown(UINT(key), 0);
  if ((modifiers & Qt::ShiftModifier) && key == Qt::Key_F10) return m_view.OnSysKeyDown(0x79, 0);
  return false;
}

bool CanvasMouseInput::WheelEvent(int delta, Qt::KeyboardModifiers modifiers, QPoint at) {
  m_view.OnMouseWheel(MouseFlags(Qt::NoButton, modifiers), delta, POINT{at.x(), at.y()});
  return true;
}

}  // namespace kesto
