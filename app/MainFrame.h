#pragma once
// The main frame's model: the state the frame owns (preferences, status texts, the timecode timer,
// the asset folders), kept apart from its window so it runs and tests without a display. The window
// (the Qt layer) implements MainFrameHost; subsystems that join later plug in through
// MainFrameServices, and a missing service gives the answer of a machine without that part.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/CanvasLink.h"
#include "app/KeyRouting.h"
#include "app/MessageServices.h"
#include "app/Preferences.h"
#include "app/StatusBar.h"
#include "app/WarningBox.h"
#include "boards/zirn/SabrBoardConfig.h"
#include "app/WindowCommands.h"
#include "control/ZltRequests.h"
#include "platform/CommandTarget.h"
#include "platform/MainFrameMessages.h"
#include "platform/MessageHub.h"
#include "platform/Paths.h"
#include "platform/WinTypes.h"

namespace kesto {

class CPciTimecodeBoard;
class MainFramePlayPreferences;
class CZirnPanel;
class IZirnPanelHost;


class CFrameBuffer;

constexpr int kTimecodeTimerId = 1200;
constexpr int kTimecodeTimerPeriodMs = 100;
constexpr float kDefaultFramesPerSecond = 29.97f;
constexpr const char* kPlayoutSection = "Playout\\POMode";
constexpr const char* kBrowseToolbarSection = "HTMLToolBar";

// Message 1149 is the endpoint's read request.
using RemoteReadRequest = ZltReadRequest;

struct Timecode {
  int hours = 0, minutes = 0, seconds = 0, frames = 0;
  bool operator==(const Timecode&) const = default;
};
// "%02d:%02d:%02d:%02d".
std::string TimecodeText(const Timecode& timecode);
// The time of day with frames from the milliseconds at the frame rate.
Timecode TimecodeOfDay(std::chrono::system_clock::time_point now, float framesPerSecond);

// What the model asks of the frame window.
class CMainFrame;
class IGpiManager;

class MainFrameHost {
public:
  virtual ~MainFrameHost() = default;
  // The model the window reports its timer, showing and destruction to.
  virtual void Attach(CMainFrame* /*frame*/) {}
  virtual void SetStatusText(const std::string& /*text*/) {}
  virtual void ShowSplashStatus(const std::string& /*text*/) {}
  virtual bool StartTimer(int /*id*/, int /*periodMs*/) { return true; }
  virtual void KillTimer(int /*id*/) {}
  virtual void SetTitle(const std::string& /*title*/) {}
};

// A receiver of the 100 ms timecode: a playlist view.
class TimecodeReceiver {
public:
  virtual ~TimecodeReceiver() = default;
  virtual void OnTimecode(const Timecode& timecode) = 0;
};

// A timecode control of a dialog (frame rate and value).
class TimecodeControl {
public:
  virtual ~TimecodeControl() = default;
  virtual void SetFrameRate(float rate) = 0;
  virtual void SetValue(int value) = 0;
};

struct MainFrameServices {
  // The timecode board's reading; none when the board does not answer.
  std::function<std::optional<Timecode>()> readTimecodeBoard;
  std::function<bool()> timecodeBoardPresent;
  // The current output channel's own modes; below 0 when it has none (or there is no channel).
  std::function<int()> channelImportAspectMode;
  std::function<int()> channelAutoStandardsMode;
  std::function<void(bool on)> setChannelLoopMode;
  // The Zeltrin endpoint takes a new messages folder.
  std::function<void(const std::string& folder)> resetMessagePath;
  // Whether the canvas's device has "GL_EXT_blend_func_separate" (its context made current around
  // the question); none without an active scene document or canvas.
  std::function<std::optional<bool>()> canvasHasBlendFuncSeparate;
  // Whether the canvas's template bar is shown (the import options then use their own set).
  std::function<bool()> templateBarVisible;
  // The process-wide defaults that some setters keep in step.
  std::function<void(int)> setDefaultAnimLength;
  std::function<void(int)> setDefaultInterpolation;
  // The application's time windows hear of a new frame rate.
  std::function<void()> notifyTimeWindows;
  std::function<std::chrono::system_clock::time_point()> now;
};

// What the frame's commands need of the windows and the subsystems beside the shell. A missing function
// answers as a machine without that part (no dialog: Cancel; no channel manager; no playlist).
struct FrameCommandServices {
  // Dialogs: true for OK.
  std::function<bool()> runPreferenceSheet;
  struct Resolution {
    SIZE size{0, 0};
    double pixelAspect = 1.0;
    double frameRate = 29.97;
    std::array<bool, 4> antialiasChanged{};
  };
  // The canvas resolution dialog: true when it applied something (the values then hold its texts).
  std::function<bool(Resolution& resolution)> runCanvasResolution;
  std::function<bool()> runGlobalGpiDialog;
  // The password dialog over the stored hash: none for Cancel, else whether the typed password matched.
  std::function<std::optional<bool>(const std::string& storedHash)> askPassword;
  std::function<void(const std::string& text)> showError;

