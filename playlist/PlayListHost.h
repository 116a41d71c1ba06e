#pragma once
// What the playlists ask of the program around them: the main frame's canvas view and frame rate, the
// "TIMECODE" preference, the timecode board, the active scene document's output channels, the grid's
// scroll offset and line height. The program installs one host for its life; without one every
// question gets the answer of a machine without a main frame (no canvas, no channels, 29.97 frames).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageHub.h"
#include "platform/Sync.h"

namespace kesto {

class CCutEffect;
class CPlayListTimeCodeOffset;
class CPlayListLine;
class CPlayListWaitDialog;
class CPlayListWaits;

// The time of day the local clock gives.
struct PlayListClockTime {
  int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
};

// A GPI line as the playlist configuration lists it.
struct PlayListGpiPin {
  int32_t number = 0;
  std::string description;
  bool globalFile = false;  // assigned to a global file: never offered
};

class IPlayListHost {
public:
  virtual ~IPlayListHost() = default;

  // ---- the main frame ----
  virtual bool HasCanvasView() const { return false; }
  // The canvas view holds its second (dual-output) rendering context.
  virtual bool HasSecondContext() const { return false; }
  virtual bool IsStandardDefinition() const { return false; }
  virtual float GetFramesPerSecond() const { return 29.97f; }
  // The preference "TIMECODE" of section "Preference" (1 = on).
  virtual int GetTimecodePreference() const { return 0; }
  // The timecode board's BCD reading when the main frame takes its time from the board (its source
  // flag is 1) and the board is open and answers; none otherwise.
  virtual std::optional<uint32_t> ReadTimecodeBoard() { return std::nullopt; }
  virtual PlayListClockTime LocalTime() const;
  // How many rows the grid keeps above the line it scrolls to; none without a main frame.
  virtual std::optional<int> GetPlaylistScrollOffset(int visibleRows) const {
    (void)visibleRows;
    return std::nullopt;
  }
  // The main frame's folder of an asset kind ("Playlists"); empty without one.
  virtual std::string GetAssetDirectory(const std::string& kind) const {
    (void)kind;
    return {};
  }
  // The row height of the playlist grid: the playlist font's line height (22 without a font).
  virtual int GetPlaylistLineHeight() const;

  // ---- the active scene document's channels ----
  virtual bool HasChannelManager() const { return false; }
  // The document's highest channel number (the channel count minus one); 0 without a manager.
  virtual int32_t GetHighestChannelNumber() const { return 0; }
  virtual bool HasChannel(int32_t number) const {
    (void)number;
    return false;
  }
  // The channel prepares a line's cut transitions (either may be none) for its output.
  virtual void SetupCutEffects(int32_t channel, CCutEffect* cutOut, CCutEffect* cutIn) {
    (void)channel;
    (void)cutOut;
    (void)cutIn;
  }

  // At least one output channel is live on a board (a squeeze effect can play).
  virtual bool HasLiveOutputChannel() const { return false; }
  // The channel exists and is an output of another board than the Sabr board (AJA, Tarq, DVI, Leitch).
  virtual bool IsExternalOutputChannel(int32_t number) const {
    (void)number;
    return false;
  }

  // ---- what the playlist window's Take asks ----
  // The current channel plays outside the playlist (it is busy, playing or its play thread runs).
  virtual bool IsCurrentChannelPlaying() const { return false; }
  // The current channel's take flag: set when it is not set.
  virtual void SetCurrentChannelTakePending() {}
  // A message box of the program is showing; dismissing the thread's open boxes.
  virtual bool IsShowingMessageBox() const { return false; }
  virtual void DismissMessageBoxes() {}
  // The playlist lock queue of holder ids (the playlist window's id is 1); 0: empty.
  virtual int32_t PlaylistLockHead() const { return 0; }
  virtual void AcquirePlaylistLock(int32_t id) { (void)id; }
  // Removes the head of the queue.
  virtual void ReleasePlaylistLockHead() {}
  // The main frame's board control panel: whether there is one, its pending transfer dropped, and
  // whether its transfer reports ready.
  virtual bool HasBoardControlPanel() const { return false; }
  // Panel mode of a playlist run: the panel drives boards, so the run waits on its lines itself.
  virtual bool IsBoardPanelMode() const { return HasBoardControlPanel(); }
  // The board panel's squeezeback part, which plays the squeeze channels 11 to 30, exists.
  virtual bool HasBoardPanelSqueezeBack() const { return false; }
  virtual void DropBoardPanelTransfer() {}
  virtual bool IsBoardPanelTransferReady() const { return false; }

