#pragma once
// Synchronised play of several output channels: CSyncPlay binds a fixed list of channels to one set of
// in-process objects (a counting gate and the Stop, Play and Ready events), starts each channel's
// cue-or-play, opens the common start once every channel is cued, optionally asks the operator, waits
// a short pre-roll and switches the SD mixer inputs of the channels one after the other. CSyncXfer shows
// one frame of several channels together, layered into the canvas window.
//
// Ownership: the creator and every attached channel hold the play (shared_ptr); a channel drops its
// hold when its play ends. A self-owned play runs its gate on a worker thread that holds the play
// while it runs; the thread is joined (or has ended) before the objects go. Each channel whose cue is
// ready gives its unit of the gate back; the last one sets Ready. Every wait is bounded; waits on the
// user-interface thread dispatch its messages and Escape stops the group.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "playout/FrameBufferMgrHooks.h"

namespace kesto {

class CFrameBuffer;
struct MultiFxEffectSlot;

class CSyncData {
public:
  CSyncData() = default;
  CSyncData(CFrameBuffer* c, int32_t input, int32_t offset) : channel(c), mixerInput(input), startOffset(offset) {}
  virtual ~CSyncData() = default;
  CFrameBuffer* channel = nullptr;
  int32_t mixerInput = 0;   // 1-4; 0 switches nothing
  int32_t startOffset = 0;  // the frame at which the channel's material begins on the common time line
};

// What CSyncXfer reads of a Multi FX effect slot.
struct SyncEffectSlot {
  int32_t effectId = 0;
  int32_t effectLength = 0;
  // The slot's effect object: whether it is enabled, and switching it.
  std::function<bool()> isEnabled;
  std::function<void(bool)> enable;
};

class CSyncXferData : public CSyncData {
public:
  using CSyncData::CSyncData;
  SyncEffectSlot* effectSlot = nullptr;
};

class CSyncPlay : public ISyncPlay, public std::enable_shared_from_this<CSyncPlay> {
public:
  // Generous bounds: they only keep a broken channel from holding the group for ever.
  static constexpr DWORD kSlotWaitMs = 30000;
  static constexpr DWORD kDefaultGateMs = 60000;

  using SleepFn = std::function<void(DWORD milliseconds)>;
  // Switches a channel's mixer input (commit with the last element); true when it did.
  using MixerSwitch = std::function<bool(CFrameBuffer& channel, int32_t input, bool commit)>;

  // From channel pointers (mixer input and start offset 0), or from elements. A null completion event
  // is none; `owner`: the gate runs on its own thread and the play is self-owned.
  static std::shared_ptr<CSyncPlay> Create(const std::vector<CFrameBuffer*>& channels, HANDLE completion, bool owner);
  static std::shared_ptr<CSyncPlay> Create(const std::vector<CSyncData>& elements, HANDLE completion, bool owner);
  ~CSyncPlay() override;
  CSyncPlay(const CSyncPlay&) = delete;
  CSyncPlay& operator=(const CSyncPlay&) = delete;

  // ---- ISyncPlay ----
  void SetPrompt(bool prompt) override { m_prompt.store(prompt); }
  bool Start() override;
  void AddRef() override;
  void Release() override;
  bool ChannelCued(CFrameBuffer& channel) override;
  bool IsSelfOwned() const override { return m_selfOwned.load(); }

  // 0 one unit taken, 1 Stop was signalled (every channel aborted), -1 time-out or failure.
  int WaitForSlot(DWORD milliseconds);
  // The gate on the caller's thread: true when the common start was given.
  bool Go(DWORD milliseconds);
  // Signals Stop and aborts every channel; with a time-out other than 0 also waits for the channels.
  bool Stop(DWORD milliseconds);
  // True when no channel plays any more.
  bool WaitForChannels(DWORD milliseconds);
  // True when Ready was set; a Stop shows "Animation did not build".
  bool WaitForReady(DWORD milliseconds, bool pump);
  void TriggerChannels();

