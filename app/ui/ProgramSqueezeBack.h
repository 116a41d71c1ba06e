#pragma once
// The program's squeezeback: each scene document's manager over the process's squeezer binding and the
// active canvas view, the squeezeback message that Record Only writes and the main frame reads, and the
// squeeze boards' start-up step.

#include <memory>
#include <string>

#include "document/RecordHost.h"
#include "scene/SqueezeBack.h"

namespace kesto {

class CMainFrame;

std::unique_ptr<ISqueezeBackMgr> MakeProgramSqueezeBackMgr();
// The Zirn panel's squeezeback settings written as a squeezeback message to `path`.
RecordOutcome RecordSqueezeBackSettings(CMainFrame* frame, const std::string& path);
// The main frame's squeezeback message reader; the squeeze boards' settings applied, and the quick keys
// shown when the squeezer is there and a channel plays on a squeeze board.
void InstallProgramSqueezeBack(CMainFrame& frame);

}  // namespace kesto
