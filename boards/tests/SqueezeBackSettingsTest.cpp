// The squeezeback settings files of the messages folder and the squeezeback message file, read and
// written through the Zirn panel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "boards/zirn/SqueezeBackSettings.h"
#include "boards/zirn/ZirnPanel.h"
#include "platform/Prompt.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

// Checks how a Zirn panel keeps squeezeback records and graphics in files and carries them in one
// message file. The panel asks its host for the messages folder, so a host that returns a plain
// string points each test at a temporary folder of its own. The fixture installs a scripted prompt
// before it makes the panel, and the tests read failures back from that prompt as text. Some tests
// go through the panel both ways, while others put raw bytes in the records file to reach states
// the panel would not write itself.
class FolderHost : public IZirnPanelHost {
public:
  std::string MessagesDirectory() override { return folder; }
  std::string folder;
};

class SqueezeBackSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep test processes running side by side out of each
    // other's folders.
    host.folder = (fs::path(::testing::TempDir()) / ("squeeze-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                      .string();
    fs::remove_all(host.folder);
    fs::create_directories(host.folder);
    SetPrompt(&prompt);
    panel = std::make_unique<CZirnPanel>(&host);
  }
  void TearDown() override {
    SetPrompt(nullptr);
    // WriteIntoAFolderThatRefusesFails takes away the folder's write permission. Without it back,
    // remove_all could not delete what the folder holds.
    fs::permissions(host.folder, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(host.folder);
  }
  std::string RecordFile() const { return host.folder + "/SqueezeBack.ini"; }
  // Puts a version word and then raw bytes into the records file.
  void WriteRaw(uint32_t version, const std::vector<SqueezeRecord>& records) {
    // Opening without append truncates the file, so each call replaces what an earlier case left.
    std::ofstream out(RecordFile(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&version), 4);
    for (const SqueezeRecord& r : records) out.write(reinterpret_cast<const char*>(&r), sizeof r);
  }
  // The tag in w[1] tells records apart after a round trip. The nonzero reserved byte is there so
  // that the tests can see it come back as 0.
  static SqueezeRecord Sample(int32_t tag) {
    SqueezeRecord r;
    r.w[0] = SqueezeRecord::kSize;
    r.w[1] = tag;
    r.w[45] = 1;
    std::strcpy(r.names[0], "Left box");
    std::strcpy(r.names[9], "Ten");
    r.reserved[0] = 0xAB;
    r.startSet = 1;
    r.endSet = 1;
    return r;
  }

  FolderHost host;
  ScriptedPrompt prompt;
  // Declared last and so destroyed first, while the host it was given still exists.
  std::unique_ptr<CZirnPanel> panel;
};

TEST_F(SqueezeBackSettingsTest, FirstReadFailsAndFirstWriteCreatesTheFile) {
  SqueezeRecord record = Sample(5);
  EXPECT_FALSE(panel->ReadSqueezeRecord(0, 0, record));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Cannot open Squeezeback Initialization file: " + RecordFile() +
                                        " \n File May Be Read Only.");

  // With the size word cleared, the 796 expected below can only come from the write itself.
  record.w[0] = 0;
  ASSERT_TRUE(panel->WriteSqueezeRecord(1, 2, record));
  EXPECT_EQ(record.w[0], 796) << "the caller's copy is changed";
  EXPECT_EQ(record.reserved[0], 0);
  // Group 1, index 2 is slot 1 * 10 + 2 = 12, so the file ends after 13 records: 4 + 13 * 796 =
  // 10352 bytes.
  EXPECT_EQ(fs::file_size(RecordFile()), 4u + 13u * 796u) << "the slots before it stay unwritten";
  std::ifstream in(RecordFile(), std::ios::binary);
  uint32_t version = 0;
  in.read(reinterpret_cast<char*>(&version), 4);
  EXPECT_EQ(version, 0x07150001u);
  EXPECT_FALSE(fs::exists(RecordFile() + ".saving"));

  SqueezeRecord back;
  ASSERT_TRUE(panel->ReadSqueezeRecord(1, 2, back));
  EXPECT_EQ(back.w[1], 5);
  EXPECT_STREQ(back.names[0], "Left box");
  EXPECT_STREQ(back.names[9], "Ten");
  EXPECT_EQ(back.startSet, 1);
  ASSERT_TRUE(panel->ReadSqueezeRecord(0, 3, back));
  EXPECT_EQ(back.w[0], 0) << "a slot never written reads cleared";
  // The one message is still that of the first read; reading an unwritten slot succeeds without a
  // prompt.
  EXPECT_EQ(prompt.Asked().size(), 1u);
}

