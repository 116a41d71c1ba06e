// A browser window offscreen over a fixture font database: the cells land where the grid model places
// them, thumbnails are scaled once per cell size, an empty grid is white, and a refused document makes
// no window.
#include "browser/ui/BrowserFrameWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <cstring>
#include <fstream>

#include "assets_db/DataSources.h"
#include "assets_db/tests/ScratchDatabase.h"
#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/IconGridWidget.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/MessageHub.h"
#include "platform/testing/WaitUntil.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Adds one blank source, "Fonts", to the scratch folder. The tests fill it with styles or messages
// and open browser windows over it.
class BrowserWindowTest : public testing::BrowserScratchTest {
protected:
  // The base must run first: it makes the scratch folder and points ODBC at it, and AddBlankSource
  // writes to both.
  void SetUp() override {
    BrowserScratchTest::SetUp();
    AddBlankSource("Fonts");
  }
  // Stores a style whose thumbnail is one solid colour, so that a test can find it again by
  // reading pixels. A failed ASSERT here leaves only this helper, and the calling test goes on.
  void AddRedStyle(const std::string& name) {
    CBrowserFontDatabase db;
    ASSERT_TRUE(db.OpenDSN("Fonts"));
    FontStyleRecord r;
    r.styleName = name;
    // The GUID is the name's length repeated 16 times, so names need different lengths to get
    // different GUIDs: "One" gives 3, "Three" 5 and "Twentytwo" 9.
    std::memset(r.effects.m_StyleGuid, int(name.size()), 16);
    ASSERT_TRUE(r.largeThumbnail.Create(110, 80));
    uint8_t* p = r.largeThumbnail.Pixels();
    // Four bytes a pixel: full red, no green or blue, full alpha.
    for (int i = 0; i < 110 * 80; ++i) {
      p[i * 4] = 255;
      p[i * 4 + 1] = p[i * 4 + 2] = 0;
      p[i * 4 + 3] = 255;
    }
    db.InsertFontStyle(r);
  }
  // Only the font source varies; messages are looked up in "Fonts" whatever is passed. The lambda
  // keeps its own copy of the name, as it outlives this call.
  BrowserDocHost Host(const std::string& font) {
    BrowserDocHost host;
    host.fontPreference = [font] { return font; };
    host.messagePreference = [] { return std::string("Fonts"); };
    return host;
  }

};