  // The channel manager and the canvas beside it.
  std::function<bool()> hasChannelManager;
  std::function<std::optional<Resolution>()> currentChannelRaster;
  std::function<void()> eraseAllOutputs;
  std::function<void(bool show)> showOutputWindows;
  std::function<void()> takeNewResolution;  // the channels' resolutions saved and taken
  std::function<void(int channel)> applyAntialias;
  std::function<void(bool on)> setPreviewClone;
  std::function<void()> refreshEffectsBar;
  std::function<void()> updateCanvasTitle;
  std::function<void()> resetCanvasRaster;
  std::function<void()> recheckGpiPauses;
  std::function<bool()> quonWithoutBoardPanel;
  std::function<bool()> playlistTemplateExists;
  std::function<bool()> boardPanelExists;
  // The "Hardware Configuration" sheet over the board records, opened at a page; true on OK.
  std::function<bool(SabrBoardConfig& config, int startPage)> runHardwareConfiguration;
  // The current channel: whether it plays, whether it is an external-board channel, its swap flag.
  std::function<bool()> canvasChannelPlaying;
  std::function<bool()> currentChannelIsExternalBoard;
  std::function<void()> clearOutputSwapped;
  // Stop: the channel's output side (true when stopped); none when it has nothing to stop.
  std::function<std::optional<bool>(int channel)> stopChannelOutput;
  std::function<bool()> isPlaylistRunning;
  std::function<void()> stopPlaylist;
  std::function<void()> stopAudioClip;
  std::function<bool()> canvasHasFocus;
  std::function<void()> sendCanvasEscape;

  // Update answers of the canvas and of the channel's document: true when they handled the id.
  std::function<bool(CCmdUI* cmd)> canvasUpdate;
  std::function<bool(CCmdUI* cmd)> channelDocumentUpdate;

  // Windows and bars.
  std::function<void()> saveWindowLayout;
  std::function<void(bool on)> setPlayoutButton;  // check state and image of button 40048
  std::function<void(bool on)> applyPlayoutModeMenus;
  std::function<bool(int bar)> isBarVisible;  // 0 Velmar Tools, 1 Alignment Tools
  std::function<void(int bar, bool show)> showBar;
  std::function<void(bool on)> setFullScreen;
  std::function<bool(UINT id)> canvasBarCheck;      // toggles the canvas frame's bar; false without it
  std::function<std::optional<bool>(UINT id)> canvasBarVisible;
  std::function<bool(UINT id)> frameBarVisible;  // the frame's own bars (Standard Tools, HTML Tools)
  std::function<void(UINT id)> frameBarCheck;
  std::function<bool()> browserVisible;
  std::function<void(UINT id)> postToBrowser;
  std::function<std::optional<bool>(UINT id)> browserBarVisible;
  std::function<bool()> itvEngineLoaded;
  std::function<void(bool insertMode)> showInsertMode;  // status panes 59140 and 0
};

// The asset browser's frame as the main frame reaches it: one handle per frame window, found and asked
// through the program's browser part. A missing function answers as a program without a browser.
using BrowserHandle = uintptr_t;
struct BrowserFrameServices {
  std::function<BrowserHandle()> find;  // the browser frame's handle; 0 for none
  std::function<bool(BrowserHandle)> isLive;  // the handle still belongs to a live browser frame
  std::function<LRESULT(BrowserHandle, UINT message, WPARAM, LPARAM)> send;
  // Message 2029 with a 2D text row: the style of the key applied to the row; the message's result.
  std::function<LRESULT(BrowserHandle, const std::string& keyName, void* row)> applyFontKeyToRow;
  std::function<void(BrowserHandle, bool exists)> setSelectedImageExists;
  // The browser's fonts given to the canvas's text windows (every style, or only RGB bitmap fonts).
  std::function<void(BrowserHandle, bool allStyles)> applyAllFontStyles;
};
constexpr UINT kBrowserFontKeyMessage = 2029;
constexpr UINT kBrowserSelectStyleMessage = 2031;
constexpr UINT kBrowserSelectFaceMessage = 2036;
// The canvas's template bar takes the text window at the caret.
constexpr UINT kCanvasSelectTemplateAtCaret = 1130;

// What the accessors ask of the frame's windows and the parts beside the shell.
struct FrameAccessServices {
  // The properties document's first properties view; null without one.
  std::function<void*()> styleView;
  // The number the canvas frame's message-number control shows; none without the frame or control.
  std::function<std::optional<int>()> canvasMessageNumber;
  // A toolbar button's rectangle on the screen (the bar's window, the button within it); none without it.
  struct ButtonPlace {
    RECT bar{0, 0, 0, 0};
    RECT button{0, 0, 0, 0};  // relative to the bar's window
  };
  std::function<std::optional<ButtonPlace>(UINT button)> toolbarButton;
  // Shows a toolbar button with another image of its bar's bitmap; false without the button.
  std::function<bool(UINT button, int image)> setToolbarButtonImage;
  // The first playlist window exists and its play thread still runs.
  std::function<bool()> playlistDialogExists;
  std::function<bool()> playlistThreadRunning;
  // The main window is closing.
  std::function<bool()> closing;
};

// A text put into a recorded script line: double quotes doubled, CR and LF dropped.
std::string MacroQuoted(const std::string& text);

struct ClipCue {
  bool cued = false;
  std::string clipName;
  int number = -1;
};

class CMainFrame : public CCmdTarget {
public:
  static constexpr int kImportOptionCount = 4;  // centre, size to fit, keep aspect, apply to background

