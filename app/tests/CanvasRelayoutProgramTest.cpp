// A canvas opened on the shown document area is placed by its first relayout: centred across the area, 10
// pixels below its top on a screen taller than 750 pixels and 3 below it on a smaller one (the off-screen
// screen is 800x600), unless the "Canvas" layout record holds a usable place, where it goes instead.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "platform/WindowLayout.h"

namespace kesto {
namespace {

struct PlaceCase {
  const char* name;
  bool stored;  // a "Canvas" record 40 pixels right of and 60 below the area's corner
};

class CanvasRelayoutProgramTest : public testing::RunningProgramTest,
                                  public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(CanvasRelayoutProgramTest, ANewCanvasIsCentredOrGoesToItsStoredPlace) {
  const PlaceCase& c = GetParam();
  StartProgram("kesto-canvas-relayout");
  MainWindow* window = m_shell->GetMainWindow();
  window->show();
  QApplication::processEvents();
  QMdiArea* area = window->DocumentArea();
  ASSERT_TRUE(area->isVisible());
  const QPoint origin = area->viewport()->mapToGlobal(QPoint(0, 0));
  const QSize frameSize = window->CanvasFrame()->frameGeometry().size();
  if (c.stored) {
    const RECT place{origin.x() + 40, origin.y() + 60, origin.x() + 40 + frameSize.width(),
                     origin.y() + 60 + frameSize.height()};
    ASSERT_TRUE(SavePlacementRecord(kCanvasRecord, place, kShowNormal));
  }

  // File > Close, then File > New Canvas.
  window->CloseSceneDocument();
  QApplication::processEvents();
  ASSERT_NE(window->AddDocumentWindow({}), nullptr);
  m_session = window->Session();
  QApplication::processEvents();
  ChildFrameWidget* frame = window->CanvasFrame();
  ASSERT_NE(frame, nullptr);
  const QRect placed = frame->frameGeometry();
  if (c.stored) {
    EXPECT_EQ(placed.topLeft(), QPoint(40, 60)) << "the stored place is not used";
  } else {
    EXPECT_EQ(placed.left(), area->viewport()->width() / 2 - placed.width() / 2) << "not centred across the area";
    const int screenHeight = window->screen()->geometry().height();
    EXPECT_EQ(placed.top(), screenHeight <= 750 ? 3 : 10) << "on a screen " << screenHeight << " high";
  }
}

INSTANTIATE_TEST_SUITE_P(Places, CanvasRelayoutProgramTest,
                         ::testing::Values(PlaceCase{"Centred", false}, PlaceCase{"Stored", true}),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kesto
