// The file-name controls: the path shortened in the middle, the one-file drop, the folder chooser's
// refusal of read-only and optical mounts, and the FTP transfers against a real FTP server on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FtpSession.h"
#include "platform/testing/FtpServer.h"
#include "widgets/FileEdit.h"
#include "widgets/FolderDlg.h"
#include "widgets/FtpTransfer.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using file_controls::FtpGetFile;
using file_controls::FtpPutFileToFolder;

// Exercises the path edit, the folder chooser's mount rules and the FTP transfer functions through
// their public calls. Path shortening and mount refusal run over tables of cases, while the folder
// and FTP tests work in a fresh directory under /tmp that they remove at the end. The FTP test
// uploads a file first and downloads the same file later, so its steps depend on their order. The
// QApplication made here must exist before a QWidget is built, so the edit test asks for it just
// before its control.
QApplication& FileControlsApplication() {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
  // static rather than locals that die on return.
  static int argc = 1;
  static char name[] = "kesto_widgets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qApp != nullptr ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
  return *app;
}

// A fixed width per byte turns the pixel limits below into character counts: 160 pixels hold 20
// characters, whatever fonts are installed.
int EightPixels(const std::string& text) { return int(text.size()) * 8; }

// The folder part gives way first and the file name is kept whole. "/media/.../intro.mov" has 20
// characters and fits 160 pixels exactly; 8 pixels more let one letter of the next folder in. At
// 80 pixels even ".../intro.mov" (104 pixels) is too wide, yet it is still the answer.
TEST(FileEdit, LongPathsAreShortenedInTheMiddle) {
  struct Case {
    const char* path;
    int width;
    const char* shown;
  } cases[] = {
      {"/media/clips/intro.mov", 400, "/media/clips/intro.mov"},
      {"/media/clips/evening/intro.mov", 160, "/media/.../intro.mov"},
      {"/media/clips/evening/intro.mov", 168, "/media/c.../intro.mov"},
      {"/media/clips/evening/intro.mov", 80, ".../intro.mov"},  // not even the drive fits
      {"C:\\Clips\\Evening\\intro.mov", 136, "C:\\C...\\intro.mov"},
      {"intro_of_the_evening_news.mov", 80, "...intro_of_the_evening_news.mov"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathEllipsis(c.path, c.width, EightPixels), c.shown) << c.path;

  FileControlsApplication();
  CFileEdit edit;
  edit.resize(120, 24);
  // Here the control measures with its real font, so the exact cut is unknown and just the dots
  // and the whole file name are checked.
  edit.setText("/very/long/folder/of/many/parts/final.mov");
  const QString shortened = edit.DisplayText();
  EXPECT_TRUE(shortened.contains("...")) << shortened.toStdString();
  EXPECT_TRUE(shortened.endsWith("/final.mov"));
}

TEST(FileEdit, OnlyOneDroppedFileOfAtMost260CharactersIsTaken) {
  QString path;
  EXPECT_TRUE(FileEditDropPath({QUrl::fromLocalFile("/clips/a.mov")}, &path));
  EXPECT_EQ(path, "/clips/a.mov");
  EXPECT_FALSE(FileEditDropPath({QUrl::fromLocalFile("/a.mov"), QUrl::fromLocalFile("/b.mov")}, &path));
  EXPECT_FALSE(FileEditDropPath({QUrl("http://example.invalid/a.mov")}, &path));
  // The slash counts towards the limit: 1 + 260 characters is one too many, while 1 + 259 in the
  // next check is exactly 260.
  EXPECT_FALSE(FileEditDropPath({QUrl::fromLocalFile("/" + QString(260, 'x'))}, &path));
  EXPECT_TRUE(FileEditDropPath({QUrl::fromLocalFile("/" + QString(259, 'x'))}, &path));
}

TEST(FolderDlg, FoldersOnReadOnlyOrOpticalMountsAreRefused) {
  // mkdtemp overwrites the six X in place, so the pattern must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/kesto-mounts-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  const fs::path table = folder / "mounts";
  {
    // The inner scope closes the stream, which flushes the table to disk before ReadMountTable
    // opens it.
    std::ofstream out(table);
    out << "/dev/sda1 / ext4 rw,relatime 0 0\n"
        << "/dev/sr0 /media/disc iso9660 ro,nosuid 0 0\n"
        << "/dev/sdb1 /srv/archive ext4 ro,relatime 0 0\n"
        << "/dev/sdc1 /srv/archive/new ext4 rw 0 0\n"
        << "/dev/sdd1 /mnt/my\\040clips xfs rw 0 0\n"
        << "server:/x /mnt/dvd udf rw 0 0\n";
  }
  const std::vector<MountEntry> mounts = ReadMountTable(table.string());
  ASSERT_EQ(mounts.size(), 6u);
  // Mount tables write a blank as the octal escape \040; without decoding it, "/mnt/my clips/day"
  // would not match its own mount.
  EXPECT_EQ(mounts[4].mountPoint, "/mnt/my clips");
  struct Case {
    const char* folder;
    bool refused;
  } cases[] = {{"/home/show", false},         {"/media/disc", true},    {"/media/disc/titles", true},
               {"/srv/archive/old", true},    {"/srv/archive/new/a", false}, {"/srv/archived", false},
               {"/mnt/my clips/day", false},  {"/mnt/dvd", true}};
  // The deepest mount holding the folder decides: /srv/archive/new is writable inside the
  // read-only /srv/archive. Matching stops at whole path parts, so /srv/archived does not belong
  // to /srv/archive. The udf mount is refused although its options say rw.
  for (const Case& c : cases) EXPECT_EQ(IsUnwritableFolder(c.folder, mounts), c.refused) << c.folder;

  std::string result;
  const std::string purpose = "Messages";
  CFolderDlg chooser(&result, &purpose, nullptr);
  EXPECT_EQ(chooser.Caption(), "Choose a new directory for Messages");
  // A refusal leaves the caller's string untouched. An accepted folder is stored without its
  // closing slash, except for "/" itself, which would otherwise become empty.
  EXPECT_FALSE(chooser.Choose("/media/disc/titles", mounts));
  EXPECT_EQ(result, "");
  EXPECT_TRUE(chooser.Choose("/home/show/", mounts));
  EXPECT_EQ(result, "/home/show");
  EXPECT_TRUE(chooser.Choose("/", mounts));
  EXPECT_EQ(result, "/");
  CFolderDlg root(&result, nullptr, nullptr);
  EXPECT_EQ(root.Caption(), "Select Root Directory");
  EXPECT_EQ(root.FolderLabel(), "Root -->");
  fs::remove_all(folder);
}

// Reads raw bytes through stream buffer iterators, which skip no blanks or line ends; a file that
// cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FtpTransfer, PutsAndGetsFilesOnARealServer) {
  char pattern[] = "/tmp/kesto-ftp-XXXXXX";
  const fs::path scratch = mkdtemp(pattern);
  const fs::path served = scratch / "served", local = scratch / "local";
  fs::create_directories(served / "Messages");
  fs::create_directories(local);
  kesto::testing::FtpServer server(served);
  if (server.Port() == 0) {
    // GTEST_SKIP returns from the test at once, so the scratch folder has to go first.
    fs::remove_all(scratch);
    GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  }
  FtpSession session(FtpLogin{"127.0.0.1", uint16_t(server.Port()), server.User(), server.Password(), false});
  std::string payload;
  // Since 7 is odd, 256 successive steps pass through every byte value. The first byte is 13 (CR)
  // and i = 219 gives 1546, which is 10 (LF) modulo 256, so a transfer that rewrote line ends
  // would change the payload.
  for (int i = 0; i < 70000; ++i) payload.push_back(char(i * 7 + 13));  // binary, with CR and LF bytes
  const fs::path message = local / "00000012.kst";
  { std::ofstream(message, std::ios::binary) << payload; }

  EXPECT_TRUE(FtpPutFileToFolder(session, "Messages", message.string(), "00000012.kst")) << session.LastError();
  EXPECT_EQ(ReadAll(served / "Messages" / "00000012.kst"), payload);
  // A name with a blank travels escaped.
  EXPECT_TRUE(FtpPutFileToFolder(session, "Messages", message.string(), "late news.kst")) << session.LastError();
  EXPECT_TRUE(fs::exists(served / "Messages" / "late news.kst"));
  // A local path without a folder sends nothing.
  EXPECT_FALSE(FtpPutFileToFolder(session, "Messages", "00000012.kst", "bare.kst"));
  EXPECT_FALSE(fs::exists(served / "Messages" / "bare.kst"));

  const fs::path back = local / "back.kst";
  { std::ofstream(back) << "old"; }
  // back.kst already holds "old", so a successful download must replace an existing file
  // completely.
  EXPECT_TRUE(FtpGetFile(session, back.string(), "Messages/00000012.kst")) << session.LastError();
  EXPECT_EQ(ReadAll(back), payload);
  // A failed transfer leaves the local file as it was and says why, without the password.
  { std::ofstream(back, std::ios::trunc) << "kept"; }
  EXPECT_FALSE(FtpGetFile(session, back.string(), "Messages/missing.kst"));
  EXPECT_EQ(ReadAll(back), "kept");
  EXPECT_FALSE(session.LastError().empty());
  EXPECT_EQ(session.LastError().find(server.Password()), std::string::npos);
  EXPECT_EQ(session.UrlOf("Messages/late news.kst").find(server.Password()), std::string::npos);
  // Counts names containing ".tmp" after one good and one failed download; neither may leave a
  // partial file beside the target.
  size_t leftovers = 0;
  for (const auto& entry : fs::directory_iterator(local)) leftovers += entry.path().filename().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(leftovers, 0u);
  // A file over the size bound is refused.
  session.maxBytes = 1000;
  // The file on the server has 70000 bytes against a bound of 1000, and the refusal must not leave
  // a file under the target name.
  EXPECT_FALSE(FtpGetFile(session, (local / "big.kst").string(), "Messages/00000012.kst"));
  EXPECT_FALSE(fs::exists(local / "big.kst"));
  // A wrong password is refused.
  FtpSession wrong(FtpLogin{"127.0.0.1", uint16_t(server.Port()), "kesto", "guess", false});
  EXPECT_FALSE(FtpGetFile(wrong, (local / "x.kst").string(), "Messages/00000012.kst"));
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace kesto
