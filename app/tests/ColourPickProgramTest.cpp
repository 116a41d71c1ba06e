// The colour dialog against the running program's canvas: with "Pic&k Up Color" on a left click takes
// the colour the canvas shows under the mouse, without it the canvas gets the click; Apply in a
// standalone edit sets the scene's background.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSpinBox>

#include "app/tests/RunningProgram.h"
#include "canvas/ui/CanvasWidget.h"
#include "elements/Background.h"
#include "properties/ColorDlg.h"
#include "properties/ColorReturns.h"
#include "properties/ui/ColorDlgWidget.h"

namespace kesto {
namespace {

class ColourPickProgramTest : public testing::RunningProgramTest {
protected:
  void SendLeftPress(CanvasWidget& canvas, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, canvas.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&canvas, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, canvas.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&canvas, &release);
  }
};

TEST_F(ColourPickProgramTest, PickUpTakesTheCanvasColourUnderTheMouse) {
  StartProgram("kesto_colour_pick");
  MainWindow* window = m_shell->GetMainWindow();
  CanvasWidget* canvas = window->CanvasWindow();
  ASSERT_NE(canvas, nullptr);
  canvas->repaint();
  const QImage shown = canvas->PresentedImage();
  ASSERT_FALSE(shown.isNull());
  const QPoint at(5, 5);
  const QColor expected = shown.pixelColor(at);

  CColorDlg& state = window->ColorDialog()->State();
  state.SetColorOrRamp(RGB(expected.red() ^ 0xFF, 1, 2), 255, nullptr);
  const COLORREF before = state.Color();
  SendLeftPress(*canvas, at);  // pick-up off: the canvas takes the click
  EXPECT_EQ(state.Color(), before);

  state.bPickUp = true;
  state.bSolidMode = false;
  state.transparency = 50;
  SendLeftPress(*canvas, at);
  EXPECT_EQ(state.Color(), RGB(BYTE(expected.red()), BYTE(expected.green()), BYTE(expected.blue())));
  EXPECT_TRUE(state.bSolidMode);
  EXPECT_EQ(state.transparency, 0);
  EXPECT_EQ(window->ColorDialog()->Field(3)->value(), expected.red());  // the fields follow
  state.bPickUp = false;
}

// With "Pic&k Up Color" on, the mouse over the canvas shows the picking cursor, a picture of its own
// (the rotate and scale modes keep the cross).
TEST_F(ColourPickProgramTest, PickingShowsACursorOfItsOwnOverTheCanvas) {
  StartProgram("kesto_colour_pick_cursor");
  MainWindow* window = m_shell->GetMainWindow();
  CanvasWidget* canvas = window->CanvasWindow();
  ASSERT_NE(canvas, nullptr);
  CColorDlg& state = window->ColorDialog()->State();
  const auto moveTo = [canvas](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
  };
  moveTo(QPoint(6, 6));
  EXPECT_NE(canvas->cursor().shape(), Qt::BitmapCursor);
  state.bPickUp = true;
  moveTo(QPoint(8, 8));
  const QCursor picking = canvas->cursor();
  ASSERT_EQ(picking.shape(), Qt::BitmapCursor) << "the picking cursor is the cross of the rotate mode";
  const QImage picture = picking.pixmap().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_GT(picture.pixelColor(picking.hotSpot()).alpha(), 0) << "the hot spot is the dropper's tip";
  state.bPickUp = false;
  moveTo(QPoint(10, 10));
  EXPECT_NE(canvas->cursor().shape(), Qt::BitmapCursor) << "picking off: the tool's cursor again";
}

TEST_F(ColourPickProgramTest, StandaloneApplySetsTheSceneBackground) {
  StartProgram("kesto_colour_background");
  MainWindow* window = m_shell->GetMainWindow();
  CColorDlg& state = window->ColorDialog()->State();
  window->ShowColorDialog();
  state.bStandalone = true;
  state.bColorEdited = true;
  state.SetColorOrRamp(RGB(120, 100, 90), 200, nullptr);
  ASSERT_TRUE(window->ColorReturnPaths()->OnApply());
  auto* background = dynamic_cast<CBackground*>(Document().GetActiveObject());
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(Document().GetBackgroundKind(), BkgSolid);
  EXPECT_EQ(background->colour, RGB(120, 100, 90));
  EXPECT_FLOAT_EQ(background->alpha, float(AlphaFromTransparency(state.transparency)) / 255.0f);
}

}  // namespace
}  // namespace kesto
