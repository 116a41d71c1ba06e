/*
 * Finds the block size of a pHILE volume on the open device, then turns its raw big-endian blocks
 * into descriptors, extent lists and directory listings. Once the block size is known, reads go
 * through ReadBlock, which fills a small block cache; ReadDescriptor keeps a second cache of
 * parsed descriptors on top of it. Paths are walked from the fixed root file number, one FindEntry
 * per component. OpenVolume must succeed first, since it sets the block size and the descriptor
 * list block on which the other reads depend.
 */
#include "disk_copy/PhileVolume.h"

#include <cstdio>
#include <cstring>

namespace kesto::fenwa {

namespace {

constexpr size_t kCacheBlocks = 64;

// The bytes hold a big-endian year, then month and day: 07 E5 01 02 gives 01/02/2021. A year below
// 1000 is padded with blanks, not zeros.
std::string DateText(const uint8_t* bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%4u", unsigned(bytes[2]), unsigned(bytes[3]),
                unsigned(ReadBE16(bytes, 0)));
  return text;
}

std::string TimeText(const uint8_t* bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(ReadBE16(bytes, 0)), unsigned(bytes[2]),
                unsigned(bytes[3]));
  return text;
}

// A directory entry is 16 bytes: the file number in the first two, then up to 12 name bytes. A
// name of 12 characters need not end in a zero, so strnlen stops there instead of running on.
std::string EntryName(const uint8_t* entry) {
  const char* name = reinterpret_cast<const char*>(entry + 2);
  return std::string(name, strnlen(name, 12));
}

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Path components split at backslashes; a trailing backslash adds nothing.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

// Reads four bytes, so the caller must have offset + 4 bytes in the buffer. The widening to 32
// bits comes before the shift, since a byte of 0x80 or more moved up 24 bits would overflow an
// int.
uint32_t ReadBE32(const uint8_t* buffer, size_t offset) {
  return uint32_t(buffer[offset]) << 24 | uint32_t(buffer[offset + 1]) << 16 | uint32_t(buffer[offset + 2]) << 8 |
         uint32_t(buffer[offset + 3]);
}

uint16_t ReadBE16(const uint8_t* buffer, size_t offset) {
  return uint16_t(buffer[offset] << 8 | buffer[offset + 1]);
}

bool IsValidType(uint16_t type) { return type == 1 || type == 9 || type == 65 || type == 73; }

CPhileVolume::CPhileVolume() = default;

void CPhileVolume::SetCacheEnabled(bool enabled) {
  m_cacheEnabled = enabled;
  ClearCache();
}

void CPhileVolume::ClearCache() {
  m_blockCache.clear();
  m_cacheOrder.clear();
  m_descriptorCache.clear();
}

int CPhileVolume::OpenVolume(const std::string& drive) {
  ClearCache();
  if (int result = m_device.Open(drive); result != 0) return result;
  // Tries block sizes 256 to 32768 by looking for the magic in block 2. With 1024-byte blocks that
  // is byte 2060 of the medium: 2 * 1024 + 12.
  for (int k = 8; k <= 15; ++k) {
    const uint32_t size = uint32_t(1) << k;
    if (2 * uint64_t(size) + size > m_device.Size()) break;
    std::vector<uint8_t> block(size);
    // Goes to the device directly, because ReadBlock would use the size that is still being looked
    // for and cache the bytes under it.
    if (int result = m_device.ReadBytes(block.data(), size, 2 * uint64_t(size)); result != 0) return result;
    if (ReadBE32(block.data(), 12) == kPhileMagic) {
      m_blockSize = size;
      break;
    }
  }
  std::vector<uint8_t> root(m_blockSize);
  if (int result = ReadBlock(2, root.data()); result != 0) return result;
  std::memcpy(m_rootBlock.name.data(), root.data(), 12);
  m_rootBlock.magic = ReadBE32(root.data(), 12);
  m_rootBlock.date = DateText(root.data() + 16);
  m_rootBlock.time = TimeText(root.data() + 20);
  m_rootBlock.value24 = ReadBE32(root.data(), 24);
  m_rootBlock.descriptorListBlock = ReadBE32(root.data(), 36);
  m_rootBlock.value40 = ReadBE32(root.data(), 40);
  m_rootBlock.value44 = ReadBE32(root.data(), 44);
  m_rootBlock.value48 = ReadBE16(root.data(), 48);
  return 0;
}

