// The events page and the transition dialogs in the running program: the properties window's loop slot
// shows the events page, whose add button keys a playback event on the scene's events node and whose
// pause switch reaches the node's pause keys through the properties view; the timeline's add command
// opens "Add Transition" and the pause dialog's view opens from the page.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include "animation/ClockTimer.h"
#include "animation/ClockTimerDlg.h"
#include "animation/EventsPage.h"
#include "animation/PauseDlg.h"
#include "animation/PlaybackEvents.h"
#include "animation/ui/AnimationPageWidget.h"
#include "animation/ui/ClockTimerPageWidget.h"
#include "animation/ui/EventsPageWidget.h"
#include "platform/InputState.h"
#include "platform/MainFrameMessages.h"
#include "platform/Variant.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramEventsPage.h"
#include "app/ui/PropertiesWindow.h"
#include "app/CanvasLink.h"
#include "canvas/MfcglView.h"
#include "properties/StylePropSheet.h"
#include "document/TimelineFrame.h"
#include "properties/StyleView.h"
#include "properties/ui/StyleViewWidget.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

// The page widgets have no meta-objects of their own: the tab itself, or its child of that name.
template <class Widget>
Widget* Find(QWidget* tab, const char* name) {
  if (tab == nullptr) return nullptr;
  if (auto* widget = dynamic_cast<Widget*>(tab)) return widget;
  return dynamic_cast<Widget*>(tab->findChild<QWidget*>(name));
}

class EventsPageProgramTest : public testing::RunningProgramTest {
protected:
  EventsPageWidget* OpenEventsPage() {
    MainWindow* window = m_shell->GetMainWindow();
    window->OpenProperties();
    PropertiesWindow* properties = window->Properties();
    if (properties == nullptr || properties->View() == nullptr) return nullptr;
    QTabWidget* tabs = properties->ViewWidget()->Tabs();
    const int index = properties->View()->GetSheet()->GetPageIndex(properties->View()->GetPage(StylePage::Loop));
    QWidget* tab = index >= 0 ? tabs->widget(index) : nullptr;
    return Find<EventsPageWidget>(tab, "EventsPage");
  }
};

TEST_F(EventsPageProgramTest, ThePageKeysEventsAndPausesOnTheEventsNode) {
  StartProgram("kesto_events_page");
  EventsPageWidget* page = OpenEventsPage();
  ASSERT_NE(page, nullptr) << "the loop slot does not show the events page";
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  bool create = false;
  ASSERT_EQ(graph->GetEventsNode(&create, ""), nullptr);

  ASSERT_EQ(page->availableList->count(), 6);
  const auto items = page->availableList->findItems("Frame Notify", Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  page->availableList->setCurrentItem(items[0]);
  ASSERT_TRUE(page->addRemove->isVisibleTo(page));
  page->addRemove->click();
  CNode* events = graph->GetEventsNode(&create, "");
  ASSERT_NE(events, nullptr) << "adding made no events node";
  const int32_t frame = Document().GetCurrentFrame();
  EXPECT_NE(FindPlaybackEvent(*events->GetPrimitive(), kEventFrameNotify, frame), nullptr);
  ASSERT_EQ(page->activeList->count(), 1);
  EXPECT_EQ(page->activeList->item(0)->text(), "Frame Notify");
  EXPECT_EQ(page->panels->currentIndex(), 5) << "the frame-notify panel shows";

  // The pause switch goes through the properties view, which keys the pause on the events node.
  page->pauseBox->click();
  FrameValuesRef values = events->GetFrameValues(frame, 0, false);
  ASSERT_TRUE(values);
  EXPECT_EQ(int32_t(values[PauseEnabled]), frame == 0 ? 1 : 5);
  EXPECT_TRUE(page->modifyPause->isEnabled());

  // "Modify Pause" opens the pause dialog's view; Cancel changes nothing.
  testing::WhenModalOpens("PauseOptions", [](QDialog* dialog) { dialog->reject(); });
  page->modifyPause->click();
  EXPECT_TRUE(page->pauseBox->isChecked());
}

TEST_F(EventsPageProgramTest, TheTimelineAddsTransitionsThroughTheAddDialog) {
  StartProgram("kesto_add_transition");
  ITimelineFrameHost plain;
  IAddTransitionDialog* dialog = plain.GetAddTransitionDialog();
  ASSERT_NE(dialog, nullptr) << "the program installs no add-transition dialog";
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  testing::WhenModalOpens("AddTransition", [](QDialog* open) {
    auto* combo = open->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentText("Lower Third");
    for (QPushButton* button : open->findChildren<QPushButton*>())
      if (button->text().contains("OK")) button->click();
  });
  CTransformEvent* made = graph->RunAddTransitionDialog(*dialog);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetName(), "Lower Third");
  EXPECT_TRUE(graph->HasTransformEvent("Lower Third"));

  // The tab menu's hot-key dialog: "Clear" and OK take the transition's key away.
  made->hotKey = 0x3F;
  made->ctrl = 1;
  ASSERT_TRUE(HasTimelineTransitionHotkeyEditor());
  testing::WhenModalOpens("EventHotkey", [](QDialog* open) {
    EXPECT_EQ(open->windowTitle(), "Transition 'Lower Third' Hotkey Configuration");
    for (QPushButton* button : open->findChildren<QPushButton*>())
      if (button->text() == "Clea&r") button->click();
    for (QPushButton* button : open->findChildren<QPushButton*>())
      if (button->text().contains("OK")) button->click();
  });
  EXPECT_TRUE(EditTimelineTransitionHotkey(*graph, "Lower Third"));
  EXPECT_EQ(made->hotKey, 0);
  EXPECT_EQ(made->ctrl, 0);
}

