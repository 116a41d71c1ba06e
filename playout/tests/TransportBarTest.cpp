// The transport bar: its buttons move the time through the application's time updates, and its time
// code follows the frames a channel's transport posts while that channel is current.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "ChannelFakes.h"
#include "platform/MessageHub.h"
#include "playout/FrameBuffer.h"
#include "playout/TransportCtrl.h"
#include "playout/TransportMgr.h"
#include "playout/ui/TranspStaticWidget.h"
#include "playout/ui/TransportBarWidget.h"
#include "widgets/TimeCode.h"

namespace kesto::channel_testing {
namespace {

// Exercises the transport bar on two levels: the CTransportCtrl model alone, and the Qt toolbar
// that AttachTransportTimeCode ties to it. Time changes leave through a recording time host, while
// frames come in from a channel's transport as messages on a queue hub, which delivers them when
// the test calls PumpMessages. The fixture installs hub and host before a test builds its bar.
// Tests that create widgets call this function first, because Qt needs a QApplication before the
// first widget. The last test leaves the bar aside and checks painted text pixel by pixel.
QApplication& TransportBarApplication() {
  // QApplication keeps references to argc and argv, so they must live as long as it does; hence
  // the statics.
  static int argc = 1;
  static char name[] = "kesto_playout_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Made on the first call, shared by later ones and not deleted, so no test can leave another
  // without an application.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class RecordedTime : public ITransportTimeHost {
public:
  // The 25 returned here is what GetFrameRate reports and what a newly attached time code shows.
  float RegisterTimeWindow(ReceiverId window) override {
    registered.push_back(window);
    return 25.0f;
  }
  void UnregisterTimeWindow(ReceiverId window) override { unregistered.push_back(window); }
  LRESULT UpdateTimeDisplay(ReceiverId, int32_t frame) override {
    updates.push_back(frame);
    return 1;
  }
  // Go To End lands on this frame, 90 unless a test changes it.
  int32_t GetLastOutFrame() override { return lastOut; }
  std::vector<ReceiverId> registered, unregistered;
  std::vector<int32_t> updates;
  int32_t lastOut = 90;
};

class TransportBarFixture : public ::testing::Test {
protected:
  // Both must be in place before a bar is constructed, since the bar registers with the time host
  // while it is being built.
  void SetUp() override {
    SetMessageHub(&hub);
    SetTransportTimeHost(&time);
  }
  // Bars are locals of the test bodies, so they have already unregistered by the time the host and
  // hub are taken away.
  void TearDown() override {
    SetTransportTimeHost(nullptr);
    hub.Shutdown();
    SetMessageHub(nullptr);
  }
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  RecordedTime time;
};

TEST_F(TransportBarFixture, TheLastBarMadeIsTheProgramsAndRegistersForTimeUpdates) {
  auto bar = std::make_unique<CTransportCtrl>();
  ASSERT_NE(bar->Receiver(), 0u);
  EXPECT_EQ(TransportBar(), bar->Receiver());
  EXPECT_EQ(time.registered, std::vector<ReceiverId>{bar->Receiver()});
  EXPECT_FLOAT_EQ(bar->GetFrameRate(), 25.0f);
  // Copied because the bar is gone when the unregistered list is compared.
  const ReceiverId receiver = bar->Receiver();
  bar.reset();
  EXPECT_EQ(TransportBar(), 0u);
  EXPECT_EQ(time.unregistered, std::vector<ReceiverId>{receiver});
}

TEST_F(TransportBarFixture, ButtonsMoveTheTimeAndStopAtFrameZero) {
  CTransportCtrl bar;
  struct Step {
    void (CTransportCtrl::*press)();
    int32_t frame;
  };
  // Starting at 0, next gives 1 and fast forward adds 25 for 26. The first fast reverse returns to
  // 1; the second would reach -24 and stops at 0, where previous frame also stays.
  const Step steps[] = {{&CTransportCtrl::OnNextFrame, 1},     {&CTransportCtrl::OnFastForward, 26},
                        {&CTransportCtrl::OnFastReverse, 1},   {&CTransportCtrl::OnFastReverse, 0},
                        {&CTransportCtrl::OnPreviousFrame, 0}, {&CTransportCtrl::OnGoToEnd, 90},
                        {&CTransportCtrl::OnGoToBeginning, 0}};
  // One entry per press: the host must be told even when a press leaves the time at 0.
  std::vector<int32_t> expected;
  for (const Step& step : steps) {
    (bar.*step.press)();
    EXPECT_EQ(bar.GetTime(), step.frame);
    expected.push_back(step.frame);
  }
  EXPECT_EQ(time.updates, expected);
  EXPECT_EQ(bar.OnTimeEntered(44), 1);
  EXPECT_EQ(time.updates.back(), 44);
}

TEST_F(TransportBarFixture, TheTimeCodeFollowsTheCurrentChannelsTransport) {
  TransportBarApplication();
  // Declared before the toolbar, so the toolbar and the time code in it are destroyed while the
  // bar still stands.
  CTransportCtrl bar;
  QToolBar toolbar;
  CTimeCode* code = AttachTransportTimeCode(toolbar, bar);
  ASSERT_NE(code, nullptr);
  EXPECT_DOUBLE_EQ(code->FrameRate(), 25.0);

  FakeManager manager;
  manager.current = 1;
  CFrameBuffer channel(&manager);  // FB1, current
  CTransportMgr transport(&channel);
  transport.PostFrameToBar(37);
  hub.PumpMessages();
  EXPECT_EQ(bar.GetTime(), 37);
  EXPECT_EQ(code->Frames(), 37);
  // The rate travels as an owned parameter block; the two plain message parameters stay 0.
  auto rate = std::make_unique<float>(30.0f);
  hub.Post(bar.Receiver(), kMsgTransportFrameRate, 0, 0, ParamBlock(std::move(rate)));
  hub.PumpMessages();
  EXPECT_DOUBLE_EQ(code->FrameRate(), 30.0);

  manager.current = 2;  // another channel is current: its frames do not show
  transport.PostFrameToBar(50);
  // Pumping before the check shows that frame 50 was withheld and is not just waiting in the
  // queue.
  hub.PumpMessages();
  EXPECT_EQ(code->Frames(), 37);
}

TEST_F(TransportBarFixture, TheBarHoldsToolBar201WithTheTimeCodeOverItsLastButtons) {
  CTransportCtrl bar;
  // A 0 is a separator. Ten buttons, a separator, four buttons, a separator and one button make 17
  // entries, 15 of them with an image.
  const UINT commands[] = {32910, 32911, 32912, 32914, 32909, 32905, 32913, 32906, 32907, 32908,
                           0,     32916, 32917, 32918, 32919, 0,     32920};
  ASSERT_EQ(bar.buttons.size(), std::size(commands));
  EXPECT_EQ(bar.ButtonsBeforeTimeCode(), 10);
  EXPECT_EQ(bar.text, "Transport Control");
  int32_t image = 0;
  for (size_t i = 0; i < bar.buttons.size(); ++i) {
    const BarButton& button = bar.buttons[i];
    EXPECT_EQ(button.command, commands[i]) << i;
    // Separators hold -1 and use up no image, so the button at index 11 has image 10.
    EXPECT_EQ(button.image, commands[i] == 0 ? -1 : image++) << i;
    // From 32916 on the buttons lie under the time code, disabled; the last is hidden.
    EXPECT_EQ(button.indeterminate, i > 10 && commands[i] != 0) << i;
    EXPECT_EQ(button.hidden, commands[i] == 32920) << i;
    EXPECT_EQ(button.check, commands[i] == 32905) << i;  // Play is a check button
  }
  EXPECT_EQ(bar.bitmaps.size(), 15u);
}

TEST_F(TransportBarFixture, AnImageSetJoinsTheBarOnceAndMovesOnlyTheButtonsBeforeTheTimeCode) {
  CTransportCtrl bar;
  struct Step {
    int32_t set;
    int32_t firstImage;  // of the buttons before the time code
    size_t images;       // in the bar
    int32_t redraws;
  };
  // A set's 15 images are appended when it is first asked for, so set 2 starts at 15 and set 1,
  // asked for later, at 30. Choosing set 2 again reuses 15, and repeating the set already shown
  // causes no redraw. Sets 3 and -1 change nothing.
  const Step steps[] = {{0, 0, 15, 0},  {2, 15, 30, 1}, {1, 30, 45, 2}, {2, 15, 45, 3},
                        {2, 15, 45, 3}, {0, 0, 45, 4},  {3, 0, 45, 4},  {-1, 0, 45, 4}};
  for (const Step& step : steps) {
    bar.SetButtonImages(step.set);
    EXPECT_EQ(bar.buttons[0].image, step.firstImage) << step.set;
    EXPECT_EQ(bar.buttons[9].image, step.firstImage + 9) << step.set;
    EXPECT_EQ(bar.buttons[11].image, 10) << step.set;  // the buttons under the time code keep theirs
    EXPECT_EQ(bar.bitmaps.size(), step.images) << step.set;
    EXPECT_EQ(bar.Redraws(), step.redraws) << step.set;
  }
  EXPECT_EQ(bar.GetFirstImage(2), 15);
  EXPECT_EQ(bar.GetFirstImage(1), 30);
  UINT bitmap = 0;
  int32_t position = -1;
  // Maps an image index of the bar back to its bitmap and the position inside it: 35 lies in the
  // block that starts at 30, so the position is 5.
  ASSERT_TRUE(bar.ImageSource(30 + 5, &bitmap, &position));
  EXPECT_EQ(bitmap, 333u);
  EXPECT_EQ(position, 5);
  ASSERT_TRUE(bar.ImageSource(15, &bitmap, &position));
  EXPECT_EQ(bitmap, 427u);
  // Three sets of 15 fill indexes 0 to 44, so 45 is the first without a source.
  EXPECT_FALSE(bar.ImageSource(45, &bitmap, &position));
}

TEST_F(TransportBarFixture, TheQtBarShowsTheTimeCodeInPlaceOfTheCoveredButtons) {
  TransportBarApplication();
  CTransportCtrl bar;
  QToolBar toolbar;
  // The child frame lays the bar's buttons out this way before it adds the time code.
  for (const BarButton& button : bar.buttons) {
    // Separators become actions too, which keeps action indexes equal to button indexes up to the
    // time code.
    if (button.command == 0) {
      toolbar.addSeparator();
      continue;
    }
    QAction* action = toolbar.addAction(QString::number(button.command));
    action->setData(button.command);
    action->setVisible(!button.hidden);
  }
  CTimeCode* code = AttachTransportTimeCode(toolbar, bar);
  ASSERT_NE(code, nullptr);
  // Read after attaching, because the time code adds an action of its own and shifts the covered
  // buttons to 12 and up.
  const auto actions = toolbar.actions();
  int timeCodeAt = -1;
  for (int i = 0; i < actions.size(); ++i) {
    if (toolbar.widgetForAction(actions[i]) == code) timeCodeAt = i;
  }
  ASSERT_EQ(timeCodeAt, 11);  // after the ten buttons and the separator
  for (int i = 12; i < actions.size(); ++i) {
    if (!actions[i]->isSeparator()) EXPECT_FALSE(actions[i]->isVisible()) << actions[i]->data().toUInt();
  }
  EXPECT_EQ(actions[0]->property("imageIndex").toInt(), 0);
  EXPECT_FALSE(actions[0]->icon().isNull());
  // Set 1 is the first set added to this bar, so its images start at 15 and the tenth button gets
  // 24.
  bar.SetButtonImages(1);
  EXPECT_EQ(actions[0]->property("imageIndex").toInt(), 15);
  EXPECT_EQ(actions[9]->property("imageIndex").toInt(), 24);
  bar.SetTime(12);
  EXPECT_EQ(code->Frames(), 12);
}

TEST(TranspStaticTest, TheTextIsPaintedOverTheBackgroundAlignedByTheStyle) {
  TransportBarApplication();
  struct Case {
    DWORD style;
    Qt::Alignment horizontal;
  };
  const Case cases[] = {{0, Qt::AlignLeft}, {CTranspStatic::kAlignCenter, Qt::AlignHCenter},
                        {CTranspStatic::kAlignRight, Qt::AlignRight}};
  for (const Case& c : cases) {
    CTranspStatic model(c.style);
    model.text = "Paused";
    // The mask drops the vertical bits, so only the horizontal alignment is compared.
    EXPECT_EQ(TranspStaticWidget::AlignmentOf(model) & Qt::AlignHorizontal_Mask, c.horizontal) << c.style;
    // Over a red parent: the text's own pixels are dark, everything else stays the parent's red.
    QWidget parent;
    parent.resize(120, 20);
    // Without this the parent would not fill itself from the palette, and there would be no red to
    // look for.
    parent.setAutoFillBackground(true);
    QPalette red = parent.palette();
    red.setColor(QPalette::Window, Qt::red);
    red.setColor(QPalette::WindowText, Qt::black);
    parent.setPalette(red);
    TranspStaticWidget text(model, &parent);
    text.resize(120, 20);
    const QImage shown = parent.grab().toImage();
    // The bounds start crossed, so if no dark pixel is found inkRight stays below inkLeft and the
    // assertion after the loop stops the test.
    int inkLeft = 120, inkRight = -1, reds = 0;
    for (int x = 0; x < shown.width(); ++x)
      for (int y = 0; y < shown.height(); ++y) {
        const QColor colour = shown.pixelColor(x, y);
        // Smoothed edge pixels that are neither pure red nor darker than 128 in red count as
        // neither background nor ink.
        if (colour == QColor(Qt::red)) ++reds;
        else if (colour.red() < 128) {
          inkLeft = std::min(inkLeft, x);
          inkRight = std::max(inkRight, x);
        }
      }
    ASSERT_GE(inkRight, inkLeft) << "no text painted, style " << c.style;
    // More than half of the pixels, over 1200 of 120 by 20, must still be red, which fails if the
    // widget fills its own background.
    EXPECT_GT(reds, shown.width() * shown.height() / 2) << c.style;
    // Left-aligned ink must start in the first 10 columns, right-aligned ink must end in the last
    // 10, and centred ink must have its middle between 54 and 66.
    const int middle = (inkLeft + inkRight) / 2;
    if (c.horizontal == Qt::AlignLeft) EXPECT_LT(inkLeft, 10);
    if (c.horizontal == Qt::AlignRight) EXPECT_GT(inkRight, 109);
    if (c.horizontal == Qt::AlignHCenter) EXPECT_NEAR(middle, 60, 6);
  }
}

}  // namespace
}  // namespace kesto::channel_testing
