// Text windows, crawls and clocks inserted from the canvas's Tools menu on an HD canvas, as the
// operator puts them on air: each window lies inside the picture, a crawl's window spans the picture's
// width, and what is typed into them shows in the output frames.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QRadioButton>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <cstdlib>
#include <ctime>

#include "animation/ClockTimer.h"
#include "platform/MainFrameMessages.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int kFrameWaitMs = 30000;
constexpr UINT kCanvasResolutionCommand = 32963;

// The bands of rows holding ink (opaque pixels), top to bottom, as [first, last].
std::vector<std::pair<int, int>> InkBands(const OutputFrame& frame) {
  std::vector<std::pair<int, int>> bands;
  for (int32_t y = 0; y < frame.height; ++y) {
    bool ink = false;
    for (int32_t x = 0; x < frame.width && !ink; ++x) ink = (frame.PixelFromTop(x, y) >> 24) > 128;
    if (!ink) continue;
    if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
    else bands.emplace_back(y, y);
  }
  return bands;
}

// The first and last columns holding ink; {-1, -1} for none.
std::pair<int, int> InkColumns(const OutputFrame& frame) {
  std::pair<int, int> columns{-1, -1};
  for (int32_t x = 0; x < frame.width; ++x)
    for (int32_t y = 0; y < frame.height; ++y)
      if ((frame.PixelFromTop(x, y) >> 24) > 128) {
        if (columns.first < 0) columns.first = x;
        columns.second = x;
        break;
      }
  return columns;
}

class InsertedWindowsProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto_inserted_windows");
    // The canvas in HD, as a news channel runs it.
    bool opened = false;
    testing::WhenModalOpens("CanvasResolution", [&opened](QDialog* dialog) {
      opened = true;
      for (auto* radio : dialog->findChildren<QRadioButton*>())
        if (radio->text() == "&HDTV 1080i") radio->click();
      dialog->accept();
    });
    ASSERT_TRUE(m_frame->OnCmdMsg(kCanvasResolutionCommand, CN_COMMAND, nullptr));
    ASSERT_TRUE(opened);
  }

  // A Tools menu command of the canvas; the new window, which the canvas selects.
  CWindow2D* Insert(UINT command) {
    EXPECT_TRUE(m_session->Canvas()->OnCmdMsg(command, CN_COMMAND, nullptr));
    return m_session->Canvas()->GetCurrentTextWindow();
  }

  void Type(const QString& text) {
    CanvasWidget* canvas = m_shell->GetMainWindow()->CanvasWindow();
    for (QChar c : text) {
      const int key = c == '\r' ? int(Qt::Key_Return) : c == ' ' ? int(Qt::Key_Space) : int(c.toUpper().unicode());
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(canvas, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(canvas, &release);
    }
  }

  OutputFrame TakeToAir() {
    const int64_t before = m_session->Output()->FrameCount();
    EXPECT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
    EXPECT_TRUE(m_session->Output()->WaitForFrames(before, kFrameWaitMs)) << "no output frame after the take";
    return m_session->Output()->LatestFrame();
  }

  int32_t CanvasWidth() { return m_session->Canvas()->GetContext()->GetResolution().width; }
};

struct InsertCase {
  const char* what;
  UINT command;
  const char* text;
  size_t rows;  // rows of ink on air
};
void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.what; }

// Each case in a program of its own: one insert, one take.
class InsertedWindowOnAirTest : public InsertedWindowsProgramTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(InsertedWindowOnAirTest, ShowsInsideThePicture) {
  const InsertCase& c = GetParam();
  CWindow2D* window = Insert(c.command);
  ASSERT_NE(window, nullptr) << "no window selected after the insert";
  Type(QString::fromUtf8(c.text));
  // The window is as wide as the picture less the safe-title margins, a crawl's window as wide as the
  // picture, and half as high as the picture.
  if (c.command == CMfcglView::kCmdInsertCrawl) EXPECT_EQ(window->m_nWidth, CanvasWidth());
  else EXPECT_GT(window->m_nWidth, CanvasWidth() * 3 / 4);
  EXPECT_EQ(window->m_nHeight, m_session->Canvas()->GetContext()->GetResolution().height / 2);

  const OutputFrame frame = TakeToAir();
  const std::vector<std::pair<int, int>> bands = InkBands(frame);
  ASSERT_EQ(bands.size(), c.rows) << "the window's rows are not all on air";
  // Inside the safe-title band, off the picture's edges.
  EXPECT_GT(bands.front().first, frame.height / 10);
  EXPECT_LT(bands.back().second, frame.height * 9 / 10);
  const std::pair<int, int> columns = InkColumns(frame);
  if (c.command == CMfcglView::kCmdInsertCrawl) {
    EXPECT_LT(columns.first, frame.width / 50) << "the crawl's window does not start at the picture's left edge";
  } else {
    EXPECT_GT(columns.first, frame.width / 20);
    EXPECT_LT(columns.second, frame.width * 19 / 20);
  }
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;
}

INSTANTIATE_TEST_SUITE_P(Tools, InsertedWindowOnAirTest,
                         ::testing::Values(InsertCase{"TextWindow", CMfcglView::kCmdInsertText, "Kesto\rNews\rSport\rWeather", 4},
                                           InsertCase{"Crawl", CMfcglView::kCmdInsertCrawl, "Crawl", 1},
                                           InsertCase{"Clock", CMfcglView::kCmdInsertClock, "", 1}),
                         [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.what); });

// A new clock tells the time of day as the machine's clock is set: in the afternoon its hours go past
// 12, and nothing on air leaves morning and evening to be guessed.
class AfternoonClockTest : public InsertedWindowsProgramTest {
protected:
  void SetUp() override {
    // A zone in which it is now a quarter past three in the afternoon, or so, whatever the hour here.
    const char* zone = std::getenv("TZ");
    m_zone = zone ? std::optional<std::string>(zone) : std::nullopt;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const int ahead = (15 - utc.tm_hour + 24) % 24;
    ::setenv("TZ", ("KST-" + std::to_string(ahead)).c_str(), 1);
    ::tzset();
    InsertedWindowsProgramTest::SetUp();
  }
  void TearDown() override {
    InsertedWindowsProgramTest::TearDown();
    if (m_zone) ::setenv("TZ", m_zone->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  static std::u16string WallTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return std::u16string(text, text + std::strlen(text));
  }
  std::optional<std::string> m_zone;
};

TEST_F(AfternoonClockTest, ANewClockShowsTheHoursOfTheDay) {
  CWindow2D* window = Insert(CMfcglView::kCmdInsertClock);
  ASSERT_NE(window, nullptr);
  auto* clock = dynamic_cast<CClockTimer*>(window);
  ASSERT_NE(clock, nullptr);
  const std::u16string before = WallTime("%H:%M");
  const OutputFrame frame = TakeToAir();
  const std::u16string after = WallTime("%H:%M");
  const std::u16string shown = clock->Engine().DLObject().GetWideText();
  EXPECT_TRUE(shown == before || shown == after) << "the clock shows " << std::string(shown.begin(), shown.end())
                                                   << " at " << std::string(after.begin(), after.end());
  EXPECT_EQ(InkBands(frame).size(), 1u) << "the clock is not on air";
}

}  // namespace
}  // namespace kesto