  // ---- state ----
  int32_t ChannelCount() const { return int32_t(m_elements.size()); }
  const std::vector<CSyncData>& Elements() const { return m_elements; }
  bool IsStopped() const { return m_stopped.load(); }
  bool IsPlaying() const { return m_playing.load(); }
  bool IsStarted() const { return m_started.load(); }
  int32_t RefCount() const { return m_refs.load(); }
  void SetPreRollFrames(int32_t frames) { m_preRoll = frames; }
  int32_t GetPreRollFrames() const { return m_preRoll; }
  // The longest the gate waits for the channels' cues (INFINITE: no bound).
  void SetGateTimeout(DWORD milliseconds) { m_gateMs = milliseconds; }
  // The pre-roll's sleeps (tests count them), and the mixer switch (default: StartOnMixer).
  void SetSleep(SleepFn sleep) { m_sleep = std::move(sleep); }
  void SetMixerSwitch(MixerSwitch mixer) { m_mixer = std::move(mixer); }
  // The in-process names of the objects: "Sync %X Semaphore", "Sync %X Play", ... with the play's
  // own counter (never an address).
  uint32_t Id() const { return m_id; }
  HANDLE PlayEvent() const { return m_playEvent; }
  HANDLE StopEvent() const { return m_stopEvent; }
  HANDLE ReadyEvent() const { return m_readyEvent; }

  // The default mixer switch: a channel on a board context of at most one board sets its mixer input
  // to that board's output through the main frame's SD mixer binding.
  static bool StartOnMixer(CFrameBuffer& channel, int32_t input, bool commit);

private:
  CSyncPlay(std::vector<CSyncData> elements, HANDLE completion, bool owner);
  void CreateSyncObjects(HANDLE completion);
  void AbortAll();
  void SignalStop();
  // The stop of a failed start or a declined prompt: Stop, abort, wait for the channels.
  void StopGroup();
  bool RunGate(DWORD milliseconds);
  // Waits for any handle, in slices; on the user-interface thread dispatching its messages, Escape
  // signalling Stop. The wait's result, or WAIT_TIMEOUT when the time is up.
  DWORD WaitPumping(const std::vector<HANDLE>& handles, DWORD milliseconds, bool pump);

  std::atomic<int32_t> m_refs{0};
  HANDLE m_semaphore = nullptr;
  HANDLE m_stopEvent = nullptr;
  HANDLE m_playEvent = nullptr;
  HANDLE m_readyEvent = nullptr;
  HANDLE m_completion = nullptr;
  std::thread m_gate;
  std::vector<CSyncData> m_elements;
  bool m_startThread = false;
  std::atomic<bool> m_selfOwned{false};
  std::atomic<bool> m_stopped{false};
  std::atomic<bool> m_prompt{false};
  std::atomic<bool> m_playing{false};
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_waiting{false};
  std::atomic<int32_t> m_cued{0};
  int32_t m_present = 0;  // elements with a channel
  int32_t m_preRoll = 3;
  DWORD m_gateMs = kDefaultGateMs;
  SleepFn m_sleep;
  MixerSwitch m_mixer;
  uint32_t m_id = 0;
};

class CSyncXfer {
public:
  // How the canvas view draws a channel into its window, and whether the window device supports alpha.
  struct Canvas {
    std::function<bool()> alphaSupported;
    std::function<bool()> editingOnOutput;
  };

  CSyncXfer(const std::vector<CSyncXferData>& elements, Canvas canvas = {});
  virtual ~CSyncXfer() = default;
  virtual bool ShowFrame(int32_t frame);
  virtual bool Setup(const std::vector<CSyncXferData>& elements);
  // The elements in the order they are drawn (empty places have no channel).
  const std::vector<CSyncXferData>& Ordered() const { return m_elements; }
  // The draw flags of each drawn channel in order (12 alone, 14 first of several, 13 later ones).
  static int32_t DrawFlags(size_t index, size_t count) { return count == 1 ? 12 : index == 0 ? 14 : 13; }

private:
  int32_t m_count = 0;
  std::vector<CSyncXferData> m_elements;
  Canvas m_canvas;
};

// The channel manager's hook: a synchronised play over its channels (mode and flag as the manager
// gives them; flag: self-owned with its own gate thread).
std::shared_ptr<ISyncPlay> CreateSyncPlay(const std::vector<CFrameBuffer*>& channels, int32_t mode, bool flag);

}  // namespace kesto
