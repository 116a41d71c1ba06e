#pragma once
// What start-up asks of the user interface. The program's Qt layer supplies it; tests supply a fake.
// Every step has a do-nothing default so a shell offers only what it has.

#include <string>
#include <utility>

namespace kesto {
class MainFrameHost;
}

namespace kesto {

class AppShell {
public:
  virtual ~AppShell() = default;

  virtual void CreateSplash() {}
  virtual void ShowSplashStatus(const std::string& /*text*/) {}
  virtual void CloseSplash() {}

  // The main frame window; false ends start-up without a message.
  virtual bool CreateMainFrame() = 0;
  // The window side of the main frame, once it exists; null when the shell has no window.
  virtual MainFrameHost* GetMainFrameHost() { return nullptr; }
  // The main frame answers the hub from now on: handlers the shell adds to its receiver go here, so the
  // frame's own table does not replace them.
  virtual void MainFrameMessagesReady() {}
  virtual std::pair<int, int> ScreenSize() const { return {0, 0}; }

  // The shell command: open the message file named on the command line, or a new scene document.
  virtual bool OpenDocumentFile(const std::string& path) = 0;
  virtual bool NewDocument() = 0;
  virtual bool HasActiveDocument() const = 0;

  virtual void ShowMainWindow(bool minimised) = 0;
  virtual void HideMainWindow() = 0;
  virtual bool IsMainWindowVisible() const = 0;
  virtual void ActivateCanvas() {}

  // Runs the message loop until the main window closes; returns the exit code.
  virtual int RunMessageLoop() = 0;
};

}  // namespace kesto
