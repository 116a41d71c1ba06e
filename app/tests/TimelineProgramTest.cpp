// The timeline window in the running program: opened from the Window menu, three animated nodes give
// three rows, it follows and sets the current frame, loop mode reaches it, and it closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolButton>

#include <string>
#include <vector>

#include "app/KestoApp.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/ProgramSceneTrees.h"
#include "app/ui/ProgramTimeline.h"
#include "document/ui/SceneTreeWindows.h"
#include "document/ui/TimelineWindow.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

class TimelineProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-timeline"); }
  void TearDown() override {
    CloseTimelineWindow();
    RunningProgramTest::TearDown();
  }
  CNode* AddAnimated(const std::string& name, int32_t out) {
    CSceneGraph* graph = Document().GetSceneGraph();
    auto* node = new CNode(new CPrimitive(), graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, true);
    node->SetOutFrame(out, false, false);
    node->SetKey(XPosition, 10, 1.0, -1, true);
    node->SetKey(XPosition, out - 1, 2.0, -1, true);
    return node;
  }
  // The rows of the three nodes, top to bottom (the scene's own camera and lights have rows too).
  static std::vector<std::string> OurRows(TimelineWindow* window) {
    std::vector<std::string> names;
    for (const auto& row : window->View().Rows()) {
      const std::string& name = row.box->GetText();
      if (name == "One" || name == "Two" || name == "Three") names.push_back(name);
    }
    return names;
  }
  QAction* WindowMenuAction(const QString& text) {
    for (QAction* menu : m_shell->GetMainWindow()->menuBar()->actions())
      if (menu->text() == "&Window" && menu->menu())
        for (QAction* action : menu->menu()->actions())
          if (action->text() == text) return action;
    return nullptr;
  }
};

TEST_F(TimelineProgram, OpensFromTheWindowMenuFollowsAndSetsTheFrameAndCloses) {
  AddAnimated("One", 60);
  AddAnimated("Two", 80);
  AddAnimated("Three", 90);
  QAction* open = WindowMenuAction("Time&line");
  ASSERT_NE(open, nullptr);
  open->trigger();
  TimelineWindow* window = GetTimelineWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(OurRows(window), (std::vector<std::string>{"Three", "Two", "One"}));
  ASSERT_FALSE(window->Frame().Bar().Tabs().empty());

  // The time display's frame change reaches the window.
  CKestoApp* app = GetKestoApp();
  ASSERT_NE(app, nullptr);
  app->UpdateTimeDisplay(0, 45, false, false);
  EXPECT_EQ(window->Frame().Ruler().GetPos(), 45);
  EXPECT_EQ(window->Frame().GetLineX(), window->Frame().FrameToX(45));

  // The window sets the application's frame: the scroll arrow's step.
  window->Frame().Bar().SetPosition(45);
  window->Frame().Bar().OnScroll(CTimelineBar::Scroll::LineRight, false);
  EXPECT_EQ(app->GetCurrentFrame(), 46);

  // Loop mode sends the channel's frame to the window.
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  app->UpdateTimeDisplay(0, 12, false, false);
  channel->SetLoopMode(true, false);
  QApplication::processEvents();
  EXPECT_EQ(window->Frame().Ruler().GetPos(), int32_t(channel->GetCurrentFrame()));
  channel->SetLoopMode(false, false);

  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(GetTimelineWindow(), nullptr);
  // Opening again makes a fresh window.
  open->trigger();
  ASSERT_NE(GetTimelineWindow(), nullptr);
  EXPECT_EQ(OurRows(GetTimelineWindow()).size(), 3u);
}

