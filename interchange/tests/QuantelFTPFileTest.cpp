// The still-store client against a real FTP server on loopback holding a store laid out by our convention.
#include "interchange/QuantelFTPFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/testing/FtpServer.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and zero bytes as stored, so contents can be compared byte for byte.
// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and the
// server can read it straight away.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class QuantelStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kesto-quantel-test-XXXXXX";
    m_scratch = mkdtemp(pattern);
    const fs::path root = m_scratch / "store";
    fs::create_directories(root / "0 Main");
    fs::create_directories(root / "1 Sport");
    fs::create_directories(root / "Scratch");  // not a volume
    const fs::path sport = root / "1 Sport";
    AddPicture(sport, "1.1.0", "Goal", "ann", "football", "2026-01-01 10:00:00", 2);
    AddPicture(sport, "1.2.0", "Net", "bob", "football", "2026-02-01 10:00:00", 0);  // a cutout
    AddPicture(sport, "1.3.0", "Match", "cy", "tennis", "2026-06-01 10:00:00", 2);
    // The middle number has two digits here so that numeric order differs from text order, where
    // 1.10.0 would come before 1.3.0.
    AddPicture(sport, "1.10.0", "Late", "ann", "tennis", "2026-07-01 10:00:00", 2);
    WriteFile(sport / "1.1.0.bmp", "BMthumbnail");
    WriteFile(sport / "notes.txt", "not a picture");
    m_server = std::make_unique<testing::FtpServer>(root);
    // The skip returns from SetUp and the test body is not run, but TearDown still is, so the
    // scratch folder is removed in this case too.
    if (m_server->Port() == 0) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
    m_root = root;
  }
  void TearDown() override {
    // The server goes first because it is still serving the folder that the next line deletes.
    m_server.reset();
    fs::remove_all(m_scratch);
  }

  // Writes the pair that makes up one stored item, <id>.hdr and <id>.vpb. Kind 2 is a picture and
  // 0 a cutout in the data above.
  static void AddPicture(const fs::path& volume, const std::string& id, const std::string& title,
                         const std::string& owner, const std::string& category, const std::string& updated, int kind) {
    QuantelHeaderInfo h;
    h.title = title;
    h.owner = owner;
    h.category = category;
    h.updated = updated;
    h.kind = kind;
    h.width = 720;
    h.height = 576;
    WriteFile(volume / (id + ".hdr"), WriteQuantelHeader(h));
    WriteFile(volume / (id + ".vpb"), "picture " + id);
  }

  // The port is known once SetUp has started the server, so the client is built on demand. Every
  // call gives a separate client with its own volume, filter and list.
  CQuantelFTPFile Store() {
    return CQuantelFTPFile("127.0.0.1:" + std::to_string(m_server->Port()), m_server->User(), m_server->Password());
  }

  // Walks the current page until FileListName refuses the index, so it shows what the last listing
  // call left behind.
  std::vector<std::string> Lines(const CQuantelFTPFile& store) {
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; store.FileListName(i, &line); ++i) lines.push_back(line);
    return lines;
  }

  fs::path m_scratch, m_root;
  std::unique_ptr<testing::FtpServer> m_server;
};

