// The "Transition" page over a scene with two transitions: the script lines its edits echo, node
// membership, the priority slider and the hot-key display.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <memory>

#include "app/tests/OffscreenApplication.h"
#include "properties/MessagePropPage.h"
#include "properties/tests/PageFixture.h"
#include "properties/StyleView.h"
#include "properties/ui/MessagePropWidget.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneServices.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

using page_testing::PageFixture;
using page_testing::TestElement;

// Reports that recording is on at all times, so every script line the page echoes ends up in
// lines.
class MessageLineRecorder : public IMacroRecorder {
public:
  bool IsMacroRecording() const override { return true; }
  void RecordMacroLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Plays the two dialogs the page can open. The choose and accept fields decide between OK and
// Cancel, and choices counts how often the source list was asked for.
class MessageDialogs : public IMessagePageHost {
public:
  bool ChooseSourceTransition(CNode&, std::string& name) override {
    ++choices;
    // The name is filled in even when the answer is Cancel, so a page that looked at the name and
    // not at the result would be caught.
    name = "Default";
    return choose;
  }
  bool RunHotkeyDialog(CSceneGraph& scene, const std::string& transition) override {
    CTransformEvent* event = scene.GetTransformEvent(transition, false, true);
    // Nothing is written on Cancel or when the scene has no such transition, so the page sees the
    // event exactly as it was.
    if (!accept || !event) return false;
    event->hotKey = 0x3F;  // F5
    event->ctrl = 1;
    event->gpiPin = gpi;
    return true;
  }
  bool choose = true, accept = true;
  int choices = 0;
  int32_t gpi = 3;
};

class MessagePageTest : public PageFixture {
protected:
  // Leaves "Take" active with the first node as its member and the second outside it. The quotes
  // in the first name are there for the doubling checks. The page is refreshed after the selection
  // is cleared, and the recorder is emptied last so that set-up lines do not count.
  void SetUp() override {
    PageFixture::SetUp();
    SetMacroRecorder(&recorder);
    a = Add("Title \"One\"", new TestElement(TypeWindow2D, 0));
    b = Add("Logo", new TestElement(Type2DObject, 0));
    Scene().GetTransformEvent("Take", true, false);
    a->AddTransition("Take", false, nullptr, 0);
    Scene().ActivateTransition("Take", false);
    doc->ClearSelection(nullptr);
    page.RefreshPage(doc.get(), nullptr);
    recorder.lines.clear();
  }
  // The recorder is a member of this fixture, so the program must drop its pointer before the
  // fixture goes away.
  void TearDown() override {
    SetMacroRecorder(nullptr);
    PageFixture::TearDown();
  }
  MessageLineRecorder recorder;
  MessageDialogs dialogs;
  // Made without a view, so a test refreshes it by hand. It comes after dialogs because it is
  // given their address and has to be destroyed first.
  CMessagePropPage page{nullptr, &dialogs};
  // The row of a node in "Active" (active) or "Available".
  int Row(bool active, const std::string& name) {
    const auto& items = active ? page.active : page.available;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].name == name) return int(i);
    // Marks the test as failed but lets it run on with -1. Calling this function is therefore a
    // check in itself that the node is listed.
    ADD_FAILURE() << name;
    return -1;
  }
  CNode* a = nullptr;
  CNode* b = nullptr;
};

