/*
 * Answers what the application asks about the scene-graph and time-line windows and carries out
 * its requests to hide and show them. Whether a window exists, and its making, hiding and showing,
 * go to the window kinds object; menu marks, the redraw lock and the active child go to the main
 * window. The application reaches all of this through the pointer that InstallSceneWindows hands
 * it, and HideProgramSceneWindows takes the way back through the application.
 */
#include "app/ui/ProgramSceneWindows.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/KestoApp.h"
#include "app/WindowCommands.h"
#include "app/ui/MainWindow.h"

namespace kesto {

namespace {

// A hidden window comes back as it was; one the operator closed meanwhile is made again.
void ShowKind(IWindowKinds& kinds, WindowKind kind, bool show) {
  // Hiding goes to ShowFrames even when no frame of the kind exists, so a hide request never makes
  // a window.
  if (!show || kinds.HasFrame(kind)) {
    kinds.ShowFrames(kind, show);
    return;
  }
  kinds.NewFrame(kind);
}

}  // namespace

bool ProgramSceneWindows::HasSceneDocument() const { return m_kinds.HasSceneDocument(); }

bool ProgramSceneWindows::SceneGraphWindowExists() const { return m_kinds.HasFrame(WindowKind::SceneGraph); }

bool ProgramSceneWindows::TimelineWindowExists() const { return m_kinds.HasFrame(WindowKind::TimeLine); }

void ProgramSceneWindows::SetMenuItem(int command, bool checked, bool enabled) {
  QAction* action = m_window.CommandAction(UINT(command));
  // A command without an action in the main window is skipped, so callers need not know which
  // menus were built.
  if (action == nullptr) return;
  action->setChecked(checked);
  action->setEnabled(enabled);
}

void ProgramSceneWindows::LockRedraw(bool locked) { m_window.setUpdatesEnabled(!locked); }

// The handle is the subwindow's address as a number, 0 without a document area or an active child.
// ActivateChild finds no window for 0 and changes nothing.
intptr_t ProgramSceneWindows::ActiveChild() const {
  QMdiArea* area = m_window.DocumentArea();
  return area != nullptr ? reinterpret_cast<intptr_t>(area->activeSubWindow()) : 0;
}

void ProgramSceneWindows::ActivateChild(intptr_t child) {
  QMdiArea* area = m_window.DocumentArea();
  if (area == nullptr) return;
  // Only a window that is still there: the handle is compared, never followed blindly.
  for (QMdiSubWindow* window : area->subWindowList())
    if (reinterpret_cast<intptr_t>(window) == child) area->setActiveSubWindow(window);
}

void ProgramSceneWindows::ShowSceneGraph(bool show) { ShowKind(m_kinds, WindowKind::SceneGraph, show); }

void ProgramSceneWindows::ShowTimeline(bool show, bool updateOnly) {
  if (updateOnly) return;
  ShowKind(m_kinds, WindowKind::TimeLine, show);
}

void InstallSceneWindows(ProgramSceneWindows* windows) {
  if (CKestoApp* app = GetKestoApp()) app->SetSceneWindows(windows);
}

void HideProgramSceneWindows(bool hide) {
  if (CKestoApp* app = GetKestoApp()) app->HideSceneWindows(hide);
}

}  // namespace kesto
