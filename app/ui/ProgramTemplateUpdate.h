#pragma once
// The program's "Template Update" window: a view of the scene document in the main window's document
// area, its rows over the template fields of the canvas's scene. It refreshes on the document's hint 18
// and when it is activated, and fills the fields through the canvas.

class QWidget;

namespace kesto {

class MainWindow;
class TemplateUpdateForm;

// Opens the window (or brings it forward); none without a scene document.
QWidget* OpenTemplateUpdateWindow(MainWindow& window);
// The window's frame while it is open.
QWidget* GetTemplateUpdateFrame();
TemplateUpdateForm* GetTemplateUpdateForm();
void CloseTemplateUpdateWindow();
// The scene on the canvas has template fields (a text window's template region or a 3D template).
bool SceneHasTemplateFields(MainWindow& window);

}  // namespace kesto
