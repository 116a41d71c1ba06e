#pragma once
// What the application object's window, mode and settings members ask of the running program: the
// plug-in objects, the HTML browser window, the advanced-mode switch of the main window, the watch on
// the automated client, the modal suppressor, the log file and the canvas window's size. The program
// installs one for its life; without it every member answers as when the window it needs is missing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dispatch.h"

namespace kesto {

class CPlayListDoc;

class IApplicationWindows {
public:
  virtual ~IApplicationWindows() = default;

  // A new plug-in collection, and the plug-in object for a key (null when none has it); each with the
  // caller's reference.
  virtual IDispatch* MakePluginCollection() { return nullptr; }
  virtual IDispatch* MakePluginObject(const std::string& key) {
    (void)key;
    return nullptr;
  }
  // Opens a playlist file (empty: a new untitled playlist) in the program's window, making the playlist
  // template when there is none; none: the program does not open them (the template opens it alone).
  virtual std::optional<CPlayListDoc*> OpenPlaylistDocument(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  // Opens the plug-in window titled name hosting the control of the ProgID, or brings the open one of
  // that title to the top; its frame's handle, or 0 when the program has no plug-in window template or
  // the window cannot be made. The client area is held between the limits; the control gets an
  // application object under the prefix.
  virtual int32_t OpenPluginWindow(const std::string& name, int32_t x, int32_t y, int32_t width, int32_t height,
                                   int32_t maxWidth, int32_t maxHeight, int32_t minWidth, int32_t minHeight,
                                   const std::string& progId, const std::string& prefix) {
    (void)name, (void)x, (void)y, (void)width, (void)height, (void)maxWidth, (void)maxHeight, (void)minWidth,
        (void)minHeight, (void)progId, (void)prefix;
    return 0;
  }
  // The control of the plug-in window with the frame handle, with the caller's reference, when the window
  // was opened under the prefix (without regard to case); null otherwise.
  virtual IDispatch* PluginWindowControl(int32_t handle, const std::string& prefix) {
    (void)handle, (void)prefix;
    return nullptr;
  }
  // The asset browser window: the font data source of its document (empty without a window or
  // document); its "&Refresh database" command when it is open; and opening it on a data source (empty:
  // the preferences' sources), false when no window with a document results.
  virtual std::string BrowserFontDataSource() { return {}; }
  virtual void RefreshBrowserDatabases() {}
  virtual bool OpenBrowserOn(const std::string& name) {
    (void)name;
    return false;
  }
  // Shows the address in the HTML browser window, opening one when none is kept for reuse.
  virtual void ShowInBrowser(const std::string& address) { (void)address; }
  // After an automation save that succeeded: adds the message to the asset browser.
  virtual void AddSavedMessageToBrowser(const std::string& path) { (void)path; }

  // The main window's part of the advanced-mode switch: its placement restored, shown normally and
  // activated, the canvas given the focus.
  virtual void ShowAdvancedMode() {}
  // The operator's last answer to the closing "Save Changes?" question.
  virtual bool AdvancedModeSaveAnswer() { return false; }
  // Resizes the canvas's frame window (not moving it) so that its client area is width x height.
  virtual void ResizeCanvasClient(int32_t width, int32_t height) { (void)width, (void)height; }
  // True when the canvas takes its format from its channel.
  virtual bool CanvasFormatFromChannel() { return false; }

  // Watches the outside client named by the handle (a process of this user); later calls do nothing.
  virtual void SetAutomatedClient(int32_t handle) { (void)handle; }

  virtual bool IsModalSuppressorRunning() { return false; }
  virtual void SetModalSuppressor(bool on) { (void)on; }
  // The current log file as the logger names it; the flag is passed on (true: open it in the editor).
  virtual std::string LogFileName(bool flag) {
    (void)flag;
    return {};
  }
  // One of the 2D engine's text switches changed: the main window follows it.
  virtual void TextSwitchChanged(const std::string& name, bool on) { (void)name, (void)on; }
};

// Not owned; null takes it out.
void SetApplicationWindows(IApplicationWindows* windows);
IApplicationWindows& GetApplicationWindows();

// The program-wide advanced-mode flag: off at start, set by the advanced-mode switch (setting the
// member to false does nothing), cleared when the main window hides again at its close under the
// automation UI.
bool IsAdvancedMode();
void ClearAdvancedMode();
void ResetAdvancedModeForTests();

// The raw image RunAdvancedMode places: two 32-bit little-endian numbers w and h, then w x h pixels of
// 4 bytes in BGRA order. The pixels in RGBA order, or false when the file is missing, its length is
// not exactly w x h x 4 + 8 (computed in 64 bits) or a side is 0 or above 16384.
bool ReadRawCanvasImage(const std::string& path, int32_t* width, int32_t* height, std::vector<uint8_t>* rgba);

}  // namespace kesto
