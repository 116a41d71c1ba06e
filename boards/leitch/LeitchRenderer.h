#pragma once
// One Leitch DDR board driven through its library: the device handles (one per calling thread through
// a thread-local slot), five frame rings and four workers that carry rendered frames from the output
// channel to the board's graphics framestores and switch the framestore on air at the board's top of
// field. The channel takes a free input slot, renders into it and submits it; the transcode worker
// (HD only) converts it into fill and key planes, the write worker writes it into a free framestore,
// the display worker puts it on air and posts a frame event, and the event worker calls the channel's
// frame callback: kind 1 when the frame went on air, kind 2 when the frame on air was repeated or late.
//
// Workers wait in 16 ms steps so that a stop is seen within one field. Each runs one pass per resume;
// a resume that arrives while a worker is still finishing its pass is kept for the next pass.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "boards/leitch/LeitchLibrary.h"
#include "boards/leitch/RingBuffer.h"

namespace kesto {

// What the renderer reads of the output channel that owns it.
class ILeitchRendererOwner {
public:
  virtual ~ILeitchRendererOwner() = default;
  // The channel's output options: 34 full-range transcode, 35 and 36 the alternative fill and key
  // types, 37 frames already transcoded by the channel, 38 no GL pack buffers.
  virtual bool IsOptionSet(int option) const = 0;
  virtual int32_t GetVerticalAdjust() const = 0;
  // Stores the adjustment without the channel's own side effects.
  virtual void SetBaseVerticalAdjust(int32_t lines) = 0;
};

// Configure flags.
constexpr uint32_t kLeitchPlayout = 8;
constexpr uint32_t kLeitchStill = 16;

struct LeitchConfig {
  uint32_t flags = 0;
  uint32_t depth = 0;
  int32_t standard = 0;  // 0: the board's current standard
};

// Busy bits of the workers.
constexpr uint32_t kBusyTranscode = 1;
constexpr uint32_t kBusyWrite = 2;
constexpr uint32_t kBusyDisplay = 4;
constexpr uint32_t kBusyEvent = 8;

constexpr int32_t kFrameOnAir = 1;
constexpr int32_t kFrameLate = 2;

using LeitchFrameCallback = int32_t (*)(int32_t frame, int32_t kind, void* user);

class CLeitchRenderer {
public:
  explicit CLeitchRenderer(ILeitchRendererOwner* owner = nullptr);
  virtual ~CLeitchRenderer();
  CLeitchRenderer(const CLeitchRenderer&) = delete;
  CLeitchRenderer& operator=(const CLeitchRenderer&) = delete;

  virtual int32_t Open(int32_t deviceIndex, int32_t handleCount);
  virtual int32_t Close();
  virtual int32_t SelectNextGraphicsChannel();
  virtual int32_t Configure(const LeitchConfig& config);
  virtual int32_t ReleaseRings();

  LtvDevice GetDeviceHandle(int32_t n) const;
  LtvDevice CurrentDeviceHandle() const;
  int32_t SetStop(bool on);
  int32_t SignalStart();
  int32_t SetAbort(bool on);
  LeitchFrameCallback SetFrameCallback(LeitchFrameCallback callback, void* user);
  CLtvPixelBuffer* AcquireInputFrame();
  int32_t SubmitFrame(CLtvPixelBuffer* buffer, bool keepCopy);
  int32_t QueueEndOfStream();
  uint32_t GetGraphicsChannel() const { return m_graphicsChannel; }
  void SetBusy(uint32_t bit, bool on);
  int32_t WaitUntilIdle(DWORD timeoutMs);
  int32_t GetDeviceIndex() const { return m_deviceIndex; }
  // The channel that owns the renderer from its InitBoard on (none: a renderer without channel).
  void SetOwner(ILeitchRendererOwner* owner) { m_owner = owner; }
  ILeitchRendererOwner* GetOwner() const { return m_owner; }

  // The video-in layer of the mixer on or off; a failure is written to the error stream.
  int32_t SetMixEffect(bool on);
  // The genlock record (6 words) read or written; E_POINTER without a record.
  int32_t GetGenlock(uint32_t* record);
  int32_t SetGenlock(const uint32_t* record);
  // Ancillary pass-through: record word 0 = 17 on, 0 off.
  int32_t SetAncPassThrough(const uint32_t* record);

  // The board's video inputs (capability word 2); 0 when the board does not answer.
  uint32_t GetVideoInputCount();

  // The board's library standard; the status.
  int32_t GetVideoStandard(int32_t* standard);
  // Programs the standard (-1: keeps the one running) and, with it, the mixer and the output routing
  // of the HD or SD set. A failing step is written to the error stream and its status returned.
  int32_t SetVideoStandard(int32_t standard);
  int32_t SetUpHdMixer();
  int32_t SetUpSdMixer();
  // Output `output` on or off.
  int32_t SetOutputEnable(uint32_t output, bool on);
  // The board's system text (at most 20 characters); the status.
  int32_t GetSystemInfoText(std::string* text);
  // The library's file version, "4.2 Build 17" read as "4.2.17"; the status.
  static int32_t GetLibraryVersion(std::string* text);
  // How long a new standard settles before the mixer is set up (1000 ms on a board).
  static void SetSettleTimeForTesting(DWORD milliseconds);
  // Frames per second of the board's standard (0 for a standard without a rate); the status.
  int32_t GetFrameRate(double* rate);

