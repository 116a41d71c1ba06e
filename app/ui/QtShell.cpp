#include "app/ui/QtShell.h"
#include "app/ui/ProgramDocuments.h"
#include "app/ui/ProgramApplicationMembers.h"
#include "app/ui/ProgramITV.h"
#include "app/ui/ProgramFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSocketNotifier>

#include "app/KestoApp.h"
#include "app/ui/EngineServices.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramAccelerators.h"
#include "app/ui/ProgramAutomation.h"
#include "app/ui/ProgramBrowserFonts.h"
#include "app/ui/ProgramBrowserMessages.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ProgramMacros.h"
#include "app/ui/ProgramMorvent.h"
#include "app/ui/ProgramMorventExchange.h"
#include "app/ui/ProgramQuantelExchange.h"
#include "app/ui/ProgramTaviskExchange.h"
#include "app/ui/ProgramPlugins.h"
#include "app/ui/ProgramPlaylist.h"
#include "app/ui/ProgramZltHost.h"
#include "app/ui/ProgramDBLinks.h"
#include "app/ui/SplashScreen.h"
#include "assets_db/DataSources.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "canvas/ui/CanvasWidget.h"
#include "app/ui/PropertiesWindow.h"
#include "app/ui/SceneSession.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

int g_stopPipe[2] = {-1, -1};
const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnStopSignal(int) {
  char byte = 1;
  ssize_t written = ::write(g_stopPipe[1], &byte, 1);
  (void)written;
}

}  // namespace

// From the start, so a stop request during start-up is kept for the loop.
QtShell::QtShell() {
  InstallStopSignals();
  if (!EngineServices::IsInstalled()) m_engine = std::make_unique<EngineServices>();
  m_hosts = std::make_unique<ProgramHosts>();
}

QtShell::~QtShell() {
  RemoveStopSignals();
  m_splash.reset();
  m_dbLinks.reset();
  m_zeltrin.reset();
  // The plug-ins are released at exit; their hooks go before the documents and the main window.
  m_plugins.reset();
  // The documents go before the hooks and services they run on.
  m_files.reset();
  if (CKestoApp* app = GetKestoApp()) RemoveProgramDocuments(*app);
  m_applicationMembers.reset();
  m_itv.reset();
  m_main.reset();
  m_playlist.reset();
  m_macros.reset();
  m_automation.reset();
  m_hosts.reset();
  m_engine.reset();
}

void QtShell::CloseDocuments() {
  if (m_main) m_main->CloseSceneDocument();
}

void QtShell::CreateSplash() {
  m_splash = std::make_unique<SplashScreen>();
  m_splash->show();
  QCoreApplication::processEvents();
}

void QtShell::ShowSplashStatus(const std::string& text) {
  if (m_splash) m_splash->ShowStatus(QString::fromStdString(text));
}

void QtShell::CloseSplash() {
  if (m_splash && m_main) m_splash->finish(m_main.get());
  m_splash.reset();
}