  // ---- what the executor asks of the main frame ----
  // Message 1140: reads the file into the channel (0: the current one), sets the first playlist's cue
  // state and signals `done`. False when nothing was sent (`done` is then never signalled).
  virtual bool PostChannelRead(std::unique_ptr<std::string> file, int32_t channel, HANDLE done) {
    (void)file;
    (void)channel;
    (void)done;
    return false;
  }
  // Message 1141: plays the channel at the target timecode (BCD, all bits set: none), clears the
  // first playlist's cue state and signals `done`. False when nothing was sent.
  virtual bool PostChannelPlay(uint32_t targetTimecode, int32_t channel, HANDLE done, int32_t playMarker) {
    (void)targetTimecode;
    (void)channel;
    (void)done;
    (void)playMarker;
    return false;
  }
  // Message 1141 sent (panel mode): plays the channel at the target timecode and returns once the main
  // frame has taken the play. False when nothing was sent.
  virtual bool SendChannelPlay(uint32_t targetTimecode, int32_t channel) {
    (void)targetTimecode;
    (void)channel;
    return false;
  }
  // Message 1524 sent (panel mode): the main frame's wait for the GPI manager's pin of the number (none:
  // the key pause); the modal result, 2 when the operator cancelled.
  virtual int WaitForPanelGpi(int32_t number) {
    (void)number;
    return 0;
  }
  // Message 866: the text in the main frame's status bar.
  virtual void ShowStatusText(const std::string& text) { (void)text; }
  // Message 1632: the line's own cut transitions are made from its cut-effect text on its channel.
  virtual void SetupLineCutEffects(CPlayListLine& line) { (void)line; }
  // The process-wide flag of a playlist read in progress.
  virtual void SetPlaylistReadInProgress(bool on) { (void)on; }
  // The channel's played scene has ended (or there is none to watch).
  virtual bool IsChannelSceneFinished(int32_t channel) {
    (void)channel;
    return true;
  }
  // The board GPI behind a playlist GPI number: its direction (0 input, 1 output; -1 none), the input's
  // event and a pulse on the output.
  virtual int32_t GetBoardGpiDirection(int32_t number) {
    (void)number;
    return -1;
  }
  virtual HANDLE GetBoardGpiInputEvent(int32_t number) {
    (void)number;
    return INVALID_HANDLE_VALUE;
  }
  virtual void PulseBoardGpiOutput(int32_t number) { (void)number; }
  // The GPI manager's line behind a playlist GPI number that no board GPI has: its direction (0 input,
  // 1 output; -1 none) and a pulse on the output.
  virtual int32_t GetManagerGpiDirection(int32_t number) {
    (void)number;
    return -1;
  }
  virtual void PulseManagerGpiOutput(int32_t number) { (void)number; }
  // The main frame's GPI manager: a GPI input assigned to a playlist operation (3 take, 5 line up,
  // 6 line down), forced over an earlier assignment.
  virtual bool HasGpiManager() const { return false; }
  // The manager's GPI lines in its walk order (each device's pins in turn), for the configuration dialog.
  virtual std::vector<PlayListGpiPin> ListGpiPins() { return {}; }
  // The line's operation becomes `operation` (3 take, 5 line up, 6 line down).
  virtual void MarkGpiPin(int32_t number, int operation) {
    (void)number;
    (void)operation;
  }
  // The description of the line with that number; false when no line has it.
  virtual bool FindGpiPin(int32_t number, std::string* description) {
    (void)number;
    (void)description;
    return false;
  }
  virtual void AssignPlaylistGpi(int operation, int32_t number) {
    (void)operation;
    (void)number;
  }
  // While a GPI wait is current its waits hold the GPI manager's listener slot: the manager's inputs
  // reach CPlayListWaits::OnGpiInput first. Stop lets go only of the slot these waits hold. Any thread.
  virtual void ListenForGpi(CPlayListWaits* waits) { (void)waits; }
  virtual void StopListeningForGpi(CPlayListWaits* waits) { (void)waits; }
  // The clip element of the current scene: its file name and whether it loops; false without one.
  virtual bool GetCurrentClip(std::string* name, bool* loop) {
    (void)name;
    (void)loop;
    return false;
  }
  virtual void PrepareCurrentSceneGraph() {}
  virtual void StopCurrentClips() {}

  // ---- what the playlist window's run asks of the main frame ----
  // The main frame's receiver; 0 without a main frame (Play, Take and Stop then do nothing).
  virtual ReceiverId GetMainFrame() const { return 0; }
  // Stop: the canvas's playback of the current channel is aborted.
  virtual void AbortCanvasPlayback() {}

  // The message file a global GPI input is assigned (0: none), `CQuonHardware::GetGlobalGPI`.
  virtual int32_t GetGlobalGpi(int32_t number) const {
    (void)number;
    return 0;
  }

  // ---- the operator and the log ----
  // Runs a playlist wait dialog until its wait ends; its result (none: it closes at once).
  virtual int RunWaitDialog(CPlayListWaitDialog& dialog);
  // Runs the "Timecodes Relative To" dialog modally; true for OK (none: Cancel).
  virtual bool RunTimeCodeOffsetDialog(CPlayListTimeCodeOffset& dialog) {
    (void)dialog;
    return false;
  }
  // A message box with an OK button; the result of the box.
  virtual int ShowMessage(const std::string& text, const std::string& caption);
  virtual bool IsLogging() const { return false; }
  virtual void WriteLog(const std::string& text, const std::string& category, int level) {
    (void)text;
    (void)category;
    (void)level;
  }
};

// The installed host (not owned); never null: without one a default host answers.
IPlayListHost& PlayListHost();
void SetPlayListHost(IPlayListHost* host);

// The registry root the playlist keys lie under ("%s\\CutEffects\\Playlist", "%s\\Preference").
constexpr const char* kPlayListRegistryRoot = "Software\\Velmar\\Kesto";
constexpr const char* kPlayListCutEffectsKey = "Software\\Velmar\\Kesto\\CutEffects\\Playlist";

}  // namespace kesto
