// The element commands of the canvas's menus on squares and a text window built here: what each
// changes, on which elements, its update rule and its macro line; the copy and paste of a node's
// animation state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/CanvasElementHost.h"
#include "canvas/tests/AnsweringElementHost.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "elements/2DObjectPrimitive.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// Runs menu commands by number on elements the test builds, with macro recording switched on so
// that each command's recorded line can be compared. State gives a command's update result as a
// pair: enabled first, checked second.
class ElementFlagCommandTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // line below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    macros.recording = true;
  }
  // Returns the recorder's own list, not a copy, so clearing it here really resets the recording.
  std::vector<std::string>& Lines() { return macros.selection->lines; }
  CWindow2D* AddWindow() { return AddTextWindow("Caption", 120, 40); }
};

TEST_F(ElementFlagCommandTest, MaskLayerChosenTwiceLeavesNoLayerAndGroupsPassItOn) {
  CNode* parent = AddSquare("Parent", 0.0, 0.0);
  CNode* child = AddSquare("Child", 0.1, 0.1, 0.2, parent);
  Select(parent);
  // The last digits give the layer: 41003 sets bit 3, so the mask becomes 8. Only the parent is
  // selected, and the child gets the bit through its group.
  ASSERT_TRUE(Run(41003));
  EXPECT_EQ(parent->GetPrimitive()->GetMaskBits(), 1u << 3);
  EXPECT_EQ(child->GetPrimitive()->GetMaskBits(), 1u << 3);
  ASSERT_TRUE(Run(41003));
  EXPECT_EQ(parent->GetPrimitive()->GetMaskBits(), 0u);
  EXPECT_EQ(child->GetPrimitive()->GetMaskBits(), 0u);
  // After the second run cleared the mask, another layer starts from nothing: 41005 leaves bit 5
  // alone, which is 32.
  ASSERT_TRUE(Run(41005));
  EXPECT_EQ(parent->GetPrimitive()->GetMaskBits(), 1u << 5);
}

TEST_F(ElementFlagCommandTest, LockLevelsGoToEverySelectedNodeAndCheckTheCurrentOne) {
  CNode* a = AddSquare("A", -0.2, 0.0);
  CNode* b = AddSquare("B", 0.2, 0.0);
  CNode* other = AddSquare("Other", 0.0, 0.3);
  // A level set by hand, so that a command reaching beyond the selection would show as a change.
  other->SetEditLevel(1);
  document->SelectNode(a, true, false, false, nullptr);
  // Adding a second node keeps the first as the current one, and the check marks are read from the
  // current node.
  document->AddToSelection(b, nullptr);
  ASSERT_EQ(Current(), a);
  struct Case {
    UINT id;
    int32_t level;
  } cases[] = {{41123, 3}, {41124, 2}, {41125, 1}, {41126, 0}};
  // After each command exactly one of the four entries may be checked. With 41123 both selected
  // nodes go to level 3, and 41124, 41125 and 41126 must be unchecked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(a->GetEditLevel(), c.level);
    EXPECT_EQ(b->GetEditLevel(), c.level);
    EXPECT_EQ(other->GetEditLevel(), 1) << "an unselected node keeps its level";
    for (const Case& d : cases) EXPECT_EQ(State(d.id).second, d.level == c.level) << d.id;
  }
}