int CPhileVolume::CloseVolume() {
  ClearCache();
  return m_device.Close();
}

// The buffer must hold m_blockSize bytes. On a miss the block is read and copied into the cache,
// which drops its oldest entry when full; a hit does not make a block younger.
int CPhileVolume::ReadBlock(uint32_t block, void* buffer) {
  if (m_cacheEnabled) {
    if (auto found = m_blockCache.find(block); found != m_blockCache.end()) {
      std::memcpy(buffer, found->second.data(), m_blockSize);
      return 0;
    }
  }
  if (int result = m_device.ReadBytes(buffer, m_blockSize, uint64_t(block) * m_blockSize); result != 0) return result;
  if (!m_cacheEnabled) return 0;
  if (m_cacheOrder.size() >= kCacheBlocks) {
    m_blockCache.erase(m_cacheOrder.front());
    m_cacheOrder.pop_front();
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  m_blockCache.emplace(block, std::vector<uint8_t>(bytes, bytes + m_blockSize));
  m_cacheOrder.push_back(block);
  return 0;
}

// Descriptors are 128 bytes and stand in file number order from descriptorListBlock on. With
// 1024-byte blocks there are 8 per block, so file 10 is in the second block at byte 256. On an
// error out stays as it was.
int CPhileVolume::ReadDescriptor(uint16_t fileNumber, PhileDescriptor& out) {
  if (m_cacheEnabled) {
    if (auto found = m_descriptorCache.find(fileNumber); found != m_descriptorCache.end()) {
      out = found->second;
      return 0;
    }
  }
  const uint32_t perBlock = m_blockSize / 128;
  const uint64_t block = uint64_t(m_rootBlock.descriptorListBlock) + fileNumber / perBlock;
  if (block > UINT32_MAX) return kReadError;
  std::vector<uint8_t> buffer(m_blockSize);
  if (int result = ReadBlock(uint32_t(block), buffer.data()); result != 0) return result;
  const uint8_t* d = buffer.data() + (fileNumber % perBlock) * 128;
  out.type = ReadBE16(d, 0);
  out.value2 = ReadBE16(d, 2);
  out.date = DateText(d + 4);
  out.time = TimeText(d + 8);
  out.entryCount = ReadBE16(d, 12);
  out.extentCount = ReadBE16(d, 14);
  out.size = ReadBE32(d, 16);
  for (size_t i = 0; i < out.extents.size(); ++i)
    out.extents[i] = {ReadBE32(d, 20 + 8 * i), ReadBE32(d, 24 + 8 * i)};
  out.indexBlock = ReadBE32(d, 100);
  out.value104 = ReadBE32(d, 104);
  out.doubleIndexBlock = ReadBE32(d, 108);
  for (size_t i = 0; i < out.value112.size(); ++i) out.value112[i] = ReadBE32(d, 112 + 4 * i);
  if (m_cacheEnabled) m_descriptorCache[fileNumber] = out;
  return 0;
}

int CPhileVolume::GetExtentCount(uint16_t fileNumber, uint16_t& count) {
  PhileDescriptor descriptor;
  if (int result = ReadDescriptor(fileNumber, descriptor); result != 0) return result;
  count = descriptor.extentCount;
  return 0;
}

// Appends to out without clearing it: first the ten extents in the descriptor, then those of the
// index block, then those reached through the double index block. With 1024-byte blocks an index
// block holds 128, so 300 extents split into 10, 128, 128 and 34.
int CPhileVolume::GetExtents(std::vector<PhileExtent>& out, uint16_t fileNumber) {
  PhileDescriptor descriptor;
  if (int result = ReadDescriptor(fileNumber, descriptor); result != 0) return result;
  // The extent count is 16-bit, so the index blocks below are bounded by it as well as by their size.
  const size_t wanted = descriptor.extentCount;
  const size_t perIndex = m_blockSize / 8;
  size_t taken = 0;
  for (size_t i = 0; i < descriptor.extents.size() && taken < wanted; ++i, ++taken) out.push_back(descriptor.extents[i]);
  if (wanted <= 10) return 0;
  std::vector<uint8_t> index(m_blockSize);
  auto appendIndex = [&](uint32_t block) {
    if (int result = ReadBlock(block, index.data()); result != 0) return result;
    for (size_t i = 0; i < perIndex && taken < wanted; ++i, ++taken)
      out.push_back({ReadBE32(index.data(), 8 * i), ReadBE32(index.data(), 8 * i + 4)});
    return 0;
  };
  if (int result = appendIndex(descriptor.indexBlock); result != 0) return result;
  if (taken >= wanted) return 0;
  // A separate buffer, since appendIndex overwrites index on each round while this one is still
  // being walked.
  std::vector<uint8_t> doubleIndex(m_blockSize);
  if (int result = ReadBlock(descriptor.doubleIndexBlock, doubleIndex.data()); result != 0) return result;
  for (size_t i = 0; i < perIndex && taken < wanted; ++i)
    if (int result = appendIndex(ReadBE32(doubleIndex.data(), 8 * i)); result != 0) return result;
  return 0;
}

// The allowed characters include neither slash nor backslash nor blank, so a name stays one path
// component. The first must be a letter or a dot: .cfg passes, 1A and A B do not.
bool CPhileVolume::IsValidName(const std::string& name) {
  // "." and ".." would name the host folder itself or its parent once copied out.
  if (name.empty() || name == "." || name == "..") return false;
  const auto first = static_cast<unsigned char>(name[0]);
  if (!IsLetter(first) && first != '.') return false;
  for (size_t i = 1; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '$' && c != '_' && c != '-') return false;
  }
  return true;
}

