/*
 * Checks how a scene manager saves its scenes as a list file and reads one back. Saving goes from
 * scenes added to the output manager to a file in a temporary folder, which is compared byte for
 * byte with an archive built by hand. Reading goes the other way: a hand-built file is given to
 * the canvas manager, and the fake main frame records the paths it is sent. Scripted answers stand
 * in for the operator, so both outcomes of a question can be tested.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SceneManagerFakes.h"
#include "platform/Prompt.h"
#include "platform/testing/ArchiveBytes.h"
#include "playout/SceneMarks.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

struct SceneListFixture : ::testing::Test {
  SceneListFixture() {
    std::string pattern = (fs::temp_directory_path() / "scenelist-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, so the pattern has to be a writable
    // string.
    folder = mkdtemp(pattern.data());
    SetPrompt(&prompt);
    channel.mainFrame = main.id;
  }
  ~SceneListFixture() override {
    // Runs before the members are destroyed, so the global prompt pointer never outlives the
    // prompt it points to.
    SetPrompt(nullptr);
    fs::remove_all(folder);
  }
  std::string File(const char* name) const { return (fs::path(folder) / name).string(); }
  static std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes can be read back at
    // once; opening it also truncates, so a shorter list leaves no tail of an earlier one.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  CSceneElements* Add(const std::string& name, const std::string& path, int32_t priority) {
    CSceneElements* s = NewScene(name);
    s->SetFilePath(path);
    ops.priority[s->GetSceneGraph()] = priority;
    channel.output.AddScene(s, kAddHold, true);
    return s;
  }
  // The count is passed apart from the paths so that a test can make the two disagree.
  static std::vector<uint8_t> ListBytes(SHORT version, SHORT magic, LONG count, const std::vector<std::string>& paths) {
    return Store([&](Archive& ar) {
      ar << version << magic << count;
      for (const std::string& p : paths) ar << p;
    });
  }

  std::string folder;
  ScriptedPrompt prompt;
  FakeGraphOps ops;
  FakeMainFrame main;
  FakeSceneChannel channel;
};

TEST_F(SceneListFixture, SavedListHoldsVersionMagicCountAndPathsLowestKeyFirst) {
  // Added in the reverse of the expected order, so a list written in order of adding would fail.
  Add("high", "/m/00000002.kst", 5);
  Add("low", "/m/00000001.kst", 1);
  const std::string path = File("list.ksl");
  ASSERT_EQ(channel.output.SaveSceneList(path), 0);
  EXPECT_EQ(Bytes(path), ListBytes(1, 666, 2, {"/m/00000001.kst", "/m/00000002.kst"}));
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(SceneListFixture, ReadingSendsEveryNonEmptyPathToTheMainFrame) {
  const std::string path = File("list.ksl");
  Write(path, ListBytes(1, 666, 3, {"/m/00000001.kst", "", "/m/00000007.kst"}));
  EXPECT_EQ(channel.canvas.ReadSceneList(path), 0);
  EXPECT_EQ(main.paths, (std::vector<std::string>{"/m/00000001.kst", "/m/00000007.kst"}));
  EXPECT_EQ(main.Count(kMsgReadIntoCanvas), 2u);
  EXPECT_FALSE(channel.canvas.IsReadingSceneList());
}

// With three paths the handler sees off, on, on: the flag is sampled while each message is being
// handled, not after the read.
TEST_F(SceneListFixture, ReadingFlagIsOffForTheFirstPathOnly) {
  std::vector<bool> flags;
  main.hub.SetHandler(main.id, kMsgReadIntoCanvas, [&](Message&) {
    flags.push_back(channel.canvas.IsReadingSceneList());
    return LRESULT(1);
  });
  const std::string path = File("list.ksl");
  Write(path, ListBytes(1, 666, 3, {"a", "b", "c"}));
  ASSERT_EQ(channel.canvas.ReadSceneList(path), 0);
  EXPECT_EQ(flags, (std::vector<bool>{false, true, true}));
}

TEST_F(SceneListFixture, DamagedListsReadNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"wrong magic", ListBytes(1, 667, 1, {"/m/00000001.kst"})},
      {"count beyond the bytes", ListBytes(1, 666, 1000000, {"/m/00000001.kst"})},
      {"negative count", ListBytes(1, 666, -1, {"/m/00000001.kst"})},
      {"a path cut short", [] {
         std::vector<uint8_t> b = ListBytes(1, 666, 2, {"/m/00000001.kst", "/m/00000002.kst"});
         // Dropping four bytes damages the second path and leaves the first whole; main.paths must
         // still stay empty, so a good path ahead of the damage is not sent either.
         b.resize(b.size() - 4);
         return b;
       }()},
      {"too short for the header", {0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = File("bad.ksl");
    Write(path, c.bytes);
    EXPECT_EQ(channel.canvas.ReadSceneList(path), -1);
    EXPECT_TRUE(main.paths.empty());
  }
  EXPECT_EQ(channel.canvas.ReadSceneList(File("missing.ksl")), -1);
}

TEST_F(SceneListFixture, UnsavedSceneIsLeftOutOrCancelsTheSave) {
  Add("saved", "/m/00000003.kst", 3);
  // The empty file path makes the scene unsaved; the document path set next only supplies the name
  // in the question.
  CSceneElements* unsaved = Add("unsaved", "", 3);
  SceneMarks::SetDocumentPath(*unsaved, "Untitled");
  const std::string path = File("list.ksl");

  prompt.Answer(IDCANCEL);
  EXPECT_EQ(channel.output.SaveSceneList(path), -2);
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Untitled is unsaved.\nContinue save of " + path + " without it?");

  prompt.Answer(IDOK);
  EXPECT_EQ(channel.output.SaveSceneList(path), 0);
  // The count is 1, not 2: it covers the paths written, not the scenes held.
  EXPECT_EQ(Bytes(path), ListBytes(1, 666, 1, {"/m/00000003.kst"}));
}

TEST_F(SceneListFixture, NothingToSaveAsksForAScene) {
  const std::string path = File("list.ksl");
  EXPECT_EQ(channel.output.SaveSceneList(path), -1);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Save at least 1 scene and try again.");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace kesto::testing
