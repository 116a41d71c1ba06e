// An output that falls behind its frame rate, in the running program: a scene far too heavy for the
// channel's rate is taken to air and played, the status bar says "<STREAM ERROR>" with the time code
// of the last frame shown, and Edit > Erase All Outputs clears it; once the play has ended, a script
// clearing the channel's canvas scenes clears it.

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "app/StatusBar.h"
#include "app/tests/OnAirProgram.h"
#include "document/TimelineDocCommands.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/PngFile.h"
#include "playout/SceneManager.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scripting/ScriptSite.h"

namespace kesto {
namespace {

constexpr UINT kSendSceneToOutput = 40053;
constexpr int32_t kSceneFrames = 600;
// A play that ends well before the test's waits do, however far behind it falls.
constexpr int32_t kShortSceneFrames = 6;
// Pictures over the whole raster, each turned a little: every one a textured quad filling every
// pixel of both fields, many times what one frame time allows on any processor.
constexpr int kPictures = 120;

class StreamError : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-stream-error"); }

  std::string ChannelPane() {
    CKestoStatusBar& bar = m_frame->GetStatusBar();
    const StatusPane* pane = bar.GetPane(bar.CommandToIndex(kChannelStatusPaneId));
    return pane != nullptr ? pane->text : std::string();
  }

  // The heavy scene on the canvas, in the canvas's raster, `frames` long.
  bool AddHeavyScene(int32_t frames = kSceneFrames) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    const SceneRaster raster = Channel()->GetRaster();
    if (graph == nullptr || canvas == nullptr || raster.width <= 0 || raster.height <= 0) return false;
    std::vector<uint8_t> pixels(size_t(raster.width) * size_t(raster.height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 4 == 3 ? 0xC0 : (i * 7) % 251);
    const std::filesystem::path file = m_folder.Path() / "heavy.png";
    if (!WriteRgbaPng(file, pixels.data(), raster.width, raster.height)) return false;
    if (!canvas->MakeCurrent()) return false;
    bool all = true;
    for (int i = 0; i < kPictures && all; ++i) {
      auto* image = new C2DObjectPrimitive();
      if (!image->OpenImage(file.string(), true)) {
        delete image;
        all = false;
        break;
      }
      auto* node = new CNode(image, graph, true);
      node->SetName("Heavy");
      graph->AddNode(node, nullptr, -1, false);
      image->ResetTransformKeys();
      node->SetOutFrame(node->GetInFrame() + frames - 1, false, true);
      // Turning over the scene's length: every frame of the play is drawn anew.
      node->SetKey(ZRotation, node->GetInFrame(), 0.5 + 0.01 * i, ModeDefault, true);
      node->SetKey(ZRotation, node->GetInFrame() + frames - 1, 5.0 + 0.01 * i, ModeDefault, true);
    }
    canvas->ReleaseCurrent(false);
    canvas->UpdateAnimationLength(nullptr);
    return all;
  }

  // To air from the Output menu, then played there (Play On Output, Ctrl+Alt+PgUp).
  void SendAndPlay() {
    QAction* send = MenuCommand(kSendSceneToOutput);
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(send->isEnabled());
    const int64_t before = Output().FrameCount();
    send->trigger();
    WaitForFrame(before, [](const OutputFrame& f) { return f.width > 0; });
    FocusCanvas();
    PressKey(Window()->CanvasWindow(), Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier);
  }

  bool WaitForPane(bool withError) {
    return testing::WaitUntil(
        [&] {
          QApplication::processEvents();
          return (ChannelPane().find("<STREAM ERROR>") != std::string::npos) == withError;
        },
        kFrameWait);
  }
};

// The error stays shown once the late play has ended, and goes when the channel's canvas scenes are
// cleared.
TEST_F(StreamError, ClearingTheCanvasScenesClearsTheStreamErrorOfAnEndedPlay) {
  ASSERT_TRUE(AddHeavyScene(kShortSceneFrames));
  SendAndPlay();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForPane(true)) << "the status bar says \"" << ChannelPane() << "\"";
  // Each of the heavy frames takes the software driver seconds on a busy machine: the play is given
  // longer than one frame's wait to end.
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        CSceneGraph* onAir = Channel()->GetOutputSceneManager()->GetCurrentSceneGraph();
        return onAir != nullptr && !onAir->IsPlaying(false, false);
      },
      3 * kFrameWait))
      << "the play does not end";
  QApplication::processEvents();
  EXPECT_NE(ChannelPane().find("<STREAM ERROR>"), std::string::npos) << ChannelPane();

  // A script deletes the canvas's only scene (the empty one the send left there): the channel clears
  // its canvas side, and with it the error.
  ASSERT_EQ(Channel()->GetCanvasSceneManager()->GetSceneCount(), 1);
  const int32_t result = RunMacroScript("Set fb = Kesto.FrameBuffer(" + std::to_string(Channel()->GetNumber()) +
                                        ")\r\nIf Not fb.DeleteScene(fb.Scene) Then Err.Raise 5\r\n");
  ASSERT_EQ(result, 0) << GetMacroEngineErrorText();
  EXPECT_TRUE(WaitForPane(false)) << "the status bar still says \"" << ChannelPane() << "\"";
  EXPECT_FALSE(m_frame->ShowsStreamError(Channel()->GetNumber()));
}

TEST_F(StreamError, AnOutputFallingBehindShowsAStreamErrorUntilTheOutputIsErased) {
  ASSERT_TRUE(AddHeavyScene());
  EXPECT_EQ(ChannelPane().find("<STREAM ERROR>"), std::string::npos) << ChannelPane();
  SendAndPlay();
  if (HasFatalFailure()) return;

  // The output takes a frame each frame time; the play renders far fewer, and the first frame time
  // with none to show is reported.
  std::string shown;
  testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        shown = ChannelPane();
        return shown.find("<STREAM ERROR>") != std::string::npos;
      },
      kFrameWait);
  ASSERT_NE(shown.find(" <STREAM ERROR>"), std::string::npos) << "the status bar says \"" << shown << "\" ";
  // The time code of the last frame shown: "HH:MM:SS:FF".
  ASSERT_GE(shown.size(), 11u);
  for (size_t i : {size_t(2), size_t(5), size_t(8)}) EXPECT_EQ(shown[i], ':') << shown;
  EXPECT_TRUE(m_frame->ShowsStreamError(Channel()->GetNumber()));

  // Off air: the error goes with what was on air.
  QAction* erase = MenuCommand(doccmd::kEraseAllOutputs);
  ASSERT_NE(erase, nullptr);
  ASSERT_TRUE(erase->isEnabled());
  erase->trigger();
  testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return ChannelPane().find("<STREAM ERROR>") == std::string::npos;
      },
      kFrameWait);
  EXPECT_EQ(ChannelPane().find("<STREAM ERROR>"), std::string::npos) << ChannelPane();
  EXPECT_FALSE(m_frame->ShowsStreamError(Channel()->GetNumber()));
}

}  // namespace
}  // namespace kesto
