/*
 * Binds the Leitch driver DLL at run time and gives the other code its entry points, with small
 * wrappers that turn failures into library status codes. LoadLeitchLibrary must succeed before the
 * entries are usable; until then they are null and the wrappers here answer kLtvNotImplemented.
 * One process-wide binding holds the module, the table of entries and the loaded flag. Negative
 * statuses mean failure throughout. Two helpers at the end give Windows events the same status
 * codes.
 */
#include "boards/leitch/LeitchLibrary.h"

#include <atomic>
#include <mutex>

#include "boards/leitch/RingBuffer.h"
#include "platform/DynamicLibrary.h"
#include "platform/Logger.h"
#include "platform/Prompt.h"
#include "playout/ChannelHooks.h"

namespace kesto {
namespace {

constexpr const char* kLeitchLibraryName = "LtvDdr.dll";
// These two are the Windows error codes for a missing module and a missing procedure.
constexpr uint32_t kLeitchModuleNotFound = 126;
constexpr uint32_t kLeitchProcNotFound = 127;

// The mutex covers loading and unloading. Leitch() reads the entries without it, so the table must
// not change while other threads make library calls.
struct LeitchBinding {
  std::mutex lock;  // loading
  DynamicLibrary library;
  LeitchEntries entries;
  std::atomic<bool> loaded{false};
  std::atomic<bool> warnOnce{true};
};

// Made on first use, so it is ready even for a caller that runs during static initialisation.
LeitchBinding& LeitchB() {
  static LeitchBinding binding;
  return binding;
}

void LeitchSplashLog(int level, const std::string& text) {
  if (ChannelServices::IsLogging()) ChannelServices::Log("SplashScreen", level, "%s", text.c_str());
}

// A missing export leaves the entry null, which the fallback names and the null tests in the
// wrappers rely on.
template <class Entry>
bool LeitchResolve(DynamicLibrary& library, Entry& entry, const char* name) {
  entry = library.Entry<Entry>(name);
  return entry != nullptr;
}

// The entries in the library's own order; false at the first required one missing.
bool LeitchResolveAll(DynamicLibrary& l, LeitchEntries& e) {
  // The && chain stops at the first missing name, so the entries after it stay null and the whole
  // table has to be discarded.
  const bool core = LeitchResolve(l, e.QueryNumDevices, "LtvDdrQueryNumDevices") &&
                    LeitchResolve(l, e.ObjDereference, "LtvObjDereference") &&
                    LeitchResolve(l, e.GfxGetFramestore, "LtvGfxGetFramestore") &&
                    LeitchResolve(l, e.VideoGetStandard, "LtvVideoGetStandard") &&
                    LeitchResolve(l, e.GetSystemInfo, "LtvDdrGetSystemInfo") && LeitchResolve(l, e.DdrReset, "LtvDdrReset") &&
                    LeitchResolve(l, e.VideoSetStandard, "LtvVideoSetStandard") &&
                    LeitchResolve(l, e.MixSetSimpleMux, "LtvMixSetSimpleMux") &&
                    LeitchResolve(l, e.MixSetMixEffects, "LtvMixSetMixEffects") &&
                    LeitchResolve(l, e.SetHdVideoMixerType, "LtvDdrSetHdVideoMixerType") &&
                    LeitchResolve(l, e.VideoGetGenlock, "LtvVideoGetGenlock") &&
                    LeitchResolve(l, e.VideoSetGenlock, "LtvVideoSetGenlock") &&
                    LeitchResolve(l, e.QueryDeviceCaps, "LtvDdrQueryDeviceCaps") &&
                    LeitchResolve(l, e.GfxSetFramestore, "LtvGfxSetFramestore") && LeitchResolve(l, e.GfxErase, "LtvGfxErase") &&
                    LeitchResolve(l, e.VideoCaptureImage, "LtvVideoCaptureImage") &&
                    LeitchResolve(l, e.MixGetSimpleMux, "LtvMixGetSimpleMux") && LeitchResolve(l, e.GfxWrite, "LtvGfxWrite") &&
                    LeitchResolve(l, e.WaitForTopOfField, "LtvDdrWaitForTopOfField") &&
                    LeitchResolve(l, e.VideoSetOutput, "LtvVideoSetOutput");
  if (!core) return false;
  // Results are ignored from here on. Whatever is really needed is tested in the return below, and
  // the rest may stay null.
  LeitchResolve(l, e.SdiGetAncPassThrough, "LtvSdiGetAncPassThrough");
  LeitchResolve(l, e.SdiSetAncPassThrough, "LtvSdiSetAncPassThrough");
  // The suffixed export is preferred and the plain one is the fallback. Both land in the same
  // pointer, so callers cannot tell which was found.
  if (!LeitchResolve(l, e.OpenDevice, "LtvDdrOpenDevice62")) LeitchResolve(l, e.OpenDevice, "LtvDdrOpenDevice");
  if (!LeitchResolve(l, e.MixSetMixLayer, "LtvMixSetMixLayer61")) LeitchResolve(l, e.MixSetMixLayer, "LtvMixSetMixLayer");
  LeitchResolve(l, e.TransCodeImage, "LtvGfxTransCodeImage61");
  LeitchResolve(l, e.ClockGetVbiCount, "LtvClockGetVbiCount");
  LeitchResolve(l, e.GetFileVersion, "LtvDdrGetFileVersion");
  // Ancillary pass-through, the VBI count and the file version are optional. Code using them must
  // test the pointer first, as HasAncPassThrough does.
  return e.OpenDevice && e.MixSetMixLayer && e.TransCodeImage;
}

}  // namespace

// May be called before every use: once loaded it returns at once. A failure is not remembered, so
// the next call tries the whole load again.
int32_t LoadLeitchLibrary() {
  LeitchBinding& b = LeitchB();
  std::lock_guard guard(b.lock);
  if (b.loaded.load()) return kLtvOk;
  if (!b.library.Load(kLeitchLibraryName)) {
    const int32_t status = StatusFromSystemError(kLeitchModuleNotFound);
    char text[256];
    std::snprintf(text, sizeof text, "Error %x when loading %s", unsigned(status), kLeitchLibraryName);
    LeitchSplashLog(LOG_LEVEL_ERROR, text);
    return status;
  }
  // Resolved into a local table, so a library with missing functions never leaves a half-filled
  // set in the shared binding.
  LeitchEntries entries;
  if (!LeitchResolveAll(b.library, entries)) {
    // Every failure gives a failure status, even where the loader left no error code.
    const int32_t status = StatusFromSystemError(kLeitchProcNotFound);
    char text[1024];
    std::snprintf(text, sizeof text, "One or more functions not found in %s (err=%x)", b.library.Path().c_str(),
                  unsigned(status));
    LeitchSplashLog(LOG_LEVEL_ERROR, text);
    // Unloaded only after the message has been built, since the text takes its path from the
    // library object.
    b.library.Unload();
    return status;
  }
  // The entries must be stored before the flag is set. A thread that sees loaded as true without
  // taking the lock then also sees the full table.
  b.entries = entries;
  b.loaded.store(true);
  LeitchSplashLog(LOG_LEVEL_ROUTINE, b.library.Path().string() + " loaded successfully");
  return kLtvOk;
}

bool IsLeitchLibraryLoaded() { return LeitchB().loaded.load(); }

const LeitchEntries& Leitch() { return LeitchB().entries; }

std::string LeitchLibraryPath() {
  LeitchBinding& b = LeitchB();
  std::lock_guard guard(b.lock);
  return b.library.Path().string();
}

// Returns the library's own status, so the count is meaningful only when the result is not
// negative.
int32_t QueryLeitchDeviceCount(uint32_t* count) {
  // No fault guard: carrying on after a fault inside the library is not safe, so a fault ends the run.
  if (!IsLeitchLibraryLoaded() || !Leitch().QueryNumDevices) return kLtvNotImplemented;
  const int32_t status = Leitch().QueryNumDevices(count);
  // The exchange comes after the status test, so a successful query does not use up the single
  // warning. After the first failure later ones are returned without a prompt.
  if (status < 0 && LeitchB().warnOnce.exchange(false))
    AskUser(std::string("Error loading ") + kLeitchLibraryName + "\nCannot query number of devices", "Kesto",
            MB_OK | MB_ICONERROR);
  return status;
}

// Folds each failure into 0, so a caller cannot tell a missing driver from a machine without
// boards.
int CountLeitchDevices() {
  if (LoadLeitchLibrary() < 0) return 0;
  uint32_t count = 0;
  if (QueryLeitchDeviceCount(&count) < 0) return 0;
  return int(count);
}

int32_t LeitchGetFramestore(LtvDevice dev, uint32_t channel, uint32_t* record) {
  if (!Leitch().GfxGetFramestore) return kLtvNotImplemented;
  return Leitch().GfxGetFramestore(dev, channel, record);
}

int32_t LeitchSetFramestore(LtvDevice dev, uint32_t channel, const uint32_t* record) {
  if (!Leitch().GfxSetFramestore) return kLtvNotImplemented;
  return Leitch().GfxSetFramestore(dev, channel, record);
}

bool HasAncPassThrough() { return Leitch().SdiSetAncPassThrough != nullptr; }

// A null event gives kLtvHandle without calling Windows, and a failed call is turned into a status
// from the system error.
int32_t SetEventState(HANDLE event, bool on) {
  if (!event) return kLtvHandle;
  const BOOL done = on ? SetEvent(event) : ResetEvent(event);
  return done ? kLtvOk : StatusFromSystemError(GetLastError());
}

// With ms at 0 this only polls. On an auto-reset event a successful wait also consumes the signal,
// so asking twice can give two different answers.
int32_t WaitEventState(HANDLE event, DWORD ms) {
  if (!event) return kLtvHandle;
  switch (WaitForSingleObject(event, ms)) {
    case WAIT_OBJECT_0:
      return kLtvOk;
    case WAIT_TIMEOUT:
      // A timeout comes back as kLtvAbort, which keeps it apart from a real wait failure below.
      return kLtvAbort;
    default:
      return StatusFromSystemError(GetLastError());
  }
}

// The flag and the pointers are cleared before the module goes, because the entries point into its
// code. The device warning is armed again, so a later load starts from the initial state.
void UnloadLeitchLibraryForTesting() {
  LeitchBinding& b = LeitchB();
  std::lock_guard guard(b.lock);
  b.loaded.store(false);
  b.entries = LeitchEntries{};
  b.library.Unload();
  b.warnOnce.store(true);
}

}  // namespace kesto
