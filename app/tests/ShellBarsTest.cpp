// The status bar's panes and progress, the toolbars' tables, the repair of a saved layout, the browse
// bar's addresses and the playout mode at start.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QProgressBar>
#include <QToolBar>

#include <set>

#include "app/MainFrame.h"
#include "app/StatusBar.h"
#include "app/Toolbars.h"
#include "app/tests/OffscreenApplication.h"
#include "app/tests/TestSupport.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ShellBars.h"
#include "platform/Profile.h"

namespace kesto {
namespace {

// The tests drive the status bar and the toolbars at two levels, first as plain models and tables,
// then through the widgets that show them. The status bar tests share a bar that is filled with
// its panes before each test, change it through its setters and read back the look it would draw.
// The toolbar tests keep a folder for saved values: they write a layout, addresses or a mode to
// the profile and check what the reading functions make of them. The profile must be written
// before the frame or window under test is made, because the expected state is checked right after
// that.
class StatusBarTest : public ::testing::Test {
protected:
  // The temporary works on m_bar itself, so the panes stay when it is gone. The test framework
  // builds a new fixture for each test, so no look carries over from one to the next.
  void SetUp() override { MainStatusPanes(m_bar).Setup(true); }
  CKestoStatusBar m_bar;
};

TEST_F(StatusBarTest, TheFramesElevenPanesHaveTheirLook) {
  ASSERT_EQ(m_bar.GetCount(), 11);
  // The pane calls take an index, not a command id, so a pane known by its id is translated first.
  const int macro = m_bar.CommandToIndex(kMacroPaneId);
  EXPECT_EQ(macro, 2);
  EXPECT_EQ(m_bar.GetPane(macro)->text, "M");
  EXPECT_EQ(m_bar.GetPane(macro)->width, 15);
  EXPECT_EQ(m_bar.GetPaneAttributes(macro)->textFormat, DT_CENTER);
  EXPECT_STREQ(m_bar.DrawnFont(macro).lfFaceName, "Arial");
  EXPECT_EQ(m_bar.DrawnFont(macro).lfWeight, 700);
  EXPECT_EQ(m_bar.GetPaneAttributes(3)->textFormat, DT_NOPREFIX);
  EXPECT_STREQ(m_bar.DrawnFont(0).lfFaceName, "MS Sans Serif");
  for (UINT id : {kZeltrinPaneId, kTransitionPaneId, kColourPaneId, kOverstrikePaneId})
    EXPECT_TRUE(m_bar.GetPane(m_bar.CommandToIndex(id))->style & SBPS_DISABLED) << id;
  // The casts give the braced list one element type. Plain numbers would be int beside an unsigned
  // id, and the loop would not compile.
  for (UINT id : {kLockPaneId, UINT(59137), UINT(59138)})
    EXPECT_FALSE(m_bar.GetPane(m_bar.CommandToIndex(id))->style & SBPS_DISABLED) << id;
}

TEST_F(StatusBarTest, SettingTheSameLookAgainRepaintsNothing) {
  m_bar.SetPaneTextIfChanged(1, "Channel 1 cued");
  m_bar.SetPaneTextColor(1, RGB(255, 0, 0));
  m_bar.SetPaneBackColor(1, RGB(0, 0, 128));
  m_bar.SetPaneFont(1, "Arial", 14, 700);
  m_bar.SetPaneTextFormat(1, DT_RIGHT);
  // The count is taken after the first round, so the five identical calls that follow must add
  // nothing to it.
  const int before = m_bar.RefreshCount();
  // True is returned although the text is the same, so the result does not tell whether anything
  // changed.
  EXPECT_TRUE(m_bar.SetPaneTextIfChanged(1, "Channel 1 cued"));
  m_bar.SetPaneTextColor(1, RGB(255, 0, 0));
  m_bar.SetPaneBackColor(1, RGB(0, 0, 128));
  m_bar.SetPaneFont(1, "Arial", 14, 700);
  m_bar.SetPaneTextFormat(1, DT_RIGHT);
  EXPECT_EQ(m_bar.RefreshCount(), before);
  // One real change must raise the count by exactly one. Without this step a counter that never
  // moved would pass the test as well.
  m_bar.SetPaneTextIfChanged(1, "Channel 1 on air");
  EXPECT_EQ(m_bar.RefreshCount(), before + 1);
}

TEST_F(StatusBarTest, BackgroundDisabledAndOutOfRangeRules) {
  m_bar.SetPaneBackColor(1, RGB(0, 0, 128));
  EXPECT_TRUE(m_bar.GetPaneAttributes(1)->customBackground);
  // The button face colour is the way back from a custom background: setting it clears the flag
  // instead of storing one more custom colour.
  m_bar.SetPaneBackColor(1, kButtonFaceColour);
  EXPECT_FALSE(m_bar.GetPaneAttributes(1)->customBackground);
  EXPECT_EQ(m_bar.DrawnBackColour(1), kButtonFaceColour);
  // A disabled pane is grey whatever its colour.
  const int trns = m_bar.CommandToIndex(kTransitionPaneId);
  // The red is kept while the pane is disabled. Once the transition pane is shown, the same red is
  // drawn without being set again.
  m_bar.SetPaneTextColor(trns, RGB(255, 0, 0));
  EXPECT_EQ(m_bar.DrawnTextColour(trns), kDisabledPaneColour);
  MainStatusPanes(m_bar).ShowTransitionPane(true);
  EXPECT_EQ(m_bar.DrawnTextColour(trns), RGB(255, 0, 0));
  // Indexes outside the panes change nothing.
  const int before = m_bar.RefreshCount();
  // Eleven panes have the indexes 0 to 10, so 11 is the first one past the end and -1 the first
  // one before the start.
  m_bar.SetPaneTextColor(11, RGB(1, 2, 3));
  m_bar.SetPaneText(-1, "x");
  EXPECT_EQ(m_bar.GetPaneAttributes(11), nullptr);
  EXPECT_EQ(m_bar.RefreshCount(), before);
  EXPECT_TRUE(CKestoStatusBar::ShowsSizeGrip(false));
  EXPECT_FALSE(CKestoStatusBar::ShowsSizeGrip(true));
}

TEST_F(StatusBarTest, ProgressKeepsItsWholeRangeAndStaysHiddenUntilShown) {
  CKestoStatusBar fresh;
  EXPECT_FALSE(fresh.SetProgressRange(50));  // no control before the bar has panes
  // The range is kept although no control took it, so the false above does not mean that the value
  // was lost.
  EXPECT_EQ(fresh.GetProgressRange(), 50);

  struct Seen {
    bool visible = false;
    int32_t range = 0, position = 0;
  } seen;
  CKestoStatusBar::View view;
  // Each report overwrites all three values, so seen holds what the view was told last.
  view.progress = [&](bool visible, int32_t range, int32_t position) { seen = {visible, range, position}; };
  m_bar.SetView(view);
  m_bar.SetProgressShown(true);
  // Cut to 16 bits, 200000 would become 3392 and the position 150000 would become 18928, so both
  // values show whether the full width is kept.
  EXPECT_TRUE(m_bar.SetProgressRange(200000));  // past 16 bits
  m_bar.SetProgressPos(150000);
  EXPECT_TRUE(seen.visible);
  EXPECT_EQ(seen.range, 200000);
  EXPECT_EQ(seen.position, 150000);
  // Hiding also puts the position back to 0, so the next run does not begin with the old bar.
  m_bar.HideProgress();
  EXPECT_FALSE(seen.visible);
  EXPECT_EQ(seen.position, 0);
  // A new position alone does not bring the bar back. It takes another SetProgressShown(true), as
  // the lines below show.
  m_bar.SetProgressPos(10);
  EXPECT_FALSE(seen.visible);
  m_bar.SetProgressShown(true);
  m_bar.SetProgressPos(11);
  EXPECT_TRUE(seen.visible);
}

TEST_F(StatusBarTest, ColouredStatusTextsAreBoldOnTheirBackground) {
  MainStatusPanes panes(m_bar);
  std::vector<std::string> logged;
  panes.SetLogger([&](const std::string& text) { logged.push_back(text); });
  // The colour travels as an int so that -1 can mean no colour. RGB fills the low 24 bits and
  // never gives a negative number, so the two cannot be confused.
  panes.SetStatusPaneText(0, "Prompt suppressed: Overwrite?", int(RGB(225, 0, 0)));
  EXPECT_EQ(m_bar.GetPane(0)->text, "Prompt suppressed: Overwrite?");
  EXPECT_EQ(m_bar.DrawnBackColour(0), RGB(225, 0, 0));
  EXPECT_EQ(m_bar.DrawnFont(0).lfHeight, -12);
  EXPECT_EQ(m_bar.DrawnFont(0).lfWeight, 700);
  EXPECT_EQ(logged.size(), 1u);
  panes.SetStatusPaneText(0, "Ready", -1);
  EXPECT_EQ(m_bar.DrawnBackColour(0), kButtonFaceColour);
  EXPECT_EQ(m_bar.DrawnFont(0).lfHeight, -8);
  // The plain text added no line: the count is still the 1 that the coloured text left.
  EXPECT_EQ(logged.size(), 1u);
}

TEST(StatusBarWidgetTest, TheWidgetDrawsTheModelAndItsProgress) {
  // Qt needs the application object before the first widget is built.
  testing::Application();
  // The model is declared before the widget and so outlives it, which matters because the widget
  // follows the model's changes.
  CKestoStatusBar model;
  MainStatusPanes(model).Setup(true);
  KestoStatusBarWidget widget(model);
  widget.resize(1200, 24);
  model.SetProgressShown(true);
  model.SetProgressRange(100000);
  model.SetProgressPos(70000);
  EXPECT_EQ(widget.Progress()->maximum(), 100000);
  EXPECT_EQ(widget.Progress()->value(), 70000);
  // The widget is never shown, so isVisible() would be false in either case. isHidden() tells
  // whether the progress bar itself was hidden.
  EXPECT_FALSE(widget.Progress()->isHidden());
  EXPECT_EQ(widget.Progress()->geometry(), widget.PaneRect(3));
  model.HideProgress();
  EXPECT_TRUE(widget.Progress()->isHidden());
  // The message line and pane 0 agree both ways.
  widget.showMessage("Reading 12");
  EXPECT_EQ(model.GetPane(0)->text, "Reading 12");
  model.SetPaneText(0, "Read 12");
  EXPECT_EQ(widget.currentMessage(), "Read 12");
}

// ---- toolbars ----

class ToolbarTest : public ::testing::Test {
protected:
  testing::ConfigFolder m_folder;
};

TEST_F(ToolbarTest, TheSevenBarsHaveTheirIdsAndButtons) {
  const std::vector<ToolbarLayout> bars = MainToolbars(false);
  std::vector<UINT> ids;
  for (const ToolbarLayout& bar : bars) ids.push_back(bar.id);
  // The order counts as well as the ids, because the checks below pick the bars by index: bars[3]
  // is 33079 and bars[5] is 33438.
  EXPECT_EQ(ids, (std::vector<UINT>{59392, 33074, 33111, 33079, 33076, 33438, 694}));
  EXPECT_EQ(bars[0].buttons.size(), 13u);
  EXPECT_EQ(bars[1].buttons.size(), 29u);  // 28 and the global key-frame toggle
  EXPECT_EQ(MainToolbars(true)[1].buttons.size(), 13u);
  EXPECT_TRUE(MainToolbars(true)[0].fixedSize);
  const ToolButton* position = FindButton(bars[3], 32928);
  ASSERT_NE(position, nullptr);
  // The whole state is compared, so one flag too many fails as surely as one missing.
  EXPECT_EQ(position->state, TBSTATE_ENABLED | TBSTATE_CHECKED);
  EXPECT_EQ(FindButton(bars[1], 32876)->state, TBSTATE_HIDDEN);
  EXPECT_EQ(bars[5].dockBar, AFX_IDW_DOCKBAR_BOTTOM);
  EXPECT_FALSE(bars[5].visible);
}

TEST_F(ToolbarTest, ASavedLayoutWithTheOldFrameBufferIdIsRepaired) {
  DockState saved;
  // The top dock bar lists the old id 40000 and, with a bit set above the low word, 33500. Repair
  // turns {59392, 33074, 0, 40000, flagged 33500, 0} into {59392, 33074, 0, 33111, 0}.
  saved.bars = {BarInfo{AFX_IDW_DOCKBAR_TOP, true, false, {59392, 33074, 0, 40000, 0x00010000u | 33500u, 0}},
                BarInfo{59392, true, false, {}}, BarInfo{40000, false, false, {}}, BarInfo{33500, true, false, {}}};
  saved.Save(kToolBarStateName);
  // Neither 40000 nor 33500 is a bar of the frame, but 33111 is. That is why the first can be
  // replaced while the second is dropped.
  std::set<UINT> frameBars = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, 59392, 33074, 33111};
  std::vector<UINT> told;
  EXPECT_EQ(LoadBarDockState(kToolBarStateName, [&](UINT id) { return frameBars.count(id) > 0; },
                             [&](UINT id) { told.push_back(id); }),
            1);
  DockState repaired;
  // Loading under the same name again proves that the repaired layout was written back and not
  // merely used.
  ASSERT_TRUE(repaired.Load(kToolBarStateName));
  ASSERT_EQ(repaired.bars.size(), 3u);
  EXPECT_EQ(repaired.bars[0].bars, (std::vector<uint32_t>{59392, 33074, 0, 33111, 0}));
  EXPECT_EQ(repaired.bars[2].id, 33111u);
  EXPECT_FALSE(repaired.bars[2].visible);
  EXPECT_EQ(repaired.Find(33500), nullptr);  // a bar that no longer exists
  // 33074 has no entry of its own in the saved layout, so it can only have been told from the dock
  // bar's list.
  EXPECT_EQ(told, (std::vector<UINT>{59392, 33074, 33111}));
}

TEST_F(ToolbarTest, OneFrameBufferEntryRemainsWhenBothIdsWereSaved) {
  DockState state;
  state.bars = {BarInfo{33111, true, false, {}}, BarInfo{40000, false, false, {}}, BarInfo{33111, true, false, {}},
                BarInfo{AFX_IDW_DOCKBAR_TOP, true, false, {33111, 40000, 0}}};
  auto has = [](UINT id) { return id == 33111 || id == AFX_IDW_DOCKBAR_TOP; };
  EXPECT_TRUE(RepairDockState(state, has, {}));
  ASSERT_EQ(state.bars.size(), 2u);
  // The entry that remains is hidden, as the one saved under 40000 was, although both entries
  // saved under 33111 were visible.
  EXPECT_EQ(state.bars[0], (BarInfo{33111, false, false, {}}));
  EXPECT_EQ(state.bars[1].bars, (std::vector<uint32_t>{33111, 0}));
  // A layout that is already right stays as it is.
  EXPECT_FALSE(RepairDockState(state, has, {}));
}

TEST_F(ToolbarTest, BrowseAddressesSkipEmptyEntriesAndKeepTwenty) {
  WriteProfileInt(kBrowseToolbarSection, "Count", 3);
  WriteProfileString(kBrowseToolbarSection, "URL0", "https://a.example/");
  // The word EMPTY marks an unused slot. It is passed over without ending the reading, so URL2 is
  // still found.
  WriteProfileString(kBrowseToolbarSection, "URL1", "EMPTY");
  WriteProfileString(kBrowseToolbarSection, "URL2", "https://c.example/");
  std::vector<std::string> urls = ReadBrowseUrls();
  EXPECT_EQ(urls, (std::vector<std::string>{"https://a.example/", "https://c.example/"}));
  // Two addresses were read and 25 are added, 27 in all, so the list has to drop some. The one
  // added last must stand in front.
  for (int i = 0; i < 25; ++i) AddUrl(urls, "https://n" + std::to_string(i) + ".example/");
  EXPECT_EQ(urls.size(), kMaxBrowseUrls);
  EXPECT_EQ(urls.front(), "https://n24.example/");
}

TEST_F(ToolbarTest, PlayoutModeStartsOnOnlyWhenSavedAsTrue) {
  // Nothing has been saved yet, and that counts as off.
  EXPECT_FALSE(ReadPlayoutModeAtStart());
  WriteProfileString(kPlayoutSection, "PlayOut", "yes");
  EXPECT_FALSE(ReadPlayoutModeAtStart());
  WriteProfileString(kPlayoutSection, "PlayOut", "true");
  EXPECT_TRUE(ReadPlayoutModeAtStart());
  testing::FakeFrameHost host;
  CMainFrame frame;
  bool button = false;
  // The hook is set before OnCreate, since that call is what passes the saved mode on to the
  // button.
  frame.Commands().setPlayoutButton = [&](bool on) { button = on; };
  ASSERT_TRUE(frame.OnCreate(&host, false));
  EXPECT_TRUE(frame.IsPlayoutMode());
  EXPECT_TRUE(button);
  // Locals are destroyed in reverse order, so button goes before frame. The frame is closed here
  // while the hook's reference is still valid.
  frame.OnDestroy();
}

TEST_F(ToolbarTest, TheMainWindowShowsItsSevenBarsAndTheFullStatusBar) {
  testing::Application();
  WriteProfileInt(kBrowseToolbarSection, "Count", 2);
  WriteProfileString(kBrowseToolbarSection, "URL0", "EMPTY");
  WriteProfileString(kBrowseToolbarSection, "URL1", "https://b.example/");
  MainWindow window;
  for (UINT id : {59392u, 33074u, 33111u, 33079u, 33076u, 33438u, 694u}) EXPECT_NE(window.Toolbar(id), nullptr) << id;
  EXPECT_TRUE(window.Toolbar(kHtmlBrowseToolsId)->isHidden());
  auto* html = qobject_cast<CHTMLToolBar*>(window.Toolbar(kHtmlBrowseToolsId));
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html->Urls(), std::vector<std::string>{"https://b.example/"});
  ASSERT_NE(window.StatusBarWidget(), nullptr);
  EXPECT_EQ(window.StatusBarWidget()->Model().GetCount(), 11);
  // QMainWindow::statusBar() makes a plain bar when none was set, so a non-null result would prove
  // nothing. The two pointers must be the same.
  EXPECT_EQ(window.statusBar(), window.StatusBarWidget());
}

