#pragma once
// The pHILE volume on the open drive: root block, file descriptors, extents, directories and paths,
// parsed from raw big-endian bytes; and, in CopyEngine.cpp, copying files and trees out to host folders.
// Every count and block number read from the medium is bounded by the medium: a block past its end is
// a read error, a directory cycle is refused, names that could leave a host folder are never listed.

#include "disk_copy/PhileDevice.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kesto::fenwa {

// Volume and copy result codes.
constexpr int kInvalidSourcePath = -50;
constexpr int kCorruptDirectory = -51;
constexpr int kFileExists = -52;
constexpr int kFileCreationError = -53;
constexpr int kZeroDivide = -54;
constexpr int kInvalidPath = -55;
constexpr int kCancelled = -70;

constexpr uint16_t kRootFileNumber = 3;

uint32_t ReadBE32(const uint8_t* buffer, size_t offset);
uint16_t ReadBE16(const uint8_t* buffer, size_t offset);

struct PhileRootBlock {
  std::array<uint8_t, 12> name{};
  uint32_t magic = 0;
  std::string date;
  std::string time;
  uint32_t value24 = 0;
  uint32_t descriptorListBlock = 0;
  uint32_t value40 = 0;
  uint32_t value44 = 0;
  uint16_t value48 = 0;
};

struct PhileExtent {
  uint32_t firstBlock = 0;
  uint32_t blockCount = 0;
};

struct PhileDescriptor {
  uint16_t type = 0;
  uint16_t value2 = 0;
  std::string date;
  std::string time;
  uint16_t entryCount = 0;
  uint16_t extentCount = 0;
  uint32_t size = 0;
  std::array<PhileExtent, 10> extents{};
  uint32_t indexBlock = 0;
  uint32_t value104 = 0;
  uint32_t doubleIndexBlock = 0;
  std::array<uint32_t, 3> value112{};
};

struct PhileDirEntry {
  std::string name;
  bool isSystem = false;
  bool isDirectory = false;
  std::string date;
  std::string time;
  uint16_t fileNumber = 0;
  uint32_t size = 0;
};

// Type words: 1 file, 9 directory, 65 system file, 73 system directory.
bool IsValidType(uint16_t type);

class CPhileVolume {
public:
  CPhileVolume();

  int OpenVolume(const std::string& drive);
  int CloseVolume();
  int ReadBlock(uint32_t block, void* buffer);
  int ReadDescriptor(uint16_t fileNumber, PhileDescriptor& out);
  int GetExtentCount(uint16_t fileNumber, uint16_t& count);
  int GetExtents(std::vector<PhileExtent>& out, uint16_t fileNumber);
  int ListRoot(std::vector<PhileDirEntry>& out);
  int ListDirectory(const std::string& path, std::vector<PhileDirEntry>& out);
  int ResolvePath(const std::string& path, uint16_t& fileNumber);
  static bool IsValidName(const std::string& name);
  static bool GetErrorText(int code, std::string& text);

  // The copy engine (CopyEngine.cpp).
  int CopyFile(const std::string& source, const std::string& targetFolder);
  int CopyPath(const std::string& source, const std::string& targetFolder);

  uint32_t BlockSize() const { return m_blockSize; }
  const PhileRootBlock& RootBlock() const { return m_rootBlock; }
  bool IsOpen() const { return m_device.IsOpen(); }

  // The block and descriptor cache of the open volume (on by default; emptied on open and close).
  void SetCacheEnabled(bool enabled);
  // Forgets what was read, so that the next listing sees the medium as it is now.
  void DropCache() { ClearCache(); }

  bool m_bYesToAll = false;

private:
  int ListFileNumber(uint16_t fileNumber, std::vector<PhileDirEntry>& out);
  int FindEntry(uint16_t directory, const std::string& name, uint16_t& fileNumber);
  int CopyTree(const std::string& directory, const std::string& targetFolder, std::set<uint16_t>& visited,
               int depth);
  void ClearCache();

  CPhileDevice m_device;
  uint32_t m_blockSize = 1024;
  PhileRootBlock m_rootBlock;
  bool m_cacheEnabled = true;
  std::map<uint32_t, std::vector<uint8_t>> m_blockCache;
  std::deque<uint32_t> m_cacheOrder;
  std::map<uint16_t, PhileDescriptor> m_descriptorCache;
};

}  // namespace kesto::fenwa
