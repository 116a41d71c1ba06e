// The ease dialog's model and the program's runner of it.

#include "document/EaseDlg.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/TimeSlider.h"

namespace kesto {

namespace {
// A function-local static is built at its first use, so a runner can be installed even while other
// files' globals are still being initialised.
EaseDialogRunner& Runner() {
  static EaseDialogRunner runner;
  return runner;
}
}  // namespace

const std::vector<CEaseDlg::Choice>& CEaseDlg::Choices() {
  static const std::vector<Choice> choices = {
      {kNoEase, "No Ease"}, {3, "Ease In"}, {4, "Ease Out"}, {5, "Ease In and Out"}, {6, "Ease Out and In"}};
  return choices;
}

// A rate of zero, below zero or NaN fails the test and becomes 30. Type and frames pass through
// the setters, so a new dialog obeys the same limits as an edited one.
CEaseDlg::CEaseDlg(int32_t type, int32_t frames, float rate) : m_type(kNoEase), m_frames(0), m_rate(rate > 0 ? rate : 30.0f) {
  SetType(type);
  SetFrames(frames);
}

void CEaseDlg::SetType(int32_t type) { m_type = type >= 3 && type <= 6 ? type : kNoEase; }

void CEaseDlg::SetFrames(int32_t frames) { m_frames = std::clamp(frames, 0, kMaxEaseFrames); }

std::string CEaseDlg::TimeText() const { return ShortTimecode(m_frames, m_rate); }

void SetEaseDialogRunner(EaseDialogRunner runner) { Runner() = std::move(runner); }

bool RunEaseDialog(CEaseDlg& dialog) {
  EaseDialogRunner& runner = Runner();
  return runner ? runner(dialog) : false;
}

void InstallEaseDialogAsker(bool on) {
  if (!on) {
    SetEaseDialogAsker(nullptr);
    return;
  }
  // The dialog edits its own copy, and the choice is written back only after OK, so a cancel
  // leaves the caller's values untouched.
  SetEaseDialogAsker([](EaseChoice& choice, float rate) {
    CEaseDlg dialog(choice.type, choice.frames, rate);
    if (!RunEaseDialog(dialog)) return false;
    choice.type = dialog.GetType();
    choice.frames = dialog.GetFrames();
    return true;
  });
}

}  // namespace kesto
