#pragma once
// The clip-device interface: every outside player or recorder of clips the program drives is one
// object derived from CAllHardware, which gives IClipControl its defaults. Clip elements, the clip
// control panel and its clip records, playlists, automation and the GPI machinery reach a device only
// through this interface, by the device's display name (FindClipDevice, ClipDevices.h).
//
// Most operations take a device number first ("dev"): the Quon device reads it as a serial port
// (board * 4 + port + 1), a plug-in device receives it in its "Device" property, other devices read it
// their own way or ignore it. Frame numbers count from the clip or tape start; -1 means not given.
// The order of the operations below is the order of the interface; new ones go at the end.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

class CClipData;

// Load option flags, a bit set passed to Load.
constexpr int kClipLoadVideo = 0x1;
constexpr int kClipLoadAudio = 0x2;
constexpr int kClipLoadLoop = 0x4;
// Only the plug-in device receives the next three: the record's previous load failed or was refused,
// the panel's load button, the panel's "Play to &End" box.
constexpr int kClipLoadRetry = 0x10;
constexpr int kClipLoadButton = 0x20;
constexpr int kClipLoadPlayToEnd = 0x40;

// Packs the three switches: audio 2, video 1, loop 4.
int MakeClipLoadFlags(bool audio, bool video, bool loop);

class IClipControl {
public:
  virtual ~IClipControl() = default;

  virtual bool Load(int dev, const std::string& clip, int flags, int inFrame, int outFrame, int thirdFrame,
                    int keyDelay, int audioDelay) = 0;
  virtual bool Play(int dev, int firstFrame, int lastFrame, int thirdFrame, bool loop) = 0;
  virtual bool PreRoll(int dev, int firstFrame, int lastFrame, int thirdFrame) = 0;
  virtual bool Record(int dev, int firstFrame, int lastFrame, int thirdFrame) = 0;
  virtual bool Stop(int dev) = 0;
  virtual bool Jog(int dev, int speed) = 0;
  virtual bool FastFwd(int dev) = 0;
  virtual bool Rewind(int dev) = 0;
  virtual bool StepForward(int dev) = 0;
  virtual bool StepBack(int dev) = 0;
  // Moves the device to the frame.
  virtual bool SetTimeCode(int dev, int frame) = 0;
  // The current frame; -1 when the device has no timecode.
  virtual int GetTimeCode(int dev) = 0;
  // The device is present and reachable.
  virtual bool IsConnected(int dev) = 0;
  virtual bool Clear(int dev) = 0;
  // In: the start path; out: the chosen clip. True when one was chosen.
  virtual bool Browse(std::string& path) = 0;
  // The device number may be changed by the settings.
  virtual bool Configure(int* dev) = 0;
  virtual void GetClipTitle(std::string& title) = 0;
  virtual int GetDuration() = 0;
  virtual int GetTrimIn() = 0;
  virtual int GetTrimOut() = 0;
  virtual bool GetLoop() = 0;
  virtual bool SetLoopIn(int frame) = 0;
  virtual int GetPortCount(int dev) = 0;
  virtual int GetActivePort(int dev) = 0;
  virtual bool SelectPort(int dev, int port) = 0;
  // What the clip control panel enables.
  virtual bool CanBrowse() = 0;
  virtual bool HasTimeCode() = 0;
  virtual bool CanPlayToEnd() = 0;
  virtual bool CanLoop() = 0;
  virtual bool CanClear() = 0;
  virtual bool CanConfigure() = 0;
  virtual HRESULT TimelineAdd() = 0;
  virtual HRESULT GetClipData(CClipData* clip) = 0;
  virtual HRESULT SetClipData(CClipData* clip) = 0;
};

// Device states of GetDeviceState.
constexpr int kClipDeviceNotConfigured = 0;
constexpr int kClipDeviceConfigured = 1;
constexpr int kClipDeviceConnected = 2;

class CAllHardware : public IClipControl {
public:
  CAllHardware() = default;
  CAllHardware(const CAllHardware&) = delete;
  CAllHardware& operator=(const CAllHardware&) = delete;

  // The defaults of the interface; Load to GetTimeCode, IsConnected and Configure stay for each device.
  bool Clear(int dev) override;
  bool Browse(std::string& path) override;
  void GetClipTitle(std::string& title) override;  // "A&VI File"
  int GetDuration() override;                      // 0
  int GetTrimIn() override;                        // 0
  int GetTrimOut() override;                       // GetDuration() - 1
  bool GetLoop() override;
  bool SetLoopIn(int frame) override;
  int GetPortCount(int dev) override;  // 1
  int GetActivePort(int dev) override;  // 1
  bool SelectPort(int dev, int port) override;
  bool CanBrowse() override;      // false
  bool HasTimeCode() override;    // true
  bool CanPlayToEnd() override;   // true
  bool CanLoop() override;        // false
  bool CanClear() override;       // false
  bool CanConfigure() override;   // false
  HRESULT TimelineAdd() override;  // E_NOTIMPL
  HRESULT GetClipData(CClipData* clip) override;
  HRESULT SetClipData(CClipData* clip) override;

  // Which kind of device this is.
  virtual bool IsQuonDevice() { return false; }
  virtual bool IsMatroxDevice() { return false; }
  virtual bool IsTaviskDevice() { return false; }
  virtual bool IsAudioDevice() { return false; }
  virtual bool IsPluginDevice() { return false; }
  // The device number a port text names; 0 by default.
  virtual int GetDeviceNumber(const std::string& portText);
  // kClipDeviceNotConfigured, kClipDeviceConfigured or kClipDeviceConnected.
  virtual int GetDeviceState(int dev);
  virtual bool QueryDeviceStatus(int board, int port);
  // The device number of a port text, -1 when invalid; the default sets both outputs to 99 and gives 0.
  virtual int ParsePortText(const std::string& portText, int& board, int& port);
  // Nonzero when the text of the last failure was written (always terminated, cut to the buffer).
  virtual int GetLastError(char* buffer, int size);
  virtual bool VerifyFile(const std::string& path);
  virtual void RebuildFG() {}
  // Stops the device's work within the time-out (ms); true when it did.
  virtual bool Shutdown(uint32_t timeoutMs);
  virtual bool Start(uint32_t timeoutMs);
  virtual bool EnableScrubbing();
  virtual bool DisableScrubbing();
  virtual bool IsScrubbing();
  virtual int GetScrubPosition();
  virtual bool SwitchNextClip();
  virtual bool IsPlaying();
  virtual bool ClearPrevClips();
  virtual bool HardwareIsServer();
  virtual int GetSwitcherDelay();
  virtual bool ShowBlack(bool on);
  // Makes the device wait for the timecode of a frame before it runs its cued clip (the Tavisk DDR
  // server); true by default, for devices that start on their own.
  virtual bool WaitForTimecode(int dev, int frame);

  // The main frame's frame rate (when called on the thread that has the main frame), rounded; sets
  // the PAL flag when the rounded rate is 25. Without a main frame: the stored rate rounded, the flag
  // unchanged. Any thread may call it.
  int GetFrameRate();
  bool IsPal() const { return m_pal.load() != 0; }
  float FrameRate() const { return m_frameRate.load(); }

protected:
  std::atomic<int32_t> m_pal{0};
  std::atomic<float> m_frameRate{29.97f};
};

// Where GetFrameRate reads the main frame's frames per second: the source answers nothing when the
// calling thread has no main frame. The program installs it; without one every device keeps its
// stored rate.
using ClipFrameRateSource = std::function<std::optional<float>()>;
void SetClipFrameRateSource(ClipFrameRateSource source);

}  // namespace kesto
