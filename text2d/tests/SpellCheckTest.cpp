// Spell check of text windows with the real en_US dictionary and a small user word list: a word before
// a full stop replaced with the stop kept and one undo restoring it, the separators, an inner
// apostrophe, the complete message, cancel in the first window, the user list and long words.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TextWindowSupport.h"
#include "text2d/SpellCheck.h"
#include "text2d/Window2D.h"

namespace {

using kesto::CSpellCheck;
using kesto::CSpellCorrectionDlg;
using kesto::CWindow2D;
using Answer = CSpellCorrectionDlg::Answer;

constexpr const char* kDictionaries = "/usr/share/hunspell";

// Plays the program around the checker without opening a dialog: each question is answered from a
// list the test prepares, and what the checker asks, reports or opens for undo is kept in vectors
// that the test compares afterwards.
class ScriptedSpellHost : public kesto::ISpellCheckHost {
public:
  void RedrawCanvas() override {}
  void BeginTextEditUndo(CWindow2D& window) override { undoSteps.push_back(&window); }
  Answer AskCorrection(CSpellCorrectionDlg& dialog) override {
    asked.push_back(dialog.Word());
    // With no answers left each word is left as it is, so a test without a script still runs
    // through the whole text and can read the questions from asked.
    if (answers.empty()) return Answer::Leave;
    auto [answer, with] = answers.front();
    answers.erase(answers.begin());
    // The answer alone does not carry the new text, so it is put into the dialog before returning.
    // For the other answers the second half of the pair is ignored.
    if (answer == Answer::Replace) dialog.SetReplacement(with);
    return answer;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::pair<Answer, std::u16string>> answers;
  std::vector<std::u16string> asked;
  std::vector<CWindow2D*> undoSteps;
  std::vector<std::string> messages;
};

class SpellCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps apart test programs that run at the same time. Tests in one process
    // share the name, which works because TearDown removes the folder after each of them.
    folder = std::filesystem::temp_directory_path() / ("kesto-spell-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    userList = (folder / "user.u").string();
    // The unnamed stream is closed at the end of this statement, so the word is on disk before the
    // checker is built with the path.
    std::ofstream(userList) << "Kesto\n";
    checker = std::make_unique<kesto::CHunspellChecker>(kDictionaries, "en_US", userList);
    ASSERT_TRUE(checker->IsReady()) << "the en_US dictionary is missing";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  CWindow2D* Add(const std::u16string& text) {
    // The vector owns the windows through pointers, so an address returned here stays valid when
    // later calls make the vector grow.
    windows.push_back(kesto::testing::MakeTextWindow(CWindow2D::kText, 600, 100, text));
    return windows.back().get();
  }
  std::vector<CWindow2D*> All() {
    std::vector<CWindow2D*> out;
    for (auto& w : windows) out.push_back(w.get());
    return out;
  }
  std::filesystem::path folder;
  std::string userList;
  std::unique_ptr<kesto::CHunspellChecker> checker;
  std::vector<std::unique_ptr<CWindow2D>> windows;
  ScriptedSpellHost host;
};

TEST_F(SpellCheckTest, AWordBeforeAFullStopIsReplacedInPlaceAndOneUndoRestoresIt) {
  CWindow2D* window = Add(u"The hosue is red. Kesto wrks.");
  // The answers are used up in the order of the questions: "hosue" gets the first and "wrks" the
  // second. The second replacement is one letter longer than the word it replaces.
  host.answers = {{Answer::Replace, u"house"}, {Answer::Replace, u"works"}};
  CSpellCheck run(*checker, host);
  run.Run(All());
  EXPECT_EQ(host.asked, (std::vector<std::u16string>{u"hosue", u"wrks"}));  // "Kesto" is in the user list
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"The house is red. Kesto works.");
  EXPECT_EQ(run.Replacements(), 2);
  EXPECT_TRUE(host.messages.empty());  // the dialog was needed: no complete message
  // Two replacements in one window open a single undo step, which is why the one Undo below brings
  // both misspellings back.
  ASSERT_EQ(host.undoSteps.size(), 1u);
  EXPECT_EQ(window->Engine().DLObject().LastEditCode(), CVelmar2dCGDLObject::ecSpelling);
  EXPECT_TRUE(window->Engine().DLObject().Undo());
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"The hosue is red. Kesto wrks.");
}

