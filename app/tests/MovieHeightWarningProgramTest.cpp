// A message read with a movie taller than 576 lines warns the operator through the main frame's
// warning box: the text about stream errors, a link line to the tutorial pages and the check box
// "&Don't show again", which keeps the warning away until the program ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/WarningBox.h"
#include "app/tests/RunningProgram.h"
#include "document/TimelineDoc.h"
#include "media/MovieMgr.h"
#include "media/MoviePrimitive.h"
#include "media/tests/MovieFixtures.h"
#include "platform/MainFrameMessages.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

struct ShownBox {
  std::string message, skipCaption, linkText, linkAddress;
};

class MovieHeightWarningProgramTest : public RunningProgramTest {
protected:
  void SetUp() override {
    CMovieMgr::SetHeightWarningOff(false);
    StartProgram("kesto-movie-height");
    m_frame->runWarningBox = [this](CWarningAllDialog& box) {
      m_boxes.push_back({box.Message(), box.SkipCaption(), box.LinkText(), box.LinkAddress()});
      if (m_tick) box.OnSkipClicked(true);
      return 1;
    };
  }
  void TearDown() override {
    RunningProgramTest::TearDown();
    CMovieMgr::SetHeightWarningOff(false);
  }
  // A message of one movie node showing a movie of that height.
  void StoreMovieMessage(int32_t number, int height) {
    MovieShape shape;
    shape.width = 8, shape.height = height, shape.frames = 1;
    const std::filesystem::path file = m_folder.Path() / ("movie-" + std::to_string(height) + ".avi");
    WriteMovie(file.string(), shape);
    CSceneGraph* graph = Channel()->GetSceneGraph();
    ASSERT_NE(graph, nullptr);
    auto* movie = new CMoviePrimitive();
    auto* node = new CNode(movie, graph, true);
    node->SetName("Clip");
    graph->AddNode(node, nullptr, -1, false);
    movie->ResetTransformKeys();
    ASSERT_TRUE(movie->SetMovieFile(file.string()));
    ASSERT_TRUE(Document().OnSaveDocument(MessagePath(number)));
    Channel()->PrepareNewScene(20);
  }
  void Read(int32_t number) { EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(number), 0), 1) << number; }

  std::vector<ShownBox> m_boxes;
  bool m_tick = false;
};

TEST_F(MovieHeightWarningProgramTest, ATallMovieWarnsWithTheTutorialLinkUntilDontShowAgain) {
  StoreMovieMessage(31, 576);
  StoreMovieMessage(32, 578);
  Read(31);
  EXPECT_TRUE(m_boxes.empty()) << "576 lines are no reason to warn";

  Read(32);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].message,
            "Movie height exceeds 576 lines.  This movie may generate Stream Errors during real time playback.  For "
            "information on optimizing movie playback, visit the free Velmar Kesto Pro Tutorials");
  EXPECT_EQ(m_boxes[0].skipCaption, "&Don't show again");
  EXPECT_EQ(m_boxes[0].linkText, "Velmar Kesto Pro Tutorials");
  EXPECT_EQ(m_boxes[0].linkAddress.rfind("https://", 0), 0u) << m_boxes[0].linkAddress;

  m_tick = true;
  Read(32);
  ASSERT_EQ(m_boxes.size(), 2u) << "the warning comes again until the operator ticks the box";
  Read(32);
  EXPECT_EQ(m_boxes.size(), 2u) << "ticked: no more height warnings";
}

}  // namespace
}  // namespace kesto::testing
