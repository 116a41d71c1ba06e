/*
 * Copies files and whole directory trees from a pHILE volume into host folders. CopyPath sends a
 * plain source to CopyFile and one with an asterisk to CopyTree, which copies a directory's files
 * through CopyFile before it descends into the subdirectories. CopyFile resolves the name, asks
 * about an existing target, then reads the extents block by block into a TemporaryTarget that is
 * renamed over the target only when complete. Results are 0 or a failure code, and the global
 * flags carry cancellation and success between the copy, the status window and the dialog.
 */
#include "disk_copy/CopyEngine.h"

#include "disk_copy/Fenwa.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kesto::fenwa {

namespace {

namespace fs = std::filesystem;

// Nested directories copied at most; deeper trees are refused as corrupt.
constexpr int kMaxTreeDepth = 64;

// ENOENT becomes cause 2 and then -57, ENOSPC cause 13 and then -68. FileExceptionCause stays
// within 1 to 14, so the result is never 0 and a failure cannot pass for success.
int ErrnoCode(int error) { return MapFileExceptionCause(FileExceptionCause(error)); }

std::string LastComponent(const std::string& source) {
  const size_t slash = source.rfind('\\');
  return slash == std::string::npos ? source : source.substr(slash + 1);
}

std::string JoinHost(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// A temporary file beside the target, removed unless handed over by Commit.
class TemporaryTarget {
public:
  // The temporary lies in the target's own directory because rename cannot move a file across file
  // systems. For /out/A.TXT the template is /out/.A.TXT.fenwa-XXXXXX, whose six X characters
  // mkstemp replaces in place.
  explicit TemporaryTarget(const std::string& target) : m_target(target) {
    const fs::path path(target);
    m_path = (path.parent_path() / ("." + path.filename().string() + ".fenwa-XXXXXX")).string();
  }
  ~TemporaryTarget() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty() && !m_committed) ::unlink(m_path.c_str());
  }
  int Create() {
    m_fd = ::mkstemp(m_path.data());
    if (m_fd < 0) {
      const int code = ErrnoCode(errno);
      // An empty path tells the destructor that there is no file to unlink.
      m_path.clear();
      return code;
    }
    ::fchmod(m_fd, 0644);
    return 0;
  }
  int Fd() const { return m_fd; }
  // Closes the complete file and puts it in the target's place.
  int Commit() {
    const int fd = m_fd;
    // Given up before the close, so the destructor cannot close the same descriptor number a
    // second time.
    m_fd = -1;
    // A write error may surface only at close, so the result is checked before the rename and the
    // old target survives the failure.
    if (::close(fd) != 0) return ErrnoCode(errno);
    if (::rename(m_path.c_str(), m_target.c_str()) != 0) return ErrnoCode(errno);
    m_committed = true;
    return 0;
  }

private:
  std::string m_target;
  std::string m_path;
  int m_fd = -1;
  bool m_committed = false;
};

// The decision on an existing target: 0 to replace it, -52 to skip the file, -70 to end the batch.
int AskReplace(CPhileVolume& volume, const std::string& source, const std::string& target) {
  // With no user to ask, or after an earlier Yes to all, the file is replaced without a question.
  // The answer is kept on the volume, so it holds for the following files too.
  if (!g_bInteractive || volume.m_bYesToAll) return 0;
  g_replaceDlg.m_strReplaceFile = target;
  g_replaceDlg.m_strWithFile = source;
  if (g_statusDlg.HasWindow() && g_statusDlg.IsActive()) g_statusDlg.StopAnimation();
  const int answer = g_replaceDlg.DoModal();
  if (g_statusDlg.HasWindow()) g_statusDlg.PlayAnimation();
  switch (answer) {
    case kReplaceYes: return 0;
    case kReplaceYesToAll: volume.m_bYesToAll = true; return 0;
    case kReplaceNo: volume.m_bYesToAll = false; return kFileExists;
    default: return kCancelled;
  }
}

}  // namespace

int MapFileExceptionCause(int cause) { return cause >= 1 && cause <= 14 ? -55 - cause : 0; }

int FileExceptionCause(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EEXIST: case EISDIR: return 5;
    case EBADF: return 6;
    case EIO: return 10;
    case ENOSPC: case EDQUOT: case EFBIG: return 13;
    default: return 1;
  }
}

int WriteChecked(int fd, const void* buffer, uint32_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t written = ::write(fd, bytes + done, count - done);
    if (written < 0 && errno == EINTR) continue;
    // A write that returns 0 makes no progress and sets no errno, so it is reported as a full
    // disk, -68, instead of being retried without end.
    if (written <= 0) return ErrnoCode(written < 0 ? errno : ENOSPC);
    done += uint32_t(written);
  }
  return 0;
}

bool EnsureHostPath(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  fs::create_directories(path, error);
  // create_directories also returns false for a folder that already exists, so the outcome is
  // judged by what is at the path now.
  return fs::is_directory(path, error);
}

void PumpStatusMessages() { g_statusDlg.PumpMessages(); }