// Doubling keeps a quote inside its script string: without it, the description x"; Quit would end
// the string early and leave Quit standing as script of its own. The same rule applies to node
// names used as an index.
TEST_F(MessagePageTest, EditsEchoScriptLinesWithQuotesDoubled) {
  struct Case {
    std::function<void(CMessagePropPage&)> edit;
    std::string line;
  };
  const std::vector<Case> cases = {
      {[](CMessagePropPage& p) { p.OnNameEdit("Big \"Show\""); p.OnNameLeave(); },
       "ActiveCanvas.Scene.Name \"Big \"\"Show\"\"\"\r\n"},
      {[](CMessagePropPage& p) { p.OnDescriptionEdit("x\"; Quit"); p.OnDescriptionLeave(); },
       "ActiveCanvas.Scene.Description \"x\"\"; Quit\"\r\n"},
      {[](CMessagePropPage& p) { p.OnPersistent(true); }, "ActiveCanvas.Scene.Persistent \"true\"\r\n"},
      {[](CMessagePropPage& p) { p.OnPriorityMoved(1); p.OnPriorityEndTrack(); }, "ActiveCanvas.Scene.Priority 5\r\n"},
      {[](CMessagePropPage& p) { p.OnListClick(true, 0, false, false); p.OnLoop(); },
       "ActiveCanvas.Scene.Element(\"Title \"\"One\"\"\").Loop true\r\n"},
      {[](CMessagePropPage& p) { p.OnListClick(true, 0, false, false); p.OnContinuous(); },
       "ActiveCanvas.Scene.Element(\"Title \"\"One\"\"\").Element(0).Continuous true\r\n"},
      {[](CMessagePropPage& p) { p.OnListClick(true, 0, false, false); p.OnHoldLastFrame(); },
       "ActiveCanvas.Scene.Element(\"Title \"\"One\"\"\").HoldLastFrame false\r\n"},
  };
  for (const Case& c : cases) {
    recorder.lines.clear();
    // Shows the page afresh before each row, while the scene keeps what earlier rows did to it.
    page.RefreshPage(doc.get(), nullptr);
    c.edit(page);
    // One line for each row, although several rows make two calls: typing a name or moving the
    // slider echoes nothing, and the line comes when the field is left or the drag ends.
    ASSERT_EQ(recorder.lines.size(), 1u) << c.line;
    EXPECT_EQ(recorder.lines[0], c.line);
  }
  EXPECT_EQ(Scene().GetName(), "Big \"Show\"");
  EXPECT_TRUE(Scene().IsPersistent());
  // The slider was moved to position 1, and 6 - 1 is priority 5.
  EXPECT_EQ(Scene().GetScenePriority(), 5);
  EXPECT_TRUE(a->IsLooping());
  // Holding is on for a new node, so the single toggle above switched it off, while looping went
  // from off to on.
  EXPECT_FALSE(a->IsHoldingLastFrame());
}

