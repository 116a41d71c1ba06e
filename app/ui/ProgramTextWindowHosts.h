#pragma once
// What text windows ask of the program besides their drawing: the scene camera's depth, the canvas
// resolution and context, the keyboard layout kept per element, the canvas camera for moving position
// keys, Morvent text's pixel aspect and the extra canvas draw after a load (the extras host); the
// document's frame range and the canvas that takes a field's own node out of the scene (the element-node
// host); and the keyboard layout the program types with (the window host).
//
// Threads: the extras host's canvas steps run only on the user-interface thread; elsewhere they answer
// that nothing was switched or drawn.

namespace kesto {

class KeyboardLayouts;

void InstallTextWindowHosts(bool on);

// The program's keyboard-layout state, which the main window owns; none before it made one.
void SetProgramKeyboardLayouts(KeyboardLayouts* layouts);
KeyboardLayouts* ProgramKeyboardLayouts();

}  // namespace kesto
