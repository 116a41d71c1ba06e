/*
 * Runs whole copies from a pHILE image to host folders and checks the returned code, the host
 * files and the scripted user interface. A test describes an image with PhileImageWriter, mounts
 * it as drive A:, opens it through CPhileVolume and calls CopyPath or CopyFile. Mount has to come
 * before OpenVolume, because the drive table is set there. Calls on m_status and m_prompt, and
 * global flags such as g_bCancel, show what the copy did besides writing files.
 */
#include "disk_copy/CopyEngine.h"
#include "disk_copy/tests/FenwaFixture.h"

namespace kesto::fenwa::testing {
namespace {

namespace fs = std::filesystem;

class CopyTest : public FenwaTest {
protected:
  // Status window up, as during a batch of the copy dialog.
  void ShowStatus() {
    // SetUp leaves g_bInteractive false, so a test that does not call this copies without a
    // window. TearDown destroys the window while m_status still exists.
    g_bInteractive = true;
    g_statusDlg.Create(&m_status);
  }
  ScriptedStatusWindow m_status;
};

TEST_F(CopyTest, FilesOfSeveralSizesCopyByteForByte) {
  // At 1024 bytes a block these sizes take 0, 1, 1, 1, 2, 5 and 71 blocks. With three blocks to an
  // extent the last file needs 24 extents: ten fit in its descriptor and the other 14 go through
  // the index block.
  const std::vector<size_t> sizes = {0, 1, 1000, 1024, 1025, 5 * 1024, 70 * 1024 + 3};
  PhileImageWriter writer(1024);
  writer.SetBlocksPerExtent(3);
  // The index is also the pattern's seed, so bytes taken from the wrong file would show up in the
  // comparison.
  for (size_t i = 0; i < sizes.size(); ++i)
    writer.AddFile(PhileImageWriter::kRoot, "F" + std::to_string(i), PhileImageWriter::Pattern(sizes[i], uint32_t(i)));
  Mount(writer);
  CPhileVolume volume;
  ASSERT_EQ(volume.OpenVolume("A:"), 0);
  ShowStatus();
  // No such folder: the file cannot be made there.
  EXPECT_EQ(volume.CopyPath("A:\\F1", m_out.string()), MapFileExceptionCause(2));
  fs::create_directory(m_out);
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "F" + std::to_string(i);
    ASSERT_EQ(volume.CopyPath("A:\\" + name, m_out.string()), 0) << name;
    EXPECT_EQ(ReadHostFile(m_out / name), PhileImageWriter::Pattern(sizes[i], uint32_t(i))) << name;
  }
  // The window keeps the texts it was last given, so after the loop they name the last file
  // copied.
  EXPECT_EQ(m_status.source, "A:\\F6");
  EXPECT_EQ(m_status.target, m_out.string());
  // ScriptedStatusWindow stores percentages, so a finished file ends at 100 whatever its size.
  EXPECT_EQ(m_status.positions.back(), 100);
  EXPECT_EQ(HostTree(m_out).size(), sizes.size());  // no temporary files left behind
}

TEST_F(CopyTest, TargetFolderAndSourceChecks) {
  PhileImageWriter writer(512);
  writer.AddFile(PhileImageWriter::kRoot, "F", {1, 2, 3});
  Mount(writer);
  CPhileVolume volume;
  ASSERT_EQ(volume.OpenVolume("A:"), 0);
  EXPECT_EQ(volume.CopyFile("A:\\F", "x"), kInvalidPath);
  EXPECT_EQ(volume.CopyFile("A:\\NONE", m_folder.string()), kInvalidSourcePath);
  // A trailing slash on the target is accepted; the file lands directly in m_folder, beside the
  // disk image.
  EXPECT_EQ(volume.CopyFile("A:\\F", m_folder.string() + "/"), 0);
  EXPECT_EQ(ReadHostFile(m_folder / "F"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(CopyTest, TreeCopyCreatesFoldersFilesFirst) {
  PhileImageWriter writer(1024);
  const uint16_t dir = writer.AddDirectory(PhileImageWriter::kRoot, "DIR");
  const uint16_t sub = writer.AddDirectory(dir, "SUB");
  writer.AddFile(dir, "A.TXT", PhileImageWriter::Pattern(3000, 1));
  writer.AddFile(sub, "B.TXT", PhileImageWriter::Pattern(10, 2));
  writer.AddDirectory(sub, "EMPTY");
  Mount(writer);
  CPhileVolume volume;
  ASSERT_EQ(volume.OpenVolume("A:"), 0);
  // Neither m_out nor "deep" exists yet, so the tree copy has to make both levels. The wildcard
  // selects what is inside DIR, so no DIR folder appears in the target.
  EXPECT_EQ(volume.CopyPath("A:\\DIR\\*", (m_out / "deep").string()), 0);
  EXPECT_TRUE(g_bCopiedSomething);
  // HostTree sorts its result, so this list is in byte order whatever order the copy worked in.
  // EMPTY must appear although it holds no file.
  EXPECT_EQ(HostTree(m_out / "deep"), (std::vector<std::string>{"A.TXT", "SUB", "SUB/B.TXT", "SUB/EMPTY"}));
  EXPECT_EQ(ReadHostFile(m_out / "deep/SUB/B.TXT"), PhileImageWriter::Pattern(10, 2));
  // A host folder that cannot be made.
  std::ofstream(m_folder / "plain") << "x";
  // "plain" is already a regular file, which blocks a folder of that name.
  EXPECT_EQ(volume.CopyPath("A:\\DIR\\*", (m_folder / "plain").string()), kFileCreationError);
}

TEST_F(CopyTest, CancelMidFileLeavesNoPartialFile) {
  PhileImageWriter writer(1024);
  writer.AddFile(PhileImageWriter::kRoot, "BIG", PhileImageWriter::Pattern(5 * 1024, 3));
  Mount(writer);
  CPhileVolume volume;
  ASSERT_EQ(volume.OpenVolume("A:"), 0);
  fs::create_directory(m_out);
  ShowStatus();
  // The callback gets the running count of pumps, so the stop arrives during the third one, while
  // the five-block file is still being copied.
  m_status.onPump = [](int pumps) {
    if (pumps == 3) g_statusDlg.OnStop();
  };
  EXPECT_EQ(volume.CopyFile("A:\\BIG", m_out.string()), kCancelled);
  // A count that stays at 3 shows that the copy does not pump again after the stop.
  EXPECT_EQ(m_status.pumps, 3);
  EXPECT_FALSE(m_status.animating);
  EXPECT_TRUE(HostTree(m_out).empty());
  // Once cancelled, the replace question answers No by itself.
  std::ofstream(m_out / "BIG") << "old";
  // Clearing g_bCancel alone does not bring the question back: the copy is expected to end with
  // kFileExists, m_prompt is not asked, and the three old bytes stay.
  g_bCancel = false;
  EXPECT_EQ(volume.CopyFile("A:\\BIG", m_out.string()), kFileExists);
  EXPECT_TRUE(m_prompt.asked.empty());
  EXPECT_EQ(ReadHostFile(m_out / "BIG").size(), 3u);
}

TEST_F(CopyTest, ReplaceAnswersOverExistingFiles) {
  PhileImageWriter writer(512);
  const uint16_t dir = writer.AddDirectory(PhileImageWriter::kRoot, "DIR");
  for (const char* name : {"A", "B", "C"}) writer.AddFile(dir, name, PhileImageWriter::Pattern(600, name[0]));
  Mount(writer);
  CPhileVolume volume;
  ASSERT_EQ(volume.OpenVolume("A:"), 0);
  const std::vector<uint8_t> old{'o', 'l', 'd'};
  // Puts back three old files and forgets earlier questions. The volume is shared by the three
  // rounds, so m_bYesToAll must be reset or the first round's answer would silence the later ones.
  // Answers are not cleared here; each round assigns its own.
  auto fresh = [&] {
    fs::remove_all(m_out);
    fs::create_directory(m_out);
    for (const char* name : {"A", "B", "C"}) std::ofstream(m_out / name) << "old";
    m_prompt.asked.clear();
    volume.m_bYesToAll = false;
  };
  auto isNew = [&](const char* name) { return ReadHostFile(m_out / name) == PhileImageWriter::Pattern(600, name[0]); };
  ShowStatus();

  fresh();  // Yes to All: asked once, every later file replaced silently.
  m_prompt.answers = {kReplaceYesToAll};
  EXPECT_EQ(volume.CopyPath("A:\\DIR\\*", m_out.string()), 0);
  // One question, for A, with the full host path; B and C follow without one.
  EXPECT_EQ(m_prompt.asked, std::vector<std::string>{(m_out / "A").string()});
  EXPECT_TRUE(isNew("A") && isNew("B") && isNew("C"));
  EXPECT_TRUE(m_status.animating);

  fresh();  // No skips the file, the rest goes on.
  // A skipped file does not count as a failure of the batch, so CopyPath still returns 0.
  m_prompt.answers = {kReplaceNo, kReplaceYes, kReplaceYes};
  EXPECT_EQ(volume.CopyPath("A:\\DIR\\*", m_out.string()), 0);
  EXPECT_EQ(ReadHostFile(m_out / "A"), old);
  EXPECT_TRUE(isNew("B") && isNew("C"));

  fresh();  // Cancel ends the batch; nothing is touched.
  // A is replaced before the question about B is cancelled, so B and C keep their old bytes and C
  // is not asked about.
  m_prompt.answers = {kReplaceYes, kReplaceCancel};
  EXPECT_EQ(volume.CopyPath("A:\\DIR\\*", m_out.string()), kCancelled);
  EXPECT_TRUE(isNew("A"));
  EXPECT_EQ(ReadHostFile(m_out / "B"), old);
  EXPECT_EQ(ReadHostFile(m_out / "C"), old);
  EXPECT_EQ(HostTree(m_out).size(), 3u);
}

TEST_F(CopyTest, FailingCopyKeepsTheOldFile) {
  PhileImageWriter writer(512);
  const uint16_t file = writer.AddFile(PhileImageWriter::kRoot, "F", PhileImageWriter::Pattern(2000, 1));
  // Offset 20 holds the first extent, a 4-byte start block followed by a 4-byte count. With the
  // count cut to 2, just 1024 of the 2000 bytes can be reached.
  writer.PatchDescriptor32(file, 20 + 4, 2);  // the extent holds 2 of the file's 4 blocks
  Mount(writer);
  CPhileVolume volume;
  ASSERT_EQ(volume.OpenVolume("A:"), 0);
  fs::create_directory(m_out);
  std::ofstream(m_out / "F") << "old";
  ShowStatus();
  m_prompt.answers = {kReplaceYes};
  EXPECT_EQ(volume.CopyFile("A:\\F", m_out.string()), kReadError);
  // The old file survives although the answer was Yes, so it may not be given up before the new
  // data has been read in full.
  EXPECT_EQ(ReadHostFile(m_out / "F"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(HostTree(m_out), std::vector<std::string>{"F"});
}

TEST_F(CopyTest, HostileImagesEndWithTheirCodeInsideTheTarget) {
  // Each case shapes an image in build, copies source from it and expects code. The checks after
  // the copy are the same for all cases.
  struct Case {
    std::string what;
    std::function<void(PhileImageWriter&)> build;
    std::string source;
    int code;
  };
  const std::vector<Case> cases = {
      {"dot names", [](PhileImageWriter& w) {
         // Both links lead to a real file, so the refusal has to come from the name and not from a
         // failed lookup.
         const uint16_t f = w.AddFile(PhileImageWriter::kRoot, "SECRET", {1});
         w.AddLink(PhileImageWriter::kRoot, "..", f);
         w.AddLink(PhileImageWriter::kRoot, ".", f);
       }, "A:\\..", kInvalidPath},
      {"separator in a name", [](PhileImageWriter& w) { w.AddFile(PhileImageWriter::kRoot, "A/B", {1}); },
       "A:\\A/B", kInvalidPath},
      {"cycle", [](PhileImageWriter& w) {
         // LOOP inside D leads back to the root, so a walk without a check for cycles would not
         // end.
         const uint16_t d = w.AddDirectory(PhileImageWriter::kRoot, "D");
         w.AddLink(d, "LOOP", PhileImageWriter::kRoot);
       }, "A:\\*", kCorruptDirectory},
      {"extent count beyond the extents", [](PhileImageWriter& w) {
         const uint16_t f = w.AddFile(PhileImageWriter::kRoot, "F", PhileImageWriter::Pattern(600, 1));
         // Offset 14 is the extent count and offset 100 the index block number. Extents after the
         // tenth are found through that index block, which is now far outside the image.
         w.PatchDescriptor16(f, 14, 60000);
         w.PatchDescriptor32(f, 100, 0x7FFFFFFF);
       }, "A:\\F", kReadError},
      {"blocks past the end", [](PhileImageWriter& w) {
         const uint16_t f = w.AddFile(PhileImageWriter::kRoot, "F", PhileImageWriter::Pattern(600, 1));
         // This start block puts the data just under 2 TiB, far beyond the image.
         w.PatchDescriptor32(f, 20, 0xFFFFFFF0);
       }, "A:\\F", kReadError},
      {"offset past 4 GiB", [](PhileImageWriter& w) {
         const uint16_t f = w.AddFile(PhileImageWriter::kRoot, "F", PhileImageWriter::Pattern(600, 1));
         // Block 1 exists, so a wrapped offset would read it and the copy would wrongly succeed.
         w.PatchDescriptor32(f, 20, 0x00800001);  // 0x00800001 * 512 wraps a 32-bit offset to 512
       }, "A:\\F", kReadError},
      {"entry count beyond the entries", [](PhileImageWriter& w) {
         const uint16_t d = w.AddDirectory(PhileImageWriter::kRoot, "D");
         w.AddFile(d, "ONE", {1});
         // The directory's data holds one 16-byte entry. The expected 0 means that the surplus
         // count is tolerated and not reported as an error.
         w.PatchDescriptor16(d, 12, 65535);
       }, "A:\\D\\*", 0},
  };
  for (const Case& c : cases) {
    PhileImageWriter writer(512);
    c.build(writer);
    Mount(writer, "hostile.img");
    CPhileVolume volume;
    ASSERT_EQ(volume.OpenVolume("A:"), 0) << c.what;
    // Two levels, so that a file written one folder too high still lands below "target", where the
    // next check sees it.
    const fs::path target = m_folder / "target" / "inner";
    fs::create_directories(target);
    EXPECT_EQ(volume.CopyPath(c.source, target.string()), c.code) << c.what;
    for (const std::string& file : HostTree(m_folder / "target"))
      EXPECT_EQ(file.rfind("inner", 0), 0u) << c.what << ": " << file;
    // Catches files that climbed two levels; the image itself is the one other entry allowed here.
    for (const std::string& file : HostTree(m_folder))
      EXPECT_TRUE(file == "hostile.img" || file.rfind("target", 0) == 0) << c.what << ": " << file;
    fs::remove_all(m_folder / "target");
  }
}

}  // namespace
}  // namespace kesto::fenwa::testing
