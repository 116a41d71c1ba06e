// The running program's canvas window takes a picture file dragged from another program (a local file
// URL) with Alt held as the background the operator chooses, and its frame's Reset View button brings
// the panned view back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "platform/PngFile.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

class CanvasDropProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto_canvas_drop");
    if (HasFatalFailure()) return;
    canvas = m_shell->GetMainWindow()->CanvasWindow();
    ASSERT_NE(canvas, nullptr);
  }
  // A drop at a point of the canvas with the keys held.
  bool DropFile(const std::filesystem::path& file, QPoint at, Qt::KeyboardModifiers keys) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(canvas, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(canvas, &drop);
    return drop.isAccepted();
  }

  CanvasWidget* canvas = nullptr;
};

TEST_F(CanvasDropProgramTest, APictureFileDroppedWithAltBecomesTheBackgroundTheOperatorChooses) {
  std::vector<uint8_t> pixels(32 * 32 * 4, 255);
  const std::filesystem::path file = m_folder.Path() / "backdrop.png";
  ASSERT_TRUE(WriteRgbaPng(file, pixels.data(), 32, 32));
  CMfcglView* view = m_session->Canvas();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(DropFile(file, QPoint(canvas->width() / 2, canvas->height() / 2), Qt::AltModifier));
  EXPECT_EQ(view->GetPendingBackgroundPath(), file.string());
  QWidget* choice = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "StretchCenterPopup" && widget->isVisible()) choice = widget;
  ASSERT_NE(choice, nullptr) << "the Stretch/Center choice is shown";
  choice->close();
  // The choice answers with message 1133: centred.
  SendMessage(view->Receiver(), CMfcglView::kMsgImportPendingBackground, CMfcglView::kBackgroundCentred, 0);
  EXPECT_EQ(m_session->Document().GetBackgroundKind(), 4);
}

TEST_F(CanvasDropProgramTest, TheResetViewButtonCentresThePannedView) {
  CMfcglView* view = m_session->Canvas();
  ASSERT_NE(view, nullptr);
  view->OnHScroll(1, 0, nullptr);
  ASSERT_NE(view->GetViewPositionX(), 0.0f);
  auto* frame = dynamic_cast<CChildFrame*>(view->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  // The frame's button goes along the main window's command chain to the canvas.
  ASSERT_TRUE(m_shell->GetMainWindow()->Commands().Execute(CChildFrame::kCmdResetScroll));
  EXPECT_EQ(view->GetViewPositionX(), 0.0f);
  const BarButton* button = nullptr;
  for (const BarButton& b : frame->GetViewAngleBar()->buttons)
    if (b.command == CChildFrame::kCmdResetScroll) button = &b;
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->indeterminate) << "at its defaults the button shows so";
}

}  // namespace
}  // namespace kesto
