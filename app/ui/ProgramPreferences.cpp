/*
 * Connects the preference pages to the main window, its session and the text engine. Installation
 * first copies the stored switch values into the engine's static variables, then fills the page
 * services and two frame commands with lambdas. Those that need a session or canvas look it up
 * when they are called, so they follow a change of session and do nothing or give a neutral answer
 * without one. They hold a plain pointer to the window, which must outlive their use.
 */
#include "app/ui/ProgramPreferences.h"

#include <QProcess>
#include <QStandardPaths>

#include "app/MainFrame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PreferencesDlg.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/MyElementObj.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "outside/velmar2dcg/WordManager.h"
#include "playout/FrameBuffer.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

// The ODBC data-source administrators unixODBC's tools install.
QString DataSourceAdministrator() {
  // The first program found on the search path wins; an empty string means that none is installed.
  for (const char* program : {"ODBCManageDataSourcesQ5", "ODBCManageDataSourcesQ4", "ODBCManageDataSources"}) {
    const QString path = QStandardPaths::findExecutable(program);
    if (!path.isEmpty()) return path;
  }
  return {};
}

}  // namespace

// RTL MODE and EXTERNAL IME are on for any non-zero value, the other flags for 1 alone: a 2 turns
// RTL MODE on but COMPLEX SCRIPTING off. CURSORSHAPE keeps the number itself. An unknown name is
// ignored.
void VelmarEngineSwitches::SetSwitch(const std::string& name, int value) {
  if (name == "DISABLE CG UNDO") CVelmar2dCGWnd::M_bDisableUndo = value == 1;
  else if (name == "UNICODE ONLY") CMyCharObj::M_bUnicodeOnly = value == 1;
  else if (name == "RTL MODE") CVelmar2dCGWnd::M_bRightToLeft = value != 0;
  else if (name == "EXTERNAL IME") CVelmar2dCGWnd::M_bUsingExternalIME = value != 0;
  else if (name == "COMPLEX SCRIPTING") CWordManager::Enabled = value == 1;
  else if (name == "DIGIT SUBSTITUTION") CWordManager::DigitSubstitute = value == 1;
  else if (name == "CURSORSHAPE") CVelmar2dCGWnd::m_CursorType = value;
}

// Flags read back as 0 or 1 whatever number set them, so RTL MODE set with 2 gives 1. An unknown
// name gives 0, just like a switch that is off.
int VelmarEngineSwitches::GetSwitch(const std::string& name) const {
  if (name == "DISABLE CG UNDO") return CVelmar2dCGWnd::M_bDisableUndo ? 1 : 0;
  if (name == "UNICODE ONLY") return CMyCharObj::M_bUnicodeOnly ? 1 : 0;
  if (name == "RTL MODE") return CVelmar2dCGWnd::M_bRightToLeft ? 1 : 0;
  if (name == "EXTERNAL IME") return CVelmar2dCGWnd::M_bUsingExternalIME ? 1 : 0;
  if (name == "COMPLEX SCRIPTING") return CWordManager::Enabled ? 1 : 0;
  if (name == "DIGIT SUBSTITUTION") return CWordManager::DigitSubstitute ? 1 : 0;
  if (name == "CURSORSHAPE") return CVelmar2dCGWnd::m_CursorType;
  return 0;
}

// The object has no state of its own, and as a static it stays valid for the pointer the
// preferences keep.
VelmarEngineSwitches& GetVelmarEngineSwitches() {
  static VelmarEngineSwitches switches;
  return switches;
}

void InstallProgramPreferences(MainWindow& window) {
  CMainFrame* frame = window.Model();
  if (frame == nullptr) return;
  // The stored switches reach the text engine, and the engine's switches are what is saved.
  if (CPreferences* preferences = frame->GetPreferences()) {
    VelmarEngineSwitches& engine = GetVelmarEngineSwitches();
    // This must come before SetTextEngine: once attached, the engine's values are the ones saved,
    // and its untouched defaults would replace the stored ones.
    for (const char* name : {"CURSORSHAPE", "DISABLE CG UNDO", "UNICODE ONLY", "RTL MODE", "EXTERNAL IME",
                             "COMPLEX SCRIPTING", "DIGIT SUBSTITUTION"})
      engine.SetSwitch(name, preferences->GetInt(name));
    preferences->SetTextEngine(&engine);
  }
  MainWindow* w = &window;
  auto canvas = [w]() -> CMfcglView* { return w->Session() != nullptr ? w->Session()->Canvas() : nullptr; };
  PreferencePageServices& s = GetPreferencePageServices();
  s.canvasIsWidescreen = [canvas] {
    CMfcglView* view = canvas();
    CFrameBuffer* channel = view != nullptr ? view->GetCurrentFrameBuffer() : nullptr;
    if (channel == nullptr) return false;
    const SceneRaster r = channel->GetRaster();
    return IsWidescreenRaster(r.width, r.height, r.aspectNum, r.aspectDen, r.word1, r.word2, r.frameRate);
  };
  s.applyGlobalTabSpacing = [w](int spacing) {
    if (w->Session() != nullptr) w->Session()->Document().SetTabSpacingOfAllWindows(spacing);
  };
  s.setEngineSwitch = [](const std::string& name, int value) { GetVelmarEngineSwitches().SetSwitch(name, value); };
  s.getRenderMode = [] { return int(SceneSettings::DefaultRenderingMode()); };
  // Mode 3 is passed on as 0; other modes go through unchanged, so 2 stays 2.
  s.setRenderMode = [](int mode) { SceneSettings::SetDefaultRenderingMode(mode == 3 ? 0 : mode); };
  s.hasCurrentChannel = [canvas] {
    CMfcglView* view = canvas();
    return view != nullptr && view->GetCurrentFrameBuffer() != nullptr;
  };
  s.invalidateCanvas = [w] {
    if (w->CanvasWindow() != nullptr) w->CanvasWindow()->update();
  };
  // With no administrator found now, the service is not set. When it runs, it searches for the
  // program again.
  if (!DataSourceAdministrator().isEmpty()) {
    s.openDataSourceAdministrator = [] { QProcess::startDetached(DataSourceAdministrator(), {}); };
  }
  frame->Commands().runPreferenceSheet = [w] { return RunPreferenceSheet(w, w->Model()); };
  frame->Commands().setPreviewClone = [w](bool on) {
    if (w->Session() == nullptr) return;
    w->Session()->ShowPreviewClone(on);
    // Switching the clone on also asks for a repaint of the canvas; switching it off asks for none
    // here.
    if (on && w->CanvasWindow() != nullptr) w->CanvasWindow()->update();
  };
}

}  // namespace kesto