TEST_F(BrowserWindowTest, CellsAreDrawnWhereTheGridPlacesThem) {
  AddRedStyle("One");
  AddRedStyle("Three");
  AddRedStyle("Twentytwo");
  QMdiArea area;
  area.resize(800, 600);
  area.show();
  QMdiSubWindow* window = OpenBrowserWindow(area, Host("Fonts"));
  ASSERT_NE(window, nullptr) << (m_prompt.Asked().empty() ? "" : m_prompt.Asked()[0].text);
  auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
  EXPECT_EQ(frame->CommandsBar()->windowTitle(), "Browser Commands");
  EXPECT_EQ(frame->AssetsBar()->windowTitle(), "Browser Assets");
  EXPECT_EQ(window->windowTitle(), "Fonts") << "titled by the font source";
  IconGridWidget* grid = frame->ActiveGrid();
  // The new size reaches the grid only once events are processed. At least 300 pixels of viewport
  // leave room for three large cells of 100 side by side.
  window->resize(360, 420);
  QApplication::processEvents();
  ASSERT_GE(grid->viewport()->width(), 300);
  CBrowserIconList& list = grid->List();
  ASSERT_EQ(list.RecordCount(), 3);

  // One cell size with the size a 110 x 80 thumbnail is expected to have in it. The large one, at
  // 101, is a pixel wider than its cell.
  struct Case {
    int hint, cell, drawWidth, drawHeight;
  };
  for (const Case& c : {Case{kHintLargeIcons, 100, 101, 72}, Case{kHintMediumIcons, 84, 80, 57},
                        Case{kHintSmallIcons, 68, 58, 41}}) {
    SCOPED_TRACE(c.cell);
    frame->Document().UpdateAllViews(c.hint, nullptr);
    EXPECT_EQ(list.CellSize(), c.cell);
    // grab() paints the viewport at once, so no events need processing after the size change.
    const QImage image = grid->viewport()->grab().toImage();
    for (int i = 0; i < 3; ++i) {
      const IconRect cell = list.GetCellRect(i);
      int x = 0, y = 0;
      CBrowserIconList::ThumbnailOrigin(cell, c.drawWidth, c.drawHeight, x, y);
      // The probes sit two pixels inside opposite corners, clear of the scaled edges. The third
      // looks just under the picture: a small thumbnail 41 high fills rows y to y + 40, and y + 42
      // is read.
      EXPECT_EQ(image.pixelColor(x + 2, y + 2), QColor(255, 0, 0)) << "thumbnail of record " << i;
      EXPECT_EQ(image.pixelColor(x + c.drawWidth - 3, y + c.drawHeight - 3), QColor(255, 0, 0));
      EXPECT_NE(image.pixelColor(x + 2, y + c.drawHeight + 1), QColor(255, 0, 0)) << "no taller than scaled";
    }
    // Right of the last cell of the row and below the last row the grid is white.
    const int columns = list.Columns();
    // Skipped when the columns leave no strip at the right; three large cells need an image wider
    // than 302.
    if (columns * c.cell + 2 < image.width()) {
      EXPECT_EQ(image.pixelColor(columns * c.cell + 2, 5), QColor(Qt::white));
    }
    EXPECT_EQ(image.pixelColor(5, list.RowCount() * c.cell + 3), QColor(Qt::white));
  }
  // The loop has already painted the last size, so another paint of it must add nothing to the
  // cache.
  const int cached = grid->CachedPixmaps();
  grid->viewport()->grab();
  EXPECT_EQ(grid->CachedPixmaps(), cached) << "a repaint scales nothing again";

  // The source holds no pictures. The active grid is asked for again, since it changes with the
  // asset type.
  frame->SetAssetType(kAssetPictures);
  EXPECT_EQ(frame->ActiveGrid()->List().RecordCount(), 0);
  const QImage empty = frame->ActiveGrid()->viewport()->grab().toImage();
  for (const QPoint p : {QPoint(1, 1), QPoint(empty.width() / 2, empty.height() / 2),
                         QPoint(empty.width() - 2, empty.height() - 2)})
    EXPECT_EQ(empty.pixelColor(p), QColor(Qt::white)) << "an empty list is drawn white";
  EXPECT_EQ(window->windowTitle(), "Fonts") << "the picture source";
}

