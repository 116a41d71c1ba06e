/*
 * Holds the data of one clip and drives the device that plays it. HardwareName is resolved to a
 * Device pointer through clipdev::Find, and the device operations hand that pointer, the port and
 * the clip's range to clipdev. CueClip, GotoFrame, Play and SetLoopFrame bring the clip onto the
 * device through Load where the device needs it. Load notes its outcome in a load state that is
 * shared by all records, so one record's failed load also influences the next record's options.
 */
#include "media/ClipData.h"

#include "media/ClipDevices.h"
#include "media/ClipFileView.h"
#include "media/ClipHost.h"
#include "platform/Prompt.h"

namespace kesto {

std::atomic<int> CClipData::s_loadState{2};

namespace {

int32_t ReadInt(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

}  // namespace

const ArchiveClass& CClipData::Class() {
  static const ArchiveClass cls{"CClipData", UINT(kVersion), [] { return new CClipData; }, nullptr};
  return cls;
}

// The device is looked up again by name rather than copied. Owner and ClipFilePath keep this
// object's own values, so a copy stays tied to its own element.
CClipData& CClipData::operator=(const CClipData& other) {
  if (this == &other) return *this;
  // Must be compared before FileName is overwritten below, or the two names would always match.
  const bool sameFile = FileName == other.FileName;
  Version = other.Version;
  Port = other.Port;
  DeviceLabel = other.DeviceLabel;
  InPoint = other.InPoint;
  OutPoint = other.OutPoint;
  Length = other.Length;
  HardwareName = other.HardwareName;
  Flags = other.Flags;
  FileName = other.FileName;
  KeyDelay = other.KeyDelay;
  AudioDelay = other.AudioDelay;
  LoopFrame = other.LoopFrame;
  Device = clipdev::Find(HardwareName);
  if (sameFile && Device != nullptr && clipdev::IsTavisk(Device)) SetLoadState(2);
  return *this;
}

void CClipData::SetClip(const ClipSpec& clip) {
  Port = clip.port;
  DeviceLabel = clip.label;
  InPoint = clip.inPoint;
  OutPoint = clip.outPoint;
  Length = clip.length;
}

IClipControl* CClipData::SetHardwareName(const std::string& name) {
  HardwareName = name;
  Device = clipdev::Find(name);
  return Device;
}

void CClipData::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // Writes kVersion rather than Version, so a record read from an older layout is stored in the
    // current one. The order here must match the reading branch.
    ar << LONG(kVersion) << LONG(Port) << DeviceLabel << LONG(InPoint) << LONG(OutPoint) << LONG(Length)
       << HardwareName << FileName << LONG(Flags) << LONG(KeyDelay) << LONG(AudioDelay) << LONG(LoopFrame);
    return;
  }
  const int32_t version = ReadInt(ar);
  // Tested before the first member is assigned, so a refused record leaves this object as it was.
  if (version < 1 || version > kVersion)
    throw ArchiveException(ArchiveException::badSchema, "clip record version " + std::to_string(version));
  Version = version;
  Port = ReadInt(ar);
  ar >> DeviceLabel;
  InPoint = ReadInt(ar);
  OutPoint = ReadInt(ar);
  Length = ReadInt(ar);
  // Versions 1 and 2 hold no delays and versions below 4 no loop frame. Clearing first keeps
  // values from an earlier use of this object from surviving.
  KeyDelay = AudioDelay = LoopFrame = 0;
  if (version == 1) {
    SetHardwareName(clipdev::QuonName());
  } else {
    std::string name;
    ar >> name;
    SetHardwareName(name);
    ar >> FileName;
    if (version >= 5) {
      Flags = ReadInt(ar);
    } else {
      // Versions 2 to 4 store three integers in the order loop, audio, video instead of one bit
      // field. Values 1, 0, 1 set FlagLoop and FlagVideo, which is 4 + 1 = 5.
      const bool loop = ReadInt(ar) != 0;
      const bool audio = ReadInt(ar) != 0;
      const bool video = ReadInt(ar) != 0;
      SetLoop(loop);
      SetAudio(audio);
      SetVideo(video || clipdev::IsMatroxName(HardwareName));
    }
  }
  if (version >= 3) {
    KeyDelay = ReadInt(ar);
    AudioDelay = ReadInt(ar);
  }
  if (version >= 4) LoopFrame = ReadInt(ar);
  if (clipdev::IsTaviskName(HardwareName)) {
    SetLoadState(2);
    clipdev::DisconnectTavisk();
  }
}

