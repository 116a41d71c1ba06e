// Taking a graphic to air and off it again, as the operator does it in the running program: the Output
// menu and the take key put the canvas scene on the memory output, the Edit menu's erase commands take
// it off, and the output's frames show what went.

#include <gtest/gtest.h>

#include "app/tests/OnAirProgram.h"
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

}  // namespace
}  // namespace kesto
