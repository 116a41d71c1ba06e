/*
 * Tests the handling of numbered message files: forming paths from numbers, typing a number digit
 * by digit, searching for the next free number and saving a record. The fakes stand in for the
 * document, the number bar and the user interface and record what they are told, so a test drives
 * MessageFiles and then compares its number, the recorded calls and the files on disk.
 * MessageFiles is given paths of the form C:\Kesto\Messages, and a Paths object built on the
 * scratch root leads them to root/c/Kesto/Messages. The fixture has to create that folder first,
 * and Paths has to be built after it, from the root then in force.
 */
#include "document/MessageFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kesto::document {
namespace {
namespace fs = std::filesystem;

// Directories from a fixed map. A type that isn't listed gives an empty string, the same answer as
// a type listed with an empty directory.
struct FixedDirs : AssetDirectories {
  std::map<std::string, std::string> dirs;
  std::string GetAssetDirectory(std::string_view type) const override {
    auto it = dirs.find(std::string(type));
    return it == dirs.end() ? std::string() : it->second;
  }
};

TEST(FormatMessagePathTest, FormsFolderDigitsAndExtension) {
  FixedDirs d;
  d.dirs = {{"MESSAGES", "C:\\Kesto\\Messages"}, {"SLASHED", "C:\\Kesto\\"}, {"EMPTY", ""},
            {"NATIVE", "/srv/kesto/Messages"}};
  // A number becomes exactly eight digits: 12 is padded to 00000012, a negative number becomes
  // 00000000, and 123456789 keeps its last eight digits, 23456789. An extension without its dot
  // gets one, while an empty extension adds none. A directory that already ends in a backslash
  // gets no second one, and one written with forward slashes is joined with a forward slash.
  struct Case {
    int32_t number;
    const char* type;
    const char* ext;
    const char* want;
  } cases[] = {
      {12, "MESSAGES", ".kst", "C:\\Kesto\\Messages\\00000012.kst"},
      {-5, "MESSAGES", ".kst", "C:\\Kesto\\Messages\\00000000.kst"},
      {123456789, "MESSAGES", ".kst", "C:\\Kesto\\Messages\\23456789.kst"},
      {99999999, "MESSAGES", "kst", "C:\\Kesto\\Messages\\99999999.kst"},
      {7, "MESSAGES", "", "C:\\Kesto\\Messages\\00000007"},
      {7, "SLASHED", ".bmp", "C:\\Kesto\\00000007.bmp"},
      {7, "EMPTY", ".kst", "\\00000007.kst"},
      {12, "NATIVE", ".kst", "/srv/kesto/Messages/00000012.kst"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatMessagePath(c.number, d, c.type, c.ext), c.want) << c.number << " " << c.type;
  // No type is passed here, and the result lies in the MESSAGES directory.
  EXPECT_EQ(BuildMessagePath(12, d, ".kst"), "C:\\Kesto\\Messages\\00000012.kst");
}

// The accepted range is 0 to 10,000,000 with both ends included. A stored 0 is a value of its own
// and isn't taken for a missing one, which gives 10.
TEST(NextRunLengthTest, OutOfRangeFallsBackToDefault) {
  EXPECT_EQ(NextRunLength(std::nullopt), 10);
  EXPECT_EQ(NextRunLength(-1), 10);
  EXPECT_EQ(NextRunLength(10'000'001), 10);
  EXPECT_EQ(NextRunLength(0), 0);
  EXPECT_EQ(NextRunLength(10'000'000), 10'000'000);
}

// With fail set, a partial file is left behind and failure is reported, so a test can see what the
// save does with the leftover.
struct FakeDoc : MessageDocument {
  // Starts outside the range of message numbers, so a call that didn't come can't be mistaken for
  // number 0.
  int32_t sceneNumber = -1;
  bool fail = false;
  std::string content = "record";
  // Paths in the order they were opened, failed writes included; they tell whether the target
  // itself or another file was written.
  std::vector<fs::path> writtenTo;
  void SetActiveSceneMessageNumber(int32_t n) override { sceneNumber = n; }
  bool WriteToFile(const fs::path& file) override {
    writtenTo.push_back(file);
    std::ofstream out(file, std::ios::binary);
    out << (fail ? std::string("trunc") : content);
    return !fail && bool(out);
  }
};

struct FakeBar : MessageNumberBar {
  std::vector<int32_t> shown;
  void ShowNumber(int32_t n) override { shown.push_back(n); }
};

struct FakeUi : MessageUi {
  std::vector<std::string> messages, statuses, prompts, captions;
  // Reply to the overwrite question; false plays a user who refuses.
  bool answer = true;
  void ShowMessage(const std::string& t) override { messages.push_back(t); }
  void ShowStatus(const std::string& t) override { statuses.push_back(t); }
  bool ConfirmOverwrite(const std::string& t, const std::string& c) override {
    prompts.push_back(t);
    captions.push_back(c);
    return answer;
  }
};

class MessageFilesTest : public ::testing::Test {
protected:
  // Two random numbers in the name keep test processes that run at the same time out of each
  // other's folders. Below root, the drive letter of C:\Kesto\Messages becomes the lower-case
  // folder c.
  void SetUp() override {
    std::random_device seed;
    root = fs::temp_directory_path() / ("kesto-msgfiles-" + std::to_string(seed()) + "-" +
                                        std::to_string(seed()));
    folder = root / "c" / "Kesto" / "Messages";
    fs::create_directories(folder);
  }
  // Permissions are added back first, since entries can't be removed from a folder without write
  // permission. Both calls report through an error_code, so a folder that is already gone doesn't
  // throw.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }
  // Eight digits, the extension and the terminator take 13 bytes, so 16 are enough for any valid
  // message number.
  void Touch(int32_t n) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d.kst", n);
    std::ofstream(folder / name) << "x";
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The complete folder content, so that comparing it also catches a temporary file left beside
  // the target.
  std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      names.insert(e.path().filename().string());
    return names;
  }

  // The same folder under its other name: kFolder is what MessageFiles is given and repeats in its
  // texts, while folder is the real path on disk.
  const std::string kFolder = "C:\\Kesto\\Messages";
  fs::path root, folder;
  FakeDoc doc;
  FakeUi ui;
  FakeBar bar;
};

TEST_F(MessageFilesTest, SetMessageNumberWrapsOutOfRangeToZero) {
  Paths paths(root);
  MessageFiles files(paths, doc, ui, &bar);
  // Numbers past eight digits go to 0 and aren't reduced to a remainder: INT32_MAX is 2147483647,
  // and its last eight digits, 47483647, are not the result.
  struct Case {
    int32_t in, want;
  } cases[] = {{42, 42}, {99'999'999, 99'999'999}, {100'000'000, 0}, {-1, 0}, {INT32_MAX, 0}};
  for (const auto& c : cases) {
    files.SetMessageNumber(c.in);
    EXPECT_EQ(files.MessageNumber(), c.want) << c.in;
    // The document and the bar have to receive the corrected number, not the one passed in.
    EXPECT_EQ(doc.sceneNumber, c.want) << c.in;
    EXPECT_EQ(bar.shown.back(), c.want) << c.in;
  }
}

TEST_F(MessageFilesTest, DigitsRestartThenAppendAndWrap) {
  Paths paths(root);
  MessageFiles files(paths, doc, ui, &bar);
  // Setting a number leaves the restart flag on, so the 4 typed next replaces 555 instead of
  // extending it to 5554.
  files.SetMessageNumber(555);
  files.EnterDigit(4);  // restart flag set at construction
  EXPECT_EQ(files.MessageNumber(), 4);
  files.EnterDigit(2);
  EXPECT_EQ(files.MessageNumber(), 42);
  // The flag is off by now, so the 1 is appended: 999999991 has nine digits, and dropping the
  // first leaves 99999991.
  files.SetMessageNumber(99'999'999);
  files.EnterDigit(1);
  EXPECT_EQ(files.MessageNumber(), 99'999'991);
}

TEST_F(MessageFilesTest, NextFreeSearchOverFolder) {
  // A run begins at the first free number from start on and ends before the next file, after
  // runLength numbers or at 99999999, whichever comes first. With 100, 101 and 105 present, the
  // search from 100 stops at 102 and reports 102 thru 104, although ten numbers were asked for.
  struct Case {
    const char* name;
    int32_t start;
    std::vector<int32_t> present;
    int32_t runLength;
    bool found;
    int32_t number;
    std::string statusTail;
  } cases[] = {
      {"long free run", 100, {100, 101}, 10, true, 102, " - 102 thru 111 free"},
      {"run cut by a file", 100, {100, 101, 105}, 10, true, 102, " - 102 thru 104 free"},
      {"start is free", 7, {}, 3, true, 7, " - 7 thru 9 free"},
      {"top number used", 99'999'999, {99'999'999}, 10, false, 99'999'999, ""},
      {"run reaches the top", 99'999'998, {}, 10, true, 99'999'998, " - 99999998 thru 99999999 free"},
  };
  for (const auto& c : cases) {
    // Each row needs an empty folder. TearDown has to come first, because SetUp overwrites root
    // and the old folder could no longer be found for removal.
    TearDown();
    SetUp();
    for (int32_t n : c.present)
      Touch(n);
    FakeUi caseUi;
    FakeBar caseBar;
    Paths paths(root);
    MessageFiles files(paths, doc, caseUi, &caseBar);
    files.SetMessageNumber(c.start);
    EXPECT_EQ(files.OnNextMessageNumber(kFolder, c.runLength), c.found) << c.name;
    EXPECT_EQ(files.MessageNumber(), c.number) << c.name;
    EXPECT_EQ(doc.sceneNumber, c.number) << c.name;
    // Holds with and without a result, so the next digit typed starts a new number.
    EXPECT_TRUE(files.RestartNumberEntry()) << c.name;
    EXPECT_EQ(caseBar.shown.back(), c.number) << c.name;
    if (c.found) {
      ASSERT_EQ(caseUi.statuses.size(), 1u) << c.name;
      EXPECT_EQ(caseUi.statuses[0], kFolder + c.statusTail) << c.name;
    } else {
      EXPECT_EQ(caseUi.messages, std::vector<std::string>{"Next message number not found"}) << c.name;
    }
  }
}

TEST_F(MessageFilesTest, EscapeBeforeFreeNumberKeepsCurrentAndBarPosition) {
  // Files 10 to 19 make 20 the first free number, which keeps the search going long enough to be
  // interrupted.
  for (int32_t n = 10; n < 20; ++n)
    Touch(n);
  Paths paths(root);
  MessageFiles files(paths, doc, ui, &bar);
  files.SetMessageNumber(10);
  int polls = 0;
  // The first poll clears an earlier press; the search then sees Escape at its third step.
  auto escape = [&] { return ++polls == 4; };
  EXPECT_FALSE(files.OnNextMessageNumber(kFolder, 10, escape));
  EXPECT_EQ(files.MessageNumber(), 10);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Next message number not found"});
  // The bar stays on the last number it was shown while the current number is still 10, so the two
  // differ after an interrupted search.
  EXPECT_EQ(bar.shown.back(), 13);
}

TEST_F(MessageFilesTest, NextFreeSearchNeedsTheBar) {
  Paths paths(root);
  // Without a bar the search returns false and shows no text, unlike a search that ends without a
  // free number.
  MessageFiles files(paths, doc, ui, nullptr);
  EXPECT_FALSE(files.OnNextMessageNumber(kFolder, 10));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.statuses.empty());
}

