// The canvas window's Qt drop target: picture files of other programs arrive as local file URLs and are
// placed, with Ctrl swapping the element under the drop point; remote URLs and other programs' data are
// refused without touching the scene.
#include <gtest/gtest.h>

#include <Magick++.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <memory>

#include "canvas/tests/CanvasEditFixture.h"
#include "canvas/ui/CanvasDropTarget.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/TextureManager.h"

namespace kesto::canvas_testing {
namespace {

// One QApplication per process, on the platform the environment names (offscreen in the suite).
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "kesto_canvas_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
}

class CanvasDropTargetTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    EnsureApplication();
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    SetTextureManager(&pool);
    Magick::InitializeMagick(nullptr);
    folder = std::filesystem::temp_directory_path() / ("kesto-canvas-drop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    widget = std::make_unique<QWidget>();
    widget->resize(kWidth, kHeight);
    new CanvasDropTarget(widget.get(), [this] { return view.get(); }, {});
  }
  void TearDown() override {
    widget.reset();
    std::filesystem::remove_all(folder);
    CanvasEditFixture::TearDown();
    SetTextureManager(nullptr);
  }
  std::string Picture(const std::string& name) {
    std::vector<uint8_t> pixels(16 * 16 * 4, 200);
    Magick::Image image(16, 16, "RGBA", Magick::CharPixel, pixels.data());
    const std::string path = (folder / name).string();
    image.write(path);
    return path;
  }
  // A drop at the point with the keys held; whether the widget took it.
  bool DropAt(QMimeData& data, QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(widget.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(widget.get(), &drop);
    return drop.isAccepted();
  }

  CTextureManager pool;
  std::filesystem::path folder;
  std::unique_ptr<QWidget> widget;
};

TEST_F(CanvasDropTargetTest, OnlyLocalFilesAreTakenFromOtherPrograms) {
  const QPoint centre(kWidth / 2, kHeight / 2);
  QMimeData remote;
  remote.setUrls({QUrl("http://example.invalid/logo.png")});
  EXPECT_FALSE(DropAt(remote, centre));
  QMimeData text;
  text.setText(QString::fromStdString(Picture("typed.png")));
  EXPECT_FALSE(DropAt(text, centre)) << "a path as text is not a file";
  QMimeData missing;
  missing.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder / "gone.png").string()))});
  EXPECT_FALSE(DropAt(missing, centre));
  EXPECT_EQ(graph->FindNodeByName("typed"), nullptr);
  EXPECT_EQ(graph->FindNodeByName("gone"), nullptr);

  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(QString::fromStdString(Picture("station logo.png")))});
  ASSERT_TRUE(DropAt(file, centre));
  CNode* logo = graph->FindNodeByName("station logo");
  ASSERT_NE(logo, nullptr);
  CPrimitive* element = logo->GetPrimitive();

  // Ctrl over the image: its element is swapped for the dropped picture's.
  QMimeData second;
  second.setUrls({QUrl::fromLocalFile(QString::fromStdString(Picture("second.png")))});
  ASSERT_TRUE(DropAt(second, centre, Qt::ControlModifier));
  EXPECT_NE(logo->GetPrimitive(), element);
  EXPECT_EQ(logo->GetName(), "second");
}

}  // namespace
}  // namespace kesto::canvas_testing
