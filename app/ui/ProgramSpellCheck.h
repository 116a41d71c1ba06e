#pragma once
// The canvas command "&Spell Check": one run over the text windows of the open scene's canvas with the
// configured Hunspell dictionary and the operator's word list (the "SPELLPATH" preference).

#include <string>

class QWidget;

namespace kesto {

class SceneSession;

// The user word list's file: the "SPELLPATH" preference resolved under the program's root (a default
// list in the program's folder when it is not set or cannot be resolved).
std::string GetSpellPath();
// Stores the path as the "SPELLPATH" preference.
void SetSpellPath(const std::string& path);
// Runs the check; false when no canvas is open.
bool RunSpellCheck(SceneSession* session, QWidget* parent);

}  // namespace kesto
