// The main window's side of the properties window: the document template it opens on request, the
// start-up step that reopens it and the window commands that bind it to the scene.
#include "app/KestoApp.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "app/ui/SceneSession.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "outside/velmar2dcg/CALColorGradient.h"
#include "properties/ColorDlg.h"
#include "properties/PaletteStore.h"
#include "properties/ui/ColorDlgWidget.h"
#include "properties/ui/StyleFrameWidget.h"

#include <QMdiArea>

namespace kesto {

void MainWindow::InstallPropertiesWindow() {
  m_properties = std::make_unique<PropertiesWindow>(
      *m_mdi, [this]() -> CTimelineDoc* { return m_session ? &m_session->Document() : nullptr; },
      [this]() -> QWidget* { return m_canvasFrame; });
  if (CKestoApp* app = GetKestoApp()) app->Services().openProperties = [this] { OpenProperties(); };
  // The palette pages live in the engine palette and are kept in the settings between runs.
  m_palettes = std::make_unique<PaletteStore>(CCALColorGradient::Palette());
  m_palettes->Load();
  m_colorState = std::make_unique<CColorDlg>(m_palettes.get(), 125, 125, 125, 255);
  m_colorDialog = std::make_unique<ColorDlgWidget>(*m_colorState, this);
  m_colorDialog->setModal(false);
  if (CKestoApp* app = GetKestoApp()) app->Services().showColorDialog = [this] { ShowColorDialog(); };
}

void MainWindow::RemovePropertiesWindow() {
  if (CKestoApp* app = GetKestoApp()) {
    app->Services().openProperties = nullptr;
    app->Services().showColorDialog = nullptr;
  }
  m_colorDialog.reset();
  if (m_palettes) m_palettes->Save();
  m_colorState.reset();
  m_palettes.reset();
  m_properties.reset();
}

void MainWindow::ShowColorDialog() {
  if (!m_colorDialog) return;
  m_colorState->bApplied = false;
  m_colorDialog->Refresh();
  m_colorDialog->show();
  m_colorDialog->raise();
}

bool MainWindow::IsPropertiesFrame(const QMdiSubWindow* window) const {
  return window != nullptr && m_properties && window == m_properties->Frame();
}

void MainWindow::OpenProperties() { OnWindowCommand(kPropertiesWindowCommand); }

bool MainWindow::OnWindowCommand(int command) { return m_properties && m_properties->OnWindowCommand(command); }

}  // namespace kesto
