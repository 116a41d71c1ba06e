#pragma once
// Windows paths as stored records and settings hold them ("C:\Kesto\Messages\00000001.kst"), mapped to
// files under one configured root folder. Stored paths come from files and peers, so a resolved path never
// leaves the root: ".." above the path's own top is refused, not clamped.
//
// Mapping under the root:
//   C:\Kesto\x.kst            -> <root>/c/Kesto/x.kst   (drive folders are the lower-case letter)
//   \Kesto\x.kst              -> <root>/c/Kesto/x.kst   (no drive: the default drive, C unless set)
//   \\server\share\x.kst      -> <root>/unc/server/share/x.kst   (also \\?\UNC\server\share\...)
//   \\?\C:\x.kst, \\.\C:\x    -> as C:\x.kst
//   Messages\x.kst            -> <root>/Messages/x.kst
// Either separator is accepted. Each name is matched exactly first, then without regard to ASCII case
// (the first in name order when several differ only in case); names below the first missing one are
// kept as written, so a path to a file still to be made resolves too. Symbolic links inside the root are
// the operator's own mapping (a drive folder linked to a data disk) and are followed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kesto {

class Paths {
public:
  explicit Paths(std::filesystem::path root, char defaultDrive = 'C');

  const std::filesystem::path& Root() const { return m_root; }

  // The file a stored path names; nullopt when it would leave the root or is malformed (a ':' or NUL
  // inside a name, a device path, a UNC path without a share).
  std::optional<std::filesystem::path> Resolve(std::string_view windowsPath) const;

  // The stored form of a file under the root ("C:\Kesto\x.kst"); nullopt for a file outside the root.
  std::optional<std::string> ToWindows(const std::filesystem::path& file) const;

  // Text helpers on Windows paths; they accept either separator and write backslashes.
  static bool IsAbsolute(std::string_view path);                          // drive, UNC or leading separator
  // A path of this machine ("/srv/kesto/x.kst"), used as given: one '/' first, no UNC "//".
  static bool IsNativeAbsolute(std::string_view path);
  static std::string Join(std::string_view base, std::string_view name);  // name when name is absolute
  static std::pair<std::string, std::string> SplitExtension(std::string_view path);  // {"C:\a\b", ".kst"}
  static std::string FileName(std::string_view path);   // "00000001.kst"
  static std::string FileTitle(std::string_view path);  // "00000001"
  static std::string Directory(std::string_view path);  // "C:\Kesto\Messages"; "C:\" for a file at the top

private:
  std::filesystem::path m_root;
  char m_defaultDrive;
};

// The decimal number that is a file's base name ("...\00001234.kst" is 1234); -1 for an empty path
// or a base name that is not wholly digits; 0 for an empty base name.
int GetFileNameNumber(const std::string& path);

// A path cut to at most `length` characters, an ellipsis in front of what is kept of its end.
std::string ShortenPath(const std::string& path, size_t length);

}  // namespace kesto
