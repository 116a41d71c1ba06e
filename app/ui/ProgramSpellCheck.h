#pragma once
// The canvas command "&Spell Check": one run over the text windows of the open scene's canvas with the
// configured Hunspell dictionary and the operator's word list (the "SPELLPATH" preference).

#include <string>

class QWidget;

namespace kesto {

class CMfcglView;
class SceneSession;

// The user word list's file: the "SPELLPATH" preference resolved under the program's root (a default
// list in the program's folder when it is not set or cannot be resolved).
std::string GetSpellPath();
// Stores the path as the "SPELLPATH" preference.
void SetSpellPath(const std::string& path);
// The canvas's spell-check command (32896); false when no canvas is open.
bool RunSpellCheck(SceneSession* session, QWidget* parent);
// One run over the canvas's text windows, its dialogs over `parent`; false without a scene.
bool CheckCanvasSpelling(CMfcglView& view, QWidget* parent);

}  // namespace kesto
