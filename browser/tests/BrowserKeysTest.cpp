// The browser frame's keys, whichever of its widgets has the focus: the program's accelerators go to the
// canvas view (and keep the main window's shortcut from running), the grid's navigation keys reach
// the grid, and Delete sends "&Delete" to the grid's list.
#include "browser/ui/BrowserFrameWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <cstring>

#include "assets_db/DataSources.h"
#include "assets_db/tests/ScratchDatabase.h"
#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/IconGridWidget.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Gives each test a source with three font styles and a browser window over it. The counters
// separate being asked about an accelerator from running it.
class BrowserKeysTest : public testing::BrowserScratchTest {
protected:
  void SetUp() override {
    // The base class goes first, so that the source and its styles are created in the scratch
    // surroundings it prepares.
    BrowserScratchTest::SetUp();
    AddBlankSource("Fonts");
    for (const char* name : {"Alpha", "Bravo", "Charlie"}) AddFontStyle(name, "", name[0]);
  }
  BrowserFrameWidget* Open(QMdiArea& area) {
    BrowserDocHost host;
    // Both preferences name the source made in SetUp, so the grid opens on its three styles.
    host.fontPreference = [] { return std::string("Fonts"); };
    host.messagePreference = [] { return std::string("Fonts"); };
    BrowserFrameHost frameHost;
    // Called with run false to ask whether the canvas would take the keys and with run true to
    // carry them out. It captures the fixture, not a copy of canvasOpen, so a test can close the
    // canvas after the window is open.
    frameHost.canvasAccelerator = [this](QKeyCombination keys, bool run) {
      if (keys != QKeyCombination(Qt::ControlModifier, Qt::Key_K) || !canvasOpen) return false;
      (run ? canvasRuns : canvasAsks)++;
      return true;
    };
    QMdiSubWindow* window = OpenBrowserWindow(area, std::move(host), std::move(frameHost));
    return window ? static_cast<BrowserFrameWidget*>(window->widget()) : nullptr;
  }
  static void Press(QWidget* to, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // sendEvent delivers at once, so the effect can be checked on the next line. The shortcut
    // override that Qt sends ahead of a real key press is not part of this; the tests send it
    // themselves.
    QKeyEvent event(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(to, &event);
  }

  bool canvasOpen = true;
  int canvasAsks = 0, canvasRuns = 0;
};

TEST_F(BrowserKeysTest, AcceleratorsGoToTheCanvasViewWhileThereIsOne) {
  QMdiArea area;
  area.resize(600, 500);
  BrowserFrameWidget* frame = Open(area);
  ASSERT_NE(frame, nullptr);
  QWidget* bar = frame->CommandsBar();
  // Qt offers a key this way before it looks for shortcuts, and accepting it makes the key arrive
  // as an ordinary press. The frame may only ask the canvas at this point: running the command
  // here as well as on the press would do it twice.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_K, Qt::ControlModifier);
  QApplication::sendEvent(bar, &override);
  EXPECT_TRUE(override.isAccepted()) << "the main window's shortcut does not run it";
  EXPECT_EQ(canvasAsks, 1);
  EXPECT_EQ(canvasRuns, 0);
  Press(bar, Qt::Key_K, Qt::ControlModifier);
  Press(frame->ActiveGrid(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(canvasRuns, 2) << "from the toolbar and from the grid";

  // Without a canvas view, or for a key outside the table, the key takes its normal way.
  canvasOpen = false;
  QKeyEvent again(QEvent::ShortcutOverride, Qt::Key_K, Qt::ControlModifier);
  // A new event starts out accepted, so it is ignored first; otherwise isAccepted could not show
  // that nobody took it.
  again.ignore();
  QApplication::sendEvent(bar, &again);
  EXPECT_FALSE(again.isAccepted());
  Press(bar, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(canvasRuns, 2);
}

TEST_F(BrowserKeysTest, GridKeysAndDeleteReachTheGridFromEveryWidgetOfTheFrame) {
  QMdiArea area;
  area.resize(600, 500);
  BrowserFrameWidget* frame = Open(area);
  ASSERT_NE(frame, nullptr);
  IconGridWidget* grid = frame->ActiveGrid();
  CBrowserIconList& list = grid->List();
  ASSERT_EQ(list.RecordCount(), 3);
  list.SetCurrentIndex(0);
  std::vector<UINT> commands;
  // Replaces the usual handling of the list's commands, so that they are only noted down.
  list.SetCommandHandler([&](UINT command) {
    commands.push_back(command);
    return true;
  });

  // The navigation keys go to a toolbar, so the index can move only if the frame passes them on to
  // the grid.
  QWidget* bar = frame->AssetsBar();
  Press(bar, Qt::Key_End);
  EXPECT_EQ(list.CurrentIndex(), 2);
  Press(bar, Qt::Key_Home);
  EXPECT_EQ(list.CurrentIndex(), 0);
  Press(bar, Qt::Key_Right);
  EXPECT_EQ(list.CurrentIndex(), 1);

  Press(bar, Qt::Key_Delete);
  Press(grid, Qt::Key_Delete);
  // One command for each press: neither the way through the frame nor the direct one to the grid
  // may send it twice.
  EXPECT_EQ(commands, (std::vector<UINT>{kCmdDeleteRecord, kCmdDeleteRecord}));
  EXPECT_EQ(canvasRuns, 0);
}

// Ctrl+Tab runs through the kinds from any widget of the frame before any shortcut around it, but not
// from the Tavisk clips; Tab alone and the keypad Enter keep their normal meaning, the main Return key
// is the frame's.
TEST_F(BrowserKeysTest, CtrlTabAndReturnAreTheFramesOwnKeys) {
  // Open is not used here because this test also needs the Tavisk clips enabled and a query for
  // them, which succeeds without adding records.
  BrowserDocHost host;
  host.fontPreference = [] { return std::string("Fonts"); };
  host.messagePreference = [] { return std::string("Fonts"); };
  host.taviskQuery = [](bool, CTaviskList&, const CBrowserSearchCriteria&) { return true; };
  BrowserFrameHost frameHost;
  frameHost.taviskClipsEnabled = [] { return true; };
  QMdiArea area;
  area.resize(600, 500);
  QMdiSubWindow* window = OpenBrowserWindow(area, std::move(host), std::move(frameHost));
  ASSERT_NE(window, nullptr);
  auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
  QWidget* bar = frame->CommandsBar();
  const auto overrideTaken = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
    QKeyEvent event(QEvent::ShortcutOverride, key, mods);
    event.ignore();
    QApplication::sendEvent(bar, &event);
    return event.isAccepted();
  };
  EXPECT_TRUE(overrideTaken(Qt::Key_Tab, Qt::ControlModifier));
  std::vector<int> kinds;
  for (int i = 0; i < 4; ++i) {
    // Turns 0 and 2 press on the toolbar, 1 and 3 on the grid. The active grid is asked for each
    // time, as the kind has changed since the last turn.
    Press(i % 2 ? static_cast<QWidget*>(frame->ActiveGrid()) : bar, Qt::Key_Tab, Qt::ControlModifier);
    kinds.push_back(frame->AssetType());
  }
  // Four presses come back to the fonts, so the clips are not part of the round even though they
  // are enabled here.
  EXPECT_EQ(kinds, (std::vector<int>{kAssetMessages, kAssetPictures, kAssetMorvent, kAssetFonts}));
  Press(bar, Qt::Key_Tab);
  EXPECT_EQ(frame->AssetType(), kAssetFonts) << "Tab without Ctrl";
  EXPECT_FALSE(overrideTaken(Qt::Key_Tab, Qt::NoModifier));

  frame->SetAssetType(kAssetTaviskClips);
  ASSERT_EQ(frame->AssetType(), kAssetTaviskClips);
  EXPECT_FALSE(overrideTaken(Qt::Key_Tab, Qt::ControlModifier)) << "not handled from the clips";
  Press(bar, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(frame->AssetType(), kAssetTaviskClips);

  // Qt has separate codes for the main Return key and the keypad Enter, so the frame can claim one
  // and leave the other.
  EXPECT_TRUE(overrideTaken(Qt::Key_Return, Qt::NoModifier));
  EXPECT_FALSE(overrideTaken(Qt::Key_Enter, Qt::KeypadModifier)) << "the keypad Enter";
  EXPECT_EQ(canvasRuns, 0);
}

}  // namespace
}  // namespace kesto
