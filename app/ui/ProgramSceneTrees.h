#pragma once
// The program's "Scene Tree" and "Scene Graph" windows on the open scene document, opened by the
// window toggles, and the main frame's scene-tree refresh (message 1615).

class QWidget;

namespace kesto {

class CTimelineDoc;
class MainWindow;
class SceneGraphWindow;
class SceneTreeWindow;

SceneTreeWindow* ShowSceneTreeWindow(CTimelineDoc* doc, MainWindow* window);
SceneTreeWindow* GetSceneTreeWindow();
SceneGraphWindow* ShowSceneGraphWindow(CTimelineDoc* doc, MainWindow* window);
SceneGraphWindow* GetSceneGraphWindow();
// Both close (the document is closing).
void CloseSceneTreeWindows();

}  // namespace kesto
