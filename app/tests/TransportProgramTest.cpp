// The transport bar of the running program's canvas frame: its time code follows the frames the current
// channel's transport announces, and its buttons move the application's time; a cleared channel shows
// "<Cleared>" as its output status.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <string>

#include "app/tests/RunningProgram.h"
#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "platform/testing/WaitUntil.h"
#include "playout/ChannelHooks.h"
#include "playout/TransportCtrl.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "widgets/TimeCode.h"

namespace kesto {
namespace {

class TransportProgramTest : public testing::RunningProgramTest {
protected:
  void Open() {
    StartProgram("kesto_transport_bar");
    ChildFrameWidget* frame = m_shell->GetMainWindow()->CanvasFrame();
    ASSERT_NE(frame, nullptr);
    auto* model = dynamic_cast<CChildFrame*>(m_session->Canvas()->GetParentFrame());
    ASSERT_NE(model, nullptr);
    m_bar = model->GetTransportBar();
    m_toolbar = frame->BarWidget(CTransportCtrl::kBarId);
    ASSERT_TRUE(m_bar && m_toolbar);
    m_code = m_toolbar->findChild<CTimeCode*>(QStringLiteral("TimeCode"));
    ASSERT_NE(m_code, nullptr);
  }
  // Waits, handling the program's messages, until the bar and its time code show the frame.
  bool Shows(int32_t frame) {
    return testing::WaitUntil([&] {
      QCoreApplication::processEvents();
      return m_bar->GetTime() == frame && m_code->Frames() == frame;
    });
  }
  void Press(UINT command) {
    for (QAction* action : m_toolbar->actions()) {
      if (!action->isSeparator() && action->data().toUInt() == command) {
        action->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no button " << command;
  }

  CTransportCtrl* m_bar = nullptr;
  QToolBar* m_toolbar = nullptr;
  CTimeCode* m_code = nullptr;
};

TEST_F(TransportProgramTest, TheTimeCodeFollowsTheCurrentChannelAndTheButtonsMoveTheTime) {
  Open();
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(channel->IsCurrentChannel());
  IChannelTransport* transport = channel->GetTransport();
  ASSERT_NE(transport, nullptr) << "the program gives every channel a transport";

  // The transport runs and consumes a go-to: the bar hears of the new frame.
  ASSERT_TRUE(channel->TransportStart(0));
  transport->QueueGoTo(transport->GetFrameTarget(), 40);
  EXPECT_TRUE(channel->TransportStep());
  EXPECT_TRUE(channel->TransportStop());
  ASSERT_TRUE(Shows(40));

  Press(CChildFrame::kCmdNextFrame);
  ASSERT_TRUE(Shows(41));
  EXPECT_EQ(m_app->GetCurrentFrame(), 41);
  const int32_t second = int32_t(std::lround(m_bar->GetFrameRate()));
  Press(CChildFrame::kCmdFastForward);
  ASSERT_TRUE(Shows(41 + second));
  EXPECT_EQ(m_app->GetCurrentFrame(), 41 + second);
  Press(CChildFrame::kCmdPreviousFrame);
  ASSERT_TRUE(Shows(40 + second));

  // Go to end answers the canvas scene's last out-frame.
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* node = new CNode(nullptr, graph, true);
  node->SetName("Span");
  graph->AddNode(node, nullptr, -1, false);
  node->SetOutFrame(node->GetInFrame() + 89, false, true);
  const int32_t last = graph->GetLastOutFrame();
  ASSERT_GT(last, 0);
  Press(CChildFrame::kCmdGoToEnd);
  ASSERT_TRUE(Shows(last));
  EXPECT_EQ(m_app->GetCurrentFrame(), last);
  Press(CChildFrame::kCmdGoToBeginning);
  ASSERT_TRUE(Shows(0));
  Press(CChildFrame::kCmdFastReverse);  // not below frame 0
  ASSERT_TRUE(Shows(0));

  // A frame typed into the time code moves the application's time.
  emit m_code->frameEntered(55);
  EXPECT_EQ(m_app->GetCurrentFrame(), 55);
}

TEST_F(TransportProgramTest, AClearedChannelReportsClearedAsItsOutputStatus) {
  Open();
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  const int32_t number = channel->GetNumber();
  const std::string preview = m_frame->GetChannelStatus(number, false);
  EXPECT_EQ(m_frame->GetChannelStatus(number, true), "");
  EXPECT_EQ(SendToFrame(msg::kClearChannelOutput, WPARAM(number), 0), 0);  // no clear flag: nothing
  EXPECT_EQ(m_frame->GetChannelStatus(number, true), "");
  EXPECT_EQ(SendToFrame(msg::kClearChannelOutput, WPARAM(number), 1), 0);
  EXPECT_TRUE(channel->IsOutputCleared());
  EXPECT_EQ(m_frame->GetChannelStatus(number, true), "<Cleared>");
  EXPECT_EQ(m_frame->GetChannelStatus(number, false), preview);  // the preview column is left alone
}

// Counts the paints of a widget, noting whether its button was already down at each one.
class PaintWatch : public QObject {
public:
  int paints = 0;
  bool downAtPaint = false;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      if (auto* button = qobject_cast<QToolButton*>(watched)) downAtPaint = button->isDown();
    }
    return false;
  }
};

// A left press on the view-angle bar: the button takes the press first, then the bar and its buttons
// are drawn again before the press returns.
TEST_F(TransportProgramTest, APressOnTheViewAngleBarRedrawsTheBarAtOnce) {
  Open();
  ChildFrameWidget* frame = m_shell->GetMainWindow()->CanvasFrame();
  QToolBar* bar = frame->BarWidget(CViewAngleCtrl::kBarId);
  ASSERT_NE(bar, nullptr);
  // The bar as the operator sees it: shown, on a frame wide enough for all its buttons.
  bar->show();
  m_shell->GetMainWindow()->resize(1600, 1200);
  frame->resize(1400, 1000);
  QCoreApplication::processEvents();
  QToolButton* pressed = nullptr;
  QToolButton* other = nullptr;
  for (QToolButton* button : bar->findChildren<QToolButton*>()) {
    if (button->isHidden() || !button->isEnabled() || button->defaultAction() == nullptr) continue;
    if (!pressed) pressed = button;
    else if (!other) other = button;
  }
  ASSERT_TRUE(pressed && other) << "the view-angle bar shows fewer than two enabled buttons";
  QCoreApplication::processEvents();
  PaintWatch barPaints, pressedPaints, otherPaints;
  bar->installEventFilter(&barPaints);
  pressed->installEventFilter(&pressedPaints);
  other->installEventFilter(&otherPaints);
  const QPointF at = QRectF(pressed->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, pressed->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(pressed, &press);
  EXPECT_GT(barPaints.paints, 0) << "the bar was not drawn again at the press";
  EXPECT_GT(otherPaints.paints, 0) << "the bar's other buttons were not drawn again";
  EXPECT_GT(pressedPaints.paints, 0);
  EXPECT_TRUE(pressedPaints.downAtPaint) << "the redraw came before the button took the press";
  QMouseEvent release(QEvent::MouseButtonRelease, at, pressed->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(pressed, &release);
  pressed->removeEventFilter(&pressedPaints);
  other->removeEventFilter(&otherPaints);
  bar->removeEventFilter(&barPaints);
}

}  // namespace
}  // namespace kesto