  // Loads the preferences from "Preference" at once. `assetRoot` is where the asset folders lie by
  // default; `pathRoot` is the folder stored Windows paths resolve under.
  explicit CMainFrame(const std::string& assetRoot = {}, std::filesystem::path pathRoot = {}, bool vgaCanvas = false,
                      std::pair<int, int> screen = {0, 0});
  ~CMainFrame() override;
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // Creation: splash status, the timecode timer. False when the window cannot be made.
  bool OnCreate(MainFrameHost* host, bool serverMode);
  // WM_SHOWWINDOW: true only on the first showing.
  bool OnShowWindow();
  void OnTimer(int id);
  void OnDestroy();

  MainFrameServices& Services() { return m_services; }
  // The one GPI manager (made during board discovery); null before and without one. The frame owns
  // it and lets it go when it is destroyed.
  IGpiManager* GetGpiManager() const { return m_gpiManager.get(); }
  void SetGpiManager(std::unique_ptr<IGpiManager> manager);
  MainFrameHost* Host() const { return m_host; }
  // The window is going away before the model.
  void DetachHost() { m_host = nullptr; }
  CPreferences* GetPreferences() const { return m_preferences.get(); }
  // Drops the preference object (what a failed creation leaves).
  void DropPreferences() { m_preferences.reset(); }

  void SetStatusText(const std::string& text);
  // A channel's message status: code 0 sets its preview text, 1 and 2 its output text; code 2 reads
  // "<Cleared>", the others the channel's current message name. False without channel.
  bool PostChannelStatus(const CFrameBuffer* channel, int32_t code);
  // The preview or output text of a channel number; empty before its first status.
  std::string GetChannelStatus(int32_t channel, bool output) const;
  // A channel's output falling behind (MainFrameBoards.cpp): a frame above 0 shows "<time code>
  // <STREAM ERROR>" (a negative one "XFER <STREAM ERROR>") for the channel, -1 the current one, unless
  // the "Settings" value "ReportStreamError" is 0; frame 0 clears it. With refresh the status bar is
  // redrawn (message 867). Any thread.
  bool ReportStreamError(int32_t frame, bool refresh, int32_t channel);
  bool ShowsStreamError(int32_t channel) const;
  std::string GetStreamErrorText(int32_t channel) const;
  // The "Settings" value "ReportStreamError" is 0.
  static bool StreamErrorsSuppressed();
  bool IsShown() const { return m_shown; }
  bool IsDestroyed() const { return m_destroyed; }
  bool IsServerMode() const { return m_serverMode; }
  void SetServerMode(bool on) { m_serverMode = on; }
  bool IsPlayoutMode() const { return m_playoutMode; }
  void SetPlayoutMode(bool on) { m_playoutMode = on; }
  bool IsInsertMode() const { return m_insertMode; }
  void SetInsertMode(bool on) { m_insertMode = on; }
  UINT GetClipboardFormat() const { return m_clipboardFormat; }
  const std::array<ClipCue, 8>& ClipCues() const { return m_clipCues; }
  std::mutex& Lock() { return m_lock; }
  std::atomic<long>& Counter(int index) { return m_counters[index & 1]; }

  // Timecode receivers of the 100 ms timer.
  void AddPlaylistView(TimecodeReceiver* view);
  void RemovePlaylistView(TimecodeReceiver* view);
  // The board configuration: loaded (or its defaults stored) at start-up, then the Zirn panel made.
  void InitBoardsAndPanel();
  CZirnPanel* GetZirnPanel() const { return m_zirnPanel.get(); }
  SabrBoardConfig& BoardConfig() { return m_boardConfig; }
  bool SerializeBoardConfig(bool load);
  // The "Hardware Configuration" sheet at a page (0 the boards, 2 the Quon device page), then the boards
  // set up as it left them; refused while a board channel plays.
  void OnConfigureHardware(int startPage);
  int GetTimecodeSource() const { return m_timecodeSource; }  // 0 internal, 1 external
  void SetTimecodeSource(int source) { m_timecodeSource = source; }
  bool GetDropFrame() const { return m_dropFrame; }
  void SetDropFrame(bool on) { m_dropFrame = on; }
  // The board configuration sheet while it is open (empty function: closed).
  void SetBoardConfigSheet(std::function<void(const std::string& timecode)> sheet);
  // The entries of the browse bar's address box, written to "HTMLToolBar" at destruction; none
  // when the box does not exist.
  void SetBrowseUrls(std::optional<std::vector<std::string>> urls) { m_urls = std::move(urls); }