// A button shown with another image of its bitmap than its table's: the 2D-frames button off and on.
TEST_F(ToolbarTest, AButtonShownWithAnotherImageIsStruckThrough) {
  testing::Application();
  MainWindow window;
  QAction* frames = nullptr;
  QToolBar* bar = nullptr;
  // The bar is remembered with the action, because both the icon size and SetToolButtonImage need
  // the bar that holds the button.
  for (QToolBar* b : window.findChildren<QToolBar*>())
    for (QAction* a : b->actions())
      if (a->data().toUInt() == 33230u) frames = a, bar = b;
  ASSERT_NE(frames, nullptr);
  // The pixmap is turned into an image because QImage can be compared by content and QPixmap
  // cannot.
  const QImage on = frames->icon().pixmap(bar->iconSize()).toImage();
  EXPECT_TRUE(SetToolButtonImage(bar, frames, 17));
  EXPECT_EQ(frames->property("image").toInt(), 17);
  EXPECT_NE(frames->icon().pixmap(bar->iconSize()).toImage(), on);
  EXPECT_TRUE(SetToolButtonImage(bar, frames, 15));
  EXPECT_EQ(frames->property("image").toInt(), 15);
  // Going back to image 15 must give the first picture again, with no trace of the other one.
  EXPECT_EQ(frames->icon().pixmap(bar->iconSize()).toImage(), on);
  EXPECT_FALSE(SetToolButtonImage(bar, nullptr, 17));
}

}  // namespace
}  // namespace kesto
