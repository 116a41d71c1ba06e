#pragma once
// The Qt side of start-up: splash screen, main window, the first document and the message loop. The
// shell is the program's wiring: it puts the engine's services and the program's hooks in place for its
// life (the engine services only when nobody else has), so the documents it opens run on them.
// SIGTERM, SIGINT and SIGHUP close the main window as the operator would, so the program always ends
// through its ordered exit.

#include <QObject>

#include <memory>

#include "app/AppShell.h"

class QSocketNotifier;

namespace kesto {

class EngineServices;
class MainWindow;
class ProgramAutomation;
class ProgramFiles;
class ProgramITV;
class ProgramApplicationMembers;
class ProgramHosts;
class ProgramZltHost;
class ProgramDBLinks;
class ProgramMacros;
class ProgramPlugins;
class ProgramPlaylist;
class SplashScreen;

class QtShell : public QObject, public AppShell {
  Q_OBJECT
public:
  QtShell();
  ~QtShell() override;

  void CreateSplash() override;
  void ShowSplashStatus(const std::string& text) override;
  void CloseSplash() override;
  bool CreateMainFrame() override;
  MainFrameHost* GetMainFrameHost() override;
  void MainFrameMessagesReady() override;
  std::pair<int, int> ScreenSize() const override;
  bool OpenDocumentFile(const std::string& path) override;
  bool NewDocument() override;
  bool HasActiveDocument() const override;
  void ShowMainWindow(bool minimised) override;
  void HideMainWindow() override;
  bool IsMainWindowVisible() const override;
  void ActivateCanvas() override;
  int RunMessageLoop() override;

  MainWindow* GetMainWindow() const { return m_main.get(); }
  ProgramHosts& Hosts() { return *m_hosts; }
  // Closes the scene document (the application's exit does it before the main frame goes).
  void CloseDocuments();

private:
  void InstallStopSignals();
  void RemoveStopSignals();
  // Closes the main window (its close ends the loop), or ends the loop when there is none.
  void Stop();

  std::unique_ptr<EngineServices> m_engine;
  std::unique_ptr<ProgramHosts> m_hosts;
  std::unique_ptr<ProgramAutomation> m_automation;
  std::unique_ptr<SplashScreen> m_splash;
  std::unique_ptr<MainWindow> m_main;
  std::unique_ptr<ProgramFiles> m_files;  // goes before the main window it opens files in
  std::unique_ptr<ProgramITV> m_itv;      // its windows live in the main window
  std::unique_ptr<ProgramApplicationMembers> m_applicationMembers;  // the plug-in and window members
  std::unique_ptr<ProgramZltHost> m_zeltrin;
  std::unique_ptr<ProgramDBLinks> m_dbLinks;
  std::unique_ptr<ProgramMacros> m_macros;
  std::unique_ptr<ProgramPlugins> m_plugins;
  std::unique_ptr<ProgramPlaylist> m_playlist;
  QSocketNotifier* m_stopNotifier = nullptr;
  bool m_loopRunning = false;  // the program's own loop has begun (start-up is over)
  bool m_stopAsked = false;    // a stop signal came before it
};

}  // namespace kesto
