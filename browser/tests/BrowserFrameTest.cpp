// The browser frame over a fixture font database: the font look-ups by hot key, GUID and name, the record
// file states, the commands of menu 130 with their update rules, Ctrl+Tab with the Tavisk browser on, the
// layout restore message with stored values the frame rejects, and the frame's two named events.
#include "browser/ui/BrowserFrameWidget.h"
#include "browser/ui/IconTextListWidget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QImage>
#include <QKeyEvent>
#include <QToolBar>
#include <cstring>

#include "platform/Profile.h"
#include "assets_db/BrowserLock.h"
#include "assets_db/DataSources.h"
#include "assets_db/OpenBrowserDocument.h"
#include "assets_db/tests/ScratchDatabase.h"
#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/IconGridWidget.h"
#include "outside/mvttrans/MvtTrans.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/WindowLayout.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Each test gets a scratch source named "Fonts" with three styles and an MDI area for the browser
// windows. Tests drive the frame through its messages and commands, and read back the document,
// the grids, the prompts asked and the counters kept here.
class BrowserFrameTest : public testing::BrowserScratchTest {
protected:
  void SetUp() override {
    BrowserScratchTest::SetUp();
    m_areaOwner = std::make_unique<QMdiArea>();
    // The styles go into the source before any window opens, so the document loads them. The last
    // argument fills the style's GUID: number 3 gives sixteen bytes of 3, which the look-up by
    // GUID relies on and CurrentStyle() reads back.
    AddBlankSource("Fonts");
    AddFontStyle("Banner", "Alt + 1", 1);
    AddFontStyle("Caption", "Alt + Shift + 2", 2);
    AddFontStyle("Title", "", 3);
  }
  // The window is deleted before the area that holds it. The number of the browser being restored
  // is global state that a test may have set, so it goes back to -1 for the next test.
  void TearDown() override {
    delete m_window;
    m_areaOwner.reset();
    SetRestoringBrowser(-1);
    BrowserScratchTest::TearDown();
  }
  // Opens a browser window in the area, with both preferences naming "Fonts", and returns its
  // frame, or null after a recorded failure. Each call overwrites m_window, so a test that opens
  // two windows has to keep the first pointer itself.
  BrowserFrameWidget* Open(BrowserFrameHost frameHost = {}, int restoring = -1) {
    BrowserDocHost host;
    // Save counts 1 and Save As counts 10, so one total tells which of them ran: one of each gives
    // 11.
    host.fileSave = [this] { ++m_saves; };
    host.fileSaveAs = [this] { m_saves += 10; };
    host.fontPreference = [] { return std::string("Fonts"); };
    host.messagePreference = [] { return std::string("Fonts"); };
    // The hook is set only for a positive number. With the default of -1 it stays empty, and the
    // window opens as a new one with no saved layout.
    if (restoring > 0) host.restoringBrowserNumber = [restoring] { return restoring; };
    m_window = OpenBrowserWindow(Area(), host, std::move(frameHost));
    // When opening fails, the text of the first prompt becomes the failure message, which shows
    // the reason in the test log.
    EXPECT_NE(m_window, nullptr) << (m_prompt.Asked().empty() ? "" : m_prompt.Asked()[0].text);
    return m_window ? static_cast<BrowserFrameWidget*>(m_window->widget()) : nullptr;
  }
  QMdiArea& Area() { return *m_areaOwner; }
  // Identifies the style current in the font grid by the first byte of its GUID. The result is 0
  // when there is no record at the current index, which no test style can be confused with, as
  // their numbers start at 1.
  int CurrentStyle(BrowserFrameWidget* frame) {
    const FontStyleRecord* r = frame->Document().fontStyles.GetAt(frame->Grid(kAssetFonts)->List().CurrentIndex());
    return r ? int(r->effects.m_StyleGuid[0]) : 0;
  }

  // Held by pointer so that the area can be built after the base set-up and destroyed before the
  // base teardown.
  std::unique_ptr<QMdiArea> m_areaOwner;
  // The window opened last, which TearDown() deletes. A test that deletes it earlier must set this
  // to null, or it would be deleted twice.
  QMdiSubWindow* m_window = nullptr;
  int m_saves = 0;
};

