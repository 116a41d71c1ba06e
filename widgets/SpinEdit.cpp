#include "widgets/SpinEdit.h"

namespace kesto {

CSpinEdit::CSpinEdit(QWidget* parent, int minimum, int maximum) : QSpinBox(parent) {
  setObjectName("CSpinEdit");
  setRange(minimum, maximum);
}

bool CSpinEdit::IsInside(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (dynamic_cast<const CSpinEdit*>(w) != nullptr) return true;
  }
  return false;
}

}  // namespace kesto
