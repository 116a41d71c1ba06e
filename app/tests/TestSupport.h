#pragma once
// Shared pieces of the application tests: a settings folder of its own per test, a user-interface
// shell that records what start-up asked of it, and a logging library that keeps its lines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppShell.h"
#include "app/LogLibrary.h"
#include "app/MainFrame.h"
#include "platform/Registry.h"
#include "platform/TcpSocket.h"

namespace kesto::testing {

// A loopback port that was free a moment ago (0 when none could be bound): a test's own telnet port.
inline int FreeLoopbackPort() {
  TcpListener probe;
  int error = 0;
  return probe.Listen("127.0.0.1", 0, 1, &error) ? probe.Port() : 0;
}

// A fresh KESTO_CONFIG_DIR for the test's life (the settings store follows it).
class ConfigFolder {
public:
  ConfigFolder() {
    char pattern[] = "/tmp/kesto-app-XXXXXX";
    m_path = ::mkdtemp(pattern);
    ::setenv("KESTO_CONFIG_DIR", m_path.c_str(), 1);
    ::setenv("KESTO_LOG_DIR", (m_path / "logs").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_path / "data").c_str(), 1);  // the desktop registration stays in the folder
    ::setenv("KESTO_AUTOMATION_SOCKET", (m_path / "run" / "automation.sock").c_str(), 1);  // a server of its own
    Registry::SetFolder({});
  }
  ~ConfigFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
  }
  const std::filesystem::path& Path() const { return m_path; }

private:
  std::filesystem::path m_path;
};

// The main frame's window as the model sees it.
class FakeFrameHost : public MainFrameHost {
public:
  CMainFrame* model = nullptr;
  std::vector<std::string> statusTexts;
  std::vector<std::string> splashTexts;
  std::vector<std::pair<int, int>> timers;  // started (id, period)
  std::vector<int> killed;
  std::string title;
  bool refuseTimer = false;

  void Attach(CMainFrame* frame) override { model = frame; }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  void ShowSplashStatus(const std::string& text) override { splashTexts.push_back(text); }
  bool StartTimer(int id, int periodMs) override {
    timers.emplace_back(id, periodMs);
    return !refuseTimer;
  }
  void KillTimer(int id) override { killed.push_back(id); }
  void SetTitle(const std::string& text) override { title = text; }
};

class FakeShell : public AppShell {
public:
  FakeFrameHost frameHost;
  std::vector<std::string> calls;
  bool createMainFrame = true;
  bool visible = false;
  bool minimised = false;
  int documents = 0;
  std::vector<std::string> opened;
  std::vector<std::string> statuses;
  std::pair<int, int> screen{1920, 1080};

  void CreateSplash() override { calls.push_back("CreateSplash"); }
  void ShowSplashStatus(const std::string& text) override { statuses.push_back(text); }
  void CloseSplash() override { calls.push_back("CloseSplash"); }
  bool CreateMainFrame() override {
    calls.push_back("CreateMainFrame");
    return createMainFrame;
  }
  MainFrameHost* GetMainFrameHost() override { return &frameHost; }
  std::pair<int, int> ScreenSize() const override { return screen; }
  bool OpenDocumentFile(const std::string& path) override {
    calls.push_back("OpenDocumentFile");
    opened.push_back(path);
    ++documents;
    return std::filesystem::exists(path);
  }
  bool NewDocument() override {
    calls.push_back("NewDocument");
    ++documents;
    return true;
  }
  bool HasActiveDocument() const override { return documents > 0; }
  void ShowMainWindow(bool min) override {
    calls.push_back(min ? "ShowMinimised" : "Show");
    visible = true;
    minimised = min;
  }
  void HideMainWindow() override {
    calls.push_back("Hide");
    visible = false;
  }
  bool IsMainWindowVisible() const override { return visible; }
  int RunMessageLoop() override { return 0; }

  bool Called(const std::string& name) const {
    for (const std::string& c : calls) {
      if (c == name) return true;
    }
    return false;
  }
};

class FakeLogLibrary : public LogLibrary {
public:
  struct Line {
    std::string source, category, text, channel;
    int level;
  };
  bool open = false;
  bool failOpen = false;
  bool throwOnWrite = false;
  int opens = 0;
  std::string configPath;
  std::string channelFile;  // what the channel "StdLog" writes, empty: no such channel
  std::vector<Line> lines;

  bool IsOpen() const override { return open; }
  bool Open(const std::string&, const std::string& config) override {
    ++opens;
    configPath = config;
    open = !failOpen;
    return open;
  }
  void QuickLog(const std::string& source, const std::string& category, const std::string& text, int level,
                const std::string& channel) override {
    if (throwOnWrite) throw std::runtime_error("disk full");
    lines.push_back({source, category, text, channel, level});
  }
  bool GetChannelFile(const std::string& channel, std::string* file) override {
    if (channel != "StdLog" || channelFile.empty()) return false;
    *file = channelFile;
    return true;
  }
  std::string GetLastError() const override { return "cannot open"; }
  bool Shutdown() override {
    open = false;
    return true;
  }

  bool HasLine(const std::string& part) const {
    for (const Line& l : lines) {
      if (l.text.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// Installs a library for the test's life.
class ScopedLogLibrary {
public:
  explicit ScopedLogLibrary(LogLibrary* library) { SetLogLibrary(library); }
  ~ScopedLogLibrary() { SetLogLibrary(nullptr); }
};

}  // namespace kesto::testing