TEST_F(BrowserFrameTest, FontLookUpsSelectTheStyleAndApplyIt) {
  std::vector<std::pair<std::string, bool>> applied;
  BrowserFrameHost host;
  // Records the style's name and whether it was to be applied to the documents, then returns null
  // because these styles have no bitmap font to hand back.
  host.applyFontStyle = [&](FontStyleRecord& r, bool toDocuments) -> BitmapFontRecord* {
    applied.emplace_back(r.styleName, toDocuments);
    return nullptr;
  };
  BrowserFrameWidget* frame = Open(host);
  ASSERT_NE(frame, nullptr);

  // By hot key, ignoring case: applied to the documents and selected in the grid.
  EXPECT_EQ(frame->WindowProc(kMsgFontByHotKey, WPARAM("alt + shift + 2"), 0), 1);
  EXPECT_EQ(CurrentStyle(frame), 2);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], std::make_pair(std::string("Caption"), true));
  // With a place for the record: readied only, handed back, the selection stays.
  FontStyleRecord* found = nullptr;
  // LPARAM carries the address of a record pointer for the frame to fill. Passing it is what turns
  // the look-up from "apply" into "ready only", seen below as the flag false.
  EXPECT_EQ(frame->WindowProc(kMsgFontByHotKey, WPARAM("ALT + 1"), LPARAM(&found)), 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->styleName, "Banner");
  EXPECT_EQ(applied.back(), std::make_pair(std::string("Banner"), false));
  EXPECT_EQ(CurrentStyle(frame), 2);
  // A hot key that no style has and a null text both answer 0.
  EXPECT_EQ(frame->WindowProc(kMsgFontByHotKey, WPARAM("Alt + 9"), 0), 0);
  EXPECT_EQ(frame->WindowProc(kMsgFontByHotKey, 0, 0), 0);

  // By GUID and by name (exact case): selected, not applied to the documents.
  uint8_t guid[16];
  // Sixteen bytes of 3 are the GUID of "Title", the third style of the fixture.
  std::memset(guid, 3, 16);
  EXPECT_EQ(frame->WindowProc(kMsgFontByGuid, WPARAM(guid), 0), 1);
  EXPECT_EQ(CurrentStyle(frame), 3);
  std::memset(guid, 9, 16);
  EXPECT_EQ(frame->WindowProc(kMsgFontByGuid, WPARAM(guid), 0), 0);
  EXPECT_EQ(frame->WindowProc(kMsgFontByName, WPARAM("Banner"), 0), 1);
  EXPECT_EQ(CurrentStyle(frame), 1);
  EXPECT_EQ(frame->WindowProc(kMsgFontByName, WPARAM("banner"), 0), 0) << "names compare exactly";
  // Still the two calls made by hot key above.
  EXPECT_EQ(applied.size(), 2u) << "styles without an RGB font are not readied by GUID or name";
}

// A Morvent face name goes to the Morvent slots, even when a style of that name exists: the slot whose
// face starts with it becomes current.
TEST_F(BrowserFrameTest, MorventNamesGoToTheMorventSlots) {
  // Added before the window opens so that the document loads it. It is the decoy: an exact match
  // by name that the look-up must pass over.
  AddFontStyle("Morvent (3)", "", 4);
  BrowserFrameWidget* frame = Open();
  ASSERT_NE(frame, nullptr);
  CMvtFont fonts;
  fonts.SetFontName(3, "Morvent (3) Block");
  fonts.SetFontName(5, "Morvent (5) Script");
  // The program-wide pointer refers to a local object, so it is set back to null at the end of the
  // test, before that object goes.
  SetProgramMorventFonts(&fonts);
  frame->SetAssetType(kAssetMorvent);
  // The Morvent grid outlives the switch back to fonts, so this reference can be used to read its
  // selection while the font grid is the one shown.
  CBrowserIconList& morvent = frame->ActiveGrid()->List();
  ASSERT_EQ(morvent.RecordCount(), CBrowserDoc::kMorventSlots);
  frame->SetAssetType(kAssetFonts);
  // Taken before the look-ups, to prove that they leave the font grid's selection alone.
  const int style = CurrentStyle(frame);
  EXPECT_EQ(frame->WindowProc(kMsgFontByName, WPARAM("Morvent (3)"), 0), 1);
  EXPECT_EQ(morvent.CurrentIndex(), 3);
  EXPECT_EQ(CurrentStyle(frame), style) << "the style of that name is not selected";
  // The beginning of a face is enough: "Morvent (5) Scr" matches "Morvent (5) Script" in slot 5.
  EXPECT_EQ(frame->WindowProc(kMsgFontByName, WPARAM("Morvent (5) Scr"), 0), 1);
  EXPECT_EQ(morvent.CurrentIndex(), 5);
  EXPECT_EQ(frame->WindowProc(kMsgFontByName, WPARAM("Morvent (9)"), 0), 1) << "no slot has it; still the slots' name";
  EXPECT_EQ(morvent.CurrentIndex(), 5);
  SetProgramMorventFonts(nullptr);
}

