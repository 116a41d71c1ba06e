#pragma once
// The program's windows as the application's window toggles see them: the canvas frame, the time line,
// the key-frame graph, the scene tree, the scene graph and the properties window on the one scene
// document, the playlists, the clip control panel and the template update window. The program has no
// interactive-TV window yet: that kind is never made.

#include <vector>

#include "app/WindowCommands.h"

class QWidget;

class QMdiSubWindow;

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
  void RefreshTimelineTrees() override;

  bool HasTemplate(WindowKind kind) const override;
  int DocumentCount(WindowKind kind) const override;
  bool NewDocument(WindowKind kind) override;
  void CloseDocuments(WindowKind kind) override;
  void KeepDocuments(WindowKind kind, int count) override;
  bool HasChannelManager() const override;
  bool NewSceneOnChannel() override;
  void ClearScene() override;
  bool OpenCanvasDocument() override;
  void ActivateCanvas(bool fullScreen) override;
  void ShowNonBasicFrames(bool show, const BasicWindowKeeps& keep) override;
  bool SceneTakesTemplateUpdate() const override;
  bool ShowItvWindow(bool show) override;
  void RestoreHtmlViews(int count) override;

private:
  QWidget* FrameOf(WindowKind kind) const;
  std::vector<QWidget*> FramesOf(WindowKind kind) const;

  MainWindow& m_window;
  // The browser windows made by the layout restore under way (they read their saved layout themselves).
  std::vector<QMdiSubWindow*> m_freshBrowsers;
};

}  // namespace kesto
