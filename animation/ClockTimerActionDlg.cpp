/*
 * Edits the bindings of the selected timer in place, through raw pointers into arrays that the
 * timers or the page own. OnInitDialog leads to SelectTimer, which rebuilds the slot table and
 * calls SelectAction; that sets m_binding, the one binding the editing methods change, and refills
 * the GPI list. m_binding is null when no valid timer and action are selected, and the editing
 * methods then do nothing. Keys arrive through OnKey only while SetKeyFocus has the watcher
 * installed.
 */
#include "animation/ClockTimerActionDlg.h"

#include "animation/ClockGpiManager.h"

#include <algorithm>
#include <cstdio>

#include "animation/ClockGpi.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Pads to two characters, so 7 becomes " 7" and 12 stays "12". TypeGpi compares whole texts, so
// the space counts.
std::string GpiText(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%2d", number);
  return text;
}

// Keys the capture lets through: Tab, the modifiers, Caps Lock, the Windows and application keys,
// Num Lock and Scroll Lock.
bool IsPassedKey(int vk) {
  return vk == 9 || (vk >= 16 && vk <= 18) || vk == 20 || (vk >= 91 && vk <= 93) || vk == 144 || vk == 145;
}

}  // namespace

CClockTimerActionDlg::CClockTimerActionDlg(std::vector<ClockTimerEntry> entries, int selectedEntry, int selectedAction)
    : m_entries(std::move(entries)), m_entry(selectedEntry), m_action(selectedAction) {}

CClockTimerActionDlg::~CClockTimerActionDlg() { SetKeyFocus(false); }

void CClockTimerActionDlg::OnInitDialog() {
  if (m_entry < 0 || m_entry >= int(m_entries.size())) m_entry = m_entries.empty() ? -1 : 0;
  if (m_action < 0 || m_action >= kClockActionCount) m_action = 0;
  SelectTimer(m_entry);
}

std::vector<std::string> CClockTimerActionDlg::ActionNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < kClockActionCount; ++i) names.push_back(ClockActionName(i));
  return names;
}

ClockBindings* CClockTimerActionDlg::Bindings() const {
  return m_entry >= 0 && m_entry < int(m_entries.size()) ? m_entries[size_t(m_entry)].bindings : nullptr;
}

void CClockTimerActionDlg::SelectTimer(int entry) {
  m_entry = entry;
  m_slotBindings.fill(nullptr);
  // Buttons 1 to 3 map to indexes 0 to 2. Should two bindings claim the same button, the later
  // action takes the slot.
  if (ClockBindings* bindings = Bindings()) {
    for (auto& binding : *bindings)
      if (binding && binding->m_button >= 1 && binding->m_button <= 3) m_slotBindings[size_t(binding->m_button - 1)] = binding.get();
  }
  SelectAction(m_action);
}

void CClockTimerActionDlg::SelectAction(int action) {
  m_action = action;
  ClockBindings* bindings = Bindings();
  m_binding = bindings != nullptr && action >= 0 && action < kClockActionCount ? (*bindings)[size_t(action)].get() : nullptr;
  ShowBinding();
}

std::string CClockTimerActionDlg::KeyText() const { return m_binding ? m_binding->GetKeyText(0) : std::string(); }

std::string CClockTimerActionDlg::SlotCaption(int slot) const {
  if (slot < 1 || slot > 3 || m_slotBindings[size_t(slot - 1)] == nullptr) return {};
  return m_slotBindings[size_t(slot - 1)]->GetName();
}

void CClockTimerActionDlg::ShowBinding() { FillGpiList(); }

// Pins come from the GPI manager once it has devices, else from the board GPI table.
bool CClockTimerActionDlg::ManagerHasDevices() {
  IClockGpiManager* manager = GetClockGpiManager();
  return manager != nullptr && manager->GetDeviceCount() > 0;
}

void CClockTimerActionDlg::FillGpiList() {
  m_gpiTexts.clear();
  m_gpiNumbers.clear();
  m_gpiRow = -1;
  m_gpiEvents.clear();
  std::vector<int> numbers;
  if (ManagerHasDevices()) {
    numbers = FreeClockGpis();
  } else {
    for (const auto& [number, event] : FreeBoardGpiInputs()) {
      numbers.push_back(number);
      m_gpiEvents[number] = event;
    }
  }
  // The timer's other bindings keep their GPIs.
  if (ClockBindings* bindings = Bindings()) {
    // With inputs 1, 2, 3 and 4 free and another action on 2, the list becomes 1, 3, 4; a current
    // binding on 3 then selects row 1. A bound GPI that is not in the list leaves the row at -1.
    for (auto& binding : *bindings) {
      if (!binding || binding.get() == m_binding || binding->m_gpi < 0) continue;
      std::erase(numbers, binding->m_gpi);
    }
  }
  for (int n : numbers) {
    m_gpiNumbers.push_back(n);
    m_gpiTexts.push_back(GpiText(n));
  }
  if (m_binding != nullptr) {
    auto it = std::find(m_gpiNumbers.begin(), m_gpiNumbers.end(), m_binding->m_gpi);
    if (it != m_gpiNumbers.end()) m_gpiRow = int(it - m_gpiNumbers.begin());
  }
}

