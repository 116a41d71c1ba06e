#pragma once
// The clip device "Audio Hardware": WAVE files played through the program's sound output (platform
// Sound: libsndfile and ALSA, one sound at a time). A load opens a file under the next alias
// ("Audio Hardware0", "Audio Hardware1", ...), play starts it from the beginning, stop ends it, and a
// move to any timecode goes back to the start. The device has no timecode. Its calls come from the
// user-interface thread and the play threads; one lock serialises them.

#include <mutex>
#include <string>

#include "devices/clip/ClipControl.h"

namespace kesto {

class CAudioHardware : public CAllHardware {
public:
  // Error numbers of the last operation (0: none).
  static constexpr int kErrorNotReady = 276;   // nothing is open
  static constexpr int kErrorNoFile = 275;     // the file cannot be found
  static constexpr int kErrorNotWave = 277;    // the file is not a WAVE file
  static constexpr int kErrorCannotPlay = 278;  // the sound output refused it
  static constexpr int kErrorNoOutput = 279;    // the sound output cannot be opened

  CAudioHardware() = default;
  ~CAudioHardware() override;

  // ---- IClipControl ----
  bool Load(int dev, const std::string& clip, int flags, int inFrame, int outFrame, int thirdFrame, int keyDelay,
            int audioDelay) override;
  bool Play(int dev, int firstFrame, int lastFrame, int thirdFrame, bool loop) override;
  bool PreRoll(int dev, int firstFrame, int lastFrame, int thirdFrame) override { return false; }
  bool Record(int dev, int firstFrame, int lastFrame, int thirdFrame) override { return false; }
  bool Stop(int dev) override;
  bool Jog(int, int) override { return true; }
  bool FastFwd(int) override { return true; }
  bool Rewind(int dev) override;
  bool StepForward(int) override { return true; }
  bool StepBack(int) override { return true; }
  // Back to the start, whatever the frame.
  bool SetTimeCode(int dev, int frame) override;
  int GetTimeCode(int) override { return 0; }
  // The sound output can be opened (or a file is open).
  bool IsConnected(int dev) override;
  bool Configure(int*) override { return false; }
  void GetClipTitle(std::string& title) override { title = "Wa&ve"; }
  int GetDuration() override { return 0; }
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
  // Closes the open file.
  bool Shutdown(uint32_t timeoutMs) override;

  // Whether the clip plays: set by Play, cleared by Stop, by a move to the start and when the sound
  // has played to its end (or another sound took the output).
  bool GetPlayingFlag();
  void SetPlayingFlag(bool on);
  // The alias of the open file, empty when none is open.
  std::string OpenAlias();
  bool IsAtStart();
  int LastErrorNumber();

private:
  bool ToStartLocked();
  void CloseLocked();

  std::mutex m_lock;
  std::string m_openFile;
  std::string m_alias;
  int m_aliasCounter = 0;
  int m_lastError = 0;
  int m_position = -1;  // 0 at the start, -1 after play
  bool m_playing = false;
  int m_finishedAtPlay = 0;
};

// The process's audio device, made on first use and kept to the end of the process.
CAllHardware* BuiltInAudioDevice();

}  // namespace kesto
