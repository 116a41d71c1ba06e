#pragma once
// The program's side of the exchange with Morvent machines: the main window as their host, the
// translator's FTP requests (0x4AF), "Export &To Morvent" and "Import &From Morvent" in the File menu,
// and the dialogs' runners.
namespace kesto {

class MainWindow;

void InstallProgramMorventExchange(MainWindow& window);

}  // namespace kesto
