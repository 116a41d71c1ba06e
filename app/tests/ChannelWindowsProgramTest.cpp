// The running program with two emulated Tarq boards (channels 1 and 2).
// "&Display All Frame Buffers": once the preference is confirmed, the output channel that does not hold
// the canvas shows its scene in a window of its own, titled after the channel; switching the canvas to
// that channel (Output > Edit FB2) hands the window to the channel the canvas left; switching the
// preference off closes the window and keeps its placement, where the window opens again.
// A board the stored board set-up uses as preview shows the frame of each message read into the other
// board's channel.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/PanePlacement.h"
#include "app/tests/TarqProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtShell.h"
#include "boards/zirn/SabrBoardConfig.h"
#include "control/ZltRequests.h"
#include "platform/MainFrameMessages.h"
#include "canvas/ui/CanvasWidget.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

class ChannelWindowsProgramTest : public TarqProgramTest {
protected:
  // The second board's use in the stored board set-up of the station.
  void Start(int32_t secondUse = kBoardAir) {
    SabrBoardConfig stored;
    stored.setup.use[0] = kBoardAir;
    stored.setup.use[1] = secondUse;
    ASSERT_TRUE(stored.Save());
    StartOnTarq("kesto_channel_windows", "0x900,0x900");
  }

  CFrameBufferMgr* Manager() { return Document().GetChannelManager(); }
  // Runs the program's events until the condition holds (or the bound runs out).
  static bool Await(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  void Command(UINT id) {
    QAction* action = m_shell->GetMainWindow()->CommandAction(id);
    ASSERT_NE(action, nullptr) << "no menu command " << id;
    action->trigger();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Config > Preferences with "&Display All Frame Buffers" set as given, confirmed.
  void DisplayAllFrameBuffers(bool on) {
    bool found = false;
    WhenModalOpens("PreferencesDlg", [&](QDialog* dialog) {
      for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
        if (box->text() == "&Display All Frame Buffers") {
          box->setChecked(on);
          found = true;
        }
      dialog->accept();
    });
    m_shell->GetMainWindow()->Commands().Execute(32897);
    ASSERT_TRUE(found) << "the preferences have no \"&Display All Frame Buffers\"";
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Insert > Graphic: a large picture of one colour joins the scene of the canvas.
  void FillCanvasScene(const QColor& colour) {
    const fs::path picture = m_folder.Path() / "fill.png";
    QImage image(640, 480, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
    bool opened = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, picture, &opened] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      timer->stop();
      timer->deleteLater();
      opened = true;
      dialog->selectFile(QString::fromStdString(picture.string()));
      static_cast<QDialog*>(dialog)->accept();
    });
    timer->start();
    Command(32870);
    ASSERT_TRUE(Await([&] { return opened; })) << "no graphic file dialog";
    ASSERT_TRUE(Await([&] { return Channel()->GetSceneGraph()->FindNodeByName("fill") != nullptr; }))
        << "the picture did not join the scene";
  }
  std::vector<QMdiSubWindow*> ChannelWindows() {
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_shell->GetMainWindow()->DocumentArea()->subWindowList())
      if (window->objectName().startsWith("FBView") && window->isVisible()) windows.push_back(window);
    return windows;
  }
  // The share of the window's picture in the picture's hue (magenta, however bright, whatever the byte
  // order); an empty scene's picture is clear.
  static double PictureShare(QMdiSubWindow* window) {
    auto* widget = window != nullptr ? window->findChild<CanvasWidget*>() : nullptr;
    const QImage image = widget != nullptr ? widget->PresentedImage() : QImage();
    if (image.isNull()) return -1.0;
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const int r = c.red(), g = c.green(), b = c.blue();
        if (r >= 6 && b >= 6 && g * 4 <= std::min(r, b) && std::abs(r - b) * 4 <= std::max(r, b)) ++blue;
      }
    return double(blue) / double(image.width() * image.height());
  }
  static void Redraw(QMdiSubWindow* window) {
    if (auto* widget = window != nullptr ? window->findChild<CanvasWidget*>() : nullptr) widget->repaint();
  }
};

