/*
 * Loads the Zirn board library on demand, holds its entry points in one process-wide table and
 * unloads it when the count of board objects drops to zero. LoadZirnLibrary passes through four
 * gates in turn (drivers, library file, module load, board count) and fills the whole table only
 * after the last. The table, the module, its folder and the loaded flag live in one Binding and
 * are set and emptied together under its lock. Zirn() has entries to offer only after a load has
 * returned kZirnLoaded. The settings, the board lock and the replaceable host object are reached
 * through small accessors at the end.
 */
#include "boards/zirn/ZirnLibrary.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/DynamicLibrary.h"
#include "platform/Logger.h"
#include "platform/Registry.h"
#include "playout/ChannelHooks.h"

namespace kesto {
namespace {

constexpr const char* kLibraryName = "DpcZirnDCAL.dll";
constexpr const char* kBoardConfigKey = "Software\\Velmar\\Kesto\\QuonSabr Config";
constexpr const char* kEmulatorKey = "Software\\Velmar\\Kesto\\ZirnEmulator";

struct Binding {
  // Also taken by ZirnProgramFolder. It is not recursive, so nothing that runs under it, the log
  // calls of LoadZirnLibrary included, may call back into load, free or ZirnProgramFolder.
  std::mutex lock;  // load and free
  DynamicLibrary library;
  ZirnEntries entries;
  std::filesystem::path folder;
  std::atomic<bool> loaded{false};
};

Binding& B() {
  static Binding binding;
  return binding;
}

std::atomic<int> g_instances{0};
IZirnHost g_defaultHost;
// Null selects g_defaultHost. The pointer is not owned, so a host must outlive its registration
// and any reference ZirnHost() gave out.
std::atomic<IZirnHost*> g_host{nullptr};

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char above 127 can give.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// A driver's base name without its ".sys" or ".ko" ending, lower-cased.
std::string DriverName(std::string name) {
  name = Lower(name);
  for (const char* ending : {".sys", ".ko"}) {
    const std::string e = ending;
    // The strict size comparison keeps a name that is nothing but an ending. "TmMan.sys" becomes
    // "tmman".
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
      name.erase(name.size() - e.size());
  }
  return name;
}

// A key that cannot be opened gives an empty string, so callers cannot tell a missing key from an
// empty setting.
std::string RegistryString(const char* keyPath, const char* name) {
  HKEY key = nullptr;
  std::string value;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, keyPath, &key) == 0) {
    RegGetString(key, name, &value);
    RegCloseKey(key);
  }
  return value;
}

// Merges the kernel's modules with the emulated list, all normalised by DriverName. If
// /proc/modules cannot be read, only the emulated names remain.
std::set<std::string> LoadedDrivers() {
  std::set<std::string> names;
  std::ifstream modules("/proc/modules");
  std::string line;
  while (std::getline(modules, line)) names.insert(DriverName(line.substr(0, line.find(' '))));
  std::string emulated;
  // A non-empty environment variable replaces the setting; the two lists are not merged.
  if (const char* env = std::getenv("KESTO_ZIRN_DRIVERS"); env && *env) {
    emulated = env;
  } else {
    emulated = RegistryString(kEmulatorKey, "Drivers");
  }
  std::stringstream list(emulated);
  std::string item;
  while (std::getline(list, item, ',')) {
    // A blank item is erased whole here, because find_first_not_of returns npos; the next line
    // then erases from npos + 1 = 0, which is valid on an empty string. " tmman.sys , ,velmarlmem"
    // yields tmman and velmarlmem.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) names.insert(DriverName(item));
  }
  return names;
}

// Entry is deduced from the table field, so the looked-up pointer gets exactly that field's
// function type.
template <class Entry>
void Resolve(DynamicLibrary& library, Entry& entry, const char* name) {
  entry = library.Entry<Entry>(name);
}

// Results are not tested here, so a missing export does not fail the load. DGetNumpcZIRN is absent
// because LoadZirnLibrary resolves it earlier.
void ResolveAll(DynamicLibrary& library, ZirnEntries& e) {
  Resolve(library, e.do_DBoot, "do_DBoot");
  Resolve(library, e.DClose, "DClose");
  Resolve(library, e.DGetZIRNType, "DGetZIRNType");
  Resolve(library, e.DGetZIRNInfo, "DGetZIRNInfo");
  Resolve(library, e.DWriteMemPCZIRNRT, "DWriteMemPCZIRNRT");
  Resolve(library, e.DPCZIRNMsg, "DPCZIRNMsg");
  Resolve(library, e.DReadStatPCZIRN, "DReadStatPCZIRN");
  Resolve(library, e.DReadMemPCZIRN, "DReadMemPCZIRN");
  Resolve(library, e.DBreakPCZIRN, "DBreakPCZIRN");
  Resolve(library, e.DGetZIRNBufPtr, "DGetZIRNBufPtr");
  Resolve(library, e.DTranslateMemPtr, "DTranslateMemPtr");
  Resolve(library, e.DSetSSI, "DSetSSI");
  Resolve(library, e.DBltPixels, "DBltPixels");
  Resolve(library, e.DVideoFieldAlloc, "DVideoFieldAlloc");
  Resolve(library, e.DLockAndLoadFieldMemory, "DLockAndLoadFieldMemory");
  Resolve(library, e.DUnLockFieldMemory, "DUnLockFieldMemory");
  Resolve(library, e.DVideoFieldFree, "DVideoFieldFree");
  Resolve(library, e.DRegisterZIRNEvent, "DRegisterZIRNEvent");
  Resolve(library, e.DRegisterGPIOCallBack, "DRegisterGPIOCallBack");
  Resolve(library, e.DRegisterAPIALERTCallBack, "DRegisterAPIALERTCallBack");
  Resolve(library, e.DRespondPCZIRN, "DRespondPCZIRN");
  Resolve(library, e.DLoadFieldMemory, "DLoadFieldMemory");
}