TEST_F(BrowserWindowTest, LayoutIsSavedAndRestoredThroughTheSettings) {
  QMdiArea area;
  BrowserDocHost first = Host("Fonts");
  QMdiSubWindow* window = OpenBrowserWindow(area, first);
  ASSERT_NE(window, nullptr);
  auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
  frame->SetAssetType(kAssetPictures);
  frame->Document().UpdateAllViews(kHintSmallIcons, nullptr);
  frame->SaveLayout(1);
  // The section name has two spaces before the number, and the writes below must spell it the same
  // way.
  EXPECT_EQ(GetProfileString("Browser  1", "FontDSN", ""), "Fonts");
  EXPECT_EQ(GetProfileString("Browser  1", "BitmapDSN", ""), "Fonts");

  // The row with -1 has to come first, because the later rows overwrite the saved values. Type 1
  // and size 2026 are accepted, while 9 and 5000 fall back to fonts and medium cells.
  struct Case {
    int storedType, storedSize;  // -1: as saved
    int kind, cell;
  };
  for (const Case& c : {Case{-1, -1, kAssetPictures, kSmallCell}, Case{9, 5000, kAssetFonts, kMediumCell},
                        Case{1, 2026, kAssetMessages, kLargeCell}, Case{-4, 2025, kAssetFonts, kMediumCell}}) {
    SCOPED_TRACE(std::to_string(c.storedType) + " / " + std::to_string(c.storedSize));
    if (c.storedType != -1) WriteProfileInt("Browser  1", "AssetType", c.storedType);
    if (c.storedSize != -1) WriteProfileInt("Browser  1", "AssetSize", c.storedSize);
    // "Missing" would be refused if it were used, so a window that opens without a prompt shows
    // that the sources came from layout 1.
    BrowserDocHost host = Host("Missing");  // the layout's sources come first
    host.restoringBrowserNumber = [] { return 1; };
    QMdiSubWindow* again = OpenBrowserWindow(area, host);
    ASSERT_NE(again, nullptr);
    auto* restored = static_cast<BrowserFrameWidget*>(again->widget());
    EXPECT_EQ(restored->AssetType(), c.kind);
    EXPECT_EQ(restored->ActiveGrid()->List().CellSize(), c.cell) << "out-of-range values keep the defaults";
    EXPECT_EQ(restored->Document().GetFontDSN(), "Fonts");
    delete again;
  }
  EXPECT_TRUE(m_prompt.Asked().empty());

  // Ctrl+Tab runs through the kinds: the Morvent fonts after the pictures while the Tavisk browser is off.
  std::vector<int> kinds;
  // The first window is still on pictures, so four steps go once round and end there again.
  for (int i = 0; i < 4; ++i) {
    frame->CycleAssetType();
    kinds.push_back(frame->AssetType());
  }
  EXPECT_EQ(kinds, (std::vector<int>{kAssetMorvent, kAssetFonts, kAssetMessages, kAssetPictures}));
  EXPECT_EQ(frame->Document().morventFonts.GetSize(), CBrowserDoc::kMorventSlots) << "the Morvent slots were made";
}

TEST_F(BrowserWindowTest, RefusedDocumentMakesNoWindow) {
  QMdiArea area;
  EXPECT_EQ(OpenBrowserWindow(area, Host("Missing")), nullptr);
  EXPECT_TRUE(area.subWindowList().isEmpty());
  // Stops the test before the first question is read if none was asked.
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_NE(m_prompt.Asked()[0].text.find("Font DSN: Missing\n"), std::string::npos);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// A message whose file goes while the window shows it is marked missing, and marked there again when the
// file comes back.
TEST_F(BrowserWindowTest, MessagesFollowTheirFilesWhileTheWindowShowsThem) {
  // Notices are handled only when the test pumps them, so both waits below pump before each look
  // at the record.
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  const fs::path file = m_folder / "0012.kst";
  // The temporary stream closes at the end of the statement, so the file exists before the window
  // looks for it.
  std::ofstream(file) << "message";
  {
    CBrowserMessageDatabase db;
    ASSERT_TRUE(db.OpenDSN("Fonts"));
    MessageRecord message;
    message.title = "Watched";
    message.pathAndFile = file.string();
    db.InsertMessage(message);
  }
  QMdiArea area;
  QMdiSubWindow* window = OpenBrowserWindow(area, Host("Fonts"));
  ASSERT_NE(window, nullptr);
  auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
  ASSERT_EQ(frame->Document().messages.GetSize(), 1);
  // This is the document's own record, so later changes of state show through the pointer; it must
  // not be used once the window is deleted.
  MessageRecord* record = frame->Document().messages.GetAt(0);
  EXPECT_EQ(record->fileState, FileExists);

  fs::remove(file);
  EXPECT_TRUE(testing::WaitUntil([&] {
    hub.PumpMessages();
    return record->fileState == FileMissing;
  }));
  std::ofstream(file) << "again";
  EXPECT_TRUE(testing::WaitUntil([&] {
    hub.PumpMessages();
    return record->fileState == FileExists;
  }));
  // The window goes while the hub is still installed, and the hub is uninstalled before it goes
  // out of scope.
  delete window;
  SetMessageHub(nullptr);
}

}  // namespace
}  // namespace kesto