TEST_F(ElementFlagCommandTest, VisibleInvertsEverySelectedNodeAndTheLocksShowOnlyOrangeAndYellow) {
  CNode* a = AddSquare("A", -0.2, 0.0);
  CNode* b = AddSquare("B", 0.2, 0.0);
  CNode* other = AddSquare("Other", 0.0, 0.3);
  document->SelectNode(a, true, false, false, nullptr);
  document->AddToSelection(b, nullptr);
  ASSERT_TRUE(a->GetPlayoutVisible());
  EXPECT_TRUE(State(41118).second);
  ASSERT_TRUE(Run(41118));
  EXPECT_FALSE(a->GetPlayoutVisible());
  EXPECT_FALSE(b->GetPlayoutVisible());
  EXPECT_TRUE(other->GetPlayoutVisible()) << "an unselected node stays shown";
  EXPECT_FALSE(State(41118).second);
  // The order matters, because each case starts from the visibility the previous one left,
  // beginning hidden. 41123 appears twice: it keeps a hidden node hidden and later a shown node
  // shown, so it does not touch visibility. 41124 and 41125 do show a hidden node.
  struct Case {
    UINT id;
    bool visible;
  } cases[] = {{41123, false}, {41126, false}, {41124, true}, {41123, true}, {41118, false}, {41125, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(a->GetPlayoutVisible(), c.visible);
    EXPECT_EQ(b->GetPlayoutVisible(), c.visible);
    EXPECT_EQ(State(41118).second, c.visible);
  }
}

TEST_F(ElementFlagCommandTest, CenterOfRotationGoesToTheTopGroupAndItsChildrenShowIt) {
  CNode* top = AddSquare("Top", 0.0, 0.0);
  CNode* middle = AddSquare("Middle", 0.0, 0.0, 0.3, top);
  CNode* inner = AddSquare("Inner", 0.1, 0.1, 0.2, middle);
  // The innermost node is selected, yet the command climbs two levels and sets the flag on Top.
  Select(inner);
  ASSERT_EQ(Current(), inner);
  EXPECT_FALSE(view->BuildObjectMenu(middle->GetPrimitive(), true)->IsChecked(41027));
  ASSERT_TRUE(Run(41027));
  EXPECT_TRUE(top->GetPrimitive()->GetCenterOfRotationFlag());
  EXPECT_FALSE(inner->GetPrimitive()->GetCenterOfRotationFlag());
  EXPECT_TRUE(middle->GetPrimitive()->IsCenterOfRotationShown()) << "its parent shows it";
  // Showing the flag reaches only one level down: Middle sees it on its parent, while Inner, whose
  // parent is Middle, does not.
  EXPECT_FALSE(inner->GetPrimitive()->IsCenterOfRotationShown());
  EXPECT_TRUE(view->BuildObjectMenu(middle->GetPrimitive(), true)->IsChecked(41027));
  EXPECT_TRUE(view->BuildObjectMenu(top->GetPrimitive(), true)->IsChecked(41027));
  // The second run has to find the flag on Top again to clear it, since the selected node never
  // held it.
  ASSERT_TRUE(Run(41027));
  EXPECT_FALSE(top->GetPrimitive()->IsCenterOfRotationShown());
  EXPECT_FALSE(view->BuildObjectMenu(middle->GetPrimitive(), true)->IsChecked(41027));
}

TEST_F(ElementFlagCommandTest, BoundingBoxTogglesWithTheFrameAndRecordsTheNewValue) {
  CNode* square = AddSquare("Square", 0.0, 0.0);
  CPrimitive* element = square->GetPrimitive();
  Select(square);
  ASSERT_TRUE(CMfcglView::IsBoundingBoxOn(element));
  // Enabled and checked, as the box is on at the start; after the first run the command stays
  // enabled and only the check mark goes.
  EXPECT_EQ(State(33324), std::make_pair(true, true));
  ASSERT_TRUE(Run(33324));
  EXPECT_FALSE(CMfcglView::IsBoundingBoxOn(element));
  EXPECT_EQ(State(33324), std::make_pair(true, false));
  ASSERT_TRUE(Run(33324));
  EXPECT_TRUE(CMfcglView::IsBoundingBoxOn(element));
  // The recorded value is the state after the toggle. The box starts on, so the first line says
  // false and the second true.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ActiveCanvas.Selection.Toggle \"Toggle Bounding Box\", false\r\n",
                                                "ActiveCanvas.Selection.Toggle \"Toggle Bounding Box\", true\r\n"}));
  EXPECT_TRUE(hints.Has(kHintNodeParam));
}

TEST_F(ElementFlagCommandTest, ImageOnlyCommandsLeaveATextWindowAlone) {
  CWindow2D* window = AddWindow();
  Select(window->GetNode());
  // Read beforehand, so the test does not depend on the flag's default.
  const bool mask = window->GetFlagG();
  // Both commands report success although they change nothing on a text window.
  for (UINT id : {33511u, 41115u}) ASSERT_TRUE(Run(id));
  EXPECT_EQ(window->GetFlagG(), mask);
  // The position lock and the template lock are the window's own.
  ASSERT_TRUE(Run(33235));
  EXPECT_TRUE(window->GetPositionLock());
  // The template lock is a number that goes from 0 to 1 and back, so a second run is needed to
  // prove the toggle.
  ASSERT_TRUE(Run(41148));
  EXPECT_EQ(window->m_nTemplateLock, 1);
  ASSERT_TRUE(Run(41148));
  EXPECT_EQ(window->m_nTemplateLock, 0);
}

// Each of an image's mask and trim switches flips with its command and back with the next.
TEST_F(ElementFlagCommandTest, AnImagesSwitchesFlipWithTheirCommands) {
  auto* image = new C2DObjectPrimitive();
  auto* node = new CNode(image, graph, true);
  node->SetName("Logo");
  graph->AddNode(node, nullptr, -1, true);
  Select(node);
  // The getters are lambdas without captures, which convert to plain function pointers, so one
  // table can cover switches stored in quite different ways.
  struct Case {
    UINT id;
    const char* name;
    bool (*on)(C2DObjectPrimitive&);
  } cases[] = {
      {33511, "mask object", [](C2DObjectPrimitive& e) { return e.GetFlagG(); }},
      {41054, "soft mask", [](C2DObjectPrimitive& e) { return e.softMask != 0; }},
      {41009, "mask inside", [](C2DObjectPrimitive& e) { return e.GetMaskOption(); }},
      {41010, "alpha trim", [](C2DObjectPrimitive& e) { return CMfcglView::IsAlphaTrimmed(&e); }},
      {33236, "position lock", [](C2DObjectPrimitive& e) { return e.GetPositionLock(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taking the starting value from the image lets the same two steps test switches that begin on
    // and those that begin off.
    const bool before = c.on(*image);
    ASSERT_TRUE(Run(c.id));
    EXPECT_NE(c.on(*image), before);
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(c.on(*image), before);
  }
}

TEST_F(ElementFlagCommandTest, MaskCharacterTogglesTheCharacterAtTheCaret) {
  CWindow2D* window = AddWindow();
  CLegacyRowBased* text = window->Engine().DLObject().Elements().GetTextRegionPtr(0);
  text->SetText(u"ab");
  // The command works on the element at the caret, so the caret is placed inside the text before
  // the window is selected.
  text->SetCaret(0, 1);
  Select(window->GetNode());
  // Held across both runs, so that the two checks look at the same character.
  ElementPtr character = window->GetElementAtCaret();
  ASSERT_NE(character, nullptr);
  ASSERT_TRUE(Run(33512));
  EXPECT_TRUE(character->m_bMasked);
  EXPECT_EQ(State(33512), std::make_pair(true, true));
  ASSERT_TRUE(Run(33512));
  EXPECT_FALSE(character->m_bMasked);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ActiveCanvas.Selection.Toggle \"Mask Character\", true\r\n",
                                                "ActiveCanvas.Selection.Toggle \"Mask Character\", false\r\n"}));
}

