/*
 * These tests check CPhileVolume against disk images that PhileImageWriter builds in memory. A
 * test adds files and directories, patches descriptor fields where it needs an unusual image,
 * mounts the result as a drive and opens a volume on it. It then compares listings, resolved paths
 * or block contents with what was put in. Mounting comes before OpenVolume, and patches before
 * mounting, because the volume sees the finished image.
 */
#include "disk_copy/tests/FenwaFixture.h"

namespace kesto::fenwa::testing {
namespace {

using VolumeTest = FenwaTest;

std::vector<std::string> Names(const std::vector<PhileDirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

TEST_F(VolumeTest, ListingKeepsValidNamesInDiskOrder) {
  PhileImageWriter writer(4096);
  const uint16_t dir = writer.AddDirectory(PhileImageWriter::kRoot, "DIR");
  writer.AddFile(PhileImageWriter::kRoot, ".X", {1});
  writer.AddFile(PhileImageWriter::kRoot, "A$B_C-D.E", {1, 2});
  // Type 65 is the writer's file type 1 plus 64, and 73 below is its directory type 9 plus 64. The
  // added 64 is what isSystem is expected to report, apart from isDirectory.
  writer.AddFile(PhileImageWriter::kRoot, "TWELVECHARS1", {3}, 65);
  // None of these may show up in a listing: a leading digit, a space, the two dot entries, both
  // kinds of slash and a byte above 0x7F.
  for (const char* bad : {"1ABC", "A B", ".", "..", "A/B", "A\\B", "\xC4X"})
    writer.AddFile(PhileImageWriter::kRoot, bad, {9});
  writer.AddDirectory(dir, "SYS", 73);
  // The 16-bit field at offset 12 is the entry count. Four covers DIR and the three valid files,
  // not the seven bad names.
  writer.PatchDescriptor16(PhileImageWriter::kRoot, 12, 4);
  Mount(writer);
  CPhileVolume volume;
  ASSERT_EQ(volume.OpenVolume("A:"), 0);
  EXPECT_EQ(volume.BlockSize(), 4096u);

  std::vector<PhileDirEntry> root;
  EXPECT_EQ(volume.ListRoot(root), 0);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"DIR", ".X", "A$B_C-D.E", "TWELVECHARS1"}));
  EXPECT_TRUE(root[0].isDirectory);
  EXPECT_FALSE(root[0].isSystem);
  EXPECT_EQ(root[2].size, 2u);
  EXPECT_EQ(root[2].date, "12/31/2023");
  EXPECT_EQ(root[2].time, "23:59:01");
  EXPECT_TRUE(root[3].isSystem);
  EXPECT_FALSE(root[3].isDirectory);

  std::vector<PhileDirEntry> sub;
  EXPECT_EQ(volume.ListDirectory("A:\\DIR", sub), 0);
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_TRUE(sub[0].isSystem && sub[0].isDirectory);
  EXPECT_EQ(volume.ListDirectory("A:\\NONE", sub), kInvalidPath);
}

TEST_F(VolumeTest, EntryCountLimitsTheListing) {
  PhileImageWriter writer(512);
  const uint16_t empty = writer.AddDirectory(PhileImageWriter::kRoot, "EMPTY");
  writer.AddFile(empty, "HIDDEN", {1});
  // HIDDEN is still in the directory's data, but a count of 0 must make the listing empty without
  // an error.
  writer.PatchDescriptor16(empty, 12, 0);
  const uint16_t shorter = writer.AddDirectory(PhileImageWriter::kRoot, "SHORT");
  writer.AddFile(shorter, "ONE", {1});
  writer.AddFile(shorter, "1BAD", {1});
  const uint16_t bad = writer.AddFile(shorter, "BADTYPE", {1});
  // Type 2 is neither the file nor the directory type used here. With 1BAD also unusable, ONE is
  // the sole good entry, and the listing must report corruption yet still hand it over.
  writer.PatchDescriptor16(bad, 0, 2);
  const uint16_t capped = writer.AddDirectory(PhileImageWriter::kRoot, "CAPPED");
  writer.AddFile(capped, "P", {1});
  writer.AddFile(capped, "Q", {1});
  writer.PatchDescriptor16(capped, 12, 1);
  Mount(writer);
  CPhileVolume volume;
  ASSERT_EQ(volume.OpenVolume("A:"), 0);

  std::vector<PhileDirEntry> entries;
  EXPECT_EQ(volume.ListDirectory("A:\\EMPTY", entries), 0);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(volume.ListDirectory("A:\\SHORT", entries), kCorruptDirectory);
  EXPECT_EQ(Names(entries), std::vector<std::string>{"ONE"});
  // Listings append to the vector, so ONE would otherwise stay in front of P.
  entries.clear();
  EXPECT_EQ(volume.ListDirectory("A:\\CAPPED", entries), 0);
  EXPECT_EQ(Names(entries), std::vector<std::string>{"P"});
}

