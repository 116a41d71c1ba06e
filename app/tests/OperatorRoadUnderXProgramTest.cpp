// The operator's road in the real main window on an X server of its own (Xvfb, 1920x1080, openbox as
// window manager), the mouse and the keyboard given as X events through xdotool: windows selected
// again and dragged after another one was clicked, the font bar's face and colour, a picture on an HD
// canvas, the keypad's Record and Send keys, and the output frames that show what went to air.
//
// OperatorRoadUnderX.RunsInTheRealMainWindow starts the X server and the window manager and runs this
// test program again on that display; the OperatorRoadX tests are that run and skip elsewhere.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/OnAirProgram.h"
#include "document/TimelineDocCommands.h"
#include "platform/PngFile.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"

// Last: it brings X11's macros (True, None, Status), which would break the headers above.
#include "app/tests/XDesktop.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "KESTO_OPERATOR_ROAD_X";
constexpr UINT kCanvasResolutionCommand = 32963;
constexpr UINT kInsertGraphicCommand = 32870;

// ---- the parent: the display, its window manager and the child run ----

TEST(OperatorRoadUnderX, RunsInTheRealMainWindow) {
  if (!testing::XDesktop::Available() || testing::FindProgram("xdotool").empty())
    GTEST_SKIP() << "Xvfb, openbox and xdotool are needed (tools/setup installs them)";
  testing::XDesktop desktop;
  std::string error;
  ASSERT_TRUE(desktop.Start(&error)) << error;
  const int code = testing::RunSelfOnDisplay(desktop.Display(), "OperatorRoadX.*",
                                             {std::string(kChildVariable) + "=1", "EGL_PLATFORM=x11"});
  EXPECT_EQ(code, 0) << "the road under X failed; its output is above (run it alone with " << kChildVariable
                     << "=1 under an X server to see it)";
}

// ---- the child: the program on that display ----

bool Opaque(uint32_t pixel) { return (pixel >> 24) > 128; }

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  int Width() const { return Empty() ? 0 : right - left + 1; }
  int Height() const { return Empty() ? 0 : bottom - top + 1; }
  void Add(int x, int y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
};

// The box around the frame's pixels inside `within` that `take` accepts.
template <class Take>
Box PixelBox(const OutputFrame& frame, const Box& within, Take take) {
  Box box;
  for (int y = std::max(0, within.top); y <= std::min(frame.height - 1, within.bottom); ++y)
    for (int x = std::max(0, within.left); x <= std::min(frame.width - 1, within.right); ++x)
      if (take(frame.PixelFromTop(x, y))) box.Add(x, y);
  return box;
}

class OperatorRoadX : public testing::OnAirProgramTest {
protected:
  void SetUp() override {
    if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "run by OperatorRoadUnderX on a display of its own";
    StartProgram("kesto-operator-road-x");
    ShowMainWindow();
  }

  void ShowMainWindow() {
    Window()->showMaximized();
    Window()->raise();
    Window()->activateWindow();
    ASSERT_TRUE(Await([this] { return Window()->windowHandle() && Window()->windowHandle()->isExposed(); }))
        << "the main window is not shown";
  }

  // Waits on the program's events until `done` holds.
  template <class Done>
  bool Await(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return testing::WaitUntil(
        [&] {
          QApplication::processEvents();
          return done();
        },
        limit);
  }

