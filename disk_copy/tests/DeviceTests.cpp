/*
 * Checks the drive layer below the copy code: error texts, finding the block size, mapping drive
 * letters and bounding reads. Images come from PhileImageWriter and reach CPhileDevice through the
 * drive table that Mount and MountPath set. One device object is reused across several Open calls
 * in some tests, so they also check that a refused or repeated Open leaves it usable.
 */
#include "disk_copy/tests/FenwaFixture.h"

#include <sys/stat.h>

namespace kesto::fenwa::testing {
namespace {

using DeviceTest = FenwaTest;

TEST_F(DeviceTest, ErrorTextsOfEveryCode) {
  // The escape \xA0 stands for one byte because the letter after it is not a hex digit. Text
  // starting with A to F would be swallowed into the escape.
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "Operation successful"},
      {-1, "Drive not found"},
      {-2, "Failed to open the device, Service not started \n or disk is not mounted"},
      {-3, "Error while reading the source drive"},
      {-4, "Media is not 16-bit pHILE formatted"},
      {-5, "Failed to close the device"},
      {-6, "Failed to get driver handle, Service not started"},
      {-50, "Invalid Source Path"},
      {-51, "File type neither directory nor a file\nPossible cause: The file may be corrupt"},
      {-52, "File already exists"},
      {-53, "File creation error"},
      {-54, "Zero divide error"},
      {-55, "Invalid Path"},
      {-56, "An unspecified error occurred"},
      {-57, "The file could not be located"},
      {-58, "All or part of the path is invalid"},
      {-59, "The permitted number of open files exceeded"},
      {-60, "Access denied"},
      {-61, "There was an attempt to use an invalid file handle"},
      {-62, "The current working directory cannot be removed"},
      {-63, "There are no more directory entries"},
      {-64, "There was an error trying to set the file pointer"},
      {-65, "There was a hardware error"},
      {-66, "\xA0SHARE.EXE was not loaded, or a shared region was locked."},
      {-67, "\xA0There was an attempt to lock a region that was already locked"},
      {-68, "\xA0The disk is full, cannot write data"},
      {-69, "The end of file was reached."},
      {-70, "Operation Cancelled..."},
  };
  for (const auto& [code, expected] : cases) {
    std::string text;
    EXPECT_TRUE(CPhileVolume::GetErrorText(code, text)) << code;
    EXPECT_EQ(text, expected) << code;
    // Codes 0 to -6 are known to the device class as well and must give the same text there. The
    // codes from -50 down are asked of the volume class.
    if (code >= -6) {
      EXPECT_TRUE(CPhileDevice::GetErrorText(code, text));
      EXPECT_EQ(text, expected) << code;
    }
  }
  // Values in the gap between the two ranges, one past the last code and a positive one. The text
  // is still set when the call returns false.
  for (int code : {-7, -20, -49, -71, 1}) {
    std::string text;
    EXPECT_FALSE(CPhileVolume::GetErrorText(code, text)) << code;
    EXPECT_EQ(text, "Error message not defined");
  }
  std::string text;
  EXPECT_FALSE(CPhileDevice::GetErrorText(-60, text));
}

TEST_F(DeviceTest, MagicFoundAtEveryBlockSize) {
  // The magic lies 12 bytes into block 2, so its offset moves with the block size: 524 for
  // 256-byte blocks, 65548 for 32768. Open has to find the size from that.
  for (uint32_t size = 256; size <= 32768; size *= 2) {
    PhileImageWriter writer(size);
    writer.AddFile(PhileImageWriter::kRoot, "A", {1, 2, 3});
    Mount(writer, "disk" + std::to_string(size) + ".img");
    CPhileDevice device;
    EXPECT_EQ(device.Open("a:"), 0) << size;
    EXPECT_TRUE(device.IsOpen());
    CPhileVolume volume;
    ASSERT_EQ(volume.OpenVolume("A:"), 0) << size;
    EXPECT_EQ(volume.BlockSize(), size);
    EXPECT_EQ(volume.RootBlock().magic, kPhileMagic);
    // Build stamps a fixed date and time into the root block; month, hour and the rest are padded
    // to two digits.
    EXPECT_EQ(volume.RootBlock().date, "05/17/2024");
    EXPECT_EQ(volume.RootBlock().time, "13:04:09");
  }
}

