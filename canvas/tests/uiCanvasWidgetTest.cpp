// The canvas's Qt windows: the canvas widget on its two drawing surfaces and the frame window with its
// bars. One QApplication per process, on the platform the environment names (offscreen in the suite).

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "canvas/ChildFrame.h"
#include "canvas/FBView.h"
#include "canvas/ui/CanvasWidget.h"
#include "canvas/MessageNumberPaint.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "canvas/ui/MessageNumberWidget.h"
#include "gl_resources/contexts/GLExtensions.h"
#include "platform/Wgl.h"
#include "platform/testing/XServer.h"
#include "playout/FrameBuffer.h"
#include "playout/tests/ChannelFakes.h"
#include "render_device/ThreadDeviceState.h"

namespace kesto {
namespace {

// The function-local static builds the application on the first call and hands back the same one
// afterwards. argc and argv are static too, because QApplication keeps referring to them for as
// long as it lives.
QApplication& Application() {
  static int argc = 1;
  static char name[] = "kesto_canvas_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Unbinds the GL context from the calling thread and then drops the render code's record of it.
// Both are per-thread, so a thread that has drawn must call this itself; one thread cannot do it
// for another.
void ReleaseContexts() {
  kesto::wglMakeCurrent(nullptr, nullptr);
  kesto::render::ForgetThreadContext();
}

// Clears the view's surface to a colour and presents it.
bool ClearAndPresent(CFBView& view, float r, float g, float b) {
  if (!view.MakeCurrent()) return false;
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The result is held back rather than returned here, so that the context is released whether or
  // not the swap worked.
  const bool swapped = view.SwapBuffers();
  glFinish();
  view.ReleaseCurrent(false);
  return swapped;
}

// Base for the canvas tests: the application exists before any widget is built, and the test
// thread ends each test with no current context, even when an assertion left the test early.
class UiCanvasWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application();
    SetGLExtensionSource({});
  }
  void TearDown() override { ReleaseContexts(); }
};

// Follows a cleared colour from the view's surface to the widget's own painting, which grab() runs
// without the widget being shown.
TEST_F(UiCanvasWidgetTest, ThePbufferSurfaceShowsWhatTheViewDrew) {
  ASSERT_NE(QGuiApplication::platformName(), QLatin1String("xcb")) << "the suite runs off-screen";
  CanvasWidget widget;
  EXPECT_FALSE(widget.UsesWindowSurface());
  widget.resize(64, 48);
  CFBView view;
  ASSERT_EQ(widget.CreateView(&view), 0);
  EXPECT_EQ(view.ClientRect().right, 64);

  const struct {
    float r, g, b;
    QRgb expected;
  } colours[] = {{1, 0, 0, qRgb(255, 0, 0)}, {0, 0, 1, qRgb(0, 0, 255)}};
  // Two colours in a row show that the second grab picks up the new frame and does not repeat the
  // first. The mask drops the alpha byte, so only red, green and blue are compared. The two points
  // lie near opposite corners of the 64 by 48 picture.
  for (const auto& c : colours) {
    ASSERT_TRUE(ClearAndPresent(view, c.r, c.g, c.b));
    const QImage image = widget.grab().toImage();
    ASSERT_EQ(image.width(), 64);
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, c.expected & 0xFFFFFF);
    EXPECT_EQ(image.pixel(60, 44) & 0xFFFFFF, c.expected & 0xFFFFFF);
  }
  // The view is declared after the widget and so is destroyed before it; detaching while both are
  // alive keeps the widget from holding a view that is gone.
  widget.DetachView();
  EXPECT_EQ(view.GetWindowContext(), nullptr);
}

// The caret rectangle combines two calls: CreateCaret gives the size (2 by 14) and SetCaretPos the
// corner (20, 9). The query goes through the QWidget base, where it is public.
TEST_F(UiCanvasWidgetTest, TheInputMethodFindsTheViewsCaret) {
  CanvasWidget widget;
  widget.resize(64, 48);
  CFBView view;
  ASSERT_EQ(widget.CreateView(&view), 0);
  const QRect before = static_cast<QWidget&>(widget).inputMethodQuery(Qt::ImCursorRectangle).toRect();
  view.CreateCaret(2, 14);
  view.SetCaretPos(20, 9);
  EXPECT_EQ(static_cast<QWidget&>(widget).inputMethodQuery(Qt::ImCursorRectangle).toRect(), QRect(20, 9, 2, 14));
  EXPECT_NE(before, QRect(20, 9, 2, 14)) << "no caret until the view makes one";
  widget.DetachView();
}

