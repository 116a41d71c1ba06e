#pragma once
// A tab strip whose tabs can be disabled. Disabling the selected tab moves the selection to the next
// enabled tab (wrapping round) and tells the owner as a user's tab change would: "changing" before,
// "changed" after. A disabled tab cannot be selected.

#include <functional>
#include <string>
#include <vector>

namespace kesto {

class CTabCtrlEx {
public:
  // Tab-change notifications: before (TCN_SELCHANGING) and after (TCN_SELCHANGE) the selection moves.
  struct Listener {
    std::function<void()> changing;
    std::function<void()> changed;
  };

  void AttachToSheet(Listener listener) { m_listener = std::move(listener); }
  void InsertItem(const std::string& text);
  void SetItemText(int index, const std::string& text);
  std::string GetItemText(int index) const;
  int GetItemCount() const { return int(m_tabs.size()); }

  int GetCurSel() const { return m_current; }
  // Selects a tab without notifying (as the class library's own selection call); false when the
  // index is out of range or the tab is disabled.
  bool SetCurSel(int index);
  // The user's selection: notifies around the change; false when refused.
  bool SelectTab(int index);

  void EnableTab(int index, bool enable);
  bool IsTabEnabled(int index) const;

private:
  struct Tab {
    std::string text;
    bool enabled = true;
  };
  int NextEnabledAfter(int index) const;

  std::vector<Tab> m_tabs;
  int m_current = -1;
  Listener m_listener;
};

}  // namespace kesto
