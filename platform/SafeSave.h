#pragma once
// Saving a file so that nothing is lost: the bytes go to a temporary file beside the target, which is
// flushed to the disk and renamed over the target only once it is whole. A full disk, a failed write or
// a process killed half-way leaves the old file as it was. Temporary files of writers that were killed
// are removed by the next save of the same target.

#include <filesystem>
#include <optional>
#include <string>

namespace kesto {

class SafeSave {
public:
  // Throws ArchiveException (generic) with the reason when the target is a folder or its folder is missing.
  explicit SafeSave(const std::filesystem::path& target);
  ~SafeSave();  // removes the temporary file unless Commit succeeded
  SafeSave(const SafeSave&) = delete;
  SafeSave& operator=(const SafeSave&) = delete;

  const std::filesystem::path& TemporaryPath() const { return m_temp; }
  const std::filesystem::path& Target() const { return m_target; }

  // Flushes the temporary file, renames it over the target and flushes the folder. Throws
  // ArchiveException (generic) saying why when any step fails; the target is then untouched.
  void Commit();

  // Removes the temporary files of the target left by writers that no longer run.
  static void RemoveStaleTemporaries(const std::filesystem::path& target);

private:
  std::filesystem::path m_target;
  std::filesystem::path m_temp;
  bool m_committed = false;
};

// Writes text through a SafeSave; false with the reason in error when it fails. With `mode` the file
// gets those permissions before it takes the target's place (no moment with wider ones).
bool WriteFileSafely(const std::filesystem::path& file, const std::string& text, std::string& error,
                     std::optional<std::filesystem::perms> mode = std::nullopt);

// Makes `folder` and any missing folders above it, each new one readable by its owner only (0700); an
// existing `folder` itself is narrowed to 0700 too. False with the reason in error.
bool CreatePrivateFolders(const std::filesystem::path& folder, std::string& error);

}  // namespace kesto
