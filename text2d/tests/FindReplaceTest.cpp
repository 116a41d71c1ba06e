// Find and replace over a generated scene of text windows: the end of the search, the kind rules,
// the count of Replace All, undo steps, option changes between steps and equal texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TextWindowSupport.h"
#include "text2d/FindReplace.h"
#include "text2d/Window2D.h"

namespace {

using kesto::CFindReplace;
using kesto::CWindow2D;

// Stands in for the program around the search. It owns the windows, hands them out in the order
// they were added, which is the order of the search, and records messages, undo steps and the
// selected window.
class SceneHost : public kesto::IFindReplaceHost {
public:
  bool HasCanvas() const override { return canvas; }
  std::vector<CWindow2D*> TextWindows() const override {
    std::vector<CWindow2D*> out;
    for (const auto& w : windows) out.push_back(w.get());
    return out;
  }
  void RedrawWindow(CWindow2D&) override { ++redraws; }
  void SelectWindowNode(CWindow2D& window) override { selected = &window; }
  void RedrawCanvas() override { ++canvasRedraws; }
  void BeginTextEditUndo(CWindow2D& window) override { undoSteps.push_back(&window); }
  void ShowMessage(const std::string& text, bool information) override {
    messages.push_back(text);
    infos.push_back(information);
  }
  // The pointer stays valid as more windows are added, because the vector moves the owning
  // pointers and not the windows.
  CWindow2D* Add(int kind, const std::u16string& text) {
    windows.push_back(kesto::testing::MakeTextWindow(kind, 400, 100, text));
    return windows.back().get();
  }
  bool canvas = true;
  std::vector<std::unique_ptr<CWindow2D>> windows;
  CWindow2D* selected = nullptr;
  std::vector<CWindow2D*> undoSteps;
  std::vector<std::string> messages;
  std::vector<bool> infos;
  int redraws = 0, canvasRedraws = 0;
};

class FindReplaceTest : public ::testing::Test {
protected:
  // The search ignores its steps while the dialog is closed, so each test starts with it open.
  void SetUp() override { search.SetDialogOpen(true); }
  CFindReplace::Request Ask(CFindReplace::Request::Action action, const std::u16string& what,
                            const std::u16string& with = u"", bool matchCase = true, bool wholeWord = false) {
    CFindReplace::Request r;
    r.action = action;
    r.findText = what;
    r.replaceText = with;
    r.matchCase = matchCase;
    r.wholeWord = wholeWord;
    search.OnDialogRequest(r);
    return r;
  }
  SceneHost host;
  // Takes the address of host, which is therefore declared first and destroyed last.
  CFindReplace search{&host};
};

TEST_F(FindReplaceTest, ASceneWithoutTextWindowsReportsTheMissingTextAtOnce) {
  Ask(CFindReplace::Request::FindNext, u"%s%n 'x'");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Can't find string '%s%n 'x''");  // the text is an argument only
  // Without a canvas, or with the dialog closed, a step does nothing.
  host.canvas = false;
  Ask(CFindReplace::Request::FindNext, u"a");
  // Canvas and dialog are both restored first, so the Closing request alone accounts for the final
  // step doing nothing. The message count of 1 covers both silent steps.
  search.SetDialogOpen(true);
  host.canvas = true;
  Ask(CFindReplace::Request::Closing, u"");
  EXPECT_FALSE(search.DialogOpen());
  search.FindNext();
  EXPECT_EQ(host.messages.size(), 1u);
}

// The first step selects the first window and already moves on to the clock, as no match is left
// behind it. The second step passes over the clock although it contains "green", selects the crawl
// and reports the end at once, because that was the last match.
TEST_F(FindReplaceTest, TheLastMatchOfTheLastWindowIsFollowedByTheFinishedMessage) {
  CWindow2D* first = host.Add(CWindow2D::kText, u"red green");
  CWindow2D* clock = host.Add(CWindow2D::kClock, u"green");
  CWindow2D* last = host.Add(CWindow2D::kCrawl, u"blue green");
  Ask(CFindReplace::Request::FindNext, u"green");
  EXPECT_EQ(host.selected, first);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(search.NextWindow(), clock);  // its only match: the next step goes on after it
  search.FindNext();
  EXPECT_EQ(host.selected, last);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], CFindReplace::kFinished);
  EXPECT_FALSE(search.Found());
  EXPECT_EQ(search.CurrentWindow(), nullptr);
  // The search never wraps: the next step starts at the first window again.
  search.FindNext();
  EXPECT_EQ(host.selected, first);
}