bool QtShell::CreateMainFrame() {
  m_main = std::make_unique<MainWindow>();
  m_main->SetProgramHosts(m_hosts.get());
  // The application object's file dialog, documents and windows.
  m_files = std::make_unique<ProgramFiles>(*m_main);
  // The object model's registries come right after the main frame and stay for the process.
  m_automation = std::make_unique<ProgramAutomation>(*m_hosts);
  if (CKestoApp* app = GetKestoApp()) {
    app->Services().deleteCustomProperties = [this] { m_automation->DeleteCustomProperties(); };
    app->Services().deleteRegisteredObjects = [this] { m_automation->DeleteRegisteredObjects(); };
    EngineServices::InstallStartupServices(app->Services());
  }
  // The application's documents by file type, its file dialog and its scene document.
  if (CKestoApp* app = GetKestoApp()) InstallProgramDocuments(*app, *m_main);
  // Interactive-TV events, HTML pages and node files.
  m_itv = std::make_unique<ProgramITV>(*m_main);
  m_applicationMembers = std::make_unique<ProgramApplicationMembers>(*m_main, m_itv.get());
  if (CKestoApp* app = GetKestoApp()) {
    FileOpenServices& files = app->FileServices();
    files.importNodeFile = [this](const std::string& path) { return m_itv && m_itv->ImportNodeFile(path); };
    files.openHtml = [this](const std::string& path) {
      if (m_itv) m_itv->OpenHtmlPage(path);
    };
    files.messagesFolder = [app] {
      CMainFrame* frame = app->GetMainFrame();
      return frame ? frame->GetMessagesDirectory() : std::string();
    };
  }
  // The application's exit closes the scene document before its main frame goes.
  if (CKestoApp* app = GetKestoApp()) {
    app->Services().closeDocuments = [this] { CloseDocuments(); };
    // The default asset data source lives in the settings folder, beside the program's own odbc.ini.
    app->Services().registerBrowserDataSource = [](std::string* error, std::string* file) {
      return RegisterDefaultDataSource(Registry::Folder(), error, file);
    };
    // A browser window over the data sources of the preferences, or of the saved browser layout whose
    // number comes next among the open browser windows.
    app->Services().openBrowser = [this] {
      QMdiArea* area = m_main ? m_main->DocumentArea() : nullptr;
      if (area == nullptr) return;
      int open = 0;
      for (QMdiSubWindow* window : area->subWindowList())
        if (window->widget() && window->widget()->objectName() == "BrowserFrame") ++open;
      BrowserDocHost host;
      host.restoringBrowserNumber = [open] {
        return ProfileSectionExists(BrowserLayoutSection(open + 1)) ? open + 1 : -1;
      };
      host.fontPreference = [] {
        CKestoApp* current = GetKestoApp();
        return current && current->GetMainFrame() ? current->GetMainFrame()->GetFontDSN() : std::string("Browser");
      };
      host.messagePreference = [] {
        CKestoApp* current = GetKestoApp();
        return current && current->GetMainFrame() ? current->GetMainFrame()->GetMessageDSN() : std::string("Browser");
      };
      // Save and Save As of the browser run on the scene; nothing when none is open.
      const auto save = [this](bool saveAs) {
        SceneSession* session = m_main ? m_main->Session() : nullptr;
        PropertiesWindow* properties = m_main ? m_main->Properties() : nullptr;
        if (session != nullptr && properties != nullptr) properties->SaveSceneDocument(session->Document(), saveAs);
      };
      host.fileSave = [save] { save(false); };
      host.fileSaveAs = [save] { save(true); };
      // Long loads (a refresh, a Quantel page) show the wait cursor over every window of the program.
      host.waitCursor = [](bool on) {
        if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else QGuiApplication::restoreOverrideCursor();
      };
      // The picture information dialog of a drop comes up with the main window in front of the
      // windows the files were dragged from.
      host.mainWindowTopMost = [this](bool on) {
        if (!on || !m_main) return;
        m_main->raise();
        m_main->activateWindow();
      };
      // The program's accelerators pressed in a browser window run on the scene's canvas view.
      BrowserFrameHost frameHost;
      frameHost.canvasAccelerator = [](QKeyCombination keys, bool run) {
        CKestoApp* current = GetKestoApp();
        CMainFrame* frame = current ? current->GetMainFrame() : nullptr;
        ICanvasLink* canvas = frame ? frame->GetCanvasView() : nullptr;
        const auto accel = canvas ? AccelFromKeys(keys) : std::nullopt;
        if (!accel) return false;
        for (const auto& [command, entry] : current->Accelerators().Current())
          for (const auto& shortcut : entry->m_Accels)
            if (shortcut->m_cVirt == accel->first && shortcut->m_wKey == accel->second) {
              if (run) canvas->RunCommand(command);
              return true;
            }
        return false;
      };
      InstallProgramBrowserFonts(frameHost, [this]() -> QWidget* { return m_main ? m_main->CanvasWindow() : nullptr; });
      InstallProgramBrowserMessages(frameHost);
      OpenBrowserWindow(*area, std::move(host), std::move(frameHost));
    };
  }
  m_main->SetSplashStatus([this](const std::string& text) { ShowSplashStatus(text); });
  // The plug-in list the application loads the "Plugins" folder into, with the raisers of their events.
  m_plugins = std::make_unique<ProgramPlugins>(*m_main);
  m_zeltrin = std::make_unique<ProgramZltHost>(m_main.get());
  // "Update DBLink Fields", the playback event's update and the one after every read.
  m_dbLinks = std::make_unique<ProgramDBLinks>(*m_main);
  // The macro engine's program side; the application starts the engine at its macro step.
  m_macros = std::make_unique<ProgramMacros>(*m_main, *m_hosts);
  // The playlists' program: the main frame, its canvas and the active document's channels.
  m_playlist = std::make_unique<ProgramPlaylist>(m_hosts->CanvasViewHost());
  // The exchange with Morvent machines: sending, the translator's FTP requests and its dialog.
  InstallProgramMorventExchange(*m_main);
  InstallProgramTaviskExchange(*m_main);
  InstallProgramQuantelExchange(*m_main);
  return true;
}