// The same notices as in a direct WindowProc() call, but sent through the message hub to the
// frame's notify window, with the answers coming back the same way.
TEST_F(BrowserFrameTest, MessagesReachTheFrameThroughTheHub) {
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  // The hub is in place before the frame opens, and the frame then has a notify window that is not
  // 0.
  SetMessageHub(&hub);
  {
    // The database object ends with this block, before the browser opens the same source and loads
    // the message from it.
    CBrowserMessageDatabase db;
    ASSERT_TRUE(db.OpenDSN("Fonts"));
    MessageRecord message;
    message.title = "Kept";
    message.pathAndFile = (m_folder / "0001.kst").string();
    db.InsertMessage(message);
  }
  BrowserFrameWidget* frame = Open();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->NotifyWindow(), 0u);
  MessageRecord* record = frame->Document().messages.GetAt(0);
  ASSERT_NE(record, nullptr);
  // WPARAM is the index of the record in the document's list and LPARAM tells whether its file is
  // there: 1 sets FileExists, 0 sets FileMissing.
  EXPECT_EQ(hub.Send(frame->NotifyWindow(), kMsgMessageFileState, 0, 1), 0);
  EXPECT_EQ(record->fileState, FileExists);
  hub.Send(frame->NotifyWindow(), kMsgMessageFileState, 0, 0);
  EXPECT_EQ(record->fileState, FileMissing);
  hub.Send(frame->NotifyWindow(), kMsgPictureFileState, 5, 0);  // no such picture: nothing happens
  EXPECT_EQ(hub.Send(frame->NotifyWindow(), kMsgFontByName, WPARAM("Title"), 0), 1);
  EXPECT_EQ(CurrentStyle(frame), 3);
  // The window goes while the hub is still set, and the hub is unset before the local object ends.
  // In another order the frame could be left with a hub that no longer exists.
  delete m_window;
  m_window = nullptr;
  SetMessageHub(nullptr);
}

// Walks one frame through its commands and checks after each step which actions are enabled or
// checked. The steps build on one another, so the asset type, sort order and icon size left by one
// are where the next begins.
TEST_F(BrowserFrameTest, CommandsFollowTheUpdateRules) {
  int saves = 0;
  BrowserFrameHost host;
  host.taviskBrowserEnabled = [] { return true; };
  host.saveToDatabase = [&](CBrowserDoc&, int) { ++saves; };
  BrowserFrameWidget* frame = Open(host);
  ASSERT_NE(frame, nullptr);
  const QList<QAction*> commands = frame->CommandsBar()->actions();
  ASSERT_EQ(commands.size(), 18);
  // The command ids in toolbar order, with 0 for a separator: 13 commands and 5 separators make
  // the 18 entries.
  const UINT order[] = {32812, 0, 32806, 32808, 32810, 0, 32992, 32993, 0, 32994, 32995, 32996, 0, 32987, 32988, 0, 33008, 33216};
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(commands[i]->isSeparator(), order[i] == 0) << i;
    // The toolbar holds the very actions that Action() returns, so a state checked through
    // Action() is also the state the toolbar shows.
    if (order[i] != 0) EXPECT_EQ(commands[i], frame->Action(order[i])) << i;
  }
  EXPECT_EQ(frame->AssetsBar()->actions().size(), 7);

  // Fonts in icons: sorted A-Z, the medium size, icons pressed; the report and the icon-and-text rows
  // are offered too.
  EXPECT_TRUE(frame->Action(kCmdSortAscending)->isChecked());
  EXPECT_TRUE(frame->Action(kCmdMediumIcons)->isChecked());
  EXPECT_TRUE(frame->Action(kCmdIconView)->isChecked());
  EXPECT_TRUE(frame->Action(kCmdTextView)->isEnabled());
  EXPECT_TRUE(frame->Action(kCmdIconTextView)->isEnabled());
  EXPECT_FALSE(frame->Action(kCmdShowQuantel)->isEnabled()) << "the Quantel browser is off by default";
  EXPECT_FALSE(frame->Action(kCmdShowTaviskClips)->isEnabled());
  EXPECT_TRUE(frame->Action(kCmdShowTaviskStills)->isEnabled());
  // A disabled command is also refused when it arrives by id: OnCommand() answers false and the
  // fonts stay shown.
  EXPECT_FALSE(frame->OnCommand(kCmdShowQuantel));
  EXPECT_EQ(frame->AssetType(), kAssetFonts);

  // Sort Z-A reloads the styles in that order.
  frame->Action(kCmdSortDescending)->trigger();
  EXPECT_FALSE(frame->Document().ascending);
  // The styles are Banner, Caption and Title, so Z-A puts Title first.
  EXPECT_EQ(frame->Document().fontStyles.GetAt(0)->styleName, "Title");
  EXPECT_TRUE(frame->Action(kCmdSortDescending)->isChecked());
  EXPECT_FALSE(frame->Action(kCmdSortAscending)->isChecked());

  frame->Action(kCmdLargeIcons)->trigger();
  EXPECT_EQ(frame->ActiveGrid()->List().CellSize(), kLargeCell);
  EXPECT_TRUE(frame->Action(kCmdLargeIcons)->isChecked());

  frame->Action(kCmdSaveToDatabase)->trigger();
  EXPECT_EQ(saves, 1);
  // Save and Save As go to the scene document.
  frame->Action(kCmdSceneSave)->trigger();
  frame->Action(kCmdSceneSaveAs)->trigger();
  // 1 for Save and 10 for Save As: each ran once.
  EXPECT_EQ(m_saves, 11);
  frame->Action(kCmdShowPictures)->trigger();
  EXPECT_EQ(frame->AssetType(), kAssetPictures);
  EXPECT_TRUE(frame->Action(kCmdShowPictures)->isChecked());
  EXPECT_FALSE(frame->Action(kCmdShowFonts)->isChecked());
  EXPECT_FALSE(frame->Action(kCmdSaveToDatabase)->isEnabled()) << "never while pictures are shown";

  // Ctrl+Tab with the Tavisk browser on: pictures, the Tavisk stills, the Morvent fonts, fonts.
  std::vector<int> kinds;
  // Starts from the pictures shown above. Three steps lead back to fonts, and the disabled Tavisk
  // clips and Quantel are not among the stops.
  for (int i = 0; i < 3; ++i) {
    frame->CycleAssetType();
    kinds.push_back(frame->AssetType());
  }
  EXPECT_EQ(kinds, (std::vector<int>{kAssetTaviskStills, kAssetMorvent, kAssetFonts}));
  frame->SetAssetType(kAssetMorvent);
  EXPECT_FALSE(frame->Action(kCmdRefreshDatabase)->isEnabled());
  EXPECT_TRUE(frame->Action(kCmdIconView)->isChecked());
  EXPECT_EQ(frame->ActiveGrid()->List().RecordCount(), CBrowserDoc::kMorventSlots);

  // Quantel once the profile switches its browser on.
  WriteProfileInt("Quantel", "EnableBrowser", 1);
  // The update reads the profile again, so the switch takes effect in a frame that is already
  // open.
  frame->UpdateCommands();
  EXPECT_TRUE(frame->Action(kCmdShowQuantel)->isEnabled());

  // The toolbars by their control ids.
  frame->show();
  EXPECT_TRUE(frame->OnCommand(kCmdAssetsBar));
  EXPECT_TRUE(frame->AssetsBar()->isHidden());
}

