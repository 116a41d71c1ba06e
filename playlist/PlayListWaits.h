#pragma once
// The playlist's waits. The executor hands each wait of a line (a key, a GPI input, a timecode, a delay)
// to the playlist window with 0x7EC; the window keeps it as its current wait and runs it in the wait
// dialog, which times or polls it and ends it by signalling the wait's event. The main frame can ask
// for the text of the open wait and can wait for the current wait itself (the channel's play does).
//
// CPlayListWaitDialog is the dialog's model; its view (Qt, or a test's) runs it and gives it timers.
// CPlayListWaits is the window's part that owns the current wait and the open dialog.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/MessageHub.h"
#include "platform/Sync.h"
#include "playlist/PlayListTimeCode.h"
#include "playlist/PlayListWaitParams.h"

namespace kesto {

namespace plmsg {
constexpr UINT kWaitKey = 0x7ED;       // to the wait dialog: lParam the virtual key
constexpr UINT kStopPlayList = 0x4B8;  // to the window: the wait was cancelled, stop the playlist
constexpr UINT kIdleUpdate = 0x363;    // to the main frame: refresh the status bar
}  // namespace plmsg

// What the waits ask of the playlist window.
class IPlayListWaitOwner {
public:
  virtual ~IPlayListWaitOwner() = default;
  virtual ReceiverId GetReceiver() const = 0;
  // The window's current timecode (Part of its timecode display).
  virtual PlayListTimeCode GetCurrentTimecode() const = 0;
  // Automation is changing the lines ("ModifyLockForKeif" signalled): keys do not end a key wait.
  virtual bool IsModifyLocked() const { return false; }
  virtual HANDLE GetStopEvent() const = 0;
  // The main frame's receiver (0: none), told to refresh its status bar.
  virtual ReceiverId GetMainFrame() const { return 0; }
};

class CPlayListWaitDialog {
public:
  static constexpr int32_t kDialogId = 275;
  static constexpr UINT kTimerId = 1201;
  static constexpr int kOk = 1, kCancel = 2, kClosed = 0;

  // How the dialog is shown: its timer and its end.
  class View {
  public:
    virtual ~View() = default;
    virtual void SetTimer(UINT id, UINT periodMs) = 0;
    virtual void KillTimer(UINT id) = 0;
    virtual void EndDialog(int result) = 0;
  };

  CPlayListWaitDialog(CPlayListWaitParams& wait, IPlayListWaitOwner& owner) : m_wait(wait), m_owner(owner) {}
  void SetView(View* view) { m_view = view; }
  // How another thread asks the running dialog to close (the view's queued close); without one the
  // close happens at once.
  void SetCloseRequest(std::function<void()> request);
  void RequestClose();

  // Starts the kind's timer and tells the main frame to show the wait's text.
  void OnInitDialog();
  // The kind's timer period; 0 for no timer.
  UINT TimerPeriod() const;
  void OnTimer(UINT id);
  // 0x7ED: 1 when the key ended the wait.
  LRESULT OnKey(int32_t virtualKey);
  // The wait is over: its event is signalled.
  void OnOK();
  // The operator cancelled: the playlist stops.
  void OnCancel();
  // WM_CLOSE (the window closes the wait): ends without stopping the playlist.
  void OnClose();
  void OnDestroy();
  const std::string& GetWaitText() { return m_wait.GetWaitText(); }
  CPlayListWaitParams& GetWait() { return m_wait; }
  bool HasEnded() const { return m_ended; }
  int Result() const { return m_result; }

private:
  bool TargetReached() const;
  void End(int result);

  CPlayListWaitParams& m_wait;
  IPlayListWaitOwner& m_owner;
  View* m_view = nullptr;
  std::mutex m_closeLock;
  std::function<void()> m_closeRequest;
  UINT m_timer = 0;
  PlayListTimeCode m_startedAt;  // the window's timecode when a timecode wait began
  bool m_ended = false;
  int m_result = kClosed;
};

class CPlayListWaits {
public:
  explicit CPlayListWaits(IPlayListWaitOwner& owner) : m_owner(owner) {}
  ~CPlayListWaits();

  // Runs the dialog modally and answers its result (a test's script); without one the program's view
  // runs it (IPlayListHost::RunWaitDialog).
  std::function<int(CPlayListWaitDialog&)> runDialog;

  // 0x7EC: keep the wait for later (wParam 1) or show it now.
  LRESULT OnShowWait(bool keep, std::unique_ptr<CPlayListWaitParams> wait);
  // Posts 0x7EC (0, 0) to the window: the kept wait is shown now.
  void PostShowWait();
  // Closes the open dialog or drops the held-back wait; false with neither. Any thread.
  bool CloseWait();
  // A space to the open dialog (the document's "Continue"); 0 without one.
  LRESULT ContinueWait();
  // The main frame waits for the current wait (bit 0: open its dialog; bit 1: 16 ms slices, pumping);
  // true when the wait's event ended it, false when Stop did or there is none.
  static constexpr int32_t kWaitOpenDialog = 1, kWaitPumping = 2;
  bool WaitForCurrentWait(int32_t flags);
  // Stop: the open dialog closes and the current wait goes.
  void StopWaits();
  // The open dialog's wait text; empty without one.
  std::string WaitText();
  // A GPI input the GPI manager offers its listener: true (the input is taken) when it ends the current
  // GPI wait, whose event is then signalled.
  bool OnGpiInput(int32_t number);
  bool HasOpenDialog() const;
  bool HasCurrentWait() const;
  // The current wait's kind; 0 without one.
  int32_t CurrentWaitKind() const;

  // ---- what the canvas waits on ----
  HANDLE WaitEvent() const;  // the current wait's event; INVALID_HANDLE_VALUE without one
  HANDLE StopHandle() const { return m_owner.GetStopEvent(); }

private:
  static bool IsGpiWait(const CPlayListWaitParams* wait);

  IPlayListWaitOwner& m_owner;
  mutable std::mutex m_lock;
  std::unique_ptr<CPlayListWaitParams> m_current;
  CPlayListWaitDialog* m_dialog = nullptr;
};

}  // namespace kesto