MainFrameHost* QtShell::GetMainFrameHost() { return m_main.get(); }

void QtShell::MainFrameMessagesReady() {
  // The Morvent translator's requests to the main frame.
  if (CKestoApp* app = GetKestoApp(); app && app->GetMainFrame()) InstallProgramMorvent(*app->GetMainFrame());
}

std::pair<int, int> QtShell::ScreenSize() const {
  // Off-screen there is no monitor to keep the canvas on: the platform's stand-in size bounds nothing.
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") return {0, 0};
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0};
  QSize size = screen->size();
  return {size.width(), size.height()};
}

bool QtShell::OpenDocumentFile(const std::string& path) {
  if (!m_main) return false;
  QFileInfo info(QString::fromStdString(path));
  if (!info.isFile() || !info.isReadable()) {
    AskUser("Cannot open the file " + path + ".", "Kesto", unsigned(MB_OK) | MB_ICONERROR);
    return false;
  }
  return OpenFileInProgram(*m_main, info.absoluteFilePath().toStdString(), false, false);
}

bool QtShell::NewDocument() {
  if (!m_main) return false;
  return m_main->AddDocumentWindow({}) != nullptr;
}

bool QtShell::HasActiveDocument() const { return m_main && m_main->ActiveDocument() != nullptr; }

void QtShell::ShowMainWindow(bool minimised) {
  if (!m_main) return;
  if (minimised) {
    m_main->showMinimized();
  } else {
    m_main->show();
  }
}

void QtShell::HideMainWindow() {
  if (m_main) m_main->hide();
}

bool QtShell::IsMainWindowVisible() const { return m_main && m_main->isVisible(); }

void QtShell::ActivateCanvas() {
  if (!m_main) return;
  if (QMdiSubWindow* document = m_main->ActiveDocument()) document->setFocus();
}

void QtShell::InstallStopSignals() {
  if (g_stopPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_stopPipe) != 0) return;
  ::fcntl(g_stopPipe[1], F_SETFL, O_NONBLOCK);
  m_stopNotifier = new QSocketNotifier(g_stopPipe[0], QSocketNotifier::Read, this);
  connect(m_stopNotifier, &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    ssize_t got = ::read(g_stopPipe[0], &byte, 1);
    (void)got;
    // A stop that comes while start-up turns the events waits for the loop: the loop's end it asks for
    // would come before the loop begins, and the program would run on.
    if (m_loopRunning) Stop();
    else m_stopAsked = true;
  });
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kStopSignals) sigaction(s, &action, nullptr);
}

void QtShell::RemoveStopSignals() {
  if (g_stopPipe[0] < 0) return;
  for (int s : kStopSignals) ::signal(s, SIG_DFL);
  delete m_stopNotifier;
  m_stopNotifier = nullptr;
  ::close(g_stopPipe[0]);
  ::close(g_stopPipe[1]);
  g_stopPipe[0] = g_stopPipe[1] = -1;
}

void QtShell::Stop() {
  if (m_main) m_main->close();
  else QCoreApplication::quit();
}

int QtShell::RunMessageLoop() {
  m_loopRunning = true;
  if (m_stopAsked) QMetaObject::invokeMethod(this, [this] { Stop(); }, Qt::QueuedConnection);
  return QApplication::exec();
}

}  // namespace kesto