  // Preference accessors; without a preference object a getter answers its default and a setter
  // does nothing.
  int GetAlignmentGridModeX() const { return Pref("ALIGNMENTGRIDMODEX", 0); }
  int GetAlignmentGridModeY() const { return Pref("ALIGNMENTGRIDMODEY", 0); }
  int GetAlignmentGridXSpacing() const { return Pref("ALIGNMENTGRIDXSPACING", 0); }
  int GetAlignmentGridYSpacing() const { return Pref("ALIGNMENTGRIDYSPACING", 0); }
  int GetAlignmentGridSnapToX() const { return Pref("ALIGNMENTGRIDSNAPTOX", 0); }
  int GetAlignmentGridSnapToY() const { return Pref("ALIGNMENTGRIDSNAPTOY", 0); }
  int GetConfirmOnErase() const { return Pref("CONFIRMONERASE", 0); }
  int GetConfirmOnOverwrite() const { return Pref("CONFIRMONOVERWRITE", 0); }
  int GetLockCanvas() const { return Pref("LOCK CANVAS", 0); }
  int GetDefaultAnimLength() const { return Pref("DEFAULTANIMLENGTH", 0); }
  void SetDefaultAnimLength(int frames);
  int GetDefaultStreamSize() const { return Pref("DEFAULTSTREAMSIZE", 0); }
  int GetPromptToPlay() const { return Pref("PROMPT_TO_PLAY", 0); }
  void SetPromptToPlay(int value) { SetPref("PROMPT_TO_PLAY", value); }
  int GetDefaultInterpolation() const { return Pref("DEFAULT_INTERPOLATION", 0); }
  void SetDefaultInterpolation(int value);
  int GetPreviewMode() const { return Pref("PREVIEW_MODE", 0); }
  void SetPreviewMode(int value);
  int GetGraphicsImportAspectMode() const;
  void SetGraphicsImportAspectDefault(int value) { SetPref("PIXEL ASPECT FOR GRAPHICS IMPORT", value); }
  int GetShiftPage() const { return Pref("SHIFT PAGE", 0); }
  int GetAutoStandardsMode() const;
  void SetAutoStandardsDefault(int value) { SetPref("AUTO STDS CONV", value); }
  int GetTrue3DOrdering() const { return Pref("TRUE 3D ORDERING", 0); }
  // The renderer sorts every scene by depth from its camera while it is on.
  void SetTrue3DOrdering(int value);
  int GetAutoplayOnRead() const { return Pref("AUTOPLAY_ON_READ", 0); }
  void SetAutoplayOnRead(int value) { SetPref("AUTOPLAY_ON_READ", value); }
  int GetTarqPreloadFrames() const { return Pref("TARQ PRELOAD FRAMES", 2); }
  int SetTarqPreloadFrames(int frames);
  int GetFullSceneAntialias() const { return Pref("FULL SCENE ANTIALIAS", 0); }
  void SetAntialiasDefault(int value) { SetPref("FULL SCENE ANTIALIAS", value); }
  void SetAntialiasModeDefault(int mode) { SetPref("ANTIALIAS MODE", mode); }
  int GetPauseRelease() const { return Pref("PAUSE RELEASE", 1); }
  void SetPauseRelease(int value) { SetPref("PAUSE RELEASE", value); }
  int GetKeyReleasesGpiPause() const { return Pref("KEY RELEASES GPI PAUSE", 0) != 0 ? 1 : 0; }
  void SetKeyReleasesGpiPause(int value) { SetPref("KEY RELEASES GPI PAUSE", value); }
  int GetShiftTransferKey() const { return Pref("SHIFT TRANSFER KEY", 0); }
  int GetTimecodeMode() const { return Pref("TIMECODE", 0); }
  void SetTimecodeMode(int value) { SetPref("TIMECODE", value); }
  bool IsTimecodeBoardPresent() const { return m_timecodeBoardPresent; }
  // The PCI timecode board made with the frame, while a board is present; else null.
  CPciTimecodeBoard* GetTimecodeBoard() const;
  void SetTimecodeBoardPresent(bool present) { m_timecodeBoardPresent = present; }
  int GetNumberpadEntry() const { return Pref("NUMBERPAD ENTRY", 0); }
  // A frame without preferences keeps to English menus.
  int GetForceEnglishInUI() const { return Pref("FORCE ENGLISH IN UI", 1); }
  int GetExportAllTransitions() const { return Pref("EXPORT ALL TRANSITIONS", 0); }
  void SetExportAllTransitions(int value) { SetPref("EXPORT ALL TRANSITIONS", value & 0xFF); }
  int GetAnimationSaveOption() const { return m_animationSaveOption; }
  void SetAnimationSaveOption(int value) { m_animationSaveOption = value & 0xFF; }
  int GetMovieDialogOption() const { return m_movieDialogOption; }
  void SetMovieDialogOption(int value) { m_movieDialogOption = value & 0xFF; }
  int GetAutoIncrementOnSave() const { return Pref("AUTOINCREMENTONSAVE", 1); }
  int GetGlobalTabSpacing() const { return Pref("GLOBALTABSPACING", 100); }
  double GetPixelAspect() const { return m_preferences ? m_preferences->GetPixelAspect() : 1.0; }
  void SetPixelAspect(double aspect);
  float GetFramesPerSecond() const {
    return m_preferences ? m_preferences->GetFramesPerSecond() : kDefaultFramesPerSecond;
  }
  void SetFramesPerSecond(float rate);
  int GetObelLock(int index) const;
  int GetShow4x3SafeTitle() const { return Pref("SHOW 4x3 SAFE TITLE IN 16x9 SAFE TITLE", 0); }
  int GetShowTemplateDlg() const { return Pref("SHOW TEMPLATE DLG", 0); }
  void SetShowTemplateDlg(int value) { SetPref("SHOW TEMPLATE DLG", value); }
  int GetShow2DObjectDlg() const { return Pref("SHOW 2DOBJECT DLG", 0); }
  void SetShow2DObjectDlg(int value) { SetPref("SHOW 2DOBJECT DLG", value); }
  int GetShow3DObjectDlg() const { return Pref("SHOW 3DOBJECT DLG", 0); }
  void SetShow3DObjectDlg(int value) { SetPref("SHOW 3DOBJECT DLG", value); }
  int GetShow3DTemplateDlg() const { return m_preferences ? m_show3DTemplateDlg : 0; }
  void SetShow3DTemplateDlg(int value) {
    if (m_preferences) m_show3DTemplateDlg = value;
  }
  void SetXferSwap(int value) { SetPref("XFER SWAP", value); }
  int GetOsgSendCanvas() const { return Pref("OSG SEND CANVAS", 1); }
  int GetMsgNumTracksFb() const { return Pref("MSGNUM TRACKS FB", 0); }

