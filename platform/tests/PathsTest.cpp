/*
 * Checks how Windows path strings are mapped to files below one root folder and back, and how such
 * paths are split and joined as plain text. The fixture builds a small tree in a fresh temporary
 * folder, with drives as lower-case letter folders and network shares under unc. Resolve and
 * ToWindows run against that tree, so the spelling of their results depends on the names on disk.
 * The splitting and joining tests call static functions and need no files.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using kesto::Paths;

namespace {

class PathsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array and
    // is copied to m_root only after the call.
    char pattern[] = "/tmp/kesto-paths-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    // One stored name can fit both c/Dup and c/dup, which needs a file system that tells case
    // apart.
    for (const char* file : {"c/KESTO/messages/00000001.KST", "c/Kesto Data/a.txt", "c/Dup/x", "c/dup/y",
                             "unc/Server/Share/clip.avi", "Messages/relative.kst"}) {
      // The folders come first, because an ofstream creates a file but not its missing parents.
      fs::create_directories((m_root / file).parent_path());
      std::ofstream(m_root / file) << "x";
    }
  }
  void TearDown() override { fs::remove_all(m_root); }

  fs::path m_root;
};

struct ResolveCase {
  const char* stored;
  const char* expected;  // under the root; nullptr: refused
};

TEST_F(PathsTest, ResolvesStoredPathsUnderTheRootOnly) {
  // Names are matched on disk ignoring case: C:\Kesto Data\A.TXT becomes c/Kesto Data/a.txt. A
  // name without a match keeps its stored spelling, as New Folder does below KESTO. A leading
  // single slash means the default drive, and a path with neither drive nor slash stays directly
  // under the root. C:\DUP\z fits two folders and has to give Dup.
  const ResolveCase cases[] = {
      {"C:\\Kesto\\Messages\\00000001.kst", "c/KESTO/messages/00000001.KST"},
      {"c:/kesto/MESSAGES/00000001.kst", "c/KESTO/messages/00000001.KST"},
      {"C:\\Kesto\\\\Messages\\.\\00000001.kst", "c/KESTO/messages/00000001.KST"},
      {"C:\\Kesto Data\\A.TXT", "c/Kesto Data/a.txt"},
      {"C:\\Kesto\\New Folder\\00000002.kst", "c/KESTO/New Folder/00000002.kst"},
      {"D:\\Clips\\a.avi", "d/Clips/a.avi"},
      {"C:Kesto", "c/KESTO"},
      {"\\Kesto\\Messages", "c/KESTO/messages"},
      {"/etc/passwd", "c/etc/passwd"},
      {"\\\\server\\share\\CLIP.AVI", "unc/Server/Share/clip.avi"},
      {"//Server/Share/other.avi", "unc/Server/Share/other.avi"},
      {"\\\\?\\C:\\Kesto\\Messages", "c/KESTO/messages"},
      {"\\\\.\\C:\\Kesto", "c/KESTO"},
      {"\\\\?\\UNC\\server\\share\\clip.avi", "unc/Server/Share/clip.avi"},
      {"Messages\\relative.kst", "Messages/relative.kst"},
      {"C:\\Kesto\\..\\Kesto\\Messages\\x\\..\\00000001.kst", "c/KESTO/messages/00000001.KST"},
      {"C:\\DUP\\z", "c/Dup/z"},
      {"C:\\", "c"},
      // Refused: each would leave its own top or is no file path.
      {"C:\\..\\etc\\passwd", nullptr},
      {"C:\\Kesto\\..\\..\\x", nullptr},
      {"..\\outside", nullptr},
      {"Messages\\..\\..\\outside", nullptr},
      {"\\..\\x", nullptr},
      {"\\\\server\\..\\x", nullptr},
      {"\\\\..\\share\\x", nullptr},
      {"\\\\server", nullptr},
      {"\\\\.\\Obel0", nullptr},
      {"\\\\?\\GLOBALROOT\\x", nullptr},
      {"C:\\Kesto\\file.kst:stream", nullptr},
      {"C:\\Kesto\\D:\\x", nullptr},
  };
  Paths paths(m_root);
  for (const ResolveCase& c : cases) {
    auto resolved = paths.Resolve(c.stored);
    if (!c.expected) {
      EXPECT_FALSE(resolved) << c.stored << " -> " << resolved.value_or("");
      continue;
    }
    ASSERT_TRUE(resolved) << c.stored;
    // Only the expected side is normalised, so Resolve itself has to return a path without dot
    // segments.
    EXPECT_EQ(*resolved, (m_root / c.expected).lexically_normal()) << c.stored;
  }
  // The explicit length of 6 keeps the NUL and the b in the view. Built from the bare literal it
  // would end after C:\a, which is a valid path.
  EXPECT_FALSE(paths.Resolve(std::string_view("C:\\a\0b", 6))) << "a NUL inside a name";
}

TEST_F(PathsTest, DefaultDriveIsConfigurable) {
  // The drive letter is given in upper case, yet the folder below the root is the lower-case e.
  Paths paths(m_root, 'E');
  EXPECT_EQ(paths.Resolve("\\Media\\a.png"), m_root / "e/Media/a.png");
}

struct StoredCase {
  const char* file;  // under the root
  const char* stored;
};

TEST_F(PathsTest, TurnsFilesBackIntoTheStoredForm) {
  // Drive letters come back in upper case and other names as spelled in the file path. A bare
  // drive gets a closing backslash, a bare share does not. The fixture does not create
  // d/Clips/new.avi, so the conversion works for files that do not exist yet.
  const StoredCase cases[] = {
      {"c/KESTO/messages/00000001.KST", "C:\\KESTO\\messages\\00000001.KST"},
      {"d/Clips/new.avi", "D:\\Clips\\new.avi"},
      {"c", "C:\\"},
      {"unc/Server/Share/clip.avi", "\\\\Server\\Share\\clip.avi"},
      {"unc/Server/Share", "\\\\Server\\Share"},
      {"Messages/relative.kst", "Messages\\relative.kst"},
      {"c/KESTO/../KESTO/x", "C:\\KESTO\\x"},
  };
  Paths paths(m_root);
  for (const StoredCase& c : cases) {
    auto stored = paths.ToWindows(m_root / c.file);
    ASSERT_TRUE(stored) << c.file;
    EXPECT_EQ(*stored, c.stored) << c.file;
    EXPECT_EQ(paths.Resolve(*stored), (m_root / c.file).lexically_normal()) << "round trip of " << c.file;
  }
  EXPECT_FALSE(paths.ToWindows("/etc/passwd"));
  // This path starts with the root as text, so the dots have to be folded before the check that it
  // lies inside.
  EXPECT_FALSE(paths.ToWindows(m_root / ".." / "sibling"));
}

struct TextCase {
  const char* path;
  const char* fileName;
  const char* title;
  const char* extension;
  const char* directory;
};

TEST(PathsTextTest, SplitsPathsTheWindowsWay) {
  // The extension starts at the last dot of the file name only: a.b.reg gives a.b and .reg, while
  // the dot in the folder Kesto.d is ignored. The directory loses its closing separator except in
  // C:\, where it marks the top of the drive.
  const TextCase cases[] = {
      {"C:\\Kesto\\Messages\\00000001.kst", "00000001.kst", "00000001", ".kst", "C:\\Kesto\\Messages"},
      {"C:/Kesto/Messages/a.b.reg", "a.b.reg", "a.b", ".reg", "C:\\Kesto\\Messages"},
      {"C:\\Kesto.d\\README", "README", "README", "", "C:\\Kesto.d"},
      {"C:\\top.ply", "top.ply", "top", ".ply", "C:\\"},
      {"C:file.kmx", "file.kmx", "file", ".kmx", "C:"},
      {"\\\\server\\share\\clip.avi", "clip.avi", "clip", ".avi", "\\\\server\\share"},
      {"plain", "plain", "plain", "", ""},
      {"Shaders\\", "", "", "", "Shaders"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(Paths::FileName(c.path), c.fileName) << c.path;
    EXPECT_EQ(Paths::FileTitle(c.path), c.title) << c.path;
    EXPECT_EQ(Paths::SplitExtension(c.path).second, c.extension) << c.path;
    EXPECT_EQ(Paths::Directory(c.path), c.directory) << c.path;
  }
  EXPECT_EQ(Paths::SplitExtension("C:\\Kesto\\a.kst").first, "C:\\Kesto\\a");
}

TEST(PathsTextTest, JoinsLikePathCombine) {
  struct Case {
    const char* base;
    const char* name;
    const char* joined;
  } cases[] = {
      {"C:\\Kesto", "Messages", "C:\\Kesto\\Messages"},
      {"C:\\Kesto\\", "Messages\\1.kst", "C:\\Kesto\\Messages\\1.kst"},
      {"C:/Kesto", "a/b", "C:\\Kesto\\a\\b"},
      {"C:", "x", "C:x"},
      {"C:\\Kesto", "D:\\Other", "D:\\Other"},
      {"C:\\Kesto", "\\\\server\\share", "\\\\server\\share"},
      {"", "Messages", "Messages"},
  };
  for (const auto& c : cases) EXPECT_EQ(Paths::Join(c.base, c.name), c.joined) << c.base << " + " << c.name;
  EXPECT_TRUE(Paths::IsAbsolute("c:\\x"));
  // A leading backslash is enough to count as absolute, even without a drive.
  EXPECT_TRUE(Paths::IsAbsolute("\\x"));
  EXPECT_FALSE(Paths::IsAbsolute("x\\y"));
}

}  // namespace