// Writes a layout by hand into the section of browser 2, then sends the restore message and checks
// that the asset type, the view, the icon size and the window's place all follow it.
TEST_F(BrowserFrameTest, RestoreMessageReadsTheSavedLayout) {
  BrowserFrameWidget* frame = Open();
  ASSERT_NE(frame, nullptr);
  // Large enough for the saved window, which reaches to 330 across and 440 down, to fit inside the
  // area.
  Area().resize(900, 700);
  Area().show();
  // The section is tied to browser number 2, so the message finds it only once
  // SetRestoringBrowser(2) has been called.
  const std::string section = BrowserLayoutSection(2);
  WriteProfileInt(section, "AssetType", kAssetMessages);
  WriteProfileInt(section, "ViewType", 2);  // the icon-and-text rows
  // The stored size is the hint value of the size command, not a cell size: kHintSmallIcons comes
  // back as kSmallCell.
  WriteProfileInt(section, "AssetSize", kHintSmallIcons);
  WriteProfileString(section, "FontDSN", "Fonts");
  // The placement is stored in screen coordinates, so the viewport's origin is added to each edge.
  // Restoring takes it off again: left 30, top 40, width 330 - 30 = 300 and height 440 - 40 = 400.
  const QPoint origin = Area().viewport()->mapToGlobal(QPoint(0, 0));
  SavePlacementRecord(section, RECT{origin.x() + 30, origin.y() + 40, origin.x() + 330, origin.y() + 440});

  EXPECT_EQ(frame->WindowProc(kMsgRestoreBrowserLayout, 1, 1), 1) << "nothing is restored now, still answered";
  EXPECT_EQ(frame->AssetType(), kAssetFonts);
  SetRestoringBrowser(2);
  EXPECT_EQ(frame->WindowProc(kMsgRestoreBrowserLayout, 1, 1), 1);
  EXPECT_EQ(frame->AssetType(), kAssetMessages);
  EXPECT_EQ(frame->Presentation(), 2);
  EXPECT_TRUE(frame->ActiveRows() != nullptr && frame->ActiveRows()->isVisible());
  EXPECT_EQ(frame->ActiveGrid()->List().CellSize(), kSmallCell);
  EXPECT_TRUE(frame->Action(kCmdSmallIcons)->isChecked());
  EXPECT_TRUE(frame->Action(kCmdShowMessages)->isChecked());
  EXPECT_EQ(m_window->geometry(), QRect(30, 40, 300, 400));

  // Stored values the frame rejects keep what it shows.
  WriteProfileInt(section, "AssetType", 7);
  WriteProfileInt(section, "AssetSize", 3000);
  // Browser 2 is still the one being restored, so this reads the same section with the two changed
  // values. Neither 7 as asset type nor 3000 as size is accepted, and the messages in small icons
  // remain.
  frame->WindowProc(kMsgRestoreBrowserLayout, 0, 0);
  EXPECT_EQ(frame->AssetType(), kAssetMessages);
  EXPECT_EQ(frame->ActiveGrid()->List().CellSize(), kSmallCell);
  // Rejected values are passed over without a prompt.
  EXPECT_TRUE(m_prompt.Asked().empty());
}

