// The canvas's own play moves its scene on frame by frame by the scene's own play state, as the output's
// play does: the scene plays by that state while the canvas plays it, a grouped member follows its group
// all through, looping included, and the scene rests on the canvas again once the play is over.

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/tests/OnAirProgram.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDocCommands.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

class CanvasPlayGroupProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-canvas-play-group"); }

  // Where the element was drawn across the canvas, lowest and highest, in the frames of [from, to]
  // the canvas's play showed while it was watched; none when it showed none of them.
  struct Span {
    double low = INFINITY, high = -INFINITY;
    int samples = 0;
    uint32_t states = 0;  // the scene's play states seen meanwhile
    double Width() const { return high - low; }
  };
  Span DrawnXWithin(const CPrimitive& element, int32_t from, int32_t to) {
    Span span;
    testing::WaitUntil(
        [&] {
          QApplication::processEvents();
          const int32_t frame = Channel()->GetCurrentFrame();
          if (!Channel()->IsPreviewPlaying() || frame > to) return true;
          if (frame < from) return false;
          const double x = element.modelview[12];
          span.low = std::min(span.low, x);
          span.high = std::max(span.high, x);
          ++span.samples;
          if (CSceneElements* record = Channel()->GetSceneGraph()->GetRecord()) span.states |= record->GetState();
          return false;
        },
        kFrameWait);
    return span;
  }
};

// A text grouped, the group moving aside and looped over the first third of the text's time: while the
// canvas plays, the scene plays by its state and the text goes where the group takes it, in the group's
// later rounds as in its first; at the end the scene is idle on the canvas again.
TEST_F(CanvasPlayGroupProgramTest, AMemberOfALoopingGroupFollowsItAllThroughTheCanvasPlay) {
  FocusCanvas();
  CWindow2D* window = AddWhiteText(CWindow2D::kText, u"GROUPED", 300, 100, "Member", 120);
  ASSERT_NE(window, nullptr);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CNode* member = graph->FindNodeByName("Member");
  ASSERT_NE(member, nullptr);
  ASSERT_GT(graph->GetSelectedCount(), 0) << "the new text is not selected";

  QAction* group = MenuCommand(doccmd::kGroup);
  ASSERT_NE(group, nullptr);
  ASSERT_TRUE(group->isEnabled());
  group->trigger();
  testing::WaitUntil([&] {
    QApplication::processEvents();
    return member->GetParent() != nullptr;
  });
  CNode* parent = member->GetParent();
  ASSERT_NE(parent, nullptr) << "the text was not grouped";
  const int32_t in = parent->GetInFrame();
  parent->SetKey(XPosition, in + 39, 300.0, ModeDefault, true);
  parent->SetOutFrame(in + 39, false, false);
  parent->SetLooping(true);
  ASSERT_EQ(member->GetOutFrame(), in + 119);
  // The text itself rises as it plays, so the scene is not a still.
  member->SetKey(YPosition, in + 119, 80.0, ModeDefault, true);

  CMfcglView* canvas = m_session->Canvas();
  ASSERT_TRUE(canvas->OnCmdMsg(CMfcglView::kCmdPlay, CN_COMMAND, nullptr));
  ASSERT_TRUE(Channel()->IsPreviewPlaying()) << "the canvas does not play";
  const Span first = DrawnXWithin(*window, in + 1, in + 38);
  ASSERT_GT(first.samples, 1) << "the canvas did not play the group's first round, stopped at "
                              << Channel()->GetCurrentFrame();
  ASSERT_GT(first.Width(), 0.0) << "the text does not move with its group";
  // The scene plays on the canvas by its own state, frame by frame, not only asked to.
  EXPECT_EQ(first.states, uint32_t(StatePlaying | StateBoardPlay)) << std::hex << first.states;
  const Span later = DrawnXWithin(*window, in + 41, in + 115);
  ASSERT_GT(later.samples, 1) << "the canvas did not play on past the group's first round";
  EXPECT_GT(later.Width(), first.Width() / 2) << "past the group's first round the text stands still: from "
                                               << later.low << " to " << later.high;
  testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return !Channel()->IsPreviewPlaying();
      },
      kFrameWait);
  ASSERT_FALSE(Channel()->IsPreviewPlaying()) << "the play does not end";
  CSceneElements* record = graph->GetRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetState(), uint32_t(StateIdle)) << "the played scene does not rest on the canvas";
  EXPECT_FALSE(graph->IsPlaying(false, false));
}

// Stopped by the operator halfway, the canvas's play leaves the scene idle on the canvas, not playing on.
TEST_F(CanvasPlayGroupProgramTest, AStoppedCanvasPlayLeavesTheSceneIdle) {
  FocusCanvas();
  CWindow2D* window = AddWhiteText(CWindow2D::kCrawl, u"STOPPED", 500, 120, "Crawl", 300);
  ASSERT_NE(window, nullptr);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  CSceneElements* record = graph->GetRecord();
  ASSERT_NE(record, nullptr);
  CMfcglView* canvas = m_session->Canvas();
  const int32_t start = Channel()->GetCurrentFrame();
  ASSERT_TRUE(canvas->OnCmdMsg(CMfcglView::kCmdPlay, CN_COMMAND, nullptr));
  testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return Channel()->IsPreviewPlaying() && Channel()->GetCurrentFrame() > start + 2;
      },
      kFrameWait);
  ASSERT_GT(Channel()->GetCurrentFrame(), start + 2) << "the canvas does not play";
  EXPECT_EQ(record->GetState(), uint32_t(StatePlaying | StateBoardPlay)) << std::hex << record->GetState();
  ASSERT_TRUE(canvas->OnCmdMsg(CMfcglView::kCmdStop, CN_COMMAND, nullptr));
  testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return !Channel()->IsBusy();
      },
      kFrameWait);
  ASSERT_FALSE(Channel()->IsBusy()) << "the stop leaves the channel busy";
  EXPECT_EQ(record->GetState(), uint32_t(StateIdle)) << std::hex << record->GetState();
  EXPECT_FALSE(graph->IsPlaying(false, false)) << "the stopped scene still counts as playing";
}

}  // namespace
}  // namespace kesto
