// The canvas window's two scroll bars pan the canvas camera: their arrows step it, their thumbs place it,
// and the canvas's picture moves with it (right: the scene moves left; down: it moves up). The frame's
// "Reset Scroll Position" button shows the view is off its defaults, and pressing it brings camera, bars
// and picture back to the middle.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <climits>
#include <cstdlib>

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
  bool leaves;       // the pan takes the text out of the canvas window altogether
};

// The white ink's box in the canvas's picture.
struct Ink {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  int CentreX() const { return (left + right) / 2; }
  int CentreY() const { return (top + bottom) / 2; }
};
Ink WhiteInk(const QImage& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() < 200 || c.green() < 200 || c.blue() < 200) continue;
      ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
    }
  return ink;
}

class CanvasScrollBarsProgramTest : public testing::OnAirProgramTest,
                                    public ::testing::WithParamInterface<ScrollCase> {
protected:
  void SetUp() override {
    StartProgram("kesto-canvas-scroll");
    // Only the text is white: no safe-title lines.
    ASSERT_TRUE(m_frame->GetPreferences()->SetInt("DISPLAYSAFETITLE", 0));
  }
  QImage Shown() {
    QApplication::processEvents();
    return Window()->CanvasWindow()->grab().toImage();
  }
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
  ASSERT_NE(AddWhiteText(CWindow2D::kText, u"PAN", 300, 120), nullptr);
  const QImage beforeImage = Shown();
  if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES")) beforeImage.save(QString(keep) + "/canvas-scroll-before.png");
  const Ink before = WhiteInk(beforeImage);
  ASSERT_FALSE(before.Empty()) << "the canvas does not show the text";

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
  // The picture: right moves the scene left, down moves it up, and nothing moves across the bar.
  const QImage pannedImage = Shown();
  if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES"))
    pannedImage.save(QString(keep) + "/canvas-scroll-" + c.name + ".png");
  const Ink panned = WhiteInk(pannedImage);
  if (c.leaves) {
    EXPECT_TRUE(panned.Empty()) << "the text stays in the canvas window at " << panned.CentreX() << ","
                                << panned.CentreY();
  } else {
    ASSERT_FALSE(panned.Empty()) << "the text left the canvas window";
    const int along = c.vertical ? before.CentreY() - panned.CentreY() : before.CentreX() - panned.CentreX();
    const int across = c.vertical ? panned.CentreX() - before.CentreX() : panned.CentreY() - before.CentreY();
    EXPECT_GT(along, 5) << "the canvas's picture does not move with the bar";
    EXPECT_LE(std::abs(across), 1);
  }
  // "Reset Scroll Position" along the main window's command chain.
  ASSERT_TRUE(Window()->Commands().Execute(CChildFrame::kCmdResetScroll));
  QApplication::processEvents();
  EXPECT_EQ(view->GetViewPositionX(), 0.0f);
  EXPECT_EQ(view->GetViewPositionY(), 0.0f);
  EXPECT_EQ(bar->value(), 0) << "the bar stays where the pan left it";
  EXPECT_TRUE(ResetButton()->indeterminate);
  const Ink back = WhiteInk(Shown());
  EXPECT_EQ(back.CentreX(), before.CentreX()) << "the picture stays panned";
  EXPECT_EQ(back.CentreY(), before.CentreY()) << "the picture stays panned";
}

INSTANTIATE_TEST_SUITE_P(Bars, CanvasScrollBarsProgramTest,
                         ::testing::Values(ScrollCase{"HorizontalArrow", false, false, 6, -0.5f, false},
                                           ScrollCase{"HorizontalThumb", false, true, 250, -20.0f, true},
                                           ScrollCase{"VerticalArrow", true, false, 6, 0.5f, false},
                                           ScrollCase{"VerticalThumb", true, true, 250, 20.0f, true}),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kesto