// Moves one toolbar and hides the other, saves that under number 3, and opens a window restored
// from the same number. A last window, opened without a number, shows that the saved state does
// not leak into new ones.
TEST_F(BrowserFrameTest, ToolbarStateIsKeptWithTheLayout) {
  BrowserFrameWidget* frame = Open();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->toolBarArea(frame->AssetsBar()), Qt::TopToolBarArea);
  frame->removeToolBar(frame->AssetsBar());
  frame->addToolBar(Qt::BottomToolBarArea, frame->AssetsBar());
  // Qt hides a toolbar when it is removed from the main window, and adding it again does not show
  // it, so it has to be shown before its state is saved.
  frame->AssetsBar()->show();
  frame->OnCommand(kCmdCommandsBar);
  ASSERT_TRUE(frame->CommandsBar()->isHidden());
  // Saved before the window is deleted, under the number that the next Open() hands to the
  // document as the one to restore.
  frame->SaveLayout(3);
  delete m_window;
  m_window = nullptr;

  // Restored from its number: the bars as saved.
  BrowserFrameWidget* again = Open({}, 3);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->toolBarArea(again->AssetsBar()), Qt::BottomToolBarArea);
  EXPECT_TRUE(again->CommandsBar()->isHidden());
  EXPECT_FALSE(again->AssetsBar()->isHidden());
  // The dock sides are compared with the last call.
  again->DockBarsChanged();
  // The call just before took the present sides as the baseline, so with nothing moved since then
  // this one finds no change.
  EXPECT_FALSE(again->DockBarsChanged());
  // Hiding is enough to count as a change, even though the bar is not moved to another side.
  again->AssetsBar()->hide();
  EXPECT_TRUE(again->DockBarsChanged()) << "the bottom side lost its bar";
  EXPECT_FALSE(again->DockBarsChanged());
  delete m_window;
  m_window = nullptr;
  // A new window without a saved layout has both at the top.
  BrowserFrameWidget* fresh = Open();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->toolBarArea(fresh->CommandsBar()), Qt::TopToolBarArea);
  EXPECT_FALSE(fresh->CommandsBar()->isHidden());
}

// The Quantel grid hands its paging keys to the document, which queries the store again (here one that
// does not answer, so each query is shown); other keys stay the grid's.
TEST_F(BrowserFrameTest, QuantelGridPagesThroughTheDocument) {
  WriteProfileInt("Quantel", "EnableBrowser", 1);
  BrowserFrameWidget* frame = Open();
  ASSERT_NE(frame, nullptr);
  // Set before the switch to Quantel, because the switch itself sends the first query. As each
  // failed query raises one prompt, the number of prompts counts the queries: 1 after the switch,
  // 2 after Page Down.
  frame->Document().QuantelSource().makeClient = [] {
    return std::make_unique<CQuantelFTPFile>("127.0.0.1:1", "ftp", "");
  };
  frame->SetAssetType(kAssetQuantel);
  EXPECT_EQ(frame->AssetType(), kAssetQuantel);
  // The query got no answer, so it is still marked as pending.
  EXPECT_TRUE(frame->Document().quantelPending);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_FALSE(frame->Action(kCmdTextView)->isEnabled());
  EXPECT_TRUE(frame->Action(kCmdIconView)->isChecked());
  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  // Sent straight to the grid and handled before the call returns, so the test needs neither
  // keyboard focus nor an event loop.
  QApplication::sendEvent(frame->ActiveGrid(), &pageDown);
  EXPECT_EQ(m_prompt.Asked().size(), 2u) << "the page was asked of the store";
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(frame->ActiveGrid(), &left);
  // The Left key stayed with the grid: the count is still 2, so the store was not asked.
  EXPECT_EQ(m_prompt.Asked().size(), 2u);
}

// The document of an inactive browser window is told kind 100: its message list no longer counts as
// the messages shown.
TEST_F(BrowserFrameTest, TheInactiveWindowsDocumentIsToldSo) {
  BrowserFrameWidget* first = Open();
  ASSERT_NE(first, nullptr);
  // Kept aside because the next Open() puts the second window into m_window. This one is deleted
  // at the end of the test, the second by TearDown().
  QMdiSubWindow* firstWindow = m_window;
  first->SetAssetType(kAssetMessages);
  m_window = nullptr;
  BrowserFrameWidget* second = Open();
  ASSERT_NE(second, nullptr);
  Area().show();
  Area().setActiveSubWindow(m_window);
  // Activating the second window deactivated the first, whose message list drops to kind 0. Once
  // the first is active again the kind returns to 1, while its pictures, which it does not show,
  // stay at 0.
  EXPECT_EQ(first->Document().messages.kind, 0);
  Area().setActiveSubWindow(firstWindow);
  EXPECT_EQ(first->Document().messages.kind, 1);
  EXPECT_EQ(first->Document().pictures.kind, 0);
  delete firstWindow;
}

