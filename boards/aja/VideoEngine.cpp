/*
 * Carries frames from a ring of host buffers to the attached sinks on a worker thread. A producer
 * fills a slot of VEMemorySrc and marks it ready; the sequencer's PushFrame asks the source for
 * the next slot, points its one VEFrameBuffer at it without copying, and hands that to each sink.
 * A slot goes back to the producer when the following frame is taken or the source ends. The
 * sequencer expects Prepare, Preload, Start and Stop in that order, and its worker makes a single
 * run. Debug text and timings go through one hook or the log.
 */
#include "boards/aja/VideoEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/Logger.h"
#include "platform/Worker.h"
#include "playout/ChannelHooks.h"
#include "playout/FrameBuffer.h"

namespace kesto {
namespace {

// Yields before a consumer or producer wait goes to sleep on its condition variable.
constexpr int kVESpins = 64;

std::mutex& VEDebugLock() {
  static std::mutex lock;
  return lock;
}

std::function<void(const std::string&)>& VEDebugHookRef() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// std::aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up.
// Returns null for zero bytes or when memory runs out; the caller releases the block with
// std::free.
uint8_t* VEAllocatePages(size_t bytes) {
  const size_t rounded = (bytes + VEFrameBuffer::kPageSize - 1) / VEFrameBuffer::kPageSize * VEFrameBuffer::kPageSize;
  if (rounded == 0) return nullptr;
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(VEFrameBuffer::kPageSize, rounded));
  if (p) std::memset(p, 0, rounded);
  return p;
}

}  // namespace

// An unknown kind gives 0 x 0, so an owned VEFrameBuffer of that kind gets no memory. Either
// pointer may be null.
void VEKindRaster(int32_t kind, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  switch (kind) {
    case 0: w = 1920; h = 1080; break;
    case 1: w = 1280; h = 720; break;
    case 2: w = 720; h = 486; break;
    case 3: w = 720; h = 576; break;
    default: break;
  }
  if (width) *width = w;
  if (height) *height = h;
}

void VEDebugOutput(const std::string& text) {
  {
    std::lock_guard guard(VEDebugLock());
    if (VEDebugHookRef()) {
      // The hook runs with the lock held, so it must not call VEDebugOutput or SetVEDebugHook
      // itself: the mutex is not recursive.
      VEDebugHookRef()(text);
      return;
    }
  }
  if (ChannelServices::IsLogging()) ChannelServices::Log("AJA", LOG_LEVEL_ROUTINE, "%s", text.c_str());
}

// An empty function takes the hook away and sends the text to the log again.
void SetVEDebugHook(std::function<void(const std::string&)> hook) {
  std::lock_guard guard(VEDebugLock());
  VEDebugHookRef() = std::move(hook);
}

// ---- ActiveObjectBase ----

