#pragma once
// The scene-graph and time-line windows as the application hides them while a scene plays, is
// transferred or is read into a named channel, and shows them again afterwards.

#include "app/SceneWindows.h"

namespace kesto {

class IWindowKinds;
class MainWindow;

class ProgramSceneWindows : public SceneWindows {
public:
  ProgramSceneWindows(MainWindow& window, IWindowKinds& kinds) : m_window(window), m_kinds(kinds) {}

  bool HasSceneDocument() const override;
  bool SceneGraphWindowExists() const override;
  bool TimelineWindowExists() const override;
  void SetMenuItem(int command, bool checked, bool enabled) override;
  void LockRedraw(bool locked) override;
  intptr_t ActiveChild() const override;
  void ActivateChild(intptr_t child) override;
  void ShowSceneGraph(bool show) override;
  void ShowTimeline(bool show, bool updateOnly) override;

private:
  MainWindow& m_window;
  IWindowKinds& m_kinds;
};

// Installs the windows into the application for the main window's life (null takes them away).
void InstallSceneWindows(ProgramSceneWindows* windows);
// What a read into a named channel calls around the read.
void HideProgramSceneWindows(bool hide);

}  // namespace kesto
