// The canvas of the running program under the operator's mouse: a press on a picture selects it, a drag
// moves it (the canvas shows it where it went), the rotate tool turns it, each drag is one undo step;
// Play previews the scene on the canvas and the play-on-output command plays it on the memory channel.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QMouseEvent>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "document/UndoList.h"
#include "elements/2DObjectPrimitive.h"
#include "platform/PngFile.h"
#include "playout/FrameBufferMemory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr UINT kEditPosition = 32928;
constexpr UINT kEditRotation = 32929;

class CanvasEditProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto_canvas_edit");
    if (HasFatalFailure()) return;
    canvas = m_shell->GetMainWindow()->CanvasWindow();
    ASSERT_NE(canvas, nullptr);
    view = m_session->Canvas();
    ASSERT_NE(view, nullptr);
    // The safe-title lines over the frame are no object the operator could pick.
    view->SetOverlaysEnabled(false);
  }

  // A picture at the scene's default place, animated over `frames` frames.
  CNode* AddPicture(int32_t frames) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    if (graph == nullptr) return nullptr;
    std::vector<uint8_t> pixels(64 * 64 * 4);
    const uint32_t green = 0xFF00FF00u;
    for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], &green, 4);
    const std::filesystem::path file = m_folder.Path() / "green.png";
    EXPECT_TRUE(WriteRgbaPng(file, pixels.data(), 64, 64));
    const bool wasCurrent = view->IsContextCurrent();
    if (!view->MakeCurrent()) return nullptr;
    auto* image = new C2DObjectPrimitive();
    CNode* node = nullptr;
    if (image->OpenImage(file.string(), true)) {
      node = new CNode(image, graph, true);
      node->SetName("Picture");
      graph->AddNode(node, nullptr, -1, false);
      image->ResetTransformKeys();
      if (frames > 1) {
        node->SetOutFrame(node->GetInFrame() + frames - 1, false, true);
        node->SetKey(XPosition, node->GetInFrame() + frames - 1, 0.05, ModeDefault, true);
      }
    } else {
      delete image;
    }
    view->ReleaseCurrent(wasCurrent);
    view->UpdateAnimationLength(nullptr);
    return node;
  }

  // The middle of what the canvas shows apart from its background (none: (-1, -1)).
  QPoint ObjectCentre() {
    canvas->repaint();
    const QImage shown = canvas->PresentedImage();
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    if (shown.isNull()) return QPoint(-1, -1);
    const QColor background = shown.pixelColor(0, 0);
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        const int difference = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                               std::abs(c.blue() - background.blue()) + std::abs(c.alpha() - background.alpha());
        if (difference < 90) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    if (right < 0) return QPoint(-1, -1);
    return QPoint((left + right) / 2, (top + bottom) / 2);
  }

  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
  }
  void Drag(QPoint from, QPoint to) {
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const QPoint step = (to - from) / 3;
    Send(QEvent::MouseMove, from + step, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseMove, from + step * 2, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  double Value(CNode* node, int32_t param) {
    FrameValuesRef values = node->GetFrameValues(Channel()->GetCurrentFrame(), 0, false);
    return values ? values[param] : 0.0;
  }
  // Runs the Qt event loop until the event is signalled; false after the limit.
  static bool ProcessUntil(HANDLE event) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (WaitForSingleObject(event, 10) == WAIT_OBJECT_0) {
        QCoreApplication::processEvents();
        return true;
      }
    }
    return false;
  }

  CanvasWidget* canvas = nullptr;
  CMfcglView* view = nullptr;
};

