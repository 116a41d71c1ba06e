#pragma once
// The running part of the playlist window: Play, Take and Stop, the executor it starts at the take line,
// the executor's reports (it ended, the line it executes, the line it cues, the air line, the frame to
// the front), the wait part that runs the executor's waits and the stop a cancelled wait asks for.
// A model the playlist window owns; the window's buttons follow its enable flags.
//
// It lives on the hub's (user-interface) thread: its receiver takes the executor's messages there.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/MessageHub.h"
#include "platform/Sync.h"
#include "playlist/PlayListExecutor.h"
#include "playlist/PlayListWaits.h"

namespace kesto {

class CPlayListCtrl;

class CPlayListRun : public IPlayListWindow, public IPlayListWaitOwner {
public:
  CPlayListRun(MessageHub& hub, CPlayListCtrl& grid);
  // Stops a run that still goes and serves the hub until its thread has ended.
  ~CPlayListRun() override;
  CPlayListRun(const CPlayListRun&) = delete;
  CPlayListRun& operator=(const CPlayListRun&) = delete;

  ReceiverId GetReceiver() const override { return m_receiver; }
  CPlayListWaits* GetWaits() override { return &m_waits; }
  std::string GetMessageFolder() const override { return messageFolder; }
  bool CloseWait() override { return m_waits.CloseWait(); }
  PlayListTimeCode GetCurrentTimecode() const override;
  HANDLE GetStopEvent() const override { return m_stop; }
  ReceiverId GetMainFrame() const override;

  // Play (1024): line after line from the take line until stopped.
  void OnPlay();
  // Take (1027): one step at the take line. Refused (and logged on "Playlist") while another holder
  // owns the playlist lock, without a main frame, while the current channel plays outside the
  // playlist, while a message box shows and while the previous take runs; true when the run started.
  bool OnTake();
  // Stop (1030, and 0x4B8 from a cancelled wait): the stop event, the waits closed, the canvas's playback
  // aborted, then as when the executor ended.
  virtual void OnStop();
  // 0x7F6: the buttons are enabled again, "Stopped", the next take allowed, the playlist lock let go.
  virtual void OnExecutorEnded();
  // TRUE while an executor's thread runs.
  bool IsExecutorRunning() const;
  // The window passes a line it removes to the running executor.
  void RemoveExecutorLine(int32_t index);

  // The take line is the grid's (the executor moves it there).
  int32_t GetTakeLine() const;
  void SetTakeLine(int32_t line);
  int32_t GetAirLine() const { return m_airLine; }
  const std::string& GetStatusText() const { return m_statusText; }
  bool IsTakeAllowed() const { return m_takeAllowed; }
  bool IsPlayEnabled() const { return m_playEnabled; }
  bool IsTakeEnabled() const { return m_takeEnabled; }
  bool IsStopEnabled() const { return m_stopEnabled; }
  CPlayListExecutor* GetExecutor() const { return m_executor.get(); }

  // The timecode offset the next run adds to its timecode waits (BCD, 0: none; "TC Relative To").
  uint32_t timecodeOffset = 0;
  std::string messageFolder;
  // The window's frame comes to the front (0x802); the status text changed; the air marker moved.
  std::function<void()> onFrameToFront;
  std::function<void(const std::string&)> onStatusText;
  std::function<void()> onMarkersChanged;
  // A take that arrives while another holder owns the playlist lock is kept for later (kind 3).
  std::function<void(int32_t kind)> onCacheRequest;

  // The playlist window's own holder id in the playlist lock queue.
  static constexpr int32_t kLockId = 1;

protected:
  MessageHub& Hub() const { return m_hub; }
  void Log(const std::string& text) const;
  void SetStatus(const std::string& text);

private:
  void StartExecutor(bool take);
  // Ends the previous executor; true when none is left. With `pump` the hub is served meanwhile.
  bool WaitForExecutorStop(bool pump);
  void SetButtons(bool running);

  MessageHub& m_hub;
  CPlayListCtrl& m_grid;
  ReceiverId m_receiver = 0;
  HANDLE m_stop = nullptr;
  CPlayListWaits m_waits;
  std::unique_ptr<CPlayListExecutor> m_executor;
  int32_t m_airLine = -1;
  std::string m_statusText;
  bool m_takeAllowed = true;
  bool m_playEnabled = true, m_takeEnabled = true, m_stopEnabled = false;
};

// The window whose run the main frame's Stop ends (set by Play and Take, cleared by Stop); none.
CPlayListRun* RunningPlayList();

}  // namespace kesto
