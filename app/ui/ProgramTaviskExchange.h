#pragma once
// The program's side of the exchange with a Tavisk server: "&Tavisk Interface" in the Config menu,
// and the dialogs' runners.
namespace kesto {

class MainWindow;

void InstallProgramTaviskExchange(MainWindow& window);

}  // namespace kesto
