#pragma once
// The events page and the pause, transition and hot-key dialogs in the running program: the events page
// stands in the properties sheet's loop slot over the sheet's loop data, and the dialogs reach the active
// scene document and the main frame's rate.

#include <functional>
#include <string>

#include "animation/ClockTimerActionDlg.h"

namespace kesto {

class CSceneGraph;

class IStylePage;

// The Qt views of the dialogs and the pause dialog's program host (on: installed; off: removed).
void InstallProgramEventDialogs(bool on);
// The events page as the widget of the sheet's loop page; called after the sheet's own widgets.
void InstallEventsPageWidget();

// The canvas's raster changed: the sheet's animation page (when it exists) shows its times at that rate.
void SetAnimationPageFrameRate(float rate);

// The shared clock/timer page of the sheet with its dialogs (on: installed; off: removed), and its widget.
void InstallProgramClockPage(bool on);
void InstallClockPageWidget();
// A clock set file read through the page (the message reader's kind 4608); false when it was refused.
bool ReadClockTimerFileWithPage(const std::string& path);
// The page's clock list is refilled (refill false: emptied) when the page exists.
void UpdateProgramClockList(bool refill);
// A message save begins (saving: the open page writes its bindings into the scene) or a message read
// filled the scene (the open page takes the scene's bindings, and arms its hot keys for its clocks).
void TellProgramClockPage(CSceneGraph& scene, bool saving);
// The page's twelve bindings, the defaults of new clocks (the page is made when missing).
ClockBindings* ProgramClockBindings();
// The page model (made when `create`); none without a properties sheet.
void* ProgramClockPage(bool create);
// The canvas changed a clock's font or effects: the page applies the document's style to its clock.
void ApplyStyleToProgramClock();
// Message 1129: the page (made when missing) applies the style when it has not yet; false without one.
bool ApplyProgramClockStyle();
// A clock action of a GPI pin: on its clock element, or with none on the page's listed clocks at one
// time (every live clock while the page lists none).
void RunProgramClockAction(int action, void* element);
// A board GPI input fired: the page's actions bound to it run on every clock, and each clock's own
// bindings to it on that clock; the number of actions run.
int RunProgramBoardGpiActions(int gpi);
// The properties window shows a page of its sheet (installed by the main window; empty: none).
void SetClockPageActivator(std::function<bool(IStylePage& page)> activate);
// The clock page becomes the sheet's active page; false without a properties window or page.
bool ActivateProgramClockPage();

}  // namespace kesto
