/*
 * Turns keys and button presses into the results of two small modal dialogs; the first ending
 * stands, and the caller reads it afterwards.
 */
#include "devices/mixers/SabrWaitDialogs.h"

namespace kesto {

namespace {
constexpr int kKeyEnter = 0x0D;
constexpr int kKeyEscape = 0x1B;
}  // namespace

bool CDialogWaitForKeyPause::OnKey(int key) {
  if (key == kKeyEnter) {
    OnOK();
    return true;
  }
  if (key == kKeyEscape) {
    OnCancel();
    return true;
  }
  return false;
}

void CDlgSabrSwap::SetAvailable(const bool* flags) {
  for (int i = 0; i < kDestinations; ++i) m_available[size_t(i)] = flags == nullptr || flags[i];
}

void CDlgSabrSwap::OnButton(int k) {
  // Buttons count from 1 and the flags from 0; once a choice or Cancel has ended the dialog, later
  // presses change nothing.
  if (m_ended || !IsAvailable(k - 1)) return;
  m_chosen = k - 1;
  m_ended = true;
}

bool CDlgSabrSwap::OnKey(char key) {
  if (key < 'a' || key > 'd') return false;
  // 'c' gives index 2, which presses button 3.
  const int index = key - 'a';
  if (!IsAvailable(index)) return false;
  OnButton(index + 1);
  return true;
}

std::array<bool, CDlgSabrSwap::kDestinations> CDlgSabrSwap::FlagsFor(const std::vector<int32_t>& candidates) {
  std::array<bool, kDestinations> flags{};
  for (int32_t number : candidates)
    if (number >= 1 && number <= kDestinations) flags[size_t(number - 1)] = true;
  return flags;
}

}  // namespace kesto