TEST_F(BrowserFrameTest, TheNamedEventsLiveWithTheFrame) {
  BrowserFrameWidget* frame = Open();
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame->TaviskOnlineEvent(), INVALID_HANDLE_VALUE);
  // Opened by name, as another process would do it. OpenEventA returns null when no event of that
  // name exists, and SYNCHRONIZE is the right that waiting needs.
  HANDLE online = OpenEventA(SYNCHRONIZE, FALSE, "TaviskOnline");
  ASSERT_NE(online, nullptr);
  // A wait of 0 ms only looks at the state: WAIT_TIMEOUT means that the event exists but is not
  // signalled.
  EXPECT_EQ(WaitForSingleObject(online, 0), WAIT_TIMEOUT) << "created not signalled";
  // Windows keeps a named event until its last handle is closed. If the test held on to this one,
  // the final check would still find the event after the frame had gone.
  CloseHandle(online);
  HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, "StopTaviskOnlineCheck");
  ASSERT_NE(stop, nullptr);
  CloseHandle(stop);
  EXPECT_TRUE(BrowserFrameWidget::IsLive(frame));
  delete m_window;
  m_window = nullptr;
  // Asked with the address of a frame that has been deleted, so the answer must come from the
  // pointer's value alone, without reading through it.
  EXPECT_FALSE(BrowserFrameWidget::IsLive(frame));
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "TaviskOnline"), nullptr) << "closed with the frame";
}

// The parts below the browser reach the window's document through the hooks, under the browser lock.
TEST_F(BrowserFrameTest, TheOpenDocumentIsReachedThroughTheHooks) {
  CBrowserDoc::InstallOpenDocumentHooks();
  const OpenBrowserDocumentHooks& hooks = GetOpenBrowserDocumentHooks();
  // Held for the rest of the test, so that the hooks are called under it before the window opens,
  // while it is open and after it is gone.
  CBrowserLock lock;
  // With no browser window the hooks still answer: an empty source name, no database and a refresh
  // that reports false.
  EXPECT_EQ(hooks.fontSource(), "");
  EXPECT_EQ(hooks.fontDatabaseIfOpen("Fonts"), nullptr);
  EXPECT_FALSE(hooks.refresh());
  BrowserFrameWidget* frame = Open();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(hooks.fontSource(), "Fonts");
  EXPECT_EQ(hooks.messageSource(), "Fonts");
  // The hook hands out the document's own open database, not a second connection to the same
  // source.
  EXPECT_EQ(hooks.fontDatabaseIfOpen("Fonts"), &frame->Document().FontDatabase());
  EXPECT_EQ(hooks.fontDatabaseIfOpen("fonts"), nullptr) << "the source name counts exactly";
  EXPECT_TRUE(CBrowserDoc::IsDataSourceInUse("FONTS")) << "in any case";
  EXPECT_FALSE(CBrowserDoc::IsDataSourceInUse("Other"));
  // Written to the source behind the document's back. The refresh reads it in, and the three
  // styles of the fixture become four.
  AddFontStyle("Later", "", 4);
  EXPECT_TRUE(hooks.refresh());
  EXPECT_EQ(frame->Document().fontStyles.GetSize(), 4);
  delete m_window;
  m_window = nullptr;
  EXPECT_EQ(hooks.fontSource(), "") << "the window went";
  EXPECT_FALSE(CBrowserDoc::IsDataSourceInUse("Fonts"));
}

