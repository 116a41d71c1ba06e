// The main window's close: the frame's close steps with what the window reaches (the scene document,
// the playlist, the outputs, the version record), and the hidden close under the automation UI.

#include <QApplication>
#include <QFileDialog>

#include <cstdio>

#include "app/FrameClose.h"
#include "automation/VersionStrings.h"
#include "devices/clip/ClipDevices.h"
#include "app/KestoApp.h"
#include "app/MessageBoxes.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SceneSession.h"
#include "app/ui/ServerEvents.h"
#include "app/ui/ShellBoxes.h"
#include "automation/ApplicationWindows.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "canvas/FBView.h"
#include "scene/SceneGraph.h"
#include "canvas/ui/CanvasWidget.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "platform/Prompt.h"
#include "scripting/MacroLibrary.h"
#include "scripting/ui/ShotBoxProgram.h"

namespace kesto {

namespace {
constexpr UINT kUpdateDbLinkCommand = 33515;
constexpr int32_t kAdvancedModeClosedEvent = 1;

// A changed scene asks "Save changes to <title>?" before the program closes. Yes checks the scene's
// pauses and loops first, so that the saved scene can run unattended, then saves it (over its file, or
// through Save As); Cancel, a cancelled check or a save that did not happen keeps the program open.
bool SaveSceneChanges(CTimelineDoc& document, const std::function<bool()>& checkDelaysAndLoops) {
  if (!document.IsModified()) return true;
  const std::string title = document.GetTitle().empty() ? std::string("Untitled") : document.GetTitle();
  const int answer = AskUser("Save changes to " + title + "?", "", MB_YESNOCANCEL | MB_ICONWARNING);
  if (answer == IDCANCEL) return false;
  if (answer != IDYES) return true;
  if (!checkDelaysAndLoops()) return false;
  // A scene that never had a file needs someone at the screen to pick one; without a screen (or for a
  // remote request) the close goes on, as the stop was asked and no one can answer.
  const bool ownFile = !document.GetPathName().empty() && title != "Untitled";
  if (!ownFile && (IsServingRemoteRequest() || !CanShowShellBoxes())) {
    std::fprintf(stderr, "Kesto: the changes to %s are not saved: no one can choose its file\n", title.c_str());
    return true;
  }
  document.OnFileSave();
  return !document.IsModified();
}
}  // namespace

void MainWindow::InstallCloser() {
  CloseServices s;
  s.modalSuppressorOn = [] {
    CKestoApp* app = GetKestoApp();
    return app != nullptr && app->GetModalSuppressorState() == 1;
  };
  s.setModalSuppressor = [](bool on) {
    if (CKestoApp* app = GetKestoApp()) app->SetModalSuppressor(on);
  };
  s.channelPlaying = [this] { return m_session && m_session->Canvas() && m_session->Canvas()->IsChannelPlaying(); };
  s.abortPlayback = [this] {
    if (m_session && m_session->Canvas()) m_session->Canvas()->AbortPlayback(false);
  };
  // A frame already hidden (server mode, a close from a signal) cannot hide instead: it closes.
  s.automationUI = [this] { return isVisible() && GetKestoApp() != nullptr && GetKestoApp()->IsAutomationUI(); };
  s.automatedClient = [] { return GetKestoApp() != nullptr && GetKestoApp()->IsAutomatedClient(); };
  s.clearModified = [this] {
    if (m_session) m_session->Document().SetModifiedFlag(false);
  };
  // The shot box offers to save its new and altered macros; Cancel keeps the program open.
  s.shotBoxCanClose = [] { return CanCloseMacroShotBox(); };
  s.saveShotBoxState = [] { SaveMacroShotBoxWindow(); };
  s.hasDocument = [this] { return m_session != nullptr; };
  s.saveModified = [this] {
    return m_session == nullptr || SaveSceneChanges(m_session->Document(), [this] { return CheckDelaysAndLoops(); });
  };
  s.switchEnglishKeyboard = [this](bool on) { return SwitchToEnglishKeyboard(on); };
  s.stopPlaylist = [this] {
    if (m_model != nullptr && m_model->Commands().stopPlaylist) m_model->Commands().stopPlaylist();
  };
  s.fileDialogOpen = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; };
  s.warn = [](const std::string& text) { GetMessageBoxPath().DoMessageBox(text, MB_ICONWARNING); };
  s.eraseOutputs = [this] {
    if (m_model != nullptr && m_model->Commands().eraseAllOutputs) m_model->Commands().eraseAllOutputs();
  };
  s.saveVersionRecord = [this] { SaveVersionRecord(); };
  s.killTimer = [this] { KillTimer(kTimecodeTimerId); };
  s.closeFrame = [this] { return CloseFrameWindow(); };
  s.restartTimer = [this] { StartTimer(kTimecodeTimerId, 100); };
  // The Matrox, Quon and audio devices stop when the main frame closes, each within its bound.
  s.shutdownClipDevices = [] { ShutdownClipDevices(); };
  s.closeAdvancedMode = [this] {
    AdvancedCloseServices a;
    a.askSaveChanges = [](const std::string& text) { return GetMessageBoxPath().DoMessageBox(text, MB_YESNOCANCEL); };
    a.runDelayLoopDialog = [this] { return CheckDelaysAndLoops(); };
    a.hasCanvas = [this] { return m_session && m_session->Canvas() != nullptr; };
    // The scene document's driver offers off-screen buffers whenever it renders at all.
    a.pbuffers = true;
    a.stopChannel = [this] {
      if (m_model != nullptr) m_model->StopChannel(0);
    };
    a.allocFieldCaches = [this] {
      CMfcglView* view = m_session ? m_session->Canvas() : nullptr;
      if (CSceneGraph* graph = view != nullptr ? view->GetActiveSceneGraph() : nullptr) graph->AllocFieldCaches();
    };
    a.clearHeld2DObject = [this] {
      if (m_session) m_session->Document().SetHeld2DObject(nullptr);
    };
    a.runSaveSteps = [this] {
      if (!m_session) return;
      CTimelineDoc& document = m_session->Document();
      const int32_t channel = document.GetCurrentChannelNumber();
      // The scene's database-link fields, its embedded macro, then the scene swapped with its
      // toggle copy between application events 1 and 2.
      m_commands.Execute(kUpdateDbLinkCommand);
      document.RunEmbeddedMacro(0, document.GetActiveScene());
      if (m_model != nullptr && m_model->Messages().fireEvent) m_model->Messages().fireEvent(1, channel);
      CMfcglView* view = m_session->Canvas();
      CGLContext* current = view != nullptr ? static_cast<CGLContext*>(view->GetGLContext()) : nullptr;
      CGLContext* alternate = nullptr;
      document.ToggleScene(current, alternate);
      if (m_model != nullptr && m_model->Messages().fireEvent) m_model->Messages().fireEvent(2, channel);
    };
    a.selectFirstMode = [this] {
      if (m_model != nullptr) m_model->SetCgMode(true);
    };
    a.fitCanvasFrame = [this] {
      CMfcglView* view = m_session ? m_session->Canvas() : nullptr;
      if (view == nullptr || m_canvasFrame == nullptr || m_canvasWindow == nullptr || m_model == nullptr) return;
      const SIZE raster = m_model->GetCanvasSize();
      if (raster.cx <= 0 || raster.cy <= 0) return;
      m_canvasFrame->resize(m_canvasFrame->width() + int(raster.cx) - m_canvasWindow->width(),
                            m_canvasFrame->height() + int(raster.cy) - m_canvasWindow->height());
    };
    a.saveVersionRecord = [this] { SaveVersionRecord(); };
    a.framePosition = [this](int& x, int& y) {
      x = frameGeometry().left();
      y = frameGeometry().top();
    };
    a.hideFrame = [this] {
      showMinimized();
      hide();
    };
    a.showTemplateDialogOff = [this] {
      if (m_model != nullptr) m_model->SetShowTemplateDlg(0);
    };
    // The client hears that the frame hid; the next AdvancedMode switch shows it again.
    a.fireClientEvent = [] { FireAutomationServerEvent(kAdvancedModeClosedEvent, {}); };
    a.clearAdvancedMode = [] { ClearAdvancedMode(); };
    CloseAdvancedMode(a, m_advancedSaveAnswer);
  };
  m_closer = std::make_unique<FrameCloser>(std::move(s));
}

void MainWindow::SaveVersionRecord() {
  VersionRecord record;
  if (CKestoApp* app = GetKestoApp()) {
    app->GetVersionStrings(record.version, record.build);
    record.system = std::to_string(app->GetHardwareModel());
  } else {
    record.version = ProgramFileVersion();
    record.build = ProgramVersionComments();
  }
  WriteVersionRecord(record);
  if (m_model != nullptr) {
    if (CPreferences* preferences = m_model->GetPreferences()) preferences->Serialize(false);
    if (m_model->Commands().saveWindowLayout) m_model->Commands().saveWindowLayout();
  }
}

// File > Close.
bool MainWindow::CloseSceneDocumentChecked() {
  if (!m_session) return true;
  if (!CheckDelaysAndLoops()) return false;
  CloseSceneDocument();
  return true;
}

}  // namespace kesto
