#pragma once
// The AJA video engine: a frame source holding a ring of rendered frames in host memory, a frame
// sequencer that runs on its own time-critical thread and pulls frames from the source, and the frame
// sinks that receive each frame (the Xena sink writes it to the board). The sequencer is the subject,
// the sinks are its observers. The engine knows nothing of scenes: the channel's render loop fills the
// source's slots and marks them ready, the sequencer delivers them in order.
//
// Video kinds: 0 = 1920 x 1080, 1 = 1280 x 720, 2 = 720 x 486, 3 = 720 x 576 (others 0 x 0).
//
// Threads: the producer (the channel's play thread) and the consumer (the sequencer's worker) share
// the memory source through atomic ready marks; the consumer spins briefly for a slot and then waits on
// a condition variable that the producer's mark (or a moved end index) wakes. A stop is a request the
// worker sees after every frame and in its waits; the sequencer waits a bounded time for its worker,
// and a worker that does not end is reported and left alone (never killed).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "playout/FrameReadback.h"

namespace kesto {

class CFrameBuffer;
class Worker;

// Pixel formats of the kit's frame buffers the engine uses (both 4 bytes a pixel).
constexpr int32_t kVEPixelFormatBGRA = 2;
constexpr int32_t kVEPixelFormatConfigure = 3;

// The raster of a video kind (0 x 0 for an unknown one).
void VEKindRaster(int32_t kind, int32_t* width, int32_t* height);

// The engine's debugger lines ("Fill called on Frame 3\n"): to the hook when one is set (tests), else
// to the log when logging is on.
void VEDebugOutput(const std::string& text);
void SetVEDebugHook(std::function<void(const std::string&)> hook);

// A worker thread that runs its work once: OnThreadStart when the thread starts, then it waits until
// it is resumed (or asked to stop), then Run and OnThreadExit.
class ActiveObjectBase {
public:
  ActiveObjectBase();
  virtual ~ActiveObjectBase();
  ActiveObjectBase(const ActiveObjectBase&) = delete;
  ActiveObjectBase& operator=(const ActiveObjectBase&) = delete;

  virtual void OnThreadStart() {}
  virtual void Run() = 0;
  virtual void OnThreadExit() {}

  HANDLE GetThreadHandle() const;
  bool SetPriority(int priority);
  bool IsStopRequested() const { return m_stopRequests.load() != 0; }
  // True once the worker thread has ended (or there never was one).
  bool HasEnded() const;

protected:
  // Creates the thread (call from the most derived constructor, so the virtual operations are there).
  void StartThread();
  // Lets the waiting worker go on to Run (once; later calls do nothing).
  void ResumeWorker();
  bool WasResumed() const { return m_resumed.load(); }
  void RequestStop() { m_stopRequests.fetch_add(1); }
  // Asks the worker to end and waits for it up to the limit; false when it is still running.
  bool JoinWorker(DWORD limitMs);
  // Forgets a worker that would not end: it is left running, never killed.
  void AbandonWorker();

private:
  std::atomic<int> m_stopRequests{0};
  std::atomic<bool> m_resumed{false};
  HANDLE m_resume = nullptr;  // manual reset
  std::unique_ptr<Worker> m_worker;
};

class Subject;

class Observer {
public:
  Observer() = default;
  virtual void SubjectGone() { m_subject.store(nullptr); }
  virtual ~Observer();
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  Subject* GetSubject() const { return m_subject.load(); }

private:
  friend class Subject;
  std::atomic<Subject*> m_subject{nullptr};
};

class Subject {
public:
  Subject() = default;
  virtual ~Subject();
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

  void Attach(Observer* observer);
  void Detach(Observer* observer);
  std::vector<Observer*> Observers() const;
  int ObserverCount() const;

private:
  mutable std::mutex m_lock;
  std::vector<Observer*> m_observers;
};

// One frame travelling through the engine.
class VEFrameBuffer {
public:
  // Owned: the frame allocates its zero-filled picture (rounded up to whole 4096-byte pages).
  VEFrameBuffer(int32_t pixelFormat, int32_t kind, bool owned);
  virtual ~VEFrameBuffer();
  VEFrameBuffer(const VEFrameBuffer&) = delete;
  VEFrameBuffer& operator=(const VEFrameBuffer&) = delete;

  static constexpr uint32_t kPageSize = 4096;