  // Asset folders by type ("MESSAGES", "IMAGES", "MOVIES", "EFFECTS", ...).
  std::string GetAssetDirectory(const std::string& type);
  std::string GetMessagesDirectory() { return GetAssetDirectory("MESSAGES"); }
  std::string GetImagesDirectory() const { return Folder("IMAGES"); }
  std::string GetMoviesDirectory() const { return Folder("MOVIES"); }
  bool SetAssetDirectory(const std::string& type, const std::string& folder);
  // Resolves a file name against the folder of type; `path` changes only when a file is found.
  bool FindAssetFile(std::string& path, const std::string& type);
  // Whether a stored or native path names an existing file.
  bool FileExists(const std::string& path) const;

  // Warns when the graphics driver cannot do a new rendering mode in hardware.
  void CheckRenderModeSupport(int newMode, int oldMode);
  void SetTimecodeControl(TimecodeControl* control, int value, bool mainWindowIsFrame = true) const;

  int GetImportOption(int option) const;
  void SetImportOption(int option, int value);

  // ---- private message hub (MainFrameMessages.cpp) ----
  // The subsystems the messages reach; a missing one answers as a machine without it.
  MessageServices& Messages() { return m_messages; }
  // Where stored Windows paths resolve.
  const Paths& GetPaths() const { return m_paths; }
  // Installs every handler of the message table for `receiver` (the frame's window) on `hub`.
  void RegisterMessageHandlers(MessageHub& hub, ReceiverId receiver);
  void UnregisterMessageHandlers();
  // A registered window message goes to the object set for it; without one it answers 0.
  void SetRegisteredMessageHandler(UINT message, MessageHandler handler);
  MessageHub* GetHub() const { return m_hub; }
  ReceiverId GetReceiver() const { return m_receiver; }
  // The first canvas view of the active scene document; null without one.
  ICanvasLink* GetCanvasView() const;
  IReadDocument* GetActiveDocument() const;
  // Rule F: activates the canvas's frame and sends it the message; 0 without a canvas.
  LRESULT ForwardToCanvas(UINT message, WPARAM wParam, LPARAM lParam);
  bool IsRemoteBusy() const { return m_remoteBusy.load(); }
  // Set while a remote read takes the message it read to air (messages 1149 with display, 1185): the
  // scenes the take replaces on air leave at once. Read by the output's play thread.
  bool IsReadWithTake() const { return m_readWithTake.load(); }
  void SetRemoteBusy(bool on) { m_remoteBusy.store(on); }
  LRESULT OnPostedReadAndTransfer(WPARAM wParam, std::unique_ptr<ReadRequest> request);
  LRESULT OnPostedPlay(WPARAM wParam, PlayRequest* request);
  LRESULT OnSelectChannel(int32_t channel);
  LRESULT OnChannelKey(WPARAM key, LPARAM channel);
  LRESULT OnRedrawAtFrame(WPARAM channel, LPARAM frame);
  LRESULT OnStatusPaneText(WPARAM colour, const std::string& text);
  LRESULT OnRemoteRead(std::unique_ptr<RemoteReadRequest> request);
  const std::string& GetStatusPaneCopy() const { return m_statusPaneCopy; }

