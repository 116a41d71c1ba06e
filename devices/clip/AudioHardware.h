#pragma once
// The clip device "Audio Hardware": one wave file at a time through our media control layer (AudioMci:
// decoded with FFmpeg, played through ALSA on the configured output). All media control work runs on the
// worker thread CAudioHWThread, driven like the Matrox device: a caller posts a thread message with a
// request block of its own and waits, a bounded time, for its answer. Wave files only, always played from
// their start. The end of a play reaches the device through its notify object, which clears the playing
// flag (or, after a stop, only forgets the stop's own notice).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devices/clip/ClipControl.h"
#include "platform/MessageHub.h"

namespace kesto {

class CAudioHardware;

// What the media control layer tells about the end of a play (the hidden notify window of the device).
class CAudioHWDefNotifyWnd {
public:
  explicit CAudioHWDefNotifyWnd(CAudioHardware* device) : m_device(device) {}
  void OnNotify();
  void IgnoreNext() { m_ignoreNext.store(true); }

private:
  CAudioHardware* m_device;
  std::atomic<bool> m_ignoreNext{false};
};

struct AudioRequest {
  uint32_t message = 0;
  std::string file;
  std::promise<int> error;  // the thread's last error after the message
};

class CAudioHWThread {
public:
  // `startWorker` false stands for a worker that could not be started.
  CAudioHWThread(CAudioHardware* device, CAudioHWDefNotifyWnd* notify, bool startWorker = true);
  ~CAudioHWThread();  // Stop()
  CAudioHWThread(const CAudioHWThread&) = delete;
  CAudioHWThread& operator=(const CAudioHWThread&) = delete;

  // Queues the request for the worker; without a worker (it could not be started) handles it here.
  void Post(std::shared_ptr<AudioRequest> request);
  bool HasWorker() const { return !m_inline; }
  bool IsCurrent() const { return std::this_thread::get_id() == m_id.load(); }
  // Posts the quit message and joins, up to 10 s; false leaves the worker detached.
  bool Stop();

  // What the handlers keep; read by other threads through the device.
  std::atomic<int> lastError{0};
  std::atomic<bool> atStart{false};
  std::string Alias();

private:
  void Run();
  void Handle(AudioRequest& request);
  void Load(const std::string& file);
  void PlayOpen();
  void StopOpen();
  void CloseOpen();
  void ToStart();
  void Check();

  CAudioHardware* m_device;
  CAudioHWDefNotifyWnd* m_notify;
  int m_deviceId = -1;
  std::string m_openFile;
  int m_position = -1;  // 0 at the start, -1 after play
  int m_aliasCounter = 0;
  std::mutex m_aliasLock;
  std::string m_alias;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::shared_ptr<AudioRequest>> m_queue;
  std::atomic<std::thread::id> m_id;
  std::promise<void> m_finished;
  bool m_inline = false;    // no worker: requests are handled on the callers' threads
  std::mutex m_inlineLock;  // their turns
  bool m_joined = false;
  std::thread m_thread;
};

class CAudioHardware : public CAllHardware {
public:
  // Error numbers of the last operation (0: none), the media control layer's.
  static constexpr int kErrorNotReady = 276;   // nothing is open
  static constexpr int kErrorNoFile = 275;     // the file cannot be found
  static constexpr int kErrorNotWave = 277;    // the file is not a WAVE file
  static constexpr int kErrorCannotPlay = 278;  // the sound output refused it
  static constexpr int kErrorNoOutput = 279;    // the sound output cannot be opened
  static constexpr uint32_t kPostTimeoutMs = 30000;
  // The media control notice a notify window receives when a play ends (MM_MCINOTIFY).
  static constexpr UINT kMciNotifyMessage = 953;

  // `startWorker` false makes the device do its work on its callers' threads, as it does when its
  // worker cannot be started.
  explicit CAudioHardware(bool startWorker = true);
  ~CAudioHardware() override;