TEST_F(ElementFlagCommandTest, AnAnimationStateIsPastedAsKeysOfTheSelectedNodes) {
  CNode* source = AddSquare("Source", 0.25, -0.15);
  CNode* a = AddSquare("A", 0.0, 0.0);
  CNode* b = AddSquare("B", -0.3, 0.2);
  Select(source);
  EXPECT_FALSE(State(CMfcglView::kCmdPasteAnimationState).first) << "nothing copied yet";
  // Run does not consult the update rule: the disabled command is still carried out and returns
  // true, but it must leave A where it was.
  ASSERT_TRUE(Run(CMfcglView::kCmdPasteAnimationState));
  EXPECT_NEAR(Value(a, XPosition), 0.0, 1e-9);
  EXPECT_TRUE(State(CMfcglView::kCmdCopyAnimationState).first);

  ASSERT_TRUE(Run(CMfcglView::kCmdCopyAnimationState));
  EXPECT_TRUE(State(CMfcglView::kCmdPasteAnimationState).first);
  // The copied state has to outlive the change of selection, since the source is no longer
  // selected when it is pasted.
  document->SelectNodes({a, b}, nullptr);
  // Emptied so that only the switching done by the paste is compared below.
  macros.echoFlags.clear();
  ASSERT_TRUE(Run(CMfcglView::kCmdPasteAnimationState));
  for (CNode* n : {a, b}) {
    EXPECT_NEAR(Value(n, XPosition), 0.25, 1e-9) << n->GetName();
    EXPECT_NEAR(Value(n, YPosition), -0.15, 1e-9) << n->GetName();
  }
  EXPECT_NEAR(Value(source, XPosition), 0.25, 1e-9);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ActiveCanvas.Selection.Execute(\"Copy Animation State\")\r\n",
                                                "ActiveCanvas.Selection.Execute(\"Paste Animation State\")\r\n"}));
  // The pasted keys are the paste line's: the scene does not echo them too.
  EXPECT_EQ(macros.echoFlags, (std::vector<int32_t>{0, 1}));
}

TEST_F(ElementFlagCommandTest, DisablingTheFieldsAsksFirstAndNoChangesNothing) {
  CWindow2D* window = AddWindow();
  EXPECT_TRUE(view->MakeCurrent());
  window->Engine().DLObject().AddTemplate(RECT{0, 0, 100, 20}, 1);
  view->ReleaseCurrent(false);
  // Region 1 is the one the template call has just added; region 0 is the window's own text.
  CLegacyRowBased* field = window->Engine().DLObject().Elements().GetTextRegionPtr(1);
  ASSERT_NE(field, nullptr);
  // Two bytes with a value each: the low 01 is the enabled byte, and the high 02 is there to prove
  // that the rest survives.
  field->m_DBLink.settings = 0x0201;
  // The test never selects the square itself, yet its update flags must be cleared along with the
  // field's.
  CNode* square = AddSquare("Square", 0.0, 0.0);
  square->GetPrimitive()->remoteUpdate = 1;
  square->GetPrimitive()->externalUpdate = 1;
  AnsweringHost answers;
  canvas::SetElementHost(&answers);
  struct Case {
    UINT id;
    const char* question;
    const char* name;
  } cases[] = {{33253, CMfcglView::kDisableInterfaceFieldsQuestion, "Disable Interface Fields"},
               {33514, CMfcglView::kDisableDBLinkFieldsQuestion, "Disable DBLink Fields"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first pass answers no. Each command must then ask its question exactly once, record no
    // macro line and still return true.
    answers.yes = false;
    answers.asked.clear();
    Lines().clear();
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(answers.asked, std::vector<std::string>{c.question});
    EXPECT_TRUE(Lines().empty());
  }
  EXPECT_TRUE(field->m_Settings.m_bAllowRemote);
  EXPECT_EQ(field->m_DBLink.settings, 0x0201);
  EXPECT_EQ(square->GetPrimitive()->remoteUpdate, 1);

  // The second pass repeats the commands on the same, still untouched elements. Inside the loop
  // only the macro lines are compared; the elements are checked once both commands have run.
  answers.yes = true;
  for (const Case& c : cases) {
    Lines().clear();
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(Lines(), std::vector<std::string>{std::string("ActiveCanvas.Selection.Execute(\"") + c.name + "\")\r\n"});
  }
  EXPECT_FALSE(field->m_Settings.m_bAllowRemote);
  EXPECT_FALSE(field->m_Settings.m_bAllowExternal);
  // From 0x0201 the low byte is cleared and the high byte stays, which gives 0x0200.
  EXPECT_EQ(field->m_DBLink.settings, 0x0200) << "only the link's enabled byte goes";
  EXPECT_EQ(square->GetPrimitive()->remoteUpdate, 0);
  EXPECT_EQ(square->GetPrimitive()->externalUpdate, 0);
  // The host is a local object, so its pointer is withdrawn before the test ends.
  canvas::SetElementHost(nullptr);
}

}  // namespace
}  // namespace kesto::canvas_testing
