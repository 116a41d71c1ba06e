// Watching record files on a real temporary folder: what each change posts, folders shared and dropped,
// and a stop while events arrive.
#include "assets_db/FileWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

#include "platform/Paths.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
// The tests pass this same number to AddWatch that SetUp gives the handler; with two different
// numbers nothing would reach m_seen.
constexpr UINT kChanged = 2037;

class FileWatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kesto-watch-XXXXXX";
    m_folder = mkdtemp(pattern);
    SetMessageHub(&m_hub);
    m_receiver = m_hub.AddReceiver("browser");
    // The handler keeps the identifier and the action of each message. A set folds repeats
    // together, so the tests can tell that a change was reported but not how often.
    m_hub.SetHandler(m_receiver, kChanged, [this](Message& m) -> LRESULT {
      std::lock_guard guard(m_lock);
      m_seen.emplace(int(m.wParam), int(m.lParam));
      return 0;
    });
  }
  void TearDown() override {
    SetMessageHub(nullptr);
    fs::remove_all(m_folder);
  }

  void Touch(const std::string& name) { std::ofstream(m_folder / name) << "x"; }
  std::string Path(const std::string& name) const { return (m_folder / name).string(); }

  // Pumps the hub until the change arrived.
  bool Saw(int id, int action) {
    // Pumping comes before the lock: the handler locks m_lock too, and a std::mutex can't be
    // locked twice by one thread.
    return testing::WaitUntil([&] {
      m_hub.PumpMessages();
      std::lock_guard guard(m_lock);
      return m_seen.count({id, action}) != 0;
    });
  }
  // Everything that arrived after a marker change was seen, which lets a test show that nothing else came.
  std::set<std::pair<int, int>> SeenSoFar() {
    m_hub.PumpMessages();
    std::lock_guard guard(m_lock);
    return m_seen;
  }

  fs::path m_folder;
  QueueMessageHub m_hub{QueueMessageHub::Mode::CallerPumps};
  ReceiverId m_receiver = 0;
  std::mutex m_lock;
  std::set<std::pair<int, int>> m_seen;
};

TEST_F(FileWatchTest, EachChangeOfAWatchedFilePostsItsAction) {
  for (const char* name : {"gone.kst", "renamed.kst", "over.kst", "kept.kst"}) Touch(name);
  CPathAndFileWatch watch;
  // The position in this list is the identifier that Saw is asked for: gone.kst is 0, target.kst
  // 2, kept.kst 5. The files target.kst and missing.kst don't exist yet.
  const struct {
    const char* name;
  } files[] = {{"gone.kst"}, {"renamed.kst"}, {"target.kst"}, {"over.kst"}, {"missing.kst"}, {"kept.kst"}};
  for (const auto& f : files) ASSERT_TRUE(watch.AddWatch(Path(f.name), m_receiver, kChanged));
  EXPECT_EQ(watch.FolderCount(), 1u) << "one watcher for the folder";
  watch.Start();
  EXPECT_TRUE(Saw(4, kFileRemoved)) << "missing at the start";

  fs::remove(m_folder / "gone.kst");
  EXPECT_TRUE(Saw(0, kFileRemoved));
  fs::rename(m_folder / "renamed.kst", m_folder / "target.kst");
  EXPECT_TRUE(Saw(1, kFileRenamedFrom));
  EXPECT_TRUE(Saw(2, kFileRenamedTo)) << "renamed onto a watched name";
  { std::ofstream(m_folder / "over.kst", std::ios::trunc) << "written over"; }
  Touch("missing.kst");
  // This creation is the marker for the write before it: once it is seen, a report about over.kst,
  // identifier 3, should be in the set too.
  EXPECT_TRUE(Saw(4, kFileAdded));
  const auto seen = SeenSoFar();
  for (const auto& [id, action] : seen) EXPECT_NE(id, 3) << "writing into a file reports nothing";
  EXPECT_EQ(seen.count({5, kFileRemoved}), 0u) << "a file that stays is not reported";

  // Unwatched names in the folder report nothing either.
  Touch("other.kst");
  // The removal serves as the marker for other.kst. Six names were added, so a valid identifier is
  // at most 5.
  fs::remove(m_folder / "kept.kst");
  EXPECT_TRUE(Saw(5, kFileRemoved));
  for (const auto& [id, action] : SeenSoFar()) EXPECT_LT(id, 6);
}