TEST_F(DeviceTest, MediumWithoutMagicIsRefusedAndClosed) {
  PhileImageWriter writer(1024);
  // Overwrites the magic, 12 bytes into block 2, after the rest of the image is built.
  writer.PatchBytes(2 * 1024 + 12, {0, 0, 0, 0});
  Mount(writer);
  CPhileDevice device;
  EXPECT_EQ(device.Open("A:"), kNotPhile);
  EXPECT_FALSE(device.IsOpen());

  // A medium too short to hold block 2 at any size.
  const auto tiny = m_folder / "tiny.img";
  std::ofstream(tiny) << "pHILE";
  MountPath(tiny);
  EXPECT_EQ(device.Open("A:"), kNotPhile);
}

TEST_F(DeviceTest, DrivesThatCannotBeOpened) {
  ASSERT_EQ(::mkfifo((m_folder / "pipe").c_str(), 0600), 0);
  // The entry for D: has blanks around its parts, which the table parser must drop.
  MountPath(m_folder / "missing.img", "C:=" + m_folder.string() + "; D: = " + (m_folder / "pipe").string());
  CPhileDevice device;
  // These three fail in the table lookup: an empty name, a letter that is not listed, and a name
  // without a colon.
  EXPECT_EQ(device.Open(""), kDriveNotFound);
  EXPECT_EQ(device.Open("B:"), kDriveNotFound);
  EXPECT_EQ(device.Open("AB"), kDriveNotFound);
  // Listed, but the file does not exist, which gives a different code from a path of the wrong
  // kind.
  EXPECT_EQ(device.Open("A:"), kNoDriverHandle);
  EXPECT_EQ(device.Open("C:"), kDeviceNotMounted);  // a folder is neither an image nor a device
  EXPECT_EQ(device.Open("d:"), kDeviceNotMounted);  // nor is a pipe, and opening it does not wait
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.Close(), 0);

  std::string path;
  // Mapping just looks up the table, so it succeeds for a folder that Open refuses.
  EXPECT_EQ(CPhileDevice::MapDriveToDevice("c:", path), 0);
  EXPECT_EQ(path, m_folder.string());
}

TEST_F(DeviceTest, ReadsAreBoundedByTheMedium) {
  PhileImageWriter writer(512);
  writer.AddFile(PhileImageWriter::kRoot, "A", PhileImageWriter::Pattern(700, 1));
  // Build gives the same bytes each time, so this copy can be compared with the mounted file.
  const auto image = writer.Build();
  Mount(writer);
  CPhileDevice device;
  ASSERT_EQ(device.Open("A:"), 0);
  std::vector<uint8_t> bytes(16);
  ASSERT_EQ(device.ReadBytes(bytes.data(), 16, image.size() - 16), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.end() - 16));
  // Sixteen bytes from size - 15 would end one byte past the image, and the whole read is refused.
  EXPECT_EQ(device.ReadBytes(bytes.data(), 16, image.size() - 15), kReadError);
  // The low 32 bits of this offset are zero, so a truncated offset would read the start of the
  // image and succeed.
  EXPECT_EQ(device.ReadBytes(bytes.data(), 16, uint64_t(1) << 33), kReadError);
  // Open again on an open device: the old handle goes first.
  EXPECT_EQ(device.Open("A:"), 0);
  EXPECT_EQ(device.Close(), 0);
  EXPECT_EQ(device.ReadBytes(bytes.data(), 4, 0), kReadError);
}

}  // namespace
}  // namespace kesto::fenwa::testing
