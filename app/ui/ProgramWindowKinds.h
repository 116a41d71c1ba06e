#pragma once
// The program's windows as the application's window toggles see them: the canvas frame, the time line,
// the key-frame graph, the scene tree, the scene graph and the properties window on the one scene
// document.

#include "app/WindowCommands.h"

class QWidget;

namespace kesto {

class MainWindow;

class ProgramWindowKinds : public IWindowKinds {
public:
  explicit ProgramWindowKinds(MainWindow& window) : m_window(window) {}

  bool HasSceneDocument() const override;
  bool HasFrame(WindowKind kind) const override;
  bool IsFrameVisible(WindowKind kind) const override;
  void ShowFrames(WindowKind kind, bool show) override;
  bool NewFrame(WindowKind kind) override;
  bool OpenDocument(WindowKind kind) override;

private:
  QWidget* FrameOf(WindowKind kind) const;

  MainWindow& m_window;
};

}  // namespace kesto
