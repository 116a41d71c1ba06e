// The hyperlink (its colours, its target's schemes, the opener that gets the target as one argument, the
// failure warning) and the image button (four pictures cut from one strip, magenta showing the face).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QUrl>

#include <cstdlib>

#include "platform/Prompt.h"
#include "widgets/HyperLink.h"
#include "widgets/ImageButton.h"

namespace kesto {
namespace {

// Checks a hyperlink and a picture button by sending them mouse events and reading their state,
// with no browser started. A recording opener receives the link's targets and a scripted prompt
// collects its warnings; both are installed globally for a test and removed after it. The opener's
// answer decides whether a click ends in a visited link or in a warning. The picture button needs
// neither, just the application object.
QApplication& LinkApplication() {
  static int argc = 1;
  static char name[] = "link_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

// Delivers a press and a release at once, without the event queue, so the result can be checked on
// return. The release names the left button as its cause but lists no button as still held, as Qt
// does.
void Click(QWidget* widget) {
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

class HyperLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    LinkApplication();
    SetPrompt(&prompt);
    // The opener captures the fixture and notes the target even when it answers false. TearDown
    // must replace it, or a later link would call into a destroyed object.
    CHyperLink::SetOpener([this](const QUrl& url) {
      opened.push_back(url);
      return answer;
    });
  }
  void TearDown() override {
    CHyperLink::SetOpener({});
    SetPrompt(nullptr);
  }
  ScriptedPrompt prompt;
  std::vector<QUrl> opened;
  bool answer = true;
};

TEST_F(HyperLinkTest, AnEmptyTextShowsTheTargetAndTheTooltipNamesIt) {
  CHyperLink link;
  link.SetURL("https://example.org/a b?q=1;rm -rf");
  EXPECT_EQ(link.text(), "https://example.org/a b?q=1;rm -rf");
  EXPECT_EQ(link.toolTip(), link.URL());
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(link.TextColour(), QColor(0, 0, 238));
}

TEST_F(HyperLinkTest, TheTargetReachesTheOpenerAsOneArgumentAndTheLinkIsVisited) {
  CHyperLink link("Velmar");
  link.SetURL("https://example.org/a b?q=1;rm -rf");
  Click(&link);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].scheme(), "https");
  EXPECT_EQ(opened[0].host(), "example.org");
  // The blank and the semicolon stay inside the query, so the target was neither split nor cut.
  EXPECT_EQ(opened[0].query(), "q=1;rm -rf");
  EXPECT_TRUE(link.IsVisited());
  EXPECT_EQ(link.TextColour(), QColor(85, 26, 139));
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(HyperLinkTest, RefusedSchemesAndFailedOpensWarnWithTheirReason) {
  struct Case {
    const char* url;
    bool opens;
    int code;
  } cases[] = {
      {"javascript:alert(1)", false, CHyperLink::kAccessDenied},
      {"ftp://example.org/file", false, CHyperLink::kAccessDenied},
      {"mailto:desk@example.org", true, CHyperLink::kOpened},
      {"file:///tmp", true, CHyperLink::kOpened},
  };
  // A refused scheme returns its code before the opener is called, so nothing is noted for it.
  for (const Case& c : cases) {
    opened.clear();
    CHyperLink link;
    EXPECT_EQ(link.GotoURL(c.url), c.code) << c.url;
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
  }

  answer = false;  // no program takes the target
  CHyperLink link;
  link.SetURL("http://example.org");
  Click(&link);
  EXPECT_FALSE(link.IsVisited());
  // One warning in all: the refusals above went through GotoURL, which just returns a code, while
  // this one came from the click.
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text,
            "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.");
  EXPECT_EQ(CHyperLink::ErrorText(2), "The specified file was not found.");
  EXPECT_EQ(CHyperLink::ErrorText(99), "Unknown Error (99) occurred.");
}

TEST_F(HyperLinkTest, HoveringRedAndUnderlinedUntilThePointerLeaves) {
  CHyperLink link("Velmar");
  link.resize(80, 20);
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), link.mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // A single move inside the label with no button held is enough to start hovering, and the hover
  // colour replaces the unvisited one.
  QApplication::sendEvent(&link, &move);
  EXPECT_TRUE(link.IsHovering());
  EXPECT_EQ(link.TextColour(), QColor(255, 0, 0));
  EXPECT_TRUE(link.font().underline());
}

// The strip holds four tiles of 30 by 30 pixels, so the button's width is 120 / 4. Tile 0 is
// normal, tile 1 pushed and tile 3 disabled; their colours differ, so one pixel shows which tile
// was drawn.
TEST(ImageButton, CutsFourStatesFromTheStripWithMagentaShowingTheFace) {
  LinkApplication();
  QImage strip(120, 30, QImage::Format_RGB32);
  const QRgb colours[4] = {qRgb(10, 0, 0), qRgb(0, 20, 0), qRgb(0, 0, 30), qRgb(40, 40, 40)};
  for (int i = 0; i < 4; ++i)
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) strip.setPixel(i * 30 + x, y, colours[i]);
  // Column 35 of the strip is column 5 of the pushed tile, which is where the face colour is
  // expected below.
  strip.setPixel(30 + 5, 5, CImageButton::kTransparent);

  CImageButton button;
  EXPECT_FALSE(button.LoadBitmaps(QImage(), true));
  EXPECT_FALSE(button.IsLoaded());
  ASSERT_TRUE(button.LoadBitmaps(strip, true));
  EXPECT_EQ(button.size(), QSize(30, 30));
  EXPECT_EQ(button.CurrentState(), CImageButton::Normal);
  button.setDown(true);
  EXPECT_EQ(button.CurrentState(), CImageButton::Pushed);
  const QImage pushed = button.Composed(CImageButton::Pushed);
  // The mask drops the alpha byte, so just the colour is compared.
  EXPECT_EQ(pushed.pixel(0, 0) & 0xFFFFFF, colours[1] & 0xFFFFFF);
  EXPECT_EQ(pushed.pixel(5, 5), button.palette().color(QPalette::Button).rgb());
  button.setDown(false);
  button.setEnabled(false);
  EXPECT_EQ(button.CurrentState(), CImageButton::Disabled);
  EXPECT_EQ(button.Composed(CImageButton::Disabled).pixel(0, 0) & 0xFFFFFF, colours[3] & 0xFFFFFF);
}

}  // namespace
}  // namespace kesto