TEST_F(QuantelStoreTest, PagesOfAVolumeInFileIdOrder) {
  CQuantelFTPFile store = Store();
  ASSERT_TRUE(store.Connect()) << store.LastError();
  ASSERT_TRUE(store.SetVolume(1));
  QuantelFilterParms filter;
  CQuantelFTPFile::InitializeFilter(&filter);
  store.SetFilter(filter, false);
  // The arguments are the first match and the page size. The cutout 1.2.0 is filtered out before
  // the page is cut, so two entries reach as far as 1.3.0.
  ASSERT_TRUE(store.GenerateFileList(0, 2, 0)) << store.LastError();
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"1.1.0\tGoal", "1.3.0\tMatch"})) << "pictures only, 3 before 10";
  // The matches are 1.1.0, 1.3.0 and 1.10.0. Starting at index 1 leaves the last two, fewer than
  // the 15 asked for.
  ASSERT_TRUE(store.GenerateFileList(1, 15, 0));
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"1.3.0\tMatch", "1.10.0\tLate"}));
  std::string title, id;
  // Indexes count within the page, not the volume: 1 is the second line of this page, and 2 is
  // already out of range.
  ASSERT_TRUE(store.FileListInfo(1, &title, &id));
  EXPECT_EQ(title, "Late");
  EXPECT_EQ(id, "1.10.0");
  EXPECT_FALSE(store.FileListInfo(2, &title, &id));
  // A start beyond the last match succeeds with an empty list, so callers must look at the size
  // and not just at the result.
  ASSERT_TRUE(store.GenerateFileList(10, 15, 0));
  EXPECT_EQ(store.FileListSize(), 0) << "past the end";

  EXPECT_FALSE(store.SetVolume(5)) << "no such volume";
  // A refused volume leaves the earlier choice in place.
  EXPECT_EQ(store.Volume(), 1);
  EXPECT_EQ(store.ServerIP(), "127.0.0.1");
}

TEST_F(QuantelStoreTest, FiltersByKindTextsAndDate) {
  CQuantelFTPFile store = Store();
  // No Connect comes before this, so choosing a volume must work on a fresh client.
  ASSERT_TRUE(store.SetVolume(1));
  const struct {
    const char* what;
    QuantelFilterParms filter;
    std::vector<std::string> ids;
  } cases[] = {
      {"cutouts", {0, "", "", "", 0, -1, -1, 0}, {"1.2.0"}},
      {"a title, any case", {2, "GOAL", "", "", 0, -1, -1, 0}, {"1.1.0"}},
      {"an owner and a category", {2, "", "ann", "tennis", 0, -1, -1, 0}, {"1.10.0"}},
      {"updated since May", {2, "", "", "", 1777593600, -1, -1, 0}, {"1.3.0", "1.10.0"}},
  };
  // An empty text in a filter matches everything, and the filled ones must all match: ann owns
  // 1.1.0 and 1.10.0, but just the latter is in tennis. The date bound is the start of May in
  // seconds since the epoch, which leaves the June and July pictures.
  for (const auto& c : cases) {
    store.SetFilter(c.filter, false);
    ASSERT_TRUE(store.GenerateFileList(0, 15, 0)) << c.what;
    std::vector<std::string> ids;
    std::string title, id;
    for (int i = 0; store.FileListInfo(i, &title, &id); ++i) ids.push_back(id);
    EXPECT_EQ(ids, c.ids) << c.what;
  }
}

TEST_F(QuantelStoreTest, VolumesHeadersAndThumbnails) {
  CQuantelFTPFile store = Store();
  ASSERT_TRUE(store.SetVolume(1));
  QuantelFilterParms pictures;
  ASSERT_TRUE(store.DirList(pictures)) << store.LastError();
  // The volumes come first and the count last. Three pictures match in volume 1; the cutout, the
  // thumbnail and notes.txt are not counted, and the folder without a number is not listed.
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"0 Main", "1 Sport", "3 file(s)"}));

  QuantelHeaderInfo header;
  ASSERT_TRUE(store.GetHeader("1.3.0", &header)) << store.LastError();
  EXPECT_EQ(header.volume, 1);
  EXPECT_EQ(header.title, "Match");
  EXPECT_EQ(header.owner, "cy");
  EXPECT_EQ(header.width, 720);
  EXPECT_EQ(header.updated, "2026-06-01 10:00:00");

  std::string path;
  ASSERT_TRUE(store.GetThumbnail("1.1.0", &path)) << store.LastError();
  EXPECT_EQ(ReadAll(path), "BMthumbnail");
  EXPECT_FALSE(store.GetThumbnail("1.3.0", &path)) << "no thumbnail kept";
  // An id is three numbers joined by dots. The first entry would lead to an existing picture if it
  // were pasted into a path, so its refusal has to come from the form of the id.
  for (const char* bad : {"../1 Sport/1.1.0", "1.1", "x.y.z", ""}) {
    EXPECT_FALSE(store.GetHeader(bad, &header)) << bad;
    EXPECT_FALSE(store.GetThumbnail(bad, &path)) << bad;
  }
}