TEST_F(MessagePageTest, LeavingAnUnchangedNameEchoesNothing) {
  page.OnNameLeave();
  page.OnDescriptionLeave();
  EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(MessagePageTest, ListsSplitNodesByMembershipAndAddMovesANode) {
  ASSERT_EQ(page.active.size(), 1u);
  // Remembered because the scene may offer other nodes too; the add must take exactly one away
  // from this list.
  const size_t available = page.available.size();
  // The result is dropped on purpose: the lookup fails the test if the logo is not available.
  Row(false, "Logo");
  EXPECT_EQ(page.transitionCaption, "'Take' Properties");
  // Nothing is selected yet, so there is nothing to add or remove.
  EXPECT_FALSE(page.addRemoveVisible);
  page.OnListClick(false, Row(false, "Logo"), false, false);
  EXPECT_EQ(page.addRemoveCaption, CMessagePropPage::kAddCaption);
  // Hints from the set-up are dropped, so the one seen below was sent by the add.
  hints.hints.clear();
  page.OnAddRemove();
  EXPECT_TRUE(b->HasTransition("Take"));
  EXPECT_TRUE(hints.Saw(kHintTransitions));
  EXPECT_EQ(page.active.size(), 2u);
  EXPECT_EQ(page.available.size(), available - 1);
  ASSERT_FALSE(recorder.lines.empty());
  EXPECT_EQ(recorder.lines.back(), "ActiveCanvas.Scene.Transition(\"Take\").AddNode \"Logo\"\r\n");
}

TEST_F(MessagePageTest, CancellingTheTransitionListAddsNothing) {
  // The logo already belongs to another transition, so adding it to "Take" raises the question of
  // which one to copy from. Cancelling that question must stop the whole add: no membership, no
  // hint and no script line.
  b->AddTransition("Other", false, nullptr, 0);
  Scene().ActivateTransition("Take", false);
  page.RefreshPage(doc.get(), nullptr);
  dialogs.choose = false;
  page.OnListClick(false, Row(false, "Logo"), false, false);
  hints.hints.clear();
  recorder.lines.clear();
  page.OnAddRemove();
  EXPECT_EQ(dialogs.choices, 1);
  EXPECT_FALSE(b->HasTransition("Take"));
  EXPECT_FALSE(hints.Saw(kHintTransitions));
  EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(MessagePageTest, TheDefaultTransitionHidesTheAddButton) {
  Scene().ActivateTransition("Default", false);
  page.RefreshPage(doc.get(), nullptr);
  // Every available node is tried in turn, so the button stays hidden whichever one is clicked.
  for (int item = 0; item < int(page.available.size()); ++item) page.OnListClick(false, item, false, false);
  EXPECT_FALSE(page.addRemoveVisible);
  EXPECT_TRUE(page.addRemoveCaption.empty());
}

TEST_F(MessagePageTest, LoopOnTwoMixedNodesTurnsLoopingOffOnBoth) {
  // The logo is added first, so that "Active" holds two nodes whose looping can differ.
  page.OnListClick(false, Row(false, "Logo"), false, false);
  page.OnAddRemove();
  a->SetLooping(true);
  page.RefreshPage(doc.get(), nullptr);
  page.OnListClick(true, 0, false, false);
  // The last argument adds this row to the selection; without it the click would leave a single
  // node selected.
  page.OnListClick(true, 1, false, true);
  ASSERT_EQ(page.active.size(), 2u);
  EXPECT_EQ(page.nodeCaption, "Multiple Nodes Properties");
  EXPECT_EQ(page.loopState, CMessagePropPage::Indeterminate);
  recorder.lines.clear();
  // A mixed state counts as on, so the click turns looping off for both nodes and does not flip
  // each one, which would only swap them. Each node echoes its own line, even the one that was
  // already off.
  page.OnLoop();
  EXPECT_FALSE(a->IsLooping());
  EXPECT_FALSE(b->IsLooping());
  EXPECT_EQ(recorder.lines.size(), 2u);
  EXPECT_EQ(page.loopState, CMessagePropPage::Unchecked);
}

// The program refreshes the page the properties window made last; an older page going away leaves it.
TEST(MessagePageLive, ThePageMadeLastIsTheLiveOneUntilItGoes) {
  auto first = std::make_unique<CMessagePropPage>(nullptr, nullptr);
  EXPECT_EQ(CMessagePropPage::Live(), first.get());
  auto second = std::make_unique<CMessagePropPage>(nullptr, nullptr);
  EXPECT_EQ(CMessagePropPage::Live(), second.get());
  // The older page must not clear the pointer when it goes, because the pointer already refers to
  // the second one.
  first.reset();
  EXPECT_EQ(CMessagePropPage::Live(), second.get());
  second.reset();
  EXPECT_EQ(CMessagePropPage::Live(), nullptr);
}

// The slider runs against the priority, and 6 minus the value converts in both directions:
// position 1 is priority 5, 3 stays 3 and 5 is 1.
TEST(MessagePageTexts, PrioritySliderMapping) {
  for (int position = 1; position <= 5; ++position) {
    EXPECT_EQ(CMessagePropPage::PositionToPriority(position), 6 - position);
    EXPECT_EQ(CMessagePropPage::PriorityToPosition(6 - position), position);
  }
}

// Up to 27 characters are shown whole. From 28 on, the first 25 are kept and three dots added, so
// a shortened name is 28 characters long.
TEST(MessagePageTexts, NodeCaptionShortensLongNames) {
  EXPECT_EQ(CMessagePropPage::SingleNodeCaption("Logo"), "'Logo' Properties");
  EXPECT_EQ(CMessagePropPage::SingleNodeCaption(std::string(28, 'n')), "'" + std::string(25, 'n') + "...' Properties");
  EXPECT_EQ(CMessagePropPage::SingleNodeCaption(std::string(27, 'n')), "'" + std::string(27, 'n') + "' Properties");
}

TEST(MessagePageTexts, HotKeyDisplay) {
  struct Case {
    int32_t packed;
    std::string text;
  };
  // The high word holds the key and the low bits the modifiers: 1 is CTRL, 2 is ALT and 4 is
  // SHIFT, so 3 reads as CTRL-ALT. Modifiers without a key still count as not assigned.
  const Case cases[] = {
      {0, "Not Assigned"},
      {3, "Not Assigned"},
      {(0x3F << 16) | 3, "CTRL-ALT-F5"},
      {(0x3F << 16), "F5"},
      {(0x3F << 16) | 4, "SHIFT-F5"},
  };
  for (const Case& c : cases) EXPECT_EQ(CMessagePropPage::KeyboardText(c.packed), c.text) << c.packed;
  EXPECT_EQ(CMessagePropPage::GpiText(-1), "N/A");
  EXPECT_EQ(CMessagePropPage::GpiText(4), "4");
}

// The dialog writes into the transition itself, and the page then reads it back for display and
// script. F5 with CTRL alone packs to 0x3F * 65536 + 1, which is 4128769.
TEST_F(MessagePageTest, ConfigurationEchoesTheHotKeyAndTheNewGpi) {
  EXPECT_EQ(page.keyboardText, "Not Assigned");
  page.OnConfiguration();
  EXPECT_EQ(page.keyboardText, "CTRL-F5");
  EXPECT_EQ(page.gpiText, "3");
  // The hot key comes first and the GPI pin second; the pin gets its own line here because the
  // dialog changed it.
  ASSERT_EQ(recorder.lines.size(), 2u);
  EXPECT_EQ(recorder.lines[0], "ActiveCanvas.Scene.Transition(\"Take\").HotKey " + std::to_string((0x3F << 16) | 1) + "\r\n");
  EXPECT_EQ(recorder.lines[1], "ActiveCanvas.Scene.Transition(\"Take\").SetGPI 3\r\n");
  dialogs.accept = false;
  recorder.lines.clear();
  page.OnConfiguration();
  EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(MessagePageTest, VisibilityAndReactivationGoToTheTransition) {
  page.OnVisible(false);
  page.OnPreventReactivation(true);
  // Read back from the scene and not from the page, since the two settings belong to the
  // transition.
  CTransformEvent* event = Scene().GetTransformEvent("Take", false, true);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->visible, 0);
  EXPECT_EQ(event->noReactivation, 1);
  EXPECT_TRUE(hints.Saw(kHintSceneRecord));
}

TEST_F(MessagePageTest, WidgetShowsThePageAndHandsClicksToIt) {
  testing::Application();
  MessagePropWidget widget(page);
  EXPECT_EQ(widget.transitionGroup->title().toStdString(), "'Take' Properties");
  EXPECT_EQ(widget.nodeGroup->title().toStdString(), "Properties N/A");
  EXPECT_FALSE(widget.loopBox->isEnabled());
  // The click goes to the page and not to the widget, so the enabled box shows that the widget
  // follows its page.
  page.OnListClick(true, 0, false, false);
  EXPECT_TRUE(widget.loopBox->isEnabled());
  widget.loopBox->click();
  EXPECT_TRUE(a->IsLooping());
  EXPECT_EQ(widget.loopBox->checkState(), Qt::Checked);
}

// The program's "Transition" page asks the program's pop-up for the source transition of a node with
// several, opened beside the window that shows the page.
TEST_F(MessagePageTest, AddOffersTheProgramsTransitionPopUpBesideThePage) {
  testing::Application();
  // Registers the program's own maker for this page, so the page made below uses the real host and
  // not the dialogs of this fixture. It is taken back at the end.
  InstallMessagePage(true);
  int calls = 0;
  CNode* asked = nullptr;
  QWidget* beside = nullptr;
  // Captures locals by reference and is stored program-wide, so it must be replaced by an empty
  // one before the test returns.
  SetSourceTransitionChooser([&](CNode* node, QWidget* window) {
    ++calls;
    asked = node;
    beside = window;
    return std::string("Other");
  });
  std::unique_ptr<IStylePage> made = MakeStylePage(StylePage::Message, *view);
  auto* program = dynamic_cast<CMessagePropPage*>(made.get());
  ASSERT_NE(program, nullptr);
  b->AddTransition("Other", false, nullptr, 0);
  Scene().ActivateTransition("Take", false);
  program->RefreshPage(doc.get(), nullptr);
  QWidget window;
  // The window owns the widget and deletes it. The window is declared after the page, so it is
  // destroyed first and the widget never outlives the page it shows.
  auto* shown = new MessagePropWidget(*program, &window);
  (void)shown;
  int row = -1;
  for (size_t i = 0; i < program->available.size(); ++i)
    if (program->available[i].name == "Logo") row = int(i);
  ASSERT_GE(row, 0);
  program->OnListClick(false, row, false, false);
  program->OnAddRemove();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(asked, b);
  // The pop-up is given the window around the page, not the page's widget.
  EXPECT_EQ(beside, &window);
  EXPECT_TRUE(b->HasTransition("Take"));
  SetSourceTransitionChooser({});
  InstallMessagePage(false);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

TEST_F(MessagePageTest, TheHiddenNodeChooserListsTheNodesAndItsChangeShowsTheNodeProperties) {
  page.RefreshPage(doc.get(), nullptr);
  // The chooser offers the nodes of both lists together, members or not.
  ASSERT_EQ(page.nodeChoices.size(), page.available.size() + page.active.size());
  page.OnListClick(true, 0, false, false);
  ASSERT_EQ(page.loopState, CMessagePropPage::Unchecked);
  testing::Application();
  MessagePropWidget widget(page);
  // Asks whether the widget would be visible if its parent were shown, so the test works without
  // opening a window.
  EXPECT_FALSE(widget.nodeChooser->isVisibleTo(&widget));
  ASSERT_EQ(widget.nodeChooser->count(), int(page.nodeChoices.size()));
  a->SetLooping(true);  // changed elsewhere: the chooser's change shows it
  // Qt signals a change only when the index really differs, so the last entry is picked and not
  // the current one.
  widget.nodeChooser->setCurrentIndex(widget.nodeChooser->count() - 1);
  EXPECT_EQ(page.loopState, CMessagePropPage::Checked);
  EXPECT_EQ(widget.loopBox->checkState(), Qt::Checked);
}

TEST_F(MessagePageTest, BecomingActiveRefreshesThroughTheView) {
  CMessagePropPage shown(view.get(), &dialogs);
  // The page gets its document through this source, and nothing here calls RefreshPage: becoming
  // active has to be enough to fill it.
  shown.SetDocumentSource([this] { return doc.get(); });
  shown.OnSetActive();
  EXPECT_EQ(shown.Scene(), &Scene());
  EXPECT_EQ(shown.transitionCaption, "'Take' Properties");
}

TEST_F(MessagePageTest, TheNextTransitionListSetsTheMembersNextTransition) {
  page.RefreshPage(doc.get(), nullptr);
  ASSERT_GE(page.nextTransitions.size(), 2u);
  EXPECT_EQ(page.nextTransitions[0], "None");
  EXPECT_NE(std::find(page.nextTransitions.begin(), page.nextTransitions.end(), "Take"), page.nextTransitions.end());
  EXPECT_EQ(page.NextTransition, "None");
  // Reads the member's own record for "Take" at each call. An empty string means that no
  // transition follows, which the page shows as "None".
  const auto nextOf = [this] {
    std::string next;
    a->FindTransition("Take")->GetNextTransition(next);
    return next;
  };
  testing::Application();
  MessagePropWidget widget(page);
  EXPECT_FALSE(widget.nextTransitionList->isVisibleTo(&widget));  // hidden, as the page's template has it
  ASSERT_EQ(widget.nextTransitionList->count(), int(page.nextTransitions.size()));
  const int take = widget.nextTransitionList->findText("Take");
  widget.nextTransitionList->setCurrentIndex(take);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // sends it itself.
  emit widget.nextTransitionList->activated(take);
  EXPECT_EQ(nextOf(), "Take");
  page.RefreshPage(doc.get(), nullptr);
  EXPECT_EQ(page.NextTransition, "Take");
  EXPECT_EQ(widget.nextTransitionList->currentText(), "Take");
  // The word "None" must be turned back into an empty name and not stored as a transition called
  // "None".
  page.OnNextTransition("None");
  EXPECT_EQ(nextOf(), "");
}

TEST_F(MessagePageTest, ChangesMadeElsewhereReachTheShownPageButItsOwnDoNot) {
  // Makes the view build this page with the test's dialogs, so that the view owns the page and
  // passes the document's hints on to it.
  SetStylePageMaker(StylePage::Message, [this](StylePage, CStyleView& owner) -> std::unique_ptr<IStylePage> {
    return std::make_unique<CMessagePropPage>(&owner, &dialogs);
  });
  CStyleView properties(styleDoc, &host);
  properties.SetLoader(&loader);
  properties.OnInitialUpdate(RECT{0, 0, 800, 600}, nullptr);
  auto* shown = dynamic_cast<CMessagePropPage*>(properties.GetPage(StylePage::Message));
  ASSERT_NE(shown, nullptr);
  shown->CreateWindow();
  shown->RefreshPage(doc.get(), nullptr);
  ASSERT_EQ(shown->available.size(), page.available.size());

  // The canvas selects the logo and adds a transition: the page follows both.
  doc->NotifyViews(nullptr, kHintSelectNode, b);
  bool logoSelected = false;
  // The result is gathered over all rows, so a later row that is not the logo cannot reset it.
  for (const auto& item : shown->available) logoSelected |= item.name == "Logo" && item.selected;
  EXPECT_TRUE(logoSelected);
  // The node is changed behind the page's back, and only the hint sent next tells the page to read
  // its lists again.
  b->AddTransition("Take", false, nullptr, 0);
  doc->NotifyViews(nullptr, kHintTransitions, nullptr);
  EXPECT_EQ(shown->active.size(), 2u);

  // The page's own name edit reaches the views too; the page keeps its change and echoes on leaving.
  recorder.lines.clear();
  // If the page reloaded on its own notification, "News" would become the stored name it compares
  // with, and leaving the field would look like no change and echo nothing.
  shown->OnNameEdit("News");
  shown->OnNameLeave();
  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(recorder.lines[0], "ActiveCanvas.Scene.Name \"News\"\r\n");
}

}  // namespace
}  // namespace kesto