  int32_t GetKind() const { return m_kind; }
  int32_t GetPixelFormat() const { return m_pixelFormat; }
  int32_t GetBytesPerPixel() const { return 4; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  uint32_t GetSize() const { return m_size; }
  uint32_t GetAllocationSize() const { return m_allocationSize; }
  uint8_t* GetData() const { return m_data; }
  void SetData(uint8_t* data) { m_data = data; }
  bool IsOwned() const { return m_owned; }
  bool IsLastFrame() const { return m_last; }
  void SetLastFrame(bool on) { m_last = on; }

private:
  int32_t m_kind = 0;
  int32_t m_pixelFormat = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  uint32_t m_size = 0;
  uint32_t m_allocationSize = 0;
  uint8_t* m_data = nullptr;
  bool m_owned = false;
  bool m_last = false;
};

// What FillFrame answers.
enum VEFillResult : int32_t { kVEFrame = 0, kVELastFrame = 1, kVEEnded = 2 };

class VEFrameSrc {
public:
  virtual ~VEFrameSrc() = default;
  virtual int32_t FillFrame(VEFrameBuffer* frame) = 0;
  virtual bool Reset() = 0;
  virtual bool Start() = 0;
  virtual bool PrepareForPreload() = 0;
  virtual bool Stop() = 0;
  virtual bool SuppliesMemory() = 0;
  virtual int32_t GetPixelFormat() = 0;
  // Ends a FillFrame that waits for the producer (it answers the end); the sequencer's stop calls it.
  virtual void Interrupt() {}
};

class VEMemorySrc : public VEFrameSrc {
public:
  static constexpr int32_t kMaxSlots = 256;
  static constexpr int32_t kDefaultSlots = 120;

  // The channel receives the stream-error reset of PrepareForPreload (none: no notices).
  VEMemorySrc(int32_t kind, CFrameBuffer* channel, bool quiet);
  ~VEMemorySrc() override;

  // Values of 0 or less keep the previous ones; false (and no slots) when an allocation fails.
  bool Allocate(int32_t slots, int32_t width, int32_t height);
  // The slot buffer of the frame index; none when only-if-free and the slot is still marked ready.
  // What the slot holds (HeldBy) is forgotten, the caller writing it as it likes, unless `keepHeld`:
  // the caller then reads the next frame into it over the one it holds (the board only reads slots).
  uint8_t* GetSlotBuffer(int32_t index, bool onlyIfFree, int32_t frameNumber, bool keepHeld = false);
  // The slot buffer once the slot is free, waiting for the consumer to pass it (checking `aborted` at
  // least every pollMs); none once aborted.
  uint8_t* WaitSlotBuffer(int32_t index, int32_t frameNumber, const std::function<bool()>& aborted, DWORD pollMs,
                          bool keepHeld = false);
  // What the slot of the frame index holds (CFrameReadback::Held); none without slots.
  CFrameReadback::Held* HeldBy(int32_t index);
  // False when the slot was marked already.
  bool MarkSlotReady(int32_t index);
  // The number recorded for the index; for a negative index the number of the frame being delivered.
  int32_t GetSlotFrameNumber(int32_t index) const;
  void ResetSlots();
  void SetPosition(int32_t index);
  void SetEndFrame(int32_t index);
  int32_t GetPosition() const { return m_position.load(); }
  int32_t GetEndFrame() const { return m_end.load(); }
  int32_t GetSlotCount() const { return m_slotCount; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  int32_t GetKind() const { return m_kind; }
  bool IsSlotReady(int32_t index) const;

  int32_t FillFrame(VEFrameBuffer* frame) override;
  bool Reset() override;
  bool Start() override { return true; }
  bool PrepareForPreload() override;
  bool Stop() override { return true; }
  bool SuppliesMemory() override { return true; }
  int32_t GetPixelFormat() override { return m_pixelFormat; }
  void Interrupt() override;

private:
  int32_t SlotOf(int32_t index) const;
  void ClearMark(int32_t slot);
  void FreeSlots();

  CFrameBuffer* m_channel = nullptr;
  const bool m_quiet;
  int32_t m_kind = 0;
  int32_t m_slotCount = kDefaultSlots;
  int32_t m_width = 1920;
  int32_t m_height = 1080;
  int32_t m_pixelFormat = kVEPixelFormatBGRA;
  struct AlignedFree {
    void operator()(uint8_t* p) const;
  };
  std::vector<std::unique_ptr<uint8_t, AlignedFree>> m_slots;
  std::vector<CFrameReadback::Held> m_held;  // by slot
  std::atomic<int32_t> m_ready[kMaxSlots];
  std::atomic<int32_t> m_frameNumbers[kMaxSlots];
  std::atomic<int32_t> m_lastSlot{-1};
  std::atomic<int32_t> m_currentNumber{-1};
  std::atomic<int32_t> m_position{0};
  std::atomic<int32_t> m_start{0};
  std::atomic<int32_t> m_end{0};
  std::atomic<bool> m_interrupted{false};
  std::mutex m_waitLock;
  std::condition_variable m_readyChanged;  // a mark set, the end moved, an interrupt
  std::condition_variable m_slotFreed;     // a mark cleared
};

class VEFrameSink;

class VEFrameBufferSequencer : public Subject, public ActiveObjectBase {
public:
  enum State : int32_t { kIdle = 0, kStarting = 1, kPrepared = 2, kPreloaded = 3, kRunning = 4 };
  // How long Stop waits for the worker.
  static constexpr DWORD kStopLimitMs = 10000;