TEST_F(FileWatchTest, FoldersAreSharedAndDroppedWithTheirLastName) {
  fs::create_directories(m_folder / "Msg");
  Paths paths(m_folder);
  fs::create_directories(m_folder / "c" / "msg");
  CPathAndFileWatch watch(&paths);
  ASSERT_TRUE(watch.AddWatch("C:\\MSG\\0012.KST", m_receiver, kChanged));
  ASSERT_TRUE(watch.AddWatch("c:\\msg\\0013.kst", m_receiver, kChanged));
  EXPECT_EQ(watch.FolderCount(), 1u) << "two spellings of one stored folder";
  EXPECT_FALSE(watch.AddWatch("bare.kst", m_receiver, kChanged)) << "no folder";
  EXPECT_FALSE(watch.RemoveWatch("bare.kst"));
  ASSERT_TRUE(watch.AddWatch(Path("Msg/a.kst"), m_receiver, kChanged));
  EXPECT_EQ(watch.FolderCount(), 2u);

  EXPECT_TRUE(watch.RemoveWatch(Path("Msg/a.kst")));
  EXPECT_EQ(watch.FolderCount(), 1u) << "its last name gone, the folder's watcher goes";
  // The two files in the first folder took 0 and 1 and the refused bare.kst took none, which makes
  // this one 2.
  EXPECT_STREQ(watch.GetPath(2), Path("Msg/a.kst").c_str()) << "the identifier's path stays known";
  EXPECT_EQ(watch.GetPath(7), nullptr);
  watch.StopAll();
  EXPECT_EQ(watch.GetPath(0), nullptr);
  EXPECT_EQ(watch.FolderCount(), 0u);
  ASSERT_TRUE(watch.AddWatch(Path("b.kst"), m_receiver, kChanged));
  // StopAll forgets the paths but not the count, so the next name gets 3 and not 0.
  EXPECT_STREQ(watch.GetPath(3), Path("b.kst").c_str()) << "identifiers are not given out again";
}

TEST_F(FileWatchTest, AStoppedWatchReportsNoMoreAndStopsWhileEventsArrive) {
  CPathAndFileWatch watch;
  for (int i = 0; i < 20; ++i) watch.AddWatch(Path("f" + std::to_string(i)), m_receiver, kChanged);
  watch.Start();
  ASSERT_TRUE(Saw(19, kFileRemoved)) << "all missing at the start";
  for (int i = 0; i < 20; ++i) Touch("f" + std::to_string(i));
  watch.StopAll();  // while the worker may still be reading
  // Delivers what was queued before the stop, so that the clear below also removes it.
  m_hub.PumpMessages();
  {
    std::lock_guard guard(m_lock);
    m_seen.clear();
  }
  Touch("f0-new");
  fs::remove(m_folder / "f1");
  // A later watch of the same folder sees the removal; the stopped one added nothing.
  CPathAndFileWatch again;
  // Numbering starts at 0 in a new watch, so f2 is 0 here. A report from the stopped watch about
  // f1 would carry 1 and fail the last check.
  again.AddWatch(Path("f2"), m_receiver, kChanged);
  again.Start();
  fs::remove(m_folder / "f2");
  EXPECT_TRUE(Saw(0, kFileRemoved));
  for (const auto& [id, action] : SeenSoFar()) EXPECT_EQ(id, 0);
}

}  // namespace
}  // namespace kesto
