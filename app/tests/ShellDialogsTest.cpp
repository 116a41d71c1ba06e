// The small dialogs' rules: password storage, the erase choice, the input-method hand-over, the prompt's
// position, the string entry's limit, the stretch/centre answer, the swatch list and the tab control.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "app/ShellDialogs.h"
#include "app/tests/TestSupport.h"
#include "platform/Profile.h"

namespace kesto::testing {
namespace {

// Checks the dialogs' rules on plain model objects, with no window or event loop: a test sets
// public fields, calls the handlers directly and reads the fields back. The password and prompt
// position tests share this fixture because they write stored settings, and each test gets a new
// ConfigFolder. The other tests keep their state in locals. Order matters within a test:
// Initialise comes before box clicks and scope changes, and each tab step builds on the tabs
// disabled before it.
class PasswordStoreTest : public ::testing::Test {
protected:
  ConfigFolder config;
};

TEST_F(PasswordStoreTest, OnlyASaltedHashIsStoredAndItChecksTheTypedPassword) {
  ASSERT_TRUE(StorePassword("on air"));
  const std::string first = ReadPasswordHash();
  ASSERT_TRUE(StorePassword("on air"));
  const std::string second = ReadPasswordHash();
  EXPECT_NE(first, second);  // a fresh salt each time
  for (const std::string& hash : {first, second}) {
    EXPECT_EQ(hash.find("on air"), std::string::npos);
    // 16 salt bytes as 32 hex digits, a colon, and the 32 bytes of SHA-256 as 64 digits: 97
    // characters.
    ASSERT_EQ(hash.size(), 32u + 1 + 64u);
    EXPECT_EQ(hash[32], ':');
    EXPECT_TRUE(PasswordMatchesHash(hash, "on air"));
    EXPECT_FALSE(PasswordMatchesHash(hash, "on air "));
    EXPECT_FALSE(PasswordMatchesHash(hash, ""));
  }
  // A known salt gives the SHA-256 of salt and password.
  std::array<uint8_t, 16> salt{};
  // Passing the salt in makes the result repeatable. If the digest or the order of salt and
  // password changed, passwords already stored would stop matching.
  EXPECT_EQ(PasswordHashWithSalt("abc", salt),
            "00000000000000000000000000000000:277e7ff6d232b9763f4a66e8d05d210da32dac9c6dbce1026ad4cc98acb5fefe");
  // Malformed stored values never match.
  for (const char* bad : {"", "zz:00", "00", "00:1234", "0g:" }) EXPECT_FALSE(PasswordMatchesHash(bad, "")) << bad;

  // The machine hive that holds it is its owner's only.
  struct stat info {};
  ASSERT_EQ(::stat((config.Path() / "HKLM.reg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PasswordStoreTest, TheDialogSetsChecksAndClearsThePassword) {
  CComposePassDlg set;
  set.OnOK(std::string(26, 'x'));  // the edit keeps 25
  const std::string stored = ReadPasswordHash();
  EXPECT_TRUE(PasswordMatchesHash(stored, std::string(25, 'x')));
  // With no stored hash OnOK stores the text and leaves matched alone; with one, as below, it only
  // compares.
  EXPECT_FALSE(set.matched);

  CComposePassDlg check;
  check.storedHash = stored;
  check.OnOK(std::string(25, 'x'));
  EXPECT_TRUE(check.matched);
  EXPECT_EQ(ReadPasswordHash(), stored);  // checking writes nothing

  CComposePassDlg clear;
  // An empty text is stored as an empty value, not as the hash of nothing.
  clear.OnOK("");
  EXPECT_EQ(ReadPasswordHash(), "");
}

TEST(EraseSelectDialog, ScopeAndBitRules) {
  using D = CEraseSelectDlg;
  struct Case {
    const char* what;
    int scope;
    bool textWindow;
    int bits;
    std::vector<std::pair<D::Box, bool>> clicks;
    int newScope;  // -1: none
    int wantScope, wantBits;
    bool textGroup, sceneGroup;
  };
  // 4 goes with text or scene objects, 8 with timers, 16 with backgrounds and 32 with templates.
  // Adding 16 and 8 to 4 and taking 4 away leaves 24. Text and templates exclude each other, so
  // ticking one turns 4 into 32 or back.
  const Case cases[] = {
      {"this window without a text window shows the scene", D::kThisWindow, false, 4, {}, -1, D::kScene, 4, false, true},
      {"this window with a text window", D::kThisWindow, true, 4, {}, -1, D::kThisWindow, 4, true, false},
      {"templates unchecks text", D::kAllWindows, true, 4, {{D::kTemplatesBox, true}}, -1, D::kAllWindows, 32, true, false},
      {"text unchecks templates", D::kAllWindows, true, 32, {{D::kTextBox, true}}, -1, D::kAllWindows, 4, true, false},
      {"backgrounds and timers", D::kScene, false, 4, {{D::kSceneBackgroundBox, true}, {D::kTimersBox, true}, {D::kObjectsBox, false}},
       -1, D::kScene, 24, false, true},
      {"to the scene rebuilds from its boxes", D::kAllWindows, true, 36, {}, D::kScene, D::kScene, 4, false, true},
      // The text boxes still show the bits the dialog opened with.
      {"to this window rebuilds from the text boxes", D::kScene, true, 20, {{D::kObjectsBox, false}}, D::kThisWindow,
       D::kThisWindow, 20, true, false},
      {"to all windows after unchecking text", D::kAllWindows, true, 20, {{D::kTextBox, false}}, D::kAllWindows,
       D::kAllWindows, 16, true, false},
      {"frame buffers changes no group", D::kScene, true, 4, {}, D::kFrameBuffers, D::kFrameBuffers, 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D dialog;
    dialog.scope = c.scope;
    dialog.textWindowCurrent = c.textWindow;
    dialog.eraseBits = c.bits;
    // Reads the fields set above and moves the scope when it does not fit, so it comes after them
    // and before the clicks.
    dialog.Initialise(false);
    for (auto [box, checked] : c.clicks) dialog.OnBox(box, checked);
    // The clicks have to come first: in the row that opens the scene with 20, clearing objects
    // takes the 4 away, and the move to this window then brings back 20.
    if (c.newScope >= 0) dialog.OnScope(c.newScope);
    EXPECT_EQ(dialog.scope, c.wantScope);
    EXPECT_EQ(dialog.eraseBits, c.wantBits);
    EXPECT_EQ(dialog.textGroupEnabled, c.textGroup);
    EXPECT_EQ(dialog.sceneGroupEnabled, c.sceneGroup);
  }
  D dialog;
  dialog.eraseBits = 36;
  dialog.scope = D::kAllWindows;
  dialog.textWindowCurrent = true;
  dialog.Initialise(true);
  EXPECT_TRUE(dialog.frameBuffersEnabled);
  dialog.OnBox(D::kTemplatesBox, true);
  EXPECT_FALSE(dialog.IsChecked(D::kTextBox));
  EXPECT_EQ(dialog.eraseBits, 32);
}

TEST(EraseSelectDialog, APositionOffTheScreenKeepsTheSystemsPlace) {
  CEraseSelectDlg dialog;
  const SIZE screen{1920, 1080}, size{300, 200};
  dialog.x = 5000, dialog.y = 100;
  EXPECT_FALSE(dialog.Placement(size, screen));
  // An x of 0 is answered like a position off the screen: no placement.
  dialog.x = 0, dialog.y = 100;
  EXPECT_FALSE(dialog.Placement(size, screen));
  dialog.x = 1800, dialog.y = 1000;
  std::optional<POINT> at = dialog.Placement(size, screen);
  ASSERT_TRUE(at);
  // 1800 + 300 passes 1920, so x is pulled back to 1920 - 300 = 1620; likewise y becomes 1080 -
  // 200 = 880.
  EXPECT_EQ(at->x, 1620);
  EXPECT_EQ(at->y, 880);
}

TEST(ImeHandOver, EveryUnitButLineFeedReachesTheCanvasUnderModeFour) {
  int mode = 2;
  std::vector<std::tuple<UINT, int, int>> typed;
  ImeCanvasFeed canvas{[&] { return mode; }, [&](int m) { mode = m; },
                       [&](UINT unit, int repeat, UINT) { typed.emplace_back(unit, repeat, mode); }};
  FeedImeText(u"AB\r\n\u65E5", canvas);
  EXPECT_EQ(typed, (std::vector<std::tuple<UINT, int, int>>{{'A', 1, 4}, {'B', 1, 4}, {13, -1, 4}, {0x65E5, 1, 4}}));
  EXPECT_EQ(mode, 2);
}

TEST_F(PasswordStoreTest, ThePromptOpensWhereItWasClosed) {
  const RECT system{400, 300, 700, 420};
  const SIZE screen{1920, 1080};
  std::optional<POINT> first = PromptPlacement(system, screen);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->x, 400);
  EXPECT_EQ(first->y, 300);
  // The saved point wins over the system's corner. It is still stored at the last check, where a
  // rectangle ending at 2100 on a 1920 screen gives no answer all the same.
  SavePromptPosition(POINT{100, 200});
  std::optional<POINT> again = PromptPlacement(system, screen);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->x, 100);
  EXPECT_EQ(again->y, 200);
  // A system placement beyond the screen is left alone.
  EXPECT_FALSE(PromptPlacement(RECT{1800, 300, 2100, 420}, screen));
}

TEST(StringEntryDialog, TheMaximumLengthRefusesLongerTexts) {
  CStringEntryDlg dialog;
  EXPECT_TRUE(dialog.Accepts(std::string(500, 'a')));
  dialog.maxLength = 8;
  EXPECT_TRUE(dialog.Accepts("12345678"));
  EXPECT_FALSE(dialog.Accepts("123456789"));
  // 16 bytes of UTF-8, so the limit counts characters and not bytes.
  EXPECT_TRUE(dialog.Accepts("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));  // 8 letters
  EXPECT_EQ(dialog.LengthPrompt(), "Please enter no more than 8 characters.");
}

TEST(StretchCenterPopup, AnswersByTheLabelUnderThePoint) {
  const RECT stretch{0, 0, 100, 20}, center{0, 20, 100, 40};
  // 0 is a real answer here; a miss, like y = 45 below both labels, is an empty result.
  EXPECT_EQ(CStretchCenterDialog::AnswerAt(POINT{10, 10}, stretch, center), WPARAM(0));
  EXPECT_EQ(CStretchCenterDialog::AnswerAt(POINT{10, 30}, stretch, center), WPARAM(1));
  EXPECT_FALSE(CStretchCenterDialog::AnswerAt(POINT{10, 45}, stretch, center));
  EXPECT_EQ(CStretchCenterDialog::PlaceAt(POINT{50, 60}).x, 40);
}

TEST(SwatchList, FindsItemDataAndDrawsByKind) {
  CSwatchCbox list;
  list.items = {0x112233, CSwatchCbox::kTextured, CSwatchCbox::kEmpty, 0x445566, 0};
  EXPECT_EQ(list.ComboFindItemData(0x445566, true, 0), 3);
  EXPECT_EQ(list.selected, 3);
  // The search starts at 4, past the match at 3, and does not wrap round.
  EXPECT_EQ(list.ComboFindItemData(0x445566, false, 4), -1);
  EXPECT_EQ(list.ComboFindItemData(0x112233, false, 9), -1);
  EXPECT_EQ(list.DrawEntry(0, false, false), CSwatchCbox::Draw::Fill);
  EXPECT_TRUE(list.entry0Plain);
  EXPECT_EQ(list.DrawEntry(0, true, false), CSwatchCbox::Draw::Fill);  // once plain, always plain
  EXPECT_EQ(list.DrawEntry(1, false, false), CSwatchCbox::Draw::Texture);
  EXPECT_FALSE(list.solid[1]);
  EXPECT_EQ(list.DrawEntry(1, false, true), CSwatchCbox::Draw::Nothing);
  EXPECT_EQ(list.DrawEntry(2, false, false), CSwatchCbox::Draw::Nothing);
  // Item data 0 means a button here, not the colour black.
  EXPECT_EQ(list.DrawEntry(4, false, false), CSwatchCbox::Draw::Button);
  EXPECT_FALSE(list.solid[4]);
}

TEST(TabControl, EnableAndSelectionRules) {
  shell::CTabCtrlEx tabs(4);
  EXPECT_FALSE(tabs.EnableTab(4, false));
  EXPECT_TRUE(tabs.EnableTab(1, true));  // already enabled

  // Disabling the selected tab moves on to the next enabled one, wrapping.
  tabs.SetCurSelDirect(3);
  // Tab 0 goes first, while 3 is selected, so that disabling 3 has to wrap past 0 to reach 1.
  EXPECT_TRUE(tabs.EnableTab(0, false));
  EXPECT_TRUE(tabs.EnableTab(3, false));
  EXPECT_EQ(tabs.GetCurSel(), 1);
  int position = -1;
  EXPECT_FALSE(tabs.IsTabEnabled(3, &position));
  // Tabs 0 and 3 were disabled in that order, so 3 is second, at position 1.
  EXPECT_EQ(position, 1);

  // Right on the last enabled tab wraps past the disabled first tab.
  tabs.SetCurSelDirect(2);
  tabs.OnArrowKey(+1);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  tabs.OnArrowKey(-1);
  EXPECT_EQ(tabs.GetCurSel(), 2);

  // A refusing page keeps the selection on a key press, and on disabling the tab it is on.
  tabs.askActivePage = [] { return false; };
  tabs.OnArrowKey(+1);
  EXPECT_EQ(tabs.GetCurSel(), 2);
  // The tab is disabled even though the page refuses to go, so the selection can rest on a
  // disabled tab.
  EXPECT_TRUE(tabs.EnableTab(2, false));
  EXPECT_EQ(tabs.GetCurSel(), 2);
  EXPECT_FALSE(tabs.IsTabEnabled(2));
  EXPECT_FALSE(tabs.AllowClickSelection(1));
  tabs.askActivePage = nullptr;
  EXPECT_FALSE(tabs.AllowClickSelection(0));
  EXPECT_FALSE(tabs.AllowClickSelection(-1));
  EXPECT_TRUE(tabs.AllowClickSelection(1));

  // The only enabled tab cannot be disabled.
  tabs.SetCurSelDirect(1);
  // 0, 2 and 3 are disabled by now, so the request is turned down and changes nothing.
  EXPECT_FALSE(tabs.EnableTab(1, false));
  EXPECT_TRUE(tabs.IsTabEnabled(1));
  EXPECT_EQ(tabs.GetCurSel(), 1);
}

TEST(TabControl, ASelectionRequestForADisabledTabMovesInItsDirection) {
  shell::CTabCtrlEx tabs(5);
  tabs.EnableTab(2, false);
  tabs.SetCurSelDirect(1);
  EXPECT_EQ(tabs.SetCurSel(2), 3);  // forward
  // The selection is 3 after the line above, so the same request now runs backward.
  EXPECT_EQ(tabs.SetCurSel(2), 1);  // backward
  tabs.EnableTab(1, false);
  tabs.SetCurSelDirect(4);
  EXPECT_EQ(tabs.SetCurSel(1), -1);  // not a neighbour
  EXPECT_EQ(tabs.SetCurSel(0), 0);
}

}  // namespace
}  // namespace kesto::testing
