// The record lists: look-ups, the watch of message files, and deleting a selection.
#include "assets_db/AssetLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the X characters in place, so the pattern is a writable array and not a
// literal. Each call makes a new folder, which the test removes at its end.
fs::path Scratch() {
  char pattern[] = "/tmp/kesto-lists-XXXXXX";
  return mkdtemp(pattern);
}

TEST(AssetListsTest, LookUpsByGuidNameAndPath) {
  CFontStyleList styles;
  auto style = std::make_unique<FontStyleRecord>();
  style->styleName = "Lower Third";
  for (int i = 0; i < 16; ++i) style->effects.m_StyleGuid[i] = uint8_t(i + 1);
  // The list takes ownership of the record, so a plain pointer is kept to compare the look-up
  // results with.
  FontStyleRecord* kept = style.get();
  styles.Add(std::move(style));
  uint8_t guid[16];
  for (int i = 0; i < 16; ++i) guid[i] = uint8_t(i + 1);
  EXPECT_EQ(styles.FindByGuid(guid), kept);
  // Only the last of the 16 bytes differs now, so a comparison that stops early would still find
  // the style.
  guid[15] = 0;
  EXPECT_EQ(styles.FindByGuid(guid), nullptr);
  EXPECT_EQ(styles.FindByName("Lower Third"), kept);
  EXPECT_EQ(styles.FindByName("lower third"), nullptr) << "names compare with case";

  CMessageList messages;
  // This part is about look-ups alone; the path below names no real file that could be watched.
  messages.SetWatchSwitch(false);
  auto message = std::make_unique<MessageRecord>();
  message->pathAndFile = "C:\\Kesto\\Messages\\0012.KST";
  message->title = "News";
  messages.Add(std::move(message));
  EXPECT_EQ(messages.IndexOfPath("c:\\kesto\\messages\\0012.kst"), 0) << "paths compare without case";
  EXPECT_EQ(messages.IndexOfPath("c:\\kesto\\messages\\0013.kst"), -1);
  EXPECT_NE(messages.FindByTitle("News"), nullptr);
  EXPECT_EQ(messages.FindByTitle("news"), nullptr);
}

// Removing a watched file must post a notice with the record's index and kFileRemoved, and
// emptying the list must end the notices. The files are real, since the watch looks at the disk.
TEST(AssetListsTest, AMessageListWatchesItsFilesUntilEmptied) {
  const fs::path folder = Scratch();
  std::ofstream(folder / "0012.kst") << "x";
  std::ofstream(folder / "0013.kst") << "x";
  // In this mode the test delivers the messages itself through PumpMessages, so the handler fills
  // the vector on the test's own thread.
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  const ReceiverId browser = hub.AddReceiver("browser");
  std::vector<std::pair<WPARAM, LPARAM>> notices;
  hub.SetHandler(browser, CMessageList::kNotice, [&](Message& m) -> LRESULT {
    notices.emplace_back(m.wParam, m.lParam);
    return 0;
  });
  {
    // The inner block destroys the list, and with it the watch, before the hub is taken away
    // below.
    CMessageList messages;
    messages.SetNotifyWindow(browser);
    for (const char* name : {"0012.kst", "0013.kst"}) {
      auto record = std::make_unique<MessageRecord>();
      record->pathAndFile = (folder / name).string();
      messages.Add(std::move(record));
    }
    messages.StartWatch();
    // This file belongs to the second record, so the notices must carry index 1.
    fs::remove(folder / "0013.kst");
    // The removal is noticed at some later moment, so the queue is pumped again on each try until
    // a notice arrives or the wait gives up.
    EXPECT_TRUE(testing::WaitUntil([&] {
      hub.PumpMessages();
      return !notices.empty();
    }));
    // The first look and the folder's change may both see a removal made as the watch starts.
    for (const auto& notice : notices) EXPECT_EQ(notice, std::make_pair(WPARAM(1), LPARAM(kFileRemoved)));
    messages.RemoveAll();
    // Notices queued before the list was emptied are delivered first; otherwise they would be
    // counted against the removal that follows.
    hub.PumpMessages();
    const size_t before = notices.size();
    fs::remove(folder / "0012.kst");
    hub.PumpMessages();
    EXPECT_EQ(notices.size(), before) << "an emptied list reports nothing more";
  }
  // The hub is a local object, so the global pointer to it is cleared before it goes out of scope.
  SetMessageHub(nullptr);
  fs::remove_all(folder);
}

TEST(AssetListsTest, DeletingASelectionAsksTwiceAndKeepsFilesOutsideTheFolders) {
  const fs::path root = Scratch();
  fs::create_directories(root / "Messages");
  fs::create_directories(root / "Elsewhere");
  // The first answer is for the deletion itself, the second for removing the files from disk too.
  // Cancel ends the matter at once, and No still returns true, as the items go but the files stay.
  const struct {
    const char* what;
    std::vector<int> answers;
    bool result;
    bool insideGone;
  } cases[] = {
      {"cancel", {IDCANCEL}, false, false},
      {"OK, not from disk", {IDOK, IDNO}, true, false},
      {"OK, from disk", {IDOK, IDYES}, true, true},
  };
  for (const auto& c : cases) {
    // Written anew in each round, because the last case deletes the first file.
    std::ofstream(root / "Messages" / "a.kst") << "a";
    std::ofstream(root / "Elsewhere" / "b.kst") << "b";
    // One file inside the permitted folder, one that begins with that folder's path but leaves it
    // through "..", and one that does not exist. The second shows that paths must be resolved
    // before they are compared; a test of the leading text would accept it.
    const std::vector<std::string> paths = {(root / "Messages" / "a.kst").string(),
                                            (root / "Messages" / ".." / "Elsewhere" / "b.kst").string(),
                                            (root / "Messages" / "gone.kst").string()};
    ScriptedPrompt prompt;
    for (int answer : c.answers) prompt.Answer(answer);
    SetPrompt(&prompt);
    EXPECT_EQ(ConfirmDeleteItems(7, 3, &paths, {(root / "Messages").string()}), c.result) << c.what;
    SetPrompt(nullptr);
    EXPECT_EQ(!fs::exists(root / "Messages" / "a.kst"), c.insideGone) << c.what;
    // Holds in all three cases, even when the user agreed to delete from disk.
    EXPECT_TRUE(fs::exists(root / "Elsewhere" / "b.kst")) << c.what << ": outside the folders";
    const auto asked = prompt.Asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].text, "Do you want to delete these 3 items?");
    EXPECT_EQ(asked[0].caption, "Delete Selection");
    if (c.insideGone) {
      // Two questions, then one message for each file that was not deleted, in the order of the
      // paths.
      ASSERT_EQ(asked.size(), 4u) << "the refused file and the missing one are each named";
      EXPECT_NE(asked[1].text.find("a.kst"), std::string::npos) << "the question names the files";
      EXPECT_EQ(asked[2].text, paths[1]);
      EXPECT_EQ(asked[3].text, paths[2]);
      // The missing file's message carries the system's own error text as its caption.
      EXPECT_EQ(asked[3].caption, std::strerror(ENOENT));
    }
  }
  // Without a parent window or a selection the answer is false; no prompt is installed at this
  // point.
  EXPECT_FALSE(ConfirmDeleteItems(0, 3, nullptr, {})) << "no parent";
  EXPECT_FALSE(ConfirmDeleteItems(7, 0, nullptr, {})) << "nothing selected";
  fs::remove_all(root);
}

}  // namespace
}  // namespace kesto
