// A text window inserted from the canvas's Tools menu shows its edit frame on the canvas: the blue
// frame around the window and the title bar above it with the node's name, painted over the canvas's
// picture, the caret of an edited window in its text, and handles that resize the window. The frame is
// the canvas's alone: the frames switch hides it and the output never shows it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "platform/MainFrameMessages.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int kFrameWaitMs = 30000;

bool IsFrameBlue(QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }
bool IsWhite(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }

// The pixels of `image` inside `box` (cut to the image) for which `test` holds, and how many were looked at.
struct Count {
  int hits = 0;
  int seen = 0;
};
Count CountIn(const QImage& image, RECT box, const std::function<bool(QColor)>& test) {
  Count count;
  for (int y = std::max<int>(0, box.top); y < std::min<int>(image.height(), box.bottom); ++y)
    for (int x = std::max<int>(0, box.left); x < std::min<int>(image.width(), box.right); ++x) {
      ++count.seen;
      if (test(image.pixelColor(x, y))) ++count.hits;
    }
  return count;
}

class CanvasTextFramesProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto_canvas_frames");
    ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdInsertText, CN_COMMAND, nullptr));
    m_window = m_session->Canvas()->GetCurrentTextWindow();
    ASSERT_NE(m_window, nullptr) << "no window selected after the insert";
    ASSERT_NE(m_window->GetNode(), nullptr);
    Type("Kesto");
  }
  void TearDown() override {
    CMfcglView::Set2DFramesShown(true);  // the switch is the process's
    RunningProgramTest::TearDown();
  }

  CanvasWidget* Widget() { return m_shell->GetMainWindow()->CanvasWindow(); }
  void Type(const QString& text) {
    for (QChar c : text) {
      const int key = int(c.toUpper().unicode());
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(Widget(), &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(Widget(), &release);
    }
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, Widget()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(Widget(), &event);
  }
  void Click(QPoint at) {
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }
  // What the canvas shows: its picture with the labels painted over it. The window's frame rectangle is
  // where this drawing put it.
  QImage Shown() { return Widget()->grab().toImage(); }

  // The upper part of the frame's left edge, under the title bar and clear of the canvas's axes: the two
  // pixels the line between them may fall on.
  RECT LeftEdge() const {
    const RECT& f = m_window->m_rcFrame;
    return RECT{f.left - 1, f.top + 1, f.left + 1, std::min<int>(f.bottom, f.top + 100)};
  }
  // The title bar's fill, inside its outline.
  RECT TitleFill() const {
    const RECT& t = m_window->m_rcTitleBar;
    return RECT{t.left + 1, t.top + 1, t.right - 1, t.bottom - 1};
  }

  CWindow2D* m_window = nullptr;
};

TEST_F(CanvasTextFramesProgramTest, TheWindowShowsItsFrameAndTitleBarAroundItsText) {
  const QImage shown = Shown();
  ASSERT_FALSE(shown.isNull());
  const RECT frame = m_window->m_rcFrame;
  ASSERT_GT(frame.right, frame.left);
  // The frame is where the window is drawn: its text lies inside it, on the canvas.
  ASSERT_GE(frame.left, 0);
  ASSERT_GE(frame.top, 0);
  ASSERT_LT(frame.left, shown.width());
  ASSERT_LT(frame.top, shown.height());
  EXPECT_GT(CountIn(shown, frame, IsWhite).hits, 50) << "the typed text is not inside the frame";

  const Count edge = CountIn(shown, LeftEdge(), IsFrameBlue);
  ASSERT_GT(edge.seen, 20);
  EXPECT_GT(edge.hits, edge.seen / 2 * 9 / 10) << "the frame's left edge is not blue";
  const Count fill = CountIn(shown, TitleFill(), [](QColor c) { return c.red() + c.green() + c.blue() > 150; });
  ASSERT_GT(fill.seen, 100);
  EXPECT_GT(fill.hits, fill.seen * 9 / 10) << "the title bar is not filled";
  // The title bar sits on the frame's top edge, above the text.
  EXPECT_EQ(m_window->m_rcTitleBar.bottom, frame.top);
  EXPECT_EQ(m_window->m_rcTitleBar.left, frame.left);
}

// A click in the text edits the window: the title bar takes the edited colour and the caret shows
// where the click put it, in the text as the canvas shows it: a click right of the typed word puts it
// at the word's end.
TEST_F(CanvasTextFramesProgramTest, AClickInTheTextShowsTheCaretThere) {
  const QImage before = Shown();
  const RECT frame = m_window->m_rcFrame;
  // The typed word's ink on the canvas, in the frame's left half (the canvas's safe-title lines may cross
  // its right end).
  int inkRight = -1, inkTop = INT32_MAX, inkBottom = -1;
  const int half = int(frame.left + (frame.right - frame.left) / 2);
  for (int y = std::max<int>(0, frame.top + 1); y < std::min<int>(before.height(), frame.bottom); ++y)
    for (int x = std::max<int>(0, frame.left + 2); x < std::min<int>(before.width(), half); ++x)
      if (IsWhite(before.pixelColor(x, y))) {
        inkRight = std::max(inkRight, x);
        inkTop = std::min(inkTop, y);
        inkBottom = std::max(inkBottom, y);
      }
  ASSERT_GT(inkRight, 0) << "no text on the canvas";
  const QPoint at(inkRight + 20, (inkTop + inkBottom) / 2);
  const RECT band{inkRight - 1, inkTop, inkRight + 8, inkBottom + 1};
  Click(at);
  ASSERT_TRUE(m_window->Engine().m_bEdited);
  const QImage after = Shown();
  if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES")) {
    before.save(QString(keep) + "/caret-before.png");
    after.save(QString(keep) + "/caret-after.png");
  }
  const Count edited = CountIn(after, TitleFill(), [](QColor c) { return c.blue() > 150 && c.red() < 80; });
  EXPECT_GT(edited.hits, edited.seen * 9 / 10) << "the title bar does not say the window is edited";
  EXPECT_GT(CountIn(after, band, IsWhite).hits, CountIn(before, band, IsWhite).hits + (inkBottom - inkTop) / 2)
      << "no caret where the text was clicked";
}