  // ---- reading messages by number or name (ReadMessage.cpp) ----
  // Message 1125: number -1 = none; the path (or name in the messages folder) is taken by the read.
  // `zeroIsMessageZero` marks a number 0 that a thread other than the user-interface thread sent
  // (message 0 itself, not the current one).
  int OnReadMessage(int number, std::unique_ptr<std::string> path, bool zeroIsMessageZero = false,
                    RequestOrigin origin = RequestOrigin::Local);
  // Message 1131: reads the next existing message after the start number (the current one for 0),
  // or the previous one when the high bit is set, looking at most "READNEXTRANGE" numbers on; -1 is
  // no start. 0 when none was read.
  int OnStepMessage(WPARAM start);
  // Messages 1192 to 1194: reads by number and keeps the document's number as the recall keypad's
  // previous one.
  int OnRecallRead(int number);
  int LoadMessage(const std::string& path, int number, bool keepScene, bool addAsNewScene);
  void ShowLoadedStyleInBrowser(IReadDocument& document);
  int FinishMessageLoad(const std::string& path, IReadDocument* document, bool fromRead, bool applyTemplate);
  int ReadPoponMessage(const std::string& path, IReadDocument* document);
  // 0 read, -1 invalid file, -2 plug-in not registered.
  int ReadPluginMessage(const std::string& path);
  bool GetTemplateDescriptionPath(const std::string& path, int& numberInOut, bool havePath, std::string& pathText);
  // The kind test of a message file (15360 compound, -1 not opened, -2 short, 19751 macro, ...);
  // `error` gets the system error of a file that could not be opened.
  int GetMessageKind(const std::string& path, int* error = nullptr) const;
  // The automation Open's pending add-as-new-scene value for the next read.
  void SetOpenOverride(bool addAsNewScene);
  // Takes back a mark that no read consumed.
  void ClearOpenOverride() { m_openOverridePending.store(false); }
  int GetMessageLoading() const { return m_messageLoading.load(); }
  void SetCallerKeepsPath(bool keep) { m_callerKeepsPath = keep; }
  void SetStandingEffectsFile(const std::string& path) { m_standingEffectsFile = path; }
  const std::string& GetTemplateDescriptionName() const { return m_templateName; }
  // Why the last read failed, as the operator was told ("Message ... does not exist"); empty after a
  // read that worked or failed without a text.
  const std::string& GetLastReadFailure() const { return m_lastReadFailure; }
  const std::string& GetTemplateBasePath() const { return m_templateBasePath; }
  // The template data message of the read in progress (or the last one read).
  const std::string& GetTemplateDataPath() const { return m_templateDataPath; }
  // The remote-control read being handled (message 1149); null outside one.
  const RemoteReadRequest* GetRemoteRead() const { return m_remoteRead; }
  bool IsPostReadAutoplay() const { return m_postReadAutoplay; }

  // ---- channel read, play and transfer requests (ChannelRequests.cpp) ----
  // Message 1140. With playlistLine -1 the request is a heap block the handler frees (`owned`).
  int OnChannelRead(WPARAM playlistLine, ReadRequest* request, std::unique_ptr<ReadRequest> owned = nullptr);
  int OnChannelPlay(WPARAM endFrame, PlayRequest* request);
  int OnReadAndPlay(ReadRequest* request);
  int OnReadWithEffects(ReadWithEffectsText* message, PlayRequest* request);
  int OnTransferToAir(WPARAM channel, LPARAM transfer);
  // The transfer of a remote read, with the read-with-take flag set while it runs.
  int TakeReadToAir(WPARAM channel, LPARAM transfer);

  // ---- commands (MainFrameCommands.cpp) ----
  FrameCommandServices& Commands() { return m_commandServices; }
  bool IsFullScreen() const { return m_fullScreen; }
  bool IsCgMode() const { return m_cgMode; }
  bool IsObjectMode() const { return !m_cgMode; }
  void SetCgMode(bool on) { m_cgMode = on; }
  int GetEditMode() const { return m_editMode; }
  int GetLastEditMode() const { return m_lastEditMode; }
  void SetCurrentEditMode(int mode) { m_editMode = mode; }
  SIZE GetCanvasSize() const { return m_canvasSize; }
  // Stores the size in the preferences and scales the safe-title rectangle by the change.
  void ApplyCanvasSize(SIZE size, bool force);
  std::array<double, 4> GetSafeTitle() const { return {m_safeTitle[0], m_safeTitle[1], m_safeTitle[2], m_safeTitle[3]}; }
  void SetSafeTitle(const std::array<double, 4>& rect);
  // All six safe-title values: x, y, width, height (canvas pixels), width %, height %.
  std::array<double, 6> GetSafeTitleValues() const { return m_safeTitle; }
  void SetSafeTitleValues(const std::array<double, 6>& values) { m_safeTitle = values; }
  // Loads (true) or saves the safe-title rectangle under "SafeTitle", as fractions of the canvas size.
  void SerializeSafeTitle(bool load);
  // Opens a ".saf" file; false with the reason in error.
  bool LoadSafeTitleFile(const std::string& path, std::string& error);
  // Stop for a channel (0: the current one); the result of stopping its output side.
  bool StopChannel(int channel);
  void ApplyPlayoutMode();
  // The user profiles: the root (or a section of it) of the user's settings to a REGEDIT4 file, and a
  // file back; an import takes only keys under the root and applies nothing from a file with an error.
  static bool ExportRegistryToFile(const std::string& section, const std::string& path);
  // ---- status bar and warnings (MainFrameBars.cpp) ----
  CKestoStatusBar& GetStatusBar() { return m_statusBar; }
  MainStatusPanes& StatusPanes() { return m_statusPanes; }
  void SetStatusPaneText(int pane, const std::string& text, int colour, bool flag = true);
  void ShowRowShiftLock(bool on) { m_statusPanes.ShowRowShiftLock(on); }
  void ShowTransitionPane(bool on) { m_statusPanes.ShowTransitionPane(on); }
  void UpdateChannelStatusPane(bool flag);
  // The idle update's channel state: text and colour of pane 33026, and whether the bar can be seen.
  std::function<bool(std::string& text, COLORREF& colour)> channelStatusText;
  std::function<bool()> statusBarVisible;
  // The modeless "Message Reading Error" box (its window from the Qt layer).
  MessageWarning& Warnings() { return m_warnings; }
  void ShowMessageWarning(const std::string& text) { m_warnings.ShowMessageWarning(text); }
  void CloseMessageWarning() { m_warnings.CloseMessageWarning(); }
  // Message 1182: the frame's own skip byte and the runner of the warning box.
  uint8_t& SkipWarningsByte() { return m_skipWarnings; }
  std::function<int(CWarningAllDialog&)> runWarningBox;
  LRESULT OnWarningMessage(WPARAM wParam, const std::string* text);
  static bool ImportRegistryFile(const std::string& path);
  bool ImportUserProfile(const std::string& path);