TEST_F(CanvasEditProgramTest, TheOperatorSelectsDragsRotatesAndUndoes) {
  CNode* picture = AddPicture(1);
  ASSERT_NE(picture, nullptr);
  const QPoint at = ObjectCentre();
  ASSERT_GE(at.x(), 0) << "the canvas does not show the picture";

  // A click selects the picture.
  Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(Document().GetCurrentNode(), picture);

  // A drag moves it; the canvas shows it where the mouse took it.
  CUndoList* undo = Document().GetUndoList();
  const size_t steps = undo->UndoableCount();
  const double x0 = Value(picture, XPosition);
  Drag(at, at + QPoint(30, 12));
  EXPECT_EQ(undo->UndoableCount(), steps + 1);
  EXPECT_GT(Value(picture, XPosition), x0);
  const QPoint moved = ObjectCentre();
  EXPECT_NEAR(moved.x(), at.x() + 30, 2);
  EXPECT_NEAR(moved.y(), at.y() + 12, 2);

  ASSERT_TRUE(undo->Undo());
  EXPECT_DOUBLE_EQ(Value(picture, XPosition), x0);
  const QPoint back = ObjectCentre();
  EXPECT_NEAR(back.x(), at.x(), 1);

  // The rotate tool of the main frame turns it: a horizontal drag about y.
  ASSERT_TRUE(m_frame->OnCmdMsg(kEditRotation, CN_COMMAND, nullptr));
  const double y0 = Value(picture, YRotation);
  Drag(at, at + QPoint(15, 0));
  EXPECT_DOUBLE_EQ(Value(picture, YRotation), y0 + 15.0);
  EXPECT_EQ(undo->UndoableCount(), steps + 1);
  ASSERT_TRUE(undo->Undo());
  EXPECT_DOUBLE_EQ(Value(picture, YRotation), y0);
  ASSERT_TRUE(m_frame->OnCmdMsg(kEditPosition, CN_COMMAND, nullptr));
}

TEST_F(CanvasEditProgramTest, PlayPreviewsOnTheCanvasAndThePlayOnOutputCommandPlaysTheChannel) {
  CNode* picture = AddPicture(8);
  ASSERT_NE(picture, nullptr);
  ASSERT_GT(view->GetFrameCount(), 1);
  ICanvasLink* link = m_frame->GetCanvasView();
  ASSERT_NE(link, nullptr);

  link->RunCommand(int(CMfcglView::kCmdPlay));
  ASSERT_TRUE(ProcessUntil(view->GetPlayingEvent()));
  EXPECT_GT(Channel()->GetCurrentFrame(), 0);  // the preview went through the frames
  MemoryOutput& output = *m_session->Output();
  const int64_t before = output.FrameCount();

  link->RunCommand(int(CMfcglView::kCmdPlayOnOutput));
  EXPECT_TRUE(output.WaitForFrames(before, 30000));
  ASSERT_TRUE(ProcessUntil(Channel()->GetPlayingEvent()));
  EXPECT_GT(output.FrameCount(), before);
}

// A hover over the picture shows the canvas's status line in the main window's status bar; the Rows
// menu's Insert Row edits the current text window, as one undo step.
TEST_F(CanvasEditProgramTest, TheStatusBarShowsTheCanvasLineAndTheRowsMenuEditsATextWindow) {
  CNode* picture = AddPicture(1);
  ASSERT_NE(picture, nullptr);
  const QPoint at = ObjectCentre();
  ASSERT_GE(at.x(), 0);
  Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(Document().GetCurrentNode(), picture);
  Send(QEvent::MouseMove, at + QPoint(3, 2), Qt::NoButton, Qt::NoButton);
  QCoreApplication::processEvents();
  const std::string line = m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString();
  EXPECT_EQ(line.rfind("X: ", 0), 0u) << line;
  EXPECT_NE(line.find("Obj: Picture"), std::string::npos) << line;

  CSceneGraph* graph = Channel()->GetSceneGraph();
  ASSERT_TRUE(view->MakeCurrent());
  auto* text = new CWindow2D(CWindow2D::kText);
  ASSERT_TRUE(text->CreateEngineWindow(view, 300, 120));
  text->Engine().DLObject().SetWideText(u"one\rtwo\rthree");
  auto* node = new CNode(text, graph, true);
  node->SetName("Rows");
  graph->AddNode(node, nullptr, -1, false);
  text->ResetTransformKeys();
  view->ReleaseCurrent(false);
  Document().NotifyViews(nullptr, kHintSelectNode, node);
  ASSERT_EQ(Document().GetCurrentNode(), node);
  text->Engine().DLObject().Active().SetCaret(1, 1);
  CUndoList* undo = Document().GetUndoList();
  const size_t steps = undo->UndoableCount();
  QAction* insertRow = m_shell->GetMainWindow()->CommandAction(CMfcglView::kCmdInsertRow);
  ASSERT_NE(insertRow, nullptr);
  insertRow->trigger();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (text->Engine().DLObject().Active().Paragraphs().size() != 4 && std::chrono::steady_clock::now() < limit)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"one\rtwo\r\rthree");
  ASSERT_EQ(undo->UndoableCount(), steps + 1);
  EXPECT_EQ(undo->GetEvents().back()->GetText(), "Rows: add row");
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(text->Engine().DLObject().GetWideText(), u"one\rtwo\rthree");
}

}  // namespace
}  // namespace kesto
