// What the canvas of the running program draws of a selected 3D element: its motion path, once "Show
// Path" made one, with the key points the mouse picks.

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "app/tests/OnAirProgram.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/WavefrontModel.h"
#include "scene/EditableMotionPath.h"

namespace kesto {
namespace {

constexpr UINT kCmdShowPath = 41059;

struct Ink {
  int count = 0;
  QPoint centre;
};

Ink InkOf(const QImage& image, const std::function<bool(QColor)>& test) {
  Ink ink;
  int64_t sx = 0, sy = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (test(image.pixelColor(x, y))) {
        ++ink.count;
        sx += x;
        sy += y;
      }
  if (ink.count > 0) ink.centre = QPoint(int(sx / ink.count), int(sy / ink.count));
  return ink;
}

// A path's end point (0.8, 0, 0), not the full red of a selection box.
bool PathEndRed(QColor c) { return c.red() > 185 && c.red() < 225 && c.green() < 40 && c.blue() < 40; }
// A path's every fifth sample (0.204, 0.392, 0.671).
bool PathFifthBlue(QColor c) {
  return c.red() > 35 && c.red() < 70 && c.green() > 85 && c.green() < 115 && c.blue() > 155 && c.blue() < 185;
}
bool White(QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }

class CanvasSelectionDrawingProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-canvas-selection"); }

  QImage Shown() {
    QApplication::processEvents();
    return Window()->CanvasWindow()->grab().toImage();
  }
  void Click(QPoint at) {
    QWidget* canvas = Window()->CanvasWindow();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(canvas, &event);
    }
  }

  // A white square of a model, moving from the left to the right over 30 frames at depth -3.
  CNode* AddMovingSquare() {
    const std::string file = (m_folder.Path() / "square.obj").string();
    std::ofstream(m_folder.Path() / "square.mtl") << "newmtl white\nKd 1 1 1\n";
    std::ofstream(file) << "mtllib square.mtl\nv -0.2 -0.2 0\nv 0.2 -0.2 0\nv 0.2 0.2 0\nv -0.2 0.2 0\n"
                           "usemtl white\nf 1 2 3 4\n";
    CSceneGraph* graph = Channel()->GetSceneGraph();
    auto* model = new CWavefrontPrimitive();
    model->TakeModel(ReadObjFile(file));
    model->modelPath = file;
    model->lighting = false;
    auto* node = new CNode(model, graph, true);
    node->SetName("Square");
    graph->AddNode(node, nullptr, -1, false);
    model->ResetTransformKeys();
    node->SetOutFrame(29, false, false);
    for (int32_t frame : {0, 29}) {
      node->SetKey(XPosition, frame, frame == 0 ? -0.8 : 0.8, -1, true);
      node->SetKey(ZPosition, frame, -3.0, -1, true);
    }
    return node;
  }
};

TEST_F(CanvasSelectionDrawingProgramTest, TheSelectedElementsMotionPathIsDrawnOnTheCanvas) {
  CNode* node = AddMovingSquare();
  ASSERT_NE(node, nullptr);
  Document().SelectNode(node, true, false, false, nullptr);
  Document().NotifyViews(nullptr, kHintSelectNode, node);
  ASSERT_EQ(Document().GetCurrentNode(), node);

  // Show Path: the path runs through its two keys; its end point is drawn where the square goes.
  const int endBefore = InkOf(Shown(), PathEndRed).count;
  ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(kCmdShowPath, CN_COMMAND, nullptr));
  ASSERT_NE(node->GetPrimitive()->GetMotionPath(false), nullptr) << "Show Path made no path";
  const QImage shown = Shown();
  if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES")) shown.save(QString(keep) + "/path.png");
  EXPECT_GT(InkOf(shown, PathEndRed).count, endBefore + 10) << "the path's end point is not drawn";
}

// A click on a shown path's point selects that point of the path: the canvas remembers it, the path
// holds it as its selection (drawn white) and it names its key frame; a click off the path picks none.
TEST_F(CanvasSelectionDrawingProgramTest, AClickOnAShownPathSelectsThePointUnderIt) {
  CNode* node = AddMovingSquare();
  ASSERT_NE(node, nullptr);
  Document().SelectNode(node, true, false, false, nullptr);
  Document().NotifyViews(nullptr, kHintSelectNode, node);
  ASSERT_TRUE(m_session->Canvas()->OnCmdMsg(kCmdShowPath, CN_COMMAND, nullptr));
  auto* path = dynamic_cast<CEditableMotionPath*>(node->GetPrimitive()->GetMotionPath(false));
  ASSERT_NE(path, nullptr);
  const QImage before = Shown();
  const Ink end = InkOf(before, PathEndRed);
  ASSERT_GT(end.count, 10) << "the path's end point is not drawn";
  // The fifth samples lie left of the end point; the rightmost one is sample 25 (frame 25).
  Ink fifth;
  for (int x = end.centre.x() - 4; x > 0 && fifth.count == 0; --x)
    for (int dy = -3; dy <= 3 && fifth.count == 0; ++dy)
      if (PathFifthBlue(before.pixelColor(x, end.centre.y() + dy))) {
        fifth.count = 1;
        fifth.centre = QPoint(x - 2, end.centre.y() + dy);
      }
  ASSERT_GT(fifth.count, 0) << "no fifth sample is drawn left of the end point";

  const struct {
    const char* what;
    QPoint at;
    int32_t key;
    int32_t frame;
    bool keyPoint;
  } cases[] = {
      {"the end point", end.centre, 29, 29, true},
      {"the sample of frame 25", fifth.centre, 25, 25, false},
      {"empty canvas below the path", end.centre + QPoint(0, 60), -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Click(c.at);
    const CMfcglView::PathKeyPick& pick = m_session->Canvas()->GetPathKeyPick();
    EXPECT_EQ(pick.key, c.key) << "the canvas picked another point";
    EXPECT_EQ(path->GetSelection(), c.key) << "the path does not hold the picked point";
    EXPECT_EQ(path->GetSelectedKeyFrame(), c.frame);
    if (c.key < 0) continue;
    EXPECT_EQ(path->GetSelectedPoint() != nullptr && path->IsKeyPointSelected(), c.keyPoint);
    const QImage shown = Shown();
    if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES")) shown.save(QString(keep) + "/picked.png");
    EXPECT_TRUE(White(shown.pixelColor(c.at))) << "the picked point is not drawn selected";
  }
}

}  // namespace
}  // namespace kesto
