// The grid widget off screen: a painted grid shows each cell state's colour in the model's cell
// rectangles, a click reaches the model's hit test, the flash timers run as Qt timers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "platform/MessageHub.h"
#include "playlist/ui/PlayListGridWidget.h"
#include "playlist/ui/PlayListTimeCodeOffsetView.h"
#include "playlist/ui/PlayListWaitView.h"
#include "playlist/PlayListWaits.h"

#include <QTimer>
#include <thread>
#include "playlist/tests/PlayListFakes.h"

#include <QLineEdit>
#include <QRadioButton>

namespace kesto {
namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so all three are
// static. An application that already exists is reused, since a process may have only one.
QApplication& App() {
  static int argc = 1;
  static char name[] = "playlist-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

// Members are built in the order they are declared: the host is registered and the hub exists
// before the grid, which takes the hub's address. The widget comes last because it refers to the
// grid.
struct WidgetFixture : ::testing::Test {
  WidgetFixture() : hub(QueueMessageHub::Mode::CallerPumps), grid(&hub) {
    App();
    widget = std::make_unique<PlayListGridWidget>(grid);
    widget->resize(800, 20 + 10 * 20);
    for (const ColumnInfo& column : set.table) {
      // A negative id marks the end of the filled part of the table.
      if (column.id < 0) break;
      grid.AddColumn(column);
    }
    grid.InitLines(true, 0);
  }
  // The widget goes first, while the grid it refers to is still whole.
  ~WidgetFixture() override { widget.reset(); }

  // render() draws straight into the image, so the widget need not be shown. RGB32 has no
  // transparency, which lets the tests compare exact colours.
  QImage Paint() {
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);
    return image;
  }
  // The colour in the middle of a cell's filled part (away from its text).
  static QColor Inside(const QImage& image, const QRect& cell) {
    // Four pixels in from the corner lies inside the one-pixel frame that the tests sample
    // separately at an offset of 1.
    return image.pixelColor(cell.left() + 4, cell.top() + 4);
  }

  testing::FakePlayListHost host;
  QueueMessageHub hub;
  CPlayListCtrl grid;
  PlayListColumnSet set = BuildStandardColumnSet(PlayListChannelChoices(false, false));
  std::unique_ptr<PlayListGridWidget> widget;
};

// Three rows are put into different states before one paint. Row 1 has a disabled and a selected
// cell with an ordinary one between them, row 2 flashes, and row 3 is left blank.
TEST_F(WidgetFixture, EachCellStatePaintsItsColourInItsRectangle) {
  CPlayListLine* line = grid.GetLineAt(1);
  line->SetEnabled(plcol::kControl, false);
  CPlayListField::Flags* flags = nullptr;
  // The flags returned are the line's own, so writing through the pointer selects the cell without
  // any call to the grid.
  line->GetFieldFlags(plcol::kEffect, &flags);
  flags->selected = 1;
  grid.FlashLine(2, 500, 0, RGB(255, 0, 0), 0);  // steady: shown at once
  const QImage image = Paint();
  EXPECT_EQ(Inside(image, widget->CellRect(1, 1)), QColor(100, 100, 100));
  EXPECT_EQ(Inside(image, widget->CellRect(1, 3)), QColor(0, 0, 0));
  EXPECT_EQ(Inside(image, widget->CellRect(1, 2)), QColor(255, 255, 255));
  EXPECT_EQ(Inside(image, widget->CellRect(2, 0)), QColor(255, 0, 0));
  // The flash colours only the line cell in column 0. Its neighbour in the same row stays white.
  EXPECT_EQ(Inside(image, widget->CellRect(2, 1)), QColor(255, 255, 255));
  EXPECT_EQ(Inside(image, widget->CellRect(3, 4)), QColor(100, 100, 100));  // speed is off on blank lines
  // The focus row (0, line cell) is framed in yellow; other rows in the button face.
  const QRect focus = widget->CellRect(0, 2);
  EXPECT_EQ(image.pixelColor(focus.left() + 5, focus.top() + 1), QColor(255, 255, 0));
  const QRect plain = widget->CellRect(4, 2);
  EXPECT_EQ(image.pixelColor(plain.left() + 5, plain.top() + 1), QColor(192, 192, 192));
  // The frame is light along the top and darker along the bottom, so both edges are sampled, one
  // pixel inside the cell.
  EXPECT_EQ(image.pixelColor(plain.left() + 5, plain.bottom() - 1), QColor(128, 128, 128));
}

// sendEvent delivers the press before it returns, so the model can be checked on the next line
// without an event loop. The position comes from the widget's own CellRect, which keeps the test
// independent of column widths.
TEST_F(WidgetFixture, AClickReachesTheHitTestAndMovesTheFocus) {
  const QRect cell = widget->CellRect(5, 5);
  const QPointF at(cell.center());
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget.get(), &press);
  EXPECT_EQ(grid.GetTargetRow(), 5);
  EXPECT_EQ(grid.GetTargetColumn(), 5);
  // Starting at -1 makes the checks fail if GetFocusCell leaves the outputs alone.
  int32_t row = -1, column = -1;
  grid.GetFocusCell(&row, &column);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(column, 5);
  const QImage image = Paint();
  EXPECT_EQ(image.pixelColor(cell.left() + 5, cell.top() + 1), QColor(255, 255, 0));
}