  // An xdotool command line on this display; the events it sends are then taken in by the program.
  static bool Xdo(const std::string& arguments) { return std::system(("timeout 10 xdotool " + arguments).c_str()) == 0; }
  static std::string At(QWidget* widget, QPoint local) {
    const QPoint global = widget->mapToGlobal(local);
    return std::to_string(global.x()) + " " + std::to_string(global.y());
  }
  void Click(QPoint canvasPoint) {
    ASSERT_TRUE(Xdo("mousemove " + At(Window()->CanvasWindow(), canvasPoint) + " click 1"));
    Settle();
  }
  // A press, a drag of a few steps and the release, as the hand does it.
  void Drag(QPoint from, QPoint to) {
    QWidget* canvas = Window()->CanvasWindow();
    ASSERT_TRUE(Xdo("mousemove " + At(canvas, from)));
    Settle();
    ASSERT_TRUE(Xdo("mousedown 1"));
    Settle();
    for (int step = 1; step <= 4; ++step) {
      const QPoint at = from + (to - from) * step / 4;
      ASSERT_TRUE(Xdo("mousemove " + At(canvas, at)));
      Settle();
    }
    ASSERT_TRUE(Xdo("mouseup 1"));
    Settle();
  }
  void Keys(const std::string& keys) {
    ASSERT_TRUE(Xdo("key --delay 30 " + keys));
    Settle();
  }
  void Type(const std::string& text) {
    ASSERT_TRUE(Xdo("type --delay 30 '" + text + "'"));
    Settle();
  }
  // The X server has given every event sent so far: a round trip through it (xdotool's own) and the
  // program's queue emptied.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      Xdo("getmouselocation > /dev/null");
      QApplication::processEvents();
    }
  }

  CWindow2D* Insert(UINT command) {
    QAction* action = MenuCommand(command);
    if (action == nullptr || !action->isEnabled()) return nullptr;
    CWindow2D* before = m_session->Canvas()->GetCurrentTextWindow();
    action->trigger();
    Await([&] {
      CWindow2D* now = m_session->Canvas()->GetCurrentTextWindow();
      return now != nullptr && now != before;
    });
    CWindow2D* made = m_session->Canvas()->GetCurrentTextWindow();
    return made != before ? made : nullptr;
  }

  // The middle of a window's title bar, in canvas pixels, as the canvas last drew it.
  static QPoint TitleBar(CWindow2D* window) {
    const RECT& t = window->m_rcTitleBar;
    return QPoint(t.left + 120, (t.top + t.bottom) / 2);
  }
  // A point on the first letters of a window's text.
  static QPoint OnText(CWindow2D* window) {
    const RECT& r = window->m_rcWindowScreen;
    return QPoint(r.left + 30, r.top + 20);
  }
  double YKey(CWindow2D* window) {
    CNode* node = window->GetNode();
    double y = 0;
    int32_t mode = 0;
    node->GetKeyAt(YPosition, node->GetInFrame(), &y, &mode);
    return y;
  }
  CNode* Current() { return Document().GetCurrentNode(); }

  void ChooseHd() {
    bool chosen = false;
    testing::ChoosePresetWhenResolutionOpens("&HDTV 1080i", chosen);
    QAction* resolution = MenuCommand(kCanvasResolutionCommand);
    ASSERT_NE(resolution, nullptr);
    resolution->trigger();
    ASSERT_TRUE(Await([&] { return chosen; })) << "no 1080i preset in the dialog";
    ASSERT_EQ(Channel()->GetRaster().width, 1920);
    Settle();
  }

  void Keep(const OutputFrame& frame, const std::string& name) {
    const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES");
    if (keep == nullptr) return;
    std::vector<uint8_t> rows(frame.rgba);
    for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;
    WriteRgbaPng(fs::path(keep) / (name + ".png"), rows.data(), frame.width, frame.height);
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
};

