/*
 * Forwards clip operations to the device objects and supplies a fixed answer when there is no
 * device. Operations that IClipControl offers go straight through the pointer, while the others
 * first cast it to CAllHardware with Hw and treat a pointer of another kind like null. Find turns
 * a name or a panel label into a device. The scene that loaded the audio device last and the panel
 * waiting for its notices are kept here in atomics and passed on to the device.
 * InstallClipDataAccess supplies the two functions through which clip records are read and filled
 * from outside.
 */
#include "media/ClipDevices.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

#include "devices/clip/AudioHardware.h"
#include "devices/clip/ClipControl.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/PluginHardware.h"
#include "devices/clip/QuonHardware.h"
#include "devices/clip/TaviskDDRHardware.h"
#include "media/ClipData.h"
#include "media/ClipHost.h"

namespace kesto::clipdev {
namespace {

// A dynamic_cast of null gives null, so callers need one test for both a missing device and one
// that is not a CAllHardware.
CAllHardware* Hw(IClipControl* d) { return dynamic_cast<CAllHardware*>(d); }

// The audio device's memory of the scene that loaded it last and of the panel that receives its
// end-of-clip notices.
// No scene has loaded it yet: a value no scene index (nor the -1 of a record without a scene) takes.
std::atomic<int> g_audioLoaderScene{INT_MIN};
// A bare address, not owned. The panel compares it with its own address and clears it in its
// destructor, so it does not outlast the panel.
std::atomic<void*> g_audioNotifyTarget{nullptr};

// A Quon port entry of the panel's device list: "* Port  1 : ...".
bool IsQuonPortLabel(const std::string& name) { return name.size() > 6 && name.compare(1, 6, " Port ") == 0; }

}  // namespace

std::string QuonName() { return GetQuonDeviceName(); }
std::string MatroxName() { return GetMatroxDeviceName(); }
std::string InternalPlayerName() { return kInternalClipPlayerName; }
std::string TaviskName() { return GetTaviskDDRDeviceName(); }
std::string AudioName() { return GetAudioDeviceName(); }
std::string SorrelMakoBoardName() { return ClipHost().SorrelMakoBoardName(); }
bool IsMatroxName(const std::string& name) { return IsMatroxDeviceName(name); }
bool IsTaviskName(const std::string& name) { return IsTaviskDDRDeviceName(name); }
bool IsAudioName(const std::string& name) { return IsAudioDeviceName(name); }

// The device lookup comes first and the label test second. A label such as "* Port  5 : ..." has "
// Port " from its second character on and gives the Quon device whatever the port number; the
// number is read separately by GetPortFromLabel. Null means neither matched.
IClipControl* Find(const std::string& name) {
  if (CAllHardware* device = FindClipDevice(name)) return device;
  // The panel's Quon port entries name the Quon device.
  if (IsQuonPortLabel(name)) return GetQuonDevice();
  return nullptr;
}

IClipControl* Quon() { return GetQuonDevice(); }
IClipControl* Matrox() { return GetMatroxDevice(); }
IClipControl* Tavisk() { return GetTaviskDDRDevice(); }
IClipControl* Audio() { return GetAudioDevice(); }
// An empty name is refused before the host is asked, so an unset board name does not count as a
// plug-in.
bool HasPluginNamed(const std::string& name) { return !name.empty() && ClipHost().HasPluginNamed(name); }
// Names for which no device is found are dropped, so the panel does not list a plug-in it cannot
// select.
std::vector<std::string> PluginClipDeviceNames() {
  std::vector<std::string> names;
  for (const std::string& name : ClipHost().PluginClipDeviceNames())
    if (FindClipDevice(name) != nullptr) names.push_back(name);
  return names;
}
int32_t MakeLoadFlags(bool audio, bool video, bool loop) { return MakeClipLoadFlags(audio, video, loop); }

// Board and port count from 0. A CQuonHardware answers from its port table; another device in its
// place is asked for its device state. Without a Quon device the default answer says that nothing
// is present.
QuonPort QuonPortInfo(int board, int port) {
  QuonPort info;
  CAllHardware* quon = GetQuonDevice();
  if (quon == nullptr) return info;
  if (auto* table = dynamic_cast<CQuonHardware*>(quon)) {
    info.boardPresent = table->BoardRecord(board).present != 0;
    info.configured = table->PortState(board, port) >= kClipDeviceConfigured;
    info.deviceText = table->PortName(board, port);
    info.userName = table->PortDescription(board, port).substr(0, 31);
    return info;
  }
  // A device without the Quon port table: its device states say which ports are there.
  const int state = quon->GetDeviceState(board * 4 + port + 1);
  // Device numbers start at 1 with four ports to a board, so board 2, port 3 asked for state 2 * 4
  // + 3 + 1 = 12. That one state answers both questions, and the two texts stay empty.
  info.boardPresent = state >= kClipDeviceConfigured;
  info.configured = state >= kClipDeviceConfigured;
  return info;
}

// The Tavisk DDR device keeps its server connection itself; a placed stand-in has none to open or close.
bool ConnectTavisk() {
  auto* ddr = dynamic_cast<CTaviskDDRHardware*>(GetTaviskDDRDevice());
  return ddr != nullptr && ddr->Reconnect();
}
bool DisconnectTavisk() {
  auto* ddr = dynamic_cast<CTaviskDDRHardware*>(GetTaviskDDRDevice());
  return ddr != nullptr && ddr->Disconnect();
}
bool TaviskServerMode4() {
  auto* ddr = dynamic_cast<CTaviskDDRHardware*>(GetTaviskDDRDevice());
  return ddr != nullptr && ddr->IsPlaylistModeActive();
}

int AudioLoaderScene() { return g_audioLoaderScene.load(); }
// The number is kept here as well as in the device, so AudioLoaderScene answers even when the
// audio device is not a CAudioHardware.
void SetAudioLoaderScene(int scene) {
  g_audioLoaderScene.store(scene);
  if (auto* audio = dynamic_cast<CAudioHardware*>(GetAudioDevice())) audio->SetLoadingOwner(scene);
}
void SetAudioNotifyTarget(void* panel, ReceiverId window) {
  g_audioNotifyTarget.store(panel);
  // Without a panel the window is sent as 0, whatever the window argument holds.
  if (auto* audio = dynamic_cast<CAudioHardware*>(GetAudioDevice())) audio->SetNotifyWindow(panel ? window : 0);
}
void* AudioNotifyTarget() { return g_audioNotifyTarget.load(); }

int32_t SwitcherDelay() {
  CAllHardware* matrox = GetMatroxDevice();
  return matrox != nullptr ? matrox->GetSwitcherDelay() : 0;
}

// A device counts as audio when it says so itself or when it is the one registered as the audio
// device. The null test must come first: with no audio device registered, a null pointer would
// otherwise equal the registered one. IsTavisk, IsMatrox and IsQuon work the same way.
bool IsAudio(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr && (h->IsAudioDevice() || h == GetAudioDevice());
}
bool IsTavisk(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr && (h->IsTaviskDevice() || h == GetTaviskDDRDevice());
}
bool IsPlugin(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr && h->IsPluginDevice();
}
bool IsMatrox(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr && (h->IsMatroxDevice() || h == GetMatroxDevice());
}
bool IsQuon(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr && (h->IsQuonDevice() || h == GetQuonDevice());
}
// CClipData::Play relies on this to leave out the load before a play while the load state is 0.
bool KeepsClipLoaded(IClipControl* d) { return IsMatrox(d); }

bool Load(IClipControl* d, int32_t port, const std::string& file, int32_t options, int32_t first, int32_t last,
          int32_t offset, int32_t keyDelay, int32_t audioDelay) {
  return d != nullptr && d->Load(port, file, options, first, last, offset, keyDelay, audioDelay);
}
bool Play(IClipControl* d, int32_t port, int32_t in, int32_t out, int32_t start, bool loop) {
  return d != nullptr && d->Play(port, in, out, start, loop);
}
bool Record(IClipControl* d, int32_t port) { return d != nullptr && d->Record(port, -1, -1, -1); }
bool Stop(IClipControl* d, int32_t port) { return d != nullptr && d->Stop(port); }
bool Jog(IClipControl* d, int32_t port, int32_t speed) { return d != nullptr && d->Jog(port, speed); }
bool FastFwd(IClipControl* d, int32_t port) { return d != nullptr && d->FastFwd(port); }
bool Rewind(IClipControl* d, int32_t port) { return d != nullptr && d->Rewind(port); }
bool NextFrame(IClipControl* d, int32_t port) { return d != nullptr && d->StepForward(port); }
bool PrevFrame(IClipControl* d, int32_t port) { return d != nullptr && d->StepBack(port); }
bool GotoTimeCode(IClipControl* d, int32_t port, int32_t frame) { return d != nullptr && d->SetTimeCode(port, frame); }
// The answer -1 stands for no time code, and the panel's timer then leaves its position field
// alone.
int32_t GetTimeCode(IClipControl* d, int32_t port) { return d != nullptr ? d->GetTimeCode(port) : -1; }
bool Connected(IClipControl* d, int32_t port) { return d != nullptr && d->IsConnected(port); }
int VerifyFileInfo(IClipControl* d, const std::string& file) {
  CAllHardware* h = Hw(d);
  return h != nullptr && h->VerifyFile(file) ? 1 : 0;
}
// The buffer starts zeroed and the device is told its size. A return of 0 means there is no text,
// which callers meet with a message of their own.
std::string GetLastError(IClipControl* d) {
  CAllHardware* h = Hw(d);
  if (h == nullptr) return {};
  char buffer[512] = {};
  if (h->GetLastError(buffer, int(sizeof buffer)) == 0) return {};
  return buffer;
}
bool Clear(IClipControl* d, int32_t board) { return d != nullptr && d->Clear(board); }
bool Browse(IClipControl* d, std::string& path) { return d != nullptr && d->Browse(path); }
bool Configure(IClipControl* d, int32_t* port) { return d != nullptr && d->Configure(port); }
// The default text is handed to the device, which may replace it; what is in the string afterwards
// is the title.
std::string ClipTitle(IClipControl* d) {
  std::string title = "A&VI File";
  if (d != nullptr) d->GetClipTitle(title);
  return title;
}
int32_t Duration(IClipControl* d) { return d != nullptr ? d->GetDuration() : 0; }
int32_t GetTrimIn(IClipControl* d) { return d != nullptr ? d->GetTrimIn() : 0; }
// Without a device the out point is -1, the value that clip records use for playing to the end.
int32_t GetTrimOut(IClipControl* d) { return d != nullptr ? d->GetTrimOut() : -1; }
bool GetLoop(IClipControl* d) { return d != nullptr && d->GetLoop(); }
bool LoopFrame(IClipControl* d, int32_t frame) { return d != nullptr && d->SetLoopIn(frame); }
int32_t GetNumberOfBoards(IClipControl* d, int32_t port) { return d != nullptr ? d->GetPortCount(port) : 1; }
int32_t GetActiveBoard(IClipControl* d, int32_t port) { return d != nullptr ? d->GetActivePort(port) : 1; }
bool SetActiveBoard(IClipControl* d, int32_t port, int32_t board) {
  return d != nullptr && d->SelectPort(port, board);
}
bool CanBrowse(IClipControl* d) { return d != nullptr && d->CanBrowse(); }
bool CanSetTimeCode(IClipControl* d) { return d != nullptr && d->HasTimeCode(); }
bool CanPlayToEnd(IClipControl* d) { return d != nullptr && d->CanPlayToEnd(); }
bool CanLoop(IClipControl* d) { return d != nullptr && d->CanLoop(); }
bool CanClear(IClipControl* d) { return d != nullptr && d->CanClear(); }
bool CanConfigure(IClipControl* d) { return d != nullptr && d->CanConfigure(); }
// E_NOTIMPL tells the panel that the device has no timeline of its own, and the panel then adds
// the clip through ClipHost. SetClipData uses the same answer for updates.
HRESULT TimelineAdd(IClipControl* d) { return d != nullptr ? d->TimelineAdd() : E_NOTIMPL; }
HRESULT SetClipData(IClipControl* d, CClipData& clip) { return d != nullptr ? d->SetClipData(&clip) : E_NOTIMPL; }
// Only the returned port number is used; the board and port that the parser fills in are dropped.
// Callers take -1 as a label that does not belong to the device.
int32_t GetPortFromLabel(IClipControl* d, const std::string& label) {
  CAllHardware* h = Hw(d);
  if (h == nullptr) return -1;
  int board = 0, port = 0;
  return h->ParsePortText(label, board, port);
}
int32_t GetPortKind(IClipControl* d, int32_t port) {
  CAllHardware* h = Hw(d);
  return h != nullptr ? h->GetDeviceState(port) : 0;
}
void RebuildFG(IClipControl* d) {
  if (CAllHardware* h = Hw(d)) h->RebuildFG();
}
bool Shutdown(IClipControl* d, uint32_t timeout) {
  CAllHardware* h = Hw(d);
  return h != nullptr && h->Shutdown(timeout);
}
bool Start(IClipControl* d, uint32_t timeout) {
  CAllHardware* h = Hw(d);
  return h != nullptr && h->Start(timeout);
}
bool EnableScrubbing(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr && h->EnableScrubbing();
}
bool IsScrubbing(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr && h->IsScrubbing();
}
bool IsPlaying(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr && h->IsPlaying();
}
bool ClearPrevClips(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr && h->ClearPrevClips();
}
bool HardwareIsServer(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr && h->HardwareIsServer();
}
int GetFrameRate(IClipControl* d) {
  CAllHardware* h = Hw(d);
  return h != nullptr ? h->GetFrameRate() : 0;
}

// The eight numbers a plug-in exchanges: port, switch bits, the further frame value (the length that
// `SetClip` stores), in, out, key delay, audio delay and the loop frame.
void InstallClipDataAccess(bool on) {
  // An empty access object replaces the functions installed earlier.
  if (!on) {
    SetClipDataAccess({});
    return;
  }
  ClipDataAccess access;
  access.read = [](const CClipData& clip) {
    ClipDataFields f;
    f.name = clip.FileName;
    f.port = clip.Port;
    f.switches = clip.Flags;
    f.frame = clip.Length;
    f.in = clip.InPoint;
    f.out = clip.OutPoint;
    f.keyDelay = clip.KeyDelay;
    f.audioDelay = clip.AudioDelay;
    f.last = clip.LoopFrame;
    return f;
  };
  access.apply = [](CClipData& clip, const ClipDataFields& f, const std::string& pluginName) {
    clip.FileName = f.name;
    // The plug-in's name becomes the device label, and the frame value goes last because ClipSpec
    // ends with the length. HardwareName and Device are left as they are.
    clip.SetClip({f.port, pluginName, f.in, f.out, f.frame});
    // Switches are added and not taken away: Flags 4 with switches 3 gives 7, and a 0 in the
    // switches leaves a set bit on.
    clip.Flags |= f.switches;
    clip.KeyDelay = f.keyDelay;
    clip.AudioDelay = f.audioDelay;
    clip.LoopFrame = f.last;
  };
  SetClipDataAccess(std::move(access));
}

}  // namespace kesto::clipdev
