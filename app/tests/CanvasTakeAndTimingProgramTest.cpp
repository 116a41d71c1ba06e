// What the canvas tells the rest of the program as the operator works: a scene sent to output shows in
// the message status bar's output column, and a crawl whose text changes at a set speed takes a new
// length without pulling the rest of the scene along.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <string>

#include "app/tests/OnAirProgram.h"
#include "app/ui/ProgramMessageStatus.h"
#include "document/MsgStatusDlgBar.h"
#include "document/ui/MsgStatusBarWidget.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr UINT kSendSceneToOutput = 40053;

class CanvasTakeAndTimingProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-take-timing"); }

  // The output column of the channel's row in the message status bar.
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

  std::string OutputColumn(const std::string& label) {
    MsgStatusBarWidget* bar = GetMessageStatusBar();
    if (bar == nullptr) return "(no bar)";
    for (int i = 0; i < bar->List()->topLevelItemCount(); ++i)
      if (bar->List()->topLevelItem(i)->text(0).toStdString() == label)
        return bar->List()->topLevelItem(i)->text(2).toStdString();
    return "(no row)";
  }
};

TEST_F(CanvasTakeAndTimingProgramTest, SendSceneToOutputPutsTheMessageInTheStatusBarsOutputColumn) {
  MsgStatusBarWidget* bar = GetMessageStatusBar();
  ASSERT_NE(bar, nullptr);
  bar->RefreshFromProgram();
  const std::string label = Channel()->GetChannelLabel();
  ASSERT_EQ(OutputColumn(label), CMsgStatusDlgBar::kCleared);

  FocusCanvas();
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"HEADLINE", 600, 120), nullptr);
  Document().SetMessageNumber(31);
  ASSERT_TRUE(Document().RecordMessage(0)) << Document().GetLastSaveError();
  const std::string message = Channel()->GetCurrentMessageName();
  ASSERT_FALSE(message.empty());

  const int64_t taken = Output().FrameCount();
  QAction* send = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(send, nullptr);
  send->trigger();
  WaitForFrame(taken, [](const OutputFrame& f) { return testing::WhiteInk(f) > 100; });
  testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return OutputColumn(label) != CMsgStatusDlgBar::kCleared;
      },
      kFrameWait);
  EXPECT_EQ(OutputColumn(label), message) << "the output column does not show the message sent to air";
}

// A crawl at a set speed whose text is typed into takes the length its speed gives. When another node
// ends later, only the crawl's node ends elsewhere; when the crawl ends the scene, the whole scene is
// timed anew to end with it.
struct RateCase {
  const char* name;
  double rate;        // pixels a frame
  bool endsTheScene;  // the crawl's new end lies past the other node's
};

class CrawlRateProgramTest : public CanvasTakeAndTimingProgramTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(CrawlRateProgramTest, TypingIntoACrawlAtASetSpeedRetimesItsNodeOrTheScene) {
  const RateCase& c = GetParam();
  // Insert > Text Window, made to last 300 frames, and Insert > Crawl after it, both typed into.
  FocusCanvas();
  CWindow2D* still = Insert(CMfcglView::kCmdInsertText);
  ASSERT_NE(still, nullptr);
  QTest::keyClicks(Window()->CanvasWindow(), "STAYS");
  still->GetNode()->SetOutFrame(still->GetNode()->GetInFrame() + 299, false, true);
  CWindow2D* crawl = Insert(CMfcglView::kCmdInsertCrawl);
  ASSERT_NE(crawl, nullptr);
  QTest::keyClicks(Window()->CanvasWindow(), "NEWS");
  CNode* stillNode = still->GetNode();
  CNode* crawlNode = crawl->GetNode();
  const int32_t stillOut = stillNode->GetOutFrame();
  ASSERT_GT(stillOut, crawlNode->GetOutFrame());

  crawl->SetAnimationRate(c.rate);  // the automation's Rate
  QTest::keyClicks(Window()->CanvasWindow(), " AT SIX");
  ASSERT_EQ(crawl->Engine().DLObject().GetWideText(), u"NEWS AT SIX");
  ASSERT_EQ(still->Engine().DLObject().GetWideText(), u"STAYS");
  const int32_t end = crawlNode->GetInFrame() + crawl->ComputeDuration(c.rate, 29.97f);
  ASSERT_EQ(end > stillOut, c.endsTheScene) << "the case's rate does not give the end it is about";

  EXPECT_EQ(crawlNode->GetOutFrame(), end) << "the crawl does not end where its speed takes it";
  if (c.endsTheScene)
    EXPECT_GT(stillNode->GetOutFrame(), stillOut) << "the scene was not timed anew to the crawl's end";
  else
    EXPECT_EQ(stillNode->GetOutFrame(), stillOut) << "the other node was rescaled with the crawl";
}

INSTANTIATE_TEST_SUITE_P(Rates, CrawlRateProgramTest,
                         ::testing::Values(RateCase{"AnotherNodeEndsLater", 8.0, false},
                                           RateCase{"TheCrawlEndsTheScene", 0.5, true}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kesto