// ---- device operations ---------------------------------------------------------------------------

int32_t CClipData::LoadOptions(bool loop, bool audio, bool video) const {
  int32_t options = clipdev::MakeLoadFlags(audio, video, loop);
  // States 1, 2 and 3 add the reload option; after a successful load the options go out without
  // it.
  if (GetLoadState() != 0) options |= kReloadOption;
  return options;
}

int32_t CClipData::SceneIndex() const { return Owner != nullptr ? ClipHost().SceneIndex(Owner) : -1; }

// The options are worked out before the load state changes, so they reflect how the previous load
// ended.
bool CClipData::Load(const std::string& file, bool loop, bool audio, bool video, int32_t first, int32_t last,
                     int32_t offset, int32_t keyDelay, int32_t audioDelay, bool forPlayback) {
  if (Device == nullptr) return false;
  const int32_t options = LoadOptions(loop, audio, video);
  const int32_t scene = SceneIndex();
  const bool audioDevice = clipdev::IsAudio(Device);
  if (audioDevice && forPlayback) {
    // The scene that loaded the audio device last gets it stopped and ready, without a new load
    // and without a change of the load state.
    if (clipdev::AudioLoaderScene() == scene) {
      clipdev::Stop(Device, Port);
      return true;
    }
    // Another scene's clip is still sounding and is left to play. State 3 lets GotoFrame tell this
    // skipped load from a successful one.
    if (clipdev::IsPlaying(Device)) {
      SetLoadState(3);
      return false;
    }
  }
  if (!clipdev::Load(Device, Port, file, options, first, last, offset, keyDelay, audioDelay)) {
    SetLoadState(2);
    return false;
  }
  if (audioDevice) clipdev::SetAudioLoaderScene(scene);
  SetLoadState(0);
  return true;
}

bool CClipData::LoadFrom(int32_t offset) {
  return Load(FileName, false, GetAudio(), GetVideo(), InPoint, OutPoint, offset, KeyDelay, AudioDelay, false);
}

// The Matrox device is not loaded here: it goes to frame 0 only if its clip is loaded and it is
// scrubbing. Other devices are loaded and sent to InPoint, and the answer is that of the go-to,
// not of the load.
bool CClipData::CueClip() {
  if (Device == nullptr) return false;
  if (!clipdev::IsMatroxName(HardwareName)) {
    Load(FileName, GetLoop(), GetAudio(), GetVideo(), InPoint, OutPoint, 0, KeyDelay, AudioDelay, false);
    return clipdev::GotoTimeCode(Device, Port, InPoint);
  }
  if (GetLoadState() != 0 || !clipdev::IsScrubbing(Device)) return false;
  return clipdev::GotoTimeCode(Device, Port, 0);
}

bool CClipData::GotoFrame(int32_t offset) {
  if (Device == nullptr) return false;
  if (ClipHost().IsPanelOrPlaylistBusy()) return true;
  if (!clipdev::IsMatroxName(HardwareName)) {
    Load(FileName, GetLoop(), GetAudio(), GetVideo(), InPoint, OutPoint, 0, KeyDelay, AudioDelay, true);
    // After a skipped load a go-to would move the clip another scene is playing, so the device is
    // left alone.
    if (GetLoadState() == 2 || GetLoadState() == 3) return true;
    // The offset counts from the in point: InPoint 100 and offset 25 go to frame 125.
    return clipdev::GotoTimeCode(Device, Port, InPoint + offset);
  }
  // On the Matrox device an offset of -1 is accepted in any load state and, outside scrub mode,
  // goes to frame 0. Other offsets need load state 0 and an open panel in scrub mode.
  if (GetLoadState() != 0 && offset != -1) return false;
  if (CClipFileView::FirstOpen() != nullptr && CClipFileView::ScrubMode) {
    clipdev::EnableScrubbing(Device);
    return clipdev::GotoTimeCode(Device, Port, offset);
  }
  if (offset != -1) return false;
  return clipdev::GotoTimeCode(Device, Port, 0);
}

