#pragma once
// "Timer Down Options": what a count-down timer does when it runs out: nothing, a sound file, or a pulse
// on a GPI output. The model holds the dialog's rules; the Qt view in ui/ shows it.

#include <string>
#include <vector>

namespace kesto {

class CClockTimer;

class CClockTimerDownDlg {
public:
  static constexpr int kDialogId = 553;
  static constexpr const char* kTitle = "Timer Down Options";
  static constexpr const char* kBrowseTitle = "Select Audio File";
  enum Choice { kNoAction = 0, kSound = 1, kGpi = 2 };

  // Without a clock: no action, no GPI, no file.
  explicit CClockTimerDownDlg(CClockTimer* clock);

  // Fills the GPI list with the manager's output pins; an empty list disables the GPI choice.
  void OnInitDialog();
  struct Entry {
    std::string text;  // "%2d %s"
    int number;
  };
  const std::vector<Entry>& GpiEntries() const { return m_entries; }
  int SelectedGpiEntry() const;
  bool GpiEnabled() const { return !m_entries.empty(); }

  void SetChoice(int choice);
  // A file chosen with "...": "Sound Effect" is chosen with it.
  void ChooseFile(const std::string& path);
  // Picking a GPI chooses "&GPI".
  void ChooseGpi(int entry);
  // "Test": plays the file without waiting; false when there is none or it cannot play.
  bool Test(const std::string& file);
  // OK: the clock takes the choice.
  void OnOK();

  int choice = kNoAction;
  int gpi = -1;
  std::string file;

private:
  CClockTimer* m_clock;
  std::vector<Entry> m_entries;
};

using ClockTimerDownDialogRunner = bool (*)(CClockTimerDownDlg& dialog);
void SetClockTimerDownDialogRunner(ClockTimerDownDialogRunner runner);
// Runs the dialog for the clock; true on OK (the clock then has its new expiry action).
bool RunClockTimerDownDialog(CClockTimer& clock);

}  // namespace kesto
