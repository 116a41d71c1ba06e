#pragma once
// The clip record's and the clip control panel's one door to the clip devices: the device names, the
// lookup by name, the Quon port table, the Tavisk DDR connection, the audio device's loader scene and
// the device operations, each answering false (or 0, or nothing) without a device. Everything here
// passes to the devices of devices/clip.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MessageHub.h"
#include "platform/WinTypes.h"

namespace kesto {

class IClipControl;
class CClipData;

namespace clipdev {

// Lets plug-in clip devices read and fill clip records (their "GetClipData" and "SetClipData"); the
// program installs it at start-up, and `false` takes it away again.
void InstallClipDataAccess(bool on);

// The least clip length in frames that the internal clip player accepts (MIN_CUTLIST_SIZE of the
// clip-player library).
constexpr int32_t kMinCutlistSize = 30;

// ---- names ----
std::string QuonName();            // "Quon"
std::string MatroxName();          // "Matrox"
std::string InternalPlayerName();  // "Internal Clip Player", the panel's list text for the Matrox device
std::string TaviskName();          // "Tavisk DDR"
std::string AudioName();           // "Audio Hardware"
std::string SorrelMakoBoardName();
bool IsMatroxName(const std::string& name);
bool IsTaviskName(const std::string& name);
bool IsAudioName(const std::string& name);

// ---- devices ----
IClipControl* Find(const std::string& name);
IClipControl* Quon();
IClipControl* Matrox();
IClipControl* Tavisk();
IClipControl* Audio();
bool HasPluginNamed(const std::string& name);
// The names of the loaded plug-ins that offer a clip device, in list order.
std::vector<std::string> PluginClipDeviceNames();
int32_t MakeLoadFlags(bool audio, bool video, bool loop);

// ---- the Quon port table ----
struct QuonPort {
  bool boardPresent = false;
  bool configured = false;
  std::string deviceText;
  std::string userName;
};
QuonPort QuonPortInfo(int board, int port);

// ---- the Tavisk DDR connection ----
bool ConnectTavisk();
bool DisconnectTavisk();
bool TaviskServerMode4();

// ---- the audio device ----
int AudioLoaderScene();
void SetAudioLoaderScene(int scene);
// The panel that receives the audio device's end-of-clip notices at its window; none releases it.
void SetAudioNotifyTarget(void* panel, ReceiverId window = 0);
void* AudioNotifyTarget();

// ---- the internal clip player ----
int32_t SwitcherDelay();

// ---- device operations ----
bool IsAudio(IClipControl* d);
bool IsTavisk(IClipControl* d);
bool IsPlugin(IClipControl* d);
bool IsMatrox(IClipControl* d);
bool IsQuon(IClipControl* d);
bool KeepsClipLoaded(IClipControl* d);
bool Load(IClipControl* d, int32_t port, const std::string& file, int32_t options, int32_t first, int32_t last,
          int32_t offset, int32_t keyDelay, int32_t audioDelay);
bool Play(IClipControl* d, int32_t port, int32_t in, int32_t out, int32_t start, bool loop);
bool Record(IClipControl* d, int32_t port);
bool Stop(IClipControl* d, int32_t port);
bool Jog(IClipControl* d, int32_t port, int32_t speed);
bool FastFwd(IClipControl* d, int32_t port);
bool Rewind(IClipControl* d, int32_t port);
bool NextFrame(IClipControl* d, int32_t port);
bool PrevFrame(IClipControl* d, int32_t port);
bool GotoTimeCode(IClipControl* d, int32_t port, int32_t frame);
int32_t GetTimeCode(IClipControl* d, int32_t port);
bool Connected(IClipControl* d, int32_t port);
int VerifyFileInfo(IClipControl* d, const std::string& file);
// The device's last error text; empty when it has none.
std::string GetLastError(IClipControl* d);
bool Clear(IClipControl* d, int32_t board);
bool Browse(IClipControl* d, std::string& path);
bool Configure(IClipControl* d, int32_t* port);
std::string ClipTitle(IClipControl* d);
int32_t Duration(IClipControl* d);
int32_t GetTrimIn(IClipControl* d);
int32_t GetTrimOut(IClipControl* d);
bool GetLoop(IClipControl* d);
bool LoopFrame(IClipControl* d, int32_t frame);
int32_t GetNumberOfBoards(IClipControl* d, int32_t port);
int32_t GetActiveBoard(IClipControl* d, int32_t port);
bool SetActiveBoard(IClipControl* d, int32_t port, int32_t board);
bool CanBrowse(IClipControl* d);
bool CanSetTimeCode(IClipControl* d);
bool CanPlayToEnd(IClipControl* d);
bool CanLoop(IClipControl* d);
bool CanClear(IClipControl* d);
bool CanConfigure(IClipControl* d);
HRESULT TimelineAdd(IClipControl* d);
HRESULT SetClipData(IClipControl* d, CClipData& clip);
int32_t GetPortFromLabel(IClipControl* d, const std::string& label);
int32_t GetPortKind(IClipControl* d, int32_t port);
void RebuildFG(IClipControl* d);
bool Shutdown(IClipControl* d, uint32_t timeout);
bool Start(IClipControl* d, uint32_t timeout);
bool EnableScrubbing(IClipControl* d);
bool IsScrubbing(IClipControl* d);
bool IsPlaying(IClipControl* d);
bool ClearPrevClips(IClipControl* d);
bool HardwareIsServer(IClipControl* d);
// The device takes the main frame's frame rate again.
int GetFrameRate(IClipControl* d);

}  // namespace clipdev
}  // namespace kesto
