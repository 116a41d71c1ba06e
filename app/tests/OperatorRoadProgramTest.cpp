// The road an operator walks every day, in one running program on a new user's settings folder: the
// canvas switched to 1080i, a headline typed into a new text window, a crawl and a clock inserted,
// the message recorded, taken to air and erased again, with the memory output's frames showing what
// went to air.

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QStatusBar>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "animation/ClockTimer.h"
#include "app/tests/OnAirProgram.h"
#include "platform/MainFrameMessages.h"
#include "document/TimelineDocCommands.h"
#include "platform/PngFile.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr UINT kCanvasResolutionCommand = 32963;
constexpr UINT kSendSceneToOutput = 40053;
constexpr double kCrawlSpeed = 6.0;  // pixels per frame

bool Opaque(uint32_t pixel) { return (pixel >> 24) > 128; }

// A box of a frame in pixels from the top left, last row and column included.
struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
};

// The runs of columns holding ink inside a box, left to right, each with the rows its ink takes.
std::vector<Box> InkRuns(const OutputFrame& frame, const Box& inside) {
  std::vector<Box> runs;
  for (int x = inside.left; x <= inside.right; ++x) {
    int top = -1, bottom = -1;
    for (int y = inside.top; y <= inside.bottom; ++y)
      if (Opaque(frame.PixelFromTop(x, y))) {
        if (top < 0) top = y;
        bottom = y;
      }
    if (top < 0) continue;
    if (!runs.empty() && runs.back().right == x - 1) {
      Box& run = runs.back();
      run.right = x;
      run.top = std::min(run.top, top);
      run.bottom = std::max(run.bottom, bottom);
    } else {
      runs.push_back(Box{x, top, x, bottom});
    }
  }
  return runs;
}

// The box around all ink inside a box.
Box InkBox(const OutputFrame& frame, const Box& inside) {
  Box all{1 << 30, 1 << 30, -1, -1};
  for (const Box& run : InkRuns(frame, inside)) {
    all.left = std::min(all.left, run.left);
    all.top = std::min(all.top, run.top);
    all.right = std::max(all.right, run.right);
    all.bottom = std::max(all.bottom, run.bottom);
  }
  return all.right < 0 ? Box{} : all;
}

class OperatorRoad : public testing::OnAirProgramTest {
protected:
  void SetUp() override {
    ASSERT_FALSE(fs::exists(m_folder.Path() / "Messages")) << "the settings folder is not a new user's";
    StartProgram("kesto-operator-road");
  }

  // A command of the main window's Insert menu; the new window, which the canvas selects.
  CWindow2D* Insert(UINT command) {
    QAction* action = MenuCommand(command);
    EXPECT_NE(action, nullptr);
    if (action == nullptr) return nullptr;
    EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    CWindow2D* before = m_session->Canvas()->GetCurrentTextWindow();
    action->trigger();
    // The command reaches the canvas through the main frame's queue.
    testing::WaitUntil([&] {
      QApplication::processEvents();
      CWindow2D* now = m_session->Canvas()->GetCurrentTextWindow();
      return now != nullptr && now != before;
    });
    CWindow2D* made = m_session->Canvas()->GetCurrentTextWindow();
    return made != before ? made : nullptr;
  }

  // The window moved down by a number of output pixels, as the operator drags it: its anchor was set
  // to the centre of the window in scene units, which gives the scale.
  void MoveDown(CWindow2D* window, int pixels) {
    CNode* node = window->GetNode();
    const int32_t at = node->GetInFrame();
    double y = 0, anchor = 0;
    int32_t mode = 0;
    ASSERT_TRUE(node->GetKeyAt(YPosition, at, &y, &mode));
    ASSERT_TRUE(node->GetKeyAt(10, at, &anchor, &mode));
    ASSERT_GT(anchor, 0.0);
    const double perPixel = 2.0 * anchor / window->m_nHeight;
    node->SetKey(YPosition, at, y - pixels * perPixel, ModeDefault, true);
  }

  std::string StatusLine() { return Window()->statusBar()->currentMessage().toStdString(); }

  void Save(const OutputFrame& frame, const std::string& name) {
    // As the key-less output shows it.
    std::vector<uint8_t> rows(frame.rgba);
    for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;
    if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES"))
      WriteRgbaPng(fs::path(keep) / (name + ".png"), rows.data(), frame.width, frame.height);
  }

  // The wall time as the clock's format asks for it: hours of the day (0 to 23) and minutes.
  static std::u16string WallTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return std::u16string(text, text + std::strlen(text));
  }
};

