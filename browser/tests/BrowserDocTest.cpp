// The browser document over fixture SQLite data sources registered in a scratch settings folder: the
// open sequence and its refusals, the saved layout's sources, the hints of every reload, the look-ups,
// the GUID repair, the browser lock across threads and the Quantel pages against a loopback FTP store.
#include "browser/BrowserDoc.h"
#include "browser/BrowserLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "assets_db/BrowserLock.h"
#include "assets_db/DataSources.h"
#include "assets_db/tests/ScratchDatabase.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/testing/FtpServer.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// One notification as a view received it. The object is kept as a bare address, to be compared
// with the document's lists and not read later.
struct Seen {
  int hint;
  void* object;
};

// Logs each hint in order. For a selection the object points to the record's id, which is copied
// during the call because the pointer need not stay valid after it.
class RecordingView : public CBrowserDocView {
public:
  void OnUpdate(CBrowserDoc*, int hint, void* object) override {
    seen.push_back({hint, object});
    if (hint == kHintSelectRecord && object) selectedId = *static_cast<int32_t*>(object);
  }
  std::vector<Seen> seen;
  int32_t selectedId = -1;
};

// A frame whose asset kind a test sets through the field; commands to the active view and the
// window title are kept for checking.
class TestFrame : public CBrowserFrameLink {
public:
  int AssetType() const override { return kind; }
  ReceiverId NotifyWindow() const override { return 0; }
  void SendToActiveView(UINT command) override { commands.push_back(command); }
  void SetWindowTitle(const std::string& text) override { title = text; }
  int kind = kAssetFonts;
  std::vector<UINT> commands;
  std::string title;
};

// Gives each test its own folder, ODBC registrations, settings and scripted prompt, with two blank
// sources, "Fonts" and "Assets", ready to open.
class BrowserDocTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_folder = testing::MakeScratchFolder();
    // The redirections have to come before MakeSource, which registers its sources in whatever
    // ODBC configuration is in force at that time.
    UseOdbcIniIn(m_folder);
    Registry::SetFolder(m_folder / "settings");
    SetPrompt(&m_prompt);
    MakeSource("Fonts");
    MakeSource("Assets");
  }
  void TearDown() override {
    // The prompt is a member of the fixture, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    SetPrompt(nullptr);
    Registry::SetFolder({});
    ::unsetenv("ODBCSYSINI");
    std::error_code ec;
    // The overload with an error code does not throw, so a leftover that cannot be deleted does
    // not fail the test.
    fs::remove_all(m_folder, ec);
  }
  void MakeSource(const std::string& name) {
    const std::string file = (m_folder / (name + ".db")).string();
    std::string error;
    ASSERT_TRUE(CreateBlankDatabase(file, &error)) << error;
    ASSERT_TRUE(RegisterDataSource(name, file, &error)) << error;
  }
  // Writes through a connection of its own that ends with the function, so a document opened later
  // finds the row. The old time 1000 makes a renewed record recognisable, and filling the GUID
  // with one byte lets tests produce duplicates at will.
  void AddStyle(const std::string& source, const std::string& name, const std::string& hotKey, uint8_t guidByte) {
    CBrowserFontDatabase db;
    ASSERT_TRUE(db.OpenDSN(source));
    FontStyleRecord r;
    r.styleName = name;
    r.hotKey = hotKey;
    r.lastModified = 1000;
    std::memset(r.effects.m_StyleGuid, guidByte, 16);
    db.InsertFontStyle(r);
  }
  // The names are captured by value because the lambdas outlive the parameters. The default of -1
  // stands for a window that is not being restored from a saved layout.
  BrowserDocHost Host(const std::string& font, const std::string& message, int restoring = -1) {
    BrowserDocHost host;
    host.fontPreference = [font] { return font; };
    host.messagePreference = [message] { return message; };
    host.restoringBrowserNumber = [restoring] { return restoring; };
    return host;
  }
  // The question texts in the order they were asked, across everything the test has done so far.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& q : m_prompt.Asked()) texts.push_back(q.text);
    return texts;
  }

  fs::path m_folder;
  ScriptedPrompt m_prompt;
};

