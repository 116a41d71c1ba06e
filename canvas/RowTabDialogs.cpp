/*
 * Moves the settings of one row or tab stop between a text window's engine and an editable copy.
 * Apply depends on an earlier successful Load, and it clamps a second copy, so the edited values
 * stay as entered.
 */
#include "canvas/RowTabDialogs.h"

#include <algorithm>

#include "text2d/Window2D.h"

namespace kesto {

bool C2DRowDialog::Load(CWindow2D& window, int32_t row) {
  if (!window.Engine().DLObject().GetRowSettings(row, values)) return false;
  m_row = row;
  return true;
}

bool C2DRowDialog::Apply(CWindow2D& window) const {
  if (m_row < 0) return false;
  CVelmar2dCGDLObject::RowSettings clamped = values;
  // The value indexes kJustifications, so 7 becomes 4, the last of five entries, and -1 becomes 0.
  clamped.justification = std::clamp(clamped.justification, 0, int32_t(kJustifications.size()) - 1);
  clamped.shiftX = std::clamp(clamped.shiftX, -kShiftLimit, kShiftLimit);
  clamped.shiftY = std::clamp(clamped.shiftY, -kShiftLimit, kShiftLimit);
  clamped.spacing = std::clamp(clamped.spacing, -kSpacingLimit, kSpacingLimit);
  return window.Engine().DLObject().SetRowSettings(m_row, clamped);
}

bool C2DTabDialog::Load(CWindow2D& window, int32_t row, int32_t tab) {
  const RowTab* found = window.Engine().GetRowTab(row, tab);
  if (!found) return false;
  values = *found;
  m_row = row;
  m_tab = tab;
  return true;
}

bool C2DTabDialog::Apply(CWindow2D& window, bool columnMode) const {
  // m_tab stays -1 until a Load succeeds.
  if (m_tab < 0) return false;
  RowTab clamped = values;
  // Positions start at 1, so 0 becomes 1.
  clamped.position = std::clamp(clamped.position, 1, kPositionLimit);
  return window.Engine().DLObject().SetRowTab(m_row, m_tab, clamped, columnMode);
}

}  // namespace kesto
