#pragma once
// The program's side of the preference sheet: the main frame's preferences command runs the sheet, the
// pages reach the canvas, the scene document, the global rendering mode and the text engine's switches,
// and the stored preferences set those switches when the frame is linked.

#include <string>

#include "app/Preferences.h"

namespace kesto {

class MainWindow;

// The 2D text engine's process-wide switches under their preference names.
class VelmarEngineSwitches : public TextEngineSwitches {
public:
  void SetSwitch(const std::string& name, int value) override;
  int GetSwitch(const std::string& name) const override;
};
VelmarEngineSwitches& GetVelmarEngineSwitches();

void InstallProgramPreferences(MainWindow& window);

}  // namespace kesto
