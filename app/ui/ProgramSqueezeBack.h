#pragma once
// The program's squeezeback: each scene document's manager over the process's squeezer binding and the
// active canvas view, the squeezeback message that Record Only writes and the main frame reads, and the
// squeeze boards' start-up step.

#include <memory>
#include <string>

#include "document/RecordHost.h"
#include "platform/WinTypes.h"
#include "scene/SqueezeBack.h"

namespace kesto {

class CMainFrame;
class ISqueezePanelHost;

std::unique_ptr<ISqueezeBackMgr> MakeProgramSqueezeBackMgr();
// The Zirn panel's squeezeback settings written as a squeezeback message to `path`.
RecordOutcome RecordSqueezeBackSettings(CMainFrame* frame, const std::string& path);
// The main frame's squeezeback message reader, the quick keys' maker and effect codes.
void InstallProgramSqueezeBack(CMainFrame& frame);
// The canvas's "Squeezeback Panel": there is a Zirn panel, and the panel run modally over it.
bool HasProgramSqueezeBackPanel();
void RunProgramSqueezeBackPanel();
// What the program's panel asks of the program (message reads and saves, GPIs, the designer).
ISqueezePanelHost& ProgramSqueezePanelHost();
// A GPI assigned to squeezeback: the open panel fires its effects, else the quick keys do.
void TriggerProgramSqueezeBackGpi(int gpi, WPARAM wParam, LPARAM lParam);
// The quick keys exist to play the squeeze channels 11 to 30.
bool HasProgramSqueezeBackPlayer();
// Start-up, once the first document's channels exist: the quick keys shown when the squeezer is there
// and a channel plays on a squeeze board.
void StartProgramSqueezeQuickKeys();
// Start-up, once the first document's channels exist: the stored board configuration applied to the
// boards' channels (the board panel's InitializeSabrBoards), then the quick keys as above.
void StartProgramBoards();

}  // namespace kesto
