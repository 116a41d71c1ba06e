#pragma once
// The program's live-video settings: the canvas's "Video Input Settings" dialog is shown with its Qt
// view, and the mixer dialogs switch the Quon board's key capture and shaper through the active canvas
// (which touches the board only on a channel's board context).

namespace kesto {

void InstallVideoSettingsHooks();
void RemoveVideoSettingsHooks();

}  // namespace kesto
