// The key-frame graph window on the off-screen platform: the graph's pixels come from the view's own
// context on a pbuffer, and the curves lie where the model says.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "document/tests/UndoEventFixture.h"
#include "document/ui/GraphWindow.h"
#include "scene/AnimParam.h"
#include "scene/NodeAnimation.h"

namespace kesto::undotest {
namespace {

QApplication& Application() {
  static int argc = 1;
  static char name[] = "kesto_document_ui_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

int Distance(QRgb a, COLORREF b) {
  return std::abs(qRed(a) - int(b & 0xFF)) + std::abs(qGreen(a) - int((b >> 8) & 0xFF)) +
         std::abs(qBlue(a) - int((b >> 16) & 0xFF));
}

// The pixel of the 3 x 3 block round (x, y) nearest the colour.
int NearestAround(const QImage& image, int x, int y, COLORREF colour) {
  int best = 1 << 20;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (image.valid(x + dx, y + dy)) best = std::min(best, Distance(image.pixel(x + dx, y + dy), colour));
  return best;
}

// Runs the event loop until the window presents a frame; false after five seconds without one.
bool WaitForPresent(GraphWindow& window) {
  QEventLoop loop;
  bool presented = false;
  QObject::connect(&window, &GraphWindow::presented, &loop, [&] {
    presented = true;
    loop.quit();
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  return presented;
}

class GraphWindowTest : public UndoEventTest {
protected:
  void SetUp() override {
    Application();
    UndoEventTest::SetUp();
  }
};

TEST_F(GraphWindowTest, TheGraphImageShowsTheCurveAndKeysWhereTheModelPutsThem) {
  CNode* node = Add("A");
  node->SetOutFrame(60, false, false);
  node->SetKey(YPosition, 0, -1.0, 0, true);
  node->SetKey(YPosition, 30, 1.0, 0, true);
  node->SetKey(YPosition, 60, -1.0, 0, true);
  doc->SelectNode(node, true, false, false, nullptr);
  doc->SelectGraphParam(YPosition);

  std::vector<std::string> status;
  GraphWindow::Services services;
  services.showStatus = [&status](const std::string& text) { status.push_back(text); };
  GraphWindow window(doc.get(), services, 30.0f, nullptr, GraphWindow::Surface::Pbuffer);
  window.resize(700, 400);
  window.show();
  ASSERT_FALSE(window.UsesWindowSurface());
  ASSERT_TRUE(window.View().HasContext());
  // Wait for a frame drawn at the final size.
  const QSize graph = window.GraphRect().size();
  QImage image;
  for (int i = 0; i < 20 && (image.isNull() || image.size() != graph); ++i) {
    window.View().SetDirty();
    window.Repaint();
    ASSERT_TRUE(WaitForPresent(window));
    image = window.GraphImage();
  }
  ASSERT_EQ(image.size(), graph);
  CGraphView& view = window.View();
  EXPECT_EQ(view.ClientWidth(), graph.width());
  // The slider sets the frame range; the axis labels the value range of positions.
  EXPECT_DOUBLE_EQ(view.GetValueBottom(), -2.0);
  EXPECT_DOUBLE_EQ(view.GetValueTop(), 2.0);
  EXPECT_DOUBLE_EQ(view.GetFrameLeft(), window.Frame().Slider().GetRangeMin());
  ASSERT_GE(view.GetFrameRight(), 30.0);

  // On the curve between keys: its colour; on a key: the key colour.
  double value = 0;
  ASSERT_TRUE(node->GetParamValue(YPosition, &value, 15, 0));
  const auto [cx, cy] = view.GraphToPoint(15, value);
  EXPECT_LT(NearestAround(image, int(cx), int(cy), 0xC0C0C0), 24) << cx << "," << cy;
  const auto [kx, ky] = view.GraphToPoint(30, 1.0);
  EXPECT_LT(NearestAround(image, int(kx), int(ky), CGraphView::kKeyColour), 24);
  // Far from every curve the background shows.
  const auto [bx, by] = view.GraphToPoint(37, 1.75);
  EXPECT_LT(NearestAround(image, int(bx), int(by), 0x3C3C3C), 8);
  EXPECT_EQ(window.windowTitle().toStdString(), window.Frame().GetCaption());
}

// The value range takes in every finite key and handle value of the listed tracks beyond the default
// range of positions; a key that is not a number widens nothing.
TEST_F(GraphWindowTest, TheValueRangeWidensToTheKeysOfTheListedTracks) {
  CNode* node = Add("A");
  node->SetOutFrame(60, false, false);
  node->SetKey(YPosition, 0, -3.5, 0, true);
  node->SetKey(YPosition, 30, 5.0, 0, true);
  node->SetKey(YPosition, 45, std::numeric_limits<double>::quiet_NaN(), 0, true);
  node->SetKey(XPosition, 10, 50.0, 0, true);  // not listed
  doc->SelectNode(node, true, false, false, nullptr);
  doc->SelectGraphParam(YPosition);
  GraphWindow window(doc.get(), {}, 30.0f, nullptr, GraphWindow::Surface::Pbuffer);
  window.resize(700, 400);
  window.show();
  CGraphView& view = window.View();
  view.SetDirty();
  view.UpdateProjection();
  EXPECT_DOUBLE_EQ(view.GetValueBottom(), -3.5);
  EXPECT_DOUBLE_EQ(view.GetValueTop(), 5.0);
  // Keys inside the default range leave it as it is.
  doc->SelectGraphParam(ZPosition);
  node->SetKey(ZPosition, 0, 0.5, 0, true);
  view.SetDirty();
  view.UpdateProjection();
  EXPECT_DOUBLE_EQ(view.GetValueBottom(), -2.0);
  EXPECT_DOUBLE_EQ(view.GetValueTop(), 2.0);
}

// The tooltip is made with the view and is given the view's messages first; it has no text, so nothing
// is shown. The cursors are pictures of the program's own with the hot spot in the middle.
TEST_F(GraphWindowTest, TheTooltipTakesTheViewsMessagesAndTheCursorsAreOurOwn) {
  GraphWindow window(doc.get(), {}, 30.0f, nullptr, GraphWindow::Surface::Pbuffer);
  window.resize(400, 300);
  window.show();
  const GraphTooltip& tip = window.View().Tooltip();
  ASSERT_TRUE(tip.created);
  EXPECT_TRUE(tip.text.empty());
  EXPECT_EQ(GraphTooltip::kAutomaticDelayMs, 1000);
  EXPECT_EQ(GraphTooltip::kReshowDelayMs, 1000);
  QWidget* canvas = nullptr;
  for (QWidget* child : window.findChildren<QWidget*>())
    if (child->hasMouseTracking() && child->focusPolicy() == Qt::StrongFocus) canvas = child;
  ASSERT_NE(canvas, nullptr);
  const uint32_t before = tip.relayed;
  QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), canvas->mapToGlobal(QPointF(20, 20)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &move);
  EXPECT_EQ(tip.relayed, before + 1);
  EXPECT_EQ(tip.lastMessage, 0x0200u);

  std::vector<QImage> pictures;
  for (GraphCursor kind : {GraphCursor::Key, GraphCursor::Curve, GraphCursor::Handle}) {
    const QCursor cursor = GraphCursorPicture(kind);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(16, 16));
    pictures.push_back(cursor.pixmap().toImage());
    EXPECT_EQ(pictures.back().size(), QSize(32, 32));
  }
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[1], pictures[2]);
  window.SetCursor(GraphCursor::Handle);
  EXPECT_EQ(canvas->cursor().shape(), Qt::BitmapCursor);
  window.SetCursor(GraphCursor::Arrow);
  EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace kesto::undotest
