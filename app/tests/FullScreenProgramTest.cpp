// Full screen in the running program: the main frame's full-screen mode (32863) and back, the capture
// preparation automation asks of the application (the canvas's full-screen command with the node's
// transparency held at 0, then Undo), and F4 bringing the window in front back to its place.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "app/KestoApp.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramTimeline.h"
#include "automation/AutomationHost.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/ui/TimelineWindow.h"
#include "platform/WindowLayout.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::testing {
namespace {

// Each test starts the program through the fixture, drives it by main-window commands or by calls
// on the automation host and the application, and compares the state before and after. The mode
// test reads the Qt windows and the main frame's own flag side by side. The capture tests put a
// node into the channel's scene graph, then look at the preparation's result, the saved value and
// the undo count. The two F4 tests save the window layout first, move a window away and expect the
// saved corner back.
constexpr UINT kFullScreenModeCommand = 32863;

class FullScreenProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-full-screen"); }
  // The timeline is closed before the base class takes the program down. This runs after every
  // test, though only the last one opens the timeline.
  void TearDown() override {
    CloseTimelineWindow();
    RunningProgramTest::TearDown();
  }

  // A text window on the canvas scene, selected.
  CNode* AddTextWindow() {
    CMfcglView* view = m_session->Canvas();
    CSceneGraph* graph = Channel()->GetSceneGraph();
    // The engine window is created with the view's context current, so a failure here returns null
    // before anything is allocated; callers assert on the result.
    if (view == nullptr || graph == nullptr || !view->MakeCurrent()) return nullptr;
    window = new CWindow2D(CWindow2D::kText);
    EXPECT_TRUE(window->CreateEngineWindow(view, 200, 60));
    auto* node = new CNode(window, graph, true);
    node->SetName("Caption");
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    view->ReleaseCurrent(false);
    // The key sits at the canvas's current frame, the one TransparencyOf reads. 0.4 differs from
    // the 0 held during a capture, so holding and restoring can be told apart.
    node->SetKey(Transparency, view->GetCurrentFrame(), 0.4, ModeDefault, true);
    return node;
  }
  double TransparencyOf(CNode* node) {
    // Starts outside the expected values, so a read that leaves it untouched cannot pass for 0.0
    // or 0.4.
    double value = -1;
    EXPECT_TRUE(node->GetParamValue(Transparency, &value, m_session->Canvas()->GetCurrentFrame(), 0));
    return value;
  }

  // Null until AddTextWindow sets it; the fixture never deletes it.
  CWindow2D* window = nullptr;
};

