#pragma once
// "Setup GPI": the page of the board configuration sheet that lists every GPI line of the GPI manager,
// edits a line's description, direction and output pulse width, shows what the line is assigned to, and
// tests it (pulses an output, waits for an input). The page holds the control values as members; its
// view writes the controls into them before each handler and shows them again after it.

#include <string>
#include <vector>

namespace kesto {

class CDialogSabrGpioMgr;
class CGpiPin;

class CQuonSabrGPIPage {
public:
  static constexpr const char* kTitle = "Setup GPI";
  static constexpr const char* kNoManager = "Error communicating with GPIO Manager";

  // Entry kinds of the GPI list.
  static constexpr int kBoardLine = 0, kGenericGroup = 1, kGenericLine = 2;
  struct Entry {
    std::string text;
    int kind = kBoardLine;
    CGpiPin* pin = nullptr;  // the manager's
  };

  // ---- the control values ----
  int m_selected = -1;     // the GPI list
  std::string m_description;
  int m_direction = -1;    // "Input", "Output"
  std::string m_pulseWidth;
  int m_polarity = -1;     // "Active Low", "Active High" (hidden)
  int m_allocated = 1;     // hidden
  std::string m_deviceName;
  std::string m_gpiNumber;
  std::string m_assignment;  // set directly

  // ---- which fields (with their labels) the selected entry shows ----
  bool m_showDescription = true;
  bool m_showDirection = true;
  bool m_showPulseWidth = true;

  // `manager` is the main frame's GPI manager, null without one.
  void OnInitDialog(CDialogSabrGpioMgr* manager);
  // The view has written the controls; `index` is the newly selected entry.
  void OnSelChangeGpi(int index);
  void OnSelChangeDirection();
  void OnOK();
  // Pulses the selected output or waits for the selected input; the manager's answer (0 without a pin).
  int OnTest();
  bool OnSetActive() { return true; }

  const std::vector<Entry>& Entries() const { return m_entries; }
  static const std::vector<std::string>& Directions();
  static const std::vector<std::string>& Polarities();

  void LoadSelection();
  void StoreSelection(int index);

private:
  void FillList();
  const Entry* EntryAt(int index) const;
  // The edited fields on a copy of `pin` (negative indexes raised to 0, the members too).
  void ApplyEdits(CGpiPin& copy, int kind);

  CDialogSabrGpioMgr* m_manager = nullptr;
  std::vector<Entry> m_entries;
};

}  // namespace kesto
