// The video mixer windows in the running program: "Video Mixer Control" and "Multi FX Control" open
// from their Tools commands and act on the emulated SD mixer and the program's channels; an SD mixer
// element the panel puts on the timeline drives the mixer as the canvas moves over its span, and the
// end of a play sets it back.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QTimer>
#include <QMenuBar>
#include <QPushButton>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "canvas/ui/CanvasWidget.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include "platform/testing/WaitUntil.h"
#include "devices/mixers/SDMixerLib.h"
#include "devices/mixers/SDMixerPrimitive.h"
#include "devices/mixers/ui/MultiFxWidget.h"
#include "devices/mixers/ui/SDMixerWidget.h"
#include "devices/mixers/ui/SliderWithEdit.h"
#include "document/TimelineDoc.h"
#include "outside/sdmixer/SDMixerEmulator.h"
#include "playout/TimedEvents.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

#include <filesystem>

namespace kesto::testing {
namespace {

namespace e = sdmixer_emulator;

template <class Window>
Window* OpenFromTools(QWidget* main, const QString& text) {
  for (QAction* action : main->findChildren<QAction*>()) {
    if (action->text() != text) continue;
    action->trigger();
    // A window of its own, or a document window in the main window's workspace.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<Window*>(top); window && window->isVisible()) return window;
    for (Window* window : main->findChildren<Window*>())
      if (window->isVisible()) return window;
  }
  return nullptr;
}

QAbstractButton* Button(QWidget* window, const QString& text) {
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

class MixerWindowsProgramTest : public RunningProgramTest {
protected:
  void SetUp() override {
    e::Reset();
    StartProgram("mixer-windows");
  }
  QWidget* Main() { return m_shell->GetMainWindow(); }
  void ActivateCanvasFrame() {
    for (QWidget* w = m_shell->GetMainWindow()->CanvasWindow(); w != nullptr; w = w->parentWidget())
      if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
        frame->mdiArea()->setActiveSubWindow(frame);
        break;
      }
    QApplication::processEvents();
  }
};

TEST_F(MixerWindowsProgramTest, VideoMixerControlSendsAndPutsAnElementThatDrivesTheMixer) {
  ASSERT_TRUE(IsSDMixerPresent()) << "the program found no SD mixer library";
  auto* window = OpenFromTools<SDMixerWidget>(Main(), "Video &Mixer Control");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Video Mixer Control");
  // A new panel applies its settings at once.
  ASSERT_FALSE(e::Lists().empty());

  window->View().mode = CSDMixerView::kTransition;
  window->View().settings.from = CSDMixerView::kMix;
  window->View().settings.to = CSDMixerView::kMix;
  window->View().settings.startEnd[0] = {0, 100};
  // Layer 1 alone: the program has one output channel, so the other layers' lists hold only FB1.
  window->View().settings.layers[1].on = 0;
  window->View().settings.layers[2].on = 0;
  window->View().SetFrames(5);
  window->Load();
  QAbstractButton* add = Button(window, "Timeline Add");
  ASSERT_NE(add, nullptr);
  add->click();
  CSceneGraph* graph = m_session->Canvas()->GetActiveSceneGraph();
  ASSERT_NE(graph, nullptr);
  CNode* mixNode = nullptr;
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
    if (node->GetPrimitive() && node->GetPrimitive()->GetTypeId() == TypeSDMixer) mixNode = node;
  ASSERT_NE(mixNode, nullptr) << "Timeline Add put no SD mixer element on the scene";
  auto* element = dynamic_cast<CSDMixerPrimitive*>(mixNode->GetPrimitive());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetFields().size(), 10u);

  // The canvas moved to a frame of the span: the element sends that frame's field.
  // The operator goes back to the canvas's window: the mixer's document window is one of the workspace.
  ActivateCanvasFrame();
  e::Reset();
  m_session->Canvas()->GoToFrame(mixNode->GetInFrame() + 2);
  ASSERT_TRUE(WaitUntil([] {
    QApplication::processEvents();
    return !e::Lists().empty();
  })) << "the canvas did not reach the mixer element";
  EXPECT_EQ(e::Lists().back().effects.at(0).fields.at(0)[6], 112u);

  // Positioned while idle, the element sends the field of each frame (2 per frame) to the mixer.
  e::Reset();
  element->SetClipDrawFlags(true, false);
  for (int32_t frame = mixNode->GetInFrame(); frame <= mixNode->GetOutFrame(); ++frame) element->DrawAtFrame(frame);
  std::vector<uint32_t> levels;
  for (const e::EffectList& list : e::Lists()) levels.push_back(list.effects.at(0).fields.at(0)[6]);
  EXPECT_EQ(levels, (std::vector<uint32_t>{0, 56, 112, 171, 227}));
  EXPECT_FALSE(element->GetRestart());

  // The program's end-of-play walk sets the element back.
  CTimedEventMap map;
  ASSERT_TRUE(map.Build(graph));
  EXPECT_EQ(RestartMixers(map), 1);
  EXPECT_TRUE(element->GetRestart());
  EXPECT_EQ(element->GetCurrentField(), 0);
}

// The panel is a document window of the workspace: the main frame's Save reaches it while it is the
// active window, it follows the SD mixer element the scene document selects, and its level sliders
// stand with 0 at the top, showing the level 100 - position.
TEST_F(MixerWindowsProgramTest, VideoMixerControlFollowsTheSelectedElementAndTakesTheMainSave) {
  auto* window = OpenFromTools<SDMixerWidget>(Main(), "Video &Mixer Control");
  ASSERT_NE(window, nullptr);
  auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
  ASSERT_NE(frame, nullptr) << "the panel is not a window of the workspace";
  EXPECT_EQ(frame->windowTitle(), "Video Mixer Control");
  EXPECT_NE(CTimelineDoc::GetMixerPanelReceiver(), 0u);

  // The level sliders: position 100 - level, the edit box shows the level.
  window->View().settings.layers[0].level = 30;
  window->Load();
  const QList<CSliderWithEdit*> sliders = window->findChildren<CSliderWithEdit*>();
  const QList<CEditWithSlider*> edits = window->findChildren<CEditWithSlider*>();
  ASSERT_EQ(sliders.size(), 3);
  ASSERT_EQ(edits.size(), 3);
  EXPECT_EQ(sliders[0]->value(), 70);
  EXPECT_EQ(edits[0]->text(), "30");
  sliders[0]->setValue(10);  // the operator drags the handle near the top
  EXPECT_EQ(window->View().settings.layers[0].level, 90);
  EXPECT_EQ(edits[0]->text(), "90");
  if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES"))
    window->grab().save(QString::fromStdString((std::filesystem::path(keep) / "video-mixer-control.png").string()));

  // An element on the timeline; the panel moves on to other settings.
  window->View().settings.layers[1].on = 0;
  window->View().settings.layers[2].on = 0;
  window->View().SetFrames(5);
  window->Load();
  Button(window, "Timeline Add")->click();
  CSceneGraph* graph = m_session->Canvas()->GetActiveSceneGraph();
  CNode* mixNode = nullptr;
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
    if (node->GetPrimitive() && node->GetPrimitive()->GetTypeId() == TypeSDMixer) mixNode = node;
  ASSERT_NE(mixNode, nullptr);
  window->View().SetFrames(40);
  window->Load();
  // Selecting the element in the scene document shows its settings in the panel.
  ASSERT_TRUE(m_session->Document().AddToSelection(mixNode, nullptr));
  EXPECT_EQ(window->View().Frames(), 5) << "the panel did not follow the selected element";

  // The main frame's Save, with the panel's window active, is the panel's Save.
  frame->mdiArea()->setActiveSubWindow(frame);
  const std::filesystem::path saved = m_messages / "mixer-settings.kst";
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, saved] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    timer->stop();
    timer->deleteLater();
    EXPECT_EQ(dialog->windowTitle(), "Save Mixer Settings To:");
    dialog->selectFile(QString::fromStdString(saved.string()));
    static_cast<QDialog*>(dialog)->accept();
  });
  timer->start();
  EXPECT_TRUE(m_shell->GetMainWindow()->Commands().Execute(CSDMixerDoc::kFileSave));
  EXPECT_TRUE(std::filesystem::exists(saved)) << "the main frame's Save did not reach the panel";

  // Closed, the panel hears no more.
  frame->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CTimelineDoc::GetMixerPanelReceiver(), 0u);
}

TEST_F(MixerWindowsProgramTest, MultiFxControlOpensAndChecksItsLanesAgainstTheChannels) {
  auto* window = OpenFromTools<MultiFxWidget>(Main(), "Multi &FX Control");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Multi FX Control");
  CMultiFxControl& control = window->Control();
  const bool haveSecond = control.ChannelOf(2) != nullptr;
  ASSERT_NE(control.ChannelOf(1), nullptr);
  std::vector<QCheckBox*> lanes;
  for (QCheckBox* box : window->findChildren<QCheckBox*>())
    if (box->text() == "FB1" || box->text() == "FB2") lanes.push_back(box);
  ASSERT_EQ(lanes.size(), 2u);
  lanes[0]->setChecked(true);
  EXPECT_TRUE(control.Lane(1).on);
  EXPECT_EQ(control.currentLane, 1);
  lanes[1]->setChecked(true);
  EXPECT_EQ(control.Lane(2).on, haveSecond);
  if (!haveSecond) {
    EXPECT_FALSE(lanes[1]->isChecked());
    ASSERT_FALSE(m_prompt.Asked().empty());
    EXPECT_EQ(m_prompt.Asked().back().text, "FB2 does not exist");
  }
  // Set-up mode shows the effect lists; the caption says how to leave it.
  QAbstractButton* setup = Button(window, "S&etup");
  ASSERT_NE(setup, nullptr);
  setup->click();
  EXPECT_TRUE(control.setupMode);
  EXPECT_EQ(setup->text(), "Exit S&etup");
  window->hide();
  EXPECT_FALSE(control.HasPlay());
}

}  // namespace
}  // namespace kesto::testing
