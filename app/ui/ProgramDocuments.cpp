#include "app/ui/ProgramDocuments.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "app/KestoApp.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SceneSession.h"
#include "document/TimelineDoc.h"
#include "media/ClipFileView.h"
#include "media/SwfDump.h"
#include "media/ui/ClipFileForm.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListRun.h"
#include "playlist/ui/PlayListViewFrame.h"
#include "scripting/ScriptEditorDoc.h"

namespace kesto {
namespace {
bool g_automationOpen = false;

// The Qt pattern list of a filter: "Kesto Files (*.kst)" stays, "All Files (*.*)" reads every file.
QString QtFilter(const FileFilter& filter) {
  if (filter.pattern == "*.*") return QString::fromStdString(filter.name.substr(0, filter.name.find(" (")) + " (*)");
  QString name = QString::fromStdString(filter.name);
  if (!name.contains('(')) name += " (" + QString::fromStdString(filter.pattern) + ")";
  return name;
}
}  // namespace

void InstallProgramDocuments(CKestoApp& app, MainWindow& window) {
  app.activeSceneDoc = [&window]() -> void* { return window.Session() ? &window.Session()->Document() : nullptr; };
  app.automationDrives = [] { return g_automationOpen; };
  FileOpenServices& s = app.FileServices();
  s.loadKeyframeFile = [&window](const std::string& path) {
    SceneSession* session = window.Session();
    return session != nullptr && session->Document().LoadKeyframeFile(QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString());
  };
  s.setSceneTitle = [&window](const std::string& title) {
    if (window.Session()) window.Session()->Document().SetTitle(title);
  };
  // A Flash movie opens no document: its listing is written beside it.
  s.readSwf = [](const std::string& path) { DumpSwfFile(path); };
  // The playlist run stops with closing; one playlist window at a time.
  s.stopPlaylistClosing = [] {
    if (CPlayListRun* run = RunningPlayList()) run->OnStop();
  };
  s.playlistOpen = [] { return !OpenPlayListDialogs().empty(); };
  // A macro file opened after its run answers with its editor's document when one is open (a file that
  // did not load opens its editor during the run); none opens for it otherwise.
  s.macroDocument = [](const std::string& path) -> void* { return OpenMacroDocument(path, false, false); };
  s.openPlaylist = [&window](const std::string& path) -> void* { return OpenPlaylistDocument(window.DocumentArea(), path); };
  // Clip control files: the open clip control panel recalls the file, else a new panel opens on it.
  app.clipFileView = [] { return CClipFileView::FirstOpen(); };
  s.openClipInPlace = [](const std::string& path) -> std::optional<void*> {
    CClipFileView* panel = CClipFileView::FirstOpen();
    if (panel == nullptr) return std::nullopt;
    panel->ReadClipFile(path);
    return panel;
  };
  s.openClip = [&window](const std::string& path) -> void* {
    OpenClipControlPanel(window.DocumentArea(), &window);
    CClipFileView* panel = CClipFileView::FirstOpen();
    if (panel != nullptr) panel->ReadClipFile(path);
    return panel;
  };
  app.GetDocManager().SetRunner([&window](const CKestoDocManager::Request& request, std::string& fileName) {
    QStringList filters;
    for (const FileFilter& filter : request.filters) filters << QtFilter(filter);
    QFileDialog dialog(&window, QString::fromStdString(request.title), QString::fromStdString(fileName));
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setNameFilters(filters);
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension.substr(1)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return DialogOutcome::Cancel;
    fileName = dialog.selectedFiles().front().toStdString();
    return DialogOutcome::Ok;
  });
  app.GetDocManager().SetErrorBox([&app](const std::string& text) { app.DoMessageBox(text, MB_OK | MB_ICONWARNING); });
}

void RemoveProgramDocuments(CKestoApp& app) {
  app.activeSceneDoc = nullptr;
  app.automationDrives = nullptr;
  app.clipFileView = nullptr;
  app.FileServices() = {};
  app.GetDocManager().SetRunner({});
  app.GetDocManager().SetErrorBox({});
}

bool OpenFileInProgram(MainWindow& window, const std::string& path, bool hold, bool byAutomation) {
  CKestoApp* app = GetKestoApp();
  const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
  if (app == nullptr) return window.AddDocumentWindow(absolute) != nullptr;
  // A message is read into the scene document, which opens first when there is none.
  if (ClassifyFile(path) == FileKind::SceneMessage && window.Session() == nullptr) window.AddDocumentWindow({});
  const bool before = g_automationOpen;
  g_automationOpen = byAutomation;
  const OpenResult result = app->OpenFileByType(absolute.toStdString(), hold);
  g_automationOpen = before;
  return bool(result);
}

}  // namespace kesto
