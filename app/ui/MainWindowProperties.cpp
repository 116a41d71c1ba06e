// The main window's side of the properties window: the document template it opens on request, the
// start-up step that reopens it and the window commands that bind it to the scene.
#include "app/KestoApp.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "app/ui/SceneSession.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "properties/ui/StyleFrameWidget.h"

#include <QMdiArea>

namespace kesto {

void MainWindow::InstallPropertiesWindow() {
  m_properties = std::make_unique<PropertiesWindow>(
      *m_mdi, [this]() -> CTimelineDoc* { return m_session ? &m_session->Document() : nullptr; },
      [this]() -> QWidget* { return m_canvasFrame; });
  if (CKestoApp* app = GetKestoApp()) app->Services().openProperties = [this] { OpenProperties(); };
}

void MainWindow::RemovePropertiesWindow() {
  if (CKestoApp* app = GetKestoApp()) app->Services().openProperties = nullptr;
  m_properties.reset();
}

bool MainWindow::IsPropertiesFrame(const QMdiSubWindow* window) const {
  return window != nullptr && m_properties && window == m_properties->Frame();
}

void MainWindow::OpenProperties() { OnWindowCommand(kPropertiesWindowCommand); }

bool MainWindow::OnWindowCommand(int command) { return m_properties && m_properties->OnWindowCommand(command); }

}  // namespace kesto
