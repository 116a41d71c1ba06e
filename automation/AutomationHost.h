#pragma once
// What the automation objects reach of the running program. The program installs its own services at
// start-up; without them each hook answers as a program that lacks that part would (nothing to show,
// no canvas, no macro engine, no Zeltrin link), and members give their neutral results.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kesto {

class CRegisteredObjectManager;
class IDispatch;

// The application shell, its main frame and the first open scene document.
class IAutomationHost {
public:
  virtual ~IAutomationHost() = default;
  // Pane 1 of the main frame's status bar.
  virtual void SetStatusText(const std::string& text) { (void)text; }
  // The frame rate of the canvas view of the first open scene document; none without one.
  virtual std::optional<double> CanvasFrameRate() { return std::nullopt; }
  // Returns once the program is idle, waiting for input.
  virtual void WaitForInputIdle() {}
  // The window in front now (null: none), and whether it still exists and runs a modal loop.
  virtual void* TakeForegroundWindow() { return nullptr; }
  virtual bool IsInModalLoop(void* window) {
    (void)window;
    return false;
  }
  // The "onRead Macro" text of the scene on the canvas of the current channel; empty without one.
  virtual std::string CurrentSceneOnReadMacro() { return {}; }
  // The font list of the properties window's style view, else of the font tool bar; empty without.
  virtual std::vector<std::string> FontNames() { return {}; }
  // Hands a character-generator plug-in to the canvas view of the first open scene document.
  virtual void SetCGPlugin(IDispatch* plugin) { (void)plugin; }
  // The registered object types; none before start-up made them.
  virtual CRegisteredObjectManager* RegisteredObjects() { return nullptr; }
  // The plug-in being initialised now (null outside plug-in initialisation).
  virtual void* PluginBeingInitialised() { return nullptr; }
  // Registers a plug-in menu item while a plug-in is initialised: 0, or −1 when the plug-in refuses it;
  // 0 and nothing registered outside plug-in initialisation.
  virtual int32_t RegisterPluginMenuItem(const std::string& menuPath, const std::string& itemText,
                                         const std::string& method) {
    (void)menuPath, (void)itemText, (void)method;
    return 0;
  }
};

// Time as members that wait see it: a tick count in milliseconds and a sleep.
class IWaitClock {
public:
  virtual ~IWaitClock() = default;
  virtual uint64_t TickCount() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
};

// The program's Zeltrin endpoint, as automation hands it a command line.
class IZeltrinEndpoint {
public:
  virtual ~IZeltrinEndpoint() = default;
  virtual bool GetUnicodeIO() const = 0;
  virtual void SetUnicodeIO(bool on) = 0;
  virtual bool GetConnectionsOpen() const = 0;
  virtual void SetConnectionsOpen(bool open) = 0;
  // Executes one received command line; fromAutomation marks it as coming from automation.
  virtual int32_t ExecuteCommand(const std::string& line, int32_t connection, bool fromAutomation) = 0;
};

// The macro engine, as the application object runs scripts through it.
class IMacroHost {
public:
  virtual ~IMacroHost() = default;
  virtual bool IsMacroRunning() const = 0;
  // Runs the script text now; its result code.
  virtual int32_t RunMacroScript(const std::string& script) = 0;
  // Hands the text to the main frame, to be run once the running macro has ended.
  virtual bool PostMacroText(const std::string& script) = 0;
};

// Not owned; null takes the hook out.
void SetAutomationHost(IAutomationHost* host);
IAutomationHost& GetAutomationHost();  // a host without a program when none is installed
void SetWaitClock(IWaitClock* clock);
IWaitClock& GetWaitClock();  // the steady clock and a real sleep when none is installed
void SetZeltrinEndpoint(IZeltrinEndpoint* endpoint);
IZeltrinEndpoint* GetZeltrinEndpoint();
void SetMacroHost(IMacroHost* host);
IMacroHost* GetMacroHost();

}  // namespace kesto
