#pragma once
// The Qt side of start-up: splash screen, main window, the first document and the message loop.
// SIGTERM, SIGINT and SIGHUP close the main window as the operator would, so the program always ends
// through its ordered exit.

#include <QObject>

#include <memory>

#include "app/AppShell.h"

class QSocketNotifier;

namespace kesto {

class MainWindow;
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

private:
  void InstallStopSignals();
  void RemoveStopSignals();

  std::unique_ptr<SplashScreen> m_splash;
  std::unique_ptr<MainWindow> m_main;
  QSocketNotifier* m_stopNotifier = nullptr;
};

}  // namespace kesto
