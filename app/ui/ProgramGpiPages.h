#pragma once
// The program's GPI dialogs: the "Setup GPI" page of the hardware configuration sheet and "Configure
// Global GPIs" behind the main frame's "&Global GPIs", both over the main frame's GPI manager (and the
// Quon device's global GPIs on a system without board GPIs), and the board GPI table clocks bind to.

namespace kesto {

class MainWindow;

void InstallProgramGpiPages(MainWindow& window);
void UninstallProgramGpiPages();

}  // namespace kesto