int CPhileVolume::ListRoot(std::vector<PhileDirEntry>& out) { return ListFileNumber(kRootFileNumber, out); }

int CPhileVolume::ListDirectory(const std::string& path, std::vector<PhileDirEntry>& out) {
  uint16_t fileNumber = 0;
  if (int result = ResolvePath(path, fileNumber); result != 0) return result;
  // ResolvePath reports a missing component as success with file number 0; here that becomes an
  // error.
  if (fileNumber == 0) return kInvalidPath;
  return ListFileNumber(fileNumber, out);
}

// Collects entries until the directory's own entry count is reached. Entries that are skipped do
// not count, and running out of blocks before the count is met gives kCorruptDirectory, with the
// entries found so far left in out.
int CPhileVolume::ListFileNumber(uint16_t fileNumber, std::vector<PhileDirEntry>& out) {
  PhileDescriptor directory;
  if (int result = ReadDescriptor(fileNumber, directory); result != 0) return result;
  const uint32_t limit = directory.entryCount;
  std::vector<PhileExtent> extents;
  if (int result = GetExtents(extents, fileNumber); result != 0) return result;
  std::vector<uint8_t> block(m_blockSize);
  uint32_t count = 0;
  for (const PhileExtent& extent : extents) {
    for (uint64_t b = 0; b < extent.blockCount; ++b) {
      const uint64_t number = uint64_t(extent.firstBlock) + b;
      if (number > UINT32_MAX) return kReadError;
      if (int result = ReadBlock(uint32_t(number), block.data()); result != 0) return result;
      for (uint32_t offset = 0; offset + 16 <= m_blockSize; offset += 16) {
        const uint8_t* raw = block.data() + offset;
        const uint16_t entryNumber = ReadBE16(raw, 0);
        const std::string name = EntryName(raw);
        if (entryNumber == 0 || !IsValidName(name)) continue;
        PhileDescriptor descriptor;
        if (ReadDescriptor(entryNumber, descriptor) != 0 || !IsValidType(descriptor.type)) continue;
        // Matters for a count of zero: the first usable entry makes count 1 and ends the listing
        // before it is added. Otherwise the check below ends it first.
        if (++count > limit) return 0;
        out.push_back({name, (descriptor.type & 0x40) != 0, (descriptor.type & 0x08) != 0, descriptor.date,
                       descriptor.time, entryNumber, descriptor.size});
        if (count == limit) return 0;
      }
    }
  }
  return count < limit ? kCorruptDirectory : 0;
}

