/*
 * Draws a push button in program-chosen colours. Hover, enabling and font changes only store state
 * and ask for a repaint; paintEvent then calls DrawItem, which picks the frame, face and caption
 * colours from the state at that moment. A disabled button uses its own colours even while hot.
 */
#include "widgets/ColorButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace kesto {
namespace {

constexpr int kEdge = 2;  // the system's edge width and height

}  // namespace

// Only stores the colours: this class is no widget and can't repaint, so a button already on
// screen shows them at its next paint.
void CColorControl::SetColors(COLORREF text, COLORREF background, COLORREF hotText, COLORREF hotBackground) {
  m_text = text;
  m_background = background;
  m_hotText = hotText;
  m_hotBackground = hotBackground;
  m_backgroundBrush = background;
  m_hotBrush = hotBackground;
}

void CColorControl::SetDisabledColors(COLORREF text, COLORREF background) {
  m_disabledText = text;
  m_disabledBackground = background;
}

CColorButton::CColorButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  m_captionFont = font();
}

void CColorButton::SetFont(int height, const QString& face) {
  QFont caption(face.isEmpty() ? QStringLiteral("Arial") : face);
  // Qt takes only pixel sizes above zero, so 0 or less becomes 1.
  caption.setPixelSize(height > 0 ? height : 1);
  caption.setWeight(QFont::Normal);
  m_captionFont = caption;
  setFont(caption);
  update();
}

void CColorButton::SetHot(bool hot) {
  const int value = hot ? 1 : 0;
  // Skips the repaint when the pointer state hasn't changed.
  if (m_hot == value) return;
  m_hot = value;
  update();
}

void CColorButton::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  SetHot(true);
}

void CColorButton::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  SetHot(false);
}

void CColorButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

QRect CColorButton::CaptionRect() const {
  const bool pressed = IsPressed();
  // Must match the inset in DrawItem, or the caption is centred off the face. A pressed 80 by 24
  // button with frame width 3 has inset 5, leaving 70 by 14.
  int inset = kEdge + (pressed ? m_pressedFrameWidth : 0);
  QRect r = rect().adjusted(inset, inset, -inset, -inset);
  // Without a black frame, the press shows as a caption moved one pixel right and down.
  if (pressed && m_pressedFrameWidth == 0) r.translate(1, 1);
  return r;
}

void CColorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawItem(painter);
}

void CColorButton::DrawItem(QPainter& painter) {
  const bool pressed = IsPressed();
  const QRect all = rect();
  if (!pressed) {
    qDrawWinButton(&painter, all, palette(), false, nullptr);
  } else if (m_pressedFrameWidth != 0) {
    // The whole button is painted black; the face drawn over it further down leaves only the rim
    // visible.
    painter.fillRect(all, Qt::black);
  } else {
    qDrawWinButton(&painter, all, palette(), true, nullptr);
  }
  const int inset = kEdge + (pressed ? m_pressedFrameWidth : 0);
  const QRect face = all.adjusted(inset, inset, -inset, -inset);
  COLORREF fill = m_backgroundBrush;
  // The disabled test comes first here and for the caption, so the two colours stay a pair.
  if (!isEnabled()) fill = m_disabledBackground;
  else if (m_hot) fill = m_hotBrush;
  painter.fillRect(face, ToQColor(fill));
  const QString caption = text();
  if (caption.isEmpty()) return;
  painter.save();
  painter.setFont(m_captionFont);
  painter.setBackgroundMode(Qt::TransparentMode);
  COLORREF colour = m_text;
  if (!isEnabled()) colour = m_disabledText;
  else if (m_hot) colour = m_hotText;
  painter.setPen(ToQColor(colour));
  painter.drawText(CaptionRect(), int(Qt::AlignCenter | Qt::TextShowMnemonic), caption);
  painter.restore();
}

}  // namespace kesto
