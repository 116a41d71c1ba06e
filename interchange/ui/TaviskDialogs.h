#pragma once
// The Tavisk dialogs as the operator sees them: "Configure Tavisk Interface", "Tavisk Export" and
// "Tavisk Import". Their decisions are the classes' own; these only show them.
namespace kesto {

void InstallTaviskDialogs();

}  // namespace kesto