// Compares names exactly, case included. Not finding the name is no error: the result is 0 and
// fileNumber stays 0, so callers must test both.
int CPhileVolume::FindEntry(uint16_t directory, const std::string& name, uint16_t& fileNumber) {
  fileNumber = 0;
  uint16_t count = 0;
  if (int result = GetExtentCount(directory, count); result != 0) return result;
  if (count == 0) return 0;
  std::vector<PhileExtent> extents;
  if (int result = GetExtents(extents, directory); result != 0) return result;
  std::vector<uint8_t> block(m_blockSize);
  for (const PhileExtent& extent : extents) {
    for (uint64_t b = 0; b < extent.blockCount; ++b) {
      const uint64_t number = uint64_t(extent.firstBlock) + b;
      if (number > UINT32_MAX) return kReadError;
      if (int result = ReadBlock(uint32_t(number), block.data()); result != 0) return result;
      for (uint32_t offset = 0; offset + 16 <= m_blockSize; offset += 16) {
        const uint8_t* raw = block.data() + offset;
        const uint16_t entryNumber = ReadBE16(raw, 0);
        if (entryNumber != 0 && EntryName(raw) == name) {
          fileNumber = entryNumber;
          return 0;
        }
      }
    }
  }
  return 0;
}

int CPhileVolume::ResolvePath(const std::string& path, uint16_t& fileNumber) {
  const std::vector<std::string> parts = SplitPath(path);
  fileNumber = kRootFileNumber;
  // Part 0 is the drive and is not looked at. A:\DIR\SUB goes from file number 3 to DIR's number
  // and from there to SUB's; a path with no more than the drive gives the root.
  for (size_t i = 1; i < parts.size(); ++i) {
    uint16_t next = 0;
    if (int result = FindEntry(fileNumber, parts[i], next); result != 0) {
      fileNumber = 0;
      return result;
    }
    fileNumber = next;
    if (next == 0) return 0;
  }
  return 0;
}

bool CPhileVolume::GetErrorText(int code, std::string& text) {
  static const char* const kTexts[] = {
      "Invalid Source Path",
      "File type neither directory nor a file\nPossible cause: The file may be corrupt",
      "File already exists",
      "File creation error",
      "Zero divide error",
      "Invalid Path",
      "An unspecified error occurred",
      "The file could not be located",
      "All or part of the path is invalid",
      "The permitted number of open files exceeded",
      "Access denied",
      "There was an attempt to use an invalid file handle",
      "The current working directory cannot be removed",
      "There are no more directory entries",
      "There was an error trying to set the file pointer",
      "There was a hardware error",
      "\xA0SHARE.EXE was not loaded, or a shared region was locked.",
      "\xA0There was an attempt to lock a region that was already locked",
      "\xA0The disk is full, cannot write data",
      "The end of file was reached.",
      "Operation Cancelled...",
  };
  // Code -50 maps to index 0, -55 to 5 and -70 to 20, so the table needs exactly 21 texts in this
  // order. Codes outside the range are left to the device.
  if (code <= -50 && code >= -70) {
    text = kTexts[-50 - code];
    return true;
  }
  return CPhileDevice::GetErrorText(code, text);
}

}  // namespace kesto::fenwa
