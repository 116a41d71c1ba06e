#pragma once
// The process-wide binding of the Zirn board library ("DpcZirnDCAL.dll", libDpcZirnDCAL.so in the
// program's library folder): its module and one pointer per entry point, all empty until the library
// is loaded and emptied together when it goes. Every call into the library that addresses a board
// (command writes, status reads, breaks, index reads, field locks) takes the one board lock; nothing
// sleeps or logs while holding it.
//
// The table is filled by LoadZirnLibrary before any board object uses it and emptied only when no
// board object is alive, so the entries are read without a lock.

#include <filesystem>
#include <mutex>
#include <string>

#include "outside/zirn/ZirnAbi.h"

namespace kesto {

struct ZirnEntries {
  DGetNumpcZIRNFn DGetNumpcZIRN = nullptr;
  do_DBootFn do_DBoot = nullptr;
  DCloseFn DClose = nullptr;
  DGetZIRNTypeFn DGetZIRNType = nullptr;
  DGetZIRNInfoFn DGetZIRNInfo = nullptr;
  DWriteMemPCZIRNRTFn DWriteMemPCZIRNRT = nullptr;
  DPCZIRNMsgFn DPCZIRNMsg = nullptr;
  DReadStatPCZIRNFn DReadStatPCZIRN = nullptr;
  DReadMemPCZIRNFn DReadMemPCZIRN = nullptr;
  DBreakPCZIRNFn DBreakPCZIRN = nullptr;
  DGetZIRNBufPtrFn DGetZIRNBufPtr = nullptr;
  DTranslateMemPtrFn DTranslateMemPtr = nullptr;
  DSetSSIFn DSetSSI = nullptr;
  DBltPixelsFn DBltPixels = nullptr;
  DVideoFieldAllocFn DVideoFieldAlloc = nullptr;
  DLockAndLoadFieldMemoryFn DLockAndLoadFieldMemory = nullptr;
  DUnLockFieldMemoryFn DUnLockFieldMemory = nullptr;
  DVideoFieldFreeFn DVideoFieldFree = nullptr;
  DRegisterZIRNEventFn DRegisterZIRNEvent = nullptr;
  DRegisterGPIOCallBackFn DRegisterGPIOCallBack = nullptr;
  DRegisterAPIALERTCallBackFn DRegisterAPIALERTCallBack = nullptr;
  DRespondPCZIRNFn DRespondPCZIRN = nullptr;
  DLoadFieldMemoryFn DLoadFieldMemory = nullptr;

  // Every entry but the board count is resolved, whether or not the library exports it.
  static constexpr int kCount = 23;
};

// Results of LoadZirnLibrary.
enum ZirnLoadResult : int {
  kZirnLoaded = 0,
  kZirnDriversMissing = 1,
  kZirnLibraryNotFound = 3,
  kZirnNoBoards = 4,
};

// True when both kernel drivers the library needs ("tmman.sys", "velmarlmem.sys") are loaded: the
// kernel's module list, and the drivers an emulated installation names in KESTO_ZIRN_DRIVERS or the
// setting ZirnEmulator\Drivers (comma-separated).
bool CheckZirnDrivers();
int LoadZirnLibrary();
// Unloads the library and empties the table; while a board object still lives the library stays.
void FreeZirnLibrary();
bool IsZirnLibraryLoaded();
const ZirnEntries& Zirn();

// The folder the library was found in (the program's library folder); empty when none.
std::filesystem::path ZirnProgramFolder();
// The configured firmware folder (setting "QuonSabr Config\Firmware Folder"); empty when none.
std::filesystem::path ZirnFirmwareFolder();

// The one process-wide board lock.
std::recursive_mutex& ZirnBoardLock();

// The count of live board objects (CZirnInterface).
int ZirnInstanceCount();
void AddZirnInstance();
// Drops the count; the last one unloads the library.
void ReleaseZirnInstance();

// What the board code shows and reads of the program: the splash status, the command line, the
// program's one-line text entry and the Comments text of its version.
class IZirnHost {
public:
  virtual ~IZirnHost() = default;
  virtual void ShowSplashStatus(const std::string& text) { (void)text; }
  // The program's command line (default: the running process's arguments, space-separated).
  virtual std::string GetCommandLine() const;
  // The one-line text entry with the caption; true and the typed text on OK (default: Cancel).
  virtual bool AskString(const std::string& caption, std::string* text) {
    (void)caption;
    (void)text;
    return false;
  }
  virtual std::string GetVersionComments() const { return {}; }
};
void SetZirnHost(IZirnHost* host);  // not owned; none: the default host
IZirnHost& ZirnHost();

}  // namespace kesto
