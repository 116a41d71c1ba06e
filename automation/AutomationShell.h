#pragma once
// What the automation objects reach of the application object and its main frame: the log, the
// program's folder and mode, and the frame's canvas settings, asset folders, preferences and
// message reads. The program installs its shell at start-up; without it every member answers as a
// program without an application object (no log, no main frame). Members run on the caller's thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/MessageHub.h"
#include "platform/WinTypes.h"

namespace kesto {

class IGpiManager;

// The main frame, as long as it exists.
class IAutomationFrame {
public:
  virtual ~IAutomationFrame() = default;
  // Where the frame's private messages go.
  virtual MessageHub* GetHub() = 0;
  virtual ReceiverId GetReceiver() = 0;
  // The canvas format of the preferences.
  virtual double GetPixelAspect() = 0;
  virtual void SetPixelAspect(double aspect) = 0;
  virtual float GetFramesPerSecond() = 0;
  virtual void SetFramesPerSecond(float rate) = 0;
  virtual SIZE GetCanvasSize() = 0;
  // Whether the frame has its preferences, and an integer of them (0 without them).
  virtual bool HasPreferences() = 0;
  virtual int GetPreferenceInt(const std::string& name) = 0;
  virtual void SetPreferenceInt(const std::string& name, int value) = 0;
  virtual bool IsInsertMode() = 0;
  virtual void SetInsertMode(bool on) = 0;
  virtual int GetMessageKind(const std::string& path) = 0;
  virtual int GetGraphicsImportAspectMode() = 0;
  virtual void SetGraphicsImportAspectDefault(int value) = 0;
  virtual int GetExportAllTransitions() = 0;
  // The path found in the asset folder of the type ("IMAGES", "MOVIES", ...) when it is not found as
  // given; true when found.
  virtual bool FindAssetFile(std::string& path, const std::string& type) = 0;
  virtual std::string GetMessagesDirectory() = 0;
  virtual bool SetAssetDirectory(const std::string& type, const std::string& folder) = 0;
  // The read's add-as-new-scene mark for the next open, and its removal.
  virtual void SetOpenOverride(bool addAsNewScene) = 0;
  virtual void ClearOpenOverride() = 0;
  // The playlist's running state as the frame's command services tell it; none without that service.
  virtual std::optional<bool> IsPlaylistRunning() = 0;
  virtual IGpiManager* GetGpiManager() = 0;
  // The frame window's title; nothing without the window.
  virtual void SetTitle(const std::string& title) = 0;
  // A menu command routed through the frame.
  virtual bool RunCommand(UINT command) = 0;
  // What the frame's routing says of a command: enabled, and its check (0 unchecked, 1 checked, 2
  // indeterminate); none when nothing on the route answers for it.
  struct CommandState {
    bool enabled = false;
    int check = 0;
  };
  virtual std::optional<CommandState> ProbeCommand(UINT command) {
    (void)command;
    return std::nullopt;
  }
  // Why the frame's last read failed, as the operator was told; empty when it gave no reason.
  virtual std::string LastReadFailure() { return {}; }
};

class IAutomationShell {
public:
  virtual ~IAutomationShell() = default;
  virtual bool IsLogging() { return false; }
  // Writes the line whether or not logging is on (the logger decides).
  virtual void WriteLog(const std::string& line, const char* category, int level) {
    (void)line, (void)category, (void)level;
  }
  virtual bool IsServerMode() { return false; }
  virtual std::string ProgramFolder() { return {}; }
  // Opens the clip-control panel, as the Window menu does.
  virtual void OpenClipControl() {}
  // The main frame; null without the application object or before its frame exists.
  virtual IAutomationFrame* MainFrame() { return nullptr; }
};

// Not owned; null takes the shell out.
void SetAutomationShell(IAutomationShell* shell);
IAutomationShell& GetAutomationShell();  // a program without an application object when none is installed
// GetAutomationShell().MainFrame().
IAutomationFrame* AutomationMainFrame();

}  // namespace kesto
