#pragma once
// The shell's input hook of the rich-edit class "VELMAR_RICHEDITW": RichEditInputProc over the class's
// messages, with the keyboard layout's character set as the platform gives it.

namespace kesto {

// Installs (true) or removes (false) the hook.
void InstallRichEditInput(bool on);

}  // namespace kesto
