// The colour sphere: its brightness from the colours it is given, the value it gives colours at that
// brightness, and its painting as an outlined circle.
#include "widgets/ColorSphere.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>

namespace kesto {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "color_sphere_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

TEST(ColorSphereTest, ValueAndBrightnessOfColours) {
  App();
  CColorSphere sphere;
  EXPECT_EQ(sphere.State().FillType, 2);
  sphere.SetColor(RGB(128, 64, 0));
  EXPECT_DOUBLE_EQ(sphere.Brightness(), 50);
  EXPECT_EQ(sphere.PenColor(), RGB(128, 64, 0));
  // At brightness 50 every colour keeps its hue and saturation and takes value 50.
  sphere.SetBrightness(50);
  for (COLORREF colour : {RGB(255, 0, 0), RGB(20, 200, 90), RGB(255, 255, 255), RGB(0, 0, 40)}) {
    sphere.SetHueColor(colour);
    const COLORREF shown = sphere.State().Color;
    EXPECT_EQ(ColorValue(shown), 50) << colour;
    int givenHue = 0, givenSaturation = 0, gotHue = 0, gotSaturation = 0, value = 0;
    ColorToHsv(colour, givenHue, givenSaturation, value);
    ColorToHsv(shown, gotHue, gotSaturation, value);
    if (givenSaturation > 0) {
      EXPECT_NEAR(gotHue, givenHue, 2) << colour;
      EXPECT_NEAR(gotSaturation, givenSaturation, 2) << colour;
    }
    EXPECT_EQ(sphere.PenColor(), shown);
  }
  // A colour chosen through the fill button's own setter moves the brightness too.
  CFillButton& button = sphere;
  button.SetColor(RGB(0, 0, 51));
  EXPECT_DOUBLE_EQ(sphere.Brightness(), 20);
  // SetBrightness gives the current colour again at the new brightness.
  sphere.SetHueColor(RGB(255, 0, 0));
  sphere.SetBrightness(100);
  EXPECT_EQ(sphere.State().Color, RGB(255, 0, 0));
}

TEST(ColorSphereTest, PaintsAnOutlinedCircle) {
  App();
  CColorSphere sphere;
  sphere.resize(40, 40);
  sphere.SetColor(RGB(0, 0, 255));
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  sphere.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // without the window background
  EXPECT_EQ(image.pixelColor(20, 20), QColor(0, 0, 255));  // the centre: the brush
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);            // the corner stays outside the circle
  EXPECT_EQ(image.pixelColor(20, 2).blue(), 255);          // the outline in the colour
}

}  // namespace
}  // namespace kesto
