// "Animate Elements" on text windows built here: the characters of a selected window become nodes of
// their own under a group named after the window, one undo step each; an animated window gives them
// and the emptied group back; unselected windows keep their state; the refresh of a whole scene puts
// missing element nodes back and raises its application event.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "scene/SceneServices.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// A plain group node's element.
class PlainGroup : public CPrimitive {
public:
  PlainGroup() { typeId = TypeGroup; }
};

class EventLog : public IApplicationEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant& argument) override { events.push_back({event, argument}); }
  void FireKestoEvent(int32_t event, CSceneElements* record) override { plain.push_back({event, record}); }
  std::vector<std::pair<int32_t, Variant>> events;
  std::vector<std::pair<int32_t, CSceneElements*>> plain;
};

class AnimateElementsTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationEvents(&events);
  }
  void TearDown() override {
    SetApplicationEvents(nullptr);
    CanvasEditFixture::TearDown();
  }

  CWindow2D* AddWindow(const std::string& name, const std::u16string& text, int kind = CWindow2D::kText) {
    CWindow2D* window = AddTextWindow(name, 200, 60, kind);
    EXPECT_TRUE(view->MakeCurrent());
    window->Engine().DLObject().SetWideText(text.c_str());
    view->ReleaseCurrent(false);
    return window;
  }

  std::vector<CNode*> Nodes() {
    std::vector<CNode*> nodes;
    for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) nodes.push_back(n);
    return nodes;
  }
  CNode* NodeNamed(const std::string& name) {
    for (CNode* n : Nodes())
      if (n->GetName() == name) return n;
    return nullptr;
  }
  void SelectWindows(const std::vector<CWindow2D*>& windows) {
    Select(windows.front()->GetNode());
    for (size_t i = 1; i < windows.size(); ++i) document->AddToSelection(windows[i]->GetNode(), nullptr);
  }
  bool Run() { return view->OnCmdMsg(CMfcglView::kCmdAnimateElements, CN_COMMAND, nullptr); }
  CUndoList& Undo() { return *document->GetUndoList(); }

  EventLog events;
};

TEST_F(AnimateElementsTest, SelectedWindowsSwitchAndUnselectedOnesKeepTheirState) {
  CWindow2D* plain = AddWindow("Plain", u"abc");
  CWindow2D* animated = AddWindow("Animated", u"xy");
  CWindow2D* apart = AddWindow("Apart", u"pq");
  SelectWindows({animated});
  ASSERT_TRUE(Run());
  ASSERT_TRUE(animated->m_bAnimatedElements);
  ASSERT_NE(NodeNamed("Animated.Animated"), nullptr);
  SelectWindows({apart});
  ASSERT_TRUE(Run());
  const size_t apartNodes = NodeNamed("Apart.Animated")->GetChildCount();

  SelectWindows({plain, animated});
  ASSERT_TRUE(Run());

  CNode* group = NodeNamed("Plain.Animated");
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(plain->m_bAnimatedElements);
  EXPECT_EQ(plain->GetEditNode(), group);
  EXPECT_EQ(group->GetChildCount(), 3) << "one node per character";
  EXPECT_FALSE(animated->m_bAnimatedElements);
  EXPECT_EQ(NodeNamed("Animated.Animated"), nullptr) << "the emptied group goes too";
  ASSERT_NE(NodeNamed("Apart.Animated"), nullptr);
  EXPECT_EQ(size_t(NodeNamed("Apart.Animated")->GetChildCount()), apartNodes);
  EXPECT_TRUE(apart->m_bAnimatedElements);
}

TEST_F(AnimateElementsTest, EachBuiltNodeIsItsOwnUndoStepInListOrder) {
  CWindow2D* window = AddWindow("Steps", u"ab");
  SelectWindows({window});
  const size_t steps = Undo().UndoableCount();
  const size_t before = Nodes().size();
  ASSERT_TRUE(Run());
  CNode* group = NodeNamed("Steps.Animated");
  ASSERT_NE(group, nullptr);
  std::vector<CNode*> built;
  for (CNode* c = group->GetNextChild(nullptr); c; c = group->GetNextChild(c)) built.push_back(c);
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(Nodes().size(), before + 3);
  // Two add-node steps, and the grouping as one more.
  EXPECT_GE(Undo().UndoableCount(), steps + 2);
  while (graph->ContainsNode(built.back()) && Undo().CanUndo()) Undo().Undo();
  EXPECT_TRUE(graph->ContainsNode(built.front())) << "the last built node goes first";
}

// Erasing the text of a window that animates its elements takes the element nodes out of the scene;
// Undo brings the text and its element nodes back, Redo takes them out again.
TEST_F(AnimateElementsTest, AnErasedWindowGetsItsElementNodesBackOnUndo) {
  CWindow2D* window = AddWindow("Erased", u"ab");
  SelectWindows({window});
  ASSERT_TRUE(Run());
  ASSERT_NE(NodeNamed("Erased.Animated"), nullptr);
  document->SetCurrentNode(window->GetNode(), nullptr);
  document->EraseByChoice(0, 0x04);
  EXPECT_FALSE(window->m_bAnimatedElements);
  EXPECT_EQ(NodeNamed("Erased.Animated"), nullptr) << "the element nodes stayed behind the erase";
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"");

  ASSERT_TRUE(Undo().Undo());
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"ab");
  EXPECT_TRUE(window->m_bAnimatedElements);
  CNode* group = NodeNamed("Erased.Animated");
  ASSERT_NE(group, nullptr) << "the element nodes did not come back";
  EXPECT_EQ(group->GetChildCount(), 2);

  ASSERT_TRUE(Undo().Redo());
  EXPECT_FALSE(window->m_bAnimatedElements);
  EXPECT_EQ(NodeNamed("Erased.Animated"), nullptr);
}

// A window whose name is longer than 20 characters finds a group named by the first 20 characters of
// "<name>.Animated", as older scenes stored it.
TEST_F(AnimateElementsTest, ALongWindowNameFindsItsGroupCutToTwentyCharacters) {
  const std::string name = "A rather long caption window";
  const std::string cut = (name + ".Animated").substr(0, 20);
  auto* stored = new CNode(new PlainGroup(), graph, true);
  stored->SetName(cut);
  graph->AddNode(stored, nullptr, -1, true);
  CWindow2D* window = AddWindow(name, u"ok");
  SelectWindows({window});
  ASSERT_TRUE(Run());
  EXPECT_EQ(NodeNamed(name + ".Animated"), nullptr) << "no second group";
  EXPECT_EQ(stored->GetChildCount(), 2);
  EXPECT_EQ(window->GetEditNode(), stored);
}

TEST_F(AnimateElementsTest, TheCommandIsOfferedOnEditableTextWindowsOnly) {
  struct Case {
    int kind;
    bool enabled;
  } cases[] = {{CWindow2D::kText, true}, {CWindow2D::kCrawl, true}, {CWindow2D::kClock, false},
               {CWindow2D::kSpline, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CWindow2D* window = AddWindow("Kind", u"k", c.kind);
    Select(window->GetNode());
    CCmdUI cmd(CMfcglView::kCmdAnimateElements);
    view->OnCmdMsg(cmd.id, CN_UPDATE_COMMAND_UI, &cmd);
    EXPECT_EQ(cmd.enabled, c.enabled);
  }
}

// The refresh after outside text changes: the characters an animated window gained get their element
// nodes under its group, and the scene's application event is raised with the scene's name.
TEST_F(AnimateElementsTest, TheSceneRefreshGivesNewTextItsElementNodes) {
  CWindow2D* window = AddWindow("Linked", u"de");
  CWindow2D* plain = AddWindow("Plain", u"gh");
  SelectWindows({window});
  ASSERT_TRUE(Run());
  CNode* group = NodeNamed("Linked.Animated");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->GetChildCount(), 2);
  window->Engine().DLObject().SetWideText(u"defg");
  events.events.clear();
  events.plain.clear();

  view->ApplyToSceneNodes(nullptr);

  EXPECT_GE(group->GetChildCount(), 4);
  EXPECT_FALSE(plain->m_bAnimatedElements) << "a plain window stays plain";
  EXPECT_EQ(NodeNamed("Plain.Animated"), nullptr);
  // Event 12 carries its number only, with the scene's record.
  EXPECT_TRUE(events.events.empty());
  ASSERT_EQ(events.plain.size(), 1u);
  EXPECT_EQ(events.plain[0].first, 12);
  ASSERT_NE(events.plain[0].second, nullptr);
  EXPECT_EQ(events.plain[0].second->GetName(), "edit");
}

// A font change of a selected animated window rebuilds its element nodes: characters it gained meanwhile
// get theirs.
TEST_F(AnimateElementsTest, AFontChangeRebuildsTheElementNodes) {
  CWindow2D* window = AddWindow("Styled", u"ab");
  SelectWindows({window});
  ASSERT_TRUE(Run());
  CNode* group = NodeNamed("Styled.Animated");
  ASSERT_NE(group, nullptr);
  window->Engine().DLObject().SetWideText(u"abcd");
  Select(window->GetNode());
  LOGFONTA font = window->Engine().m_DefaultFont;
  font.lfHeight = -30;
  EFFPAR style;
  view->OnFontChange(&font, &style);
  EXPECT_GE(group->GetChildCount(), 4);
  EXPECT_TRUE(window->m_bAnimatedElements);
}

}  // namespace
}  // namespace kesto::canvas_testing