// The library file in the first library folder that holds it; empty when none does.
std::filesystem::path FindLibraryFile() {
  const std::string file = DynamicLibrary::FileNameFor(kLibraryName);
  for (const std::filesystem::path& folder : DynamicLibrary::LibraryFolders()) {
    std::error_code error;
    // The error_code overload makes an unreadable folder count as a miss instead of throwing.
    if (std::filesystem::is_regular_file(folder / file, error)) return folder / file;
  }
  return {};
}

void SplashLog(int level, const std::string& text) {
  // The text goes through "%s" because it can contain paths, whose percent signs would otherwise
  // be read as format directives.
  if (ChannelServices::IsLogging()) ChannelServices::Log("SplashScreen", level, "%s", text.c_str());
}

// The caller holds b.lock. The flag and table are cleared before the module is unloaded, so the
// table does not point into unmapped code.
void EmptyLocked(Binding& b) {
  b.loaded.store(false);
  b.entries = ZirnEntries{};
  b.library.Unload();
  b.folder.clear();
}

}  // namespace

bool CheckZirnDrivers() {
  const std::set<std::string> drivers = LoadedDrivers();
  return drivers.count("tmman") != 0 && drivers.count("velmarlmem") != 0;
}

int LoadZirnLibrary() {
  Binding& b = B();
  std::lock_guard guard(b.lock);
  // Repeated calls are cheap and leave the filled table untouched.
  if (b.loaded.load()) return kZirnLoaded;
  if (!CheckZirnDrivers()) {
    SplashLog(LOG_LEVEL_NOTE, "TriMedia or VelmarLMem drivers not found");
    return kZirnDriversMissing;
  }
  const std::filesystem::path path = FindLibraryFile();
  if (path.empty()) {
    SplashLog(LOG_LEVEL_NOTE, "DPCZirn DLL not found");
    return kZirnLibraryNotFound;
  }
  // A module that fails to load returns the same code as a machine without boards; only the log
  // text tells them apart. The path found above serves the check and this message, while Load
  // receives the bare library name.
  if (!b.library.Load(kLibraryName)) {
    SplashLog(LOG_LEVEL_NOTE, path.string() + " not loaded: error " + b.library.Error());
    return kZirnNoBoards;
  }
  b.entries.DGetNumpcZIRN = b.library.Entry<DGetNumpcZIRNFn>("DGetNumpcZIRN");
  // The count is asked before the other entries are resolved, so a library without boards is
  // unloaded again with the table emptied.
  if (!b.entries.DGetNumpcZIRN || b.entries.DGetNumpcZIRN() <= 0) {
    SplashLog(LOG_LEVEL_NOTE, "No SD boards found");
    EmptyLocked(b);
    return kZirnNoBoards;
  }
  ResolveAll(b.library, b.entries);
  b.folder = b.library.Path().parent_path();
  // Set last, so a reader that sees the flag true finds the table and folder already filled.
  b.loaded.store(true);
  SplashLog(LOG_LEVEL_ROUTINE, b.library.Path().string() + " loaded successfully");
  return kZirnLoaded;
}

void FreeZirnLibrary() {
  if (g_instances.load() > 0) return;
  Binding& b = B();
  std::lock_guard guard(b.lock);
  EmptyLocked(b);
}

bool IsZirnLibraryLoaded() { return B().loaded.load(); }

// Returns the live table, not a copy. A pointer copied out of it must not be used after the
// library is freed.
const ZirnEntries& Zirn() { return B().entries; }

// Before a load, or after a free, this falls back to the first library folder, whether or not the
// library file is there.
std::filesystem::path ZirnProgramFolder() {
  Binding& b = B();
  std::lock_guard guard(b.lock);
  if (!b.folder.empty()) return b.folder;
  const std::vector<std::filesystem::path> folders = DynamicLibrary::LibraryFolders();
  return folders.empty() ? std::filesystem::path{} : folders.front();
}

// The setting is read on each call, so a changed folder applies from the next call.
std::filesystem::path ZirnFirmwareFolder() { return RegistryString(kBoardConfigKey, "Firmware Folder"); }

// Recursive, so a function holding it may call another that takes it again on the same thread.
std::recursive_mutex& ZirnBoardLock() {
  static std::recursive_mutex lock;
  return lock;
}

int ZirnInstanceCount() { return g_instances.load(); }

void AddZirnInstance() { g_instances.fetch_add(1); }

void ReleaseZirnInstance() {
  // fetch_sub returns the count before the drop, so 1 means this was the last board object.
  // FreeZirnLibrary then looks at the count again.
  if (g_instances.fetch_sub(1) == 1) FreeZirnLibrary();
}

std::string IZirnHost::GetCommandLine() const {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The kernel ends each argument with a NUL, so "kesto\0-x\0" becomes "kesto -x " and the
  // trailing space is then trimmed. Spaces inside an argument can no longer be told from
  // separators.
  std::replace(all.begin(), all.end(), '\0', ' ');
  while (!all.empty() && all.back() == ' ') all.pop_back();
  return all;
}

void SetZirnHost(IZirnHost* host) { g_host.store(host); }

IZirnHost& ZirnHost() {
  IZirnHost* host = g_host.load();
  return host ? *host : g_defaultHost;
}

}  // namespace kesto
