#pragma once
// The circular slider: a knob turned round its centre. Its value is a double within a range that one
// full turn covers: the minimum lies at the start angle and the value grows clockwise, reaching the
// maximum after 360 degrees (so minimum and maximum meet at the start angle). Angles are in degrees,
// 0 at the top, clockwise. Dragging the knob sets the value of the angle under the mouse; the arrow keys
// turn it by the step. `changed` carries each new value.

#include <QWidget>

namespace kesto {

class CCircularSlider : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double value READ Value WRITE SetValue NOTIFY changed)
public:
  explicit CCircularSlider(QWidget* parent = nullptr, double minimum = 0.0, double maximum = 360.0);

  double Value() const { return m_value; }
  // Clamped into the range; the change event fires when it differs.
  void SetValue(double value);
  double Minimum() const { return m_minimum; }
  double Maximum() const { return m_maximum; }
  void SetRange(double minimum, double maximum);
  double StartAngle() const { return m_startAngle; }
  void SetStartAngle(double degrees);
  double Step() const { return m_step; }
  void SetStep(double step) { m_step = step > 0 ? step : m_step; }
  void Enable(bool enable) { setEnabled(enable); }

  // The angle (0 to 360, 0 at the top, clockwise) at which a value lies, and the value of an angle.
  double AngleForValue(double value) const;
  double ValueForAngle(double degrees) const;
  // The angle of a point of the widget seen from its centre.
  double AngleAt(const QPointF& point) const;

  QSize sizeHint() const override { return {64, 64}; }

signals:
  void changed(double value);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  double m_minimum;
  double m_maximum;
  double m_value;
  double m_startAngle = 0.0;
  double m_step = 1.0;
};

}  // namespace kesto
