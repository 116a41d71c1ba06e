#pragma once
// The program's side of the Morvent translator: the main frame answers the translator's output-height
// request (0x4BC), status text (0x4BD) and warnings (0x49E), and the translator learns the program
// folder and where its status goes.

namespace kesto {

class CMainFrame;

void InstallProgramMorvent(CMainFrame& frame);

}  // namespace kesto
