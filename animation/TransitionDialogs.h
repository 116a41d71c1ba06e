#pragma once
// "Add Transition" (also "Rename Transition") and the transition hot-key dialog ("Event Hotkey
// Configuration"): models with every rule of the dialogs; the Qt views in ui/ only show them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/InputState.h"
#include "scene/SceneGraph.h"

namespace kesto {

class CTransformEvent;

class CDlgAddEvent {
public:
  static constexpr int32_t kDialogId = 592;
  static constexpr const char* kAddTitle = "Add Transition";
  static constexpr const char* kRenameTitle = "Rename Transition";
  static constexpr const char* kDefaultName = "Transition";

  // Adding: the request gives the reference name and which special names are still free. Renaming:
  // the current name comes in `request.name`.
  CDlgAddEvent(const AddTransitionRequest& request, bool rename);
  // Without a request: an empty name, "&Empty", every special name free and the reference "Default".
  CDlgAddEvent();

  bool IsRename() const { return m_rename; }
  std::string Title() const { return m_rename ? kRenameTitle : kAddTitle; }
  // The combo's entries: "Transition", then the special names still free.
  const std::vector<std::string>& Choices() const { return m_choices; }
  std::string text;           // the combo's text (adding) or the edit's (renaming)
  bool addSelected = false;   // "&Selected" rather than "&Empty"

  // OK: an empty text becomes "Transition"; the reference name and a special name that is taken are
  // refused (any case) with the message, and the dialog stays open (false).
  bool OnOK();
  // The refusal text of the last OK, empty when it was taken.
  const std::string& Refusal() const { return m_refusal; }
  // The chosen name and choice go into the request.
  void Fill(AddTransitionRequest& request) const;

private:
  bool m_rename;
  std::string m_reference;
  bool m_free[4] = {true, true, true, true};  // Effect In, Effect Out, Update In, Update Out
  std::vector<std::string> m_choices;
  std::string m_refusal;
};

// The scene's add command runs the dialog through this: the model with the view the program installed.
class CAddTransitionRunner : public IAddTransitionDialog {
public:
  bool Run(AddTransitionRequest& request) override;
  // The rename command: true with the new name on OK.
  static bool AskRename(const std::string& oldName, std::string& newName);
};
using AddEventDialogRunner = bool (*)(CDlgAddEvent& dialog);
void SetAddEventDialogRunner(AddEventDialogRunner runner);

class CDlgEventHotkey : public IKeyWatcher {
public:
  static constexpr int32_t kDialogId = 10012;
  static constexpr const char* kNoGpiText = "No GPI Chosen";
  static constexpr const char* kNoValidGpis = "No Valid GPIs Available";

  // packed: bits 16-31 the key's scan-code word (extended bit 0x100), bit 0 Ctrl, bit 1 Alt, bit 2 Shift.
  CDlgEventHotkey(int32_t gpi, uint32_t packed, const std::string& name);
  ~CDlgEventHotkey() override;
  CDlgEventHotkey(const CDlgEventHotkey&) = delete;
  CDlgEventHotkey& operator=(const CDlgEventHotkey&) = delete;

  // The GPI list from the GPI manager: "None", then every pin not given to a global file.
  void OnInitDialog();
  std::string Title() const;
  const std::vector<std::string>& GpiTexts() const { return m_gpiTexts; }
  int SelectedGpiRow() const { return m_gpiRow; }
  bool GpiListEnabled() const { return m_gpiEnabled; }
  const std::string& GpiLabel() const { return m_gpiLabel; }
  std::string KeyText() const;

  // The key edit gets or loses the focus: the capture is installed on the input state or removed.
  void SetKeyFocus(bool focused);
  bool OnKey(const KeyEvent& key) override;
  void Clear();
  void ChooseGpi(int row);

  int32_t gpi;
  uint16_t keyWord = 0;
  bool ctrl = false, alt = false, shift = false;
  uint32_t Packed() const;
  // OK: the transition takes the key, its modifiers and the GPI.
  void Apply(CTransformEvent& transition) const;

private:
  std::string DescribeGpi(int number) const;

  std::string m_name;
  std::vector<std::string> m_gpiTexts;
  std::vector<int> m_gpiNumbers;
  int m_gpiRow = 0;
  bool m_gpiEnabled = true;
  std::string m_gpiLabel = kNoGpiText;
  InputState* m_watching = nullptr;
};
using EventHotkeyDialogRunner = bool (*)(CDlgEventHotkey& dialog);
void SetEventHotkeyDialogRunner(EventHotkeyDialogRunner runner);
// Runs the hot-key dialog for the scene's transition and applies it on OK; false on Cancel.
bool RunEventHotkeyDialog(CSceneGraph& scene, const std::string& transition);

}  // namespace kesto
