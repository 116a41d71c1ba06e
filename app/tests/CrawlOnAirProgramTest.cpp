// A crawl sent to air beside a headline and a clock, then played from the canvas's keys: the take shows
// it standing at its start, and once it plays it moves at its pace from one output frame to the next,
// on from where the take showed it, while the headline stays as the take showed it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/KeptFrame.h"
#include "app/tests/OnAirProgram.h"
#include "canvas/MfcglView.h"
#include "platform/testing/WaitUntil.h"
#include "platform/PngFile.h"
#include "scene/Node.h"

namespace kesto {
namespace {

constexpr UINT kSendSceneToOutput = 40053;
constexpr double kCrawlSpeed = 4.0;  // pixels per frame

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

// The opaque pixels of a frame between two rows from the top.
Box InkBox(const OutputFrame& frame, int top, int bottom) {
  Box box;
  for (int y = std::max(top, 0); y <= std::min(bottom, frame.height - 1); ++y)
    for (int x = 0; x < frame.width; ++x)
      if ((frame.PixelFromTop(x, y) >> 24) > 128) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
      }
  return box;
}

class CrawlOnAirProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-crawl-on-air"); }

  void Save(const OutputFrame& frame, const std::string& name) { testing::KeepOutputFrame(frame, name); }

  // Insert > (a window kind) from the main window's menu; the window made, selected.
  CWindow2D* Insert(UINT command) {
    QAction* action = MenuCommand(command);
    if (action == nullptr || !action->isEnabled()) return nullptr;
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

  // Puts a window at a height of the scene (its y position key at its in-frame).
  static void PlaceAt(CWindow2D* window, double y) {
    CNode* node = window->GetNode();
    node->SetKey(YPosition, node->GetInFrame(), y, ModeDefault, true);
  }
};

TEST_F(CrawlOnAirProgramTest, APlayedCrawlMovesByItsSpeedEveryFrameFromWhereTheTakeShowedIt) {
  FocusCanvas();
  CWindow2D* headline = AddWhiteText(CWindow2D::kText, u"HEAD", 400, 100, "Headline", 0, -48);
  ASSERT_NE(headline, nullptr);
  PlaceAt(headline, 0.45);
  CWindow2D* crawl = AddWhiteText(CWindow2D::kCrawl, u"KESTO NEWS", 600, 100, "Crawl", 300, -48);
  ASSERT_NE(crawl, nullptr);
  PlaceAt(crawl, -0.3);
  // A clock keeps telling the time in the middle of the picture, the scene held or playing.
  CWindow2D* clock = Insert(CMfcglView::kCmdInsertClock);
  ASSERT_NE(clock, nullptr);
  PlaceAt(clock, 0.1);
  crawl->SetAnimationRate(kCrawlSpeed);
  ASSERT_TRUE(crawl->ApplyAnimationRate());

  // Output > Send Scene To Output: the crawl stands at its start in the lower half.
  QAction* send = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(send, nullptr);
  const int64_t before = Output().FrameCount();
  send->trigger();
  const OutputFrame taken = WaitForFrame(before, [](const OutputFrame& f) { return f.width > 0; });
  ASSERT_GT(taken.width, 0) << "no frame after the take";
  Save(taken, "crawl-take");
  const int half = taken.height * 2 / 3;  // below the clock
  const Box head = InkBox(taken, 0, taken.height / 4);
  const Box start = InkBox(taken, half, taken.height - 1);
  ASSERT_FALSE(head.Empty()) << "the headline is not on air";
  ASSERT_FALSE(start.Empty()) << "the crawl is not on air";
  for (const auto& asked : m_prompt.Asked()) ADD_FAILURE() << "a box came up: " << asked.text;

  // Play On Output (Ctrl+Alt+PgUp): frame after frame the crawl moves left at one pace, on from where
  // the take showed it (the take's picture is the play's frame 0), and the headline stands.
  FocusCanvas();
  const int64_t pressed = Output().FrameCount();
  PressKey(Window()->CanvasWindow(), Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier);
  // Every frame from the key on counts, the first ones too: none may stand while the play runs.
  OutputFrame last = WaitForFrame(pressed, [](const OutputFrame& f) { return f.width > 0; });
  ASSERT_GT(last.width, 0) << "no frame after the key";
  struct Seen {
    int32_t number;
    Box crawl, head;
  };
  std::vector<Seen> seen{{last.number, InkBox(last, half, last.height - 1), InkBox(last, 0, last.height / 4)}};
  for (int i = 0; i < 40; ++i) {
    const OutputFrame next = WaitForFrame(Output().FrameCount(), [&](const OutputFrame& f) { return f.number > last.number; });
    ASSERT_GT(next.number, last.number) << "no new frame after frame " << last.number;
    if (i == 10) Save(next, "crawl-play");
    seen.push_back({next.number, InkBox(next, half, next.height - 1), InkBox(next, 0, next.height / 4)});
    ASSERT_FALSE(seen.back().crawl.Empty()) << "the crawl left the picture by frame " << next.number;
    last = next;
  }
  ASSERT_LT(seen.back().crawl.right, start.right) << "the crawl does not move";
  // The pace in output pixels: the crawl's speed is given in the canvas's pixels.
  const double pace = double(start.right - seen.back().crawl.right) / double(seen.back().number - taken.number);
  EXPECT_NEAR(pace, kCrawlSpeed * taken.width / Channel()->GetSceneRaster().width, 0.5);
  int inARow = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    SCOPED_TRACE(::testing::Message() << "frame " << s.number << ", crawl " << s.crawl << ", pace " << pace);
    EXPECT_NEAR(start.right - s.crawl.right, pace * (s.number - taken.number), 1.5) << "the crawl is off its pace";
    EXPECT_EQ(s.crawl.top, start.top) << "the crawl left its row";
    EXPECT_EQ(s.head, head) << "the headline does not stand as the take showed it";
    if (i > 0 && s.number == seen[i - 1].number + 1) ++inARow;
  }
  EXPECT_GE(inARow, 10) << "too few frames were seen one after the other to see each step";
}

}  // namespace
}  // namespace kesto