TEST_F(QuantelStoreTest, ThumbnailFilesGoWithTheirConnection) {
  // Declared outside the block so that the path can still be checked after the client is
  // destroyed. Code that needs the image for longer than its client must copy it.
  std::string path;
  {
    CQuantelFTPFile store = Store();
    ASSERT_TRUE(store.GetThumbnail("1.1.0", &path));
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(fs::path(path).parent_path())) << "the private folder is removed";
}

TEST_F(QuantelStoreTest, AnExportBecomesTheNextPictureOfTheVolume) {
  CQuantelFTPFile store = Store();
  ASSERT_TRUE(store.SetVolume(1));
  store.SetDefaults("/timeout=2000000 /cut/aspect=PAL");
  const fs::path local = m_scratch / "out.vpb";
  // The length is passed because the text starts with a zero byte, at which a plain C string would
  // end. The zero and the CR LF pair also show up a transfer that is not binary.
  WriteFile(local, std::string("\x00\x01vpb\r\n", 7));
  QuantelHeaderInfo header;
  header.description = "Opening titles";
  // The part before the slash becomes the title, as the header read back below shows.
  ASSERT_TRUE(store.ExportFile("Opener/vpb", local.string(), header)) << store.LastError();
  // The highest middle number in the volume is 10, so the new picture gets 11.
  EXPECT_EQ(ReadAll(m_root / "1 Sport" / "1.11.0.vpb"), ReadAll(local));
  const QuantelHeaderInfo written = ReadQuantelHeader(ReadAll(m_root / "1 Sport" / "1.11.0.hdr"));
  EXPECT_EQ(written.title, "Opener");
  EXPECT_EQ(written.description, "Opening titles");
  // The aspect was not set in the header passed in; it comes from the defaults string given to the
  // client.
  EXPECT_EQ(written.aspect, "PAL");
  EXPECT_FALSE(written.updated.empty());
  ASSERT_TRUE(store.GenerateFileList(0, 15, 0));
  EXPECT_EQ(Lines(store).back(), "1.11.0\tOpener");
}

TEST_F(QuantelStoreTest, FailuresSayWhyWithoutTheLogin) {
  CQuantelFTPFile wrong("127.0.0.1:" + std::to_string(m_server->Port()), m_server->User(), "wrong-secret");
  EXPECT_FALSE(wrong.Connect());
  char text[260];
  EXPECT_GT(wrong.GetLastHWError(text, sizeof text), 0);
  // The error text may be shown to the operator, so the password must not appear in it.
  EXPECT_EQ(std::string(text).find("wrong-secret"), std::string::npos);

  CQuantelFTPFile cancelled = Store();
  cancelled.cancel = true;
  EXPECT_FALSE(cancelled.Connect()) << "a cancelled connection transfers nothing";

  // The default login is the one the program's settings gave.
  CQuantelFTPFile::SetDefaultLogin("127.0.0.1:" + std::to_string(m_server->Port()), m_server->User(),
                                   m_server->Password());
  CQuantelFTPFile byDefault;
  EXPECT_TRUE(byDefault.Connect()) << byDefault.LastError();
  EXPECT_EQ(byDefault.ServerName(), "127.0.0.1:" + std::to_string(m_server->Port()));
  // The default login is static and outlives this test. It is put back so that later clients do
  // not point at the port of a server that is gone.
  CQuantelFTPFile::SetDefaultLogin("127.0.0.1", "ftp", "");
}

}  // namespace
}  // namespace kesto