  // The ALSA device the sounds play on: this override when set (tests use "null"), else the setting
  // "Audio Hardware" "Device", else "default".
  static void SetOutputDevice(const std::string& device);
  static std::string OutputDevice();

  // ---- IClipControl ----
  bool Load(int dev, const std::string& clip, int flags, int inFrame, int outFrame, int thirdFrame, int keyDelay,
            int audioDelay) override;
  bool Play(int dev, int firstFrame, int lastFrame, int thirdFrame, bool loop) override;
  bool PreRoll(int, int, int, int) override { return false; }
  bool Record(int, int, int, int) override { return false; }
  bool Stop(int dev) override;
  bool Jog(int, int) override { return true; }
  bool FastFwd(int) override { return true; }
  bool Rewind(int dev) override;
  bool StepForward(int) override { return true; }
  bool StepBack(int) override { return true; }
  // Back to the start, whatever the frame.
  bool SetTimeCode(int dev, int frame) override;
  int GetTimeCode(int) override { return 0; }
  // A file is open, or the output device opens.
  bool IsConnected(int dev) override;
  bool Browse(std::string& path) override;
  // Runs the sound settings program of the setting "Audio Hardware" "ConfigureCommand" and waits for it;
  // false when none is set or it could not run.
  bool Configure(int*) override;
  void GetClipTitle(std::string& title) override { title = "Wa&ve"; }
  int GetDuration() override { return 0; }
  bool CanBrowse() override { return true; }
  bool HasTimeCode() override { return false; }
  bool CanPlayToEnd() override { return false; }
  bool CanLoop() override { return false; }
  bool CanClear() override { return false; }
  bool CanConfigure() override { return false; }

  // ---- CAllHardware ----
  bool IsAudioDevice() override { return true; }
  bool QueryDeviceStatus(int, int) override { return true; }
  // The text of the last error into the buffer; its number, 0 without one.
  int GetLastError(char* buffer, int size) override;
  bool VerifyFile(const std::string& path) override;
  // Closes the open file within the time-out.
  bool Shutdown(uint32_t timeoutMs) override;

  // Whether the clip plays: set by Play, cleared by Stop, by a move to the start and when the sound
  // has played to its end.
  bool GetPlayingFlag();
  void SetPlayingFlag(bool on);
  // Waits until the playing flag is off; false when the time ran out.
  bool WaitUntilNotPlaying(int milliseconds);
  // The alias of the open file, empty when none is open.
  std::string OpenAlias();
  bool IsAtStart();
  int LastErrorNumber();
  // Where the notice of a play's end goes besides the device itself: the clip control panel sets its
  // window while it plays a sound and 0 when it is done.
  void SetNotifyWindow(ReceiverId window) { m_notifyWindow.store(window); }
  ReceiverId NotifyWindow() const { return m_notifyWindow.load(); }
  // The key of the clip record that loaded the device last (-1 none).
  void SetLoadingOwner(int key) { m_owner.store(key); }
  bool IsOwner(int key) const { return m_owner.load() == key; }
  bool Running() const { return m_running.load(); }

private:
  // Post-and-wait: the thread starts on first use; true when the thread's last error is 0.
  bool Send(uint32_t message, const std::string& file = {});
  CAudioHWThread* Thread();

  std::mutex m_threadLock;
  std::unique_ptr<CAudioHWThread> m_thread;
  bool m_startWorker = true;
  std::atomic<bool> m_running{false};
  std::atomic<int> m_lastError{0};
  std::atomic<int> m_owner{-1};
  std::atomic<ReceiverId> m_notifyWindow{0};
  std::atomic<bool> m_playing{false};
  std::mutex m_playingLock;  // with the condition, for those who wait for the end
  std::condition_variable m_playingChanged;
  CAudioHWDefNotifyWnd m_notify{this};
};

// The process's audio device, made on first use and kept to the end of the process.
CAllHardware* BuiltInAudioDevice();

}  // namespace kesto
