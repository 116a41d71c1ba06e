#pragma once
// A clip device for tests of the clip device's callers (clip records, the clip control panel,
// playlists): it keeps a journal of every call it receives, with its arguments, and answers what the
// test set. Place it where the callers look with SetClipDevice (ClipDevices.h), or call it directly.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/clip/ClipControl.h"

namespace kesto::testing {

struct ClipCall {
  ClipCall() = default;
  ClipCall(std::string op_, std::vector<int> args_ = {}, std::string text_ = {}, const CClipData* clip_ = nullptr)
      : op(std::move(op_)), args(std::move(args_)), text(std::move(text_)), clip(clip_) {}
  std::string op;          // the operation's name, "Load", "Play", ...
  std::vector<int> args;   // its integer arguments in order (the device number first where it has one)
  std::string text;        // its string argument (Load's clip name, Browse's path, VerifyFile's path)
  const CClipData* clip = nullptr;  // GetClipData / SetClipData
  bool operator==(const ClipCall& other) const = default;
};

class CRecordingClipDevice : public CAllHardware {
public:
  // What the device answers; the defaults are those of CAllHardware, with every command succeeding.
  struct Answers {
    bool result = true;  // of every command operation (Load ... Clear, SelectPort, SetLoopIn, Configure)
    std::map<std::string, bool> results;  // per operation, over `result`
    int timecode = -1;
    bool connected = true;
    int duration = 0;
    int trimIn = 0;
    std::optional<int> trimOut;  // none: the CAllHardware answer
    bool loop = false;
    int portCount = 1;
    int activePort = 1;
    std::string clipTitle = "A&VI File";
    std::string browseResult;  // empty: Browse chooses nothing
    int configuredDevice = -1;  // Configure sets the device number to it when not -1
    bool canBrowse = false, hasTimeCode = true, canPlayToEnd = true, canLoop = false, canClear = false,
         canConfigure = false;
    HRESULT timelineAdd = E_NOTIMPL, getClipData = E_NOTIMPL, setClipData = E_NOTIMPL;
    int deviceState = kClipDeviceNotConfigured;
    bool plugin = false, quon = false, matrox = false;  // which kind it says it is
  };

  Answers& Set() { return m_answers; }
  std::vector<ClipCall> Journal() const;
  std::vector<ClipCall> JournalOf(const std::string& op) const;
  void ClearJournal();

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
  bool Browse(std::string& path) override;
  bool Configure(int* dev) override;
  void GetClipTitle(std::string& title) override;
  int GetDuration() override;
  int GetTrimIn() override;
  int GetTrimOut() override;
  bool GetLoop() override;
  bool SetLoopIn(int frame) override;
  int GetPortCount(int dev) override;
  int GetActivePort(int dev) override;
  bool SelectPort(int dev, int port) override;
  bool CanBrowse() override { return m_answers.canBrowse; }
  bool HasTimeCode() override { return m_answers.hasTimeCode; }
  bool CanPlayToEnd() override { return m_answers.canPlayToEnd; }
  bool CanLoop() override { return m_answers.canLoop; }
  bool CanClear() override { return m_answers.canClear; }
  bool CanConfigure() override { return m_answers.canConfigure; }
  HRESULT TimelineAdd() override;
  HRESULT GetClipData(CClipData* clip) override;
  HRESULT SetClipData(CClipData* clip) override;
  bool IsPluginDevice() override { return m_answers.plugin; }
  bool IsQuonDevice() override { return m_answers.quon; }
  bool IsMatroxDevice() override { return m_answers.matrox; }
  int GetDeviceState(int dev) override;
  bool VerifyFile(const std::string& path) override;
  bool Shutdown(uint32_t timeoutMs) override;
  bool Start(uint32_t timeoutMs) override;
  bool WaitForTimecode(int dev, int frame) override { return Command("WaitForTimecode", {dev, frame}); }

private:
  bool Command(const std::string& op, std::vector<int> args, std::string text = {});
  void Note(ClipCall call);

  Answers m_answers;
  mutable std::mutex m_lock;
  std::vector<ClipCall> m_journal;
};

}  // namespace kesto::testing