  // Writes a fill (and key) plane into a framestore; none: the framestore on air. 1 written, 0 a
  // write failed, or a negative status.
  int32_t WriteFramestore(CLtvPixelBuffer* fill, CLtvPixelBuffer* key, const uint32_t* framestoreId);
  int32_t Transcode(CLtvPixelBuffer* source, CLtvPixelBuffer* fill, CLtvPixelBuffer* key);
  // The framestore on air of the graphics channel as an id.
  int32_t OnAirFramestore(uint32_t* id);

  // The single pictures the renderer keeps: the still ring's first buffer and the last frame shown.
  CLtvPixelBuffer* GetStillFrame();
  int32_t KeepLastFrame();
  CLtvPixelBuffer* LastFrameStore() const { return m_lastFrame; }
  int32_t EraseFramestore(const uint32_t* framestoreId);
  // Erases every framestore of the graphics ring with the vertical adjustment at 0 meanwhile.
  int32_t EraseAllFramestores();
  bool IsErasePending() const { return m_erasePending.load(); }
  // Writes one picture of the still ring's input type into the framestore on air (HD: through the
  // fill and key planes); with keepCopy it also goes into the last-frame store.
  int32_t ShowStill(CLtvPixelBuffer* buffer, bool keepCopy);
  // The last-frame store, the still configuration built when missing; with capture (or a store that
  // was just made) the framestore on air is captured into it.
  CLtvPixelBuffer* GetLastFrame(bool capture);

  // ---- captures ----
  // The video input into the still buffer; none when the capture failed.
  CLtvPixelBuffer* CaptureInput(uint32_t flags);
  // A framestore (none: the one on air) into the buffer, and its key into the key buffer.
  int32_t CaptureFramestore(CLtvPixelBuffer* buffer, CLtvPixelBuffer* key, const uint32_t* framestoreId);
  // The video input into the buffer (flags: 4 one field, 8 a key follows, 16 fill only).
  int32_t CaptureVideo(CLtvPixelBuffer* buffer, CLtvPixelBuffer* key, uint32_t flags);
  // One capture; on HD the preview bus is routed to the record's source for the time of it.
  int32_t CaptureImage(LtvCaptureRecord* record);

  // The rings, for the channel and tests; none until configured.
  CLtvPixelRingBuffer* InputRing() const { return m_input.get(); }
  CLtvPixelRingBuffer* TranscodeRing() const { return m_transcode.get(); }
  CLtvPixelRingBuffer* StillRing() const { return m_still.get(); }
  CGfxRingBuffer* GraphicsRing() const { return m_graphics.get(); }
  CEventRingBuffer* EventRing() const { return m_events.get(); }

private:
  enum WorkerKind { kTranscodeWorker, kWriteWorker, kDisplayWorker, kEventWorker, kWorkerCount };

  int32_t CreateWorkers();
  int32_t StopWorkers(DWORD timeoutMs);
  int32_t ResumeWorker(WorkerKind kind);
  DWORD WorkerMain(WorkerKind kind);
  void TranscodePass();
  void WritePass();
  void DisplayPass();
  void EventPass();
  bool Stopped() const;
  // Waits in 16 ms steps for a slot until the ring gives one or the stop event is set.
  unsigned AcquireUntilStopped(CRingBuffer& ring, bool write);
  void PostEvent(int32_t frame, int32_t kind);
  void SetThreadDevice(LtvDevice dev);
  int32_t EnsureStillRing();
  int32_t SetMixLayer(uint32_t layer, const uint32_t* record);
  int32_t SetRouting(uint32_t bus, uint32_t source, uint32_t second);
  // Fills the capture record's buffer words from a plane.
  static void DescribeCaptureBuffer(LtvCaptureRecord* record, CLtvPixelBuffer* buffer);

  ILeitchRendererOwner* m_owner;
  CLtvPixelBuffer* m_lastFrame = nullptr;  // one plane detached from the still ring, owned
  uint32_t m_busy = 0;
  mutable std::mutex m_flagLock;
  // Passes share it; a new configuration or a release of the rings takes it alone, stopping running passes.
  std::shared_mutex m_passLock;
  std::unique_lock<std::shared_mutex> HoldRings(bool* stopped);
  int32_t m_deviceIndex = -1;
  std::atomic<bool> m_erasePending{false};
  uint32_t m_graphicsChannel = 0;
  std::vector<LtvDevice> m_handles;
  uint64_t m_slot = 0;  // the thread-local slot: 0 none
  std::unique_ptr<CLtvPixelRingBuffer> m_still, m_input, m_transcode;
  std::unique_ptr<CGfxRingBuffer> m_graphics;
  std::atomic<HANDLE> m_workers[kWorkerCount] = {};
  HANDLE m_resume[kWorkerCount] = {};  // auto-reset: one pass per resume
  HANDLE m_start = nullptr, m_stop = nullptr, m_abort = nullptr;
  std::atomic<LeitchFrameCallback> m_callback{nullptr};
  std::atomic<void*> m_user{nullptr};
  std::unique_ptr<CEventRingBuffer> m_events;
};

}  // namespace kesto
