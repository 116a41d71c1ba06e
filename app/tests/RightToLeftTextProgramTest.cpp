// Hebrew typed into a text window on the canvas reads from right to left on air: the first letter typed
// stands at the right end of its word, the caret stays in front of what was typed, and left-to-right
// text around the word keeps its own order.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/tests/OnAirProgram.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "playout/FrameBuffer.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr UINT kSendSceneToOutput = 40053;

struct TypedCase {
  const char* name;
  std::u16string typed;
  // The letters on air from left to right: 'w' a wide one (shin, W), 'n' a narrow one (vav, l).
  std::string shown;
};

std::ostream& operator<<(std::ostream& out, const TypedCase& c) { return out << c.name; }

bool IsWhiteInk(uint32_t p) { return (p & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && ((p >> 16) & 0xFF) > 200; }

// The widths of the runs of columns that hold white ink, from left to right: one run per letter.
std::vector<int> InkRuns(const OutputFrame& frame) {
  std::vector<bool> ink(size_t(frame.width), false);
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x)
      if (IsWhiteInk(frame.PixelFromTop(x, y))) ink[size_t(x)] = true;
  std::vector<int> runs;
  for (int32_t x = 0; x < frame.width; ++x) {
    if (!ink[size_t(x)]) continue;
    if (x == 0 || !ink[size_t(x) - 1]) runs.push_back(0);
    ++runs.back();
  }
  return runs;
}

std::string Shape(const std::vector<int>& runs) {
  int widest = 0;
  for (int w : runs) widest = std::max(widest, w);
  std::string shape;
  for (int w : runs) shape += w * 5 >= widest * 3 ? 'w' : 'n';
  return shape;
}

class RightToLeftTextProgramTest : public testing::OnAirProgramTest,
                                   public ::testing::WithParamInterface<TypedCase> {
protected:
  void SetUp() override { StartProgram("kesto-rtl-text"); }
  CanvasWidget* Widget() { return Window()->CanvasWindow(); }
};

TEST_P(RightToLeftTextProgramTest, TypedLettersShowInReadingOrder) {
  const TypedCase& c = GetParam();
  FocusCanvas();
  ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(CMfcglView::kCmdInsertText, CN_COMMAND, nullptr));
  CWindow2D* window = m_session->Canvas()->GetCurrentTextWindow();
  ASSERT_NE(window, nullptr);
  for (char16_t letter : c.typed) {
    // A Hebrew keyboard's keys arrive as text alone, with no key code of a Latin layout.
    const QString text(QChar{letter});
    const Qt::Key key = letter < 128 ? Qt::Key(QChar(letter).toUpper().unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Press, Widget(), key, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, Widget(), key, text, Qt::NoModifier);
  }
  QApplication::processEvents();
  ASSERT_EQ(window->Engine().DLObject().GetWideText().size(), c.typed.size()) << "every letter typed";

  const int64_t taken = Output().FrameCount();
  QAction* send = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(send, nullptr);
  send->trigger();
  const size_t letters = c.shown.size();
  const OutputFrame onAir = WaitForFrame(taken, [&](const OutputFrame& f) { return InkRuns(f).size() >= letters; });
  const std::vector<int> runs = InkRuns(onAir);
  if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES")) {
    QImage image(onAir.width, onAir.height, QImage::Format_RGB32);
    for (int32_t y = 0; y < onAir.height; ++y)
      for (int32_t x = 0; x < onAir.width; ++x) {
        const uint32_t p = onAir.PixelFromTop(x, y);
        image.setPixel(x, y, qRgb(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF));
      }
    image.save(QString(keep) + "/rtl-" + c.name + ".png");
  }
  ASSERT_EQ(runs.size(), letters) << "each letter stands apart on air";
  EXPECT_EQ(Shape(runs), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, RightToLeftTextProgramTest,
    ::testing::Values(
        // Shin, then three vavs: the shin, typed first, stands at the right end.
        TypedCase{"hebrew", u"\u05E9\u05D5\u05D5\u05D5", "nnnw"},
        // Left-to-right letters keep their order.
        TypedCase{"latin", u"Wlll", "wnnn"},
        // A Hebrew word typed after Latin letters reads from its right end, after them.
        TypedCase{"latinThenHebrew", u"Wl \u05E9\u05D5", "wnnw"},
        // Latin letters typed after a Hebrew word and a space follow the whole word on its right.
        TypedCase{"hebrewThenLatin", u"\u05E9\u05D5 Wl", "nwwn"}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto
