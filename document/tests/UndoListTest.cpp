/*
 * Drives the undo list and its history dialog with fake events, so no scene or document is needed,
 * and checks the node list on its own. FakeEvent writes its calls, releases and deletion to a
 * Journal and returns the result a test sets, while FakeHost counts the list's requests and says
 * whether an event's scene is playing. The list owns pushed events and keeps a position between
 * undoable and redoable ones; the tests move that position, then check order, counts and
 * deletions. A Journal must outlive its list, because events still write to it when the list
 * deletes them.
 */
#include "document/NodeList.h"
#include "document/UndoDialog.h"
#include "document/UndoList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kesto {
namespace {

// Shared record of what happened to the fake events, so tests can see deletions.
struct Journal {
  std::vector<std::string> calls;
  std::vector<int> deleted;
  std::vector<int> releasedAsTail;  // Release(self)
  std::vector<int> releasedAsOldest;  // Release(nullptr)
};

// The text ends in the id, and Ids() parses it back by skipping the six characters of "event ".
// matchBits decides which clear masks hit the event; the default 4 is the objects mask.
class FakeEvent : public CUndoEvent {
public:
  FakeEvent(Journal& journal, int id, int32_t kind = 0, int32_t matchBits = 4)
      : m_journal(journal), m_id(id), m_matchBits(matchBits) {
    SetKind(kind);
    SetText("event " + std::to_string(id));
  }
  ~FakeEvent() override { m_journal.deleted.push_back(m_id); }

  bool Undo() override {
    m_journal.calls.push_back("undo " + std::to_string(m_id));
    return undoResult;
  }
  bool Redo() override {
    m_journal.calls.push_back("redo " + std::to_string(m_id));
    return redoResult;
  }
  void Release(CUndoEvent* trigger) override {
    (trigger ? m_journal.releasedAsTail : m_journal.releasedAsOldest).push_back(m_id);
    if (trigger) {
      EXPECT_EQ(trigger, this);
    }
  }
  bool Matches(int32_t mask) const override { return (mask & m_matchBits) != 0; }

  bool undoResult = true;
  bool redoResult = true;
  bool playing = false;

private:
  Journal& m_journal;
  int m_id;
  int32_t m_matchBits;
};

class FakeHost : public IUndoListHost {
public:
  void MarkModified(const CUndoEvent&) override { ++modified; }
  bool IsScenePlaying(const CUndoEvent& event) const override {
    // The cast holds because the lists using this host are given only FakeEvents.
    return static_cast<const FakeEvent&>(event).playing;
  }
  // Returns true only if this call made the context current, which tells the list that it has to
  // call RestoreContext; false leaves the caller's context alone.
  bool PrepareContext() override {
    ++prepares;
    if (current) return false;
    current = true;
    return true;
  }
  void RestoreContext() override {
    ++restores;
    current = false;
  }
  void Log(const std::string& line) override { lines.push_back(line); }

  int modified = 0;
  int prepares = 0;
  int restores = 0;
  bool current = false;
  std::vector<std::string> lines;
};

class UndoListTest : public ::testing::Test {
protected:
  FakeEvent* Make(int id, int32_t kind = 0, int32_t matchBits = 4) {
    return new FakeEvent(journal, id, kind, matchBits);
  }
  void PushMany(int first, int last) {
    for (int id = first; id <= last; ++id) list.Push(Make(id));
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (CUndoEvent* event : list.GetEvents()) ids.push_back(std::stoi(event->GetText().substr(6)));
    return ids;
  }

  Journal journal;
  FakeHost host;
  CUndoList list{&host};
};

TEST_F(UndoListTest, NewListIsEmptyWithDefaults) {
  EXPECT_FALSE(list.CanUndo());
  EXPECT_FALSE(list.CanRedo());
  // 28 = 4 + 8 + 16: objects, persistent timers and background, so a default Clear covers the
  // three masks.
  EXPECT_EQ(list.GetClearMask(), 28);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(list.Undo());
  EXPECT_FALSE(list.Redo());
  list.Push(nullptr);
  EXPECT_TRUE(list.GetEvents().empty());
  EXPECT_EQ(host.modified, 0);
}

TEST_F(UndoListTest, PushMarksModifiedAndLeavesPositionAtEnd) {
  PushMany(1, 2);
  EXPECT_EQ(host.modified, 2);
  EXPECT_TRUE(list.CanUndo());
  EXPECT_FALSE(list.CanRedo());
  EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(UndoListTest, LimitKeepsTheNewestHundredAllUndoable) {
  PushMany(1, 101);
  // The 101st push evicts event 1, released with null and then deleted, and the position shifts
  // with it: exactly 100 undos succeed, ending at event 2.
  ASSERT_EQ(list.GetEvents().size(), 100u);
  EXPECT_EQ(Ids().front(), 2);
  EXPECT_EQ(Ids().back(), 101);
  EXPECT_EQ(journal.deleted, std::vector<int>{1});
  EXPECT_EQ(journal.releasedAsOldest, std::vector<int>{1});
  EXPECT_EQ(list.GetCount(), 100);
  int undone = 0;
  while (list.Undo()) ++undone;
  EXPECT_EQ(undone, 100);
  EXPECT_EQ(journal.calls.back(), "undo 2");
}

TEST_F(UndoListTest, PushDeletesRedoTail) {
  PushMany(1, 5);
  // Undoes 5, 4 and 3, leaving the position after 2. The next push must delete that tail, as
  // redoing 3 on top of 6 would start from a state it never knew. The count goes 5 - 3 + 1 = 3.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.Undo());
  EXPECT_EQ(list.RedoableCount(), 3u);
  list.Push(Make(6));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 6}));
  EXPECT_EQ(journal.deleted, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(journal.releasedAsTail, (std::vector<int>{3, 4, 5}));
  EXPECT_FALSE(list.CanRedo());
  EXPECT_EQ(list.GetCount(), 3);
  ASSERT_TRUE(list.Undo());
  EXPECT_EQ(journal.calls.back(), "undo 6");
}

TEST_F(UndoListTest, UndoAndRedoStepThroughInOrder) {
  PushMany(1, 3);
  ASSERT_TRUE(list.Undo());
  ASSERT_TRUE(list.Undo());
  ASSERT_TRUE(list.Undo());
  EXPECT_FALSE(list.Undo());
  ASSERT_TRUE(list.Redo());
  ASSERT_TRUE(list.Redo());
  EXPECT_EQ(journal.calls,
            (std::vector<std::string>{"undo 3", "undo 2", "undo 1", "redo 1", "redo 2"}));
  EXPECT_EQ(host.lines.front(), "Undoing \"event 3\"");
  EXPECT_EQ(host.lines.back(), "Redoing \"event 2\"");
  EXPECT_EQ(list.UndoableCount(), 2u);
}

struct FailureCase {
  const char* name;
  bool failUndo;      // the event's own step fails
  bool playing;       // the event's scene is on air
};

class UndoListRefusalTest : public UndoListTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UndoListRefusalTest, RefusedOrFailedStepKeepsThePosition) {
  const FailureCase& c = GetParam();
  list.Push(Make(1));
  FakeEvent* second = Make(2);
  list.Push(second);
  // Only undoResult is switched back further down, so in the failing case redoResult is still
  // false when Redo is tried at the end.
  second->undoResult = !c.failUndo;
  second->redoResult = !c.failUndo;
  second->playing = c.playing;

  EXPECT_FALSE(list.Undo());
  // The position moves only after a successful step; otherwise the next Undo would run event 1
  // while the effect of event 2 is still in place.
  EXPECT_EQ(list.UndoableCount(), 2u);
  EXPECT_FALSE(list.CanRedo());

  // The same event again: still the next one to undo, never the one before it.
  second->undoResult = true;
  second->playing = false;
  ASSERT_TRUE(list.Undo());
  EXPECT_EQ(journal.calls.back(), "undo 2");

  second->playing = c.playing;
  EXPECT_FALSE(list.Redo());
  EXPECT_EQ(list.RedoableCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoListRefusalTest,
                         ::testing::Values(FailureCase{"FailedStep", true, false},
                                           FailureCase{"ScenePlaying", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UndoListTest, PlayingSceneIsNeverTouched) {
  FakeEvent* event = Make(1);
  list.Push(event);
  event->playing = true;
  EXPECT_FALSE(list.Undo());
  EXPECT_TRUE(journal.calls.empty());
}

struct ClearCase {
  const char* name;
  int32_t mask;
  std::vector<int> kept;
};

class UndoListClearTest : public UndoListTest, public ::testing::WithParamInterface<ClearCase> {};

// Events 1..3 answer to objects (4), 4 to persistent timers (8), 5 to the background (16).
TEST_P(UndoListClearTest, DeletesOnlyMatchingEvents) {
  const ClearCase& c = GetParam();
  for (int id = 1; id <= 3; ++id) list.Push(Make(id, 0, 4));
  list.Push(Make(4, 0, 8));
  list.Push(Make(5, CUndoEvent::kKindSetBackground, 16));
  list.SetClearMask(c.mask);
  list.Clear();
  EXPECT_EQ(Ids(), c.kept);
  EXPECT_FALSE(list.CanRedo());
  // GetCount counts pushes since the last clear, not list entries, so it is 0 even with mask 0,
  // where the five events stay.
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.UndoableCount(), c.kept.size());
}

INSTANTIATE_TEST_SUITE_P(Masks, UndoListClearTest,
                         ::testing::Values(ClearCase{"Objects", 4, {4, 5}},
                                           ClearCase{"Timers", 8, {1, 2, 3, 5}},
                                           ClearCase{"Background", 16, {1, 2, 3, 4}},
                                           ClearCase{"FullErase", 28, {}},
                                           ClearCase{"Nothing", 0, {1, 2, 3, 4, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UndoListTest, ClearDeletesRedoTailEvenWhenItDoesNotMatch) {
  list.Push(Make(1, 0, 8));
  list.Push(Make(2, 0, 8));
  // Event 2 is now redoable. Its bit 8 does not match mask 4, yet Clear drops it with the redo
  // tail; event 1 has the same bit but lies on the undo side and stays.
  ASSERT_TRUE(list.Undo());
  list.SetClearMask(4);
  list.Clear();
  EXPECT_EQ(Ids(), std::vector<int>{1});
  ASSERT_TRUE(list.Undo());
  EXPECT_FALSE(list.Undo());
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"undo 2", "undo 1"}));
}

TEST_F(UndoListTest, RemoveKindDeletesThatKindOnBothSidesOfThePosition) {
  // Events 1, 3 and 5 have kind 4. After two undos the position is after 3, so 1 and 3 go from the
  // undo side and 5 from the redo side, leaving 2 undoable and 4 redoable.
  const int32_t kinds[] = {4, 0, 4, 2, 4};
  for (int id = 1; id <= 5; ++id) list.Push(Make(id, kinds[id - 1]));
  ASSERT_TRUE(list.Undo());
  ASSERT_TRUE(list.Undo());  // 4 and 5 are redoable
  list.RemoveKind(4);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));
  EXPECT_EQ(journal.deleted, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.UndoableCount(), 1u);
  ASSERT_TRUE(list.Redo());
  EXPECT_EQ(journal.calls.back(), "redo 4");
  EXPECT_FALSE(list.CanRedo());
  ASSERT_TRUE(list.Undo());
  ASSERT_TRUE(list.Undo());
  EXPECT_EQ(journal.calls.back(), "undo 2");
  list.RemoveKind(7);  // no such kind: nothing changes
  EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));
}

TEST_F(UndoListTest, CountRestartsAfterClearThatKeepsEvents) {
  for (int id = 1; id <= 10; ++id) list.Push(Make(id, 0, 8));
  list.SetClearMask(4);
  list.Clear();
  // Clear kept 10 events but reset the count to 0, so 100 more fit. Event 111 would make the count
  // 101, so event 1, from before the clear, is dropped and the count returns to 100.
  PushMany(11, 110);
  // 100 pushed since the clear; the 10 kept are outside the limit.
  EXPECT_EQ(list.GetEvents().size(), 110u);
  EXPECT_EQ(journal.deleted, std::vector<int>{});
  // The next push drops one event, the oldest in the list, and the count stays at the limit.
  list.Push(Make(111));
  EXPECT_EQ(list.GetEvents().size(), 110u);
  EXPECT_EQ(Ids().front(), 2);
  EXPECT_EQ(list.GetCount(), 100);
}

struct ContextCase {
  const char* name;
  int32_t kind;
  bool currentBefore;
  int prepares;
  int restores;
};

