#pragma once
// The spin-edit control: a number edit with its up/down buttons, kept within a range. The arrows and the
// arrow keys move it by the small step, Page Up and Page Down by the large step; it shows its value with
// a number of decimals (none unless set). The dialogs call it by the members of the outside control it
// stands for: the five-value set-up (minimum, maximum, value, small step, large step), the value as a
// double, enabling, and the change event `changed` carrying the new value. The keyboard router treats
// keys typed into it as typing (they do not reach the canvas).

#include <QDoubleSpinBox>

namespace kesto {

class CSpinEdit : public QDoubleSpinBox {
  Q_OBJECT
public:
  explicit CSpinEdit(QWidget* parent = nullptr, int minimum = 0, int maximum = 100);

  // The range, the value (clamped into it) and the two steps, in one call.
  void SetRange(double minimum, double maximum, double value, double smallStep, double largeStep);
  double Minimum() const { return minimum(); }
  double Maximum() const { return maximum(); }
  double GetValue() const { return value(); }
  // Sets the value (clamped into the range); the change event fires when it differs.
  void SetValue(double value) {
    setValue(value);
    m_requested = value;
  }
  double SmallStep() const { return singleStep(); }
  double LargeStep() const { return m_largeStep; }
  void SetSmallStep(double step) { setSingleStep(step); }
  void SetLargeStep(double step) { m_largeStep = step; }
  int Decimals() const { return decimals(); }
  void SetDecimals(int decimals);
  void Enable(bool enable) { setEnabled(enable); }

  // Whether a widget is a spin-edit control or lies inside one.
  static bool IsInside(const QWidget* widget);

signals:
  // The value changed, by the operator or by a call.
  void changed(double value);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  double m_largeStep = 10.0;
  double m_minimum = 0.0, m_maximum = 100.0, m_requested = 0.0;
};

}  // namespace kesto
