/*
 * Checks how a Windows library name becomes a shared-object name, how that file is found in a
 * folder and loaded, and how entry points are looked up in it. The fixture gives each of its tests
 * a fresh temporary folder, which a test fills and passes to SetLibraryFolder before it calls
 * Load. That folder setting is static, so it is shared by the whole process and outlives the
 * DynamicLibrary objects. Failures come back as false or null, with the reason held in Error().
 */
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using kesto::DynamicLibrary;

namespace {

using AnswerFunction = int (*)(int);

class DynamicLibraryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kesto-dl-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    // Reset first: the setting is static and would otherwise send a later test to a folder that no
    // longer exists.
    DynamicLibrary::SetLibraryFolder({});
    fs::remove_all(m_dir);
  }
  fs::path m_dir;
};

// The .dll ending goes in any letter case, the stem keeps its own case, and lib and .so are put
// around it. Names with a slash, backslash or drive colon are refused, as is a bare "..".
TEST(DynamicLibraryNameTest, WindowsNamesMapToSharedObjects) {
  struct Case {
    const char* windows;
    const char* file;  // empty: refused
  } cases[] = {
      {"Peltra.dll", "libPeltra.so"},
      {"SQUEEZERLIB.DLL", "libSQUEEZERLIB.so"},
      {"vlmgl.Dll", "libvlmgl.so"},
      {"vlmglu", "libvlmglu.so"},
      {"", ""},
      {"..", ""},
      {"sub\\x.dll", ""},
      {"../x.dll", ""},
      {"/usr/lib/x.dll", ""},
      {"C:x.dll", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DynamicLibrary::FileNameFor(c.windows), c.file) << c.windows;
}

TEST_F(DynamicLibraryTest, LoadsByWindowsNameFromTheProgramsLibraryFolder) {
  // The default folders: the test program lives in bin/, the test library in lib/.
  DynamicLibrary library;
  ASSERT_TRUE(library.Load("kesto_dltest.dll")) << library.Error();
  EXPECT_EQ(library.Path(), fs::path(KESTO_DLTEST_DIR) / "libkesto_dltest.so");
  auto answer = library.Entry<AnswerFunction>("KestoDlTestAnswer");
  ASSERT_NE(answer, nullptr) << library.Error();
  // The answers in these tests fit 2n + 1: 20 gives 41, 1 gives 3 and 0 gives 1.
  EXPECT_EQ(answer(20), 41);

  EXPECT_EQ(library.Symbol("NoSuchEntry"), nullptr);
  EXPECT_NE(library.Error().find("NoSuchEntry"), std::string::npos) << library.Error();
  EXPECT_TRUE(library.IsLoaded()) << "a missing entry point leaves the library loaded";

  // The move hands the loaded library over, so the entry point must still resolve through the new
  // owner while the old object reports nothing loaded.
  DynamicLibrary moved = std::move(library);
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(moved.Entry<AnswerFunction>("KestoDlTestAnswer")(1), 3);
}

TEST_F(DynamicLibraryTest, ConfiguredFolderAndCaseFallback) {
  // The copy's mixed case differs from the upper-case name requested below, so an exact match for
  // libKESTO_DLTEST.so misses and only a case-insensitive search finds it.
  fs::copy_file(fs::path(KESTO_DLTEST_DIR) / "libkesto_dltest.so", m_dir / "libKesto_DLTest.so");
  DynamicLibrary::SetLibraryFolder(m_dir);
  ASSERT_EQ(DynamicLibrary::LibraryFolders(), std::vector<fs::path>{m_dir});
  DynamicLibrary library;
  ASSERT_TRUE(library.Load("KESTO_DLTEST.DLL")) << library.Error();
  EXPECT_EQ(library.Path(), m_dir / "libKesto_DLTest.so");
  EXPECT_EQ(library.Entry<AnswerFunction>("KestoDlTestAnswer")(0), 1);
}

TEST_F(DynamicLibraryTest, FailuresAreReportedNotFatal) {
  DynamicLibrary::SetLibraryFolder(m_dir);
  // The temporary stream closes at the end of this statement, so the text is on disk before Load.
  // The file is found by name and it is the system loader that rejects it.
  std::ofstream(m_dir / "libbroken.so") << "not an ELF file";
  DynamicLibrary library;

  EXPECT_FALSE(library.Load("Missing.dll"));
  EXPECT_NE(library.Error().find("libMissing.so"), std::string::npos) << library.Error();
  EXPECT_NE(library.Error().find(m_dir.string()), std::string::npos) << library.Error();

  // Present on the loader's own search path, but not in our folder: not loaded.
  EXPECT_FALSE(library.Load("uuid.dll"));
  EXPECT_FALSE(library.Load("c.dll"));

  EXPECT_FALSE(library.Load("broken.dll"));
  EXPECT_FALSE(library.Error().empty());
  EXPECT_FALSE(library.Load("..\\broken.dll"));
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Symbol("KestoDlTestAnswer"), nullptr);
  EXPECT_FALSE(library.Error().empty());
}

}  // namespace
