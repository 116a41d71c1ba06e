#pragma once
// The clip device "Matrox": the internal clip player, Matrox DigiSuite LE or DigiServer boards driven
// through one CMatroxInterface of Tolvex. All player work except start-up, the file check and the error
// text runs on the worker thread CMatroxThread: a caller posts a thread message with a request block of
// its own and waits for that block's answer, a bounded time (a late answer goes to its own block and is
// dropped). Posts are serialised process-wide. The channels reach the device's ports and switcher delay
// through ChannelServices::IClipDevice.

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
#include "devices/clip/ClipDeviceHost.h"
#include "playout/ChannelHooks.h"

namespace tolvex {
class CMatroxInterface;
}

namespace kesto {


// The worker's thread messages.
enum MatroxMessage : uint32_t {
  kMatroxPlay = 0x4C3, kMatroxLoad, kMatroxLoopFrame, kMatroxReleaseFG, kMatroxStop, kMatroxJog, kMatroxFastFwd,
  kMatroxRewind, kMatroxNextFrame, kMatroxPrevFrame, kMatroxGotoTimeCode,
  kMatroxRebuildFG = 0x4CF, kMatroxClipDuration, kMatroxGetTimeCode, kMatroxInit,
  kMatroxEnableScrubbing = 0x4DB, kMatroxDisableScrubbing, kMatroxIsScrubbing, kMatroxGetScrubPosition,
  kMatroxSetActiveBoard, kMatroxGetActiveBoard, kMatroxSwitchNextClip, kMatroxIsPlaying, kMatroxClearPrevClips,
  kMatroxGetNumberOfBoards, kMatroxHardwareIsServer, kMatroxShowBlack,
  kMatroxQuit = 0x4FF,
};

// One post: what the thread reads and what it answers.
struct MatroxRequest {
  uint32_t message = 0;
  int a1 = 0, a2 = 0, a3 = 0, a4 = 0, value = 0, port = 0;
  std::string clip;
  int loop = 0, audio = 0, video = 0, in = 0, out = 0, third = 0, keyDelay = 0, audioDelay = 0;
  struct Answer {
    bool result = false;
    int value = 0, port = 0;
  };
  std::promise<Answer> answer;
};

class CMatroxThread {
public:
  explicit CMatroxThread(tolvex::CMatroxInterface* player);
  ~CMatroxThread();  // Stop()
  CMatroxThread(const CMatroxThread&) = delete;
  CMatroxThread& operator=(const CMatroxThread&) = delete;

  bool Post(std::shared_ptr<MatroxRequest> request);
  bool IsCurrent() const { return std::this_thread::get_id() == m_id.load(); }
  // Posts the quit message and joins, up to 10 s; false leaves the worker running detached with the
  // player it holds.
  bool Stop();

private:
  void Run();
  void Handle(MatroxRequest& request, MatroxRequest::Answer& answer);

  tolvex::CMatroxInterface* m_player;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::shared_ptr<MatroxRequest>> m_queue;
  std::atomic<std::thread::id> m_id;
  std::promise<void> m_finished;
  bool m_joined = false;
  std::thread m_thread;
};

class CMatroxHardware : public CAllHardware, public ChannelServices::IClipDevice {
public:
  // The longest a post waits for its answer by default, and for the start-up of the boards.
  static constexpr uint32_t kPostTimeoutMs = 30000;

  CMatroxHardware();
  ~CMatroxHardware() override;

  // ---- IClipControl ----
  bool Load(int dev, const std::string& clip, int flags, int inFrame, int outFrame, int thirdFrame, int keyDelay,
            int audioDelay) override;
  bool Play(int dev, int a1, int a2, int a3, bool a4) override;
  bool PreRoll(int, int, int, int) override { return true; }
  bool Record(int, int, int, int) override { return true; }
  bool Stop(int dev) override;
  bool Jog(int dev, int speed) override;
  bool FastFwd(int dev) override;
  bool Rewind(int dev) override;
  bool StepForward(int dev) override;
  bool StepBack(int dev) override;
  bool SetTimeCode(int dev, int frame) override;
  int GetTimeCode(int dev) override;
  bool IsConnected(int dev) override;
  bool Clear(int dev) override;
  bool Browse(std::string& path) override;
  // Runs the program of the "Matrox" setting "ConfigureCommand" (the board's control panel) and waits
  // for it; false when none is set or it could not run.
  bool Configure(int* dev) override;
  int GetDuration() override;
  bool SetLoopIn(int frame) override;
  int GetPortCount(int dev) override;
  int GetActivePort(int dev) override;
  bool SelectPort(int dev, int port) override;
  bool CanBrowse() override { return true; }
  bool HasTimeCode() override { return true; }
  bool CanPlayToEnd() override { return true; }
  bool CanLoop() override { return true; }
  bool CanClear() override { return true; }
  bool CanConfigure() override { return true; }

  // ---- CAllHardware ----
  bool IsMatroxDevice() override { return true; }
  int GetLastError(char* buffer, int size) override;
  bool VerifyFile(const std::string& path) override;
  void RebuildFG() override;
  bool Shutdown(uint32_t timeoutMs) override;
  bool Start(uint32_t timeoutMs) override;
  bool EnableScrubbing() override;
  bool DisableScrubbing() override;
  bool IsScrubbing() override;
  int GetScrubPosition() override;
  bool SwitchNextClip() override;
  bool IsPlaying() override;
  bool ClearPrevClips() override;
  bool HardwareIsServer() override;
  int GetSwitcherDelay() override;
  bool ShowBlack(bool on) override;

  // ---- ChannelServices::IClipDevice ----
  int32_t PortCount() const override;
  void SetActivePort(int32_t port) override;
  int32_t SwitcherDelay() const override;

  bool Running() const { return m_running.load(); }
  void SetPostTimeout(uint32_t ms) { m_postTimeoutMs.store(ms); }
  tolvex::CMatroxInterface* Interface() const { return m_player.get(); }

private:
  bool InitPlayer();
  // Post-and-wait: one at a time process-wide, selecting the port first when one above 0 is given.
  bool Send(std::shared_ptr<MatroxRequest> request, MatroxRequest::Answer* answer, int port = 0);
  bool SendLocked(std::shared_ptr<MatroxRequest> request, MatroxRequest::Answer* answer, int port, uint32_t timeoutMs);
  bool Simple(uint32_t message, int port = 0, int value = 0, int* valueOut = nullptr);

  std::unique_ptr<tolvex::CMatroxInterface> m_player;
  std::unique_ptr<CMatroxThread> m_thread;
  std::mutex m_threadLock;  // its creation and release, against Shutdown, which posts outside the post lock
  std::atomic<bool> m_initialised{false};
  std::atomic<bool> m_running{false};  // a worker thread exists
  std::atomic<int> m_portCount{0};
  std::atomic<int> m_port{0};
  std::atomic<uint32_t> m_postTimeoutMs{kPostTimeoutMs};
};

// The process's Matrox device, made on first use and kept to the end of the process.
CAllHardware* BuiltInMatroxDevice();

}  // namespace kesto
