#pragma once
// The Qt views of the pause options, the add/rename transition dialog and the transition hot-key dialog.
// Each runs its model modally; the models hold every rule.

class QWidget;

namespace kesto {

class CDlgAddEvent;
class CDlgEventHotkey;
class CPauseDlg;

bool RunPauseDialogView(CPauseDlg& model, QWidget* parent);
bool RunAddEventDialogView(CDlgAddEvent& model, QWidget* parent);
bool RunEventHotkeyDialogView(CDlgEventHotkey& model, QWidget* parent);

// Points the models' runners at these views (parent: the active window).
void InstallEventDialogViews();

}  // namespace kesto
