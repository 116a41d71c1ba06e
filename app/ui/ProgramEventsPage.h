#pragma once
// The events page and the pause, transition and hot-key dialogs in the running program: the events page
// stands in the properties sheet's loop slot over the sheet's loop data, and the dialogs reach the active
// scene document and the main frame's rate.

#include <string>

namespace kesto {

class CClockTimerDlg;

// The Qt views of the dialogs and the pause dialog's program host (on: installed; off: removed).
void InstallProgramEventDialogs(bool on);
// The events page as the widget of the sheet's loop page; called after the sheet's own widgets.
void InstallEventsPageWidget();

// The shared clock/timer page of the sheet with its dialogs (on: installed; off: removed), and its widget.
void InstallProgramClockPage(bool on);
void InstallClockPageWidget();
// A clock set file read through the page (the message reader's kind 4608); false when it was refused.
bool ReadClockTimerFileWithPage(const std::string& path);
// The page's clock list is refilled (refill false: emptied) when the page exists.
void UpdateProgramClockList(bool refill);
// The shared page's model, made when `create` (null: not made, or no page maker installed).
CClockTimerDlg* GetProgramClockTimerDialog(bool create);
// The shared page, when its window exists, refreshes its clock list and becomes the active page.
void ActivateProgramClockTimerPage();

}  // namespace kesto
