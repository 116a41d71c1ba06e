/*
 * Opens a drive letter as a read-only medium and reads byte ranges from it. Open maps the letter
 * to a path through the drive table, takes the size of the file or block device behind it, and
 * accepts it only when VerifyPhileMedia finds the pHILE mark. The size must be known before that
 * check, because ReadBytes measures each request against it.
 */
#include "disk_copy/PhileDevice.h"

#include "platform/Registry.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kesto::fenwa {

namespace {

std::string DriveTable() {
  // A non-empty environment variable replaces the registry value entirely, and an empty one counts
  // as unset. With neither, the table is empty and no drive is found.
  if (const char* env = std::getenv("KESTO_PHILE_DRIVES"); env && *env) return env;
  std::string table;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Fenwa", &key) == LONG(ERROR_SUCCESS)) {
    RegGetString(key, "Drives", &table);
    RegCloseKey(key);
  }
  return table;
}

std::string Trim(std::string text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The size of a regular file or a block device; false for anything else.
bool MediumSize(int fd, uint64_t& size) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  if (S_ISREG(info.st_mode)) {
    size = uint64_t(info.st_size);
    return true;
  }
  // For a block device fstat gives no usable size, so the kernel is asked for it in bytes.
  if (S_ISBLK(info.st_mode)) return ioctl(fd, BLKGETSIZE64, &size) == 0;
  return false;
}

}  // namespace

CPhileDevice::~CPhileDevice() { Close(); }

int CPhileDevice::MapDriveToDevice(const std::string& drive, std::string& devicePath) {
  // Only the first two characters count, so A:\DIR maps like A:. The cast is needed because
  // isalpha is undefined for negative char values.
  if (drive.size() < 2 || !std::isalpha(static_cast<unsigned char>(drive[0])) || drive[1] != ':')
    return kDriveNotFound;
  const char letter = char(std::toupper(static_cast<unsigned char>(drive[0])));
  const std::string table = DriveTable();
  size_t start = 0;
  while (start <= table.size()) {
    size_t end = table.find(';', start);
    if (end == std::string::npos) end = table.size();
    const std::string item = table.substr(start, end - start);
    // Moves on before the item is examined, so the continue below cannot repeat it. After the last
    // item start is one past the table's size, which ends the loop.
    start = end + 1;
    const size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    // Blanks around both parts are dropped: "b: = /img/b" gives b: and /img/b, and matches the
    // letter B. The cut is at the first equals sign, so a path may contain further ones.
    const std::string name = Trim(item.substr(0, equals));
    const std::string path = Trim(item.substr(equals + 1));
    if (name.size() == 2 && name[1] == ':' && std::toupper(static_cast<unsigned char>(name[0])) == letter &&
        !path.empty()) {
      devicePath = path;
      return 0;
    }
  }
  return kDriveNotFound;
}

std::vector<std::string> CPhileDevice::TableDrives() {
  std::vector<std::string> drives;
  // Going through the letters gives a sorted list, whatever the table's order, and names a drive
  // once even if the table repeats it.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string drive{letter, ':'};
    std::string path;
    if (MapDriveToDevice(drive, path) == 0) drives.push_back(drive);
  }
  return drives;
}

int CPhileDevice::Open(const std::string& drive) {
  if (m_bOpen) Close();
  std::string devicePath;
  if (int result = MapDriveToDevice(drive, devicePath); result < 0) return result;
  // Non-blocking, so a pipe named in the drive table cannot hang the open; it is refused just below.
  const int fd = ::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return kNoDriverHandle;
  m_handle = fd;
  // Set before the checks below, because Close does nothing and ReadBytes refuses to read while
  // the flag is false.
  m_bOpen = true;
  if (!MediumSize(fd, m_size)) {
    Close();
    return kDeviceNotMounted;
  }
  if (int result = VerifyPhileMedia(); result != 0) {
    Close();
    return result;
  }
  return 0;
}

int CPhileDevice::Close() {
  if (!m_bOpen) return 0;
  if (::close(m_handle) != 0 && errno != EINTR) return kCloseError;
  m_handle = -1;
  m_bOpen = false;
  m_size = 0;
  return 0;
}

int CPhileDevice::ReadBytes(void* buffer, uint32_t size, uint64_t offset) {
  // The offset is tested first, so the subtraction cannot wrap below zero; adding offset and size
  // instead could overflow.
  if (!m_bOpen || offset > m_size || size > m_size - offset) return kReadError;
  auto* out = static_cast<char*>(buffer);
  uint32_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(m_handle, out + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 means the medium ended before its recorded size. Short reads are no error: the
    // loop goes on from the bytes already done.
    if (got <= 0) return kReadError;
    done += uint32_t(got);
  }
  return 0;
}

int CPhileDevice::VerifyPhileMedia() {
  for (int k = 8; k <= 15; ++k) {
    // The mark is looked for at byte 12 of the third block. The block size is not known yet, so
    // the powers of two from 256 to 32768 are tried in turn: offset 524 for k = 8, 1036 for k = 9,
    // up to 65548 for k = 15.
    const uint64_t offset = 2 * (uint64_t(1) << k) + 12;
    // A medium too small for this block size cannot hold a volume of it, nor of any larger one.
    if (offset + 4 > m_size) break;
    unsigned char magic[4];
    if (ReadBytes(magic, 4, offset) != 0) return kReadError;
    if (magic[0] == 0x01 && magic[1] == 0x2F && magic[2] == 0x5B && magic[3] == 0x6D) return 0;
  }
  return kNotPhile;
}

bool CPhileDevice::GetErrorText(int code, std::string& text) {
  switch (code) {
    case 0: text = "Operation successful"; return true;
    case kDriveNotFound: text = "Drive not found"; return true;
    case kDeviceNotMounted: text = "Failed to open the device, Service not started \n or disk is not mounted"; return true;
    case kReadError: text = "Error while reading the source drive"; return true;
    case kNotPhile: text = "Media is not 16-bit pHILE formatted"; return true;
    case kCloseError: text = "Failed to close the device"; return true;
    case kNoDriverHandle: text = "Failed to get driver handle, Service not started"; return true;
    // The text is filled in here too, so only the false result tells an unknown code from a known
    // one.
    default: text = "Error message not defined"; return false;
  }
}

}  // namespace kesto::fenwa
