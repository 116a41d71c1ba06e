#pragma once
// The thread that takes a playlist to air. The playlist window starts one per Take or Play at its
// current line: the executor walks the grid's lines, interprets each line's CONTROL keyword, cues the
// line's message into its channel and plays it through the main frame, sets up the line's waits for
// the window, and reports its progress to the window and the grid with the grid's private messages.
//
// Created suspended, initialised with the window's start record, then resumed; the window deletes it
// once its thread has ended (the destructor stops a thread that still runs).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageHub.h"
#include "platform/Sync.h"

namespace kesto {

class CPlayListCtrl;
class CPlayListLine;

// The window's cue state of a squeeze line, which the board panel plays.
constexpr int32_t kSqueezeCue = 4;

// The executor's messages to the window.
namespace plmsg {
constexpr UINT kShowWait = 0x7EC;       // wParam keep, block CPlayListWaitParams (none: show the kept wait)
constexpr UINT kExecutorEnded = 0x7F6;
constexpr UINT kExecutingLine = 0x7F9;  // block std::string: the line's CONTROL
constexpr UINT kCueingLine = 0x7FA;     // lParam the line
constexpr UINT kFrameToFront = 0x802;
}  // namespace plmsg

// What the executor shares with the playlist window beside its messages.
class IPlayListWindow {
public:
  virtual ~IPlayListWindow() = default;
  virtual ReceiverId GetReceiver() const = 0;
  // Closes the open wait dialog or forgets the held-back wait; false with neither.
  virtual bool CloseWait() { return false; }
  // The playlist document's message folder (empty: none).
  virtual std::string GetMessageFolder() const { return {}; }
  // The window's waits (none: the window has no wait part).
  virtual class CPlayListWaits* GetWaits() { return nullptr; }

  // Non-zero after the main frame read a line's message (kSqueezeCue: a squeeze cue); cleared by its play.
  std::atomic<int32_t> cueState{0};
  std::atomic<uint8_t> cueing{0};
  std::atomic<bool> clipTakeOption{false};
  std::atomic<bool> clipTakeToggle{false};
  std::mutex clipLock;
  std::string rememberedClip;
  bool rememberedClipLoops = false;
};

// The open playlist windows, first opened first; the main frame's read and play set and clear the
// first one's cue state.
void RegisterPlayListWindow(IPlayListWindow* window);
void UnregisterPlayListWindow(IPlayListWindow* window);
IPlayListWindow* FirstPlayListWindow();

// The window's start record: the ten fields, in order.
struct PlayListStartRecord {
  CPlayListCtrl* grid = nullptr;
  HANDLE stopEvent = nullptr;  // manual reset, reset by the window before the start
  int32_t mainFrameValue = 0;  // not used here
  IPlayListWindow* window = nullptr;
  ReceiverId mainFrame = 0;
  float frameRate = 30.0f;
  int32_t startLine = 0;
  int32_t runMode = 0;         // 1: line after line until stopped; 0: one step
  int32_t boardOutput = 0;     // not used here
  uint32_t timecodeOffset = 0; // BCD, 0: none
};

class CPlayListExecutor {
public:
  // The thread is made suspended.
  CPlayListExecutor();
  ~CPlayListExecutor();
  CPlayListExecutor(const CPlayListExecutor&) = delete;
  CPlayListExecutor& operator=(const CPlayListExecutor&) = delete;

  void Initialize(std::unique_ptr<PlayListStartRecord> start);
  void Resume();
  HANDLE Thread() const { return m_thread; }
  bool HasEnded() const;
  // The thread body; 0.
  DWORD Run();
  // The window takes a line out while the executor may run: it moves to the end with its fields reset.
  bool RemoveLine(int32_t index);

  int32_t GetCurrentLine() const;
  int32_t GetRunMode() const { return m_runMode.load(); }
  size_t LoopCount() const;

  // ---- the steps (the thread's own) ----
  void RunStep();
  int32_t StepLine(CPlayListLine* line);
  int32_t ExecuteLine(CPlayListLine* line);
  int32_t WaitForDelay(CPlayListLine* line);
  int32_t WaitForTimecode(CPlayListLine* line, bool deferred);
  int32_t BeginLoop(CPlayListLine* line);
  void RefreshLoopCounts();
  void AdvanceLine();
  void CueLine(CPlayListLine* line);
  void PlayLine(CPlayListLine* line);
  int32_t PrepareClip();
  int32_t HandleGPI(CPlayListLine* line, bool deferred);
  // Panel mode: the line's key, delay or GPI wait, in this thread; false when the run is to stop.
  bool WaitInThread(CPlayListLine* line);

private:
  struct LoopRecord {
    int32_t loopIndex = 0;
    int32_t remaining = 0;  // -10: endless
    int32_t loopIndexAgain = 0;
    int32_t count = 0;
    int32_t target = 0;
  };
  CPlayListLine* LineAt(int32_t index) const;
  int32_t LineCount() const;
  int32_t Current() const;
  void SetCurrent(int32_t index);
  bool StopSignalled() const;
  // Waits for `done` or the stop event; true when `done` came.
  bool WaitDoneOrStop(HANDLE done) const;
  void PostToWindow(UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block = {});
  LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block = {});
  void PostToGrid(UINT message, WPARAM wParam);
  void StopRun();  // as after "End" and loop errors
  // The window still holds the current wait of the line being played.
  bool IsWaitStillCurrent() const;
  // The current wait's event; `owned` events (the named ones) are closed when they are replaced.
  void SetWaitEvent(HANDLE event, bool owned = true);
  // Forgets the wait's event while the window's wait may still signal it; closed at destruction.
  void AbandonWaitEvent();
  float Rate() const { return m_frameRate > 0.0f ? m_frameRate : 30.0f; }

  HANDLE m_thread = nullptr;
  mutable std::mutex m_lock;  // the lines, the current line and the step start
  std::vector<CPlayListLine*> m_lines;
  std::vector<LoopRecord> m_loops;
  CPlayListCtrl* m_grid = nullptr;
  HANDLE m_stopEvent = nullptr;
  HANDLE m_waitEvent = INVALID_HANDLE_VALUE;
  bool m_ownsWaitEvent = false;
  std::vector<HANDLE> m_abandoned;
  IPlayListWindow* m_window = nullptr;
  ReceiverId m_mainFrame = 0;
  float m_frameRate = 30.0f;
  uint32_t m_timecodeOffset = 0;
  std::atomic<int32_t> m_runMode{0};
  int32_t m_current = 0;
  int32_t m_stepStart = 0;
  bool m_channelCheck = false;
  bool m_panelMode = false;  // the main frame has a board control panel
  bool m_initialised = false;
};

}  // namespace kesto
