/*
 * Holds a list of tabs and one selected index, which moves only onto an enabled tab. SelectTab and
 * the disabling of the selected tab call the attached listener on both sides of the move, while
 * SetCurSel and the first insertion move it silently. The selected tab can end up disabled when no
 * other enabled tab is left.
 */
#include "properties/TabCtrlEx.h"

namespace kesto {

void CTabCtrlEx::InsertItem(const std::string& text) {
  m_tabs.push_back({text, true});
  if (m_current < 0) m_current = 0;
}

void CTabCtrlEx::SetItemText(int index, const std::string& text) {
  if (index >= 0 && index < GetItemCount()) m_tabs[size_t(index)].text = text;
}

std::string CTabCtrlEx::GetItemText(int index) const {
  return index >= 0 && index < GetItemCount() ? m_tabs[size_t(index)].text : std::string();
}

bool CTabCtrlEx::SetCurSel(int index) {
  if (!IsTabEnabled(index)) return false;
  m_current = index;
  return true;
}

bool CTabCtrlEx::SelectTab(int index) {
  if (!IsTabEnabled(index)) return false;
  if (index == m_current) return true;
  if (m_listener.changing) m_listener.changing();
  m_current = index;
  if (m_listener.changed) m_listener.changed();
  return true;
}

void CTabCtrlEx::EnableTab(int index, bool enable) {
  if (index < 0 || index >= GetItemCount()) return;
  m_tabs[size_t(index)].enabled = enable;
  if (enable || index != m_current) return;
  const int next = NextEnabledAfter(index);
  if (next < 0) return;  // nothing left to move to: the selection stays where it is
  if (m_listener.changing) m_listener.changing();
  m_current = next;
  if (m_listener.changed) m_listener.changed();
}

bool CTabCtrlEx::IsTabEnabled(int index) const {
  return index >= 0 && index < GetItemCount() && m_tabs[size_t(index)].enabled;
}

int CTabCtrlEx::NextEnabledAfter(int index) const {
  const int count = GetItemCount();
  // Stopping one short of a full circle keeps the index itself out: with three tabs and index 2
  // the loop tries 0, then 1.
  for (int step = 1; step < count; ++step) {
    const int candidate = (index + step) % count;
    if (m_tabs[size_t(candidate)].enabled) return candidate;
  }
  return -1;
}

}  // namespace kesto
