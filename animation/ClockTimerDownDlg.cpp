/*
 * Edits a count-down timer's expiry choice on a copy and hands it back to the clock.
 * RunClockTimerDownDialog builds the dialog from the clock, fills the GPI list, passes it to the
 * installed runner and calls OnOK only when that returns true. The list has to be filled before
 * the runner starts, because SetChoice and ChooseGpi refuse a GPI while it is empty.
 */
#include "animation/ClockTimerDownDlg.h"

#include <cstdio>

#include "animation/ClockGpi.h"
#include "animation/ClockGpiManager.h"
#include "animation/ClockTimer.h"
#include "animation/GpiPin.h"
#include "platform/Sound.h"

namespace kesto {

namespace {
ClockTimerDownDialogRunner g_downRunner = nullptr;
}  // namespace

CClockTimerDownDlg::CClockTimerDownDlg(CClockTimer* clock) : m_clock(clock) {
  if (clock == nullptr) return;
  gpi = clock->GetExpiryGpi();
  file = clock->GetSoundFile();
  // An enabled sound wins over a GPI: with the sound on and pin 3 stored, the choice is kSound
  // while gpi still holds 3.
  choice = clock->IsSoundEnabled() ? kSound : gpi >= 0 ? kGpi : kNoAction;
}

void CClockTimerDownDlg::OnInitDialog() {
  m_entries.clear();
  IClockGpiManager* manager = GetClockGpiManager();
  for (int d = 0; manager != nullptr && d < manager->GetDeviceCount(); ++d) {
    for (int i = 0; i < manager->GetDevicePinCount(d); ++i) {
      CGpiPin pin;
      // Skipped pins make a row differ from the pin's index on its device, so SelectedGpiEntry and
      // ChooseGpi work with the stored number.
      if (!manager->CopyDevicePin(d, i, pin) || !pin.IsOutput() || pin.number == kGpiUnnumbered) continue;
      char text[300];
      std::snprintf(text, sizeof text, "%2d %s", int(pin.number), pin.description.c_str());
      m_entries.push_back({text, int(pin.number)});
    }
  }
  // Keeps the rule of SetChoice: a GPI cannot stay chosen with no output to pick.
  if (m_entries.empty() && choice == kGpi) choice = kNoAction;
}

int CClockTimerDownDlg::SelectedGpiEntry() const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].number == gpi) return int(i);
  return -1;
}

void CClockTimerDownDlg::SetChoice(int value) {
  if (value < kNoAction || value > kGpi || (value == kGpi && !GpiEnabled())) return;
  choice = value;
}

void CClockTimerDownDlg::ChooseFile(const std::string& path) {
  file = path;
  choice = kSound;
}

void CClockTimerDownDlg::ChooseGpi(int entry) {
  if (entry < 0 || entry >= int(m_entries.size())) return;
  gpi = m_entries[size_t(entry)].number;
  choice = kGpi;
}

bool CClockTimerDownDlg::Test(const std::string& text) {
  file = text;
  return !file.empty() && PlayWaveFileAsync(file);
}

void CClockTimerDownDlg::OnOK() {
  if (m_clock == nullptr) return;
  switch (choice) {
  case kSound: m_clock->SetExpiryAction(file, 1); m_clock->SetExpiryGpi(-1); break;
  case kGpi:
    m_clock->SetExpiryAction(std::string(), 0);
    m_clock->SetExpiryGpi(gpi);
    file.clear();
    break;
  default:
    // No action clears both the GPI and the file.
    m_clock->SetExpiryAction(std::string(), 0);
    file.clear();
    break;
  }
}

void SetClockTimerDownDialogRunner(ClockTimerDownDialogRunner runner) { g_downRunner = runner; }

bool RunClockTimerDownDialog(CClockTimer& clock) {
  CClockTimerDownDlg dialog(&clock);
  dialog.OnInitDialog();
  if (g_downRunner == nullptr || !g_downRunner(dialog)) return false;
  dialog.OnOK();
  return true;
}

}  // namespace kesto
