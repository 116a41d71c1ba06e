// The canvas window's two scroll bars pan the canvas camera: their arrows step it, their thumbs place it,
// the frame's "Reset Scroll Position" button shows the view is
// off its defaults, and pressing it brings camera and bars back to the middle.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "app/tests/OnAirProgram.h"
#include "canvas/ChildFrame.h"
#include "canvas/MfcglView.h"

namespace kesto {
namespace {

struct ScrollCase {
  const char* name;
  bool vertical;
  bool thumb;        // the thumb dragged to `position`, else the arrow towards the bar's end clicked
  int position;      // the bar's position afterwards
  float view;        // the camera's x (horizontal) or y (vertical) afterwards
};

class CanvasScrollBarsProgramTest : public testing::OnAirProgramTest,
                                    public ::testing::WithParamInterface<ScrollCase> {
protected:
  void SetUp() override { StartProgram("kesto-canvas-scroll"); }
  QScrollBar* Bar(bool vertical) {
    return Window()->findChild<QScrollBar*>(vertical ? "CanvasVerticalScroll" : "CanvasHorizontalScroll");
  }
  const BarButton* ResetButton() {
    auto* frame = dynamic_cast<CChildFrame*>(m_session->Canvas()->GetParentFrame());
    if (frame == nullptr) return nullptr;
    for (const BarButton& b : frame->GetViewAngleBar()->buttons)
      if (b.command == CChildFrame::kCmdResetScroll) return &b;
    return nullptr;
  }
};

TEST_P(CanvasScrollBarsProgramTest, TheBarPansTheCameraAndResetBringsItBack) {
  const ScrollCase& c = GetParam();
  CMfcglView* view = m_session->Canvas();
  FocusCanvas();

  QScrollBar* bar = Bar(c.vertical);
  ASSERT_NE(bar, nullptr) << "the canvas has no scroll bar";
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->minimum(), -500);
  EXPECT_EQ(bar->maximum(), 500);
  EXPECT_EQ(bar->value(), 0);
  ASSERT_NE(ResetButton(), nullptr);
  EXPECT_TRUE(ResetButton()->indeterminate) << "the view starts at its defaults";

  if (c.thumb) {
    bar->setSliderDown(true);
    bar->setSliderPosition(c.position);  // dragging: the bar tracks
    bar->setSliderDown(false);
  } else {
    // The arrow at the bar's far end (right, or bottom).
    const QPoint arrow = c.vertical ? QPoint(bar->width() / 2, bar->height() - 4) : QPoint(bar->width() - 4, bar->height() / 2);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, arrow);
  }
  QApplication::processEvents();
  EXPECT_FLOAT_EQ(c.vertical ? view->GetViewPositionY() : view->GetViewPositionX(), c.view);
  EXPECT_EQ(c.vertical ? view->GetViewPositionX() : view->GetViewPositionY(), 0.0f);
  EXPECT_EQ(bar->value(), c.position);
  EXPECT_EQ(view->GetScrollBar(c.vertical).pos, c.position);
  EXPECT_FALSE(ResetButton()->indeterminate) << "the button does not show the view is off its defaults";
  // "Reset Scroll Position" along the main window's command chain.
  ASSERT_TRUE(Window()->Commands().Execute(CChildFrame::kCmdResetScroll));
  QApplication::processEvents();
  EXPECT_EQ(view->GetViewPositionX(), 0.0f);
  EXPECT_EQ(view->GetViewPositionY(), 0.0f);
  EXPECT_EQ(bar->value(), 0) << "the bar stays where the pan left it";
  EXPECT_TRUE(ResetButton()->indeterminate);
}

INSTANTIATE_TEST_SUITE_P(Bars, CanvasScrollBarsProgramTest,
                         ::testing::Values(ScrollCase{"HorizontalArrow", false, false, 6, -0.5f},
                                           ScrollCase{"HorizontalThumb", false, true, 250, -20.0f},
                                           ScrollCase{"VerticalArrow", true, false, 6, 0.5f},
                                           ScrollCase{"VerticalThumb", true, true, 250, 20.0f}),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kesto
