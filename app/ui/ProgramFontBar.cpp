/*
 * Builds the font bar's model and tool bar for one main window and publishes them through shared
 * hooks for the font bar, the palettes and the fill buttons. The constructor installs these hooks
 * and the destructor takes them down again. The host and the lambdas keep only a reference to the
 * window and ask it for the session at each call, so they follow scenes as they open and close.
 */
#include "app/ui/ProgramTextContentHost.h"
#include "app/ui/ProgramFontBar.h"

#include <QToolBar>

#include "automation/BackgroundProxy.h"
#include "canvas/ui/CanvasWidget.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PropertiesWindow.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "properties/FontDlgBar.h"
#include "properties/StylePropSheet.h"
#include "properties/StyleView.h"
#include "properties/ui/FillButtonServices.h"
#include "properties/ui/FontDlgBarWidget.h"

namespace kesto {

class ProgramFontBarHost : public IFontDlgBarHost {
public:
  explicit ProgramFontBarHost(MainWindow& window) : m_window(window) {}
  CTimelineDoc* GetActiveSceneDoc() override {
    SceneSession* session = m_window.Session();
    return session ? &session->Document() : nullptr;
  }
  bool HasCanvasView() override { return m_window.Session() && m_window.Session()->Canvas(); }
  // A ramp from the lists does not go onto a 3D character.
  bool IsCurrentElement3DCharacter() override {
    CMfcglView* canvas = m_window.Session() ? m_window.Session()->Canvas() : nullptr;
    return canvas != nullptr && canvas->IsCurrentNode3DCharacter();
  }
  void FocusCanvasView() override {
    if (CanvasWidget* canvas = m_window.CanvasWindow()) canvas->setFocus();
  }
  void ShowColorDialog() override { m_window.ShowColorDialog(); }

private:
  MainWindow& m_window;
};

// The model takes a reference to the host, so m_host has to stay declared before m_model: it is
// built first and destroyed last.
ProgramFontBar::ProgramFontBar(MainWindow& window)
    : m_host(std::make_unique<ProgramFontBarHost>(window)),
      m_model(std::make_unique<CFontDlgBar>(*window.Palettes(), window.ColorDialogState(), *m_host)) {
  m_model->Create();
  SetFontDlgBar(m_model.get());
  // Background objects take their palette entries from the same pages.
  SetBackgroundPalettes(window.Palettes());
  ProgramTextContentHost::SetColourTable(window.Palettes());
  // The fill buttons of the pages and dialogs reach the bar, the pictures and the movies from here on.
  InstallFillButtonServices(
      true, [&window] { return window.Session() != nullptr; },
      [&window]() -> CStylePropSheet* {
        PropertiesWindow* properties = window.Properties();
        return properties && properties->View() ? properties->View()->GetSheet() : nullptr;
      },
      [&window]() -> CTimelineDoc* { return window.Session() ? &window.Session()->Document() : nullptr; });
  m_widget = new FontDlgBarWidget(*m_model, [&window](unsigned id) { window.Commands().Post(id); }, &window);
  window.addToolBar(Qt::TopToolBarArea, m_widget);
}

// The hooks are cleared first, while the model they point to still exists.
ProgramFontBar::~ProgramFontBar() {
  SetBackgroundPalettes(nullptr);
  ProgramTextContentHost::SetColourTable(nullptr);
  InstallFillButtonServices(false);
  // Cleared only while it still points to this model, so a font bar set by someone else stays in
  // place.
  if (GetFontDlgBar() == m_model.get()) SetFontDlgBar(nullptr);
  m_model->OnDestroy();
  // The widget refers to the model, so it is deleted here, before the member destructors release
  // m_model.
  delete m_widget;
}

}  // namespace kesto
