#pragma once
// The ease dialog as the pause and image-effect dialogs open it: an ease type (-1 "No Ease", or 3-6, the
// four ease modes of a key) and an ease time in frames at a frame rate go in, the operator's choice
// comes back on OK. The document's ease dialog answers it once the program installs it
// (InstallEaseDialogAsker); without it the dialog counts as cancelled.

#include <cstdint>
#include <functional>

namespace kesto {

struct EaseChoice {
  static constexpr int32_t kNoEase = -1;
  // The longest ease the dialog accepts, in frames (one hour at 60 frames a second).
  static constexpr int32_t kMaxEaseFrames = 216000;

  int32_t type = kNoEase;
  int32_t frames = 0;
};

// Opens the dialog modally on the choice; true on OK with the choice filled.
using EaseDialogAsker = std::function<bool(EaseChoice& choice, float rate)>;
void SetEaseDialogAsker(EaseDialogAsker asker);
bool AskEaseDialog(EaseChoice& choice, float rate);

}  // namespace kesto
