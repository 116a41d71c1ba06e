#pragma once
// The events page and the pause, transition and hot-key dialogs in the running program: the events page
// stands in the properties sheet's loop slot over the sheet's loop data, and the dialogs reach the active
// scene document and the main frame's rate.

namespace kesto {

// The Qt views of the dialogs and the pause dialog's program host (on: installed; off: removed).
void InstallProgramEventDialogs(bool on);
// The events page as the widget of the sheet's loop page; called after the sheet's own widgets.
void InstallEventsPageWidget();

}  // namespace kesto