TEST_F(VolumeTest, PathsResolveCaseSensitively) {
  PhileImageWriter writer(1024);
  const uint16_t dir = writer.AddDirectory(PhileImageWriter::kRoot, "DIR");
  const uint16_t sub = writer.AddDirectory(dir, "SUB");
  const uint16_t file = writer.AddFile(sub, "F.TXT", {1});
  Mount(writer);
  CPhileVolume volume;
  ASSERT_EQ(volume.OpenVolume("A:"), 0);
  // A path that is not found gives number 0 with return value 0. A trailing backslash is allowed,
  // a doubled one is not.
  const std::vector<std::pair<std::string, uint16_t>> cases = {
      {"A:", 3}, {"A:\\", 3}, {"A:\\DIR", dir}, {"A:\\DIR\\", dir}, {"A:\\DIR\\SUB", sub},
      {"A:\\DIR\\SUB\\F.TXT", file}, {"A:\\Dir", 0}, {"A:\\NONE\\SUB", 0}, {"A:\\\\DIR", 0},
  };
  for (const auto& [path, expected] : cases) {
    // Starting at 99 exposes a call that returns 0 without setting the number.
    uint16_t number = 99;
    EXPECT_EQ(volume.ResolvePath(path, number), 0) << path;
    EXPECT_EQ(number, expected) << path;
  }
}

TEST_F(VolumeTest, ExtentsFromDescriptorIndexAndDoubleIndex) {
  // 256-byte blocks: 32 extents per index block, so 50 extents reach the double index block.
  for (size_t blocks : {10u, 11u, 42u, 50u, 100u}) {
    PhileImageWriter writer(256);
    // With one block per extent the extent count equals the block count; 42 is 10 plus the 32
    // extents of one index block.
    writer.SetBlocksPerExtent(1);
    const auto data = PhileImageWriter::Pattern(blocks * 256, uint32_t(blocks));
    const uint16_t number = writer.AddFile(PhileImageWriter::kRoot, "F", data);
    Mount(writer, "x" + std::to_string(blocks) + ".img");
    CPhileVolume volume;
    ASSERT_EQ(volume.OpenVolume("A:"), 0);
    std::vector<PhileExtent> extents;
    ASSERT_EQ(volume.GetExtents(extents, number), 0);
    ASSERT_EQ(extents.size(), blocks);
    std::vector<uint8_t> block(256);
    for (size_t i = 0; i < blocks; ++i) {
      ASSERT_EQ(extents[i].blockCount, 1u);
      ASSERT_EQ(volume.ReadBlock(extents[i].firstBlock, block.data()), 0);
      // Extent i must hold the file's bytes from i * 256, so extent 3 holds bytes 768 to 1023.
      // This checks the order of the extents too.
      ASSERT_TRUE(std::equal(block.begin(), block.end(), data.begin() + i * 256)) << blocks << " " << i;
    }
  }
}

TEST_F(VolumeTest, CacheKeepsReadsConsistentAcrossVolumes) {
  PhileImageWriter first(1024);
  first.AddFile(PhileImageWriter::kRoot, "ONE", {1});
  PhileImageWriter second(1024);
  second.AddFile(PhileImageWriter::kRoot, "TWO", {2});
  const auto a = m_folder / "a.img";
  const auto b = m_folder / "b.img";
  first.WriteTo(a);
  second.WriteTo(b);
  MountPath(a, "B:=" + b.string());
  for (bool cached : {true, false}) {
    // One volume object reads both images in turn. A root block of A: still served from the cache
    // after the switch would list ONE twice.
    CPhileVolume volume;
    volume.SetCacheEnabled(cached);
    std::vector<PhileDirEntry> entries;
    ASSERT_EQ(volume.OpenVolume("A:"), 0);
    volume.ListRoot(entries);
    ASSERT_EQ(volume.CloseVolume(), 0);
    ASSERT_EQ(volume.OpenVolume("B:"), 0);
    volume.ListRoot(entries);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"ONE", "TWO"}));
  }
}

}  // namespace
}  // namespace kesto::fenwa::testing