TEST_F(UiCanvasWidgetTest, ResizingFollowsTheWidgetWithinThePbuffer) {
  CanvasWidget widget;
  widget.resize(40, 30);
  CFBView view;
  ASSERT_EQ(widget.CreateView(&view), 0);
  // Qt holds back the resize event of a widget that is not visible until it is shown, so the event
  // is sent by hand below. The new size is wider but lower than the first (40 by 30 to 50 by 20),
  // which tries growing and shrinking at once.
  widget.resize(50, 20);
  QResizeEvent event(QSize(50, 20), QSize(40, 30));
  QApplication::sendEvent(&widget, &event);
  ASSERT_TRUE(ClearAndPresent(view, 0, 1, 0));
  const QImage presented = widget.PresentedImage();
  EXPECT_EQ(presented.size(), QSize(50, 20));
  // Pixel (49, 19) is the last one of a 50 by 20 picture, so the clear must have reached the whole
  // new size.
  EXPECT_EQ(presented.pixel(49, 19) & 0xFFFFFF, 0x00FF00u);
  widget.DetachView();
}

// A view that counts its draws; the channel draws its scene into canvas views.
class CountingView : public CFBView {
public:
  bool IsCanvasView() const override { return true; }
  void OnDraw(void* dc) override {
    // Counts and then passes the call on, so the real drawing still happens and the tests can
    // check pixels as well as the count.
    ++draws;
    CFBView::OnDraw(dc);
  }
  int draws = 0;
};

// Runs the full path of a paint: the grab asks the widget to paint, the widget has the view draw,
// and the view renders its channel. In the 64-pixel width, x = 8 falls in the red left half and x
// = 56 in the empty right half.
TEST_F(UiCanvasWidgetTest, PaintingDrawsTheChannelOnceAndShowsIt) {
  CanvasWidget widget;
  widget.resize(64, 64);
  CountingView view;
  ASSERT_EQ(widget.CreateView(&view), 0);
  std::unique_ptr<CFrameBuffer> channel = CFrameBuffer::CreateObject();
  view.AttachChannel(channel.get());
  auto* quad = channel_testing::PutQuadScene(*channel, 0xFF0000, "quad", -1, -1, 0, 1);  // the left half red

  const QImage image = widget.grab().toImage();
  EXPECT_EQ(image.pixel(8, 32) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(56, 32) & 0xFFFFFF, 0x000000u);
  // The paint's own present asks for no further paint: the channel is not drawn over and over.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(view.draws, 1);
  // The quad records its renders, so this checks the channel itself and not only the calls to the
  // view.
  EXPECT_EQ(quad->renders.size(), 1u);
  // The channel is the last local declared and the first destroyed, so the view has to let go of
  // it before the test returns.
  view.AttachChannel(nullptr);
  widget.DetachView();
}

// A frame drawn outside the widget's thread must reach the screen from the presented picture
// alone, without another OnDraw.
TEST_F(UiCanvasWidgetTest, AFramePresentedByAnotherThreadIsPaintedWithoutRedrawing) {
  CanvasWidget widget;
  widget.resize(32, 32);
  widget.show();
  CountingView view;
  ASSERT_EQ(widget.CreateView(&view), 0);
  // Showing the widget queues paints of its own; they are handled here so that they count towards
  // the baseline and not as redraws caused by the other thread.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const int drawsBefore = view.draws;
  bool presented = false;
  std::thread drawer([&] {
    presented = ClearAndPresent(view, 1, 1, 0);
    // The current context belongs to the thread, and TearDown cleans up only the test's thread, so
    // the drawer lets go of its own before it ends.
    ReleaseContexts();
  });
  // The join makes the plain bool readable here without a lock or an atomic, and guarantees that
  // the frame is complete before events are processed.
  drawer.join();
  ASSERT_TRUE(presented);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(view.draws, drawsBefore);
  EXPECT_EQ(widget.PresentedImage().pixel(4, 4) & 0xFFFFFF, 0xFFFF00u);
  widget.DetachView();
}