// The error text is taken from the thread's last error, so each code is set directly before the
// call. A context adds a line naming it above the error; an empty one leaves the system's message
// alone.
TEST_F(BrowserFrameTest, BrowserErrorNamesItsContext) {
  SetLastError(ERROR_ACCESS_DENIED);
  BrowserFrameWidget::ShowBrowserError("Opening thumbnails");
  SetLastError(ERROR_FILE_NOT_FOUND);
  BrowserFrameWidget::ShowBrowserError("");
  ASSERT_EQ(m_prompt.Asked().size(), 2u);
  EXPECT_EQ(m_prompt.Asked()[0].caption, "Browser Error");
  EXPECT_EQ(m_prompt.Asked()[0].text, "Browser: Opening thumbnails\n  Error: Access is denied.");
  EXPECT_EQ(m_prompt.Asked()[1].text, "The system cannot find the file specified.");
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

TEST_F(BrowserFrameTest, PrintingIsOfferedWhileAReportIsShown) {
  BrowserFrameWidget* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->UpdateCommands();
  EXPECT_FALSE(frame->Action(kCmdPrint)->isEnabled()) << "icons cannot be printed";
  // While icons are shown, direct printing is refused by id as well.
  EXPECT_FALSE(frame->OnCommand(kCmdPrintDirect));
  // Switching to the text view creates the report that printing needs. UpdateCommands() then has
  // to run for the print actions to follow.
  ASSERT_TRUE(frame->OnCommand(kCmdTextView));
  frame->UpdateCommands();
  ASSERT_NE(frame->ActiveReport(), nullptr);
  EXPECT_TRUE(frame->Action(kCmdPrint)->isEnabled());
  EXPECT_TRUE(frame->Action(kCmdPrintPreview)->isEnabled());
}

TEST_F(BrowserFrameTest, AStyleWithAnRgbFontBringsItsCharactersAlong) {
  BrowserFrameWidget* source = Open();
  ASSERT_NE(source, nullptr);
  QMdiSubWindow* sourceWindow = m_window;
  BrowserFrameWidget* target = Open();
  ASSERT_NE(target, nullptr);
  // The record is reference counted: it is given back with Release() rather than deleted, and its
  // font number is read before that.
  auto* characters = new BitmapFontRecord("Gold");
  characters->SetMapping(65, "/rgb/gold-A.png");
  characters->SetMapping(66, "/rgb/gold-B.png");
  ASSERT_TRUE(source->Document().BitmapFontDatabase().AddBitmapFont(*characters));
  const int32_t number = characters->FontNumber();
  characters->Release();

  // This style exists only in memory. What the source browser really holds is the bitmap font that
  // its number refers to.
  FontStyleRecord gold;
  gold.styleName = "Gold";
  gold.rgbFontNumber = number;
  // The serial names the browser window the style comes from, through which the target finds the
  // characters of the RGB font. The record is passed by address and must live until the drop has
  // been handled.
  BrowserDropRecord dropped{kDragFont, 9, source->FrameSerial(), &gold};
  EXPECT_EQ(target->OnDropNotice(kMsgAssetDropped, 0, LPARAM(&dropped)), 1);
  const FontStyleRecord* copy = target->Document().FindFontStyle("Gold");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->rgbFontNumber, 0);
  EXPECT_NE(copy->rgbFontNumber, number) << "stored as a font of its own";
  auto* stored = new BitmapFontRecord();
  // Loads the new font by its own number into an empty record, to show that both mappings, for
  // codes 65 and 66 (A and B), came along with it.
  ASSERT_TRUE(target->Document().BitmapFontDatabase().LoadBitmapFontChars(*stored, copy->rgbFontNumber));
  EXPECT_EQ(stored->PathAndFile(65), "/rgb/gold-A.png");
  EXPECT_EQ(stored->PathAndFile(66), "/rgb/gold-B.png");
  stored->Release();
  EXPECT_EQ(gold.rgbFontNumber, number) << "the dragged record is untouched";
  delete sourceWindow;
}

