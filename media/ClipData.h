#pragma once
// The record of one clip on a clip device: which device and port play it, which file (or server event)
// it is, its in and out points, loop frame, switches and key and audio delays, with the operations that
// drive the device through IClipControl: load, cue, go to a frame, play, stop and loop. Clip elements
// embed one and store it in message files, the clip control panel edits one and keeps it alone in ".ccf"
// clip files.
//
// The class-wide load state says whether the clip on the devices must be loaded again:
// 0 the last load succeeded, 1 the panel has just loaded or changed the clip itself, 2 load again,
// 3 the audio device was busy with another scene's clip and the load was skipped.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Archive.h"
#include "platform/WinTypes.h"

namespace kesto {

class IClipControl;
class CPrimitive;
class Archive;

// The five values `SetClip` takes.
struct ClipSpec {
  int32_t port = -1;
  std::string label;
  int32_t inPoint = 0;
  int32_t outPoint = 0;
  int32_t length = 0;
};

class CClipData : public ArchiveObject {
public:
  static constexpr int32_t kVersion = 5;
  enum Flag : int32_t { FlagVideo = 1, FlagAudio = 2, FlagLoop = 4, FlagPlayToEnd = 0x40 };
  // Load options the record adds to the video, audio and loop bits.
  static constexpr int32_t kReloadOption = 0x10;
  static constexpr const char* kLoopFrameRefusal = "Loop frame must be within start and end points of clip";

  CClipData() = default;
  CClipData(const CClipData& other) : ArchiveObject() { *this = other; }
  CClipData& operator=(const CClipData& other);
  ~CClipData() override = default;

  static const ArchiveClass& Class();
  const ArchiveClass& GetRuntimeClass() const override { return Class(); }
  // Reading accepts versions 1 to 5; a newer one is the archive's bad-schema error.
  void Serialize(Archive& ar) override;

  // ---- the class-wide load state ----
  static int GetLoadState() { return s_loadState.load(); }
  static void SetLoadState(int state) { s_loadState.store(state); }

  // ---- record ----
  void SetClip(const ClipSpec& clip);
  // Stores the name and finds its device (none when no device bears it).
  IClipControl* SetHardwareName(const std::string& name);
  std::string GetHardwareName() const { return HardwareName; }
  std::string GetAviFile() const { return FileName; }
  bool GetVideo() const { return HasFlags(FlagVideo); }
  void SetVideo(bool on) { SetFlags(FlagVideo, on); }
  bool GetAudio() const { return HasFlags(FlagAudio); }
  void SetAudio(bool on) { SetFlags(FlagAudio, on); }
  bool GetLoop() const { return HasFlags(FlagLoop); }
  void SetLoop(bool on) { SetFlags(FlagLoop, on); }
  bool HasFlags(int32_t mask) const { return (Flags & mask) == mask; }
  void SetFlags(int32_t mask, bool on) { Flags = on ? (Flags | mask) : (Flags & ~mask); }

  // ---- device operations (false, or nothing, without a device) ----
  bool Load(const std::string& file, bool loop, bool audio, bool video, int32_t first, int32_t last, int32_t offset,
            int32_t keyDelay, int32_t audioDelay, bool forPlayback);
  bool LoadFrom(int32_t offset);
  bool CueClip();
  bool GotoFrame(int32_t offset);
  // A port of 0 or less gives the record's own port.
  bool Play(int32_t startFrame, int32_t port = 0);
  bool PlayRange(int32_t startFrame);
  bool Stop();
  // Refuses (with the message box) a loop frame outside the clip.
  void SetLoopFrame(int32_t loopFrame);
  bool ClipExists();
  bool IsConnected();
  bool IsPlaying();
  bool IsScrubbing();
  bool ClearPrevClips();
  void RebuildFG();
  int32_t GetActiveBoard();
  // "Audio" on the audio device, else "Video" (also without a device).
  std::string GetMediaType() const;
  HRESULT AddToBoardTimeline();

  // ---- members ----
  int32_t Version = kVersion;
  int32_t Port = -1;
  std::string DeviceLabel;
  std::string HardwareName;
  IClipControl* Device = nullptr;  // not owned
  int32_t InPoint = 0;
  int32_t OutPoint = 0;
  int32_t Length = 0;
  std::string FileName;
  int32_t Flags = 0;
  int32_t KeyDelay = 0;
  int32_t AudioDelay = 0;
  int32_t LoopFrame = 0;
  CPrimitive* Owner = nullptr;  // not owned, not copied
  std::string ClipFilePath;     // not stored, not copied

private:
  int32_t LoadOptions(bool loop, bool audio, bool video) const;
  int32_t SceneIndex() const;

  static std::atomic<int> s_loadState;
};

// What an element holding a clip record offers the clip control panel and the timeline commands.
class IClipRecordHolder {
public:
  virtual ~IClipRecordHolder() = default;
  virtual bool IsClip() const { return true; }
  // Copies the record into `into` (operator=); false without a record.
  virtual bool CopyClipRecord(CClipData& into) const = 0;
  virtual CClipData* GetClipRecord() = 0;
};

}  // namespace kesto
