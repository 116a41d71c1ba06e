// The "Playout" page over memory channels: a button per scene of channels 1 and 2 and per visible
// transition of the chosen scene, their faces following the play states, the group layout, and the
// clicks that activate a transition and send a scene to air.
#include <gtest/gtest.h>

#include <QGroupBox>

#include "app/tests/OffscreenApplication.h"
#include "document/TimelineDoc.h"
#include "platform/MessageHub.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "properties/PlayoutPropPg.h"
#include "properties/ui/PlayoutPropWidget.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/TransformEvent.h"
#include "widgets/DynamicButton.h"

namespace kesto {
namespace {

// SetUp installs this recorder for the whole process. Since it reports recording as on throughout,
// lines pile up from any recorded action, and a test that counts lines must clear the vector just
// before the action it checks.
class PlayoutLines : public IMacroRecorder {
public:
  bool IsMacroRecording() const override { return true; }
  void RecordMacroLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Keeps the argument of each call in order, so a test can tell hiding followed by showing, {true,
// false}, from either one alone.
class PlayoutWindows : public IPlayoutPageHost {
public:
  void HideSceneWindows(bool hide) override { hides.push_back(hide); }
  std::vector<bool> hides;
};

class PlayoutPageTest : public ::testing::Test {
protected:
  // The UI thread id is set before the document is made. The recorder is handed over as a raw
  // pointer to a fixture member, so TearDown has to take it back. A failed ASSERT here keeps the
  // test body from running with null channels.
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    SetMacroRecorder(&lines);
    doc = std::make_unique<CTimelineDoc>();
    CFrameBufferMgr* channels = doc->GetChannelManager();
    ASSERT_NE(channels, nullptr);
    first = channels->CreateChannel(1, 0, nullptr, false);
    second = channels->CreateChannel(1, 0, nullptr, false);
    ASSERT_TRUE(first && second);
  }
  // The recorder pointer goes first because it points into this fixture. The channel pointers are
  // let go before the document, through which their manager is reached.
  void TearDown() override {
    SetMacroRecorder(nullptr);
    first.reset();  // the channels go with their manager
    second.reset();
    doc.reset();
  }
  // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. The
  // result can therefore be null, and a test that dereferences it should assert on it first.
  CSceneGraph* AddScene(CFrameBuffer& channel, const std::string& name) {
    CSceneGraph* scene = channel.AddNewScene();
    EXPECT_NE(scene, nullptr);
    if (scene) scene->SetName(name);
    // A scene that was never touched gives its place to the next new one.
    if (scene && scene->GetRecord()) scene->GetRecord()->SetModified(true);
    return scene;
  }
  PlayoutLines lines;
  PlayoutWindows windows;
  std::unique_ptr<CTimelineDoc> doc;
  CFrameBufferMgr::ChannelPtr first, second;
};

TEST(DynamicButtonTexts, CaptionAndFontFollowTheLabelLength) {
  struct Case {
    std::string label, caption;
    int height;
  };
  // The 8 and 9 character labels stay whole and differ only in font height, 12 against 11. The 11
  // character label keeps all its characters and still gains the dots, while the 15 character one
  // is cut to 12 before them.
  const Case cases[] = {
      {"Eight888", "Eight888", 12},
      {"Nine99999", "Nine99999", 11},
      {"Eleven11111", "Eleven11111...", 10},
      {"Fifteen15151515", "Fifteen15151...", 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DynamicButtonData::Caption(c.label), c.caption);
    EXPECT_EQ(DynamicButtonData::FontHeight(c.label), c.height);
  }
  // Ids come from a counter shared by the whole process, so buttons made by earlier tests may have
  // moved it on. Only the lower bound and the step of one can be checked.
  const int id = DynamicButtonData::NextId();
  EXPECT_GE(id, 1025);
  EXPECT_EQ(DynamicButtonData::NextId(), id + 1);
}

TEST(DynamicButtonLayout, ThreeButtonsARowInsideTheGroup) {
  CDynamicButtonArray array(2559);
  array.group = RECT{7, 40, 32, 50};
  const struct {
    // The first button sits 10 right of and 20 below the group's corner (7, 40). Columns step by
    // 85, a width of 75 plus a gap of 10, and the fourth button wraps to left 17 one row lower, at
    // 60 + 35 = 95.
    int left, top;
  } expected[] = {{17, 60}, {102, 60}, {187, 60}, {17, 95}, {102, 95}};
  for (const auto& place : expected) {
    const DynamicButtonData& button = array.AddButton("S", nullptr, 1);
    EXPECT_EQ(button.Rect.left, place.left);
    EXPECT_EQ(button.Rect.top, place.top);
    EXPECT_EQ(button.Rect.right - button.Rect.left, 75);
    EXPECT_EQ(button.Rect.bottom - button.Rect.top, 25);
  }
  // The group grows from its initial width of 25. The third column ends at 187 + 75 = 262, and 5
  // more gives a right edge of 267, which is 260 from the left edge at 7.
  EXPECT_EQ(array.group.right - array.group.left, 260);
  EXPECT_EQ(array.group.bottom, 95 + 35);
  array.Clear(true);
  EXPECT_TRUE(array.buttons.empty());
  EXPECT_FALSE(array.groupVisible);
  EXPECT_EQ(array.NextLeft, 0);
}

TEST_F(PlayoutPageTest, ButtonsForTheScenesOfChannelsOneAndTwoAndTheChosenScenesTransitions) {
  CSceneGraph* a = AddScene(*first, "Alpha");
  CSceneGraph* b = AddScene(*first, "Beta");
  CSceneGraph* c = AddScene(*second, "Gamma");
  ASSERT_TRUE(a && b && c);
  b->GetTransformEvent("Take", true, false);
  // The second transition exists but is marked invisible, so the list checked further down must
  // hold "Take" alone.
  b->GetTransformEvent("Hidden", true, false)->visible = 0;
  doc->GetChannelManager()->SwitchCurrentChannel(first->GetNumber());
  CPlayoutPropPg page(nullptr, &windows);
  page.Refresh(doc.get());
  ASSERT_EQ(page.groups[0].buttons.size(), 2u);
  ASSERT_EQ(page.groups[1].buttons.size(), 1u);
  EXPECT_TRUE(page.groups[0].groupVisible);
  EXPECT_TRUE(page.groups[1].groupVisible);
  EXPECT_FALSE(page.groups[2].groupVisible);
  EXPECT_EQ(page.groups[1].group.top, page.groups[0].group.bottom + 5);
  EXPECT_EQ(page.groups[1].buttons[0].Scene, c);
  // A button is labelled with the scene's message number, not with the name given in AddScene.
  EXPECT_EQ(page.groups[1].buttons[0].Label, c->GetRecord()->GetMessageNumber());
  for (const auto& button : page.groups[0].buttons) EXPECT_EQ(button.face, kPlayoutIdleColour);

  page.SelectScene(b);
  ASSERT_EQ(page.CurrentArray, 0);
  EXPECT_TRUE(page.groups[0].FindScene(b)->IsCurrent);
  std::vector<std::string> transitions;
  for (const auto& button : page.groups[4].buttons) transitions.push_back(button.Label);
  EXPECT_EQ(transitions, (std::vector<std::string>{"Take"}));
  // The transition group goes directly under the group that holds the chosen scene, with the same
  // gap of 5 as between channel groups.
  EXPECT_EQ(page.groups[4].group.top, page.groups[0].group.bottom + 5);

  // Drops whatever the setup and the selection recorded, so the single line counted below belongs
  // to the click.
  lines.lines.clear();
  // Group 4 holds the transitions, and a click is identified by group and position, so (4, 0) is
  // "Take" of the chosen scene.
  page.OnButton(4, 0);
  EXPECT_EQ(b->GetActiveTransitionName(), "Take");
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_EQ(lines.lines[0], "ActiveCanvas.Scene.Transition(\"Take\").Activate\r\n");
}

TEST_F(PlayoutPageTest, TransferPutsTheChosenSceneToAirAndRecolours) {
  CSceneGraph* a = AddScene(*first, "Alpha");
  ASSERT_NE(a, nullptr);
  doc->GetChannelManager()->SwitchCurrentChannel(first->GetNumber());
  CPlayoutPropPg page(nullptr, &windows);
  page.Refresh(doc.get());
  page.SelectScene(a);
  EXPECT_TRUE(page.transfer.enabled);
  EXPECT_EQ(page.transfer.face, kPlayoutIdleColour);
  page.OnTransfer();
  // The scene windows are hidden once for the transfer and shown again before OnTransfer returns.
  EXPECT_EQ(windows.hides, (std::vector<bool>{true, false}));
  // The canvas side hands the scene to the output side, which takes it on the play thread.
  std::vector<CSceneElements*> canvas;
  first->ListScenes(&canvas, false);
  EXPECT_TRUE(std::find(canvas.begin(), canvas.end(), a->GetRecord()) == canvas.end());
}

TEST_F(PlayoutPageTest, OnlyTheCanvasChannelGivesCanvasScenesAndNoPlay) {
  CFrameBufferMgr* channels = doc->GetChannelManager();
  // The manager drops its channels while the fixture still holds pointers to them. Resetting those
  // pointers afterwards leaves TearDown with empty ones, on which reset does nothing.
  channels->RemoveChannel(second.get());
  channels->RemoveChannel(first.get());
  first.reset();
  second.reset();
  ASSERT_EQ(channels->GetHighestChannelNumber(), 0);
  CPlayoutPropPg page(nullptr, &windows);
  page.Refresh(doc.get());
  EXPECT_EQ(page.groups[0].caption, "Canvas Scenes");
  EXPECT_FALSE(page.play.enabled);
  EXPECT_FALSE(page.transfer.enabled);
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(page.groups[size_t(i)].groupVisible);
}

TEST_F(PlayoutPageTest, WidgetShowsAButtonPerSceneOffscreen) {
  // Qt needs an application object before the first widget is constructed.
  testing::Application();
  AddScene(*first, "Alpha");
  AddScene(*first, "Beta");
  doc->GetChannelManager()->SwitchCurrentChannel(first->GetNumber());
  CPlayoutPropPg page(nullptr, &windows);
  // The widget is attached before Refresh, so the buttons checked below were made in answer to the
  // page's update.
  PlayoutPropWidget widget(page);
  page.Refresh(doc.get());
  ASSERT_EQ(widget.buttons[0].size(), 2u);
  EXPECT_EQ(widget.buttons[0][1]->text().toStdString(), DynamicButtonData::Caption(page.groups[0].buttons[1].Label));
  EXPECT_EQ(widget.buttons[0][0]->GetBackgroundColor(), kPlayoutIdleColour);
  EXPECT_EQ(widget.buttons[0][1]->geometry().left(), page.groups[0].buttons[1].Rect.left);
  EXPECT_EQ(widget.groupBoxes[0]->title(), "Frame Buffer 1");
}

// The scene layer posts 1618 (and 1617) to its document's property page: the page on screen.
TEST_F(PlayoutPageTest, TheScenesPlayStateMessagesReachThePageOnScreen) {
  testing::Application();
  // In this mode a posted message waits until PumpMessages runs, so the test decides when the page
  // hears of it.
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  CSceneGraph* a = AddScene(*first, "Alpha");
  ASSERT_NE(a, nullptr);
  doc->GetChannelManager()->SwitchCurrentChannel(first->GetNumber());
  CPlayoutPropPg page(nullptr, &windows);
  {
    // The inner scope destroys the widget while the document and scene live on, which lets the
    // checks after it see the page unregistered.
    PlayoutPropWidget widget(page);
    ASSERT_NE(widget.Receiver(), 0u);
    EXPECT_EQ(doc->GetPropertyPage(), widget.Receiver());
    page.Refresh(doc.get());
    ASSERT_EQ(page.groups[0].buttons.size(), 1u);
    page.groups[0].buttons[0].face = RGB(1, 2, 3);  // what only a recolour puts right
    ASSERT_TRUE(a->PostPauseChanged());
    hub.PumpMessages();
    EXPECT_EQ(page.groups[0].buttons[0].face, kPlayoutIdleColour);
    ASSERT_EQ(widget.buttons[0].size(), 1u);
    EXPECT_EQ(widget.buttons[0][0]->GetBackgroundColor(), kPlayoutIdleColour);
  }
  EXPECT_EQ(doc->GetPropertyPage(), 0u) << "a page that is gone hears nothing";
  EXPECT_FALSE(a->PostPauseChanged());
  // The hub is a local object, so the global pointer to it must be cleared before the test
  // returns.
  SetMessageHub(nullptr);
}

TEST_F(PlayoutPageTest, ClearAllForgetsTheButtonsAndTheChosenGroup) {
  CSceneGraph* a = AddScene(*first, "Alpha");
  doc->GetChannelManager()->SwitchCurrentChannel(first->GetNumber());
  CPlayoutPropPg page(nullptr, &windows);
  // Construction alone makes the page the live one; no Refresh is needed.
  EXPECT_EQ(CPlayoutPropPg::Live(), &page);
  page.Refresh(doc.get());
  page.SelectScene(a);
  ASSERT_EQ(page.CurrentArray, 0);
  page.ClearAll();
  // Here -1 stands for no chosen group, since 0 is a valid index.
  EXPECT_EQ(page.CurrentArray, -1);
  for (const auto& group : page.groups) EXPECT_TRUE(group.buttons.empty());
}

}  // namespace
}  // namespace kesto