TEST_F(BrowserFrameTest, RecordsAndPictureFilesDroppedFromElsewhereAreAdded) {
  BrowserFrameWidget* frame = Open();
  ASSERT_NE(frame, nullptr);
  // A style of another browser window is copied into this one's source.
  FontStyleRecord other;
  other.styleName = "Dropped";
  // One more than this frame's serial makes the drop look foreign, from a window that is not open.
  // That is no obstacle for a plain style, whose record holds all that is copied.
  BrowserDropRecord dropped{kDragFont, 77, frame->FrameSerial() + 1, &other};
  EXPECT_EQ(frame->OnDropNotice(kMsgAssetDropped, 0, LPARAM(&dropped)), 1);
  EXPECT_NE(frame->Document().FindFontStyle("Dropped"), nullptr);
  EXPECT_EQ(frame->Document().fontStyles.GetSize(), 4);
  // One with an RGB font from a browser that is gone is refused: its characters cannot be read.
  other.styleName = "Coloured";
  // The drop record points at this same object, so changing its name and font number is enough for
  // the second drop.
  other.rgbFontNumber = 3;
  EXPECT_EQ(frame->OnDropNotice(kMsgAssetDropped, 0, LPARAM(&dropped)), 0);
  EXPECT_EQ(frame->Document().FindFontStyle("Coloured"), nullptr);
  // The refusal is told to the user with one prompt.
  ASSERT_EQ(m_prompt.Asked().size(), 1u);

  // Picture files of the desktop are added once the drop ends.
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  const std::string path = (m_folder / "logo.png").string();
  ASSERT_TRUE(image.save(QString::fromStdString(path)));
  // WPARAM 1 begins a picture drop and 0 ends it. The files in between are announced one by one,
  // and the list is reloaded once at the end, however many there were.
  frame->OnDropNotice(kMsgPictureDrop, 1, 0);
  // LPARAM is the address of a std::string, not of its characters.
  frame->OnDropNotice(kMsgPictureFileDropped, 0, LPARAM(&path));
  EXPECT_EQ(frame->Document().pictures.GetSize(), 0) << "the list reloads at the end of the drop";
  frame->OnDropNotice(kMsgPictureDrop, 0, 0);
  ASSERT_EQ(frame->Document().pictures.GetSize(), 1);
  // The title is the file name without its folder and extension.
  EXPECT_EQ(frame->Document().GetBitmapAt(0)->title, "logo");
  EXPECT_TRUE(frame->Document().GetBitmapAt(0)->largeThumbnail.IsValid());
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// Messages and pictures through the frame: "Load from database" hands a message with its file to the
// main window and a picture to the canvas (neither when the file is gone), and Paste follows the
// clipboard's files.
TEST_F(BrowserFrameTest, MessagesOpenPicturesGoToTheCanvasAndPasteFollowsTheClipboard) {
  std::vector<std::pair<int32_t, std::string>> opened;
  std::vector<std::pair<std::string, std::string>> imported;
  BrowserFrameHost host;
  host.openMessage = [&](int32_t number, const std::string& path) {
    opened.emplace_back(number, path);
    return LRESULT(1);
  };
  host.canvasImport.importImage = [&](const std::string& path, const std::string& title, int32_t) {
    imported.emplace_back(path, title);
    return true;
  };
  BrowserFrameWidget* frame = Open(std::move(host));
  ASSERT_NE(frame, nullptr);
  CBrowserDoc& doc = frame->Document();
  MessageRecord message;
  message.title = "News";
  message.messageNumber = 12;
  // The test does not write this file. Whether the message may be opened depends on the file state
  // in its record, which is changed further down.
  message.pathAndFile = (m_folder / "0012.KST").string();
  doc.AddMessageRecord(&message, false, true);
  ASSERT_EQ(doc.messages.GetSize(), 1);

  frame->SetAssetType(kAssetMessages);
  CBrowserIconList& grid = frame->Grid(kAssetMessages)->List();
  grid.ClickSelect(0, 1);
  frame->SendToActiveView(kCmdLoadFromDatabase);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (std::pair<int32_t, std::string>{12, message.pathAndFile}));
  // Set directly in the record, as a file state notice would do it. The message stays selected, so
  // only the state can be what stops the second load.
  doc.messages.GetAt(0)->fileState = FileMissing;
  frame->SendToActiveView(kCmdLoadFromDatabase);
  EXPECT_EQ(opened.size(), 1u) << "a message whose file is gone is not opened from the icons";
  // Starting a drag would change the serial, so an unchanged one shows that none began.
  const uint32_t serial = BrowserDrag::CurrentSerial();
  frame->StartDrag(frame->Grid(kAssetMessages), kAssetMessages, doc.messages.GetAt(0)->id, 1);
  EXPECT_EQ(BrowserDrag::CurrentSerial(), serial) << "nor dragged";
  // A cleared selection (hint 2033) leaves the message rows without a current item or anchor.
  CBrowserIconTextListBox& rows = frame->Rows(kAssetMessages)->List();
  // Makes the first row current, so that the clearing below has something to take away.
  rows.OnLButtonDown(1, 0);
  ASSERT_EQ(rows.CurrentKey(), doc.messages.GetAt(0)->id);
  doc.ClearSelectionInViews();
  EXPECT_EQ(rows.CurrentKey(), -1);
  EXPECT_EQ(rows.Anchor(), -1);

  // Pictures: only a picture file on the clipboard enables Paste, which adds it.
  frame->SetAssetType(kAssetPictures);
  QImage image(30, 10, QImage::Format_RGB32);
  image.fill(Qt::green);
  const QString picture = QString::fromStdString((m_folder / "Logo.png").string());
  ASSERT_TRUE(image.save(picture));
  const QString text = QString::fromStdString((m_folder / "notes.TXT").string());
  const auto clip = [](const QList<QUrl>& urls) {
    auto* data = new QMimeData();
    // The clipboard takes ownership of the data object, so it is not deleted here.
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
  };
  clip({QUrl::fromLocalFile(text)});
  frame->UpdateCommands();
  EXPECT_FALSE(frame->Action(kCmdPaste)->isEnabled());
  // One picture among the files is enough to enable Paste. The text file is passed over, which
  // leaves a single picture in the list.
  clip({QUrl::fromLocalFile(text), QUrl::fromLocalFile(picture)});
  frame->UpdateCommands();
  ASSERT_TRUE(frame->Action(kCmdPaste)->isEnabled());
  frame->Action(kCmdPaste)->trigger();
  ASSERT_EQ(doc.pictures.GetSize(), 1);
  EXPECT_EQ(doc.pictures.GetAt(0)->title, "Logo");

  frame->Grid(kAssetPictures)->List().ClickSelect(0, 1);
  frame->SendToActiveView(kCmdLoadFromDatabase);
  ASSERT_EQ(imported.size(), 1u);
  // The canvas gets the full path of the picture file and the title the record was given when it
  // was pasted.
  EXPECT_EQ(imported[0], (std::pair<std::string, std::string>{picture.toStdString(), "Logo"}));
}

}  // namespace
}  // namespace kesto