TEST_F(MessageFilesTest, SaveReplacesFileOnlyWhenComplete) {
  Paths paths(root);
  MessageFiles files(paths, doc, ui, &bar);
  const std::string path = kFolder + "\\00000012.kst";
  std::ofstream(folder / "00000012.kst") << "old good record";

  ASSERT_TRUE(files.WriteMessageFile(path, false));
  EXPECT_EQ(Read(folder / "00000012.kst"), "record");
  EXPECT_NE(doc.writtenTo.back(), folder / "00000012.kst");  // went through a sibling file
  EXPECT_EQ(doc.writtenTo.back().parent_path(), folder);
  // The path is remembered as the caller gave it, not as the real path below the scratch root.
  EXPECT_EQ(files.LastSavedFile(), path);
  EXPECT_EQ(ui.statuses.back(), "Saved 00000012 in " + kFolder);
  EXPECT_EQ(Names(), std::set<std::string>{"00000012.kst"});
  EXPECT_TRUE(ui.prompts.empty());  // CONFIRMONOVERWRITE off asks nothing

  // The document now leaves "trunc" in the file it is given. The target must still hold the record
  // of the first save, and the partial file must be gone.
  doc.fail = true;
  EXPECT_FALSE(files.WriteMessageFile(path, false));
  EXPECT_EQ(Read(folder / "00000012.kst"), "record");
  EXPECT_EQ(ui.messages.back(), "Cannot save document to " + path);
  EXPECT_EQ(Names(), std::set<std::string>{"00000012.kst"});
  // The saving state has to end after a failure as well as after a success.
  EXPECT_FALSE(files.Saving());
}

