// A picture inserted from the canvas keeps its own pixels whatever the canvas's raster and however small
// the canvas window is: on the canvas it covers its size at the canvas's scale, with its own aspect, and on
// air it is its own size.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "elements/2DObjectPrimitive.h"
#include "playout/FrameBuffer.h"
#include "platform/PngFile.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr UINT kSendSceneToOutput = 40053;

struct Box {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  int Width() const { return Empty() ? 0 : right - left + 1; }
  int Height() const { return Empty() ? 0 : bottom - top + 1; }
  void Add(int x, int y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};
bool Orange(int r, int g, int b) { return r > 200 && g > 100 && g < 160 && b < 60; }
// On the canvas the picture's hue: green about half the red, no blue (its brightness is looked at apart).
Box OrangeIn(const QImage& image) {
  Box box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int r = c.red(), g = c.green(), b = c.blue();
      if (r > 4 && 4 * b < r && 3 * g > r && 3 * g < 2 * r) box.Add(x, y);
    }
  return box;
}
Box OrangeIn(const OutputFrame& frame) {
  Box box;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t p = frame.PixelFromTop(x, y);
      if ((p >> 24) > 128 && Orange(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF)) box.Add(x, y);
    }
  return box;
}

struct ScaleCase {
  const char* name;
  const char* preset;  // the Canvas Resolution dialog's button
  int rasterWidth, rasterHeight;
  QSize canvasFrame;
  int airWidth;  // the 320x240 picture's width on air  // the canvas frame's size in the workspace; empty: as the program opens it
};
std::ostream& operator<<(std::ostream& out, const ScaleCase& c) { return out << c.name; }

class CanvasPictureScaleProgramTest : public testing::OnAirProgramTest,
                                      public ::testing::WithParamInterface<ScaleCase> {
protected:
  CanvasWidget* Widget() { return Window()->CanvasWindow(); }

  // The next graphic file dialog picks `path`.
  static void ChooseWhenDialogOpens(const std::string& path) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      timer->stop();
      timer->deleteLater();
      dialog->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(dialog)->accept();  // public there
    });
    timer->start();
  }
  fs::path WritePicture() {
    const fs::path path = m_folder.Path() / "orange320x240.png";
    std::vector<uint8_t> rgba(320 * 240 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = 255;
      rgba[i + 1] = 128;
      rgba[i + 2] = 0;
      rgba[i + 3] = 255;
    }
    EXPECT_TRUE(WriteRgbaPng(path, rgba.data(), 320, 240));
    return path;
  }
  void Keep(const QImage& image, const std::string& name) {
    if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES"))
      image.save(QString::fromStdString((fs::path(keep) / (name + ".png")).string()));
  }
};

TEST_P(CanvasPictureScaleProgramTest, ThePictureKeepsItsPixelsOnTheCanvasAndOnAir) {
  const ScaleCase& c = GetParam();
  StartProgram("kesto-picture-scale");
  ASSERT_NO_FATAL_FAILURE(ChooseRasterPreset(c.preset, c.rasterWidth));
  if (!c.canvasFrame.isEmpty()) {
    QMdiSubWindow* frame = CanvasFrame();
    ASSERT_NE(frame, nullptr);
    frame->showNormal();
    frame->resize(c.canvasFrame);
    ASSERT_TRUE(testing::WaitUntil([&] {
      QApplication::processEvents();
      return Widget()->width() < c.canvasFrame.width();
    }));
  }
  FocusCanvas();

  ChooseWhenDialogOpens(WritePicture().string());
  QAction* graphic = MenuCommand(CMfcglView::kCmdImportGraphic);
  ASSERT_NE(graphic, nullptr);
  graphic->trigger();
  ASSERT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    CNode* node = Document().GetCurrentNode();
    return node && node->GetPrimitive() && node->GetPrimitive()->GetTypeId() == Type2DObject;
  })) << "the picture was not inserted";

  m_session->Canvas()->Invalidate();
  QApplication::processEvents();
  const QImage shown = Widget()->grab().toImage();
  Keep(shown, std::string("picture-scale-canvas-") + c.name);
  const double scaleX = double(shown.width()) / c.rasterWidth, scaleY = double(shown.height()) / c.rasterHeight;
  const Box canvas = OrangeIn(shown);
  ASSERT_FALSE(canvas.Empty()) << "no picture on the canvas";

  const int64_t taken = Output().FrameCount();
  QAction* send = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(send, nullptr);
  send->trigger();
  const OutputFrame onAir = WaitForFrame(taken, [](const OutputFrame& f) { return !OrangeIn(f).Empty(); });
  const Box air = OrangeIn(onAir);
  // Square picture pixels on a raster of narrower pixels take more of them across.
  EXPECT_EQ(air.Width(), c.airWidth);
  EXPECT_EQ(air.Height(), 240);
  // On the canvas the picture is the one on air at the canvas's scale (before, it kept the size it was
  // given while it was loaded, against whatever the canvas had drawn last: 30x39 for 83x63).
  EXPECT_NEAR(canvas.Width(), c.airWidth * scaleX, 3);
  EXPECT_NEAR(canvas.Height(), 240 * scaleY, 3);

  // Its colour is its own on both: the canvas drew a new picture lit, with no light there, at a twentyfifth
  // of it (10,5,0 for 255,128,0).
  const QColor shownColour = shown.pixelColor((canvas.left + canvas.right) / 2, (canvas.top + canvas.bottom) / 2);
  const uint32_t airPixel = onAir.PixelFromTop((air.left + air.right) / 2, (air.top + air.bottom) / 2);
  const int airColour[3] = {int(airPixel & 0xFF), int((airPixel >> 8) & 0xFF), int((airPixel >> 16) & 0xFF)};
  const int canvasColour[3] = {shownColour.red(), shownColour.green(), shownColour.blue()};
  const int own[3] = {255, 128, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(canvasColour[i], own[i], 3) << "canvas channel " << i;
    EXPECT_NEAR(airColour[i], own[i], 3) << "on-air channel " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rasters, CanvasPictureScaleProgramTest,
    ::testing::Values(ScaleCase{"HdAsOpened", "&HDTV 1080i", 1920, 1080, QSize(), 320},
                      ScaleCase{"HdSmall", "&HDTV 1080i", 1920, 1080, QSize(480, 300), 320},
                      ScaleCase{"SdAsOpened", "D1 &525", 720, 486, QSize(), 356},
                      ScaleCase{"SdSmall", "D1 &525", 720, 486, QSize(400, 300), 356}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