class UndoListContextTest : public UndoListTest, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(UndoListContextTest, ContextMadeCurrentOnlyForBackgroundDeletion) {
  const ContextCase& c = GetParam();
  list.Push(Make(1, c.kind));
  list.Push(Make(2, c.kind));
  ASSERT_TRUE(list.Undo());
  ASSERT_TRUE(list.Undo());
  // Set after the undos, so it applies only to the push. That push deletes two redoable events,
  // yet at most one PrepareContext call is expected for both.
  host.current = c.currentBefore;
  list.Push(Make(3));
  EXPECT_EQ(host.prepares, c.prepares);
  EXPECT_EQ(host.restores, c.restores);
  EXPECT_EQ(host.current, c.currentBefore);
}

// Where the context was already current, PrepareContext returns false, so RestoreContext is not
// called; kind 2 asks for no context at all.
INSTANTIATE_TEST_SUITE_P(Kinds, UndoListContextTest,
                         ::testing::Values(ContextCase{"BackgroundNotCurrent", 13, false, 1, 1},
                                           ContextCase{"BackgroundCurrent", 13, true, 1, 0},
                                           ContextCase{"OtherKind", 2, false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UndoListTest, DestructionDeletesEveryEvent) {
  {
    CUndoList local(&host);
    local.Push(Make(1, 0, 0));  // matches no mask
    local.Push(Make(2));
    // Clear with mask 0 would keep both events, but the destructor ignores the mask and deletes
    // them.
    local.SetClearMask(0);
  }
  EXPECT_EQ(journal.deleted.size(), 2u);
}

TEST(NodeListTest, FindInsertsOnceAndRemoveTakesFirst) {
  CNodeList nodes;
  // Made-up addresses are enough: the list works on pointer values, and nothing here dereferences
  // them.
  auto* a = reinterpret_cast<CNode*>(0x10);
  auto* b = reinterpret_cast<CNode*>(0x20);
  EXPECT_EQ(nodes.Find(a, false), nodes.end());
  auto first = nodes.Find(a, true);
  ASSERT_NE(first, nodes.end());
  EXPECT_EQ(nodes.Find(a, true), first);
  EXPECT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes.Find(nullptr, true), nodes.end());
  nodes.push_back(b);
  nodes.push_back(a);
  // The list is a, b, a at this point; removing the first a leaves b, a.
  EXPECT_TRUE(nodes.Remove(a));
  EXPECT_EQ(nodes.front(), b);
  EXPECT_EQ(nodes.back(), a);
  EXPECT_FALSE(nodes.Remove(nullptr));
  EXPECT_TRUE(nodes.Remove(a));
  EXPECT_FALSE(nodes.Remove(a));
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

struct HistoryCase {
  const char* name;
  bool undoMode;
  int undone;      // of five pushed events
  int select;
  size_t lines;
  int initialSelection;
  int steps;
  const char* caption;
  const char* firstLine;
};

class UndoDialogTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(UndoDialogTest, ListsEventsAndCountsSteps) {
  const HistoryCase& c = GetParam();
  Journal journal;
  CUndoList list;
  for (int id = 1; id <= 5; ++id) list.Push(new FakeEvent(journal, id));
  for (int i = 0; i < c.undone; ++i) ASSERT_TRUE(list.Undo());
  CUndoDialog dialog(&list, c.undoMode);
  EXPECT_EQ(dialog.GetStepCount(), 0);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.GetCaption(), c.caption);
  ASSERT_EQ(dialog.GetLines().size(), c.lines);
  // The selection starts on the step that would run next: the last line for undo, the first for
  // redo, and -1 when there are no lines.
  EXPECT_EQ(dialog.GetSelection(), c.initialSelection);
  // front() on an empty vector is undefined, so the empty redo case skips it.
  if (c.lines) {
    EXPECT_EQ(dialog.GetLines().front(), c.firstLine);
  }
  dialog.OnSelChangeEvents(c.select);
  EXPECT_EQ(dialog.GetStepCount(), c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, UndoDialogTest,
    ::testing::Values(HistoryCase{"UndoSecondLine", true, 0, 1, 5, 4, 4, "Undo List", "event 1"},
                      HistoryCase{"UndoLastLine", true, 2, 2, 3, 2, 1, "Undo List", "event 1"},
                      HistoryCase{"RedoThirdLine", false, 3, 2, 3, 0, 3, "Redo List", "event 3"},
                      HistoryCase{"RedoNothing", false, 0, 0, 0, -1, 0, "Redo List", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
