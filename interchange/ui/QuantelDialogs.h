#pragma once
// The Quantel dialogs as the operator sees them: "Configure Quantel Interface" and "Quantel Export".
// Their decisions are the classes' own; these only show them.
namespace kesto {

void InstallQuantelDialogs();

}  // namespace kesto
