// The field playback of a Sabr or Tarq board: the field thread takes each rendered frame of the
// channel's frame source, splits it into its two video fields, writes them into the two locked field
// buffers the board reads and paces itself by the field event the board library sets once a field.
// The thread is made once, parked between runs and woken by StartPlay; it allocates nothing per frame.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>

#include "boards/zirn/ZirnInterface.h"
#include "boards/zirn/ZirnLibrary.h"
#include "platform/Logger.h"
#include "platform/Worker.h"
#include "playout/ChannelHooks.h"
#include "playout/MemorySrc.h"

namespace kesto {
namespace {

constexpr int kFrameWidth = 720;
constexpr int kFieldLinesPal = 288;
constexpr int kFieldLinesNtsc = 243;
constexpr int kLinesPal = 576;
constexpr int kLinesNtsc = 486;
constexpr DWORD kFieldThreadStopMs = 2000;
constexpr int kHighestReadBoard = 4;
// The end labels stand in for a frame number in the log lines of the last waits; they do not
// affect the timing.
constexpr int kEndLabelPal = -625;
constexpr long kEndLabelNtsc = -99999999;

bool Logging() { return ChannelServices::IsLogging(); }

// The field buffers are board memory, which the board reads out while the next field goes in: each
// word is written whole, never torn and never a data race with the board's read.
void CopyRowToBoard(uint32_t* into, const uint32_t* from) {
  for (int x = 0; x < kFrameWidth; ++x) std::atomic_ref<uint32_t>(into[x]).store(from[x], std::memory_order_relaxed);
}

}  // namespace

void SplitZirnFrame(const uint32_t* frame, int lines, bool pal, uint32_t* const fields[2], int fieldLines, bool first,
                    bool second) {
  if (first) {
    uint32_t* into = fields[pal ? 1 : 0];
    for (int line = 1, r = 0; line < lines && r < fieldLines; line += 2, ++r)
      CopyRowToBoard(into + size_t(r) * kFrameWidth, frame + size_t(line) * kFrameWidth);
  }
  if (second) {
    uint32_t* into = fields[pal ? 0 : 1];
    for (int line = pal ? 0 : 2, r = 0; line < lines && r < fieldLines; line += 2, ++r)
      CopyRowToBoard(into + size_t(r) * kFrameWidth, frame + size_t(line) * kFrameWidth);
  }
}

// The field thread reads both values once as a run wakes, so they have to be set before StartPlay;
// a change during a run counts from the next one.
void CZirnInterface::SetFrameSource(CMemorySrc* source, bool playMode) {
  m_source.store(source);
  m_playMode.store(playMode);
}

void CZirnInterface::AddPause(const PAUSETABLE& entry) {
  std::lock_guard guard(m_pauseLock);
  m_fieldPauses.push_back(entry);
}

void CZirnInterface::ClearPauses() {
  std::lock_guard guard(m_pauseLock);
  m_fieldPauses.clear();
}

size_t CZirnInterface::PauseCount() const {
  std::lock_guard guard(m_pauseLock);
  return m_fieldPauses.size();
}

const PAUSETABLE* CZirnInterface::HeadPause() {
  std::lock_guard guard(m_pauseLock);
  return m_fieldPauses.empty() ? nullptr : &m_fieldPauses.front();
}

// Matches by address, not by content, so of two pauses set on the same frame only the one that was
// carried out goes.
void CZirnInterface::DropPause(const PAUSETABLE* entry) {
  std::lock_guard guard(m_pauseLock);
  m_fieldPauses.remove_if([entry](const PAUSETABLE& p) { return &p == entry; });
}

bool CZirnInterface::EnsureFieldThread() {
  if (m_fieldThread) return true;
  if (!m_runEvent) m_runEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  auto thread = std::make_unique<Worker>([this](HANDLE stop) { return FieldThreadProc(stop); },
                                         THREAD_PRIORITY_TIME_CRITICAL);
  if (!thread->Thread() || !m_runEvent) return false;
  // The thread parks on its run event at once: a start only has to set it.
  thread->Resume();
  // Kept only once both thread and run event exist; after a failure the member stays empty and the
  // next call tries again.
  m_fieldThread = std::move(thread);
  return true;
}

DWORD CZirnInterface::FieldThreadProc(HANDLE stopEvent) {
  const HANDLE waits[] = {stopEvent, m_runEvent};
  for (;;) {
    // With both events signalled the lower index is reported, so a stop wins over a pending run.
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
    if (m_stopRequest.load() && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0) return 0;
    // Clears a completion signal left by an earlier run or a refused start, which would otherwise
    // release a waiter before this run has ended.
    ResetEvent(m_playComplete);
    int count = 0;
    PlayFields(m_source.load(), count, m_playMode.load());
    SetEvent(m_playComplete);
  }
}

bool CZirnInterface::AllocateFields() {
  if (m_fieldCount.load() == kZirnFieldCount) return true;
  // A different count means buffers of another layout, which must go before new ones are taken.
  if (m_fieldCount.load() > 0) ReleaseFieldPlayback();
  if (!IsZirnLibraryLoaded() || !Zirn().DVideoFieldAlloc) return false;
  const bool pal = m_pal.load();
  uintptr_t first = 0, second = 0;
  if (Zirn().DVideoFieldAlloc(kZirnFieldCount, &first, &second, pal ? 1 : 0) == 0) return false;
  m_fields[0] = first;
  m_fields[1] = second;
  // The field buffers are board memory: their host addresses are taken once, here.
  for (int i = 0; i < kZirnFieldCount; ++i)
    m_fieldMemory[i] = static_cast<uint32_t*>(Zirn().DTranslateMemPtr ? Zirn().DTranslateMemPtr(m_board, m_fields[i]) : nullptr);
  m_fieldLines = pal ? kFieldLinesPal : kFieldLinesNtsc;
  if (!m_fieldMemory[0] || !m_fieldMemory[1]) {
    Zirn().DVideoFieldFree(kZirnFieldCount, m_fields);
    m_fields[0] = m_fields[1] = 0;
    m_fieldMemory[0] = m_fieldMemory[1] = nullptr;
    return false;
  }
  if (!m_fieldEvent) m_fieldEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // The event and its registration outlive the buffers: a release and new allocation, as after a
  // change of standard, goes on using the same pair.
  if (m_registration == 0) {
    char name[48];
    std::snprintf(name, sizeof name, "ZirnFieldEvent%d", m_board);
    Zirn().DRegisterZIRNEvent(m_board, name, m_fieldEvent, &m_registration);
  }
  if (!EnsureFieldThread()) return false;
  // Set last, because a nonzero count tells StartPlay that buffers, event and thread are ready.
  m_fieldCount.store(kZirnFieldCount);
  return true;
}

// Locking twice or unlocking twice is harmless to the state: m_locked makes the second call return
// true at once. PlayFields unlocks at the end of a run and ReleaseFieldPlayback may do so again.
bool CZirnInterface::LockFields(bool lock) {
  const int number = ChannelNumber();
  if (lock) {
    if (m_locked.load()) return true;
    if (Logging()) ChannelServices::Log("ZIRNCmd", LOG_LEVEL_ERROR, "FB%d locking ZIRN memory", number);
    if (!IsZirnLibraryLoaded()) return false;
    int ok;
    {
      std::lock_guard guard(ZirnBoardLock());
      ok = Zirn().DLockAndLoadFieldMemory(m_board, kZirnFieldCount, m_fields, m_pal.load() ? 1 : 0, &m_control,
                                          &m_lockHandle);
    }
    if (ok != 0) {
      if (m_control) *m_control = 0xFFFFFFFFu;
      m_locked.store(true);
      return true;
    }
    // A failed lock gives the buffers up as well; with the count back at zero the next StartPlay
    // allocates afresh.
    m_control = nullptr;
    m_lockHandle = 0;
    Zirn().DVideoFieldFree(kZirnFieldCount, m_fields);
    m_fields[0] = m_fields[1] = 0;
    m_fieldMemory[0] = m_fieldMemory[1] = nullptr;
    m_fieldCount.store(0);
    return false;
  }
  if (!m_locked.load()) return true;
  if (Logging()) ChannelServices::Log("ZIRNCmd", LOG_LEVEL_ERROR, "FB%d unlocking ZIRN memory", number);
  if (IsZirnLibraryLoaded()) {
    std::lock_guard guard(ZirnBoardLock());
    // The board number travels in the upper 16 bits and the standard in bit 0: board 2 in PAL
    // gives 0x20001.
    Zirn().DUnLockFieldMemory(m_fieldCount.load(), m_fields, (m_board << 16) | (m_pal.load() ? 1 : 0), &m_lockHandle);
  }
  // The lock handle is the library's own; nothing of ours is closed with it.
  m_lockHandle = 0;
  m_control = nullptr;
  m_locked.store(false);
  return true;
}

bool CZirnInterface::ReleaseFieldPlayback() {
  if (m_animationRunning.load()) Break();
  // The thread is stopped and joined before the memory it writes goes.
  m_stopRequest.store(true);
  if (m_fieldThread) {
    if (!m_fieldThread->Stop(kFieldThreadStopMs) && Logging())
      ChannelServices::Log("ZIRNCmd", LOG_LEVEL_ERROR, "FB%d field thread did not stop", ChannelNumber());
    m_fieldThread.reset();
  }
  if (m_fields[0] != 0 && m_fields[1] != 0 && IsZirnLibraryLoaded()) {
    // The unlock comes before the free and before the count is zeroed, since the library is handed
    // that count in both calls.
    LockFields(false);
    Zirn().DVideoFieldFree(m_fieldCount.load(), m_fields);
  }
  m_fieldCount.store(0);
  m_fields[0] = m_fields[1] = 0;
  m_fieldMemory[0] = m_fieldMemory[1] = nullptr;
  m_lockHandle = 0;
  return true;
}

// Readies thread and buffers, locks the memory, then starts two parties: the board by command and
// the field thread by its run event. With waitForCue the thread goes first and the board starts
// once a first frame lies in the buffers; without it the board goes first. The answer tells
// whether the board's animation was marked as running.
bool CZirnInterface::StartPlay(int frames, bool waitForCue) {
  if (!EnsureFieldThread()) return false;
  if (m_fieldCount.load() == 0 && !AllocateFields()) return false;
  m_stopRequest.store(false);
  m_frameLimit.store(frames == -1 ? kZirnNoFrameLimit : frames);
  if (m_board >= 0 && m_board <= kHighestReadBoard) {
    bool busy = false;
    // A status that cannot be read does not stop the start; only a board that reports busy does.
    if (IsBoardBusy(busy) && busy) {
      // Whoever waits for the end of the run is released.
      SetEvent(m_playComplete);
      if (Logging()) ChannelServices::Log("ZIRNCmd", LOG_LEVEL_ERROR, "FB%d StartPlay failed", ChannelNumber());
      return false;
    }
  }
  const bool bgra = m_owner && m_owner->GetReadbackPixelFormat() == kPixelFormatBGRA;
  char command[64];
  // The board counts fields, not frames: 25 frames ask for 50, while -1 is passed on unchanged.
  // The letter B before the buffer count marks BGRA pixels.
  std::snprintf(command, sizeof command, bgra ? "\\BA\\B%d\\%d\\\\" : "\\BA\\%d\\%d\\\\", m_fieldCount.load(),
                frames == -1 ? -1 : frames * 2);
  if (!LockFields(true)) return false;
  // Repeated here because LockFields returns early, without touching the control word, when the
  // memory was already locked.
  if (m_control) *m_control = 0xFFFFFFFFu;
  // Until the start command is out and marked, a run that ends meanwhile waits before it breaks the
  // board animation (see PlayFields).
  std::unique_lock starting(m_startLock);
  if (waitForCue) {
    // The reset drops a cue signal from an earlier run. The wait has no time limit and holds
    // m_startLock, so PlayFields must signal the cue on every way out before it takes that lock,
    // or both threads would wait for each other.
    ResetEvent(m_cueComplete);
    SetEvent(m_runEvent);
    WaitForSingleObject(m_cueComplete, INFINITE);
  }
  // The mark follows the command, because SendCommand refuses to send while an animation is marked
  // as running.
  if (SendCommand(command)) m_animationRunning.store(true);
  if (!waitForCue) SetEvent(m_runEvent);
  // Read while the lock is still held: afterwards a short run may already have broken the
  // animation and cleared the mark.
  const bool started = m_animationRunning.load();
  starting.unlock();
  if (Logging())
    ChannelServices::Log("ZIRNCmd", started ? LOG_LEVEL_ROUTINE : LOG_LEVEL_ERROR, "FB%d StartPlay %s",
                         ChannelNumber(), started ? "succeeded" : "failed");
  return started;
}

// Waits for the next field event, whichever field it belongs to; label and parity only reach the
// log. The event resets itself, so one call uses up one signal, and a field that came before the
// call is answered at once. PlayFields goes on after a timeout.
bool CZirnInterface::WaitForSync(long label, bool odd, DWORD timeoutMs) {
  const bool arrived = m_fieldEvent && WaitForSingleObject(m_fieldEvent, timeoutMs) == WAIT_OBJECT_0;
  if (Logging())
    ChannelServices::Log("ZIRNCmd", arrived ? LOG_LEVEL_ROUTINE : LOG_LEVEL_ERROR, "FB%d WaitForSync (%ld, %s) %s",
                         ChannelNumber(), label, odd ? "Odd" : "Even", arrived ? "succeeded" : "TIMED OUT");
  return arrived;
}

void CZirnInterface::CopyFields(const uint32_t* frame, bool first, bool second) {
  uint32_t* const fields[2] = {m_fieldMemory[0], m_fieldMemory[1]};
  if (!fields[0] || !fields[1]) return;
  const bool pal = m_pal.load();
  SplitZirnFrame(frame, pal ? kLinesPal : kLinesNtsc, pal, fields, m_fieldLines, first, second);
}

// One run on the field thread: each pass handles a pause, holds during an abort, or takes one
// frame and writes its two halves on successive field events. It ends at the frame limit or a stop
// request, then breaks the board animation and unlocks the memory. The result tells whether a
// frame was counted.
bool CZirnInterface::PlayFields(CMemorySrc* source, int& count, bool mode) {
  count = 0;
  if (!m_owner || !source) {
    LockFields(false);
    SetEvent(m_cueComplete);
    return false;
  }
  const int number = ChannelNumber();
  bool first = true;
  bool hold = false;
  bool cueSignalled = false;
  int countdown = -1;
  const PAUSETABLE* entry = nullptr;
  std::unique_ptr<CCaptureFrameItem> item;
  auto signalCue = [&] {
    if (!cueSignalled) SetEvent(m_cueComplete);
    cueSignalled = true;
  };
  // Two field waits make one frame time, so a held loop looks for a resume or a stop once a frame
  // instead of spinning.
  auto holdStep = [&](long label) {
    WaitForSync(label, false, kZirnFieldWaitMs);
    WaitForSync(label, true, kZirnFieldWaitMs);
  };
  try {
    while (!m_stopRequest.load() && count < m_frameLimit.load()) {
      const int c = source->GetLastFrame();
      bool askPause = false;
      // In play mode the pause table is ignored altogether.
      if (!mode) {
        if (!entry) entry = HeadPause();
        if (entry && entry->frame == c) {
          if (entry->typeOn) {
            // A soft type-on text goes on typing for a few frames before the output holds.
            if (countdown == -1) {
              // The countdown is -1 while idle. Started at 3, say, passes on this frame number
              // would see 3, 2, 1 and 0, and the fourth would ask for the pause.
              countdown = kZirnSoftTypeOnFrames;
            } else if (countdown > 0) {
              --countdown;
            }
            askPause = countdown == 0;
          } else {
            askPause = countdown == -1 || countdown == 0;
          }
        }
      }
      if (askPause) {
        if (m_owner->ResumePause(entry)) {
          // A pause resumed on the last frame ends the run: with a limit of 100 and 99 frames
          // counted nothing more is taken, and the entry stays in the table.
          if (count + 1 == m_frameLimit.load()) break;
          DropPause(entry);
          entry = nullptr;
          countdown = -1;
        } else {
          if (entry->typeOn) countdown = 0;
          holdStep(hold ? -c : c);
          if (count == 0 && !cueSignalled) signalCue();
          continue;
        }
      }
      // An abort does not leave the loop; it holds without taking frames until the abort is lifted
      // or a stop is requested.
      if (m_owner->IsAborted()) {
        hold = true;
        holdStep(-c);
        // A start still waiting for its first frame is released: it will not come.
        if (count == 0 && !cueSignalled) signalCue();
        continue;
      }
      WaitForSync(c, false, kZirnFieldWaitMs);
      hold = false;
      item = source->TakeFrame(true);
      // A source with no frame costs another field wait and is not counted, so the run does not
      // get shorter.
      if (!item) {
        WaitForSync(-1, true, kZirnFieldWaitMs);
        continue;
      }
      CopyFields(item->pixels.data(), true, false);
      if (Logging()) ChannelServices::Log("ZIRNCmd", LOG_LEVEL_ROUTINE, "FB%d Deinterlaced (%d, Even)", number, item->frame);
      // The first frame is written whole without a second wait, so a start waiting for the cue
      // finds both fields filled.
      if (!first) WaitForSync(item->frame, true, kZirnFieldWaitMs);
      CopyFields(item->pixels.data(), false, true);
      if (Logging()) ChannelServices::Log("ZIRNCmd", LOG_LEVEL_ROUTINE, "FB%d Deinterlaced (%d, Odd)", number, item->frame);
      if (first) {
        signalCue();
        first = false;
      }
      source->ReturnFrame(std::move(item));
      // Frames shown while a type-on countdown is above zero do not count towards the limit.
      if (countdown <= 0) ++count;
    }
  } catch (...) {
    if (item) source->ReturnFrame(std::move(item));
    // The cue goes out before m_startLock is taken, since a waiting StartPlay holds that lock.
    signalCue();
    { std::lock_guard started(m_startLock); }
    if (count > 0 || m_animationRunning.load()) {
      Break();
      Break();
      WaitReady(kZirnAnimationReadyReads);
    }
    LockFields(false);
    m_owner->SetAbort(true);
    m_owner->PostStatusText("PLAY ABORTED - CRITICAL ERROR!");
    return count > 0;
  }
  signalCue();
  // A start that is still sending its command finishes first, so its animation mark is broken here.
  { std::lock_guard started(m_startLock); }
  if (m_pal.load()) {
    WaitForSync(kEndLabelPal, false, kZirnFieldWaitMs);
  } else if (m_animationRunning.load()) {
    WaitForSync(kEndLabelNtsc, false, kZirnFieldWaitMs);
    WaitForSync(kEndLabelNtsc, true, kZirnFieldWaitMs);
  }
  // Break clears the mark, so one pass normally does; if the start command failed there is nothing
  // to break. The memory is unlocked only after this, when the board has been told to stop reading
  // it.
  while (m_animationRunning.load()) {
    Break();
    Break();
    WaitReady(kZirnAnimationReadyReads);
  }
  LockFields(false);
  return count > 0;
}

// Brings the board back to taking commands after a transfer. The breaks also clear the animation
// mark, without which SendCommand would refuse both commands. The answer reflects only the last
// ready wait, not whether the commands were sent.
bool CZirnInterface::ResetTransfer() {
  constexpr DWORD kBreakSettleMs = 50;
  constexpr DWORD kStatePollMs = 30;
  constexpr int kStatePolls = 17;
  constexpr int kCommandReadyReads = 10;
  Break();
  Break();
  Sleep(kBreakSettleMs);
  WaitReady(kZirnTransferReadyReads);
  // The board's own player reports 1 while it still winds down.
  for (int i = 0; i < kStatePolls && IsZirnLibraryLoaded(); ++i) {
    uintptr_t state = 0;
    {
      std::lock_guard guard(ZirnBoardLock());
      Zirn().DGetZIRNBufPtr(m_board, &state, kZirnBufTransferState);
    }
    if (state != 1) break;
    Sleep(kStatePollMs);
  }
  SendCommand("\\VM\\B\\F\\1\\\\");
  WaitReady(kCommandReadyReads);
  SendCommand("\\UA\\0\\\\");
  const bool ready = WaitReady(kCommandReadyReads);
  m_transfer.store(false);
  return ready;
}

}  // namespace kesto
