#pragma once
// Libraries loaded by their Windows name at run time: "Peltra.dll" (any case, ".dll" optional) is
// "libPeltra.so" in the program's library folder, opened by absolute path, never through the loader's
// search path. A missing library or entry point is an error text and a null/false answer, so the caller
// can switch the hardware off and go on.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

class DynamicLibrary {
public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

  // The folders searched, in order. Set: only that folder; empty path: back to the default, which is the
  // running program's ../lib, then the program's own folder.
  static void SetLibraryFolder(const std::filesystem::path& folder);
  static std::vector<std::filesystem::path> LibraryFolders();

  // "x.dll" -> "libx.so"; empty for a name that holds a folder part (no loading from elsewhere).
  static std::string FileNameFor(std::string_view windowsName);

  // Unloads what was loaded before. The file is found by exact name, then without regard to case.
  bool Load(std::string_view windowsName);
  // Loads the file at an absolute path as it stands (no search, no name change); false for a relative
  // path or a file the loader refuses.
  bool LoadFile(const std::filesystem::path& absolutePath);
  void Unload();
  bool IsLoaded() const { return m_handle != nullptr; }
  const std::filesystem::path& Path() const { return m_path; }

  // The entry point, or null with Error() set.
  void* Symbol(const char* name);
  template <class Function>
  Function Entry(const char* name) {
    return reinterpret_cast<Function>(Symbol(name));
  }

  // The last failure, with the loader's own text.
  const std::string& Error() const { return m_error; }

private:
  void* m_handle = nullptr;
  std::filesystem::path m_path;
  std::string m_error;
};

}  // namespace kesto
