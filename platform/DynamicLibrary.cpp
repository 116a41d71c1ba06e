/*
 * Turns a Windows library name into a file in the library folders, opens it with dlopen and looks
 * up its entry points. Load takes the name through FileNameFor, LibraryFolders and FindIn in that
 * order. Each object owns at most one handle, which Unload closes before another is taken. The
 * folder setting is shared by all objects and guarded by a lock.
 */
#include "platform/DynamicLibrary.h"

#include <algorithm>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <utility>

namespace fs = std::filesystem;

namespace kesto {
namespace {

std::mutex g_folderLock;
fs::path g_folder;  // empty: the default folders

// Lowers A to Z only ('P', 80, becomes 'p', 112) and leaves other bytes as they are, so matching
// does not depend on the locale.
std::string Fold(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return out;
}

std::optional<fs::path> FindIn(const fs::path& folder, const std::string& fileName) {
  std::error_code ec;
  fs::path exact = folder / fileName;
  if (fs::is_regular_file(exact, ec)) return exact;
  std::string folded = Fold(fileName);
  std::optional<fs::path> best;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (Fold(it->path().filename().string()) != folded || !fs::is_regular_file(it->path(), ec)) continue;
    // Directory order is not fixed, so the smallest path wins: of "libpeltra.so" and
    // "LIBPELTRA.so" the second is taken, as 'L' sorts before 'l'.
    if (!best || it->path() < *best) best = it->path();
  }
  return best;
}

}  // namespace

DynamicLibrary::~DynamicLibrary() { Unload(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)), m_error(std::move(other.m_error)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    // Without this the handle held so far would be overwritten and never closed.
    Unload();
    m_handle = std::exchange(other.m_handle, nullptr);
    m_path = std::move(other.m_path);
    m_error = std::move(other.m_error);
  }
  return *this;
}

void DynamicLibrary::SetLibraryFolder(const fs::path& folder) {
  std::lock_guard guard(g_folderLock);
  g_folder = folder;
}

std::vector<fs::path> DynamicLibrary::LibraryFolders() {
  {
    std::lock_guard guard(g_folderLock);
    if (!g_folder.empty()) return {g_folder};
  }
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  fs::path folder = program.parent_path();
  // A program at /opt/app/bin/run gives /opt/app/lib first, then /opt/app/bin.
  return {(folder.parent_path() / "lib").lexically_normal(), folder};
}

std::string DynamicLibrary::FileNameFor(std::string_view windowsName) {
  if (windowsName.empty() || windowsName.find_first_of("/\\:") != std::string_view::npos) return {};
  if (windowsName == "." || windowsName == "..") return {};
  std::string_view stem = windowsName;
  // "Peltra.DLL" leaves "Peltra"; a bare ".dll" is too short to be stripped and gives
  // "lib.dll.so".
  if (stem.size() > 4 && Fold(stem.substr(stem.size() - 4)) == ".dll") stem.remove_suffix(4);
  return "lib" + std::string(stem) + ".so";
}

bool DynamicLibrary::Load(std::string_view windowsName) {
  Unload();
  std::string fileName = FileNameFor(windowsName);
  if (fileName.empty()) {
    m_error.assign(1, '"');
    m_error.append(windowsName).append("\" is not a library name");
    return false;
  }
  std::vector<fs::path> folders = LibraryFolders();
  for (const fs::path& folder : folders) {
    auto file = FindIn(folder, fileName);
    if (!file) continue;
    dlerror();
    // RTLD_NOW resolves the library's functions here, so an unresolved one fails the load and not
    // a later call. A file that is found but refused ends the search; the next folder is not
    // tried.
    m_handle = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
      const char* text = dlerror();
      m_error = text ? text : "cannot load " + file->string();
      return false;
    }
    m_path = *file;
    m_error.clear();
    return true;
  }
  m_error = fileName + " (for " + std::string(windowsName) + ") not found in";
  for (const fs::path& folder : folders) {
    m_error += ' ';
    m_error += folder.string();
  }
  return false;
}

bool DynamicLibrary::LoadFile(const fs::path& absolutePath) {
  Unload();
  if (!absolutePath.is_absolute()) {
    m_error = absolutePath.string() + " is not an absolute path";
    return false;
  }
  dlerror();
  m_handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* text = dlerror();
    m_error = text ? text : "cannot load " + absolutePath.string();
    return false;
  }
  m_path = absolutePath;
  m_error.clear();
  return true;
}

void DynamicLibrary::Unload() {
  if (m_handle) dlclose(m_handle);
  m_handle = nullptr;
  m_path.clear();
}

void* DynamicLibrary::Symbol(const char* name) {
  if (!m_handle) {
    m_error = std::string("no library loaded to find ") + name;
    return nullptr;
  }
  dlerror();
  void* address = dlsym(m_handle, name);
  // A symbol's value may itself be null, so failure is told by dlerror, cleared just before the
  // lookup, and not by the address.
  if (const char* text = dlerror()) {
    m_error = text;
    return nullptr;
  }
  if (!address) m_error = std::string(name) + " is null in " + m_path.string();
  return address;
}

}  // namespace kesto
