/*
 * Carries values between text model records and the state of two dialogs. SetRow or SetTab loads
 * the state and keeps the caller's pointer, edits touch only the dialog, and OnOK writes back, so
 * the record must stay alive until then.
 */
#include "animation/RowTabDialogs.h"

#include <algorithm>
#include <cstdio>

namespace kesto {

namespace {

// Empty text passes, which lets a field be cleared while typing; a minus sign does not.
bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

template <size_t N>
int32_t RadioOf(const std::array<DialogRadio, N>& radios, int32_t value) {
  for (const DialogRadio& radio : radios)
    if (radio.value == value) return value;
  // OnOK skips a negative choice, so a justification without a radio survives unchanged.
  return -1;
}

std::string Number(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(value));
  return text;
}

C2DTabDialog::Placement g_placement;

}  // namespace

void C2DRowDialog::SetRow(TextRowRecord* record, int32_t row) {
  m_record = record;
  m_row = row;
  justification = record != nullptr ? RadioOf(kRadios, record->justification) : -1;
}

bool C2DRowDialog::OnOK() {
  if (m_record == nullptr) return false;
  if (justification >= 0) m_record->justification = justification;
  return true;
}

void C2DTabDialog::SetTab(TextTabStopRecord* record, int32_t row, int32_t tab) {
  m_record = record;
  m_row = row;
  m_tab = tab;
  // Loading is not an edit, so this also clears a flag left by an earlier tab stop.
  m_xEdited = false;
  if (record == nullptr) {
    justification = -1;
    autoErase = false;
    m_column.clear();
    m_x.clear();
    return;
  }
  justification = RadioOf(kRadios, record->justification);
  autoErase = record->autoErase != 0;
  m_column = Number(record->column);
  m_x = Number(record->x);
}

bool C2DTabDialog::EditColumn(const std::string& text) {
  if (!AllDigits(text)) return false;
  m_column = text;
  return true;
}

bool C2DTabDialog::EditX(const std::string& text) {
  if (!AllDigits(text) || text.size() > kXPositionLimit) return false;
  m_x = text;
  m_xEdited = true;
  return true;
}

bool C2DTabDialog::OnOK() {
  if (m_record == nullptr) return false;
  if (justification >= 0) m_record->justification = justification;
  m_record->autoErase = autoErase ? 1 : 0;
  // An empty edit reads nothing and leaves the value as it was.
  int value = 0;
  if (std::sscanf(m_column.c_str(), "%d", &value) == 1) m_record->column = value;
  // An untouched x keeps its stored value, even one that EditX would refuse, such as 12345.
  if (m_xEdited && std::sscanf(m_x.c_str(), "%d", &value) == 1) m_record->x = value;
  return true;
}

void C2DTabDialog::RecordPlacement(const Placement& placement) {
  // One placement is shared by all tab dialogs, whatever "valid" the caller passed.
  g_placement = placement;
  g_placement.valid = true;
}

C2DTabDialog::Placement C2DTabDialog::LastPlacement() {
  return g_placement;
}

}  // namespace kesto