TEST_F(BrowserDocTest, OpenSequenceNamesOnlyTheInvalidSources) {
  struct Case {
    std::string font, message;
    bool opens;
    std::string named;  // the part of the refusal naming the sources
  };
  const Case cases[] = {
      {"Fonts", "Assets", true, ""},
      {"Missing", "Assets", false, "Font DSN: Missing\n\n"},
      {"Fonts", "Gone", false, "Message DSN: Gone\n\n"},
      {"Missing", "Gone", false, "Font DSN: Missing\nMessage DSN: Gone\n\n"},
      {"Fonts;DRIVER=x", "Assets", false, "Font DSN: Fonts;DRIVER=x\n\n"},  // never reaches a connect text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font + " / " + c.message);
    // A prompt per case keeps earlier refusals out of the count. Declared before the document, it
    // also outlives it.
    ScriptedPrompt prompt;
    SetPrompt(&prompt);
    CBrowserDoc doc(Host(c.font, c.message));
    EXPECT_EQ(doc.OnNewDocument(), c.opens);
    if (c.opens) {
      EXPECT_TRUE(prompt.Asked().empty());
      EXPECT_EQ(doc.GetFontDSN(), "Fonts");
      EXPECT_EQ(doc.GetMessageDSN(), "Assets");
      EXPECT_EQ(doc.GetBitmapDSN(), "Assets") << "pictures follow the message preference";
      EXPECT_NE(doc.GetFontDatabaseIfOpen("Fonts"), nullptr);
      EXPECT_EQ(doc.GetFontDatabaseIfOpen("fonts"), nullptr) << "names compare with case";
    } else {
      ASSERT_EQ(prompt.Asked().size(), 1u);
      // Each invalid source gets one line and a blank line ends the list, so a valid source must
      // not appear in the text at all.
      EXPECT_EQ(prompt.Asked()[0].text,
                "Cannot create browser window! The following data sources are invalid:\n\n" + c.named +
                    "Use Config/Preferences/Browser to select different data sources");
      EXPECT_FALSE(doc.FontDatabase().IsOpen()) << "nothing half-opened stays";
      EXPECT_FALSE(doc.MessageDatabase().IsOpen());
      EXPECT_FALSE(doc.PictureDatabase().IsOpen());
      // Even when just the message source was bad, the font database that could be opened must not
      // remain open.
      EXPECT_EQ(doc.GetFontDatabaseIfOpen(c.font), nullptr);
    }
  }
}

TEST_F(BrowserDocTest, RestoredWindowTakesItsSourcesFromTheLayout) {
  MakeSource("Fonts2");
  // The style marks Fonts2, so finding it in the list proves that the rows came from the layout's
  // source and not merely that its name was taken over.
  AddStyle("Fonts2", "From layout", "", 3);
  const std::string section = BrowserLayoutSection(2);
  // Two blanks stand between the word and a one-digit number; the section written here must match
  // that spelling exactly.
  EXPECT_EQ(section, "Browser  2");
  ASSERT_TRUE(WriteProfileString(section, "FontDSN", "Fonts2"));
  ASSERT_TRUE(WriteProfileString(section, "MessageDSN", "Assets"));
  {
    // Restoring number 2 makes the document read the section written above, which wins over the
    // "Fonts" preference.
    CBrowserDoc doc(Host("Fonts", "Assets", 2));
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetFontDSN(), "Fonts2");
    EXPECT_EQ(doc.GetBitmapDSN(), "Assets") << "no BitmapDSN: the message preference, without a message";
    EXPECT_TRUE(Texts().empty());
    ASSERT_EQ(doc.fontStyles.GetSize(), 1);
    EXPECT_EQ(doc.fontStyles.GetAt(0)->styleName, "From layout");
  }
  // Stored names that cannot be used are named and the preferences take over.
  ASSERT_TRUE(WriteProfileString(section, "FontDSN", "Nowhere"));
  // A name with a quote is refused just like an unknown one. MessageDSN is still valid, so two
  // messages are expected and not three.
  ASSERT_TRUE(WriteProfileString(section, "BitmapDSN", "Bad'Name"));
  CBrowserDoc doc(Host("Fonts", "Assets", 2));
  // Unlike invalid preferences, invalid layout names do not stop the document from opening.
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.GetFontDSN(), "Fonts");
  EXPECT_EQ(doc.GetBitmapDSN(), "Assets");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Font DSN Nowhere not valid\nAttempting to select default..",
                                               "Bitmap DSN Bad'Name not valid\nAttempting to select default.."}));
}

