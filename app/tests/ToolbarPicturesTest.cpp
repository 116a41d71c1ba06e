// Every button of the seven toolbars has a picture of its bitmap's image, and the bars show them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <set>

#include "app/Toolbars.h"
#include "app/tests/OffscreenApplication.h"
#include "app/ui/ToolbarPictures.h"

namespace kesto {
namespace {

int InkedPixels(const QPixmap& picture) {
  const QImage image = picture.toImage();
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0;
  return inked;
}

TEST(ToolbarPictures, EveryButtonOfEveryBarHasAPictureOfItsOwn) {
  testing::Application();
  std::vector<QPixmap> sheet;
  for (bool serverMode : {false, true})
    for (const ToolbarLayout& bar : MainToolbars(serverMode)) {
      const QSize size(bar.imageSize.cx > 0 ? bar.imageSize.cx : 16, bar.imageSize.cy > 0 ? bar.imageSize.cy : 16);
      std::set<int> images;
      for (const ToolButton& button : bar.buttons)
        if (button.style != TBSTYLE_SEP) images.insert(button.image);
      for (int image : images) {
        const QPixmap picture = ToolbarPicture(bar.bitmap, image, size);
        ASSERT_FALSE(picture.isNull()) << bar.title << " image " << image;
        EXPECT_GT(InkedPixels(picture), 10) << bar.title << " image " << image;
        if (!serverMode) sheet.push_back(picture);
      }
    }
  // The key-frame toggle's second image and the playout button's "on" image.
  EXPECT_FALSE(ToolbarPicture(237, 22, QSize(20, 16)).isNull());
  EXPECT_FALSE(ToolbarPicture(703, 1, QSize(16, 16)).isNull());
  EXPECT_TRUE(ToolbarPicture(237, 40, QSize(20, 16)).isNull());
  EXPECT_TRUE(ToolbarPicture(1, 0, QSize(20, 16)).isNull());

  // A contact sheet, enlarged, for a look at the pictures.
  if (const char* folder = std::getenv("KESTO_TOOLBAR_SHEET")) {
    QImage out(int(sheet.size()) * 44, 36, QImage::Format_ARGB32);
    out.fill(QColor(212, 208, 200));
    QPainter painter(&out);
    for (size_t i = 0; i < sheet.size(); ++i) painter.drawPixmap(QRect(int(i) * 44 + 2, 2, 40, 32), sheet[i]);
    painter.end();
    out.save(QString(folder) + "/toolbars.png");
  }
}

}  // namespace
}  // namespace kesto