TEST_F(OperatorRoadX, SelectRestylePictureKeypadToAir) {
  ASSERT_NO_FATAL_FAILURE(ChooseHd());
  FocusCanvas();
  Click(QPoint(40, 40));

  // The headline, dragged up by its title bar; the crawl, dragged down by its own.
  CWindow2D* headline = Insert(CMfcglView::kCmdInsertText);
  ASSERT_NE(headline, nullptr);
  Type("Hello Kesto");
  ASSERT_EQ(headline->Engine().DLObject().GetWideText(), u"Hello Kesto");
  Drag(TitleBar(headline), TitleBar(headline) - QPoint(0, headline->m_rcTitleBar.top - 10));
  CWindow2D* crawl = Insert(CMfcglView::kCmdInsertCrawl);
  ASSERT_NE(crawl, nullptr);
  Type("KESTO NEWS");
  Drag(TitleBar(crawl), TitleBar(crawl) + QPoint(0, Window()->CanvasWindow()->height() / 2));
  ASSERT_EQ(Current(), crawl->GetNode());

  // Another window was clicked last: a click on the headline's text selects it again, and a drag by
  // its title bar moves it (before, every click took the camera).
  const struct {
    const char* what;
    bool twice;
  } clicks[] = {{"a click", false}, {"a double click", true}};
  for (const auto& c : clicks) {
    Click(OnText(crawl));
    ASSERT_EQ(Current(), crawl->GetNode()) << c.what << " on the crawl's text";
    ASSERT_TRUE(Xdo("mousemove " + At(Window()->CanvasWindow(), OnText(headline)) + " click " +
                    (c.twice ? "--repeat 2 " : "") + "1"));
    Settle();
    ASSERT_EQ(Current(), headline->GetNode()) << c.what << " on the headline's text does not select it again";
  }
  const double before = YKey(headline);
  Drag(TitleBar(headline), TitleBar(headline) + QPoint(0, 40));
  EXPECT_EQ(Current(), headline->GetNode());
  EXPECT_LT(YKey(headline), before) << "the headline did not move down with the drag";

  // The font bar: another face and a colour for the selected headline.
  QWidget* fontBar = Window()->findChild<QWidget*>("FontDlgBar");
  ASSERT_NE(fontBar, nullptr);
  auto* face = fontBar->findChild<QComboBox*>("FontFace");
  ASSERT_NE(face, nullptr);
  ASSERT_TRUE(Xdo("mousemove " + At(face, face->rect().center()) + " click 1"));
  Settle();
  Keys("ctrl+a");
  Type("DejaVu Serif");
  Keys("Return");
  EXPECT_TRUE(Await([&] { return std::strcmp(headline->m_Font.lfFaceName, "DejaVu Serif") == 0; }))
      << "the face is " << headline->m_Font.lfFaceName;
  auto* colour = fontBar->findChild<QComboBox*>("FaceColor");
  ASSERT_NE(colour, nullptr);
  const COLORREF white = headline->m_Eff.m_FaceColor;
  ASSERT_TRUE(Xdo("mousemove " + At(colour, colour->rect().center()) + " click 1"));
  Settle();
  ASSERT_TRUE(Await([] { return QApplication::activePopupWidget() != nullptr; })) << "the colour list does not open";
  Keys("Down Return");
  EXPECT_NE(headline->m_Eff.m_FaceColor, white) << "the colour was not applied";
  EXPECT_EQ(headline->m_Eff.m_FaceBlur, 0) << "the font bar blurred the face";

  // Insert > Graphic: a 320x240 picture, the path typed into the file dialog.
  FocusCanvas();
  const fs::path picture = WritePicture();
  QAction* graphic = MenuCommand(kInsertGraphicCommand);
  ASSERT_NE(graphic, nullptr);
  // The headline is still selected: the picture goes into the scene, not into the window.
  m_prompt.Answer(IDNO);
  // The dialog runs its own loop: once its file name box has the keyboard the path is typed into it, and
  // Return goes only when the box shows the whole path (keys the dialog took while it was still coming up
  // are typed again), so the dialog never stops on a path it did not get.
  bool typed = false;
  int tries = 0;
  auto* poll = new QTimer(Window());
  poll->setInterval(50);
  QObject::connect(poll, &QTimer::timeout, [&typed, &tries, poll, picture] {
    auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (QApplication::activeModalWidget() == nullptr || box == nullptr) return;
    if (box->text() != QString::fromStdString(picture.string())) {
      if (tries++ < 5) Xdo("key ctrl+a BackSpace") && Xdo("type --delay 20 '" + picture.string() + "'") &&
                           Xdo("getmouselocation > /dev/null");
      return;
    }
    poll->stop();
    poll->deleteLater();
    typed = Xdo("key Return");
  });
  poll->start();
  graphic->trigger();
  ASSERT_TRUE(Await([&] { return typed; })) << "no file dialog took the path";
  const bool inserted = Await([&] {
    return QApplication::activeModalWidget() == nullptr && Current() && Current()->GetPrimitive() &&
           Current()->GetPrimitive()->GetTypeId() == Type2DObject;
  });
  ASSERT_TRUE(inserted) << "the picture was not inserted (current: " << (Current() ? Current()->GetName() : "none")
                        << ", a modal window is " << (QApplication::activeModalWidget() ? "up" : "not up") << ")";

  // Keypad minus records the message (the picture is selected: no 3D character may be typed).
  const size_t nodes = Channel()->GetSceneGraph()->GetNodeCount();
  Keys("KP_Subtract");
  EXPECT_TRUE(Await([&] { return fs::is_regular_file(MessagePath(0)); })) << "keypad minus did not record";
  EXPECT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), nodes) << "keypad minus typed a character";

  // Keypad slash sends the scene to air.
  const int64_t taken = Output().FrameCount();
  Keys("KP_Divide");
  const OutputFrame frame = WaitForFrame(taken, [](const OutputFrame& f) { return f.width == 1920; });
  Keep(frame, "x-road-on-air");
  ASSERT_EQ(frame.width, 1920) << "keypad slash did not send the scene to output";
  ASSERT_EQ(frame.height, 1080);

  // The picture is 320x240 on air (with the SD pixel aspect it was 288 wide).
  const Box whole{0, 0, frame.width - 1, frame.height - 1};
  const Box orange = PixelBox(frame, whole, [](uint32_t p) {
    return Opaque(p) && (p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 100 && ((p >> 8) & 0xFF) < 160 && ((p >> 16) & 0xFF) < 60;
  });
  EXPECT_EQ(orange.Width(), 320);
  EXPECT_EQ(orange.Height(), 240);

  // The restyled headline's glyph cores are fully opaque (blurred by the font bar, they reached 151).
  const Box top{0, 0, frame.width - 1, frame.height / 3};
  const Box ink = PixelBox(frame, top, Opaque);
  ASSERT_FALSE(ink.Empty()) << "the headline is not on air";
  int cores = 0;
  for (int y = ink.top; y <= ink.bottom; ++y)
    for (int x = ink.left; x <= ink.right; ++x) cores += (frame.PixelFromTop(x, y) >> 24) == 255;
  EXPECT_GT(cores, 200) << "the headline's glyphs have no opaque cores";
}

}  // namespace
}  // namespace kesto
