/*
 * Drives a real CMainFrame through its small accessors, with fakes in place of the browser part,
 * the frame host and the prompt. The fixture creates the frame first and then plugs lambdas into
 * its service tables; a test changes the fake's fields and watches what the next accessor call
 * answers, sends or records. Much of it turns on the browser handle the frame caches: a lookup
 * fills the cache, later calls reuse it, and a handle that is no longer live makes the frame drop
 * it. Services left unset stand for a part of the program that is not there, and the accessors
 * then answer false, 0 or null.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/MainFrame.h"
#include "app/tests/TestSupport.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// The program's browser part as the frame reaches it: frames by handle, which of them are alive, and
// what was sent to them.
struct FakeBrowser {
  // A handle counts as closed both when it is missing here and when its value is false, so a test
  // can close a frame without erasing it.
  std::map<BrowserHandle, bool> live;
  BrowserHandle next = 0;  // what the next search finds
  int searches = 0;
  std::vector<std::pair<UINT, std::string>> sent;
  std::map<std::string, LRESULT> styles;  // font key -> message result
  std::vector<std::pair<BrowserHandle, bool>> imageFlags;

  // The callbacks capture this object's address, so tests may change next, live and styles after
  // installing and the frame sees the new values at its next call. The object must not be copied
  // or moved in the meantime.
  void Install(CMainFrame& frame) {
    BrowserFrameServices& b = frame.Browser();
    b.find = [this] {
      ++searches;
      return next;
    };
    // The count check comes first because operator[] would insert a false entry for each unknown
    // handle.
    b.isLive = [this](BrowserHandle h) { return live.count(h) != 0 && live[h]; };
    // lParam carries a pointer whose type depends on the message: the select-style message points
    // to 32-bit words, the others to a zero-terminated string. The style message must therefore be
    // handled before the text conversion. Both branches copy what they need, so nothing here
    // depends on the sender's buffer after the call.
    b.send = [this](BrowserHandle, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
      if (message == kBrowserSelectStyleMessage) {
        sent.emplace_back(message, std::to_string(reinterpret_cast<const uint32_t*>(lParam)[3]));
        return 1;
      }
      // The text serves both as the record and as the key into styles; a text with no entry there
      // answers 0.
      const std::string text = reinterpret_cast<const char*>(lParam);
      sent.emplace_back(message, text);
      auto it = styles.find(text);
      return it == styles.end() ? 0 : it->second;
    };
    b.setSelectedImageExists = [this](BrowserHandle h, bool exists) { imageFlags.emplace_back(h, exists); };
  }
};

class FrameAccessorsTest : public ::testing::Test {
protected:
  // The prompt is installed before the frame exists, so it is in place for everything OnCreate
  // does. The service lambdas go in last because they need the finished frame.
  void SetUp() override {
    SetPrompt(&m_prompt);
    m_frame = std::make_unique<CMainFrame>(m_folder.Path().string(), m_folder.Path() / "files");
    ASSERT_TRUE(m_frame->OnCreate(&m_host, false));
    m_browser.Install(*m_frame);
    m_frame->Messages().recordMacroLine = [this](const std::string& line) { m_recorded.push_back(line); };
  }
  // The prompt is a fixture member, so the global pointer is cleared before the members are
  // destroyed.
  void TearDown() override { SetPrompt(nullptr); }

  testing::ConfigFolder m_folder;
  testing::FakeFrameHost m_host;
  ScriptedPrompt m_prompt;
  std::unique_ptr<CMainFrame> m_frame;
  FakeBrowser m_browser;
  std::vector<std::string> m_recorded;
};

// Each stored value is read back through its getter. After the preferences are dropped the same
// getters must still answer, now with their defaults.
TEST_F(FrameAccessorsTest, PreferenceGettersReadTheirValuesAndAnswerDefaultsWithoutPreferences) {
  CPreferences* preferences = m_frame->GetPreferences();
  ASSERT_NE(preferences, nullptr);
  preferences->SetInt("STATUS UPDATES DURING PLAY", 0);
  m_frame->SetReverseEfx(1);
  m_frame->SetDisplaySafeTitle(0);
  m_frame->SetAutoBrowserSave(1);
  ASSERT_TRUE(preferences->SetInt("BSPTREEFOR3DOBJLINE", 1));
  ASSERT_TRUE(preferences->SetInt("LEGACY COORD SYS", 1));
  EXPECT_EQ(m_frame->GetStatusUpdatesDuringPlay(), 0);
  EXPECT_EQ(m_frame->GetReverseEfx(), 1);
  EXPECT_EQ(m_frame->GetDisplaySafeTitle(), 0);
  EXPECT_EQ(m_frame->GetBspTreeFor3DObjLine(), 1);
  EXPECT_EQ(m_frame->GetLegacyCoordSys(), 1);
  EXPECT_EQ(m_frame->GetFontDSN(), "Browser");

  // The auto-save getter forgets the cached browser frame.
  m_browser.live[7] = true;
  m_browser.next = 7;
  EXPECT_EQ(m_frame->GetBrowserFrame(), 7u);
  EXPECT_EQ(m_frame->GetAutoBrowserSave(), 1);
  EXPECT_EQ(m_frame->CachedBrowserFrame(), 0u);

  m_frame->DropPreferences();
  // 0 was stored above, so 1 can only be the default, not a remembered value. GetReverseEfx shows
  // the same the other way round: 1 was stored and 0 comes back.
  EXPECT_EQ(m_frame->GetStatusUpdatesDuringPlay(), 1);
  EXPECT_EQ(m_frame->GetReverseEfx(), 0);
  m_frame->SetReverseEfx(1);  // nothing to write into
  EXPECT_EQ(m_frame->GetReverseEfx(), 0);
}

// Walks the cache through its states: empty, filled, stale, filled again. A caller that gets 0 has
// to ask again later, because 0 does not prove that there is no browser frame.
TEST_F(FrameAccessorsTest, AClosedBrowserFrameAnswersNoneOnceThenTheNewFrame) {
  EXPECT_EQ(m_frame->GetBrowserFrame(), 0u);  // no browser at all
  m_browser.live[5] = true;
  m_browser.next = 5;
  EXPECT_EQ(m_frame->GetBrowserFrame(), 5u);
  // Counted after the lookup that filled the cache, so an unchanged count shows that the next call
  // did not search.
  const int searches = m_browser.searches;
  EXPECT_EQ(m_frame->GetBrowserFrame(), 5u);
  EXPECT_EQ(m_browser.searches, searches);  // cached

  m_browser.live[5] = false;  // closed; a new one was opened
  m_browser.live[9] = true;
  m_browser.next = 9;
  // Frame 9 could already be found here, yet this call only notices that 5 is dead and answers 0.
  // The search that finds 9 happens in the call after it.
  EXPECT_EQ(m_frame->GetBrowserFrame(), 0u);
  EXPECT_EQ(m_frame->GetBrowserFrame(), 9u);
}

TEST_F(FrameAccessorsTest, FontKeysGoToTheCachedBrowserAndAreRecordedQuoted) {
  // Without the cached frame nothing is sent or recorded.
  EXPECT_EQ(m_frame->ApplyFontKey("Title"), 0);
  EXPECT_TRUE(m_recorded.empty());

  m_browser.live[3] = true;
  m_browser.next = 3;
  // This lookup is what fills the cache the font keys go by.
  ASSERT_EQ(m_frame->GetBrowserFrame(), 3u);
  m_browser.styles["Title"] = 4;
  EXPECT_EQ(m_frame->ApplyFontKey("Title"), 4);
  // A key no style has answers 0 and is recorded all the same.
  EXPECT_EQ(m_frame->ApplyFontKey("No \"such\"\r\nkey"), 0);
  ASSERT_EQ(m_recorded.size(), 2u);
  EXPECT_EQ(m_recorded[0], "Kesto.FontKey \"Title\"\r\n");
  // The recorded line has to stay one line and one string literal: inner quotes are doubled, and
  // the CR and LF inside the key are dropped, which joins "such" and key. The final CR LF ends the
  // macro line itself.
  EXPECT_EQ(m_recorded[1], "Kesto.FontKey \"No \"\"such\"\"key\"\r\n");

  // A row takes the style through the browser part and records nothing.
  void* given = nullptr;
  m_frame->Browser().applyFontKeyToRow = [&given](BrowserHandle, const std::string&, void* row) -> LRESULT {
    given = row;
    return 1;
  };
  int row = 0;
  EXPECT_EQ(m_frame->ApplyFontKey("Title", &row), 1);
  EXPECT_EQ(given, &row);
  EXPECT_EQ(m_recorded.size(), 2u);
}

TEST_F(FrameAccessorsTest, StyleAndFaceSelectionsWaitWhileNoMessageLoads) {
  const uint32_t words[4] = {1, 2, 3, 44};
  EXPECT_EQ(m_frame->SelectBrowserStyle(words), 0);  // no browser frame
  m_browser.live[2] = true;
  m_browser.next = 2;
  // No GetBrowserFrame call comes before this one, so the selection looks up the frame by itself.
  // The fake notes the fourth word, here 44.
  EXPECT_EQ(m_frame->SelectBrowserStyle(words), 1);
  m_browser.styles["Arial"] = 6;
  EXPECT_EQ(m_frame->SelectBrowserFace("Arial"), 6);
  ASSERT_EQ(m_browser.sent.size(), 2u);
  EXPECT_EQ(m_browser.sent[0], std::make_pair(kBrowserSelectStyleMessage, std::string("44")));
  EXPECT_EQ(m_browser.sent[1], std::make_pair(kBrowserSelectFaceMessage, std::string("Arial")));
}

TEST_F(FrameAccessorsTest, ThePlaylistRunsOnlyWhileItsDialogAndThreadLive) {
  bool dialog = false, thread = false;
  m_frame->Access().playlistDialogExists = [&] { return dialog; };
  m_frame->Access().playlistThreadRunning = [&] { return thread; };
  struct Case {
    bool dialog, thread, running;
  };
  // The four cases are the whole truth table of the two conditions. The services capture dialog
  // and thread by reference, so each round is seen without installing them again.
  for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                       Case{true, true, true}}) {
    dialog = c.dialog;
    thread = c.thread;
    EXPECT_EQ(m_frame->IsPlaylistRunning(), c.running) << c.dialog << c.thread;
  }
}

TEST_F(FrameAccessorsTest, ButtonPositionsComeFromTheBarAndTheButton) {
  POINT point{-1, -1};
  EXPECT_FALSE(m_frame->GetEraseButtonPosition(point));
  m_frame->Access().toolbarButton = [](UINT id) -> std::optional<FrameAccessServices::ButtonPlace> {
    if (id != 32773 && id != 32899) return std::nullopt;
    FrameAccessServices::ButtonPlace place;
    // The button rectangle is relative to the bar: erase is at 100 + 24 = 124 and 50 + 2 = 52, the
    // button's top left corner. Background takes x the same way, 100 + 72 = 172, but its y is 80,
    // the bar's bottom edge; the button's own bottom would be 50 + 26 = 76.
    place.bar = RECT{100, 50, 400, 80};
    place.button = id == 32773 ? RECT{24, 2, 48, 26} : RECT{72, 2, 96, 26};
    return place;
  };
  ASSERT_TRUE(m_frame->GetEraseButtonPosition(point));
  EXPECT_EQ(point.x, 124);
  EXPECT_EQ(point.y, 52);
  ASSERT_TRUE(m_frame->GetBackgroundButtonPosition(point));
  EXPECT_EQ(point.x, 172);
  EXPECT_EQ(point.y, 80);
}

TEST_F(FrameAccessorsTest, RegistrySectionsExistOnlyOnceWritten) {
  EXPECT_FALSE(CMainFrame::RegistrySectionExists("Shot Box"));
  WriteProfileInt("Shot Box", "Count", 1);
  EXPECT_TRUE(CMainFrame::RegistrySectionExists("Shot Box"));
  // The name must match as a whole, although "Shot" begins an existing section's name.
  EXPECT_FALSE(CMainFrame::RegistrySectionExists("Shot"));
}

TEST_F(FrameAccessorsTest, TheMessageNumberNeedsTheCanvasFrameAndTheDocument) {
  EXPECT_EQ(m_frame->GetCanvasMessageNumber(), 0);
  EXPECT_EQ(m_frame->SetCanvasMessageNumber(12), 0);
  m_frame->Access().canvasMessageNumber = [] { return std::optional<int>(31); };
  EXPECT_EQ(m_frame->GetCanvasMessageNumber(), 31);
  // A service that is present but holds no number gives the same 0 as no service at all.
  m_frame->Access().canvasMessageNumber = [] { return std::optional<int>(); };
  EXPECT_EQ(m_frame->GetCanvasMessageNumber(), 0);
  EXPECT_EQ(m_frame->GetStyleView(), nullptr);
}

TEST_F(FrameAccessorsTest, SelectionStatusNamesTheNodeAndSetsTheBrowserImageFlag) {
  m_browser.live[4] = true;
  m_browser.next = 4;
  CMainFrame::SelectionNode logo;
  logo.kindName = "2D Image";
  logo.name = "Logo";
  logo.imageFileExists = true;
  m_frame->UpdateSelectionStatus(&logo);
  ASSERT_FALSE(m_host.statusTexts.empty());
  EXPECT_EQ(m_host.statusTexts.back(), "2D Image 'Logo' selected");
  const size_t texts = m_host.statusTexts.size();
  // No node: the flag is cleared and the text left as it was.
  m_frame->UpdateSelectionStatus(nullptr);
  EXPECT_EQ(m_host.statusTexts.size(), texts);
  const std::vector<std::pair<BrowserHandle, bool>> flags = {{4, true}, {4, false}};
  EXPECT_EQ(m_browser.imageFlags, flags);

  // A key point of a child node at z = 2 shows Z as 0.
  CMainFrame::SelectionNode child;
  child.kindName = "Text Window";
  child.name = "T";
  child.hasParent = true;
  SelectedMotionPoint point;
  point.kind = MotionPointKind::Key;
  point.x = 1;
  point.y = 2;
  point.z = 2;
  point.keyIndex = 3;
  child.point = point;
  m_frame->UpdateSelectionStatus(&child);
  EXPECT_EQ(m_host.statusTexts.back(), "MotionPath: [Key Frame (3)   X: 1.000    Y: 2.000    Z: 0.000  ]");

  // A frame that went away is found again and its flag left alone this time.
  m_browser.live[4] = false;
  m_browser.live[8] = true;
  m_browser.next = 8;
  m_frame->UpdateSelectionStatus(&logo);
  // The three flags are those for the logo, for no node and for the child above. The update that
  // meets the dead frame adds none, but leaves 8 cached.
  EXPECT_EQ(m_browser.imageFlags.size(), 3u);
  EXPECT_EQ(m_frame->CachedBrowserFrame(), 8u);
}

}  // namespace
}  // namespace kesto
