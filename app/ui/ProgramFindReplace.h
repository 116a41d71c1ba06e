#pragma once
// The main frame's find and replace: one CFindReplace over the text windows of the open scene's canvas,
// created on the first "&Find/Replace..." and shown in its modeless dialog.

#include <functional>

class QWidget;

namespace kesto {

class CFindReplace;
class CFindReplaceDialog;
class SceneSession;

// Shows the dialog (creating the search and the dialog on first use, or again after it was closed).
CFindReplaceDialog* ShowFindReplace(std::function<SceneSession*()> session, QWidget* parent);
// The search while it exists.
CFindReplace* GetFindReplace();
// Forgets the current window and position (a new scene document, or its scene changed).
void ResetFindReplace();

}  // namespace kesto
