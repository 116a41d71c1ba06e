// The road of one stored message to an emulated Tarq board, through the program as it starts: board
// discovery finds the board, the Tarq channel is the document's channel, the message is read back by
// its number (message 1125), put on air (1608) and read off the board's output.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QStatusBar>

#include "app/tests/TarqProgram.h"
#include "app/ui/MainWindow.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/InputState.h"
#include "platform/MainFrameMessages.h"
#include "platform/PngFile.h"
#include "platform/testing/WaitUntil.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int32_t kMessageNumber = 106;

// Every Sabr board type: the F32, F64, F64A and FSQ boards.
class TarqRoadTest : public testing::TarqProgramTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override { StartOnTarq("kesto-tarq-road", GetParam()); }

  // A white "KESTO" in the middle and a green picture left of it on the canvas scene.
  void BuildMessage() {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    ASSERT_NE(graph, nullptr);
    CMfcglView* canvas = m_session->Canvas();
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    ASSERT_TRUE(canvas->MakeCurrent());
    auto* window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -48;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    window->Engine().m_DefaultEff.m_NumEdges = 0;
    window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
    ASSERT_TRUE(window->CreateEngineWindow(nullptr, 400, 80));
    window->Engine().DLObject().SetWideText(u"KESTO");
    window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    auto* textNode = new CNode(window, graph, true);
    graph->AddNode(textNode, nullptr, -1, false);
    window->ResetTransformKeys();
    std::vector<uint8_t> green(64 * 64 * 4);
    for (size_t i = 0; i < green.size(); i += 4) {
      const uint32_t rgba = 0xFF00FF00u;
      std::memcpy(&green[i], &rgba, 4);
    }
    const auto picture = m_folder.Path() / "green.png";
    ASSERT_TRUE(WriteRgbaPng(picture, green.data(), 64, 64));
    auto* image = new C2DObjectPrimitive();
    ASSERT_TRUE(image->OpenImage(picture.string(), true));
    auto* imageNode = new CNode(image, graph, true);
    graph->AddNode(imageNode, nullptr, -1, false);
    image->ResetTransformKeys();
    imageNode->SetKey(XPosition, imageNode->GetInFrame(), -0.5, ModeDefault, true);
    canvas->ReleaseCurrent(wasCurrent);
  }
};

struct BoardPixels {
  int text = 0;   // white ink right of the middle
  int image = 0;  // green left of the middle
};

// What the board shows now, read through the channel (RGBA bytes, line 0 first).
BoardPixels ReadBoard(CFrameBufferTarq& tarq) {
  BoardPixels counts;
  if (tarq.GetZirnInterface() == nullptr || tarq.GetZirnInterface()->IsAnimationRunning()) return counts;
  std::vector<uint8_t> frame(size_t(720) * 576 * 4, 0);
  tarq.GetOutgoingFrame(frame.data());
  const int lines = tarq.GetOutputHeight();
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < 720; ++x) {
      const uint8_t* p = &frame[(size_t(y) * 720 + size_t(x)) * 4];
      if (x >= 360 && p[0] > 200 && p[1] > 200 && p[2] > 200) ++counts.text;
      if (x < 360 && p[1] > 200 && p[0] < 60 && p[2] < 60) ++counts.image;
    }
  return counts;
}

TEST_P(TarqRoadTest, AMessageReadByNumberPlaysOnTheDiscoveredBoard) {
  auto* tarq = dynamic_cast<CFrameBufferTarq*>(Channel());
  ASSERT_NE(tarq, nullptr) << "the document's channel is not the Tarq board's";
  ASSERT_TRUE(tarq->IsBoardBooted());
  EXPECT_EQ(m_session->Output(), nullptr) << "the board channel stands in for the memory output";
  BuildMessage();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kMessageNumber)));
  Channel()->PrepareNewScene(20);
  ASSERT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 0u);
  EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(kMessageNumber), 0), 1);
  ASSERT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 5u);

  EXPECT_EQ(SendToFrame(msg::kTransferToAir, WPARAM(-1), 1), 1);
  BoardPixels counts;
  const bool shown = testing::WaitUntil([&] {
    counts = ReadBoard(*tarq);
    return counts.text > 100 && counts.image > 1000;
  });
  EXPECT_TRUE(shown) << "text " << counts.text << ", picture " << counts.image;
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

INSTANTIATE_TEST_SUITE_P(SabrBoards, TarqRoadTest, ::testing::Values("0x800", "0x900", "0x950", "0xB00"));


// A Shift take of a crawl hands it to the board's own player through the program: the main window's
// status line names each character image while it is written and is cleared afterwards.
class TarqTransferRoadTest : public testing::TarqProgramTest {
protected:
  void SetUp() override { StartOnTarq("kesto-tarq-transfer"); }
};

TEST_F(TarqTransferRoadTest, AShiftTakeOfACrawlShowsItsCharactersOnTheStatusLine) {
  auto* tarq = dynamic_cast<CFrameBufferTarq*>(Channel());
  ASSERT_NE(tarq, nullptr);
  ASSERT_TRUE(tarq->IsBoardBooted());
  BuildCrawl();
  if (HasFatalFailure()) return;

  QStatusBar* bar = m_shell->GetMainWindow()->statusBar();
  std::vector<std::string> shown;
  const QMetaObject::Connection watching = QObject::connect(
      bar, &QStatusBar::messageChanged, bar, [&shown](const QString& text) { shown.push_back(text.toStdString()); });
  InputState* before = GetInputState();
  FixedInputState keys;
  keys.SetKeyDown(VK_SHIFT, true);
  SetInputState(&keys);
  const bool taken = tarq->TakeWithEffect(false, 0, 0);
  SetInputState(before);
  QObject::disconnect(watching);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(tarq->GetZirnInterface()->IsTransferActive());
  int scaling = 0, writing = 0;
  for (const std::string& text : shown) {
    scaling += text == "Scaling Character";
    writing += text == "Writing Character";
  }
  EXPECT_EQ(scaling, 5) << "K, E, S, T, O";
  EXPECT_EQ(writing, 5);
  EXPECT_EQ(bar->currentMessage().toStdString(), "");
  EXPECT_TRUE(m_prompt.Asked().empty());
}

}  // namespace
}  // namespace kesto
