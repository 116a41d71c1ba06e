// The message-number bar: its number, the drag mark and the painting rules with the font growth.
#include <gtest/gtest.h>

#include "canvas/ChildFrame.h"
#include "canvas/MessageNumberPaint.h"

namespace kesto {
namespace {

// Ten pixels per character at height 50 and above, else six.
int32_t Measure(const std::string& text, int32_t height) { return int32_t(text.size()) * (height >= 50 ? 10 : 6); }

TEST(MessageNumberBarTest, NumberAndDragMark) {
  CMessageNumber bar;
  EXPECT_EQ(bar.GetNumber(), 0);
  EXPECT_EQ(bar.GetId(), 33081u);
  bar.SetNumber(42);
  EXPECT_EQ(bar.GetNumber(), 42);
  EXPECT_FALSE(bar.OnWindowPosChanged());
  bar.OnLButtonDown();
  EXPECT_TRUE(bar.OnWindowPosChanged());
  EXPECT_FALSE(bar.OnWindowPosChanged());  // consumed
}

TEST(MessageNumberBarTest, FontGrowsByFortyAndShrinksForAWideNumber) {
  const RECT client{0, 0, 150, 22};
  struct Case { int32_t number; bool pressed; int32_t height; RECT text; };
  const Case cases[] = {
      // The status font's character height -12 with 40 added: a cell height of 28.
      {7, false, -12 + 40, RECT{3, 3, 143, 19}},
      {7, true, -12 + 40, RECT{4, 4, 144, 20}},
      // Nine digits of 10 pixels still fit the 150-pixel bar.
      {123456789, false, -12 + 40, RECT{3, 3, 143, 19}},
  };
  for (const Case& c : cases) {
    const MessageNumberPaint paint = MessageNumberPaint::Layout(c.number, client, c.pressed, -12, Measure);
    EXPECT_EQ(paint.fontHeight, c.height) << c.number;
    EXPECT_EQ(paint.textRect.left, c.text.left);
    EXPECT_EQ(paint.textRect.top, c.text.top);
    EXPECT_EQ(paint.textRect.right, c.text.right);
    EXPECT_EQ(paint.textRect.bottom, c.text.bottom);
  }
  // A number whose text is as wide as the bar.
  const auto wide = [](const std::string&, int32_t) { return 150; };
  EXPECT_EQ(MessageNumberPaint::Layout(99999999, client, false, -12, wide).fontHeight, 30);
  EXPECT_EQ(MessageNumberPaint::Layout(99999999, RECT{0, 0, 60, 22}, false, -12, wide).fontHeight, 17);
  EXPECT_EQ(MessageNumberPaint::Layout(7, client, false, -12, Measure).text, "7");
}

}  // namespace
}  // namespace kesto