TEST_F(EventsPageProgramTest, TheClockPageListsRunsAndStoresTheScenesClocks) {
  StartProgram("kesto_clock_page");
  FixedInputState keys;  // the program's key state, as its main installs one
  SetInputState(&keys);
  struct KeysGone {
    ~KeysGone() { SetInputState(nullptr); }
  } keysGone;
  MainWindow* window = m_shell->GetMainWindow();
  window->OpenProperties();
  PropertiesWindow* properties = window->Properties();
  ASSERT_NE(properties, nullptr);
  QTabWidget* tabs = properties->ViewWidget()->Tabs();
  const int index = properties->View()->GetSheet()->GetPageIndex(properties->View()->GetPage(StylePage::ClockTimer));
  ASSERT_GE(index, 0);
  auto* page = Find<ClockTimerPageWidget>(tabs->widget(index), "ClockTimerPage");
  ASSERT_NE(page, nullptr) << "the clock slot does not show the clock page";
  EXPECT_EQ(page->names->count(), 1);
  EXPECT_EQ(page->names->itemText(0), "All Timers");

  CSceneGraph* graph = Document().GetSceneGraph();
  auto* timer = new CClockTimer(nullptr, CWindow2D::kTimerUp);
  auto* node = new CNode(timer, graph, true);
  node->SetName("Race");
  graph->AddNode(node, nullptr, -1, true);
  tabs->setCurrentIndex(index);
  page->show();
  page->ShowPage();
  ASSERT_EQ(page->names->count(), 2);
  EXPECT_EQ(page->names->itemText(0), "Race");
  ASSERT_TRUE(page->slotButtons[0]->isEnabled());
  EXPECT_EQ(page->slotButtons[0]->text(), "Toggle Start");

  // The clock's own hot key runs it while the page is shown.
  timer->Actions()[kActionStart]->SetKey(0x3F, false, false, false);
  EXPECT_TRUE(keys.SendKey({0x74, 0x3F, true, false})) << "the key reached no clock";
  page->hide();
  EXPECT_FALSE(keys.SendKey({0x74, 0x3F, true, false})) << "hidden, the page takes no keys";

  // The page's own bindings are written with the message as "_Timer %s" scene properties.
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(4611)));
  Variant toggle;
  ASSERT_TRUE(graph->GetSceneProperty("_Timer Toggle Start", toggle)) << "the bindings were not stored";
  EXPECT_EQ(uint32_t(toggle.I4()) >> 24, 1u) << "Toggle Start is on button 1";
}