// Changing the text or an option starts a new search. Had the earlier match of "Alpha" still
// counted, the last step would report a finished search instead of a missing text.
TEST_F(FindReplaceTest, AnOptionChangeBetweenStepsCountsOnlyLaterMatches) {
  host.Add(CWindow2D::kText, u"Alpha beta");
  host.Add(CWindow2D::kText, u"gamma");
  Ask(CFindReplace::Request::FindNext, u"Alpha");
  EXPECT_TRUE(search.Found());
  // Match case off: the restart drops what was found; nothing matches "ALPHAX".
  Ask(CFindReplace::Request::FindNext, u"alpha", u"", false);
  EXPECT_TRUE(search.Found());  // "alpha" matches without case
  Ask(CFindReplace::Request::FindNext, u"ALPHAX", u"", false);
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages.back(), "Can't find string 'ALPHAX'");
}

// Two matches in the text window and one in the type-on window make 3; the clock and the timer
// keep their text and add nothing to the count.
TEST_F(FindReplaceTest, ReplaceAllSkipsClocksAndTimersButNotTypeOn) {
  CWindow2D* text = host.Add(CWindow2D::kText, u"cat and cat");
  CWindow2D* clock = host.Add(CWindow2D::kClock, u"cat");
  CWindow2D* timer = host.Add(CWindow2D::kTimerDown, u"cat");
  CWindow2D* typeOn = host.Add(CWindow2D::kTypeOn, u"one cat");
  Ask(CFindReplace::Request::ReplaceAll, u"cat", u"dog");
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"dog and dog");
  EXPECT_EQ(typeOn->Engine().DLObject().GetWideText(), u"one dog");
  EXPECT_EQ(clock->Engine().DLObject().GetWideText(), u"cat");
  EXPECT_EQ(timer->Engine().DLObject().GetWideText(), u"cat");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "3 replacements made");
  EXPECT_TRUE(host.infos[0]);
  // Replace All opens one undo step for each changed window, so three replacements give two steps.
  EXPECT_EQ(host.undoSteps, (std::vector<CWindow2D*>{text, typeOn}));

  // Find Next skips the type-on window.
  Ask(CFindReplace::Request::FindNext, u"one");
  EXPECT_EQ(host.messages.back(), "Can't find string 'one'");
  EXPECT_EQ(CFindReplace::CountMessage(0), "No replacements made.");
  EXPECT_EQ(CFindReplace::CountMessage(1), "1 replacement made");
}

// Replace works on one match at a time, so its undo steps are counted by edit: two for the first
// window and one for the second.
TEST_F(FindReplaceTest, ReplaceStepsThroughMatchesWithAnUndoStepForEachEdit) {
  CWindow2D* first = host.Add(CWindow2D::kText, u"a b a");
  CWindow2D* second = host.Add(CWindow2D::kRoll, u"a");
  int steps = 0;
  // The finished message ends the loop; the limit of 10 keeps a search that fails to end from
  // hanging the test.
  while (host.messages.empty() && steps < 10) {
    Ask(CFindReplace::Request::Replace, u"a", u"x");
    ++steps;
  }
  EXPECT_EQ(first->Engine().DLObject().GetWideText(), u"x b x");
  EXPECT_EQ(second->Engine().DLObject().GetWideText(), u"x");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], CFindReplace::kFinished);
  EXPECT_EQ(host.undoSteps.size(), 3u);
  // One undo restores the last edit of the window.
  EXPECT_TRUE(second->Engine().DLObject().Undo());
  EXPECT_EQ(second->Engine().DLObject().GetWideText(), u"a");
}

// Equal texts are answered with a message before anything is edited, so no undo step appears. The
// comparison respects case, which lets "same" be replaced by "SAME".
TEST_F(FindReplaceTest, EqualFindAndReplaceTextsNeedNoReplacement) {
  CWindow2D* window = host.Add(CWindow2D::kText, u"same");
  for (auto action : {CFindReplace::Request::Replace, CFindReplace::Request::ReplaceAll}) {
    // Cleared for each action, so the count of 1 applies to Replace and Replace All separately.
    host.messages.clear();
    Ask(action, u"same", u"same");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], CFindReplace::kSameText);
  }
  EXPECT_TRUE(host.undoSteps.empty());
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"same");
  // Differing only in case is a replacement.
  Ask(CFindReplace::Request::ReplaceAll, u"same", u"SAME");
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"SAME");
}

}  // namespace
