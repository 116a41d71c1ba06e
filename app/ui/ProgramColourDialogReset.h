#pragma once
// The main window's colour dialog as an erase of a board channel meets it: when shown, it lets go of
// the element it previews and of its fill-button edit, and hides (the erased scene took both away).

#include <functional>

namespace kesto {

// The main window installs its dialog's reset (empty: none).
void InstallColourDialogReset(std::function<void()> reset);
// Any thread: the reset runs on the dialog's own thread.
void ResetProgramColourDialog();

}  // namespace kesto