// Flashing row 0 uses timer id 1, and a second call with all zeros stops it. Only starting and
// stopping are checked; no time has to pass.
TEST_F(WidgetFixture, FlashTimersRunAsQtTimers) {
  grid.FlashLine(0, 300, 200, RGB(0, 0, 255), 0);
  EXPECT_TRUE(widget->HasTimer(1));
  grid.FlashLine(0, 0, 0, 0, 0);
  EXPECT_FALSE(widget->HasTimer(1));
}

// The first half changes the sign and the text and reads them from the model after accept(). In
// the second half the click on the start time choice reaches the model at once, without accept(),
// and also enables the edit field.
TEST(PlayListTimeCodeOffsetView, ShowsTheModelAndHandsBackTheChoice) {
  App();
  CPlayListTimeCodeOffset model;
  model.offsetMode = 1;
  model.text = "00:00:02:00";
  PlayListTimeCodeOffsetView view(model, 25.0f);
  EXPECT_EQ(view.windowTitle(), "Timecode Offset");
  EXPECT_TRUE(view.Positive()->isChecked());
  EXPECT_TRUE(view.Play()->isHidden());
  EXPECT_EQ(view.Editor()->text(), "00:00:02:00");
  view.Negative()->setChecked(true);
  view.Editor()->setText("00:00:03:00");
  view.accept();
  EXPECT_EQ(model.positive, 0);
  EXPECT_EQ(model.text, "00:00:03:00");

  CPlayListTimeCodeOffset relative;
  PlayListTimeCodeOffsetView second(relative, 25.0f);
  EXPECT_EQ(second.windowTitle(), "Timecodes Relative To");
  EXPECT_FALSE(second.Editor()->isEnabled());
  second.StartTime()->click();
  EXPECT_EQ(relative.startTimeChoice, 1);
  EXPECT_TRUE(second.Editor()->isEnabled());
}

// Offers no stop event and no receiver, so the waits below end through their own timer or a close
// request.
class ViewOwner : public IPlayListWaitOwner {
public:
  ReceiverId GetReceiver() const override { return 0; }
  PlayListTimeCode GetCurrentTimecode() const override { return {}; }
  HANDLE GetStopEvent() const override { return nullptr; }
};

// Two frames at 30 fps make a delay of about 67 ms. When it runs out the dialog returns kOk and
// the event is set; a closed dialog returns kClosed and leaves the event unset.
TEST(PlayListWaitView, ADelayEndsOnItsTimerAndACloseFromAnotherThreadEndsAKeyWait) {
  App();
  ViewOwner owner;
  // The event is manual-reset, so a successful wait does not clear it. That is why ResetEvent has
  // to come before the second half, whose last check would otherwise see the old signal.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  auto length = std::make_unique<PlayListTimeCode>();
  length->FromText("00:00:00:02", 30.0f);
  CPlayListWaitParams delay(kWaitDelay, event, std::move(length));
  CPlayListWaitDialog first(delay, owner);
  EXPECT_EQ(RunPlayListWaitDialog(first, nullptr), CPlayListWaitDialog::kOk);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

  ResetEvent(event);
  CPlayListWaitParams key(kWaitKey, event);
  CPlayListWaitDialog second(key, owner);
  std::thread closer;
  // The zero timer fires only once the dialog's event loop runs, so the close request arrives
  // while the dialog is waiting and not before it has started.
  QTimer::singleShot(0, [&] { closer = std::thread([&] { second.RequestClose(); }); });
  EXPECT_EQ(RunPlayListWaitDialog(second, nullptr), CPlayListWaitDialog::kClosed);
  // The thread uses the dialog by reference and must end before the dialog does. Destroying a
  // std::thread that was not joined would also end the program.
  closer.join();
  EXPECT_NE(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

}  // namespace
}  // namespace kesto
