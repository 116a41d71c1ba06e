#pragma once
// The application object and its main frame as the automation objects and the asset browser reach
// them: both shells answer for whichever application object and main frame exist at the call, and as
// a program without them otherwise.

namespace kesto {

class IAutomationShell;
class IBrowserShell;

// Puts both shells in place (true) or takes them out (false).
void InstallShellServices(bool install);
// The program's own shells, whether installed or not.
IAutomationShell& ProgramAutomationShell();
IBrowserShell& ProgramBrowserShell();

}  // namespace kesto
