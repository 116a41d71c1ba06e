#pragma once
// The subsystems the main frame's messages call that plug in later: script engine, plug-ins,
// template data of the remote-control endpoint, playlists, the warning dialog, application events.
// A missing service gives the answer of a machine without that part (no macro engine: a macro file
// does not read; no plug-ins: "Plugin not registered"; no template parser: the data does not read).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {
class CFrameBufferMgr;
class CZirnPanel;
class ISqueezeQuickKeys;
}

namespace kesto {

class CSceneGraph;
class ICanvasLink;
struct ZltReadRequest;
struct ExternalUpdateText;

constexpr uint32_t kMacroBusyError = 0xA001F20E;
constexpr uint32_t kMacroUnavailableError = 0xA0010001;  // no script engine

struct TemplateDataInfo {
  int32_t descriptionNumber = -1;
  std::string descriptionName;
  std::string basePath;
};

struct MessageServices {
  // The canvas of the active scene document; null without one.
  std::function<ICanvasLink*()> canvas;
  // The channels of the open scene document (none without one).
  std::function<CFrameBufferMgr*()> channelManager;
  // The palette dialog: message 1240 hides it; message 1623 sets the canvas background colour.
  std::function<void()> hidePaletteDialog;
  std::function<void(uint32_t colour)> canvasBackground;
  // The application's New command: makes a scene document; false when none could be made.
  std::function<bool()> newDocument;

  // Script engine: runs a macro file, the result (>= 0 read; kMacroBusyError, negative, when another
  // runs) and
  // the engine's error text.
  std::function<int32_t(const std::string& path, std::string& errorText)> runMacroFile;
  std::function<void()> abortMacro;
  std::function<bool()> isMacroRunning;
  std::function<int32_t(const std::string& text)> runMacroText;  // message 1205
  std::function<void(const std::string& line)> recordMacroLine;
  // The Morvent translator's FTP request (message 1199, lParam the request record): 1 when done.
  std::function<LRESULT(LPARAM request)> morventFtpRequest;

  // Plug-ins: OnRead of the plug-in with that identifier; none when no such plug-in is loaded.
  std::function<std::optional<int>(const std::string& progId, const std::string& path)> pluginRead;
  // Application events (event number, 4-byte integer argument).
  std::function<void(int event, int32_t argument)> fireEvent;

  // The remote-control endpoint's template-data parser; none when it does not parse.
  std::function<std::optional<TemplateDataInfo>(const std::string& path)> parseTemplateData;
  std::function<bool()> applyTemplateData;
  // The automation option "Zlt.FlexibleTemplates".
  std::function<bool()> flexibleTemplates;
  // Field data of a remote read (message 1149), applied to the loaded scene.
  std::function<bool(const std::string& fieldData)> applyFieldData;
  std::function<void(const std::string& path, bool refresh)> applyExternalUpdate;
  // Message 1146: the R reply of the remote-control endpoint, checked and applied to the read
  // template; the Zeltrin code of the outcome.
  std::function<LRESULT(ExternalUpdateText& update)> externalUpdate;
  // Message and command 33515: the database links of the scene (none: the canvas scene). A scene named
  // by a posted message may have gone since; the receiver checks it.
  std::function<void(CSceneGraph* scene)> databaseLinkUpdate;
  // A channel's status for the message status bar (any thread).
  std::function<void(int32_t channel, int32_t code)> channelStatus;
  // The endpoint's resolution of a message text to its path (message 1185).
  std::function<std::string(const std::string& text)> resolveRemotePath;
  // The endpoint's reply of a remote read's outcome on the request's line (message 1149 with
  // "Transmit X On Read").
  std::function<void(const ZltReadRequest& request, bool read)> reportRemoteRead;

  // The read warning: logged in category "MessageBox" and shown unless warnings are suppressed.
  std::function<void(const std::string& text)> showReadWarning;
  std::function<void()> destroyWarningDialog;
  std::function<void(const std::string& text)> showWarningBox;  // message 1182

  // Playlists: the first playlist dialog's take-line test and its read-done flag.
  std::function<void(int32_t channel)> playlistClearCue;
  std::function<void(bool done)> setPlaylistReadDone;
  std::function<bool()> playlistReadInProgress;
  // The text of the running playlist's open wait dialog (empty: none), shown by the idle update (867).
  std::function<std::string()> playlistWaitText;

  // The board panel (Zirn) and squeezeback: a squeezeback effect by number (1 when executed).
  std::function<bool(int32_t channel)> isZirnPanelChannel;
  std::function<std::optional<bool>(int32_t effect)> playSqueezebackEffect;
  std::function<int(const std::string& path)> loadSqueezebackFile;  // 0 when loaded
  // Makes the board panel's squeezeback quick keys; none: the program has none.
  std::function<std::unique_ptr<ISqueezeQuickKeys>(CZirnPanel& panel)> makeSqueezeQuickKeys;
  // A key pause of a playing animation ("Animation Is Paused"): the dialog's modal result.
  std::function<int()> waitForKeyPause;
  // Clears the pause a board panel holds (0-3 for messages 1528-1531).
  std::function<void(int index)> clearBoardPanelPause;

  // Application scene windows (hide or show) and time displays.
  std::function<void(bool hide)> hideSceneWindows;
  // The playout page forgets its buttons (a read through automation switched the current channel).
  std::function<void()> clearPlayoutPage;
  std::function<void()> updateTimeDisplay;
  // The active view of the active MDI child (message 1024); false when there is none.
  std::function<bool(WPARAM wParam)> sendToActiveView;
  // Every descendant window of the frame (message 32868).
  std::function<void(WPARAM wParam, LPARAM lParam)> sendToDescendants;
  // The automation client that started the program is gone: the automation locks are released and
  // the main frame closes.
  std::function<void()> clientGone;
  // WM_CLOSE posted to the main window (the automation server's Shutdown): the window closes as when
  // the operator closes it.
  std::function<void()> closeWindow;
  // Status pane texts: pane, text, colour (-1 plain).
  std::function<void(UINT pane, const std::string& text, int colour)> setPaneText;
};

}  // namespace kesto
