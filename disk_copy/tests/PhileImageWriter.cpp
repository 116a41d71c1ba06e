/*
 * Builds a pHILE volume in memory from a list of nodes and writes it to a file. The Add methods
 * append nodes and directory entries, the Patch methods just record changes, and Build does the
 * layout: root block 2, descriptors from block 3, then contents, then index blocks. Patches are
 * applied last, so tests can damage an otherwise consistent image. Node numbers double as file
 * numbers and as positions in the descriptor table.
 */
#include "disk_copy/tests/PhileImageWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kesto::fenwa::testing {

namespace {

// Numbers are stored high byte first, whatever the host's order. The image must already reach past
// the last byte written.
void Put16(std::vector<uint8_t>& image, uint64_t at, uint16_t value) {
  image[at] = uint8_t(value >> 8);
  image[at + 1] = uint8_t(value);
}

void Put32(std::vector<uint8_t>& image, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = uint8_t(value >> (24 - 8 * i));
}

// A run of count consecutive blocks starting at block first.
struct Extent {
  uint32_t first;
  uint32_t count;
};

}  // namespace

// Four nodes exist from the start, so the first one added gets number 4. Type 9 contains bit 0x08,
// which Build takes as the mark of a directory.
PhileImageWriter::PhileImageWriter(uint32_t blockSize) : m_blockSize(blockSize), m_nodes(4) {
  m_nodes[kRoot].type = 9;
}

uint16_t PhileImageWriter::AddNode(uint16_t directory, const std::string& name, uint16_t type) {
  // Taken before the push, so it equals the new node's index. The parent is looked up afterwards
  // because the push may move the vector's elements.
  const auto number = uint16_t(m_nodes.size());
  m_nodes.push_back({type, {}, {}});
  m_nodes.at(directory).entries.push_back({name, number});
  return number;
}

uint16_t PhileImageWriter::AddFile(uint16_t directory, const std::string& name, std::vector<uint8_t> data,
                                   uint16_t type) {
  const uint16_t number = AddNode(directory, name, type);
  m_nodes[number].data = std::move(data);
  return number;
}

uint16_t PhileImageWriter::AddDirectory(uint16_t directory, const std::string& name, uint16_t type) {
  return AddNode(directory, name, type);
}

// Gives an existing node another name. The number is not checked, so a test can build cycles.
void PhileImageWriter::AddLink(uint16_t directory, const std::string& name, uint16_t fileNumber) {
  m_nodes.at(directory).entries.push_back({name, fileNumber});
}

void PhileImageWriter::PatchDescriptor16(uint16_t fileNumber, uint32_t offset, uint16_t value) {
  // The offset counts from the start of the file's descriptor; PatchBytes counts from the start of
  // the image.
  m_patches.push_back({offset, {uint8_t(value >> 8), uint8_t(value)}, true, fileNumber});
}

void PhileImageWriter::PatchDescriptor32(uint16_t fileNumber, uint32_t offset, uint32_t value) {
  m_patches.push_back(
      {offset, {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)}, true, fileNumber});
}

void PhileImageWriter::PatchBytes(uint64_t offset, std::vector<uint8_t> bytes) {
  m_patches.push_back({offset, std::move(bytes), false, 0});
}

uint64_t PhileImageWriter::DescriptorOffset(uint16_t fileNumber) const {
  // A descriptor takes 128 bytes. With 512-byte blocks four fit in a block, so file 5 lies in
  // block 4 at byte 128, image offset 2176.
  const uint32_t perBlock = m_blockSize / 128;
  return uint64_t(3 + fileNumber / perBlock) * m_blockSize + (fileNumber % perBlock) * 128;
}

std::vector<uint8_t> PhileImageWriter::Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  // The same seed gives the same bytes, and a shorter pattern is the start of a longer one.
  // Unsigned wrap-around is intended, and adding 1 keeps seed 0 from starting at 0.
  uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : data) {
    state = state * 1664525u + 1013904223u;
    byte = uint8_t(state >> 24);
  }
  return data;
}