// "&Add" on the clock page has the canvas insert the clock, named after the name box and carrying the
// page's bindings; the canvas's own insert command brings the page to the front; message 1129 reaches
// the page through the canvas.
TEST_F(EventsPageProgramTest, TheClockPageAddsClocksThroughTheCanvas) {
  StartProgram("kesto_clock_add");
  MainWindow* window = m_shell->GetMainWindow();
  window->OpenProperties();
  PropertiesWindow* properties = window->Properties();
  ASSERT_NE(properties, nullptr);
  CStylePropSheet* sheet = properties->View()->GetSheet();
  QTabWidget* tabs = properties->ViewWidget()->Tabs();
  IStylePage* clockPage = properties->View()->GetPage(StylePage::ClockTimer);
  const int index = sheet->GetPageIndex(clockPage);
  ASSERT_GE(index, 0);
  auto* page = Find<ClockTimerPageWidget>(tabs->widget(index), "ClockTimerPage");
  ASSERT_NE(page, nullptr);
  tabs->setCurrentIndex(index);
  page->show();
  page->ShowPage();

  emit page->names->lineEdit()->textEdited("Lap");
  page->types->setCurrentIndex(1);
  emit page->types->activated(1);
  ASSERT_TRUE(page->add->isEnabled());
  page->add->click();
  CSceneGraph* graph = Document().GetSceneGraph();
  CNode* lap = nullptr;
  for (CNode* node = graph->GetNextNode(nullptr); node != nullptr; node = graph->GetNextNode(node))
    if (node->GetName() == "Lap") lap = node;
  ASSERT_NE(lap, nullptr) << "no clock was added";
  CClockTimer* timer = CClockTimer::AsClockTimer(lap);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->GetWindowKind(), CWindow2D::kTimerUp);
  EXPECT_EQ(timer->Actions()[kActionToggleStart]->m_button, 1) << "the page's bindings are the defaults";
  EXPECT_EQ(page->names->itemText(0), "Lap");

  // The canvas's Insert Clock command shows the page.
  sheet->SetActivePage(0);
  ASSERT_NE(sheet->GetActiveIndex(), index);
  ICanvasLink* link = m_frame->GetCanvasView();
  ASSERT_NE(link, nullptr);
  link->RunCommand(int(CMfcglView::kCmdInsertClock));
  EXPECT_EQ(sheet->GetActiveIndex(), index);
  EXPECT_EQ(tabs->currentIndex(), index);

  EXPECT_EQ(SendToFrame(msg::kApplyClockStyle, 0, 0), 1);
}

// A clock selected on the canvas becomes the clock page's choice while the page is up, and a clock
// inserted joins its list.
TEST_F(EventsPageProgramTest, TheClockPageFollowsTheCanvasSelection) {
  StartProgram("kesto_clock_follow");
  MainWindow* window = m_shell->GetMainWindow();
  window->OpenProperties();
  PropertiesWindow* properties = window->Properties();
  ASSERT_NE(properties, nullptr);
  QTabWidget* tabs = properties->ViewWidget()->Tabs();
  const int index = properties->View()->GetSheet()->GetPageIndex(properties->View()->GetPage(StylePage::ClockTimer));
  ASSERT_GE(index, 0);
  tabs->setCurrentIndex(index);
  auto* page = Find<ClockTimerPageWidget>(tabs->widget(index), "ClockTimerPage");
  ASSERT_NE(page, nullptr);
  page->show();
  auto* model = static_cast<CClockTimerDlg*>(ProgramClockPage(false));
  ASSERT_NE(model, nullptr);

  std::vector<CNode*> clocks;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdInsertClock, CN_COMMAND, nullptr));
    clocks.push_back(Document().GetCurrentNode());
    ASSERT_NE(CClockTimer::AsClockTimer(clocks.back()), nullptr);
  }
  EXPECT_EQ(model->Entries().size(), 3u) << "two clocks and the all-timers entry";
  for (CNode* clock : clocks) {
    Document().NotifyViews(nullptr, kHintSelectNode, clock);
    EXPECT_EQ(model->Selection(), clock);
  }
}

TEST_F(EventsPageProgramTest, TheAnimationPageTimesTheChosenNode) {
  StartProgram("kesto_animation_page");
  CSceneGraph* graph = Document().GetSceneGraph();
  auto* node = new CNode(new CPrimitive, graph, true);
  node->SetName("Box");
  graph->AddNode(node, nullptr, -1, true);
  node->SetOutFrame(30, false, false);
  Document().SetCurrentNode(node, nullptr);
  MainWindow* window = m_shell->GetMainWindow();
  window->OpenProperties();
  PropertiesWindow* properties = window->Properties();
  ASSERT_NE(properties, nullptr);
  QTabWidget* tabs = properties->ViewWidget()->Tabs();
  const int index = properties->View()->GetSheet()->GetPageIndex(properties->View()->GetPage(StylePage::Animation));
  ASSERT_GE(index, 0);
  auto* page = Find<AnimationPageWidget>(tabs->widget(index), "AnimationPage");
  ASSERT_NE(page, nullptr) << "the animation slot does not show the animation page";
  page->show();
  const int row = page->objects->findText("Box");
  ASSERT_GE(row, 0);
  page->objects->setCurrentIndex(row);
  emit page->objects->activated(row);
  EXPECT_FALSE(page->speed->isEnabled()) << "a box has no speed";
  page->modes[1]->click();
  page->end->setValue(60);
  page->apply->click();
  EXPECT_EQ(node->GetOutFrame(), 60);
}

}  // namespace
}  // namespace kesto
