/*
 * Turns key messages into one key combination and lets the operator add it to, or remove it from,
 * a command's shortcuts. FillCommands loads the commands from the manager, selecting one lists its
 * shortcuts, and Assign and Remove then change the manager's table directly. The helper owns
 * neither the manager nor the capture, and its key list holds plain pointers to shortcuts the
 * manager's table owns. The list therefore has to be rebuilt or trimmed whenever that table
 * changes.
 */
#include "app/AccelDlgHelper.h"

#include <algorithm>

#include "platform/Prompt.h"

namespace kesto {
namespace {
constexpr int kCaptureShift = 16, kCaptureControl = 17, kCaptureAlt = 18;
}  // namespace

// A complete combination ignores key-ups and auto-repeats, so it stays readable after the operator
// lets go of the keys. The next fresh key-down clears it and starts another.
bool KeyCapture::OnKey(Message message, int virtualKey, bool repeat) {
  const bool down = message == Message::KeyDown || message == Message::SysKeyDown;
  if (down && !repeat && m_complete) ResetKey();
  if (!m_complete) {
    switch (virtualKey) {
      // Until completion the modifiers follow the keys: releasing Shift early takes it out of the
      // combination again.
      case kCaptureShift: m_shift = down; break;
      case kCaptureControl: m_ctrl = down; break;
      case kCaptureAlt: m_alt = down; break;
      default:
        m_key = uint16_t(virtualKey);
        if (down) m_complete = true;
        break;
    }
  }
  UpdateText();
  return true;
}

bool KeyCapture::GetKey(uint16_t& key, bool& ctrl, bool& alt, bool& shift) const {
  if (!m_complete) return false;
  key = m_key;
  ctrl = m_ctrl;
  alt = m_alt;
  shift = m_shift;
  return true;
}

void KeyCapture::ResetKey() {
  m_complete = false;
  m_key = 0;
  m_ctrl = m_alt = m_shift = false;
  m_text.clear();
}

void KeyCapture::UpdateText() {
  std::vector<std::string> parts;
  if (m_ctrl) parts.push_back("Ctrl");
  if (m_alt) parts.push_back("Alt");
  if (m_shift) parts.push_back("Shift");
  const std::string name = m_key != 0 ? AcceleratorKeyName(m_key) : std::string();
  if (!name.empty()) parts.push_back(name);
  m_text.clear();
  for (size_t i = 0; i < parts.size(); ++i) m_text += (i == 0 ? "" : "+") + parts[i];
}

// The names come from a map sorted by name, so the list is alphabetical and index 0 is the first
// name.
void CAccelDlgHelper::FillCommands() {
  m_commands.clear();
  m_affected.clear();
  m_selectedCommand = -1;
  if (m_manager != nullptr) {
    for (const auto& [name, id] : m_manager->CommandNames()) m_commands.push_back({name, id});
  }
  if (!m_commands.empty()) m_selectedCommand = 0;
  ShowAccelerators();
}

void CAccelDlgHelper::SelectCommand(int index) {
  m_selectedCommand = index >= 0 && index < int(m_commands.size()) ? index : -1;
  ShowAccelerators();
}

void CAccelDlgHelper::ShowAccelerators() {
  m_keys.clear();
  m_selectedKey = -1;
  m_conflict = false;
  if (m_manager != nullptr && m_selectedCommand >= 0) {
    if (CCmdAccelOb* entry = m_manager->Find(m_commands[size_t(m_selectedCommand)].id)) {
      // The pointers are borrowed; they outlive growth of m_Accels, which moves only the owning
      // unique_ptrs.
      for (const auto& accel : entry->m_Accels) m_keys.push_back(accel.get());
    }
  }
  if (m_capture != nullptr) m_capture->ResetKey();
}

bool CAccelDlgHelper::Assign() {
  m_conflict = false;
  uint16_t key = 0;
  bool ctrl = false, alt = false, shift = false;
  if (m_manager == nullptr || m_capture == nullptr || !m_capture->GetKey(key, ctrl, alt, shift)) return false;
  // The search covers every listed command, the selected one included, so the same combination
  // cannot be added twice there either. It runs before the selection check, so a conflict is
  // reported even with no command selected.
  for (const CommandItem& command : m_commands) {
    CCmdAccelOb* entry = m_manager->Find(command.id);
    if (entry == nullptr) continue;
    for (const auto& accel : entry->m_Accels) {
      if (accel->IsEqual(key, ctrl, alt, shift)) {
        m_affected = command.name;
        m_conflict = true;
        return false;
      }
    }
  }
  if (m_selectedCommand < 0) return false;
  CCmdAccelOb* entry = m_manager->Find(m_commands[size_t(m_selectedCommand)].id);
  if (entry == nullptr) return false;
  // Ctrl+Shift gives 1 + 8 + 4 = 13.
  const uint8_t flags = uint8_t(FVIRTKEY | (ctrl ? FCONTROL : 0) | (alt ? FALT : 0) | (shift ? FSHIFT : 0));
  entry->Add(flags, key, false);
  // Add appends, so back() is the new shortcut and both lists keep the same order.
  m_keys.push_back(entry->m_Accels.back().get());
  m_capture->ResetKey();
  return true;
}

void CAccelDlgHelper::Remove() {
  if (m_manager == nullptr || m_selectedKey < 0 || m_selectedCommand < 0) return;
  CCmdAccelOb* entry = m_manager->Find(m_commands[size_t(m_selectedCommand)].id);
  if (entry == nullptr) {
    AskUser("internal error (CAccelDlgHelper::Remove : Lookup failed)", "Accel Editor", MB_OK | MB_ICONERROR);
    return;
  }
  // The shortcut is looked up by address, not by key, so exactly the selected object is removed.
  CAccelsOb* selected = m_keys[size_t(m_selectedKey)];
  auto it = std::find_if(entry->m_Accels.begin(), entry->m_Accels.end(),
                         [selected](const std::unique_ptr<CAccelsOb>& accel) { return accel.get() == selected; });
  if (it == entry->m_Accels.end()) {
    AskUser("internal error (CAccelDlgHelper::Remove : pAccel unavailable)", "Accel Editor", MB_OK | MB_ICONERROR);
    return;
  }
  if ((*it)->m_bLocked) {
    AskUser("Unable to remove this\naccelerator (Locked)", "Accel Editor", MB_OK | MB_ICONWARNING);
    return;
  }
  entry->m_Accels.erase(it);
  // The erase above destroyed the object, so its pointer has to leave the list too.
  m_keys.erase(m_keys.begin() + m_selectedKey);
  m_selectedKey = -1;
  if (m_capture != nullptr) m_capture->ResetKey();
  m_affected.clear();
}

void CAccelDlgHelper::ResetAll() {
  if (m_manager == nullptr) return;
  // Default deletes shortcuts that m_keys may still point to; FillCommands drops those pointers
  // straight away.
  m_manager->Default();
  FillCommands();
}

}  // namespace kesto