TEST_F(ChannelWindowsProgramTest, EachOutputChannelBesidesTheCanvasShowsItsSceneInAWindowOfItsOwn) {
  Start();
  ASSERT_NE(Manager(), nullptr);
  ASSERT_EQ(Manager()->GetHighestChannelNumber(), 2) << "two Tarq boards give channels 1 and 2";
  ASSERT_EQ(Manager()->GetCurrentChannelNumber(), 1);
  EXPECT_TRUE(ChannelWindows().empty()) << "no channel has a window of its own before the preference";
  FillCanvasScene(Qt::magenta);  // channel 1's scene is magenta, channel 2's empty

  DisplayAllFrameBuffers(true);
  ASSERT_TRUE(Await([&] { return ChannelWindows().size() == 1; })) << "channel 2 got no window of its own";
  QMdiSubWindow* window = ChannelWindows().front();
  CFrameBufferMgr::ChannelPtr second = Manager()->GetChannel(2);
  CFrameBufferMgr::ChannelPtr first = Manager()->GetChannel(1);
  ASSERT_TRUE(second && first);
  EXPECT_TRUE(window->windowTitle().endsWith("FB2 (SD)")) << window->windowTitle().toStdString();
  Redraw(window);
  ASSERT_TRUE(Await([&] { return PictureShare(window) >= 0.0; })) << "the window shows no picture";
  EXPECT_LT(PictureShare(window), 0.005) << "channel 2's empty scene";

  // The canvas goes to channel 2: its window now shows channel 1's scene, under channel 1's name.
  Command(40056);
  ASSERT_TRUE(Await([&] { return Manager()->GetCurrentChannelNumber() == 2; }));
  ASSERT_EQ(ChannelWindows().size(), 1u);
  EXPECT_EQ(ChannelWindows().front(), window) << "the window is handed over, not made again";
  EXPECT_TRUE(window->windowTitle().endsWith("FB1 (SD)")) << window->windowTitle().toStdString();
  Redraw(window);
  EXPECT_TRUE(Await([&] { return PictureShare(window) > 0.02; })) << "the window does not show channel 1's scene";
  Command(40055);
  ASSERT_TRUE(Await([&] { return Manager()->GetCurrentChannelNumber() == 1; }));
  EXPECT_TRUE(window->windowTitle().endsWith("FB2 (SD)")) << window->windowTitle().toStdString();

  // Off: the window closes and keeps its placement; on again: it opens where it was.
  window->move(40, 30);
  const QRect placed = window->frameGeometry();
  DisplayAllFrameBuffers(false);
  EXPECT_TRUE(Await([&] { return ChannelWindows().empty(); })) << "the window stays open";
  PanePlacement stored;
  ASSERT_TRUE(RestorePanePlacement("FBView2", stored)) << "no placement kept for channel 2's window";
  EXPECT_EQ(stored.rect.right - stored.rect.left, placed.width());
  DisplayAllFrameBuffers(true);
  ASSERT_TRUE(Await([&] { return ChannelWindows().size() == 1; }));
  EXPECT_EQ(ChannelWindows().front()->frameGeometry().topLeft(), placed.topLeft());
}

TEST_F(ChannelWindowsProgramTest, TheBoardUsedAsPreviewShowsTheFrameOfEachRead) {
  const struct {
    int32_t secondUse;
    bool cloned;
  } cases[] = {{kBoardPreview, true}, {kBoardAir, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cloned ? "second board for preview" : "second board on air");
    Start(c.secondUse);
    ASSERT_NE(Manager(), nullptr);
    ASSERT_EQ(Manager()->GetHighestChannelNumber(), 2);
    FillCanvasScene(Qt::magenta);
    const int32_t number = c.cloned ? 5 : 6;
    Document().SetMessageNumber(number);
    for (QAction* action : m_shell->GetMainWindow()->findChildren<QAction*>())
      if (action->text() == "&Record Message") action->trigger();
    ASSERT_TRUE(fs::exists(MessagePath(number)));
    const size_t before = zirn_emulator::FrameCount(1);
    // The playlist's and the automation's read of a message into channel 1.
    ReadRequest request;
    request.text = std::make_unique<std::string>(std::to_string(number));
    request.channel = 1;
    ASSERT_EQ(SendToFrame(msg::kChannelRead, 0, reinterpret_cast<LPARAM>(&request)), 1);
    if (!c.cloned) {
      EXPECT_EQ(zirn_emulator::FrameCount(1), before) << "a board on air took the read's frame";
    } else {
      ASSERT_GT(zirn_emulator::FrameCount(1), before) << "the preview board did not get the read's frame";
      const zirn_emulator::Frame frame = zirn_emulator::LastFrame(1);
      size_t blue = 0;
      for (size_t i = 0; i + 3 < frame.bgra.size(); i += 4)
        if (frame.bgra[i] > 200 && frame.bgra[i + 1] < 60 && frame.bgra[i + 2] > 200) ++blue;
      EXPECT_GT(blue, frame.bgra.size() / 4 / 50) << "the preview board's frame is not the message's";
    }
    TearDown();
  }
}

}  // namespace
}  // namespace kesto::testing