TEST_F(MessageFilesTest, SaveTargetChecks) {
  Paths paths(root);
  std::ofstream(folder / "00000005.kst") << "12345";
  std::ofstream(folder / "00000006.kst") << "x";
  fs::permissions(folder / "00000006.kst", fs::perms::owner_write | fs::perms::group_write |
                                               fs::perms::others_write, fs::perm_options::remove);
  std::ofstream(folder / "notes.kst") << "x";
  fs::create_directories(folder / "00000007.kst");
  // An empty message or caption means that none was shown. The caption's number is read from the
  // file name, so 00000005 gives 5, while notes isn't a number and leaves the caption without one.
  struct Case {
    const char* name;
    std::string path;
    bool confirm, answer, want;
    std::string message, caption;
  } cases[] = {
      {"new file", kFolder + "\\00000001.kst", true, true, true, "", ""},
      {"missing folder", "C:\\Kesto\\Nope\\00000001.kst", false, true, false,
       "Directory C:\\Kesto\\Nope does not exist. Cannot save", ""},
      {"a folder", kFolder + "\\00000007.kst", false, true, false, kFolder + "\\00000007.kst is a folder. Cannot save", ""},
      {"read only", kFolder + "\\00000006.kst", false, true, false,
       kFolder + "\\00000006.kst is read only. Cannot save", ""},
      {"overwrite accepted", kFolder + "\\00000005.kst", true, true, true, "", "Confirm Overwrite - 5"},
      {"overwrite refused", kFolder + "\\00000005.kst", true, false, false, "", "Confirm Overwrite - 5"},
      {"name not a number", kFolder + "\\notes.kst", true, true, true, "", "Confirm Overwrite"},
  };
  for (const auto& c : cases) {
    FakeUi caseUi;
    caseUi.answer = c.answer;
    MessageFiles files(paths, doc, caseUi, &bar);
    files.EnterDigit(1);  // clears the restart flag
    EXPECT_EQ(files.ConfirmSaveTarget(c.path, c.confirm), c.want) << c.name;
    // A refused target turns the flag back on, so the next digit starts a new number; an accepted
    // one leaves it off.
    EXPECT_EQ(files.RestartNumberEntry(), !c.want) << c.name;
    if (c.message.empty())
      EXPECT_TRUE(caseUi.messages.empty()) << c.name;
    else
      EXPECT_EQ(caseUi.messages, std::vector<std::string>{c.message}) << c.name;
    if (c.caption.empty()) {
      EXPECT_TRUE(caseUi.captions.empty()) << c.name;
    } else {
      ASSERT_EQ(caseUi.captions.size(), 1u) << c.name;
      EXPECT_EQ(caseUi.captions[0], c.caption) << c.name;
      // rfind from position 0 compares the beginning only, because the modification time that
      // follows differs from run to run.
      EXPECT_EQ(caseUi.prompts[0].rfind("Overwrite existing file?\n" + c.path + "\nModified: ", 0), 0u)
          << c.name;
    }
  }
  FakeUi sizeUi;
  MessageFiles files(paths, doc, sizeUi, &bar);
  // The file was created with five characters and confirming doesn't write, so its size is still
  // 5.
  files.ConfirmSaveTarget(kFolder + "\\00000005.kst", true);
  ASSERT_EQ(sizeUi.prompts.size(), 1u);
  EXPECT_NE(sizeUi.prompts[0].find(", Size: 5 bytes"), std::string::npos);
}

TEST_F(MessageFilesTest, RefusedOrEmptyTargetWritesNothing) {
  Paths paths(root);
  MessageFiles files(paths, doc, ui, &bar);
  EXPECT_FALSE(files.WriteMessageFile("", true));
  EXPECT_FALSE(files.WriteMessageFile("C:\\Kesto\\Nope\\00000001.kst", false));
  // Both targets are turned down before the document is asked to write, so no partial file can
  // appear.
  EXPECT_TRUE(doc.writtenTo.empty());
}

}  // namespace
}  // namespace kesto::document
