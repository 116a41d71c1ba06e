#pragma once
// A window's placement kept under a named section of the registry root ("Property Sheet" for the
// properties window): its rectangle inside the MDI client and whether it was shown.

#include <string>

#include "platform/WinTypes.h"

namespace kesto {

struct PanePlacement {
  RECT rect{0, 0, 0, 0};
  bool shown = true;
};

void SavePanePlacement(const std::string& section, const PanePlacement& placement);
// False when the section holds no complete placement (or an empty rectangle).
bool RestorePanePlacement(const std::string& section, PanePlacement& placement);
bool RegistrySectionExists(const std::string& section);

}  // namespace kesto