int CPhileVolume::CopyFile(const std::string& source, const std::string& targetFolder) {
  uint16_t fileNumber = 0;
  if (int result = ResolvePath(source, fileNumber); result != 0) return result;
  // File number 0 is refused here, while CopyTree accepts it for a directory and leaves it out of
  // its cycle check.
  if (fileNumber == 0) return kInvalidSourcePath;
  // The name becomes one host path component: nothing that could climb out of the target folder.
  const std::string name = LastComponent(source);
  if (targetFolder.size() < 2 || !IsValidName(name)) return kInvalidPath;
  const std::string target = JoinHost(targetFolder, name);
  std::error_code error;
  // The link itself is examined, not what it points to, so a dangling link counts as an existing
  // target and is asked about as well.
  if (fs::exists(fs::symlink_status(target, error))) {
    if (int result = AskReplace(*this, source, target); result != 0) return result;
  }
  PhileDescriptor descriptor;
  if (int result = ReadDescriptor(fileNumber, descriptor); result != 0) return result;
  if (m_blockSize == 0) return kZeroDivide;
  const uint32_t rest = descriptor.size % m_blockSize;
  // Rounded up: 1000 bytes in blocks of 512 give a rest of 488 and 2 blocks. An empty file gives 0
  // blocks, so the loop below reads nothing and Commit still produces an empty target.
  const uint64_t blocks = descriptor.size / m_blockSize + (rest != 0 ? 1 : 0);
  std::vector<PhileExtent> extents;
  if (int result = GetExtents(extents, fileNumber); result != 0) return result;

  // The old file stays untouched until the new one is complete.
  TemporaryTarget temporary(target);
  if (int result = temporary.Create(); result != 0) return result;
  if (g_bInteractive && g_statusDlg.HasWindow() && g_statusDlg.IsActive()) g_statusDlg.SetTexts(source, targetFolder);
  std::vector<uint8_t> buffer(m_blockSize);
  uint64_t counted = 0;
  for (const PhileExtent& extent : extents) {
    // Extents may cover more blocks than the file's length needs; the second condition stops at
    // the last block that holds data.
    for (uint64_t b = 0; b < extent.blockCount && counted < blocks; ++b) {
      if (g_bCancel) return kCancelled;
      // Added in 64 bits, so an extent running past the 32-bit block range is noticed instead of
      // wrapping round to a low block number.
      const uint64_t number = uint64_t(extent.firstBlock) + b;
      if (number > UINT32_MAX) return kReadError;
      if (int result = ReadBlock(uint32_t(number), buffer.data()); result != 0) return result;
      ++counted;
      // Only the last block is cut short: in the 1000-byte example the second write takes 488
      // bytes. With a rest of 0 the last block is written whole.
      const uint32_t count = (counted == blocks && rest != 0) ? rest : m_blockSize;
      const int written = WriteChecked(temporary.Fd(), buffer.data(), count);
      if (g_bInteractive) PumpStatusMessages();
      if (written != 0) return written;
      if (g_statusDlg.HasWindow() && g_statusDlg.IsActive()) {
        g_statusDlg.SetProgressRange(100);
        g_statusDlg.SetProgressPos(int(counted * 100 / blocks));
      }
    }
    if (counted == blocks) break;
  }
  // Extents that end before the file's length: the medium does not hold the whole file.
  if (counted < blocks) return kReadError;
  return temporary.Commit();
}

int CPhileVolume::CopyPath(const std::string& source, const std::string& targetFolder) {
  if (source.find('*') == std::string::npos) {
    const int result = CopyFile(source, targetFolder);
    if (result == 0) g_bCopiedSomething = true;
    return result;
  }
  std::set<uint16_t> visited;
  // The last two characters are dropped as the wildcard, so A:\DIR\* becomes A:\DIR. The source is
  // therefore expected to end in a backslash and an asterisk.
  return CopyTree(source.substr(0, source.size() >= 2 ? source.size() - 2 : 0), targetFolder, visited, 0);
}

int CPhileVolume::CopyTree(const std::string& directory, const std::string& targetFolder, std::set<uint16_t>& visited,
                           int depth) {
  // A directory that holds one of its ancestors would be copied without end.
  uint16_t fileNumber = 0;
  if (int result = ResolvePath(directory, fileNumber); result != 0) return result;
  // The insertion fails when the number is already on the way down from the starting directory,
  // which means a cycle. Depths 0 to 63 are accepted.
  if (fileNumber != 0 && (depth >= kMaxTreeDepth || !visited.insert(fileNumber).second)) return kCorruptDirectory;
  if (!EnsureHostPath(targetFolder)) return kFileCreationError;
  std::vector<PhileDirEntry> entries;
  ListDirectory(directory, entries);
  for (const PhileDirEntry& entry : entries) {
    if (entry.isDirectory) continue;
    // A file the user chose not to replace is skipped; another failure ends the whole tree, and
    // the files already copied stay.
    const int result = CopyFile(directory + "\\" + entry.name, targetFolder);
    if (result == 0) g_bCopiedSomething = true;
    else if (result != kFileExists) return result;
  }
  for (const PhileDirEntry& entry : entries) {
    if (!entry.isDirectory) continue;
    if (int result = CopyTree(directory + "\\" + entry.name, JoinHost(targetFolder, entry.name), visited, depth + 1);
        result != 0)
      return result;
  }
  // Keeps the set down to the directories now being descended through, so one met again in another
  // branch is not taken for a cycle. Failing returns skip this, as the whole tree copy ends with
  // them.
  visited.erase(fileNumber);
  return 0;
}

}  // namespace kesto::fenwa
