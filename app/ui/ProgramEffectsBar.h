#pragma once
// The canvas frame's "Read Effects" bar in the program: its list is the effects files of the "EFFECTS"
// folder, and Take reads the chosen one into the scene and plays the scene to air on the current channel.

#include "canvas/ChildFrame.h"

namespace kesto {

class ProgramEffectsBarActions : public IEffectsBarActions {
public:
  // The names of the folder's ".efx" files without their extension, in name order.
  std::vector<std::string> ListEffectFiles() override;
  void PlayEffect(const std::string& effect) override;
};

ProgramEffectsBarActions& GetProgramEffectsBarActions();

}  // namespace kesto
