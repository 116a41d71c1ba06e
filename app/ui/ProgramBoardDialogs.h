#pragma once
// The board playback dialogs in the running program: the key pause the main frame shows for a play
// that waits for the operator, the board panel's pause clear, and the canvas's preload-time command.

namespace kesto {

class CMainFrame;
class CMfcglView;

// The main frame's key pause ("Animation Is Paused") and the panel's pause clear.
void InstallBoardPauseDialogs(CMainFrame& frame);
// "&Set Message Preload Time" (40059) on the canvas view.
void InstallPreloadTimeCommand(CMfcglView& view);

}  // namespace kesto