std::vector<uint8_t> PhileImageWriter::Build() const {
  const uint32_t B = m_blockSize;
  const uint32_t perBlock = B / 128;
  // Rounded up: five nodes at four to a block take two blocks, so contents start at block 5.
  const uint32_t descriptorBlocks = uint32_t((m_nodes.size() + perBlock - 1) / perBlock);
  uint32_t next = 3 + descriptorBlocks;

  // Contents of every node: a directory's are its 16-byte entries.
  std::vector<std::vector<uint8_t>> contents(m_nodes.size());
  for (size_t n = kRoot; n < m_nodes.size(); ++n) {
    const Node& node = m_nodes[n];
    if (!(node.type & 0x08)) {
      contents[n] = node.data;
      continue;
    }
    std::vector<uint8_t>& bytes = contents[n];
    // An empty directory still gets one byte, and so one block and one extent, while its
    // descriptor gives size 0.
    bytes.assign(std::max<size_t>(node.entries.size() * 16, 1), 0);
    for (size_t e = 0; e < node.entries.size(); ++e) {
      Put16(bytes, e * 16, node.entries[e].fileNumber);
      // Two bytes of file number, then up to 12 of name. A shorter name is followed by zeros; a
      // longer one is cut.
      std::memcpy(bytes.data() + e * 16 + 2, node.entries[e].name.data(), std::min<size_t>(12, node.entries[e].name.size()));
    }
  }

  // Block allocation: data first, then index blocks.
  std::vector<std::vector<Extent>> extents(m_nodes.size());
  std::vector<uint32_t> firstData(m_nodes.size());
  for (size_t n = kRoot; n < m_nodes.size(); ++n) {
    const uint32_t blocks = uint32_t((contents[n].size() + B - 1) / B);
    firstData[n] = next;
    for (uint32_t done = 0; done < blocks;) {
      // Five blocks at three to an extent become runs of 3 and 2. m_blocksPerExtent has to be at
      // least 1 for the loop to advance.
      const uint32_t count = std::min(blocks - done, m_blocksPerExtent);
      extents[n].push_back({next + done, count});
      done += count;
    }
    next += blocks;
  }
  // An extent takes 8 bytes, so a 512-byte index block holds 64. Up to 10 extents stay in the
  // descriptor and up to 74 need one index block. With 150, the remaining 76 need a double index
  // block and two blocks below it.
  const uint32_t perIndex = B / 8;
  std::vector<uint32_t> indexBlock(m_nodes.size()), doubleBlock(m_nodes.size());
  std::vector<std::vector<uint32_t>> subIndex(m_nodes.size());
  for (size_t n = kRoot; n < m_nodes.size(); ++n) {
    const size_t count = extents[n].size();
    if (count > 10) indexBlock[n] = next++;
    if (count > 10 + perIndex) {
      doubleBlock[n] = next++;
      for (size_t left = count - 10 - perIndex; left > 0; left -= std::min<size_t>(left, perIndex))
        subIndex[n].push_back(next++);
    }
  }

  // By now next counts all the blocks of the image. Whatever is not written below stays zero.
  std::vector<uint8_t> image(uint64_t(next) * B, 0);
  // Root block.
  const uint64_t root = 2ull * B;
  std::memcpy(image.data() + root, "KESTOVOLUME1", 12);
  Put32(image, root + 12, 0x012F5B6D);
  Put16(image, root + 16, 2024);
  image[root + 18] = 5;
  image[root + 19] = 17;
  Put16(image, root + 20, 13);
  image[root + 22] = 4;
  image[root + 23] = 9;
  Put32(image, root + 36, 3);

  for (size_t n = kRoot; n < m_nodes.size(); ++n) {
    const Node& node = m_nodes[n];
    // An empty file owns no block, and its firstData may equal the end of the image.
    if (!contents[n].empty()) std::memcpy(image.data() + uint64_t(firstData[n]) * B, contents[n].data(), contents[n].size());
    const uint64_t d = DescriptorOffset(uint16_t(n));
    Put16(image, d, node.type);
    Put16(image, d + 4, 2023);
    image[d + 6] = 12;
    image[d + 7] = 31;
    Put16(image, d + 8, 23);
    image[d + 10] = 59;
    image[d + 11] = 1;
    Put16(image, d + 12, uint16_t(node.entries.size()));
    Put16(image, d + 14, uint16_t(extents[n].size()));
    Put32(image, d + 16, uint32_t((node.type & 0x08) ? node.entries.size() * 16 : node.data.size()));
    Put32(image, d + 100, indexBlock[n]);
    Put32(image, d + 108, doubleBlock[n]);
    for (size_t i = 0; i < extents[n].size(); ++i) {
      uint64_t at;
      // Ten extents of 8 bytes fill offsets 20 to 99, right up to the index block number at 100.
      if (i < 10) at = d + 20 + 8 * i;
      else if (i < 10 + perIndex) at = uint64_t(indexBlock[n]) * B + 8 * (i - 10);
      else {
        // With 512-byte blocks, extent 140 has rest 66: slot 2 of the second block below the
        // double index.
        const size_t rest = i - 10 - perIndex;
        const uint32_t sub = subIndex[n][rest / perIndex];
        // Written again for each extent of the same block, with the same value.
        Put32(image, uint64_t(doubleBlock[n]) * B + 8 * (rest / perIndex), sub);
        at = uint64_t(sub) * B + 8 * (rest % perIndex);
      }
      Put32(image, at, extents[n][i].first);
      Put32(image, at + 4, extents[n][i].count);
    }
  }
  // Applied in the order they were recorded, so a later patch wins where two overlap.
  for (const Patch& patch : m_patches) {
    const uint64_t at = patch.descriptor ? DescriptorOffset(patch.fileNumber) + patch.offset : patch.offset;
    // A patch beyond the end makes the image longer, with zeros in the gap.
    if (at + patch.bytes.size() > image.size()) image.resize(at + patch.bytes.size());
    std::memcpy(image.data() + at, patch.bytes.data(), patch.bytes.size());
  }
  return image;
}

void PhileImageWriter::WriteTo(const std::filesystem::path& path) const {
  const std::vector<uint8_t> image = Build();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  // A failed open leaves the stream in the failed state too, so this check covers it.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace kesto::fenwa::testing