TEST_F(SpellCheckTest, OnlySeparatorsGetAWordChecked) {
  // A semicolon drops the word unchecked, a comma checks it; an inner apostrophe stays in the word.
  Add(u"wrng; wrnga, don't");
  CSpellCheck run(*checker, host);
  run.Run(All());
  EXPECT_EQ(host.asked, (std::vector<std::u16string>{u"wrnga"}));
  // The run only shows words that fail the check, so the collected words are read directly as
  // well. They are "wrnga" and "don't"; "wrng" before the semicolon is missing, which makes two.
  const auto words = kesto::CollectSpellWords(*windows[0]->Engine().DLObject().Elements().GetTextRegionPtr(0), 0);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1].text, u"don't");
}

TEST_F(SpellCheckTest, CorrectTextEndsWithTheCompleteMessage) {
  Add(u"A quiet evening.");
  Add(u"Kesto works, I think.");
  CSpellCheck run(*checker, host);
  run.Run(All());
  EXPECT_TRUE(host.asked.empty());
  // Two windows were checked but one message is expected, because it closes the run and not each
  // window.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], kesto::kSpellCheckComplete);
  EXPECT_TRUE(host.undoSteps.empty());
}

TEST_F(SpellCheckTest, TemplateRegionsAreCheckedBeforeTheMainText) {
  CWindow2D* window = Add(u"wrnga.");
  auto& engine = window->Engine().DLObject();
  // AddTemplate returns the index of the new region, which is needed to reach its text. The main
  // text is region 0, yet its word is asked second.
  const int region = engine.AddTemplate(RECT{0, 0, 200, 40}, 1);
  engine.Elements().GetTextRegionPtr(region)->SetText(u"bda.");
  host.answers = {{Answer::Leave, u""}, {Answer::Cancel, u""}};
  CSpellCheck run(*checker, host);
  run.Run(All());
  EXPECT_EQ(host.asked, (std::vector<std::u16string>{u"bda", u"wrnga"}));
}

TEST_F(SpellCheckTest, CancelInTheFirstWindowLeavesTheOthersUnchecked) {
  CWindow2D* first = Add(u"bda wrds");
  CWindow2D* second = Add(u"mre");
  // Without the cancel the host would answer Leave from its empty list and three words would be
  // asked: "bda", "wrds" and "mre". One question therefore shows that the rest of the first window
  // is skipped too.
  host.answers = {{Answer::Cancel, u""}};
  CSpellCheck run(*checker, host);
  run.Run(All());
  EXPECT_TRUE(run.Cancelled());
  EXPECT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(first->Engine().DLObject().GetWideText(), u"bda wrds");
  EXPECT_EQ(second->Engine().DLObject().GetWideText(), u"mre");
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(SpellCheckTest, TheUserListTakesAddedWordsAndLongRunsAreSplit) {
  CSpellCorrectionDlg dialog(u"Zorbl", {});
  // Adding a word changes the list and not the text, so the answer handed back to the run is
  // Leave.
  EXPECT_EQ(dialog.Add(*checker), Answer::Leave);
  EXPECT_TRUE(checker->Check(u"Zorbl"));
  // A second checker on the same path knows only what reached the file. It must find the new word
  // and also "Kesto" from SetUp, so saving may not drop the older entries.
  kesto::CHunspellChecker again(kDictionaries, "en_US", userList);
  EXPECT_TRUE(again.Check(u"Zorbl"));
  EXPECT_TRUE(again.Check(u"Kesto"));
  EXPECT_FALSE(std::filesystem::exists(userList + ".tmp"));
  // "Change" with the word itself leaves it.
  CSpellCorrectionDlg same(u"wrd", {u"word"});
  // The first suggestion is already filled in as the replacement, so the misspelled word has to be
  // set explicitly before Change can find the two equal.
  EXPECT_EQ(same.Replacement(), u"word");
  same.SetReplacement(u"wrd");
  EXPECT_EQ(same.Change(), Answer::Leave);

  // A run of 600 letters has no separator to end a word, so it is cut at kSpellWordLimit. Two full
  // pieces and a rest make three, which holds for a limit from 200 to 299; with 256, for instance,
  // the rest would be 88.
  Add(std::u16string(600, u'a') + u".");
  const auto words = kesto::CollectSpellWords(*windows[0]->Engine().DLObject().Elements().GetTextRegionPtr(0), 0);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text.size(), kesto::kSpellWordLimit);
  EXPECT_EQ(words[2].text.size(), 600 - 2 * kesto::kSpellWordLimit);
}

}  // namespace
