#pragma once
// What the playlists ask of the running program: the main frame's canvas view, frame rate, "TIMECODE"
// preference and timecode board, the active scene document's channels (which set up a line's cut
// transitions), the grid's scroll offset, the log, and the timecode offset dialog's Qt view. Installed
// for the program's life once the main frame exists.

#include <atomic>
#include <memory>

#include "app/MainFrame.h"
#include "app/ui/ProgramZirnCommands.h"
#include "automation/AutomationHost.h"
#include "platform/MessageHub.h"
#include "playlist/PlayListHost.h"

class QObject;

namespace kesto {

class ProgramCanvasViewHost;
struct PlayRequest;

class ProgramPlaylist : public IPlayListHost {
public:
  explicit ProgramPlaylist(ProgramCanvasViewHost& documents);
  ~ProgramPlaylist() override;
  ProgramPlaylist(const ProgramPlaylist&) = delete;
  ProgramPlaylist& operator=(const ProgramPlaylist&) = delete;

  bool HasCanvasView() const override;
  bool HasBoardControlPanel() const override;
  bool HasBoardPanelSqueezeBack() const override;
  // The panel with Sabr or Tarq boards under it: a machine without them runs its playlists as one
  // without the panel.
  bool IsBoardPanelMode() const override;
  void DropBoardPanelTransfer() override;
  bool IsBoardPanelTransferReady() const override;
  // The main frame's asset folder of a kind ("Playlists": its PLAYLISTS folder).
  std::string GetAssetDirectory(const std::string& kind) const override;
  // A box of the program's message-box path is up; the open boxes are answered as Escape answers them.
  bool IsShowingMessageBox() const override;
  void DismissMessageBoxes() override;
  bool HasSecondContext() const override;
  bool IsStandardDefinition() const override;
  float GetFramesPerSecond() const override;
  int GetTimecodePreference() const override;
  std::optional<uint32_t> ReadTimecodeBoard() override;
  std::optional<int> GetPlaylistScrollOffset(int visibleRows) const override;
  bool HasChannelManager() const override;
  int32_t GetHighestChannelNumber() const override;
  bool HasChannel(int32_t number) const override;
  void SetupCutEffects(int32_t channel, CCutEffect* cutOut, CCutEffect* cutIn) override;
  bool RunTimeCodeOffsetDialog(CPlayListTimeCodeOffset& dialog) override;
  int RunWaitDialog(CPlayListWaitDialog& dialog) override;
  // The executor's main frame: messages 1140 and 1141 on the hub, the status text, the line's own
  // cut transitions (made on the user-interface thread), the read-in-progress flag, the scene's end.
  bool PostChannelRead(std::unique_ptr<std::string> file, int32_t channel, HANDLE done) override;
  bool PostChannelPlay(uint32_t targetTimecode, int32_t channel, HANDLE done, int32_t playMarker) override;
  bool SendChannelPlay(uint32_t targetTimecode, int32_t channel) override;
  int WaitForPanelGpi(int32_t number) override;
  void ShowStatusText(const std::string& text) override;
  void SetupLineCutEffects(CPlayListLine& line) override;
  void SetPlaylistReadInProgress(bool on) override { m_readInProgress.store(on); }
  bool IsChannelSceneFinished(int32_t channel) override;
  // The clip take (the window's cue-clip option): the current scene's clip, its preparation on the
  // current channel and the stop of that channel's clips, each on the user-interface thread.
  bool GetCurrentClip(std::string* name, bool* loop) override;
  void PrepareCurrentSceneGraph() override;
  void StopCurrentClips() override;
  // The Quon device's board GPIs behind the playlist's GPI numbers (1-32): an input's event is the
  // device's own, kept for the process.
  int32_t GetBoardGpiDirection(int32_t number) override;
  HANDLE GetBoardGpiInputEvent(int32_t number) override;
  void PulseBoardGpiOutput(int32_t number) override;
  // The GPI manager's lines stand for the board GPIs the playlist's GPI lines name; a GPI wait takes
  // the manager's listener slot while it is current.
  int32_t GetManagerGpiDirection(int32_t number) override;
  void PulseManagerGpiOutput(int32_t number) override;
  void ListenForGpi(CPlayListWaits* waits) override;
  void StopListeningForGpi(CPlayListWaits* waits) override;
  ReceiverId GetMainFrame() const override;
  void AbortCanvasPlayback() override;
  // The playlist window's Take and the grid's EFFECT rule: the current channel, the board outputs and
  // the automation's playlist lock queue.
  bool HasLiveOutputChannel() const override;
  bool IsExternalOutputChannel(int32_t number) const override;
  bool IsCurrentChannelPlaying() const override;
  void SetCurrentChannelTakePending() override;
  int32_t PlaylistLockHead() const override;
  void AcquirePlaylistLock(int32_t id) override;
  void ReleasePlaylistLockHead() override;
  int32_t GetGlobalGpi(int32_t number) const override;
  bool HasGpiManager() const override;
  void AssignPlaylistGpi(int operation, int32_t number) override;
  std::vector<PlayListGpiPin> ListGpiPins() override;
  void MarkGpiPin(int32_t number, int operation) override;
  bool FindGpiPin(int32_t number, std::string* description) override;
  bool IsLogging() const override;
  void WriteLog(const std::string& text, const std::string& category, int level) override;

private:
  // What automation asks of the playlist windows: whether one exists and is running, and the cached
  // requests resolved once the playlist lock comes back to the playlist.
  class PlaylistAutomation : public ProgramAutomationServices {
  public:
    bool IsPlaylistRunning() override;
    bool HasPlaylistDialog() override;
    void ResolvePlaylistGpis() override;
    void ConfigureHardware() override;
  };

  // The main frame's 100 ms timecode reaches every playlist window's current-timecode display.
  class PlaylistTimecodes : public TimecodeReceiver {
  public:
    void OnTimecode(const Timecode& timecode) override;
  };

  // A line's play held until the running playlist's current wait has ended.
  void HoldPlay(WPARAM target, std::shared_ptr<PlayRequest> request);

  ProgramCanvasViewHost& m_documents;
  std::unique_ptr<QObject> m_holdContext;  // the held plays' timers go with it
  PlaylistAutomation m_automation;
  PlaylistTimecodes m_timecodes;
  std::atomic<bool> m_readInProgress{false};
  // Puts this receiver into the GPI manager's listener slot while a GPI wait is current, or takes it
  // out; on the user-interface thread.
  void RefreshGpiListener();

  ReceiverId m_receiver = 0;  // where the lines' cut transitions are made
  std::atomic<CPlayListWaits*> m_gpiWaits{nullptr};
};

}  // namespace kesto
