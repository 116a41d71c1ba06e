/*
 * Extends the double spin box with a large step, and remembers the range and value last asked for.
 * The base class stores rounded, clamped numbers, so SetDecimals needs the remembered ones to gain
 * precision back. Each value change is passed on as changed.
 */
#include "widgets/SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

namespace kesto {

CSpinEdit::CSpinEdit(QWidget* parent, int minimum, int maximum) : QDoubleSpinBox(parent) {
  setObjectName("CSpinEdit");
  setDecimals(0);
  m_minimum = minimum;
  m_maximum = maximum;
  setRange(minimum, maximum);
  setSingleStep(1.0);
  connect(this, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    m_requested = v;
    emit changed(v);
  });
}

void CSpinEdit::SetRange(double minimum, double maximum, double value, double smallStep, double largeStep) {
  if (maximum < minimum) std::swap(minimum, maximum);
  m_minimum = minimum;
  m_maximum = maximum;
  setRange(minimum, maximum);
  setSingleStep(smallStep > 0 ? smallStep : 1.0);
  m_largeStep = largeStep > 0 ? largeStep : singleStep();
  setValue(value);
  // Set after setValue, whose signal stores the rounded value: 2.7 at no decimals shows 3, and
  // SetDecimals(1) can then bring 2.7 back.
  m_requested = value;
}

void CSpinEdit::SetDecimals(int count) {
  // The control rounds its range and value to the decimals it shows, so the range and value last asked
  // for are set again at the new precision.
  setDecimals(count < 0 ? 0 : count);
  setRange(m_minimum, m_maximum);
  setValue(m_requested);
}

void CSpinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    const double step = event->key() == Qt::Key_PageUp ? m_largeStep : -m_largeStep;
    setValue(value() + step);
    selectAll();
    event->accept();
    return;
  }
  QDoubleSpinBox::keyPressEvent(event);
}

bool CSpinEdit::IsInside(const QWidget* widget) {
  // Focus usually concerns the inner line edit, so the parents are searched too; null gives false.
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (dynamic_cast<const CSpinEdit*>(w) != nullptr) return true;
  }
  return false;
}

}  // namespace kesto