// ---- the frame window ----

class FakeMainFrame : public ICanvasMainFrame {
public:
  VideoFormat GetVideoFormat() const override { return {}; }
  bool GetLockCanvas() const override { return locked; }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  bool locked = false;
  std::vector<std::string> statusTexts;
};

// Builds a frame model and its window inside an MDI area. The main frame is registered before the
// frame is created and cleared in TearDown, because the registered pointer refers to a member of
// this fixture.
class UiChildFrameTest : public UiCanvasWidgetTest {
protected:
  void SetUp() override {
    UiCanvasWidgetTest::SetUp();
    canvas::SetMainFrame(&mainFrame);
    area = std::make_unique<QMdiArea>();  // after the application exists
    area->resize(900, 700);
    window = new ChildFrameWidget(&frame);
    area->addSubWindow(window);
    FrameCreateParams params;
    frame.PreCreateWindow(params);
    ASSERT_TRUE(frame.Create(window));
    window->SetViewWidget(new QWidget);
    window->resize(400, 300);
    area->show();
    window->show();
  }
  void TearDown() override {
    // Deleted before the area: a QObject that is deleted leaves its parent's child list, so the
    // area does not delete the window a second time.
    delete window;
    area.reset();
    canvas::SetMainFrame(nullptr);
    UiCanvasWidgetTest::TearDown();
  }

