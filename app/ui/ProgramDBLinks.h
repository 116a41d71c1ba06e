#pragma once
// The program's database-link update (message and command 33515, and the end of every message read):
// the plug-ins are offered the scene first, and one that accepts does the update itself; otherwise every
// linked element of the scene takes its field's value with the canvas's context current, the plug-ins
// and automation clients hear event 12 with the scene's record, and the canvas is drawn again.

namespace kesto {

class CMainFrame;
class CSceneGraph;
class MainWindow;

class ProgramDBLinks {
public:
  // Installs itself as the main frame's update (nothing without a main frame).
  explicit ProgramDBLinks(MainWindow& window);
  ~ProgramDBLinks();
  ProgramDBLinks(const ProgramDBLinks&) = delete;
  ProgramDBLinks& operator=(const ProgramDBLinks&) = delete;

  // The scene's links; none: the canvas scene. A scene no channel holds any more is left alone.
  void Update(CSceneGraph* scene);

private:
  CSceneGraph* LiveScene(CSceneGraph* scene) const;

  MainWindow& m_window;
  CMainFrame* m_frame;
};

}  // namespace kesto
