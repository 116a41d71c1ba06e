#pragma once
// The clip device "Tavisk DDR": the disk recorder channel of the Tavisk clip and still server, reached
// through the 2D engine's server connection (CTaviskDDR). Clips on this device are numbered events (the
// clip name read as a decimal number). The device has no thread: every operation runs on the caller's
// thread and blocks on the network call; the caller (user-interface or play thread) serialises its
// calls, and the connection itself is guarded by the device's lock.
//
// Its settings are the section "Tavisk" of the program's settings (the Tavisk settings dialog writes them): "DDRHost" (host, or host:port),
// "EnableDDR", "PlaylistMode" and "DualChannel" (0 or 1); they are read again whenever the device
// connects afresh, so Disconnect after a change makes the next use take it.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "devices/clip/ClipControl.h"

class CTaviskDDR;

namespace kesto {

class CTaviskDDRHardware : public CAllHardware {
public:
  static constexpr const char* kSettingsSection = "Software\\Velmar\\Kesto\\Tavisk";
  static constexpr const char* kNotEnabledText = "The Tavisk DDR is not enabled";

  CTaviskDDRHardware();
  ~CTaviskDDRHardware() override;

  // Drops any connection; when the recorder is enabled makes a new one and sets its mode. True when a
  // connection is open afterwards.
  bool Reconnect();
  // Makes the connection when there is none (and the recorder is enabled), sets the channel and the
  // mode: playlist mode when the settings ask for it, else event mode (stopping a playlist first).
  // The mode's result, 0 without a connection.
  int SetMode();
  // The server is in playlist mode (connects when needed).
  bool IsPlaylistModeActive();
  // Closes and drops the connection; false when there was none.
  bool Disconnect();
  // The connection is open.
  bool HasConnection();
  std::string GetHostName();
  // Reads the settings section into the engine's recorder settings.
  static void LoadSettings();
  // What Configure shows: the Tavisk interface settings, run modally (true on OK). The exchange layer
  // installs it; without one Configure answers false.
  static void SetConfigureDialog(std::function<bool()> run);

  // ---- IClipControl ----
  bool Load(int dev, const std::string& clip, int flags, int inFrame, int outFrame, int thirdFrame, int keyDelay,
            int audioDelay) override;
  bool Play(int dev, int firstFrame, int lastFrame, int thirdFrame, bool loop) override;
  bool PreRoll(int dev, int firstFrame, int lastFrame, int thirdFrame) override;
  bool Record(int dev, int firstFrame, int lastFrame, int thirdFrame) override;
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
  bool Configure(int* dev) override;
  void GetClipTitle(std::string& title) override;  // "E&vent #"
  int GetDuration() override;
  bool HasTimeCode() override { return true; }
  bool CanPlayToEnd() override { return true; }
  bool CanClear() override { return true; }
  bool CanBrowse() override { return false; }
  bool CanLoop() override { return false; }
  bool CanConfigure() override { return false; }

  // ---- CAllHardware ----
  bool IsTaviskDevice() override { return true; }
  int GetLastError(char* buffer, int size) override;
  // The server is in its playing (playlist) mode.
  bool IsPlaying() override;
  bool HardwareIsServer() override { return true; }
  bool WaitForTimecode(int dev, int frame) override;

private:
  // Connects when there is no connection; whether one is open afterwards. Lock held.
  bool EnsureConnection();
  bool ReconnectLocked();
  int SetModeLocked();
  std::string TimecodeText(int frame);

  std::recursive_mutex m_lock;
  std::unique_ptr<CTaviskDDR> m_connection;
  bool m_stopPending = false;
  int m_playlistMode = 0;
};

// The process's Tavisk DDR device, made on first use and kept to the end of the process.
CAllHardware* BuiltInTaviskDDRDevice();

}  // namespace kesto
