// The caret a client places on the canvas (message 1206) and the canvas events sent to the automation
// server's clients: the caret goes only where the canvas has the focus or a client drives the program,
// and the caret's size and position reach the clients only while one drives it.

#include <gtest/gtest.h>

#include "canvas/tests/CanvasFixture.h"

namespace kesto::canvas_testing {
namespace {

using Event = std::pair<int32_t, std::vector<int32_t>>;

// Puts two 16-bit values into one message parameter, the first in the low half. The cast to
// uint16_t drops the upper sign bits, which would otherwise fill the other half. For example -5
// and -30 become 0xFFFB and 0xFFE2, packed as 0xFFE2FFFB, so the receiver has to read each half as
// signed.
WPARAM Pack(int32_t low, int32_t high) { return WPARAM(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16); }

class CaretEventsTest : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    if (HasFatalFailure()) return;
    CreateCanvas();
  }
  // Size travels in WPARAM and position in LPARAM. The message goes through the view's receiver,
  // so its unpacking and dispatch are tested as well.
  LRESULT PlaceCaret(int32_t width, int32_t height, int32_t x, int32_t y) {
    return SendMessage(view->Receiver(), CMfcglView::kMsgPlaceCaret, Pack(width, height), LPARAM(Pack(x, y)));
  }
};

// In the table the result is 1 when the canvas has the focus or a client drives the program.
// Events need both a driving client and an event connection: the last row alone has the two.
TEST_F(CaretEventsTest, TheCaretIsPlacedOnlyWithTheFocusOrADrivingClient) {
  struct Case {
    const char* name;
    bool focus, driven, connection;
    LRESULT result;
    bool events;
  };
  const Case cases[] = {
      {"another program has the focus, no client", false, false, false, 0, false},
      {"another program has the focus, a client connected but not driving", false, false, true, 0, false},
      {"the canvas has the focus, no client", true, false, false, 1, false},
      {"the canvas has the focus, a client connected but not driving", true, false, true, 1, false},
      {"a driving client without an event connection", false, true, false, 1, false},
      {"a driving client with an event connection", false, true, true, 1, true},
  };
  // The refused cases come first: no caret has been made before them.
  int32_t x = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own x, from 41 to 46, so a caret left by the case before can't satisfy
    // the position check.
    ++x;
    host.hasFocus = c.focus;
    host.automationDriven = c.driven;
    host.eventConnection = c.connection;
    // Without this, events of an earlier case would be compared too.
    host.serverEvents.clear();
    EXPECT_EQ(PlaceCaret(3, 18, x, 25), c.result);
    EXPECT_EQ(view->HasCaret(), c.result == 1);
    if (c.result == 1) {
      const RECT caret = view->CaretRect();
      EXPECT_EQ(caret.left, x);
      EXPECT_EQ(caret.top, 25);
      EXPECT_EQ(caret.right - caret.left, 3);
      EXPECT_EQ(caret.bottom - caret.top, 18);
    }
    // Each event is an id with four values, the last two being the client area. In the last case
    // that gives event 3 with 3 and 18, then event 4 with 46 and 25.
    const std::vector<Event> expected = c.events ? std::vector<Event>{{3, {3, 18, kWidth, kHeight}}, {4, {x, 25, kWidth, kHeight}}}
                                                 : std::vector<Event>{};
    EXPECT_EQ(host.serverEvents, expected) << "the caret's size, then its position, with the client area";
  }
}

TEST_F(CaretEventsTest, NegativeCaretValuesKeepTheirSign) {
  host.automationDriven = true;
  host.eventConnection = true;
  EXPECT_EQ(PlaceCaret(2, 16, -5, -30), 1);
  const RECT caret = view->CaretRect();
  EXPECT_EQ(caret.left, -5);
  EXPECT_EQ(caret.top, -30);
  // Fatal, because the next line reads the second event, the one with the position.
  ASSERT_EQ(host.serverEvents.size(), 2u);
  EXPECT_EQ(host.serverEvents[1], (Event{4, {-5, -30, kWidth, kHeight}}));
}

TEST_F(CaretEventsTest, AnEmptyClientAreaPlacesTheCaretWithoutEvents) {
  // The events carry the client area's size, and here there is none to send. The message must
  // still succeed and leave a caret.
  window->client = RECT{0, 0, 0, 0};
  host.automationDriven = true;
  host.eventConnection = true;
  EXPECT_EQ(PlaceCaret(2, 16, 10, 10), 1);
  EXPECT_TRUE(view->HasCaret());
  EXPECT_TRUE(host.serverEvents.empty());
}

TEST_F(CaretEventsTest, TheEventsAnswerNotImplementedWithoutAClient) {
  EXPECT_EQ(view->FireCursorEvent(3), E_NOTIMPL);
  EXPECT_EQ(view->FireCaretSizeEvent(1, 2, 3, 4), E_NOTIMPL);
  EXPECT_EQ(view->FireCaretPositionEvent(1, 2, 3, 4), E_NOTIMPL);
  // Only the connection is switched on here, and that is enough for a direct call: whether a
  // client drives the program is the concern of the caret message, not of this method.
  host.eventConnection = true;
  EXPECT_EQ(view->FireCursorEvent(3), S_OK);
  EXPECT_EQ(host.serverEvents, (std::vector<Event>{{2, {3}}}));
}

TEST_F(CaretEventsTest, ANewToolCursorIsSentOnlyUnderTheAutomationInterface) {
  host.eventConnection = true;
  host.currentMode = 4;
  EXPECT_TRUE(view->OnSetCursor(true));
  EXPECT_TRUE(host.serverEvents.empty()) << "without the automation interface";
  host.automationUi = true;
  // The mode has to differ from the 4 used before, since an unchanged cursor sends nothing. The
  // first call with 6 sends event 2, the repeated one must not.
  host.currentMode = 6;
  EXPECT_TRUE(view->OnSetCursor(true));
  host.currentMode = 6;
  EXPECT_TRUE(view->OnSetCursor(true));
  EXPECT_EQ(host.serverEvents, (std::vector<Event>{{2, {6}}})) << "once per change of cursor";
}

}  // namespace
}  // namespace kesto::canvas_testing
