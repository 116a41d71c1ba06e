/*
 * Answers the application object's requests about windows, browser, modes and settings by passing
 * them to the main window, its document area and the application. The constructor registers the
 * object through SetApplicationWindows and the destructor withdraws it, so the main window and the
 * ITV object passed in must outlive it. Browser requests go to the first browser window found in
 * the area. Windows, frames and documents are looked up on each call, since they may close in
 * between, and a missing one mostly makes the request do nothing or return an empty result.
 */
#include "app/ui/ProgramApplicationMembers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/KestoApp.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramBrowser.h"
#include "app/ui/ProgramBrowserMessages.h"
#include "app/ui/ProgramITV.h"
#include "app/MainFrame.h"
#include "browser/BrowserDoc.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "playlist/ui/PlayListViewFrame.h"
#include "automation/KestoObject.h"
#include "scripting/PluginsProxy.h"
#include "scripting/ui/CustomMDIWindows.h"

namespace kesto {
namespace {

// A process of the user the program runs as.
bool IsOwnUsersProcess(pid_t pid) {
  // The owner of /proc/<pid> tells whose process it is; stat fails when no such process exists,
  // which counts as not ours.
  struct stat info {};
  return pid > 0 && ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

// The document of the first asset browser window of the area; null without one.
CBrowserDoc* FirstBrowserDocument(QMdiArea* area) {
  for (QMdiSubWindow* window : BrowserSubWindows(area))
    if (auto* frame = dynamic_cast<BrowserFrameWidget*>(window->widget())) return &frame->Document();
  return nullptr;
}

}  // namespace

// Registration comes last, in the body, so that the plug-in window template already exists when
// the first request arrives.
ProgramApplicationMembers::ProgramApplicationMembers(MainWindow& main, ProgramITV* itv)
    : m_main(main), m_itv(itv), m_pluginWindows(std::make_unique<CCustomDocTemplate>(main.DocumentArea())) {
  SetApplicationWindows(this);
}

ProgramApplicationMembers::~ProgramApplicationMembers() {
  // Another object may have been registered since; it is then left in place.
  if (&GetApplicationWindows() == this) SetApplicationWindows(nullptr);
}

int32_t ProgramApplicationMembers::OpenPluginWindow(const std::string& name, int32_t x, int32_t y, int32_t width,
                                                    int32_t height, int32_t maxWidth, int32_t maxHeight,
                                                    int32_t minWidth, int32_t minHeight, const std::string& progId,
                                                    const std::string& prefix) {
  return m_pluginWindows->OpenWindow(name, x, y, width, height, maxWidth, maxHeight, minWidth, minHeight, progId,
                                     prefix);
}

void ProgramApplicationMembers::AddSavedMessageToBrowser(const std::string& path) {
  // The qualified name is needed because the member function of the same name hides the free one.
  if (CBrowserDoc* doc = FirstBrowserDocument(m_main.DocumentArea())) ::kesto::AddSavedMessageToBrowser(*doc, path);
}

// An empty string can mean either no open browser or a browser without a font source.
std::string ProgramApplicationMembers::BrowserFontDataSource() {
  CBrowserDoc* doc = FirstBrowserDocument(m_main.DocumentArea());
  return doc != nullptr ? doc->GetFontDSN() : std::string();
}

void ProgramApplicationMembers::RefreshBrowserDatabases() {
  if (CBrowserDoc* doc = FirstBrowserDocument(m_main.DocumentArea())) doc->OnRefreshDatabase();
}

// An empty name stands for the main frame's stored font and message sources. Returns false only
// when no browser document exists even after trying to open one.
bool ProgramApplicationMembers::OpenBrowserOn(const std::string& name) {
  QMdiArea* area = m_main.DocumentArea();
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  if (CBrowserDoc* doc = FirstBrowserDocument(area)) {
    const std::string font = name.empty() && frame != nullptr ? frame->GetFontDSN() : name;
    const std::string message = name.empty() && frame != nullptr ? frame->GetMessageDSN() : name;
    // Both sources must match for this early return, which leaves the window order as it is.
    if (doc->GetFontDSN() == font && doc->GetMessageDSN() == message) return true;
  }
  // The "&Browser" command: opens a browser window, or brings the open one forward.
  const std::vector<QMdiSubWindow*> windows = BrowserSubWindows(area);
  if (!windows.empty()) area->setActiveSubWindow(windows.front());
  else if (app != nullptr) app->OnFileNewBrowser();
  // Looked up again because the command above may just have created the document, or failed to.
  CBrowserDoc* doc = FirstBrowserDocument(area);
  if (doc == nullptr) return false;
  if (!name.empty()) {
    // Each source is set only if it differs: with fonts on "A" and messages on "B", asking for "A"
    // changes just the messages. An empty name changes neither.
    if (doc->GetFontDSN() != name) doc->SetFontDataSource(name, true);
    if (doc->GetMessageDSN() != name) doc->SetMessageDataSource(name, true);
  }
  return true;
}

IDispatch* ProgramApplicationMembers::PluginWindowControl(int32_t handle, const std::string& prefix) {
  // This temporary object only carries the plug-in's prefix to the template's lookup.
  CKestoObject asker;
  asker.SetPrefix(prefix);
  return m_pluginWindows->ControlOf(handle, asker);
}

IDispatch* ProgramApplicationMembers::MakePluginCollection() { return ::kesto::MakePluginCollection(); }

IDispatch* ProgramApplicationMembers::MakePluginObject(const std::string& key) { return ::kesto::MakePluginObject(key); }

std::optional<CPlayListDoc*> ProgramApplicationMembers::OpenPlaylistDocument(const std::string& path) {
  return ::kesto::OpenPlaylistDocument(m_main.DocumentArea(), path);
}

void ProgramApplicationMembers::ShowInBrowser(const std::string& address) {
  if (m_itv != nullptr) m_itv->ShowPreview(address);
}

void ProgramApplicationMembers::ShowAdvancedMode() {
  // Brings the window back from the minimised state, and also out of the maximised one, before
  // raising it.
  m_main.showNormal();
  m_main.raise();
  m_main.activateWindow();
  if (ChildFrameWidget* frame = m_main.CanvasFrame(); frame != nullptr && frame->widget() != nullptr)
    frame->widget()->setFocus();
}

bool ProgramApplicationMembers::AdvancedModeSaveAnswer() { return m_main.AdvancedSaveAnswer(); }

void ProgramApplicationMembers::ResizeCanvasClient(int32_t width, int32_t height) {
  ChildFrameWidget* frame = m_main.CanvasFrame();
  QWidget* client = frame != nullptr ? frame->widget() : nullptr;
  if (client == nullptr || width <= 0 || height <= 0) return;
  // The frame grows by what the client lacks, which keeps the borders and title: a 660x520 frame
  // around a 640x480 client, asked for 720x576, becomes 740x616.
  frame->resize(frame->width() + width - client->width(), frame->height() + height - client->height());
}

void ProgramApplicationMembers::TextSwitchChanged(const std::string& name, bool on) {
  // The preference the switch stands for, so that the Preferences dialog shows it as it now is and
  // does not put the old state back on OK.
  const char* preference = name == "UnicodeOnly"         ? "UNICODE ONLY"
                           : name == "ComplexScripting"  ? "COMPLEX SCRIPTING"
                           : name == "DigitSubstitution" ? "DIGIT SUBSTITUTION"
                                                         : nullptr;
  CMainFrame* frame = m_main.Model();
  CPreferences* preferences = frame != nullptr ? frame->GetPreferences() : nullptr;
  // A switch name not listed above leaves the preference null, and nothing is stored.
  if (preference != nullptr && preferences != nullptr) preferences->SetInt(preference, on ? 1 : 0);
}

// The handle is a process id; zero, negative, vanished or other users' processes are ignored and
// the previous client stays set.
void ProgramApplicationMembers::SetAutomatedClient(int32_t handle) {
  CKestoApp* app = GetKestoApp();
  if (app == nullptr || !IsOwnUsersProcess(pid_t(handle))) return;
  app->SetAutomatedClient(pid_t(handle));
}

bool ProgramApplicationMembers::IsModalSuppressorRunning() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->GetModalSuppressorState() != 0;
}

void ProgramApplicationMembers::SetModalSuppressor(bool on) {
  if (CKestoApp* app = GetKestoApp()) app->SetModalSuppressor(on);
}

std::string ProgramApplicationMembers::LogFileName(bool flag) {
  CKestoApp* app = GetKestoApp();
  if (app == nullptr) return {};
  char name[260] = {};
  return app->GetLogger().GetLogFile(name, flag) ? std::string(name) : std::string();
}

}  // namespace kesto
