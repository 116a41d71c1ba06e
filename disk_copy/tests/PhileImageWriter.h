#pragma once
// Builds pHILE disk images for the tests and the benchmark: root block, descriptor list, directories,
// files with direct, index and double-index extents, and hostile variants patched in afterwards.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kesto::fenwa::testing {

class PhileImageWriter {
public:
  explicit PhileImageWriter(uint32_t blockSize);

  static constexpr uint16_t kRoot = 3;

  // New entries in `directory`; each returns the new file number.
  uint16_t AddFile(uint16_t directory, const std::string& name, std::vector<uint8_t> data, uint16_t type = 1);
  uint16_t AddDirectory(uint16_t directory, const std::string& name, uint16_t type = 9);
  // An entry that names any file number (a second link, an ancestor, a free number).
  void AddLink(uint16_t directory, const std::string& name, uint16_t fileNumber);

  // Each extent of a file covers at most this many blocks (1 spreads a file over one extent per block).
  void SetBlocksPerExtent(uint32_t blocks) { m_blocksPerExtent = blocks; }

  // Changes made to the built image: a big-endian field of a descriptor, or raw bytes anywhere.
  void PatchDescriptor16(uint16_t fileNumber, uint32_t offset, uint16_t value);
  void PatchDescriptor32(uint16_t fileNumber, uint32_t offset, uint32_t value);
  void PatchBytes(uint64_t offset, std::vector<uint8_t> bytes);

  std::vector<uint8_t> Build() const;
  void WriteTo(const std::filesystem::path& path) const;

  uint32_t BlockSize() const { return m_blockSize; }
  // Where a descriptor lies in the built image.
  uint64_t DescriptorOffset(uint16_t fileNumber) const;

  static std::vector<uint8_t> Pattern(size_t size, uint32_t seed);

private:
  struct Entry {
    std::string name;
    uint16_t fileNumber;
  };
  struct Node {
    uint16_t type = 0;
    std::vector<uint8_t> data;
    std::vector<Entry> entries;
  };
  struct Patch {
    uint64_t offset;
    std::vector<uint8_t> bytes;
    bool descriptor;
    uint16_t fileNumber;
  };

  uint16_t AddNode(uint16_t directory, const std::string& name, uint16_t type);

  uint32_t m_blockSize;
  uint32_t m_blocksPerExtent = UINT32_MAX;
  std::vector<Node> m_nodes;  // by file number
  std::vector<Patch> m_patches;
};

}  // namespace kesto::fenwa::testing