TEST_F(BrowserDocTest, EveryReloadSendsItsHint) {
  CBrowserDoc doc(Host("Fonts", "Assets"));
  ASSERT_TRUE(doc.OnNewDocument());
  RecordingView view;
  // Added after the document has opened, so the hints of the open sequence do not reach the log.
  doc.AddView(&view);
  // Ties each call to the hint it must send and to the list passed with it. The address has to be
  // that of the document's own list, as views use it to tell what was reloaded.
  struct Case {
    const char* name;
    std::function<void()> run;
    int hint;
    void* object;
  };
  const Case cases[] = {
      {"SearchFontStyles", [&] { doc.SearchFontStyles(); }, kHintFontStylesLoaded, &doc.fontStyles},
      {"SortFontStyles", [&] { doc.SortFontStyles(false); }, kHintFontStylesLoaded, &doc.fontStyles},
      {"SearchMessages", [&] { doc.SearchMessages(); }, kHintMessagesLoaded, &doc.messages},
      {"SortMessages", [&] { doc.SortMessages(true); }, kHintMessagesLoaded, &doc.messages},
      {"SearchBitmaps", [&] { doc.SearchBitmaps(); }, kHintPicturesLoaded, &doc.pictures},
      {"SortBitmaps", [&] { doc.SortBitmaps(false); }, kHintPicturesLoaded, &doc.pictures},
      {"SetFontDataSource", [&] { doc.SetFontDataSource("Fonts", true); }, kHintFontStylesLoaded, &doc.fontStyles},
      {"SetMessageDataSource", [&] { doc.SetMessageDataSource("Assets", true); }, kHintMessagesLoaded, &doc.messages},
      {"SetPictureDataSource", [&] { doc.SetPictureDataSource("Assets", true); }, kHintPicturesLoaded, &doc.pictures},
      {"ClearSelectionInViews", [&] { doc.ClearSelectionInViews(); }, kHintClearSelection, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.seen.clear();
    c.run();
    // Exactly one notification per call: a second one would make the views load twice.
    ASSERT_EQ(view.seen.size(), 1u);
    EXPECT_EQ(view.seen[0].hint, c.hint);
    EXPECT_EQ(view.seen[0].object, c.object);
  }
  doc.SelectRecordInViews(42);
  EXPECT_EQ(view.selectedId, 42);
  EXPECT_EQ(view.seen.back().hint, kHintSelectRecord);

  // A source that cannot be found is named and nothing is reloaded.
  view.seen.clear();
  // The switch must fail before anything is replaced: no hint goes out, one error is shown and the
  // former source stays in use.
  doc.SetFontDataSource("Nowhere", true);
  EXPECT_TRUE(view.seen.empty());
  ASSERT_FALSE(m_prompt.Asked().empty());
  EXPECT_EQ(m_prompt.Asked().back().caption, "Error Setting Font DSN");
  EXPECT_EQ(m_prompt.Asked().back().text, "Cannot find database ");
  EXPECT_EQ(doc.GetFontDSN(), "Fonts") << "the open source stays";

  // A view has to be taken off the document to stop its notifications; the call after this would
  // otherwise still reach it.
  doc.RemoveView(&view);
  view.seen.clear();
  doc.ClearSelectionInViews();
  EXPECT_TRUE(view.seen.empty());
}

TEST_F(BrowserDocTest, RefreshFollowsTheFramesAssetKind) {
  CBrowserDoc doc(Host("Fonts", "Assets"));
  ASSERT_TRUE(doc.OnNewDocument());
  RecordingView view;
  doc.AddView(&view);
  TestFrame frame;
  doc.SetFrame(&frame);
  // Pairs each kind with its reload hints and window title. Kinds backed by a database are titled
  // by their data source, the others by a fixed name, and Morvent has nothing to reload.
  struct Case {
    int kind;
    std::vector<int> hints;
    std::string title;
  };
  const Case cases[] = {
      {kAssetFonts, {kHintFontStylesLoaded}, "Fonts"},     {kAssetMessages, {kHintMessagesLoaded}, "Assets"},
      {kAssetPictures, {kHintPicturesLoaded}, "Assets"},   {kAssetMorvent, {}, "Morvent"},
      {kAssetTaviskStills, {kHintServerListLoaded}, "Tavisk Stills"},
      {kAssetTaviskClips, {kHintServerListLoaded}, "Tavisk Clips"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    frame.kind = c.kind;
    // Both logs are emptied for each kind, so that what one refresh sent is not counted for the
    // next.
    frame.commands.clear();
    view.seen.clear();
    doc.OnRefreshDatabase();
    std::vector<int> hints;
    for (const Seen& s : view.seen) hints.push_back(s.hint);
    EXPECT_EQ(hints, c.hints);
    // Fonts are the one kind here for which the refresh also sends a command to the active view.
    EXPECT_EQ(frame.commands, c.kind == kAssetFonts ? std::vector<UINT>{kCmdLoadFromDatabase} : std::vector<UINT>{});
    doc.SetAssetType(c.kind);
    EXPECT_EQ(doc.GetTitle(), c.title);
    EXPECT_EQ(frame.title, c.title);
    // The list's own kind flag is 1 just while its kind is shown, so changing the asset type has
    // to reset the flag of the list left behind.
    EXPECT_EQ(doc.messages.kind, c.kind == kAssetMessages ? 1 : 0);
    EXPECT_EQ(doc.pictures.kind, c.kind == kAssetPictures ? 1 : 0);
  }
}

TEST_F(BrowserDocTest, TaviskListsLoadOnceOnSuccess) {
  int queries = 0;
  bool succeed = false;
  BrowserDocHost host = Host("Fonts", "Assets");
  // Serves both lists but can succeed for stills alone, which keeps the clips pending to the end.
  // The counter shows whether the document asked at all.
  host.taviskQuery = [&](bool stills, CTaviskList& list, const CBrowserSearchCriteria& criteria) {
    ++queries;
    EXPECT_EQ(criteria.m_bTaviskSyntax, 1) << "the Tavisk search speaks the server's syntax";
    if (succeed) list.Append(std::make_unique<TaviskRecord>());
    return succeed && stills;
  };
  CBrowserDoc doc(host);
  doc.LoadTaviskOnce(true);
  EXPECT_TRUE(doc.stillsPending) << "a failed query leaves the list pending";
  succeed = true;
  doc.LoadTaviskOnce(true);
  EXPECT_FALSE(doc.stillsPending);
  // The pending flag is cleared by now, so this call must return without a query: one failed and
  // one successful query make 2.
  doc.LoadTaviskOnce(true);
  EXPECT_EQ(queries, 2) << "loaded once";
  // Clips have a pending flag of their own, unaffected by the stills that were loaded.
  doc.LoadTaviskOnce(false);
  EXPECT_TRUE(doc.clipsPending);
}

TEST_F(BrowserDocTest, LookUpsByHotKeyNameAndGuid) {
  AddStyle("Fonts", "Headline", "F1", 1);
  AddStyle("Fonts", "Lower Third", "ctrl+a", 2);
  CBrowserDoc doc(Host("Fonts", "Assets"));
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_EQ(doc.fontStyles.GetSize(), 2);
  struct Case {
    std::string text;
    const char* hotKeyFinds;
    const char* nameFinds;
  };
  // Hot keys match without regard to case, names exactly. Nothing is trimmed, so "F1 " finds
  // nothing, and an empty text finds nothing either.
  const Case cases[] = {
      {"f1", "Headline", nullptr},       {"CTRL+A", "Lower Third", nullptr}, {"Headline", nullptr, "Headline"},
      {"headline", nullptr, nullptr},    {"", nullptr, nullptr},           {"F1 ", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FontStyleRecord* byKey = doc.FindFontStyleByHotKey(c.text);
    FontStyleRecord* byName = doc.FindFontStyle(c.text);
    EXPECT_EQ(byKey ? byKey->styleName : std::string("none"), c.hotKeyFinds ? c.hotKeyFinds : "none");
    if (c.nameFinds) {
      ASSERT_NE(byName, nullptr);
      EXPECT_EQ(byName->styleName, c.nameFinds);
    } else {
      EXPECT_EQ(byName, nullptr);
    }
  }
  // Sixteen bytes of 2 are the GUID that AddStyle gave to "Lower Third".
  uint8_t guid[16];
  std::memset(guid, 2, 16);
  ASSERT_NE(doc.FindFontStyleByGuid(guid), nullptr);
  EXPECT_EQ(doc.FindFontStyleByGuid(guid)->styleName, "Lower Third");
  EXPECT_EQ(doc.FindFontStyleByGuid(nullptr), nullptr);
}

TEST_F(BrowserDocTest, DuplicateGuidsAreRenewedInListAndDatabase) {
  // The order of insertion matters: of two styles with the same GUID, the first one is expected to
  // keep it.
  AddStyle("Fonts", "First", "", 7);
  AddStyle("Fonts", "Second", "", 7);
  AddStyle("Fonts", "Other", "", 8);
  CBrowserDoc doc(Host("Fonts", "Assets"));
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_EQ(doc.fontStyles.GetSize(), 3);
  uint8_t seven[16], eight[16];
  std::memset(seven, 7, 16);
  std::memset(eight, 8, 16);
  doc.FixFontStyleGuids();
  FontStyleRecord* first = doc.FindFontStyle("First");
  FontStyleRecord* second = doc.FindFontStyle("Second");
  EXPECT_EQ(std::memcmp(first->effects.m_StyleGuid, seven, 16), 0) << "the earlier style keeps its GUID";
  EXPECT_NE(std::memcmp(second->effects.m_StyleGuid, seven, 16), 0);
  // Changing a GUID counts as a modification and moves the time past 1000, while the untouched
  // style keeps its old time.
  EXPECT_GT(second->lastModified, 1000);
  EXPECT_EQ(first->lastModified, 1000);
  EXPECT_EQ(std::memcmp(doc.FindFontStyle("Other")->effects.m_StyleGuid, eight, 16), 0);
  // Copied out because the sort below reloads the list, after which the record pointers must be
  // fetched again.
  uint8_t renewed[16];
  std::memcpy(renewed, second->effects.m_StyleGuid, 16);

  doc.SortFontStyles(true);  // read back from the database
  second = doc.FindFontStyle("Second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::memcmp(second->effects.m_StyleGuid, renewed, 16), 0) << "the new GUID was stored";
  EXPECT_GT(second->lastModified, 1000);
}

TEST_F(BrowserDocTest, MorventSlotsAndSearchDialogs) {
  struct Case {
    int before, after;
  };
  // Sixteen slots are appended unless the list holds exactly sixteen: 3 becomes 19 and 17 becomes
  // 33, but 16 stays 16.
  for (const Case c : {Case{0, 16}, Case{3, 19}, Case{16, 16}, Case{17, 33}}) {
    CBrowserDoc doc;
    for (int i = 0; i < c.before; ++i) doc.morventFonts.Append(std::make_unique<TaviskRecord>());
    doc.InitMorventFontSlots();
    EXPECT_EQ(doc.morventFonts.GetSize(), c.after) << c.before;
  }

  std::vector<int> opened;
  int focused = 0, closed = 0;
  BrowserDocHost host;
  host.openSearchDialog = [&](CBrowserDoc&, int kind) {
    opened.push_back(kind);
    return true;
  };
  host.focusSearchDialog = [&] { ++focused; };
  host.closeSearchDialog = [&] { ++closed; };
  // Stores a value in first as well, to show that the document does not take the dialog's filter
  // over whole: the new filter must have -1 there.
  host.quantelSearch = [](QuantelFilterParms& filter) {
    filter.title = "Goal";
    filter.date = 5;
    filter.first = 9;
    return true;
  };
  {
    CBrowserDoc doc(host);
    doc.ShowSearchDialog(kAssetMessages);
    // A dialog is still open, so this request moves the focus to it, even though it asks for
    // another kind.
    doc.ShowSearchDialog(kAssetFonts);
    EXPECT_EQ(opened, std::vector<int>{kAssetMessages}) << "one modeless search dialog at a time";
    EXPECT_EQ(focused, 1);
    doc.CloseSearchDialog();
    EXPECT_EQ(closed, 1);
    doc.ShowSearchDialog(kAssetMorvent);
    EXPECT_FALSE(doc.SearchDialogOpen()) << "Morvent has no search";
    // Quantel goes through quantelSearch and its result, not through openSearchDialog, so no
    // dialog is left open by it.
    doc.ShowSearchDialog(kAssetQuantel);
    ASSERT_NE(doc.quantelFilter, nullptr);
    EXPECT_EQ(doc.quantelFilter->title, "Goal");
    EXPECT_EQ(doc.quantelFilter->date, 5);
    EXPECT_EQ(doc.quantelFilter->first, -1) << "a new filter is built from the texts and the date";
    // Opened last and left open on purpose: the end of the block destroys the document, which must
    // raise the close count from 1 to 2.
    doc.ShowSearchDialog(kAssetTaviskClips);
  }
  EXPECT_EQ(closed, 2) << "the open dialog goes with the document";
}

TEST(BrowserFrameRulesTest, CtrlTabOrderAndFileTitles) {
  // Without Tavisk the step from pictures passes over the stills and goes to Morvent, which leads
  // back to fonts. Clips and Quantel are outside the cycle and give -1.
  struct Kind {
    int from;
    bool tavisk;
    int to;
  };
  for (const Kind k : {Kind{kAssetFonts, false, kAssetMessages}, Kind{kAssetMessages, true, kAssetPictures},
                       Kind{kAssetPictures, true, kAssetTaviskStills}, Kind{kAssetPictures, false, kAssetMorvent},
                       Kind{kAssetTaviskStills, true, kAssetMorvent}, Kind{kAssetMorvent, false, kAssetFonts},
                       Kind{kAssetTaviskClips, true, -1}, Kind{kAssetQuantel, true, -1}})
    EXPECT_EQ(NextBrowserKind(k.from, k.tavisk), k.to) << k.from << " " << k.tavisk;
  // Both slash directions separate folders, just the last extension is removed, and a dot in a
  // folder name, as in "a.b/c", is not taken for one.
  struct Title {
    const char* path;
    const char* title;
  };
  for (const Title t : {Title{"C:\\Messages\\0042.cgf", "0042"}, Title{"/srv/pictures/logo.final.png", "logo.final"},
                        Title{"mixed/dir\\name.tga", "name"}, Title{"plain", "plain"}, Title{"a.b/c", "c"},
                        Title{"", ""}})
    EXPECT_EQ(FileTitleOf(t.path), t.title) << t.path;
}

TEST(BrowserLockTest, HolderMayReenterOthersWait) {
  CBrowserLock outer;
  {
    // Entering again on the same thread must not block, and leaving this inner guard must not
    // release the hold of the outer one.
    CBrowserLock inner;  // the same thread again
  }
  // The two promises fix the order: asked reports that the attempt on the held lock is over,
  // release lets the worker go on to the blocking one.
  std::promise<void> asked;
  std::promise<void> release;
  // The async policy is required. A deferred task would not start until get(), so the wait for
  // asked would never end, and it would run on the thread that holds the lock.
  std::future<bool> otherGot = std::async(std::launch::async, [&] {
    const bool early = BrowserLockMutex().try_lock();
    // Hands back a lock that was unexpectedly obtained, so that a failure here does not leave it
    // held.
    if (early) BrowserLockMutex().unlock();
    asked.set_value();
    release.get_future().wait();
    CBrowserLock waits;  // blocks until the holder leaves
    return !early;
  });
  asked.get_future().wait();
  // Without this the worker's blocking guard could never enter, and get() below would wait for it
  // forever.
  LeaveBrowserLock();  // the outer guard's hold, handed back below
  release.set_value();
  EXPECT_TRUE(otherGot.get()) << "another thread could not take the lock while it was held";
  // Restores the hold that the outer guard's destructor will give up at the end of the test.
  EnterBrowserLock();
}

// ---- Quantel pages against a loopback store ----

class QuantelPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_folder = testing::MakeScratchFolder();
    const fs::path volume = m_folder / "store" / "0 Main";
    fs::create_directories(volume);
    // Twenty pictures make one full page of 15 and a second one of 5. Each has a header file and a
    // body file under the id "0.N.0"; the volume folder's name starts with the same 0.
    for (int i = 1; i <= 20; ++i) {
      QuantelHeaderInfo h;
      h.title = "Picture " + std::to_string(i);
      h.kind = 2;
      h.width = 720;
      h.height = 576;
      h.updated = "2026-01-01 10:00:00";
      const std::string id = "0." + std::to_string(i) + ".0";
      std::ofstream(volume / (id + ".hdr"), std::ios::binary) << WriteQuantelHeader(h);
      std::ofstream(volume / (id + ".vpb"), std::ios::binary) << "picture";
    }
    m_server = std::make_unique<testing::FtpServer>(m_folder / "store");
    // Skipping here ends the setup before the prompt is installed. TearDown still runs, so it must
    // cope with that state.
    if (m_server->Port() == 0) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
    SetPrompt(&m_prompt);
  }
  void TearDown() override {
    SetPrompt(nullptr);
    // The server is stopped before the folder it serves is deleted.
    m_server.reset();
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }
  // The client is made when the source needs one, and the lambda then reads user and password from
  // m_server. The server must therefore still exist at that time.
  void Connect(CBrowserDoc& doc, int port) {
    doc.QuantelSource().makeClient = [this, port] {
      return std::make_unique<CQuantelFTPFile>("127.0.0.1:" + std::to_string(port), m_server->User(),
                                               m_server->Password());
    };
  }
  // An empty page gives an empty text instead of a read past the end of the list.
  std::string FirstTitle(const CBrowserDoc& doc) const {
    return doc.quantelImages.GetSize() ? doc.quantelImages.GetAt(0)->texts[1] : "";
  }

  fs::path m_folder;
  std::unique_ptr<testing::FtpServer> m_server;
  ScriptedPrompt m_prompt;
};

TEST_F(QuantelPagesTest, PagesStepAndStopAtTheFirst) {
  CBrowserDoc doc;
  TestFrame frame;
  doc.SetFrame(&frame);
  RecordingView view;
  doc.AddView(&view);
  Connect(doc, m_server->Port());
  // Before the first load there is no page yet, which is expressed as -1 and not as 0.
  EXPECT_EQ(doc.QuantelSource().StartIndex(), -1);
  // The first load creates the filter, fetches the first 15 pictures, sets the frame's title and
  // sends one hint with the list.
  doc.LoadQuantelOnce();
  ASSERT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked()[0].text;
  EXPECT_FALSE(doc.quantelPending);
  ASSERT_NE(doc.quantelFilter, nullptr);
  EXPECT_EQ(doc.quantelImages.GetSize(), 15);
  EXPECT_EQ(doc.quantelImages.GetAt(0)->state, 1);
  EXPECT_EQ(doc.quantelImages.GetAt(0)->texts[5], "0.1.0");
  EXPECT_EQ(frame.title, "Quantel " + doc.QuantelSource().Name());
  ASSERT_EQ(view.seen.size(), 1u);
  EXPECT_EQ(view.seen[0].hint, kHintServerListLoaded);
  EXPECT_EQ(view.seen[0].object, &doc.quantelImages);

  struct Step {
    int key;
    int start;
    int count;
  };
  // Key 34 adds 15 and key 33 takes 15 off, stopping at 0; 36 goes back to 0, and 35 and 65 change
  // nothing. From 0 the steps give 15 with 5 pictures, then 30 with none, so one may step past the
  // last picture and come back.
  const Step steps[] = {{33, 0, 15}, {34, 15, 5}, {35, 15, 5}, {34, 30, 0}, {33, 15, 5}, {36, 0, 15}, {65, 0, 15}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    doc.QuantelPage(s.key);
    EXPECT_EQ(doc.QuantelSource().StartIndex(), s.start);
    EXPECT_EQ(doc.quantelImages.GetSize(), s.count);
  }
  EXPECT_EQ(FirstTitle(doc), "Picture 1");
}

TEST_F(QuantelPagesTest, UnreachableStoreIsShownAndStaysPending) {
  CBrowserDoc doc;
  // The port is read first because the server object is gone after the next line.
  const int port = m_server->Port();
  m_server.reset();  // nothing listens there now
  // Connect() is not used here, since its lambda would reach through m_server, which is null by
  // now.
  doc.QuantelSource().makeClient = [port] {
    return std::make_unique<CQuantelFTPFile>("127.0.0.1:" + std::to_string(port), "ftp", "");
  };
  doc.LoadQuantelOnce();
  // A failed load must leave the list pending, so that a later attempt queries again, and shows
  // its error once.
  EXPECT_TRUE(doc.quantelPending);
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].caption, "Cannot Query Quantel!");
}

}  // namespace
}  // namespace kesto