void CClockTimerActionDlg::SetKeyFocus(bool focused) {
  // m_watching doubles as the installed flag, so a repeated focus call neither adds the watcher
  // twice nor removes it twice, and removal goes to the same input state that took it.
  if (focused && m_watching == nullptr) {
    m_watching = GetInputState();
    if (m_watching != nullptr) m_watching->AddKeyWatcher(this);
  } else if (!focused && m_watching != nullptr) {
    m_watching->RemoveKeyWatcher(this);
    m_watching = nullptr;
  }
}

bool CClockTimerActionDlg::OnKey(const KeyEvent& key) {
  if (!key.down || key.repeat || IsPassedKey(key.virtualKey)) return false;
  AssignKey(key.scanWord, IsKeyDown(VK_CONTROL), IsKeyDown(VK_MENU), IsKeyDown(VK_SHIFT));
  return true;
}

void CClockTimerActionDlg::AssignKey(uint16_t key, bool ctrl, bool alt, bool shift) {
  ClockBindings* bindings = Bindings();
  if (bindings == nullptr || m_binding == nullptr) return;
  // The probe only lends its key text to the question; it never joins the bindings.
  CClockTimerAction probe(m_action);
  probe.SetKey(key, ctrl, alt, shift);
  for (auto& other : *bindings) {
    if (!other || other.get() == m_binding || !other->Matches(key, ctrl, alt, shift)) continue;
    const std::string question = probe.GetKeyText(2) + " is already assigned to " + other->GetName() + ". Clear?";
    // No leaves before SetKey, so the current binding keeps its old key. Yes clears the other
    // binding's GPI along with its key, but not its button slot.
    if (AskUser(question, "Set Clock/Timer Key", MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    other->Clear();
  }
  m_binding->SetKey(key, ctrl, alt, shift);
  ShowBinding();
}

void CClockTimerActionDlg::AssignSlot(int slot) {
  if (m_binding == nullptr || slot < 1 || slot > 3) return;
  // The binding leaves the slot it held; the slot's former binding loses its button.
  for (auto& held : m_slotBindings)
    if (held == m_binding) held = nullptr;
  // A reference into the table, so the assignment below fills the slot itself. Moving a binding
  // from slot 1 to slot 3 empties slot 1, sets the button of slot 3's former binding to 0 and
  // gives the moved one button 3.
  CClockTimerAction*& target = m_slotBindings[size_t(slot - 1)];
  if (target != nullptr && target != m_binding) target->m_button = 0;
  target = m_binding;
  m_binding->m_button = slot;
}

void CClockTimerActionDlg::SelectGpiRow(int row) {
  if (m_binding == nullptr) return;
  const int before = m_binding->m_gpi;
  m_gpiRow = row >= 0 && row < int(m_gpiNumbers.size()) ? row : -1;
  m_binding->m_gpi = m_gpiRow >= 0 ? m_gpiNumbers[size_t(m_gpiRow)] : -1;
  m_binding->m_gpiEvent = nullptr;
  // Without manager devices the input's event comes from the map FillGpiList made, and no pin is
  // released or assigned.
  if (!ManagerHasDevices()) {
    auto event = m_gpiEvents.find(m_binding->m_gpi);
    if (event != m_gpiEvents.end()) m_binding->m_gpiEvent = event->second;
    if (m_binding->m_gpiEvent != nullptr) WatchBoardGpiInput(m_binding->m_gpi);
    return;
  }
  // The old pin is released before the new one is assigned, and choosing the same row again does
  // not release it. Indexing with m_entry is valid here because m_binding is set only while
  // m_entry names a listed timer.
  if (before >= 1 && before != m_binding->m_gpi) ReleaseClockGpi(before);
  if (m_binding->m_gpi >= 1) AssignClockGpi(m_binding->m_gpi, m_action, m_entries[size_t(m_entry)].element);
}

void CClockTimerActionDlg::TypeGpi(const std::string& text) {
  auto it = std::find(m_gpiTexts.begin(), m_gpiTexts.end(), text);
  SelectGpiRow(it == m_gpiTexts.end() ? -1 : int(it - m_gpiTexts.begin()));
}

void CClockTimerActionDlg::Clear() {
  if (m_binding == nullptr) return;
  // The pin goes back first, since Clear overwrites its number with -1; the refill then builds the
  // list from the inputs free afterwards.
  if (ClockGpiKnown(m_binding->m_gpi)) ReleaseClockGpi(m_binding->m_gpi);
  m_binding->Clear();
  ShowBinding();
}

}  // namespace kesto