// The frame the operator sets on the timeline's ruler reaches the canvas and its channel, whether the
// mark is dragged (the canvas alone takes the frame) or clicked (every time window takes it).
TEST_F(TimelineProgram, AFrameSetOnTheRulerMovesTheCanvasAndItsChannel) {
  AddAnimated("One", 200);
  QAction* open = WindowMenuAction("Time&line");
  ASSERT_NE(open, nullptr);
  open->trigger();
  TimelineWindow* window = GetTimelineWindow();
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  QWidget* ruler = nullptr;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (child->maximumHeight() == 36 && child->minimumHeight() == 36 && child->focusPolicy() == Qt::StrongFocus) ruler = child;
  ASSERT_NE(ruler, nullptr);
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  CKestoApp* app = GetKestoApp();
  const CTimeSlider& slider = window->Frame().Ruler();
  // The window took the channels' frame rate when it joined the time display.
  ASSERT_TRUE(m_frame->Messages().channelManager);
  EXPECT_FLOAT_EQ(slider.GetFrameRate(), m_frame->Messages().channelManager()->GetFrameRate());
  auto mouse = [&](QEvent::Type type, int32_t frame, Qt::MouseButtons buttons) {
    const QPointF at(slider.FrameToX(frame) - ruler->x(), 20);
    QMouseEvent event(type, at, ruler->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(ruler, &event);
  };
  struct Case {
    const char* how;
    int32_t press, move;  // move < 0: a click
  };
  for (const Case& c : {Case{"dragged", 5, 40}, Case{"clicked", 70, -1}}) {
    SCOPED_TRACE(c.how);
    mouse(QEvent::MouseButtonPress, c.press, Qt::LeftButton);
    if (c.move >= 0) mouse(QEvent::MouseMove, c.move, Qt::LeftButton);
    const int32_t shown = app->GetCurrentFrame();
    EXPECT_NEAR(shown, c.move >= 0 ? c.move : c.press, 1) << "the ruler set no frame";
    EXPECT_EQ(channel->GetCurrentFrame(), shown);
    EXPECT_EQ(Document().GetCurrentFrame(), shown);
    mouse(QEvent::MouseButtonRelease, c.move >= 0 ? c.move : c.press, Qt::NoButton);
    EXPECT_EQ(channel->GetCurrentFrame(), app->GetCurrentFrame());
  }
  // The arrow beside the ruler steps on from the frame the click set.
  const int32_t clicked = app->GetCurrentFrame();
  for (QToolButton* arrow : window->findChildren<QToolButton*>())
    if (arrow->arrowType() == Qt::RightArrow) arrow->click();
  EXPECT_EQ(app->GetCurrentFrame(), clicked + 1);
  EXPECT_EQ(channel->GetCurrentFrame(), clicked + 1);
}

TEST_F(TimelineProgram, TheSceneGraphWindowFollowsTheTimelineToItsLeft) {
  AddAnimated("One", 60);
  QAction* timeline = WindowMenuAction("Time&line");
  QAction* sceneGraph = WindowMenuAction("Scene &Graph");
  ASSERT_NE(timeline, nullptr);
  ASSERT_NE(sceneGraph, nullptr);
  timeline->trigger();
  sceneGraph->trigger();
  QApplication::processEvents();
  TimelineWindow* window = GetTimelineWindow();
  SceneGraphWindow* graph = GetSceneGraphWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(graph, nullptr);
  const int graphWidth = graph->frameGeometry().width();

  // Moved and then sized by the operator: the graph keeps its width, ends where the timeline begins
  // and takes its top and height.
  for (const QRect& place : {QRect(400, 300, 500, 200), QRect(420, 280, 560, 260)}) {
    window->setGeometry(place);
    QApplication::processEvents();
    const QRect followed = window->frameGeometry();
    EXPECT_EQ(graph->frameGeometry().right() + 1, followed.left());
    EXPECT_EQ(graph->frameGeometry().top(), followed.top());
    EXPECT_EQ(graph->frameGeometry().height(), followed.height());
    EXPECT_EQ(graph->frameGeometry().width(), graphWidth);
  }

  // A minimised graph stays where it is.
  graph->showMinimized();
  QApplication::processEvents();
  const QRect before = graph->geometry();
  window->move(100, 100);
  QApplication::processEvents();
  EXPECT_EQ(graph->geometry(), before);
}

}  // namespace
}  // namespace kesto::testing