// A file that opens but holds nothing usable for the slot still gives true, with a cleared record
// and no prompt. Only the upper half of the version word, 0x0715, has to match.
TEST_F(SqueezeBackSettingsTest, VersionsSizesAndShortFilesReadCleared) {
  SqueezeRecord wrongSize = Sample(7);
  wrongSize.w[0] = 795;
  const struct {
    const char* name;
    uint32_t version;
    std::vector<SqueezeRecord> records;
    int index;
    int32_t expectTag;
  } cases[] = {
      {"any lower half is accepted", 0x0715FFFF, {Sample(3)}, 0, 3},
      {"a foreign upper half", 0x07160001, {Sample(3)}, 0, 0},
      {"first word not the record size", 0x07150001, {wrongSize}, 0, 0},
      {"slot beyond the end", 0x07150001, {Sample(3)}, 1, 0},
  };
  for (const auto& c : cases) {
    WriteRaw(c.version, c.records);
    // Filled with another tag first, so a record the read left untouched would show as 99 and not
    // pass for a cleared one.
    SqueezeRecord back = Sample(99);
    EXPECT_TRUE(panel->ReadSqueezeRecord(0, c.index, back)) << c.name;
    EXPECT_EQ(back.w[1], c.expectTag) << c.name;
    if (c.expectTag == 0) {
      EXPECT_EQ(back.startSet + back.endSet, 0) << c.name;
    }
    EXPECT_EQ(back.reserved[0], 0) << c.name;
  }
  // A file cut off inside a record.
  WriteRaw(0x07150001, {Sample(3)});
  // Leaves 500 of the record's 796 bytes. The size word is among them, so w[0] reading 0 shows
  // that the partial record is dropped whole.
  fs::resize_file(RecordFile(), 4 + 500);
  SqueezeRecord back = Sample(99);
  EXPECT_TRUE(panel->ReadSqueezeRecord(0, 0, back));
  EXPECT_EQ(back.w[0], 0);
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(SqueezeBackSettingsTest, ReadOnlyFileIsRead) {
  WriteRaw(0x07150001, {Sample(11)});
  // Owner read is the only permission left, so a read that also asked for write access would be
  // refused for an ordinary user.
  fs::permissions(RecordFile(), fs::perms::owner_read, fs::perm_options::replace);
  SqueezeRecord back;
  EXPECT_TRUE(panel->ReadSqueezeRecord(0, 0, back));
  EXPECT_EQ(back.w[1], 11);
  // The quick keys' form reads a named file.
  EXPECT_TRUE(panel->ReadSqueezeRecord(RecordFile(), 0, 0, back));
  EXPECT_FALSE(panel->ReadSqueezeRecord(host.folder + "/missing.ini", 0, 0, back));
}

TEST_F(SqueezeBackSettingsTest, WriteIntoAFolderThatRefusesFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes anywhere";
  // The folder can still be listed and entered, but no file can be created in it, and the records
  // file does not exist yet.
  fs::permissions(host.folder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  SqueezeRecord record = Sample(1);
  EXPECT_FALSE(panel->WriteSqueezeRecord(0, 0, record));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Cannot write Squeezeback Initialization file: " + RecordFile());
}

TEST_F(SqueezeBackSettingsTest, GraphicsRoundTrip) {
  // A graphic record takes over 1.7 MB, so it is kept on the heap and not on the stack.
  auto graphic = std::make_unique<SqueezeGraphicRecord>();
  EXPECT_FALSE(panel->ReadSqueezeGraphic(0, *graphic));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_NE(prompt.Asked()[0].text.find("Cannot open Squeezeback Graphics Initialization file: "), std::string::npos);
  graphic->stored = 1;
  graphic->number = -1;
  std::strcpy(graphic->name, "Weather");
  // The last byte of the pixel array, index 1727999; a copy that stopped early would lose it.
  graphic->pixels[4 * 720 * 600 - 1] = 0x7F;
  graphic->reserved[5] = 1;
  ASSERT_TRUE(panel->WriteSqueezeGraphic(3, *graphic));
  EXPECT_EQ(graphic->size, SqueezeGraphicRecord::kSize);
  auto back = std::make_unique<SqueezeGraphicRecord>();
  ASSERT_TRUE(panel->ReadSqueezeGraphic(3, *back));
  EXPECT_EQ(back->stored, 1);
  EXPECT_STREQ(back->name, "Weather");
  EXPECT_EQ(back->pixels[4 * 720 * 600 - 1], 0x7F);
  EXPECT_EQ(back->reserved[5], 0);
  // Slot 2 lies before the only slot written, so it reads as a success with nothing stored.
  ASSERT_TRUE(panel->ReadSqueezeGraphic(2, *back));
  EXPECT_EQ(back->stored, 0);
}

TEST_F(SqueezeBackSettingsTest, MessageCarriesEveryRecordAndGraphic) {
  // Four groups of ten: i = 39 goes to group 3, index 9 with tag 139, the record checked on the
  // second panel below.
  for (int i = 0; i < kSqueezeRecords; ++i) {
    SqueezeRecord r = Sample(100 + i);
    ASSERT_TRUE(panel->WriteSqueezeRecord(i / 10, i % 10, r));
  }
  // Changed only in the panel's memory, with no WriteSqueezeGraphic, so collecting has to take the
  // graphics from there.
  panel->SqueezeGraphic(4).stored = 1;
  panel->SqueezeGraphic(4).pixels[10] = 9;
  SqueezeBackSettingsSet set;
  ASSERT_TRUE(panel->CollectSqueezeSettings(set));
  const std::string message = host.folder + "/0042.msg";
  ASSERT_TRUE(WriteSqueezeBackMessage(message, set));
  EXPECT_EQ(fs::file_size(message), 4u + 40u * 796u + 10u * 1728652u);
  std::ifstream in(message, std::ios::binary);
  uint32_t kind = 0;
  in.read(reinterpret_cast<char*>(&kind), 4);
  EXPECT_EQ(kind, 0x43000000u);

  // Another machine loads the message into its settings.
  FolderHost other;
  // A folder of its own keeps the second panel from finding the first one's files.
  other.folder = host.folder + "/other";
  fs::create_directories(other.folder);
  CZirnPanel second(&other);
  SqueezeBackSettingsSet read;
  ASSERT_TRUE(ReadSqueezeBackMessage(message, read));
  ASSERT_TRUE(second.StoreSqueezeSettings(read));
  SqueezeRecord back;
  ASSERT_TRUE(second.ReadSqueezeRecord(3, 9, back));
  EXPECT_EQ(back.w[1], 139);
  // Storing has to reach both the second panel's memory, seen here, and its graphics file, read
  // next.
  EXPECT_EQ(second.SqueezeGraphic(4).pixels[10], 9);
  auto graphic = std::make_unique<SqueezeGraphicRecord>();
  ASSERT_TRUE(second.ReadSqueezeGraphic(4, *graphic));
  EXPECT_EQ(graphic->stored, 1);

  // Cuts the file 100 bytes into the first graphic: all 40 records are whole, yet the message is
  // refused.
  fs::resize_file(message, 4 + 40 * 796 + 100);
  EXPECT_FALSE(ReadSqueezeBackMessage(message, read)) << "a short message";
  WriteRaw(0x07150001, {Sample(1)});
  EXPECT_FALSE(ReadSqueezeBackMessage(RecordFile(), read)) << "not a squeezeback message";
}

}  // namespace
}  // namespace kesto::testing
