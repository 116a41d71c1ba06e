// A browser window on a real X server (the test's own Xvfb): over a fixture font database its grid
// draws each cell where the grid model places it, read back from the window's pixels on the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QToolBar>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "browser/ui/IconGridWidget.h"
#include "platform/testing/XServer.h"


namespace kesto {
namespace {

constexpr const char* kChildVariable = "KESTO_BROWSER_XCB_CHILD";

class BrowserXWindowChildTest : public testing::BrowserScratchTest {};

// Runs in a child process of its own on the test's Xvfb (a process has one Qt platform).
TEST_F(BrowserXWindowChildTest, CellsLandWhereTheGridPlacesThem) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by BrowserXWindowTest in its own process";
  ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
  AddBlankSource("Fonts");
  // Three styles with red thumbnails of a known size.
  {
    CBrowserFontDatabase db;
    ASSERT_TRUE(db.OpenDSN("Fonts"));
    for (const char* name : {"Red", "Rose", "Ruby"}) {
      FontStyleRecord r;
      r.styleName = name;
      std::memset(r.effects.m_StyleGuid, name[1], 16);
      ASSERT_TRUE(r.largeThumbnail.Create(110, 80));
      uint8_t* p = r.largeThumbnail.Pixels();
      for (int i = 0; i < 110 * 80; ++i) p[i * 4] = 255, p[i * 4 + 1] = p[i * 4 + 2] = 0, p[i * 4 + 3] = 255;
      db.InsertFontStyle(r);
    }
  }
  QMdiArea area;
  area.resize(320, 240);
  area.show();
  BrowserDocHost host;
  host.fontPreference = [] { return std::string("Fonts"); };
  host.messagePreference = [] { return std::string("Fonts"); };
  QMdiSubWindow* window = OpenBrowserWindow(area, std::move(host));
  ASSERT_NE(window, nullptr);
  auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
  // The bars would take most of the small screen; the grid is what is looked at.
  frame->CommandsBar()->hide();
  frame->AssetsBar()->hide();
  window->setGeometry(0, 0, 320, 240);
  frame->Document().UpdateAllViews(kHintSmallIcons, nullptr);
  IconGridWidget* grid = frame->ActiveGrid();
  CBrowserIconList& list = grid->List();
  // Rounds, not time, bound the wait for the server to map and draw the window.
  const auto drawn = [&](QImage& image) {
    QApplication::processEvents();
    if (!area.windowHandle() || !area.windowHandle()->isExposed()) return false;
    QApplication::sync();
    image = area.screen()->grabWindow(area.winId()).toImage();
    if (image.isNull()) return false;
    const IconRect cell = list.GetCellRect(2);
    const QPoint at = grid->viewport()->mapTo(&area, QPoint(cell.left + cell.Width() / 2, cell.top + 20));
    return image.rect().contains(at) && (image.pixel(at) & 0xFFFFFF) == 0xFF0000u;
  };
  QImage image;
  bool ok = false;
  for (int round = 0; round < 400 && !ok; ++round) ok = drawn(image);
  ASSERT_TRUE(ok) << "the third cell never showed its thumbnail";
  ASSERT_EQ(list.RecordCount(), 3);
  ASSERT_GE(list.Columns(), 3) << "a row of three small cells fits";

  int drawWidth = 0, drawHeight = 0;
  CBrowserIconList::ThumbnailDrawSize(kSmallCell, 110, 80, drawWidth, drawHeight);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const IconRect cell = list.GetCellRect(i);
    int x = 0, y = 0;
    CBrowserIconList::ThumbnailOrigin(cell, drawWidth, drawHeight, x, y);
    const auto pixel = [&](int px, int py) {
      return image.pixel(grid->viewport()->mapTo(&area, QPoint(px, py))) & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(x + 1, y + 1), 0xFF0000u) << "the thumbnail's top-left corner";
    EXPECT_EQ(pixel(x + drawWidth - 2, y + drawHeight - 2), 0xFF0000u) << "its bottom-right corner";
    EXPECT_NE(pixel(x - 2, y + 5), 0xFF0000u) << "nothing red left of it";
    EXPECT_NE(pixel(x + drawWidth + 1, y + 5), 0xFF0000u) << "nor right of it";
  }
  // Right of the row the grid is white.
  const int right = list.Columns() * kSmallCell + 2;
  if (right < grid->viewport()->width()) {
    const QPoint at = grid->viewport()->mapTo(&area, QPoint(right, 5));
    EXPECT_EQ(image.pixel(at) & 0xFFFFFF, 0xFFFFFFu);
  }
  if (kSmallCell + 3 < grid->viewport()->height()) {
    const QPoint at = grid->viewport()->mapTo(&area, QPoint(5, kSmallCell + 3));
    EXPECT_EQ(image.pixel(at) & 0xFFFFFF, 0xFFFFFFu) << "below the only row";
  }
  delete window;
}

TEST(BrowserXWindowTest, TheGridDrawsOnARealXServer) {
  const std::string program = kesto::testing::FindProgram("Xvfb");
  if (program.empty()) GTEST_SKIP() << "Xvfb is not installed; the window test needs an X server";
  kesto::testing::XServer server;
  std::string error;
  if (!server.Start(program, &error)) GTEST_SKIP() << error;
  const int code = kesto::testing::RunSelfOnDisplay(
      server.Display(), "BrowserXWindowChildTest.CellsLandWhereTheGridPlacesThem", {std::string(kChildVariable) + "=1"});
  EXPECT_EQ(code, 0) << "the child test failed; run it with " << kChildVariable << "=1 to see why";
}

}  // namespace
}  // namespace kesto
