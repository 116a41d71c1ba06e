/*
 * Maps a value to an angle for painting and an angle back to a value for the mouse. Mouse and key
 * input both end in SetValue, the one place that clamps, repaints and emits, so the range holds
 * whatever the source of the value.
 */
#include "widgets/CircularSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kesto {
namespace {

double Wrap360(double degrees) {
  // fmod keeps the sign of its argument, so -90 stays -90 and needs the added turn to become 270.
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  return d;
}

}  // namespace

CCircularSlider::CCircularSlider(QWidget* parent, double minimum, double maximum)
    : QWidget(parent), m_minimum(std::min(minimum, maximum)), m_maximum(std::max(minimum, maximum)),
      m_value(m_minimum) {
  setObjectName("CCircularSlider");
  setFocusPolicy(Qt::StrongFocus);
}

void CCircularSlider::SetValue(double value) {
  if (!std::isfinite(value)) return;
  value = std::clamp(value, m_minimum, m_maximum);
  // An unchanged value ends here, so a handler that sets the same value again starts no loop.
  if (value == m_value) return;
  m_value = value;
  update();
  emit changed(m_value);
}

void CCircularSlider::SetRange(double minimum, double maximum) {
  m_minimum = std::min(minimum, maximum);
  m_maximum = std::max(minimum, maximum);
  SetValue(std::clamp(m_value, m_minimum, m_maximum));
  // Needed even when the value stays the same, since a new range moves it to another angle.
  update();
}

void CCircularSlider::SetStartAngle(double degrees) {
  m_startAngle = Wrap360(degrees);
  update();
}

double CCircularSlider::AngleForValue(double value) const {
  const double span = m_maximum - m_minimum;
  // An empty range would divide by zero; its single value lies at the start angle.
  if (span <= 0) return m_startAngle;
  const double fraction = (std::clamp(value, m_minimum, m_maximum) - m_minimum) / span;
  // With range 0 to 100 and start angle 90, value 25 gives 90 + 0.25 * 360 = 180, straight down.
  return Wrap360(m_startAngle + fraction * 360.0);
}

double CCircularSlider::ValueForAngle(double degrees) const {
  // The inverse of AngleForValue: with range 0 to 100 and start angle 90, angle 0 is 270 degrees
  // past the start and gives 75.
  const double turned = Wrap360(degrees - m_startAngle);
  return m_minimum + (m_maximum - m_minimum) * turned / 360.0;
}

double CCircularSlider::AngleAt(const QPointF& point) const {
  const QPointF centre = QRectF(rect()).center();
  const double dx = point.x() - centre.x();
  const double dy = point.y() - centre.y();
  // The exact centre has no direction, so the present value's angle is used.
  if (dx == 0 && dy == 0) return AngleForValue(m_value);
  // atan2 of (right, up) gives 0 at the top growing clockwise.
  return Wrap360(std::atan2(dx, -dy) * 180.0 / std::numbers::pi);
}

void CCircularSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height()) - 4.0;
  const QRectF dial(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.setBrush(palette().button());
  painter.drawEllipse(dial);
  const double radians = AngleForValue(m_value) * std::numbers::pi / 180.0;
  const QPointF centre = dial.center();
  // The screen's y grows downward, hence the minus before the cosine. At 0.42 of the side the tip
  // stays inside the circle, whose radius is 0.5.
  const QPointF tip(centre.x() + std::sin(radians) * side * 0.42, centre.y() - std::cos(radians) * side * 0.42);
  painter.drawLine(centre, tip);
}

void CCircularSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  SetValue(ValueForAngle(AngleAt(event->position())));
}

void CCircularSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  SetValue(ValueForAngle(AngleAt(event->position())));
}

void CCircularSlider::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Right:
    // SetValue clamps the result, so the keys stop at the ends of the range and don't wrap round.
    case Qt::Key_Up: SetValue(m_value + m_step); break;
    case Qt::Key_Left:
    case Qt::Key_Down: SetValue(m_value - m_step); break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace kesto
