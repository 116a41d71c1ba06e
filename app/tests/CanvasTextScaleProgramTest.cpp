// Text windows on a canvas that shows the picture smaller than its raster (an HD picture in a canvas
// window of half its size): the window's text, its edit frame and its caret shrink with the picture,
// so the window covers the same part of the canvas as of the output's frame.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QRadioButton>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "playout/FrameBuffer.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr UINT kSendSceneToOutput = 40053;

class CanvasTextScaleProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto-text-scale");
    ASSERT_NO_FATAL_FAILURE(ChooseRasterPreset("&HDTV 1080i", 1920));
  }
  CanvasWidget* Widget() { return Window()->CanvasWindow(); }
  QImage Shown() { return Widget()->grab().toImage(); }
  void Click(QPoint at) {
    QTest::mouseClick(Widget(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
  }
};

// The white ink's box in a picture given pixel by pixel.
struct InkBox2 {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  void Add(int x, int y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};
bool IsWhiteInk(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
InkBox2 InkIn(const QImage& image, RECT box) {
  InkBox2 ink;
  for (int y = std::max<int>(0, box.top); y < std::min<int>(image.height(), box.bottom); ++y)
    for (int x = std::max<int>(0, box.left); x < std::min<int>(image.width(), box.right); ++x)
      if (IsWhiteInk(image.pixelColor(x, y))) ink.Add(x, y);
  return ink;
}
InkBox2 InkOf(const OutputFrame& frame) {
  InkBox2 ink;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t p = frame.PixelFromTop(x, y);
      if ((p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) > 200) ink.Add(x, y);
    }
  return ink;
}

// Inserted from the canvas and typed into, the window covers the same part of the canvas as it does of
// the picture on air; its frame, text and caret are drawn at the canvas's scale.
TEST_F(CanvasTextScaleProgramTest, TheWindowItsTextAndItsCaretScaleWithThePicture) {
  FocusCanvas();
  ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdInsertText, CN_COMMAND, nullptr));
  CWindow2D* window = m_session->Canvas()->GetCurrentTextWindow();
  ASSERT_NE(window, nullptr);
  QTest::keyClicks(Widget(), "KESTO");
  ASSERT_EQ(window->Engine().DLObject().GetWideText(), u"KESTO");
  const QImage shown = Shown();
  const double scaleX = double(shown.width()) / 1920, scaleY = double(shown.height()) / 1080;
  ASSERT_LT(scaleX, 0.8) << "the canvas shows the picture at its own size: nothing to scale";

  // The frame is the window's raster size at the canvas's scale, inside the canvas.
  const RECT frame = window->m_rcFrame;
  EXPECT_NEAR(frame.right - frame.left, window->m_nWidth * scaleX, 3);
  EXPECT_NEAR(frame.bottom - frame.top, window->m_nHeight * scaleY, 3);
  EXPECT_LE(frame.right, shown.width());
  // The word stands in the frame's left half (the canvas's safe-title lines may cross its right end).
  const RECT inside{frame.left + 2, frame.top + 1, frame.left + (frame.right - frame.left) / 2, frame.bottom - 1};
  const InkBox2 canvasInk = InkIn(shown, inside);
  ASSERT_FALSE(canvasInk.Empty()) << "no text in the frame";

  // The caret after the word is as tall as the word's row on the canvas, not as on air.
  Click(QPoint(canvasInk.right + 20, (canvasInk.top + canvasInk.bottom) / 2));
  ASSERT_TRUE(window->Engine().m_bEdited);
  const QImage edited = Shown();
  const InkBox2 caret = InkIn(edited, RECT{canvasInk.right + 1, frame.top + 1, canvasInk.right + 10, frame.bottom - 1});
  ASSERT_FALSE(caret.Empty()) << "no caret after the word";
  EXPECT_GE(caret.Height(), canvasInk.Height());
  EXPECT_LE(caret.Height(), 3 * canvasInk.Height()) << "the caret is drawn at the output's size";
  if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES")) edited.save(QString(keep) + "/hd-text-on-canvas.png");

  // On air the same text, in the output's pixels.
  const int64_t taken = Output().FrameCount();
  QAction* send = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(send, nullptr);
  send->trigger();
  const OutputFrame onAir = WaitForFrame(taken, [](const OutputFrame& f) { return !InkOf(f).Empty(); });
  const InkBox2 airInk = InkOf(onAir);
  ASSERT_FALSE(airInk.Empty()) << "no text on air";
  EXPECT_NEAR(canvasInk.Width() / scaleX, airInk.Width(), airInk.Width() * 0.25)
      << "the text on the canvas is not the picture's at the canvas's scale";
  EXPECT_NEAR(canvasInk.Height() / scaleY, airInk.Height(), airInk.Height() * 0.3);
}

}  // namespace
}  // namespace kesto