  // The sub-window picks its move or size operation while the pointer hovers.
  void Hover(QPoint at) {
    QMouseEvent hover(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &hover);
  }
  // A left-button drag from `at` by (40, 30), in the window's own coordinates.
  void Drag(QPoint at) {
    Hover(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    const QPoint to = at + QPoint(40, 30);
    // Qt reports a move with no button as its cause and the held button in the button state. The
    // release below is the reverse: the left button is the cause and none is still held.
    QMouseEvent move(QEvent::MouseMove, to, window->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, window->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(window, &release);
  }

  FakeMainFrame mainFrame;
  std::unique_ptr<QMdiArea> area;
  CChildFrame frame;
  // Stays null until SetUp creates the window, so TearDown's delete does nothing if setup stopped
  // before that.
  ChildFrameWidget* window = nullptr;
};

TEST_F(UiChildFrameTest, TheBarsOfTheFrameAreShown) {
  QToolBar* transport = window->BarWidget(CTransportCtrl::kBarId);
  QToolBar* angles = window->BarWidget(CViewAngleCtrl::kBarId);
  QToolBar* effects = window->BarWidget(CReadEffectsDlg::kBarId);
  ASSERT_TRUE(transport && angles && effects && window->BarWidget(CMessageNumber::kBarId));
  // Bar 201: ten buttons, a separator, the time code over four buttons, a separator, a hidden button.
  EXPECT_EQ(transport->actions().size(), 18);
  // An assertion and not an expectation, because the lines below index into the list.
  ASSERT_EQ(angles->actions().size(), 6);
  EXPECT_FALSE(angles->actions()[0]->isEnabled());  // reset scroll starts indeterminate
  EXPECT_TRUE(angles->actions()[1]->isChecked());
  EXPECT_FALSE(angles->actions()[2]->isChecked());
  EXPECT_FALSE(effects->isVisible());
  frame.OnBarCheck(CReadEffectsDlg::kBarId);
  EXPECT_TRUE(effects->isVisibleTo(window));

  // The lambda is called directly during trigger(), so the id is already stored when the next line
  // checks it.
  unsigned routed = 0;
  QObject::connect(window, &ChildFrameWidget::commandTriggered, [&routed](unsigned id) { routed = id; });
  angles->actions()[3]->trigger();
  EXPECT_EQ(routed, 33046u);

  // The number bar draws its model's number, in the enlarged status font, or smaller when it is wide.
  auto* number = window->BarWidget(CMessageNumber::kBarId)->findChild<MessageNumberWidget*>();
  ASSERT_NE(number, nullptr);
  frame.GetMessageNumberBar()->SetNumber(7);
  window->BarsChanged();
  MessageNumberPaint paint = number->CurrentPaint();
  EXPECT_EQ(paint.text, "7");
  EXPECT_EQ(paint.fontHeight, MessageNumberWidget::StatusFontHeight() + MessageNumberPaint::kGrowth);
  frame.GetMessageNumberBar()->SetNumber(123456789);
  // BarsChanged is not called this time: CurrentPaint takes the number from the bar's model
  // whenever it is asked.
  paint = number->CurrentPaint();
  EXPECT_EQ(paint.text, "123456789");
  // Nine digits in the 28-pixel cell still fit the 150-pixel bar: the font stays (a number as wide as the
  // bar takes max(17, width / 5), MessageNumberBarTest).
  EXPECT_EQ(paint.fontHeight, MessageNumberWidget::StatusFontHeight() + MessageNumberPaint::kGrowth);
  EXPECT_GE(number->height(), paint.fontHeight) << "the bar is lower than its font";
  const QImage drawn = number->grab().toImage();
  // Searches the grabbed picture for one clearly red pixel and stops at the first. The loose
  // limits (red above 200, green and blue below 60) allow for smoothed glyph edges.
  bool red = false;
  for (int y = 0; y < drawn.height() && !red; ++y)
    for (int x = 0; x < drawn.width() && !red; ++x) {
      const QColor c = drawn.pixelColor(x, y);
      red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
    }
  EXPECT_TRUE(red);
}

// A QCloseEvent starts out accepted, so finding it not accepted shows that the window refused it.
TEST_F(UiChildFrameTest, TheFrameCannotBeClosed) {
  QCloseEvent event;
  QApplication::sendEvent(window, &event);
  EXPECT_FALSE(event.isAccepted());
  EXPECT_TRUE(window->isVisible());
}

TEST_F(UiChildFrameTest, ALockedCanvasIgnoresDragsOnItsCaptionAndBorder) {
  mainFrame.locked = true;
  const QRect client = window->widget()->geometry();
  ASSERT_GT(client.top(), 2) << "the sub-window has a caption";
  const QRect before = window->geometry();
  // The first point is halfway up the caption, the second on the left border at mid-height, so
  // both moving and sizing are tried. The check above for a top greater than 2 keeps the caption
  // point at least one pixel below the window's edge.
  const QPoint points[] = {QPoint(client.center().x(), client.top() / 2), QPoint(1, client.center().y())};
  for (const QPoint& at : points) Drag(at);
  EXPECT_EQ(window->geometry(), before);
  // One message for each drag, although a drag sends four mouse events.
  ASSERT_EQ(mainFrame.statusTexts.size(), 2u);
  EXPECT_EQ(mainFrame.statusTexts[0], "Size and Position of Canvas are Locked");

  // Unlocked, the same caption drag moves the frame.
  mainFrame.locked = false;
  Drag(QPoint(client.center().x(), client.top() / 2));
  EXPECT_NE(window->geometry().topLeft(), before.topLeft());
}

// The raster's 320 by 180 must become the canvas widget's size, although the window was set to 400
// by 300. The view reaches the window through its parent frame, which is therefore set before the
// raster is applied.
TEST_F(UiChildFrameTest, TheViewSizesItsFrameClient) {
  auto* canvasWidget = new CanvasWidget;
  window->SetViewWidget(canvasWidget);
  QApplication::processEvents();
  CFBView view;
  view.SetParentFrame(&frame);
  ASSERT_EQ(canvasWidget->CreateView(&view), 0);
  SceneRaster raster;
  raster.width = 320;
  raster.height = 180;
  view.ApplyRaster(raster, true, true);
  QApplication::processEvents();
  EXPECT_EQ(canvasWidget->size(), QSize(320, 180));
  canvasWidget->DetachView();
}

// ---- the window surface under the xcb platform ----

// Runs in a child process of its own on the test's Xvfb (a process has one Qt platform).
TEST_F(UiCanvasWidgetTest, XcbChildDrawsIntoTheNativeWindow) {
  // In an ordinary run the variable is not set and the test skips itself; WindowSurfaceUnderXcb
  // sets it for the child process.
  if (!std::getenv("KESTO_CANVAS_XCB_CHILD")) GTEST_SKIP() << "run by WindowSurfaceUnderXcb in its own process";
  ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
  ASSERT_TRUE(CanvasWidget::PlatformHasNativeWindows());
  CanvasWidget widget;
  ASSERT_TRUE(widget.UsesWindowSurface());
  widget.resize(64, 48);
  widget.show();
  // Wait (bounded by rounds, not by time) until the server has mapped the window.
  for (int round = 0; round < 200 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++round) {
    // A round handles events for about 50 ms at most and returns sooner when none are waiting, so
    // the loop ends even if the window is never exposed; the checks that follow then decide.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  CFBView view;
  ASSERT_EQ(widget.CreateView(&view), 0);
  ASSERT_TRUE(ClearAndPresent(view, 0, 0, 1));
  QApplication::sync();
  // Reads the pixels back from the X server, so the test sees what is really in the native window
  // and not what the widget would paint.
  const QImage image = widget.screen()->grabWindow(widget.winId()).toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
  widget.DetachView();
}

// The window surface is shown as drawn: the text-window labels are written into its picture.
TEST_F(UiCanvasWidgetTest, XcbChildWritesLabelsIntoThePicture) {
  if (!std::getenv("KESTO_CANVAS_XCB_CHILD")) GTEST_SKIP() << "run by WindowSurfaceUnderXcb in its own process";
  CanvasWidget widget;
  ASSERT_TRUE(widget.UsesWindowSurface());
  widget.resize(160, 60);
  widget.show();
  for (int round = 0; round < 200 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++round) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  CFBView view;
  ASSERT_EQ(widget.CreateView(&view), 0);
  ITextFramePainter* labels = widget.PictureLabelPainter();
  ASSERT_NE(labels, nullptr);
  // The label is drawn into the same frame as the clear, so the context must be current, and the
  // label must come after the clear and before the swap.
  ASSERT_TRUE(view.MakeCurrent());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // A box that runs past the window's right edge is cut there.
  const RECT box{10, 20, 200, 44};
  labels->UseCaptionFont();
  labels->DrawText(box, "Wgj Title", 0xFFFFFF);
  labels->RestoreFont();
  ASSERT_TRUE(view.SwapBuffers());
  glFinish();
  view.ReleaseCurrent(false);
  QApplication::sync();
  const QImage image = widget.screen()->grabWindow(widget.winId()).toImage();
  ASSERT_FALSE(image.isNull());
  // The background was cleared to black, so any other pixel counts as label ink. The box ends at x
  // = 200, beyond the 160-pixel window, so only its left, top and bottom edges are tested.
  int inside = 0, outside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) == 0) continue;
      (x >= box.left && y >= box.top && y < box.bottom ? inside : outside)++;
    }
  EXPECT_GT(inside, 30) << "no label in the box";
  EXPECT_EQ(outside, 0) << "the label spilled out of its box";
  // The text starts at the box's left end, upright: its ink is nearer the box's left than its right.
  int firstColumn = image.width();
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) firstColumn = std::min(firstColumn, x);
  // The first ink must lie left of x = 20. Without any ink firstColumn keeps the image width, and
  // the check fails instead of passing on an empty picture.
  EXPECT_LT(firstColumn, box.left + 10);
  widget.DetachView();
}

// The surface is named in the constructor, so the result does not depend on the platform the suite
// runs on.
TEST_F(UiCanvasWidgetTest, ThePbufferSurfaceLeavesTheLabelsToItsPainter) {
  CanvasWidget widget(nullptr, CanvasWidget::Surface::Pbuffer);
  EXPECT_EQ(widget.PictureLabelPainter(), nullptr);
}

// Starts a private X server and runs this same program on it. The filter matches both XcbChild
// tests but not this one, which belongs to another suite, so the child does not start further
// children. Without a usable Xvfb the test is skipped, not failed.
TEST(UiCanvasWidgetXcbTest, WindowSurfaceUnderXcb) {
  const std::string program = kesto::testing::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed; the window-surface test needs an X server";
  kesto::testing::XServer server;
  std::string error;
  if (!server.Start(program, &error)) GTEST_SKIP() << error;
  const int code = kesto::testing::RunSelfOnDisplay(server.Display(), "UiCanvasWidgetTest.XcbChild*",
                                                    {"EGL_PLATFORM=x11", "KESTO_CANVAS_XCB_CHILD=1"});
  EXPECT_EQ(code, 0) << "the child test failed; run it with KESTO_CANVAS_XCB_CHILD=1 to see why";
}

}  // namespace
}  // namespace kesto