TEST_F(FullScreenProgram, FullScreenModeTwiceGivesTheFramesTheirCaptionsBack) {
  MainWindow* main = m_shell->GetMainWindow();
  QMdiSubWindow* canvas = main->CanvasFrame();
  ASSERT_NE(canvas, nullptr);
  main->DocumentArea()->setActiveSubWindow(canvas);
  // The status bar is judged against its starting state: if shown at first, it must be hidden in
  // the mode and shown again after it.
  const bool statusShown = main->statusBar()->isVisible();

  main->Commands().Execute(kFullScreenModeCommand);
  EXPECT_TRUE(main->isFullScreen());
  EXPECT_TRUE(canvas->windowFlags().testFlag(Qt::FramelessWindowHint)) << "the child's caption goes";
  EXPECT_EQ(main->statusBar()->isVisible(), !statusShown);
  EXPECT_TRUE(m_app->GetMainFrame()->IsFullScreen());

  // The same command leaves the mode, so the second run must undo each change of the first.
  main->Commands().Execute(kFullScreenModeCommand);
  EXPECT_FALSE(main->isFullScreen());
  EXPECT_FALSE(canvas->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_FALSE(canvas->isMaximized());
  EXPECT_EQ(main->statusBar()->isVisible(), statusShown);
  EXPECT_FALSE(m_app->GetMainFrame()->IsFullScreen());
}

TEST_F(FullScreenProgram, ACapturePreparationFillsTheRasterAtNoTransparencyAndIsTakenBack) {
  CNode* node = AddTextWindow();
  ASSERT_NE(node, nullptr);
  CUndoList* undo = Document().GetUndoList();
  // Counted after the node and its key exist, so only the preparation's own step shows up as steps
  // + 1.
  const size_t steps = undo->UndoableCount();
  // A copy, because the preparation resizes the window.
  const RECT before = window->m_rcWindow;
  const SceneRaster raster = Channel()->GetSceneRaster();
  const RECT full = CMfcglView::FullScreenWindowRect(raster, window->m_nHBarShown == 1);

  double saved = -1;
  ASSERT_TRUE(GetAutomationHost().PrepareFullScreenCapture(*node, saved));
  EXPECT_EQ(Document().GetCurrentNode(), node) << "the node became the current one";
  EXPECT_TRUE(window->m_bFullRaster);
  EXPECT_EQ(window->m_nWidth, full.right);
  EXPECT_EQ(window->m_nHeight, full.bottom);
  EXPECT_NEAR(saved, 0.4, 1e-9);
  EXPECT_NEAR(TransparencyOf(node), 0.0, 1e-9);
  EXPECT_EQ(undo->UndoableCount(), steps + 1);

  // The caller hands the saved 0.4 back; the undo count then drops from steps + 1 to steps.
  GetAutomationHost().EndFullScreenCapture(*node, saved);
  EXPECT_EQ(window->m_rcWindow.right, before.right);
  EXPECT_EQ(window->m_rcWindow.bottom, before.bottom);
  EXPECT_NEAR(TransparencyOf(node), 0.4, 1e-9);
  EXPECT_EQ(undo->UndoableCount(), steps);
}

// An element of the scene that is no text window.
class PlainElement : public CPrimitive {
public:
  PlainElement() {
    // A primitive is present but is a 3D group, so the refusal has to come from its type and not
    // from an empty node.
    typeId = TypeGroup;
    kind = Kind3DObject;
  }
};

TEST_F(FullScreenProgram, ACapturePreparationRefusesAnElementThatIsNoTextWindow) {
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* node = new CNode(new PlainElement, graph, true);
  node->SetName("Plain");
  graph->AddNode(node, nullptr, -1, false);
  const size_t steps = Document().GetUndoList()->UndoableCount();
  // Still -1 after the refusal, which shows that the output argument was not written.
  double saved = -1;
  EXPECT_FALSE(GetAutomationHost().PrepareFullScreenCapture(*node, saved));
  EXPECT_EQ(Document().GetUndoList()->UndoableCount(), steps);
  EXPECT_EQ(saved, -1) << "nothing saved";
}

TEST_F(FullScreenProgram, F4BringsTheDocumentWindowInFrontBackToItsPlace) {
  MainWindow* main = m_shell->GetMainWindow();
  QMdiSubWindow* canvas = main->CanvasFrame();
  ASSERT_NE(canvas, nullptr);
  // Saved before the move; saving afterwards would record the shifted corner as the window's
  // place.
  main->SaveWindowLayout();
  const QPoint saved = canvas->geometry().topLeft();
  canvas->move(saved + QPoint(30, 40));
  main->DocumentArea()->setActiveSubWindow(canvas);
  // F4 acts on the window in front, so no other top-level window may be active; null is accepted
  // as well.
  ASSERT_TRUE(QApplication::activeWindow() == nullptr || QApplication::activeWindow() == main);

  main->Commands().Execute(kShowCurrentPaneCommand);
  EXPECT_EQ(canvas->geometry().topLeft(), saved);
  EXPECT_EQ(main->DocumentArea()->activeSubWindow(), canvas);
}

TEST_F(FullScreenProgram, F4BringsAWindowOfItsOwnInFrontBackToItsPlace) {
  MainWindow* main = m_shell->GetMainWindow();
  main->Commands().Execute(kTimeLineCommand);
  QWidget* timeline = GetTimelineWindow();
  ASSERT_NE(timeline, nullptr);
  // A known geometry goes into the layout, so the expected corner is (120, 140) and not (300,
  // 320).
  timeline->setGeometry(QRect(120, 140, 500, 200));
  main->SaveWindowLayout();
  timeline->move(300, 320);
  timeline->activateWindow();
  // Activation arrives through the event loop; the timeline has to be the active window before the
  // call below.
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), timeline);

  EXPECT_TRUE(m_app->ShowCurrentPane());
  EXPECT_EQ(timeline->geometry().topLeft(), QPoint(120, 140));
  EXPECT_TRUE(timeline->isVisible());
}

}  // namespace
}  // namespace kesto::testing
