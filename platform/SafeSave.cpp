/*
 * Replaces a file in one step. The SafeSave constructor checks the folder and picks a temporary
 * name, the caller writes and closes that file, and Commit flushes it, renames it and flushes the
 * folder. Without a successful rename the destructor deletes the temporary file. WriteFileSafely
 * runs this sequence for a string and turns exceptions into an error text; CreatePrivateFolders
 * stands apart and prepares owner-only folders.
 */
#include "platform/SafeSave.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/Archive.h"

namespace fs = std::filesystem;

namespace kesto {

namespace {

// Temporary files are named ".<target name>.<writer's process id>.<number>.tmp".
std::string TemporaryPrefix(const fs::path& target) { return "." + target.filename().string() + "."; }

[[noreturn]] void Fail(const fs::path& path, const std::string& what, int error) {
  std::string text = path.string() + ": " + what;
  if (error != 0) text += std::string(": ") + std::strerror(error);
  throw ArchiveException(ArchiveException::generic, text);
}

// fsync through a descriptor of its own: the writer may have closed the file already.
int SyncPath(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  // errno is saved here because close may overwrite it.
  const int rc = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot flush a folder; the rename itself has happened.
  return rc == EINVAL ? 0 : rc;
}

// Signal 0 only tests for existence; EPERM means the process is there but belongs to another user.
bool ProcessRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

SafeSave::SafeSave(const fs::path& target) : m_target(target) {
  std::error_code ec;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::file_status folderStatus = fs::status(folder, ec);
  if (!fs::exists(folderStatus)) Fail(folder, "the folder does not exist", 0);
  if (!fs::is_directory(folderStatus)) Fail(folder, "is not a folder", 0);
  if (fs::is_directory(fs::status(target, ec))) Fail(target, "is a folder", 0);
  RemoveStaleTemporaries(target);
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep writers apart, between processes and within one. The name lies in
  // the target's folder because rename works only inside one file system.
  m_temp = folder / (TemporaryPrefix(target) + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp");
}

SafeSave::~SafeSave() {
  if (m_committed) return;
  std::error_code ec;
  fs::remove(m_temp, ec);
}

void SafeSave::Commit() {
  // The flush comes before the rename, or a crash could leave the new name on bytes that never
  // reached the disk.
  if (int error = SyncPath(m_temp, O_RDONLY)) Fail(m_temp, "cannot flush to the disk", error);
  // A target that is a link stays a link: the file it names is the one replaced.
  std::error_code ec;
  fs::path target = m_target;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    target = fs::weakly_canonical(m_target, ec);
    if (ec) Fail(m_target, "cannot follow the link", ec.value());
  }
  if (::rename(m_temp.c_str(), target.c_str()) != 0) Fail(m_target, "cannot replace the file", errno);
  // The temporary name is gone from here on, so the destructor has nothing to remove even when the
  // folder flush throws.
  m_committed = true;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (int error = SyncPath(folder, O_RDONLY | O_DIRECTORY)) Fail(folder, "cannot flush the folder", error);
}

void SafeSave::RemoveStaleTemporaries(const fs::path& target) {
  const std::string prefix = TemporaryPrefix(target);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // At least one character must lie between prefix and suffix, which also keeps the length
    // computed below from wrapping round.
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
    // What lies between: "<pid>.<number>".
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    // For the target notes.txt, ".notes.txt.4711.3.tmp" has the middle "4711.3" and so the process
    // id 4711. Files of the running process itself are kept too, since another SafeSave may be
    // using them.
    const size_t dot = middle.find('.');
    if (dot == 0 || dot == std::string::npos || middle.find_first_not_of("0123456789.") != std::string::npos) continue;
    const long long pid = std::atoll(middle.substr(0, dot).c_str());
    if (pid <= 0 || pid > 0x7FFFFFFF || ProcessRuns(pid_t(pid))) continue;
    std::error_code removeError;
    fs::remove(it->path(), removeError);
  }
}

bool WriteFileSafely(const fs::path& file, const std::string& text, std::string& error, std::optional<fs::perms> mode) {
  try {
    SafeSave save(file);
    {
      FileStream stream(save.TemporaryPath().string(), FileStream::write);
      // The file must exist before its permissions can be set, and at this point none of the text
      // is in it yet.
      if (mode) fs::permissions(save.TemporaryPath(), *mode, fs::perm_options::replace);
      stream.Write(text.data(), text.size());
      stream.Flush();
    }
    save.Commit();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool CreatePrivateFolders(const fs::path& folder, std::string& error) {
  if (folder.empty()) return true;
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec);
  if (ec) {
    error = folder.string() + ": " + ec.message();
    return false;
  }
  fs::path walked;
  for (const fs::path& part : absolute) {
    walked /= part;
    if (fs::is_directory(walked, ec)) continue;
    // EEXIST is no failure, as someone else may have made the folder since the test. If the name
    // is a plain file, a deeper mkdir or the check after the loop reports it.
    if (::mkdir(walked.c_str(), 0700) != 0 && errno != EEXIST) {
      error = walked.string() + ": cannot make the folder: " + std::strerror(errno);
      return false;
    }
  }
  if (!fs::is_directory(absolute, ec)) {
    error = absolute.string() + ": is not a folder";
    return false;
  }
  fs::permissions(absolute, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) {
    error = absolute.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace kesto