ActiveObjectBase::ActiveObjectBase() : m_resume(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

ActiveObjectBase::~ActiveObjectBase() {
  if (m_worker && !m_worker->Ended()) {
    // The owner stops the worker first; one that still runs now is left, never killed.
    VEDebugOutput("ActiveObjectBase: worker still running at destruction, left running\n");
    AbandonWorker();
  }
  m_worker.reset();
  CloseHandle(m_resume);
}

// The thread calls OnThreadStart at once, then sleeps until ResumeWorker or a stop. Run and
// OnThreadExit follow in both cases, so Run has to test for a stop itself. A second call does
// nothing while a worker object exists.
void ActiveObjectBase::StartThread() {
  if (m_worker) return;
  m_worker = std::make_unique<Worker>([this](HANDLE stop) -> DWORD {
    OnThreadStart();
    const HANDLE waits[2] = {m_resume, stop};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    Run();
    OnThreadExit();
    return 0;
  });
  m_worker->Resume();
}

void ActiveObjectBase::ResumeWorker() {
  // Lets the worker go once; later calls, such as the one from Stop after a Start, change nothing.
  if (m_resumed.exchange(true)) return;
  SetEvent(m_resume);
}

HANDLE ActiveObjectBase::GetThreadHandle() const { return m_worker ? m_worker->Thread() : nullptr; }

bool ActiveObjectBase::SetPriority(int priority) {
  return m_worker && SetThreadPriority(m_worker->Thread(), priority) != FALSE;
}

// Also true after AbandonWorker, which leaves no worker object here even though the thread may
// still run.
bool ActiveObjectBase::HasEnded() const { return !m_worker || m_worker->Ended(); }

bool ActiveObjectBase::JoinWorker(DWORD limitMs) {
  if (!m_worker) return true;
  return m_worker->Stop(limitMs);
}

void ActiveObjectBase::AbandonWorker() {
  // Releasing the worker object leaks it on purpose: its destructor would wait for the thread again.
  (void)m_worker.release();
}

// ---- Subject and Observer ----

Observer::~Observer() {
  if (Subject* subject = m_subject.load()) subject->Detach(this);
}

Subject::~Subject() {
  std::vector<Observer*> observers;
  {
    std::lock_guard guard(m_lock);
    observers.swap(m_observers);
  }
  // Called outside the lock, on a list already emptied, so an observer may come back into Detach
  // without a deadlock.
  for (Observer* observer : observers) observer->SubjectGone();
}

// Doesn't look for duplicates: an observer attached twice gets each frame twice, and one Detach
// removes both entries.
void Subject::Attach(Observer* observer) {
  if (!observer) return;
  std::lock_guard guard(m_lock);
  m_observers.push_back(observer);
  observer->m_subject.store(this);
}

void Subject::Detach(Observer* observer) {
  std::lock_guard guard(m_lock);
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

// Returns a copy so that callers can loop without holding the lock. The pointers are not owned, so
// an observer must outlive a loop that is using it.
std::vector<Observer*> Subject::Observers() const {
  std::lock_guard guard(m_lock);
  return m_observers;
}

int Subject::ObserverCount() const {
  std::lock_guard guard(m_lock);
  return int(m_observers.size());
}

// ---- VEFrameBuffer ----

VEFrameBuffer::VEFrameBuffer(int32_t pixelFormat, int32_t kind, bool owned)
    : m_kind(kind), m_pixelFormat(pixelFormat), m_owned(owned) {
  VEKindRaster(kind, &m_width, &m_height);
  // Four bytes a pixel: kind 2 gives 720 x 486 x 4 = 1,399,680.
  m_size = uint32_t(m_width) * uint32_t(m_height) * 4u;
  m_allocationSize = (m_size + kPageSize - 1) / kPageSize * kPageSize;
  // Without ownership the data comes from SetData, as FillFrame does with a ring slot, and the
  // destructor leaves it alone.
  if (m_owned) m_data = VEAllocatePages(m_size);
}

VEFrameBuffer::~VEFrameBuffer() {
  if (m_owned) std::free(m_data);
}

// ---- VEMemorySrc ----

void VEMemorySrc::AlignedFree::operator()(uint8_t* p) const { std::free(p); }

VEMemorySrc::VEMemorySrc(int32_t kind, CFrameBuffer* channel, bool quiet) : m_channel(channel), m_quiet(quiet), m_kind(kind) {
  if (kind == 1) {
    m_width = 1280;
    m_height = 720;
  }
  for (int32_t i = 0; i < kMaxSlots; ++i) {
    m_ready[i].store(0);
    m_frameNumbers[i].store(-1);
  }
}

VEMemorySrc::~VEMemorySrc() { FreeSlots(); }

void VEMemorySrc::FreeSlots() {
  m_slots.clear();
  m_held.clear();
}

// Zero or negative arguments keep the present values, and the slot count is capped at kMaxSlots.
// The old buffers are freed first, so pointers to them end here. If one allocation fails the ring
// is left empty, and FillFrame then answers that the source has ended.
bool VEMemorySrc::Allocate(int32_t slots, int32_t width, int32_t height) {
  if (slots > 0) m_slotCount = std::min(slots, kMaxSlots);
  if (width > 0) m_width = width;
  if (height > 0) m_height = height;
  FreeSlots();
  const size_t bytes = size_t(m_width) * size_t(m_height) * 4;
  for (int32_t i = 0; i < m_slotCount; ++i) {
    uint8_t* buffer = VEAllocatePages(bytes);
    if (!buffer) {
      FreeSlots();
      return false;
    }
    m_slots.emplace_back(buffer);
  }
  m_held.assign(m_slots.size(), CFrameReadback::Held{});
  for (int32_t i = 0; i < kMaxSlots; ++i) m_ready[i].store(0);
  m_lastSlot.store(-1);
  m_pixelFormat = kVEPixelFormatBGRA;
  m_position.store(0);
  return true;
}

// Maps a running index onto the ring, negative ones too: with 4 slots, 5 gives 1 and -1 gives (-1
// + 4) % 4 = 3. The minimum of 1 prevents a division by zero.
int32_t VEMemorySrc::SlotOf(int32_t index) const {
  const int32_t n = std::max(1, m_slotCount);
  return ((index % n) + n) % n;
}

bool VEMemorySrc::IsSlotReady(int32_t index) const { return m_ready[SlotOf(index)].load() != 0; }

uint8_t* VEMemorySrc::GetSlotBuffer(int32_t index, bool onlyIfFree, int32_t frameNumber, bool keepHeld) {
  const int32_t slot = SlotOf(index);
  if (slot >= int32_t(m_slots.size())) return nullptr;
  if (onlyIfFree && m_ready[slot].load() != 0) return nullptr;
  // Numbers are filed by index modulo kMaxSlots, not by slot, so readers must use the same
  // formula, as FillFrame and GetSlotFrameNumber do.
  m_frameNumbers[uint32_t(index) % kMaxSlots].store(frameNumber);
  if (!keepHeld) m_held[size_t(slot)] = CFrameReadback::Held{};
  return m_slots[size_t(slot)].get();
}

CFrameReadback::Held* VEMemorySrc::HeldBy(int32_t index) {
  const int32_t slot = SlotOf(index);
  return slot < int32_t(m_held.size()) ? &m_held[size_t(slot)] : nullptr;
}

// Yields for the first kVESpins tries, then sleeps in steps of pollMs. The sleep is timed because
// aborted() has no way to signal the condition variable. A free slot is returned even if aborted()
// is already true; null means an abort or a slot that was not allocated.
uint8_t* VEMemorySrc::WaitSlotBuffer(int32_t index, int32_t frameNumber, const std::function<bool()>& aborted,
                                     DWORD pollMs, bool keepHeld) {
  for (int spin = 0;; ++spin) {
    if (uint8_t* buffer = GetSlotBuffer(index, true, frameNumber, keepHeld)) return buffer;
    if (SlotOf(index) >= int32_t(m_slots.size()) || (aborted && aborted())) return nullptr;
    if (spin < kVESpins) {
      std::this_thread::yield();
      continue;
    }
    std::unique_lock guard(m_waitLock);
    m_slotFreed.wait_for(guard, std::chrono::milliseconds(pollMs),
                         [&] { return m_ready[SlotOf(index)].load() == 0; });
  }
}

// Returns false if the slot was already marked.
bool VEMemorySrc::MarkSlotReady(int32_t index) {
  const int32_t slot = SlotOf(index);
  const bool was = m_ready[slot].exchange(1) != 0;
  {
    // Taking the lock between the store and the notify closes a gap: a consumer that has just
    // found the slot not ready is asleep by the time the notify comes. Without it the wakeup could
    // be missed, and FillFrame waits with no time limit.
    std::lock_guard guard(m_waitLock);
  }
  m_readyChanged.notify_all();
  return !was;
}

// A negative index asks for the number of the frame FillFrame delivered last.
int32_t VEMemorySrc::GetSlotFrameNumber(int32_t index) const {
  if (index < 0) return m_currentNumber.load();
  return m_frameNumbers[uint32_t(index) % kMaxSlots].load();
}

void VEMemorySrc::ClearMark(int32_t slot) {
  if (slot < 0 || slot >= kMaxSlots) return;
  m_ready[slot].exchange(0);
  {
    std::lock_guard guard(m_waitLock);
  }
  m_slotFreed.notify_all();
}

// Frees the slots' marks and lifts an interrupt, but leaves the buffers, the position and the end
// index as they are.
void VEMemorySrc::ResetSlots() {
  m_lastSlot.store(-1);
  for (int32_t i = 0; i < kMaxSlots; ++i) m_ready[i].store(0);
  m_interrupted.store(false);
  {
    std::lock_guard guard(m_waitLock);
  }
  m_slotFreed.notify_all();
}

// Wakes nobody, so set the position before a consumer is waiting in FillFrame.
void VEMemorySrc::SetPosition(int32_t index) {
  m_start.store(index);
  m_position.store(index);
}

// The end index is exclusive: from position 0 with end 3, frames 0, 1 and 2 play. Moving the end
// to the current position releases a consumer waiting for a frame that won't come.
void VEMemorySrc::SetEndFrame(int32_t index) {
  {
    std::lock_guard guard(m_waitLock);
    m_end.store(index);
  }
  m_readyChanged.notify_all();
}

void VEMemorySrc::Interrupt() {
  {
    std::lock_guard guard(m_waitLock);
    m_interrupted.store(true);
  }
  m_readyChanged.notify_all();
}

// Goes back to index 0, not to the start stored by SetPosition. Prepare resets its source, so a
// position set before that is replaced.
bool VEMemorySrc::Reset() {
  m_position.store(0);
  m_interrupted.store(false);
  return true;
}

bool VEMemorySrc::PrepareForPreload() {
  if (m_channel) m_channel->ReportStreamError(0);
  return true;
}

int32_t VEMemorySrc::FillFrame(VEFrameBuffer* frame) {
  // Every ending gives back the slot of the last delivered frame, which no later frame will
  // release.
  const auto ended = [this] {
    const int32_t last = m_lastSlot.exchange(-1);
    if (last >= 0) ClearMark(last);
    return int32_t(kVEEnded);
  };
  if (!frame || m_slots.empty() || m_position.load() >= m_end.load()) return ended();
  const int32_t position = m_position.load();
  const int32_t slot = SlotOf(position);
  const auto waitOver = [&] {
    return m_ready[slot].load() != 0 || m_position.load() >= m_end.load() || m_interrupted.load();
  };
  for (int spin = 0; spin < kVESpins && !waitOver(); ++spin) std::this_thread::yield();
  // The sleep has no timeout and relies on MarkSlotReady, SetEndFrame or Interrupt to end it.
  if (!waitOver()) {
    std::unique_lock guard(m_waitLock);
    m_readyChanged.wait(guard, waitOver);
  }
  // The producer moved the end index to the position, or a stop ended the wait.
  if (m_position.load() >= m_end.load() || m_ready[slot].load() == 0) return ended();
  frame->SetData(m_slots[size_t(slot)].get());
  m_currentNumber.store(m_frameNumbers[uint32_t(position) % kMaxSlots].load());
  if (!m_quiet) {
    char line[48];
    std::snprintf(line, sizeof line, "Fill called on Frame %d\n", m_currentNumber.load());
    VEDebugOutput(line);
  }
  // The sinks may read the previous slot until this call, so it is freed only now: with 4 slots,
  // taking position 5 (slot 1) frees slot 0.
  const int32_t previous = m_lastSlot.exchange(slot);
  if (previous >= 0 && previous != slot) ClearMark(previous);
  const int32_t next = position + 1;
  m_position.store(next);
  return next == m_end.load() ? kVELastFrame : kVEFrame;
}

// ---- VEFrameBufferSequencer ----

VEFrameBufferSequencer::VEFrameBufferSequencer()
    : m_done(CreateEvent(nullptr, FALSE, FALSE, nullptr)), m_started(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
  // Started here and not in the base constructor, so that the worker finds this class's overrides.
  // Waiting for m_started keeps the kIdle set by OnThreadStart from overwriting a later kPrepared.
  StartThread();
  WaitForSingleObject(m_started, INFINITE);
}

VEFrameBufferSequencer::~VEFrameBufferSequencer() {
  // A worker that never ran is let go through its exit; one that runs is stopped (bounded).
  if (!HasEnded()) Stop();
  m_frame.reset();
  CloseHandle(m_done);
  CloseHandle(m_started);
}

void VEFrameBufferSequencer::AttachSink(VEFrameSink* sink) { Attach(sink); }

std::vector<VEFrameSink*> VEFrameBufferSequencer::Sinks() const {
  std::vector<VEFrameSink*> sinks;
  for (Observer* observer : Observers())
    if (auto* sink = dynamic_cast<VEFrameSink*>(observer)) sinks.push_back(sink);
  return sinks;
}

// Needs a source and at least one sink. It replaces the frame that PushFrame uses, so it must not
// be called during a run. The frame gets memory of its own only if the source supplies none.
bool VEFrameBufferSequencer::Prepare(int32_t kind) {
  const std::vector<VEFrameSink*> sinks = Sinks();
  if (!m_source || sinks.empty()) return false;
  m_frame.reset();
  m_source->Reset();
  m_frame = std::make_unique<VEFrameBuffer>(m_source->GetPixelFormat(), kind, !m_source->SuppliesMemory());
  for (VEFrameSink* sink : sinks) sink->Configure(m_frame.get());
  m_state.store(kPrepared);
  return true;
}

bool VEFrameBufferSequencer::Preload(bool flag) {
  m_preload = flag;
  if (m_state.load() != kPrepared) return false;
  m_source->PrepareForPreload();
  const std::vector<VEFrameSink*> sinks = Sinks();
  int32_t depth = 0;
  for (VEFrameSink* sink : sinks) depth = std::max(depth, sink->GetPrerollDepth());
  m_prerollDepth = depth;
  for (VEFrameSink* sink : sinks) sink->Preload(depth, flag);
  // Pushes on the caller's thread, as many frames as the deepest sink wants: depths 2 and 3 give 3
  // pushes. Each push may wait for a slot, so the producer must have filled them or be running
  // elsewhere. A source that ends early still counts as preloaded.
  for (int32_t i = 0; i < depth; ++i)
    if (!PushFrame()) break;
  m_state.store(kPreloaded);
  return true;
}

bool VEFrameBufferSequencer::Start(bool wait, DWORD milliseconds) {
  // The state is set before the worker is let go, since PushFrame drains only in kRunning. m_done
  // is reset first too, so the wait can't be met by an old signal. A wait that times out still
  // returns true.
  m_state.store(kRunning);
  ResetEvent(m_done);
  ResumeWorker();
  if (wait) WaitForSingleObject(m_done, milliseconds);
  return true;
}

bool VEFrameBufferSequencer::Stop() {
  // The stop request goes first, so that the worker sees it once Interrupt or ResumeWorker wakes
  // it. On a false return the thread is still using this object, its source and its sinks, which
  // must stay alive.
  RequestStop();
  if (m_state.load() == kStarting) m_state.store(kIdle);
  if (m_source) m_source->Interrupt();
  // A worker that has not run yet (prepared, preloaded or idle) goes through its exit at once.
  ResumeWorker();
  if (JoinWorker(kStopLimitMs)) {
    m_state.store(kIdle);
    SetEvent(m_done);
    return true;
  }
  VEDebugOutput("VEFrameBufferSequencer: the worker did not end within 10 s and is left running\n");
  AbandonWorker();
  return false;
}

void VEFrameBufferSequencer::OnThreadStart() {
  m_state.store(kIdle);
  SetEvent(m_started);
}

void VEFrameBufferSequencer::Run() {
  // Returning here skips Start on the source and sinks, yet OnThreadExit still calls Stop on them,
  // so their Stop must cope with never having been started.
  if (IsStopRequested() || !m_source || !m_frame) return;
  m_source->Start();
  for (VEFrameSink* sink : Sinks()) sink->Start();
  while (PushFrame())
    if (IsStopRequested()) break;
}

void VEFrameBufferSequencer::OnThreadExit() {
  if (m_source) m_source->Stop();
  for (VEFrameSink* sink : Sinks()) sink->Stop();
  SetEvent(m_done);
  m_state.store(kIdle);
}

bool VEFrameBufferSequencer::PushFrame() {
  if (!m_source || !m_frame) return false;
  const int32_t result = m_source->FillFrame(m_frame.get());
  const std::vector<VEFrameSink*> sinks = Sinks();
  if (result == kVEFrame || result == kVELastFrame) {
    m_frame->SetLastFrame(result == kVELastFrame);
    for (VEFrameSink* sink : sinks) sink->OnFrame(m_frame.get());
  } else {
    // Sinks get no frame at the end; the mark just lets the drain test below pass.
    m_frame->SetLastFrame(true);
  }
  // A stop does not wait for the board to drain; an end right after the last frame drains it once.
  // A last frame pushed by the preload, before the run, has not drained: the run's end drains it, or
  // the worker stops the board before the prerolled frame reaches air.
  const bool drainedAlready = result == kVEEnded && m_drained;
  const bool drains = m_frame->IsLastFrame() && m_state.load() == kRunning && !IsStopRequested() && !drainedAlready;
  // When the last of three frames is pushed in the run, it drains and sets m_drained; the next
  // push gets kVEEnded and skips a second drain. If the preload pushed it, m_drained is still
  // false and that kVEEnded push drains.
  m_drained = drains || drainedAlready;
  if (drains)
    for (VEFrameSink* sink : sinks) sink->BlockUntilLastFrameEmitted();
  return result == kVEFrame || result == kVELastFrame;
}

// ---- CPerfTimer and TimeIt ----

namespace {
// Measured once, as the smallest of 16 back-to-back clock readings, because an interruption can
// only make a gap longer.
std::chrono::steady_clock::duration VETimerOverhead() {
  static const std::chrono::steady_clock::duration overhead = [] {
    auto best = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 16; ++i) {
      const auto a = std::chrono::steady_clock::now();
      const auto b = std::chrono::steady_clock::now();
      best = std::min(best, b - a);
    }
    return best;
  }();
  return overhead;
}
}  // namespace

// Measures the overhead now, so that it doesn't fall inside the first timed stretch.
CPerfTimer::CPerfTimer() { (void)VETimerOverhead(); }

void CPerfTimer::Start() { m_start = std::chrono::steady_clock::now(); }

void CPerfTimer::Stop() {
  m_elapsed = std::chrono::steady_clock::now() - m_start - VETimerOverhead();
  // A stretch shorter than the overhead would come out negative: 30 ns less 40 ns is reported as
  // 0.
  if (m_elapsed.count() < 0) m_elapsed = {};
}

double CPerfTimer::ElapsedMilliseconds() const {
  return std::chrono::duration<double, std::milli>(m_elapsed).count();
}

double CPerfTimer::ElapsedMicroseconds() const {
  return std::chrono::duration<double, std::micro>(m_elapsed).count();
}

TimeIt::TimeIt(std::string label, bool microseconds, bool lineEnd)
    : m_label(std::move(label)), m_microseconds(microseconds), m_lineEnd(lineEnd) {
  m_timer.Start();
}

TimeIt::~TimeIt() {
  // Stopped before the text is built, so formatting isn't timed. Label Fill at 1.5 milliseconds
  // prints " <Fill 1.5 ms>".
  m_timer.Stop();
  std::ostringstream text;
  text << " <" << m_label << " ";
  if (CPerfTimer::IsSupported()) {
    text << (m_microseconds ? m_timer.ElapsedMicroseconds() : m_timer.ElapsedMilliseconds())
         << (m_microseconds ? "us " : " ms");
  } else {
    text << "High Performance Timer Not Supported";
  }
  text << ">";
  if (m_lineEnd) text << "\n";
  VEDebugOutput(text.str());
}

}  // namespace kesto
