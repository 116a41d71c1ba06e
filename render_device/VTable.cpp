#include "render_device/VTable.h"

#include <cctype>
#include <map>
#include <mutex>
#include <new>

namespace {

constexpr std::string_view kPrefix = "VTable_";

// The libraries the tables of this process hold, by file name, so a second table of the same library
// shares the instance and leaves the version to the first. Never destroyed: tables that live in
// objects with static storage (the board device) free their library at exit, after any ordinary
// static made later than they were would be gone.
struct HeldTable {
  std::mutex lock;
  std::map<std::string, int> count;
};
HeldTable& Held() {
  static HeldTable* held = new HeldTable;
  return *held;
}

std::string FoldedName(const char* name) {
  std::string folded = kesto::DynamicLibrary::FileNameFor(name ? name : "");
  for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

}  // namespace

FileVersion ParseFileVersion(std::string_view fileVersion) {
  FileVersion result;
  const size_t at = fileVersion.find("Build");
  if (at == std::string_view::npos) {
    result.text = std::string(fileVersion.substr(0, VTable::kMaxName));
    return result;
  }
  result.text = std::string(fileVersion.substr(0, std::min(at, VTable::kMaxName)));
  size_t i = at + 5;
  while (i < fileVersion.size() && fileVersion[i] == ' ') ++i;
  int64_t number = 0;
  for (; i < fileVersion.size() && std::isdigit(static_cast<unsigned char>(fileVersion[i])); ++i) {
    number = number * 10 + (fileVersion[i] - '0');
    if (number > INT32_MAX) number = INT32_MAX;  // a runaway number must not overflow
  }
  result.build = int32_t(number);
  return result;
}

VTable::~VTable() { Free(); }

bool VTable::LoadLibraryA(const char* name) {
  if (module && loaded) return false;
  const std::string folded = FoldedName(name);
  if (folded.empty()) return false;
  auto library = std::make_unique<kesto::DynamicLibrary>();
  if (!library->Load(name)) return false;
  std::lock_guard lock(Held().lock);
  const bool shared = Held().count[folded]++ > 0;
  module = std::move(library);
  m_heldName = folded;
  loaded = true;
  if (shared) return true;
  path = module->Path().string().substr(0, kMaxPath);
  ReadVersion();
  return true;
}

// The board libraries carry their file version as an exported text function; a library without one
// leaves the version empty.
void VTable::ReadVersion() {
  using VersionFunction = const char* (*)();
  auto function = module->Entry<VersionFunction>("FileVersion");
  const char* text = function ? function() : nullptr;
  if (!text) return;
  FileVersion parsed = ParseFileVersion(text);
  versionText = std::move(parsed.text);
  buildNumber = parsed.build;
}

void* VTable::GetProcAddress(const char* name) {
  if (!module || !name) return nullptr;
  std::string_view lookup(name);
  if (lookup.substr(0, kPrefix.size()) == kPrefix) lookup.remove_prefix(kPrefix.size());
  if (lookup.size() > kMaxName) return nullptr;
  return module->Symbol(std::string(lookup).c_str());
}

bool VTable::Free() {
  entries.reset();
  if (loaded) {
    module->Unload();
    std::lock_guard lock(Held().lock);
    auto held = Held().count.find(m_heldName);
    if (held != Held().count.end() && --held->second <= 0) Held().count.erase(held);
    loaded = false;
  }
  module.reset();
  return !loaded;
}

void* VTable::operator[](long index) {
  if (!entries || index < 0) return nullptr;
  return entries[size_t(index)];
}

void* VTable::Entry(long index, long count) {
  if (!entries || index < 0 || index >= count) return nullptr;
  return entries[size_t(index)];
}

bool VTable::LoadEntries(const char* name, const char* const* names, long count, bool probeStdCall,
                         bool forceStdCall) {
  if (!VTable::LoadLibraryA(name)) return false;
  entries.reset(new (std::nothrow) void*[size_t(count)]());
  if (!entries) return false;
  if (probeStdCall && GetProcAddress("VTable_vlmGetVersion")) stdCall = true;
  for (long i = 0; i < count; ++i) entries[size_t(i)] = GetProcAddress(names[i]);
  if (forceStdCall) stdCall = true;
  return true;
}

// On this platform both calling conventions are the one C convention; the flag is kept for the
// callers that report it.
using namespace kesto::render::board;

WglVTable::~WglVTable() { Free(); }
bool WglVTable::LoadLibraryA(const char* name) { return LoadEntries(name, kWglNames.data(), kCount, false, false); }

VlmVTable::~VlmVTable() { Free(); }
bool VlmVTable::LoadLibraryA(const char* name) { return LoadEntries(name, kVlmNames.data(), kCount, true, false); }

GlVTable::~GlVTable() { Free(); }
bool GlVTable::LoadLibraryA(const char* name) { return LoadEntries(name, kGlNames.data(), kCount, false, false); }

GluVTable::~GluVTable() { Free(); }
bool GluVTable::LoadLibraryA(const char* name) { return LoadEntries(name, kGluNames.data(), kCount, false, false); }

VlmVideoVTable::~VlmVideoVTable() { Free(); }
bool VlmVideoVTable::LoadLibraryA(const char* name) {
  return LoadEntries(name, kVideoNames.data(), kCount, true, true);
}