#include "assets_db/odbc/Installer.h"

namespace kesto {
namespace {

// A PostgreSQL source names no database file: the document opens it on the server that tools/test
// starts on loopback; one whose server does not answer is refused like a missing source.
TEST_F(BrowserDocTest, PostgresSourcesOpenWithoutAFile) {
  // All three variables are needed; without any one of them the test is skipped, not failed.
  const char* port = std::getenv("KESTO_TEST_PG_PORT");
  const char* user = std::getenv("KESTO_TEST_PG_USER");
  const char* passFile = std::getenv("KESTO_TEST_PG_PASSFILE");
  if (port == nullptr || user == nullptr || passFile == nullptr)
    GTEST_SKIP() << "no PostgreSQL test server (tools/test starts one)";
  std::string password;
  std::getline(std::ifstream(passFile), password);
  // Brace quoting keeps characters such as a semicolon in the password from ending its part of the
  // connect text.
  const auto text = [&](const std::string& database) {
    return std::string("DRIVER={") + kPostgresDriverName + "};SERVER=127.0.0.1;PORT=" + port +
           ";DATABASE=" + database + ";UID=" + user + ";PWD=" + odbc::BraceQuote(password);
  };
  // The process id keeps test runs going on at the same time from sharing, and dropping, one
  // database.
  const std::string name = "kesto_browser_doc_" + std::to_string(::getpid());
  odbc::Connection admin;
  // A database is created and dropped from a session on another one, so this connection goes to
  // "postgres" and stays open until the end.
  admin.Open(text("postgres"));
  admin.Execute("DROP DATABASE IF EXISTS " + name);
  admin.Execute("CREATE DATABASE " + name);
  {
    // The block closes this connection once the template is written; an open session would make
    // the final DROP DATABASE fail.
    odbc::Connection db;
    db.Open(text(name));
    WriteBlankTemplate(db);
  }
  // The lambda returns nothing, as ASSERT_TRUE requires. It registers two names for the same
  // database that differ in the port alone.
  const auto source = [&](const std::string& dsn, const std::string& serverPort) {
    std::string error;
    ASSERT_TRUE(odbc::WriteDataSource(dsn, kPostgresDriverName,
                                      {{"Servername", "127.0.0.1"}, {"Port", serverPort}, {"Database", name},
                                       {"Username", user}, {"Password", password}},
                                      &error))
        << error;
  };
  source("Shared", port);
  source("Down", "1");
  AddStyle("Shared", "Remote", "Alt + 1", 7);
  {
    // The documents live in this block so that their connections are closed before the database is
    // dropped.
    CBrowserDoc doc(Host("Shared", "Shared"));
    ASSERT_TRUE(doc.OnNewDocument()) << (Texts().empty() ? "" : Texts()[0]);
    EXPECT_EQ(doc.GetFontDSN(), "Shared");
    ASSERT_EQ(doc.fontStyles.GetSize(), 1);
    EXPECT_EQ(doc.fontStyles.GetAt(0)->styleName, "Remote");
    // Switches from the server to a file and back, so that each change has to close one kind of
    // source and open the other.
    doc.SetFontDataSource("Fonts", true);
    EXPECT_EQ(doc.GetFontDSN(), "Fonts") << "a file source again";
    doc.SetFontDataSource("Shared", true);
    EXPECT_EQ(doc.GetFontDSN(), "Shared");
    // The hot key was stored as "Alt + 1"; finding it shows that the list was reloaded after the
    // switch and that case is ignored here too.
    EXPECT_NE(doc.FindFontStyleByHotKey("alt + 1"), nullptr);
    EXPECT_TRUE(Texts().empty());

    CBrowserDoc down(Host("Down", "Assets"));
    EXPECT_FALSE(down.OnNewDocument());
    bool named = false;
    // The fixture's prompt collects the questions of both documents, so the text is searched for
    // the line with the name, not compared as a whole.
    for (const std::string& t : Texts()) named = named || t.find("Font DSN: Down\n") != std::string::npos;
    EXPECT_TRUE(named) << "the source that does not answer is named";
  }
  admin.Execute("DROP DATABASE IF EXISTS " + name);
}

}  // namespace
}  // namespace kesto