  // ---- accessors (MainFrameAccessors.cpp) ----
  FrameAccessServices& Access() { return m_access; }
  BrowserFrameServices& Browser() { return m_browser; }
  // The properties view of the open properties document; null without one.
  void* GetStyleView() const { return m_access.styleView ? m_access.styleView() : nullptr; }
  int GetCanvasMessageNumber() const;
  // 0 without an active scene document.
  int SetCanvasMessageNumber(int number);
  BrowserHandle FindBrowserFrame() const { return m_browser.find ? m_browser.find() : 0; }
  // The cached browser frame; a handle that went stale is searched again and this call answers none.
  BrowserHandle GetBrowserFrame();
  BrowserHandle CachedBrowserFrame() const { return m_browserFrame; }
  void ForgetBrowserFrame() { m_browserFrame = 0; }
  // The font quick key: without a row the browser applies the key's style and the key is recorded;
  // with a 2D text row the style is given to the row. 0 without a browser frame.
  LRESULT ApplyFontKey(const std::string& keyName, void* row = nullptr);
  LRESULT SelectBrowserStyle(const uint32_t (&fourWords)[4]);
  LRESULT SelectBrowserFace(const std::string& faceName);
  // The asset browser shows a font style by its 16-byte GUID (2031) or by its name (2036); nothing
  // while the main frame closes. 0 without a browser frame.
  LRESULT BrowserShowFontByGuid(const uint8_t (&guid)[16]);
  LRESULT BrowserShowFontByName(const std::string& faceName);
  bool IsPlaylistRunning() const;
  // The screen places the erase dialog and the background menu open at; false without the button.
  bool GetEraseButtonPosition(POINT& point) const;
  bool GetBackgroundButtonPosition(POINT& point) const;
  static bool RegistrySectionExists(const std::string& name);
  // The selection status: the browser's selected-image flag and the status text naming the element
  // (the program's scene part describes the node).
  struct SelectionNode {
    std::string kindName;  // empty without an element
    std::string name;
    bool hasParent = false;
    bool imageFileExists = false;  // a 2D image element whose file exists
    std::optional<SelectedMotionPoint> point;
  };
  void UpdateSelectionStatus(const SelectionNode* node);

  int GetReverseEfx() const { return Pref("REVERSE MAKO", 0); }
  void SetReverseEfx(int value) { SetPref("REVERSE MAKO", value); }
  int GetFullScreen2Mode() const { return Pref("FULLSCREEN2MODE", 1); }
  int GetLegacyCoordSys() const { return Pref("LEGACY COORD SYS", 0); }
  int GetDisplaySafeTitle() const { return Pref("DISPLAYSAFETITLE", 1); }
  void SetDisplaySafeTitle(int value) { SetPref("DISPLAYSAFETITLE", value); }
  int GetLockViewports() const { return Pref("LOCK VIEWPORTS", 1); }
  int GetShowViewportLabels() const { return Pref("SHOW VIEWPORT LABELS", 1); }
  int GetShowTextTitles() const { return Pref("SHOW TEXT TITLES", 1); }
  int GetStatusUpdatesDuringPlay() const { return Pref("STATUS UPDATES DURING PLAY", 1); }
  int GetCursorShape() const { return Pref("CURSORSHAPE", 1); }
  int GetShowSelectionGuides() const { return Pref("SHOW SELECTION GUIDES", 1); }
  int GetBspTreeFor3DObjLine() const { return Pref("BSPTREEFOR3DOBJLINE", 0); }
  std::string GetFontDSN() const { return m_preferences ? m_preferences->GetString("FONTDSN") : "Browser"; }
  std::string GetMessageDSN() const { return m_preferences ? m_preferences->GetString("MESSDSN") : "Browser"; }
  int GetAutoBrowserSave() {
    m_browserFrame = 0;
    return Pref("AUTOBROWSERSAVE", 0);
  }
  void SetAutoBrowserSave(int value) { SetPref("AUTOBROWSERSAVE", value); }

