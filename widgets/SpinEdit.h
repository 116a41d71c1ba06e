#pragma once
// The spin-edit control: a number edit with its up/down buttons, kept within a range. The keyboard
// router treats keys typed into it as typing (they do not reach the canvas).

#include <QSpinBox>

namespace kesto {

class CSpinEdit : public QSpinBox {
public:
  explicit CSpinEdit(QWidget* parent = nullptr, int minimum = 0, int maximum = 100);
  // Whether a widget is a spin-edit control or lies inside one.
  static bool IsInside(const QWidget* widget);
};

}  // namespace kesto