bool CClipData::Play(int32_t startFrame, int32_t port) {
  if (Device == nullptr) return false;
  // A device that keeps its clip is loaded again only when the load state is not 0; other devices
  // are loaded before each play. The port argument does not reach this load, which uses Port.
  if (GetLoadState() != 0 || !clipdev::KeepsClipLoaded(Device))
    Load(FileName, GetLoop(), GetAudio(), GetVideo(), InPoint, OutPoint, 0, KeyDelay, AudioDelay, false);
  if (clipdev::IsTavisk(Device) && GetLoop()) return clipdev::Play(Device, Port, InPoint, OutPoint, startFrame, true);
  return clipdev::Play(Device, port > 0 ? port : Port, -1, -1, startFrame, false);
}

// Does not load, so the clip must already be on the device.
bool CClipData::PlayRange(int32_t startFrame) {
  if (Device == nullptr) return false;
  return clipdev::Play(Device, Port, InPoint, OutPoint, startFrame, GetLoop());
}

bool CClipData::Stop() { return Device != nullptr && clipdev::Stop(Device, Port); }

void CClipData::SetLoopFrame(int32_t loopFrame) {
  if (Device == nullptr) return;
  if (loopFrame == 0) {
    Load(FileName, true, GetAudio(), GetVideo(), InPoint, OutPoint, 0, KeyDelay, AudioDelay, false);
    clipdev::LoopFrame(Device, 0);
    return;
  }
  // Frame numbers compare as unsigned values: an out point of -1 lies beyond every frame.
  const uint32_t frame = uint32_t(loopFrame);
  // Both ends are excluded: with points 10 and 50, frames 11 to 49 are accepted. The clip is then
  // loaded from the loop frame instead of the in point.
  if (frame > uint32_t(InPoint) && frame < uint32_t(OutPoint)) {
    Load(FileName, true, GetAudio(), GetVideo(), loopFrame, OutPoint, 0, KeyDelay, AudioDelay, false);
    clipdev::LoopFrame(Device, loopFrame);
    return;
  }
  AskUser(kLoopFrameRefusal, "", MB_OK);
}

bool CClipData::ClipExists() {
  return Device != nullptr && clipdev::Connected(Device, Port) && clipdev::VerifyFileInfo(Device, FileName) == 1;
}

bool CClipData::IsConnected() { return Device != nullptr && clipdev::Connected(Device, Port); }
bool CClipData::IsPlaying() { return Device != nullptr && clipdev::IsPlaying(Device); }
bool CClipData::IsScrubbing() { return Device != nullptr && clipdev::IsScrubbing(Device); }
bool CClipData::ClearPrevClips() { return Device != nullptr && clipdev::ClearPrevClips(Device); }
void CClipData::RebuildFG() {
  if (Device != nullptr) clipdev::RebuildFG(Device);
}
int32_t CClipData::GetActiveBoard() { return Device != nullptr ? clipdev::GetActiveBoard(Device, Port) : 0; }

std::string CClipData::GetMediaType() const {
  return Device != nullptr && clipdev::IsAudio(Device) ? "Audio" : "Video";
}

// Lends the record to the board's device: the name is switched, the clip loaded and added, and the
// old name put back whether or not that worked. E_NOINTERFACE means no such plug-in, E_FAIL no
// device or a failed load.
HRESULT CClipData::AddToBoardTimeline() {
  const std::string board = clipdev::SorrelMakoBoardName();
  if (!clipdev::HasPluginNamed(board)) return E_NOINTERFACE;
  const std::string remembered = HardwareName;
  SetHardwareName(board);
  HRESULT result = E_FAIL;
  if (Device != nullptr &&
      Load(FileName, GetLoop(), GetAudio(), GetVideo(), InPoint, OutPoint, 0, KeyDelay, AudioDelay, false)) {
    clipdev::LoopFrame(Device, LoopFrame);
    result = clipdev::TimelineAdd(Device);
  }
  SetHardwareName(remembered);
  return result;
}

}  // namespace kesto
