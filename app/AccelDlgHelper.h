#pragma once
// The logic of the "Accel Editor": the command list, the keys of the selected command, the captured
// key combination, assigning it with the "Currently affected to :" conflict rule, removing a key and
// resetting every key to the default table. The dialog's widgets show this state and hand it their
// selections and keys.

#include <cstdint>
#include <string>
#include <vector>

#include "app/AcceleratorManager.h"

namespace kesto {

// The capture field's combination: Shift, Ctrl and Alt as they are held, then one other key completes it.
class KeyCapture {
public:
  enum class Message { KeyDown, KeyUp, SysKeyDown, SysKeyUp };
  // True when the message was taken (every key message is); auto-repeats never restart a capture.
  bool OnKey(Message message, int virtualKey, bool repeat);
  // The complete combination; false while none is complete.
  bool GetKey(uint16_t& key, bool& ctrl, bool& alt, bool& shift) const;
  void ResetKey();
  // "Ctrl", "Alt" and "Shift" as held, then the key's name, joined by "+".
  const std::string& Text() const { return m_text; }

private:
  void UpdateText();

  bool m_complete = false;
  uint16_t m_key = 0;
  bool m_ctrl = false;
  bool m_alt = false;
  bool m_shift = false;
  std::string m_text;
};

class CAccelDlgHelper {
public:
  struct CommandItem {
    std::string name;
    uint16_t id = 0;
  };

  CAccelDlgHelper() = default;
  virtual ~CAccelDlgHelper() = default;

  void SetManager(CAcceleratorManager* manager) { m_manager = manager; }
  CAcceleratorManager* GetManager() const { return m_manager; }
  void Init(KeyCapture* capture) { m_capture = capture; }

  // The command list from the manager's names; the first one selected and its keys shown.
  void FillCommands();
  void SelectCommand(int index);
  // The keys of the selected command; the capture cleared.
  void ShowAccelerators();
  void SelectKey(int index) { m_selectedKey = index >= 0 && index < int(m_keys.size()) ? index : -1; }
  // True when the combination was assigned; a combination another command has only names that command.
  bool Assign();
  void Remove();
  void ResetAll();

  const std::vector<CommandItem>& Commands() const { return m_commands; }
  int SelectedCommand() const { return m_selectedCommand; }
  const std::vector<CAccelsOb*>& Keys() const { return m_keys; }
  int SelectedKey() const { return m_selectedKey; }
  const std::string& AffectedTo() const { return m_affected; }
  // Set when Assign found the combination taken: the capture field's text is to be selected.
  bool ConflictShown() const { return m_conflict; }

private:
  CAcceleratorManager* m_manager = nullptr;
  KeyCapture* m_capture = nullptr;
  std::vector<CommandItem> m_commands;
  int m_selectedCommand = -1;
  std::vector<CAccelsOb*> m_keys;
  int m_selectedKey = -1;
  std::string m_affected;
  bool m_conflict = false;
};

}  // namespace kesto