  VEFrameBufferSequencer();
  ~VEFrameBufferSequencer() override;

  void SetSource(VEFrameSrc* source) { m_source = source; }
  VEFrameSrc* GetSource() const { return m_source; }
  void AttachSink(VEFrameSink* sink);
  bool Prepare(int32_t kind);
  bool Preload(bool flag);
  bool Start(bool wait, DWORD milliseconds);
  // True when the worker ended (state 0); false when it would not end in the limit and was left.
  bool Stop();
  int32_t GetState() const { return m_state.load(); }
  int32_t GetPrerollDepth() const { return m_prerollDepth; }
  HANDLE GetDoneEvent() const { return m_done; }
  VEFrameBuffer* GetFrame() const { return m_frame.get(); }

  void OnThreadStart() override;
  void Run() override;
  void OnThreadExit() override;

private:
  bool PushFrame();
  std::vector<VEFrameSink*> Sinks() const;

  std::atomic<int32_t> m_state{kStarting};
  VEFrameSrc* m_source = nullptr;
  std::unique_ptr<VEFrameBuffer> m_frame;
  bool m_preload = false;
  int32_t m_prerollDepth = 0;
  bool m_drained = false;  // a push of the run drained the board after its last frame
  HANDLE m_done = nullptr;     // auto reset
  HANDLE m_started = nullptr;  // manual reset: OnThreadStart ran
};

// The board end of the engine: receives each frame the sequencer delivers.
class VEFrameSink : public Observer {
public:
  VEFrameSink(int32_t board, int32_t kind, int32_t pixelFormat) : m_board(board), m_kind(kind), m_pixelFormat(pixelFormat) {}
  ~VEFrameSink() override = default;
  virtual bool OnFrame(VEFrameBuffer* frame) = 0;
  virtual bool Configure(VEFrameBuffer* frame) = 0;
  virtual int32_t GetPrerollDepth() = 0;
  virtual bool Preload(int32_t depth, bool flag) = 0;
  virtual bool Start() = 0;
  virtual void BlockUntilLastFrameEmitted() = 0;
  virtual bool Stop() = 0;

  int32_t GetBoard() const { return m_board; }
  int32_t GetKind() const { return m_kind; }
  int32_t GetSinkPixelFormat() const { return m_pixelFormat; }
  int32_t GetFramesSequencedOut() const { return m_framesSequencedOut; }

protected:
  int32_t m_framesSequencedOut = 0;
  int32_t m_board = -1;
  int32_t m_kind = 0;
  int32_t m_pixelFormat = 0;
};

// Debug timing on the steady clock: the first timer made measures what one start/stop pair costs, and
// every later measurement subtracts it (never below 0).
class CPerfTimer {
public:
  CPerfTimer();
  void Start();
  void Stop();
  double ElapsedMilliseconds() const;
  double ElapsedMicroseconds() const;
  static bool IsSupported() { return true; }

private:
  std::chrono::steady_clock::time_point m_start{};
  std::chrono::steady_clock::duration m_elapsed{};
};

// A scoped timer: its destructor writes " <label value ms>" (or "us ") to the debugger output.
class TimeIt {
public:
  TimeIt(std::string label, bool microseconds = false, bool lineEnd = true);
  ~TimeIt();
  TimeIt(const TimeIt&) = delete;
  TimeIt& operator=(const TimeIt&) = delete;

private:
  std::string m_label;
  bool m_microseconds;
  bool m_lineEnd;
  CPerfTimer m_timer;
};

}  // namespace kesto