TEST_F(OperatorRoad, TypeInsertRecordTakeAndErase) {
  // Up with its default face, which fontconfig's stand-in draws.
  QApplication::processEvents();
  EXPECT_EQ(StatusLine().find("does not exist"), std::string::npos) << StatusLine();

  // Config > Canvas Resolution: 1080i at 29.97 frames a second.
  bool chosen = false;
  testing::ChoosePresetWhenResolutionOpens("&HDTV 1080i", chosen);
  QAction* resolution = MenuCommand(kCanvasResolutionCommand);
  ASSERT_NE(resolution, nullptr);
  ASSERT_TRUE(resolution->isEnabled());
  resolution->trigger();
  testing::WaitUntil([&chosen] {
    QApplication::processEvents();
    return chosen;
  });
  ASSERT_TRUE(chosen) << "no 1080i preset in the dialog";
  const SceneRaster hd = Channel()->GetRaster();
  ASSERT_EQ(hd.width, 1920);
  ASSERT_EQ(hd.height, 1080);
  ASSERT_FLOAT_EQ(hd.frameRate, 29.97f);
  QApplication::processEvents();
  ASSERT_NE(CanvasFrame(), nullptr);
  EXPECT_NE(CanvasFrame()->windowTitle().toStdString().find("(HD)"), std::string::npos)
      << CanvasFrame()->windowTitle().toStdString();

  // Insert > Text Window, the headline typed through the keyboard, the window moved up into the top third.
  FocusCanvas();
  CWindow2D* headline = Insert(CMfcglView::kCmdInsertText);
  ASSERT_NE(headline, nullptr);
  QTest::keyClicks(Window()->CanvasWindow(), "Hello Kesto");
  EXPECT_EQ(headline->Engine().DLObject().GetWideText(), u"Hello Kesto");
  ASSERT_NO_FATAL_FAILURE(MoveDown(headline, -220));

  // Insert > Crawl at the foot of the picture, at a set speed, and Insert > Clock in the middle.
  CWindow2D* crawl = Insert(CMfcglView::kCmdInsertCrawl);
  ASSERT_NE(crawl, nullptr);
  ASSERT_NE(crawl, headline);
  QTest::keyClicks(Window()->CanvasWindow(), "KESTO NEWS");
  EXPECT_EQ(crawl->m_nWidth, 1920) << "the crawl's window does not span the picture";
  ASSERT_NO_FATAL_FAILURE(MoveDown(crawl, 560));
  crawl->SetAnimationRate(kCrawlSpeed);
  EXPECT_TRUE(crawl->ApplyAnimationRate());
  CWindow2D* clockWindow = Insert(CMfcglView::kCmdInsertClock);
  auto* clock = dynamic_cast<CClockTimer*>(clockWindow);
  ASSERT_NE(clock, nullptr);
  ASSERT_NO_FATAL_FAILURE(MoveDown(clock, 100));
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;

  // File > Record Message, into the messages folder a new user's program made.
  // The message number the operator records under, as the message-number bar sets it.
  constexpr int32_t number = 21;
  Document().SetMessageNumber(number);
  QAction* record = nullptr;
  for (QAction* action : Window()->findChildren<QAction*>())
    if (action->text() == "&Record Message") record = action;
  ASSERT_NE(record, nullptr);
  record->trigger();
  EXPECT_TRUE(fs::is_regular_file(MessagePath(number))) << "nothing recorded at " << MessagePath(number);
  EXPECT_EQ(StatusLine(), "Recorded 00000021 in " + m_messages.string());

  // To air from the Output menu.
  QAction* send = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(send->isEnabled());
  const std::u16string before = WallTime();
  const int64_t taken = Output().FrameCount();
  send->trigger();
  const OutputFrame first = WaitForFrame(taken, [](const OutputFrame& f) { return f.width > 0; });
  ASSERT_EQ(first.width, 1920);
  ASSERT_EQ(first.height, 1080);
  Save(first, "road-first");

  // The headline: two words in the top third, their letters standing on one baseline.
  const Box top{0, 0, first.width - 1, first.height / 3};
  const std::vector<Box> letters = InkRuns(first, top);
  Box line = InkBox(first, top);
  ASSERT_FALSE(line.Empty()) << "the headline is not on air";
  EXPECT_GT(line.left, first.width / 20);
  EXPECT_LT(line.right, first.width * 19 / 20);
  // "Hello Kesto" has no descenders: every letter ends on the baseline, the tall ones (H, l, l, K, t)
  // reach well above the short ones, and the widest gap between letters is the space.
  ASSERT_GE(letters.size(), 9u) << "the headline's letters run together or are missing";
  int widestGap = 0;
  size_t space = 0;
  for (size_t i = 0; i < letters.size(); ++i) {
    EXPECT_NEAR(letters[i].bottom, line.bottom, 3) << "letter " << i << " is off the baseline";
    EXPECT_GT(letters[i].bottom - letters[i].top, (line.bottom - line.top) / 3) << "letter " << i << " lies flat";
    if (i > 0 && letters[i].left - letters[i - 1].right > widestGap) {
      widestGap = letters[i].left - letters[i - 1].right;
      space = i;
    }
  }
  EXPECT_EQ(space, 5u) << "the space is not between \"Hello\" and \"Kesto\"";
  EXPECT_GT(letters.front().bottom - letters.front().top, (line.bottom - line.top) * 9 / 10) << "the H is not upright";

  // The clock in the middle third, with the wall time in its format.
  const Box middle{0, first.height / 3 + 1, first.width - 1, first.height * 2 / 3};
  EXPECT_FALSE(InkBox(first, middle).Empty()) << "the clock is not on air";
  const std::u16string shown = clock->Engine().DLObject().GetWideText();
  const std::u16string after = WallTime();
  EXPECT_TRUE(shown == before || shown == after)
      << "the clock (format " << clock->GetFormatText() << ") shows " << std::string(shown.begin(), shown.end())
      << " at " << std::string(after.begin(), after.end());

  // The scene on air is played from the canvas's keys (Play On Output, Ctrl+Alt+PgUp): the crawl runs and
  // the clock goes on telling the time.
  FocusCanvas();
  PressKey(Window()->CanvasWindow(), Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier);

  // The crawl in the bottom third starts at the picture's left edge and moves left by its speed each
  // frame until its text has gone out.
  const Box bottom{0, first.height * 2 / 3 + 1, first.width - 1, first.height - 1};
  const Box start = InkBox(first, bottom);
  ASSERT_FALSE(start.Empty()) << "the crawl is not on air";
  EXPECT_LT(start.left, 10) << "the crawl's window does not start at the picture's left edge";
  OutputFrame last = first;
  Box previous = start;
  std::vector<double> steps;
  for (int i = 0; i < 200 && !previous.Empty(); ++i) {
    const OutputFrame next = WaitForFrame(Output().FrameCount(), [&](const OutputFrame& f) { return f.number > last.number; });
    if (next.number <= last.number) break;
    const Box now = InkBox(next, bottom);
    if (!now.Empty()) steps.push_back(double(previous.right - now.right) / double(next.number - last.number));
    if (steps.size() == 2) Save(next, "road-crawl");
    previous = now;
    last = next;
  }
  ASSERT_GE(steps.size(), 3u) << "the crawl does not move (frame " << last.number << ")";
  EXPECT_TRUE(previous.Empty()) << "the crawl did not go out by frame " << last.number;
  for (double step : steps) EXPECT_NEAR(step, kCrawlSpeed, 1.0);
  // The headline stays where it was.
  EXPECT_EQ(InkBox(last, top).left, line.left);
  EXPECT_EQ(InkBox(last, top).bottom, line.bottom);

  // Off air.
  QAction* erase = MenuCommand(doccmd::kEraseAllOutputs);
  ASSERT_NE(erase, nullptr);
  ASSERT_TRUE(erase->isEnabled());
  const int64_t onAir = Output().FrameCount();
  erase->trigger();
  const OutputFrame erased = WaitForFrame(onAir, [](const OutputFrame& f) {
    return InkBox(f, Box{0, 0, f.width - 1, f.height - 1}).Empty();
  });
  Save(erased, "road-erased");
  EXPECT_TRUE(InkBox(erased, Box{0, 0, erased.width - 1, erased.height - 1}).Empty()) << "the erase left ink on air";

  // The recorded message read back and taken again shows the headline where it stood.
  EXPECT_NE(SendToFrame(msg::kReadMessage, WPARAM(number), 0), 0) << "the recorded message " << number << " does not read";
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;
  QAction* again = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(again, nullptr);
  const int64_t cleared = Output().FrameCount();
  again->trigger();
  const OutputFrame retaken = WaitForFrame(cleared, [](const OutputFrame& f) { return f.width > 0; });
  Save(retaken, "road-again");
  const Box headlineAgain = InkBox(retaken, top);
  EXPECT_EQ(headlineAgain.left, line.left) << "the second take shows no headline where it stood";
  EXPECT_EQ(headlineAgain.bottom, line.bottom);
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;
}

}  // namespace
}  // namespace kesto