// The frame's left edge dragged to the right narrows the window and moves its node by as much: the text
// and its right edge stay where they were on the canvas.
TEST_F(CanvasTextFramesProgramTest, DraggingTheFramesLeftEdgeMovesTheNodeAndNarrowsTheWindow) {
  Shown();
  const RECT before = m_window->m_rcFrame;
  const int width = m_window->m_nWidth;
  CNode* node = m_window->GetNode();
  const double x = node->GetFrameValues(node->GetInFrame(), 0, false)[XPosition];
  Click(QPoint(int(before.left) + 30, int(before.top) + 25));  // edits the window: its handles answer
  Shown();
  const QPoint edge(int(before.left) + 1, int(before.top) + 120);
  Mouse(QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, edge + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, edge + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, edge + QPoint(20, 0), Qt::LeftButton, Qt::NoButton);
  Shown();
  // 20 canvas pixels are 20 over the factor of the window's own.
  EXPECT_NEAR(m_window->m_nWidth, width - 20 / m_window->m_PixelFactor[0], 1);
  EXPECT_GT(node->GetFrameValues(node->GetInFrame(), 0, false)[XPosition], x) << "the node was not moved";
  const RECT after = m_window->m_rcFrame;
  EXPECT_NEAR(after.left, before.left + 20, 1);
  EXPECT_NEAR(after.right, before.right, 1);
  EXPECT_NEAR(after.top, before.top, 1);
}

TEST_F(CanvasTextFramesProgramTest, TheTitleBarCarriesTheNodesName) {
  CNode* node = m_window->GetNode();
  node->SetName("");
  const QImage unnamed = Shown();
  EXPECT_EQ(CountIn(unnamed, TitleFill(), IsWhite).hits, 0) << "a label on a node without a name";

  node->SetName("Weather");
  const QImage named = Shown();
  const int ink = CountIn(named, TitleFill(), IsWhite).hits;
  EXPECT_GT(ink, 20) << "the node's name is not on the title bar";
  // The name starts at the bar's left end, within the bar.
  const RECT t = TitleFill();
  EXPECT_GT(CountIn(named, RECT{t.left, t.top, t.left + 40, t.bottom}, IsWhite).hits, 0);
  EXPECT_EQ(CountIn(named, RECT{t.left, t.top - 8, t.right, t.top - 1}, IsWhite).hits,
            CountIn(unnamed, RECT{t.left, t.top - 8, t.right, t.top - 1}, IsWhite).hits)
      << "the label spills above the title bar";

  node->SetName("Weather and Sport");
  const QImage longer = Shown();
  EXPECT_GT(CountIn(longer, TitleFill(), IsWhite).hits, ink) << "a longer name shows no more of itself";
}

TEST_F(CanvasTextFramesProgramTest, TheFramesSwitchHidesThemAndTheOutputNeverShowsThem) {
  const QImage shown = Shown();
  ASSERT_GT(CountIn(shown, LeftEdge(), IsFrameBlue).hits, 20);
  ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmd2DFrames, CN_COMMAND, nullptr));
  ASSERT_FALSE(CMfcglView::Are2DFramesShown());
  const QImage hidden = Shown();
  EXPECT_EQ(CountIn(hidden, LeftEdge(), IsFrameBlue).hits, 0) << "the frame shows with the frames switched off";
  const RECT t = TitleFill();
  EXPECT_EQ(CountIn(hidden, RECT{t.left, t.top, t.left + 100, t.bottom}, IsWhite).hits, 0)
      << "the label shows with the frames switched off";
  ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmd2DFrames, CN_COMMAND, nullptr));
  const QImage again = Shown();
  ASSERT_GT(CountIn(again, LeftEdge(), IsFrameBlue).hits, 20) << "the frame does not come back";

  const int64_t before = m_session->Output()->FrameCount();
  ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  ASSERT_TRUE(m_session->Output()->WaitForFrames(before, kFrameWaitMs)) << "no output frame after the take";
  const OutputFrame frame = m_session->Output()->LatestFrame();
  ASSERT_GT(testing::WhiteInk(frame), 0) << "the window is not on air";
  int blue = 0;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t p = frame.PixelFromTop(x, y);
      if ((p >> 24) > 128 && ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60) ++blue;
    }
  EXPECT_EQ(blue, 0) << "the edit frame went on air";
}

}  // namespace
}  // namespace kesto
