// The memory and file streams an Archive reads and writes.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Archive.h"

namespace kesto {

// A short count is how the end shows: with 10 bytes and the position at 8, asking for 5 copies 2,
// and the next call returns 0.
size_t MemoryStream::Read(void* buffer, size_t count) {
  // The subtraction is unsigned, so the position must not lie past the end of the bytes.
  const size_t n = std::min<size_t>(count, m_bytes.size() - m_pos);
  if (n > 0) std::memcpy(buffer, m_bytes.data() + m_pos, n);
  m_pos += n;
  return n;
}

// Writes at the current position, overwriting and then growing, as a memory file does.
void MemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  if (m_pos + count > m_bytes.size()) m_bytes.resize(m_pos + count);
  std::memcpy(m_bytes.data() + m_pos, buffer, count);
  m_pos += count;
}

namespace {

[[noreturn]] void throwFileError(ArchiveException::Cause cause, const std::string& path, const char* what,
                                 int error) {
  std::string text = path + ": " + what;
  if (error != 0) text += std::string(": ") + std::strerror(error);
  throw ArchiveException(cause, text);
}

}  // namespace

FileStream::FileStream(const std::string& path, Mode mode) : m_path(path), m_mode(mode) {
  m_file = std::fopen(path.c_str(), mode == read ? "rb" : "wb");
  if (!m_file) throwFileError(ArchiveException::generic, path, "cannot open", errno);
  if (mode == write) return;
  struct stat info {};
  const bool statOk = ::fstat(::fileno(m_file), &info) == 0;
  // fopen may succeed on a directory, and only a regular file has a size that Remaining can count
  // down from.
  if (!statOk || !S_ISREG(info.st_mode)) {
    // Taken before fclose, which may change errno; 0 leaves the system's text out of the message.
    const int error = statOk ? 0 : errno;
    std::fclose(m_file);
    m_file = nullptr;
    throwFileError(ArchiveException::generic, path, "not a regular file", error);
  }
  m_size = uint64_t(info.st_size);
}

FileStream::~FileStream() {
  if (m_file) std::fclose(m_file);
}

size_t FileStream::Read(void* buffer, size_t count) {
  if (m_mode != read) throwFileError(ArchiveException::writeOnly, m_path, "opened for writing", 0);
  const size_t n = std::fread(buffer, 1, count, m_file);
  // A short read at the end of the file is normal; ferror tells a failure from it.
  if (n < count && std::ferror(m_file)) throwFileError(ArchiveException::generic, m_path, "read failed", errno);
  m_pos += n;
  return n;
}

void FileStream::Write(const void* buffer, size_t count) {
  if (m_mode != write) throwFileError(ArchiveException::readOnly, m_path, "opened for reading", 0);
  if (count == 0) return;
  if (std::fwrite(buffer, 1, count, m_file) != count)
    throwFileError(ArchiveException::generic, m_path, "write failed", errno);
  m_pos += count;
}

uint64_t FileStream::Remaining() const {
  // A file that grew after opening can be read past the size taken then; without this test the
  // unsigned difference would wrap.
  if (m_mode != read || m_pos >= m_size) return 0;
  return m_size - m_pos;
}

void FileStream::Flush() {
  // fwrite may only have filled the buffer, so a full disk can first show here.
  if (m_mode == write && std::fflush(m_file) != 0)
    throwFileError(ArchiveException::generic, m_path, "write failed", errno);
}

}  // namespace kesto
