#pragma once
// What the automation objects reach of the running program. The program installs its own services at
// start-up; without them each hook answers as a program that lacks that part would (nothing to show,
// no canvas, no macro engine, no Zeltrin link), and members give their neutral results.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct EFFPAR;
struct LOGFONTA;

namespace kesto {

class CFrameBufferMgr;
class CNode;
class CPrimitive;
class CRegisteredObjectManager;
class CSceneGraph;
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
  // The properties document's current style takes the style, when that document is open (false
  // without it); `notify` also tells its views (hint 9 with the style).
  virtual bool SetStyleDocumentStyle(const LOGFONTA& font, const EFFPAR& effects, bool notify) {
    (void)font, (void)effects, (void)notify;
    return false;
  }
  // The item data (colours, 0x00BBGGRR) of the main frame's colour palette box in its order; empty
  // without the box.
  virtual std::vector<int32_t> ColourPaletteItems() { return {}; }
  // Prepares a text window for a capture of its whole raster, as the operator's "Expand 2D Window to
  // Full Screen" does it: the node becomes the scene document's current node, the canvas is sent that
  // command, and the node's Transparency in the values of the canvas's current frame goes into
  // `savedTransparency` and becomes 0. False, with nothing to take back, without a canvas, when the
  // node's element is not a text window, or when the canvas made no undo step of it (the window filled
  // the raster already, or a plug-in took the command).
  virtual bool PrepareFullScreenCapture(CNode& node, double& savedTransparency) {
    (void)node, (void)savedTransparency;
    return false;
  }
  // Takes a prepared capture back: the canvas is sent Undo and the saved Transparency is put back.
  virtual void EndFullScreenCapture(CNode& node, double savedTransparency) { (void)node, (void)savedTransparency; }
};

// The parts of the program the channel and scene members reach beyond the channels themselves: the
// playlist template and its dialog, clip devices, the board-device object and the Zirn boards, the
// properties window. Each answers as a machine without that part until the part fills it in.
class IAutomationServices {
public:
  virtual ~IAutomationServices() = default;
  // The channel manager of the first open scene document; by default the canvas view's.
  virtual CFrameBufferMgr* ChannelManager();
  // A playlist document with a reference for the caller: the open one whose path is `path` (any
  // case), the first open one for an empty path, or one the template opens; null path: a new
  // untitled playlist. Null without the playlist template.
  // By default through the program's playlist template (ProgramDocumentsAndDevices.cpp).
  virtual IDispatch* OpenPlaylist(const std::string* path);
  virtual IDispatch* CreateCustomPlaylist(const std::string& name, const std::string& control);
  virtual bool IsPlaylistRunning() { return false; }
  // Whether the playlist dialog exists, and message 1631 to it (it resolves the GPI triggers it held
  // back).
  virtual bool HasPlaylistDialog() { return false; }
  virtual void ResolvePlaylistGpis() {}
  // The availability test of a clip device by display name; false without such a device.
  // By default the device's own test (a device that is connected), on the user-interface thread.
  virtual bool IsDeviceAvailable(const std::string& name);
  // The main frame's board-device object: a command for a ready board (none: no such object or
  // board not ready), and the video-capture object over it (null: none).
  virtual std::optional<bool> SendBoardDeviceCommand(const std::string& command, int32_t board) {
    (void)command, (void)board;
    return std::nullopt;
  }
  virtual IDispatch* VideoCapture() { return nullptr; }
  // A command through the Zirn interface of a board channel; none without the interface.
  virtual std::optional<bool> SendZirnCommand(int32_t channel, const std::string& command) {
    (void)channel, (void)command;
    return std::nullopt;
  }
  virtual void ConfigureHardware() {}
  // The properties window takes the scene's property manager instead of the current scene's (null:
  // back to the current scene's).
  virtual void SetAlternatePropertyManager(CSceneGraph* scene) { (void)scene; }
  // A scene's property namespace object, with a reference for the caller; null when missing.
  virtual IDispatch* SceneNamespace(CSceneGraph& scene, const std::string& qualifiedName) {
    (void)scene, (void)qualifiedName;
    return nullptr;
  }
  // An element's property namespace object, with a reference for the caller; null when missing.
  virtual IDispatch* ElementNamespace(CPrimitive& element, const std::string& qualifiedName) {
    (void)element, (void)qualifiedName;
    return nullptr;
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
void SetAutomationServices(IAutomationServices* services);
IAutomationServices& GetAutomationServices();  // the machine without those parts when none is installed

}  // namespace kesto
