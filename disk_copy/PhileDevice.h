#pragma once
// The client of a pHILE disk: a disk image file or a block device, read only, named by a drive letter.
// Drives map to images through the drive table, "A:=/path/disk.img;B:=/dev/sdb": the environment's
// KESTO_PHILE_DRIVES when set, else the setting Fenwa\Drives. There is no driver to mount anything:
// the client reads the bytes itself at 64-bit offsets.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto::fenwa {

// Device result codes (0 success).
constexpr int kDriveNotFound = -1;
constexpr int kDeviceNotMounted = -2;
constexpr int kReadError = -3;
constexpr int kNotPhile = -4;
constexpr int kCloseError = -5;
constexpr int kNoDriverHandle = -6;

// The volume magic at offset 12 of block 2.
constexpr uint32_t kPhileMagic = 0x012F5B6D;

class CPhileDevice {
public:
  CPhileDevice() = default;
  virtual ~CPhileDevice();
  CPhileDevice(const CPhileDevice&) = delete;
  CPhileDevice& operator=(const CPhileDevice&) = delete;

  int Open(const std::string& drive);
  int Close();
  // Fails with -3 when any byte lies past the end of the medium or the read itself fails.
  int ReadBytes(void* buffer, uint32_t size, uint64_t offset);
  static bool GetErrorText(int code, std::string& text);
  static int MapDriveToDevice(const std::string& drive, std::string& devicePath);
  // The drives the drive table names ("A:", "B:"), sorted, each once.
  static std::vector<std::string> TableDrives();
  int VerifyPhileMedia();

  bool IsOpen() const { return m_bOpen; }
  uint64_t Size() const { return m_size; }

private:
  int m_handle = -1;
  bool m_bOpen = false;
  uint64_t m_size = 0;
};

}  // namespace kesto::fenwa
