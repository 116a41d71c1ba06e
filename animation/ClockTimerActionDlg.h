#pragma once
// "Timer Key/GPI Assignment": binds a timer's twelve actions to hot keys, GPI inputs and the three
// buttons of the clock/timer page. The model holds every rule of the dialog; the Qt view in ui/ only
// shows it. Changes act on the bindings at once, whichever button closes the dialog.

#include <array>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "animation/ClockTimerAction.h"
#include "platform/InputState.h"

namespace kesto {

using ClockBindings = std::array<std::unique_ptr<CClockTimerAction>, kClockActionCount>;

// One entry of the "Timer" list: its text, the element it stands for (null: "All Timers", the page's own
// bindings) and that element's bindings (not owned).
struct ClockTimerEntry {
  std::string name;
  void* element = nullptr;
  ClockBindings* bindings = nullptr;
};

class CClockTimerActionDlg : public IKeyWatcher {
public:
  static constexpr int kDialogId = 316;
  static constexpr const char* kTitle = "Timer Key/GPI Assignment";
  enum ControlId {
    kTimerList = 1902, kActionList = 1897, kKeyEdit = 1901, kCtrlBox = 1898, kAltBox = 1899, kShiftBox = 1900,
    kGpiList = 1802, kSlot1 = 1927, kSlot2 = 1928, kSlot3 = 1929, kClearButton = 2855,
  };

  CClockTimerActionDlg(std::vector<ClockTimerEntry> entries, int selectedEntry, int selectedAction);
  ~CClockTimerActionDlg() override;
  CClockTimerActionDlg(const CClockTimerActionDlg&) = delete;
  CClockTimerActionDlg& operator=(const CClockTimerActionDlg&) = delete;

  void OnInitDialog();

  // ---- what the view shows ----
  const std::vector<ClockTimerEntry>& Entries() const { return m_entries; }
  int SelectedEntry() const { return m_entry; }
  int SelectedAction() const { return m_action; }
  std::vector<std::string> ActionNames() const;
  std::string KeyText() const;
  bool Ctrl() const { return m_binding && m_binding->m_ctrl; }
  bool Alt() const { return m_binding && m_binding->m_alt; }
  bool Shift() const { return m_binding && m_binding->m_shift; }
  // The GPI list: texts ("%2d") and the numbers behind them; the selected row, -1 for none.
  const std::vector<std::string>& GpiTexts() const { return m_gpiTexts; }
  const std::vector<int>& GpiNumbers() const { return m_gpiNumbers; }
  int SelectedGpiRow() const { return m_gpiRow; }
  // Captions of the three slot buttons (slot 1 to 3).
  std::string SlotCaption(int slot) const;
  CClockTimerAction* Binding() const { return m_binding; }

  // ---- what the operator does ----
  void SelectTimer(int entry);
  void SelectAction(int action);
  // The Key edit gets or loses the focus: the key watcher is installed on the input state or removed.
  void SetKeyFocus(bool focused);
  // A key the watcher took, with the modifiers as they are now; the conflict questions go through Prompt.
  void AssignKey(uint16_t key, bool ctrl, bool alt, bool shift);
  void AssignSlot(int slot);
  void SelectGpiRow(int row);
  static bool ManagerHasDevices();
  // Typing in the GPI list: the row whose text is exactly the typed text, or no GPI.
  void TypeGpi(const std::string& text);
  void Clear();

  bool OnKey(const KeyEvent& key) override;

private:
  void ShowBinding();
  void FillGpiList();
  ClockBindings* Bindings() const;

  std::vector<ClockTimerEntry> m_entries;
  int m_entry = -1;
  int m_action = 0;
  CClockTimerAction* m_binding = nullptr;
  std::array<CClockTimerAction*, 3> m_slotBindings{};
  std::vector<std::string> m_gpiTexts;
  std::vector<int> m_gpiNumbers;
  std::map<int, void*> m_gpiEvents;  // the listed board inputs' events, by GPI
  int m_gpiRow = -1;
  InputState* m_watching = nullptr;
};

}  // namespace kesto
