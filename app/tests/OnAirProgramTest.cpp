// Taking a graphic to air and off it again, as the operator does it in the running program: the Output
// menu and the take key put the canvas scene on the memory output, the Edit menu's erase commands take
// it off, and the output's frames show what went.

#include <gtest/gtest.h>

#include <fstream>

#include "app/tests/OnAirProgram.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/WavefrontModel.h"
#include "media/tests/MovieFixtures.h"
#include "platform/MainFrameMessages.h"
#include "document/TimelineDocCommands.h"
#include "playout/FrameBuffer.h"

namespace kesto {
namespace {

constexpr UINT kSendSceneToOutput = 40053;

class OnAirProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-on-air"); }

  bool Inked(const OutputFrame& frame) { return testing::WhiteInk(frame) > 100; }
  bool Clear(const OutputFrame& frame) { return frame.width > 0 && testing::WhiteInk(frame) == 0; }
};

// How the operator takes the canvas scene to air.
enum class Take { SendSceneToOutputMenu, KeypadSlashOnTheCanvas };

class TakeProgramTest : public OnAirProgramTest, public ::testing::WithParamInterface<Take> {};

TEST_P(TakeProgramTest, TheCanvasSceneGoesToAirAndTheTakeKeyTypesNothing) {
  // The operator types the title into the selected text window on the canvas.
  FocusCanvas();
  CWindow2D* text = AddWhiteText(CWindow2D::kText, u"", 500, 120);
  ASSERT_NE(text, nullptr);
  QTest::keyClicks(Window()->CanvasWindow(), "ONAIR");
  ASSERT_EQ(text->Engine().DLObject().GetWideText(), u"ONAIR");
  // The Output menu opened while another window of the program is the active one: the memory output's
  // transfer does not depend on which window that is.
  QMdiSubWindow* canvasFrame = CanvasFrame();
  ASSERT_NE(canvasFrame, nullptr);
  QMdiSubWindow* other = nullptr;
  for (QMdiSubWindow* window : canvasFrame->mdiArea()->subWindowList())
    if (window != canvasFrame) other = window;
  ASSERT_NE(other, nullptr) << "no other window to work in";
  canvasFrame->mdiArea()->setActiveSubWindow(other);
  QAction* send = MenuCommand(kSendSceneToOutput);
  ASSERT_NE(send, nullptr);
  EXPECT_TRUE(send->isEnabled()) << "Send scene to output is disabled for the memory output";

  const int64_t taken = Output().FrameCount();
  if (GetParam() == Take::SendSceneToOutputMenu) {
    send->trigger();
  } else {
    // Back on the canvas, the take key.
    FocusCanvas();
    PressKey(Window()->CanvasWindow(), Qt::Key_Slash, Qt::KeypadModifier);
  }
  const OutputFrame frame = WaitForFrame(taken, [this](const OutputFrame& f) { return Inked(f); });
  EXPECT_TRUE(Inked(frame)) << "no text on the output (frame " << frame.number << ")";
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"ONAIR") << "the take key was typed";
}

INSTANTIATE_TEST_SUITE_P(OnAir, TakeProgramTest,
                         ::testing::Values(Take::SendSceneToOutputMenu, Take::KeypadSlashOnTheCanvas),
                         [](const ::testing::TestParamInfo<Take>& info) {
                           return info.param == Take::SendSceneToOutputMenu ? "OutputMenu" : "KeypadSlash";
                         });

TEST_F(OnAirProgramTest, EraseAllOutputsAndEraseActiveOutputTakeTheGraphicOffTheMemoryOutput) {
  for (UINT erase : {doccmd::kEraseAllOutputs, doccmd::kEraseActiveOutput}) {
    SCOPED_TRACE(erase);
    Channel()->PrepareNewScene(20);
    ASSERT_NE(AddWhiteText(CWindow2D::kText, u"ON AIR", 500, 120), nullptr);
    const int64_t taken = Output().FrameCount();
    ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
    ASSERT_TRUE(Inked(WaitForFrame(taken, [this](const OutputFrame& f) { return Inked(f); }))) << "the take showed nothing";

    QAction* action = MenuCommand(erase);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled()) << action->text().toStdString() << " is disabled without a board panel";
    const int64_t onAir = Output().FrameCount();
    action->trigger();
    const OutputFrame frame = WaitForFrame(onAir, [this](const OutputFrame& f) { return Clear(f); });
    EXPECT_TRUE(Clear(frame)) << action->text().toStdString() << " left the graphic on air (frame " << frame.number
                              << ")";
  }
}

// A model whose surface shows a movie file goes to air with the movie's picture on it: the output's own
// copy of the scene gives the layer a movie of its own, on the play thread.
TEST_F(OnAirProgramTest, AModelWithAMovieOnItsSurfaceShowsTheMovieOnAir) {
  const std::string movie = (m_folder.Path() / "red.avi").string();
  testing::MovieShape shape;
  shape.width = 32;
  shape.height = 16;
  shape.frames = 30;
  shape.colour = [](int, int, int) { return testing::Rgb{230, 20, 20}; };
  testing::WriteMovie(movie, shape);
  const std::string file = (m_folder.Path() / "screen.obj").string();
  std::ofstream(m_folder.Path() / "screen.mtl") << "newmtl white\nKd 1 1 1\n";
  std::ofstream(file) << "mtllib screen.mtl\nv -1 -1 -3\nv 1 -1 -3\nv 1 1 -3\nv -1 1 -3\n"
                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl white\nf 1/1 2/2 3/3 4/4\n";
  Channel()->PrepareNewScene(20);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* model = new CWavefrontPrimitive();
  model->TakeModel(ReadObjFile(file));
  model->modelPath = file;
  model->lighting = false;
  ASSERT_TRUE(model->SetTextValue(AttrTextureFile, 1, movie.c_str(), 0));
  ASSERT_TRUE(model->SetIntValue(AttrTextureKind, 1, 2, 0));
  auto* node = new CNode(model, graph, true);
  node->SetName("Screen");
  graph->AddNode(node, nullptr, -1, false);
  model->ResetTransformKeys();

  auto red = [](const OutputFrame& f) {
    int count = 0;
    for (int32_t y = 0; y < f.height; y += 4)
      for (int32_t x = 0; x < f.width; x += 4) {
        const uint32_t p = f.PixelFromTop(x, y);
        count += (p & 0xFF) > 180 && ((p >> 8) & 0xFF) < 70 && ((p >> 16) & 0xFF) < 70;
      }
    return count;
  };
  const int64_t taken = Output().FrameCount();
  ASSERT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  const OutputFrame frame = WaitForFrame(taken, [&](const OutputFrame& f) { return red(f) > 200; });
  EXPECT_GT(red(frame), 200) << "the movie is not on the model's surface (frame " << frame.number << ")";
}

}  // namespace
}  // namespace kesto
