// The colour button painted on the off-screen platform: its face in the normal, hot and disabled
// states, the caption offset of a pressed button and its caption font.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>

#include <cstdlib>

#include "widgets/ColorButton.h"

namespace kesto {
namespace {

QApplication& ButtonApplication() {
  static int argc = 1;
  static char name[] = "kesto_widgets_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

// The colour of the face just inside the frame, away from the caption.
QColor FaceColour(CColorButton& button) {
  const QImage image = button.grab().toImage();
  return image.pixelColor(5, 5);
}

TEST(ColorButton, TheFaceShowsTheNormalHotAndDisabledColours) {
  ButtonApplication();
  CColorButton button("Take");
  button.resize(80, 30);
  constexpr COLORREF red = 0x0000FF, yellow = 0x00FFFF, grey = 0x646464;
  // Until SetColors the face brush is white.
  EXPECT_EQ(FaceColour(button), QColor(Qt::white));
  button.SetColors(0x000000, red, 0xFFFFFF, yellow);
  button.SetDisabledColors(0xC8C8C8, grey);
  struct Case {
    const char* what;
    bool hot;
    bool enabled;
    QColor face;
  };
  for (const Case& c : {Case{"normal", false, true, QColor(255, 0, 0)}, Case{"hot", true, true, QColor(255, 255, 0)},
                        Case{"disabled while still hot", true, false, QColor(100, 100, 100)},
                        Case{"disabled", false, false, QColor(100, 100, 100)}}) {
    SCOPED_TRACE(c.what);
    button.setEnabled(true);
    if (c.hot) {
      QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
      QApplication::sendEvent(&button, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(&button, &leave);
    }
    button.setEnabled(c.enabled);
    EXPECT_EQ(button.IsHot(), c.hot);
    EXPECT_EQ(FaceColour(button), c.face);
  }
  EXPECT_EQ(button.GetHotBrush(), yellow);
}

TEST(ColorButton, APressedButtonMovesItsCaptionUnlessItHasAPressedFrame) {
  ButtonApplication();
  CColorButton button("Go");
  button.resize(60, 24);
  const QRect normal = button.CaptionRect();
  button.SetForcedPressed(true);
  EXPECT_EQ(button.CaptionRect(), normal.translated(1, 1));
  button.SetPressedFrameWidth(3);
  EXPECT_EQ(button.CaptionRect(), normal.adjusted(3, 3, -3, -3));
  // A pressed button with a frame width is a black rectangle around its face.
  button.SetColors(0, 0x00FF00, 0, 0x00FF00);
  const QImage image = button.grab().toImage();
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(6, 6), QColor(0, 255, 0));
}

TEST(ColorButton, TheCaptionFontDefaultsToArial) {
  ButtonApplication();
  CColorButton button("Take");
  button.SetFont(14);
  EXPECT_EQ(button.GetCaptionFont().family(), "Arial");
  EXPECT_EQ(button.GetCaptionFont().pixelSize(), 14);
  button.SetFont(12, "Liberation Serif");
  EXPECT_EQ(button.GetCaptionFont().family(), "Liberation Serif");
}

}  // namespace
}  // namespace kesto