  // The basic-window flags "Show Basic Windows" (33237) keeps: the main frame's own copy of the
  // preferences' "Basic Windows", taken at the first use and again after the Windows page is saved.
  void CopyBasicWindowFlags();
  const BasicWindowKeeps& GetBasicWindowFlags();

private:
  BasicWindowKeeps m_basicWindowFlags;
  bool m_basicWindowFlagsCopied = false;
  void InstallCommandTable();
  void OnPreferences();
  void OnCanvasResolution();
  void OnPlayoutMode();
  void OnFullScreen();
  void OnOverstrike();
  void RelayToCanvas(UINT id, bool activate);
  void RelayR2(UINT id);
  void UpdateRuleA(CCmdUI* cmd);
  void UpdateRuleB(CCmdUI* cmd);
  bool PlaylistReadInProgress() const;

  // Reading (ReadMessage.cpp).
  struct ReadPass;
  bool FindMessageFile(ReadPass& pass, std::unique_ptr<std::string>& path, bool zeroIsMessageZero,
                       IReadDocument*& document);
  std::string ReadFailureText(int kind, int error, const std::string& path) const;
  int ReadByText(std::unique_ptr<std::string> text, RequestOrigin origin);
  bool RemoteKindAllowed(int kind) const;
  bool ReadFlexibleTemplate(ReadPass& pass);
  // The "TEMPLATES" preference's folder when its custom path is on.
  bool CustomTemplatesFolder(std::string& folder) const;
  void Log(const std::string& text, const char* category, int level = 1);
  bool Logging() const;

  int Pref(const char* name, int fallback) const { return m_preferences ? m_preferences->GetInt(name) : fallback; }
  void SetPref(const char* name, int value) {
    if (m_preferences) m_preferences->SetInt(name, value);
  }
  std::string Folder(const std::string& type) const { return m_preferences ? m_preferences->GetCustomPath(type) : ""; }
  bool FolderUsable(const std::string& folder) const;
  Timecode CurrentTimecode();

  MainFrameHost* m_host = nullptr;
  MainFrameServices m_services;
  std::unique_ptr<IGpiManager> m_gpiManager;
  std::unique_ptr<CPreferences> m_preferences;
  // What the play threads read of the preferences, kept apart from them (they change on this thread).
  std::unique_ptr<MainFramePlayPreferences> m_playPreferences;
  void RefreshPlayPreferences();
  Paths m_paths;
  std::mutex m_lock;
  std::atomic<long> m_counters[2] = {0, 0};
  UINT m_clipboardFormat = 0;
  std::array<double, 6> m_safeTitle = {-1.0, -1.0, -1.0, -1.0, 0.0, 0.0};
  std::array<ClipCue, 8> m_clipCues{};
  std::vector<TimecodeReceiver*> m_playlists;
  std::function<void(const std::string&)> m_boardSheet;
  std::unique_ptr<CPciTimecodeBoard> m_timecodeBoard;
  SabrBoardConfig m_boardConfig;
  std::unique_ptr<IZirnPanelHost> m_zirnPanelHost;
  std::unique_ptr<CZirnPanel> m_zirnPanel;
  int m_timecodeSource = 0;
  bool m_dropFrame = false;
  std::optional<std::vector<std::string>> m_urls;
  int m_importOptions[2][kImportOptionCount] = {};
  int m_animationSaveOption = 1;
  int m_movieDialogOption = 0;
  int m_show3DTemplateDlg = 0;
  bool m_timecodeBoardPresent = false;
  bool m_insertMode = true;
  bool m_serverMode = false;
  bool m_playoutMode = false;
  bool m_shown = false;
  bool m_created = false;
  bool m_destroyed = false;

  // The commands' state.
  FrameCommandServices m_commandServices;
  bool m_fullScreen = false;
  bool m_cgMode = true;
  int m_editMode = 0;
  int m_lastEditMode = 0;
  SIZE m_canvasSize{0, 0};
  bool m_toolsVisibleAtPlayout[2] = {false, false};

  // The message hub's state.
  MessageServices m_messages;
  mutable std::mutex m_channelStatusLock;
  std::map<int32_t, std::array<std::string, 2>> m_channelStatus;  // preview, output
  struct StreamError {
    int32_t frame = 0;  // not 0 while an error shows
    std::string text;
  };
  std::map<int32_t, StreamError> m_streamErrors;  // under the channel status lock
  MessageHub* m_hub = nullptr;
  ReceiverId m_receiver = 0;
  std::atomic<bool> m_remoteBusy{false};
  std::atomic<bool> m_readWithTake{false};
  std::atomic<int> m_messageLoading{0};
  std::atomic<bool> m_openOverridePending{false};
  std::atomic<bool> m_openOverrideValue{false};
  bool m_callerKeepsPath = false;
  bool m_postReadAutoplay = false;
  std::string m_standingEffectsFile;
  std::string m_templateName;
  std::string m_lastReadFailure;
  std::string m_templateBasePath;
  std::string m_templateDataPath;
  const RemoteReadRequest* m_remoteRead = nullptr;
  std::string m_statusPaneCopy;

  FrameAccessServices m_access;
  BrowserFrameServices m_browser;
  BrowserHandle m_browserFrame = 0;
  CKestoStatusBar m_statusBar;
  MainStatusPanes m_statusPanes{m_statusBar};
  MessageWarning m_warnings{MessageWarning::Hooks{}};
  uint8_t m_skipWarnings = 0;
};

// Shows "FBX Import is not supported in this version of Kesto" and answers 0.
int ReportFbxUnsupported();

}  // namespace kesto
