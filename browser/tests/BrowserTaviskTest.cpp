// The browser's Tavisk stills and clips against the emulated Tavisk server on loopback (each test its own
// port): the query with and without criteria, its failure shown with the server's words, and a browser
// window that offers the Tavisk kinds as the engine's settings switch them on and fills their grids.
#include "browser/TaviskQuery.h"
#include "browser/TaviskInfoMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <array>
#include <fstream>
#include <functional>
#include <mutex>

#include "assets_db/DataSources.h"
#include "assets_db/tests/ScratchDatabase.h"
#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "browser/ui/IconGridWidget.h"
#include "outside/tavisk/TaviskServer.h"
#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/testing/FtpServer.h"
#include "platform/testing/WaitUntil.h"
#include "interchange/QuantelFTPFile.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Text 1 of a record is its name; the names come back in list order, so a test can compare the
// order as well.
std::vector<std::string> Names(const CTaviskList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetSize(); ++i) names.push_back(list.GetAt(i)->texts[1]);
  return names;
}

// Gives each test an emulated server with three stills, 1, 2 and 12, and two clips, 3 and 40. The
// settings and the prompt are not the fixture's own but shared by the process, so TearDown takes
// back what SetUp switched on.
class BrowserTaviskTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    CTaviskFile settings(CTaviskFile::kStillPort);
    settings.Hostname(host);
    // Names are padded to four digits, so still 1 is listed as "0001". Stills and clips each have
    // a length of their own, which is why it is set twice.
    settings.SetFormatLength(4);
    settings.EnableBrowser(true);
    CTaviskDDR::SetHostname(host);
    CTaviskDDR clips;
    clips.SetFormatLength(4);
    CTaviskFile::EnableDDR(true);
    std::array<std::string, TaviskServerEmulator::kInfoTexts> news, weather;
    // Text 15 is the description: the "[Desc]" criterion searches it and the menu shows it after
    // "Descr:".
    news[15] = "Evening news open";
    weather[15] = "Weather map";
    // 8 x 8 pixels of 4 bytes, each byte 200; the grid test finds that grey again in the
    // thumbnail.
    server.AddStill(1, 8, 8, std::vector<uint8_t>(8 * 8 * 4, 200), news);
    server.AddStill(2, 8, 8, std::vector<uint8_t>(8 * 8 * 4, 100), weather);
    server.AddStill(12, 8, 8, std::vector<uint8_t>(8 * 8 * 4, 50));
    server.AddEvent(3, 250);
    server.AddEvent(40, 90);
    SetPrompt(&prompt);
  }
  void TearDown() override {
    SetPrompt(nullptr);
    CTaviskFile settings(CTaviskFile::kStillPort);
    settings.EnableBrowser(false);
    CTaviskFile::EnableDDR(false);
    server.Stop();
  }

  TaviskServerEmulator server;
  ScriptedPrompt prompt;
  std::vector<std::string> statusTexts;
  std::function<void(const std::string&)> status = [this](const std::string& t) { statusTexts.push_back(t); };
};

TEST_F(BrowserTaviskTest, StillsAndClipsListWithAndWithoutCriteria) {
  CBrowserSearchCriteria none;
  none.m_bTaviskSyntax = 1;
  CTaviskList list;
  ASSERT_TRUE(QueryTaviskFiles(list, none, true, status));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"0001", "0002", "0012"}));
  for (int i = 0; i < list.GetSize(); ++i) {
    EXPECT_EQ(list.GetAt(i)->state, 1);
    EXPECT_EQ(list.GetAt(i)->texts[5], "Tavisk") << "the source label";
    EXPECT_EQ(list.GetAt(i)->number, 0);
  }
  ASSERT_TRUE(QueryTaviskFiles(list, none, false, status));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"0003", "0040"})) << "the clips replace the stills";
  EXPECT_EQ(statusTexts, (std::vector<std::string>{"3 Tavisk Stills Found", "2 Tavisk Clips Found"}));

  // A description criterion goes to the server in its own syntax.
  CBrowserSearchCriteria news;
  news.m_bTaviskSyntax = 1;
  CriteriaItem item;
  item.column = "[Desc]";
  item.value = "news";
  item.must = 1;
  news.Add(item);
  ASSERT_TRUE(QueryTaviskFiles(list, news, true, status));
  // "news" appears in the text of still 1 alone: 2 has "Weather map" and 12 has no text.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"0001"}));
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(BrowserTaviskTest, AFailedQueryShowsTheServersWordsAndLeavesTheListEmpty) {
  CBrowserSearchCriteria none;
  CTaviskList list;
  // A good query comes first, so that the list has records to lose when the next one fails.
  ASSERT_TRUE(QueryTaviskFiles(list, none, true, status));
  server.FailNext("RANGE", "Disk offline");
  EXPECT_FALSE(QueryTaviskFiles(list, none, true, status));
  EXPECT_EQ(list.GetSize(), 0);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].caption, "Cannot Query Tavisk!");
  EXPECT_NE(prompt.Asked()[0].text.find("Disk offline"), std::string::npos) << prompt.Asked()[0].text;

  // The recorder switched off answers nothing: the clips fail too.
  CTaviskFile::EnableDDR(false);
  EXPECT_FALSE(QueryTaviskFiles(list, none, false, status));
  EXPECT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(statusTexts.size(), 1u) << "no count after a failure";
}

TEST_F(BrowserTaviskTest, TheBrowserWindowShowsTheServersStillsAndClips) {
  testing::BrowserTestApp();
  const fs::path folder = testing::MakeScratchFolder();
  UseOdbcIniIn(folder);
  Registry::SetFolder(folder / "settings");
  std::string error;
  ASSERT_TRUE(CreateBlankDatabase((folder / "fonts.db").string(), &error)) << error;
  ASSERT_TRUE(RegisterDataSource("Fonts", (folder / "fonts.db").string(), &error)) << error;
  {
    // The inner block ends the window and its document before the settings folder is reset and the
    // scratch folder, with the database in it, is deleted.
    BrowserDocHost host;
    host.fontPreference = [] { return std::string("Fonts"); };
    host.messagePreference = [] { return std::string("Fonts"); };
    QMdiArea area;
    area.resize(800, 600);
    QMdiSubWindow* window = OpenBrowserWindow(area, std::move(host));
    ASSERT_NE(window, nullptr);
    auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
    EXPECT_TRUE(frame->CommandEnabled(kCmdShowTaviskStills));
    EXPECT_TRUE(frame->CommandEnabled(kCmdShowTaviskClips));

    frame->SetAssetType(kAssetTaviskStills);
    ASSERT_EQ(frame->AssetType(), kAssetTaviskStills);
    EXPECT_FALSE(frame->Document().stillsPending);
    CBrowserIconList& stills = frame->ActiveGrid()->List();
    ASSERT_EQ(stills.RecordCount(), 3);
    EXPECT_EQ(stills.GetCaption(2), "0012");
    // Shown, the grid's cells get their thumbnails from the server.
    area.show();
    window->resize(400, 400);
    const CTaviskList& records = frame->Document().taviskStills;
    // The thumbnails come from a worker and are delivered as posted messages, so the wait has to
    // run the event loop; a plain sleep would not see them arrive.
    EXPECT_TRUE(testing::WaitUntil([&] {
      QApplication::processEvents();
      for (int i = 0; i < records.GetSize(); ++i)
        if (!records.GetAt(i)->largeThumbnail.IsValid()) return false;
      return true;
    })) << "every still in view has its thumbnail";
    // Every byte of still 1 is 200, which is 0xC8. The mask drops the top byte, which is not
    // colour.
    EXPECT_EQ(records.GetAt(0)->largeThumbnail.PixelAt(10, 10) & 0xFFFFFF, 0xC8C8C8u) << "the grey of still 1";

    frame->SetAssetType(kAssetTaviskClips);
    ASSERT_EQ(frame->AssetType(), kAssetTaviskClips);
    CBrowserIconList& clips = frame->ActiveGrid()->List();
    ASSERT_EQ(clips.RecordCount(), 2);
    EXPECT_EQ(clips.GetCaption(0), "0003");
    EXPECT_TRUE(prompt.Asked().empty()) << prompt.Asked()[0].text;

    // Switched off in the engine's settings, the kinds are no longer offered.
    CTaviskFile settings(CTaviskFile::kStillPort);
    settings.EnableBrowser(false);
    CTaviskFile::EnableDDR(false);
    // The window is not told of the change: the settings are read when a command's state is asked
    // for.
    EXPECT_FALSE(frame->CommandEnabled(kCmdShowTaviskStills));
    EXPECT_FALSE(frame->CommandEnabled(kCmdShowTaviskClips));
    window->close();
    QApplication::processEvents();
  }
  Registry::SetFolder({});
  ::unsetenv("ODBCSYSINI");
  // With an error code remove_all reports a failure instead of throwing, so a file still in use
  // cannot fail the test.
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// The texts of the next pop-up menu once it is up, each "(disabled)" marked; `pick` (when not 0) is
// triggered (by its text), else the menu is closed. It watches only while it lives: a watch left behind
// by a click that showed no menu would take a later test's menu into texts that are gone.
class MenuWatch {
public:
  // Opening a menu can block in an event loop of its own, and code after the click would not run.
  // The timer fires inside that loop, so the menu is read and closed from there. texts and pick
  // are kept by reference and pointer and must outlive the watch.
  explicit MenuWatch(std::vector<std::string>& texts, const char* pick = nullptr) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this, &texts, pick] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      // Stopped first, so the menu is handled once even if triggering an action runs further
      // events.
      m_timer.stop();
      QAction* picked = nullptr;
      for (QAction* action : menu->actions()) {
        if (action->isSeparator()) texts.push_back("-");
        else texts.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (disabled)"));
        if (pick && action->text() == pick) picked = action;
      }
      if (picked) picked->trigger();
      menu->close();
    });
    m_timer.start();
  }

private:
  QTimer m_timer;
};

// Aims 10 pixels inside the cell, in the top row of the grid: for cell 2 that is x = 2 *
// CellSize() + 10, y = 10. The window has to be wide enough for the cell to be in the first row.
// The watch is made before the event is sent, because sendEvent may not return until the menu is
// closed.
std::vector<std::string> RightClick(IconGridWidget* grid, int cell, const char* pick = nullptr) {
  std::vector<std::string> texts;
  const QPoint at(cell * grid->List().CellSize() + 10, 10);
  const MenuWatch watch(texts, pick);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &event);
  QApplication::processEvents();
  return texts;
}

TEST_F(BrowserTaviskTest, RightClickingACellShowsWhatTheServerKeepsOfIt) {
  testing::BrowserTestApp();
  const fs::path folder = testing::MakeScratchFolder();
  UseOdbcIniIn(folder);
  Registry::SetFolder(folder / "settings");
  std::string error;
  ASSERT_TRUE(CreateBlankDatabase((folder / "fonts.db").string(), &error)) << error;
  ASSERT_TRUE(RegisterDataSource("Fonts", (folder / "fonts.db").string(), &error)) << error;
  std::array<std::string, TaviskServerEmulator::kInfoTexts> texts;
  // Texts 15 to 19 become the lines Descr and Field1 to Field4. Text 18 stays empty and its line
  // is still shown, as "Field3: "; text 20 gets no line.
  texts[15] = "Studio wide";
  texts[16] = "Anna";
  texts[17] = "Set 2";
  texts[19] = "Rev 4";
  texts[20] = "field five is not shown";
  server.AddStill(7, 8, 8, std::vector<uint8_t>(8 * 8 * 4, 30), texts);
  TaviskServerEmulator::EventInfo clip;
  clip.description = "Goal replay";
  clip.stream1 = "Cam A";
  clip.stream2 = "Cam B";
  clip.stream1Audio = {"Crowd", "", "Commentary", ""};
  clip.stream1Frames = 250;
  // 2 hours, 61 seconds and 5 frames at 30 frames a second are 217835 frames, shown as
  // 02:01:01:05. The 250 frames of the first stream would be 08:10.
  clip.stream2Frames = 2 * 3600 * 30 + 61 * 30 + 5;
  server.SetEventInfo(3, clip);
  {
    BrowserDocHost host;
    host.fontPreference = [] { return std::string("Fonts"); };
    host.messagePreference = [] { return std::string("Fonts"); };
    int exports = 0;
    BrowserFrameHost frameHost;
    frameHost.exportToTavisk = [&] { ++exports; };
    QMdiArea area;
    area.resize(800, 600);
    QMdiSubWindow* window = OpenBrowserWindow(area, std::move(host), std::move(frameHost));
    ASSERT_NE(window, nullptr);
    area.show();
    window->resize(700, 400);
    auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
    frame->SetAssetType(kAssetTaviskStills);
    // Still 7 joins the fixture's three and is sorted by number between 2 and 12, hence "0007" at
    // index 2.
    ASSERT_EQ(frame->ActiveGrid()->List().RecordCount(), 4);
    EXPECT_EQ(frame->ActiveGrid()->List().GetCaption(2), "0007");
    EXPECT_EQ(RightClick(frame->ActiveGrid(), 2),
              (std::vector<std::string>{"&Edit... (disabled)", "&Delete (disabled)", "Update", "-",
                                        "Descr: Studio wide (disabled)", "Field1: Anna (disabled)",
                                        "Field2: Set 2 (disabled)", "Field3:  (disabled)", "Field4: Rev 4 (disabled)"}));
    EXPECT_EQ(frame->ActiveGrid()->List().CurrentIndex(), 2) << "the cell clicked is selected";
    // "Update" sends the canvas to the store.
    RightClick(frame->ActiveGrid(), 0, "Update");
    EXPECT_EQ(exports, 1);

    frame->SetAssetType(kAssetTaviskClips);
    ASSERT_EQ(frame->ActiveGrid()->List().RecordCount(), 2);
    EXPECT_EQ(RightClick(frame->ActiveGrid(), 0),
              (std::vector<std::string>{"Descr: Goal replay (disabled)", "Strm 1: Cam A (disabled)",
                                        "S1 Audio 1: Crowd (disabled)", "S1 Audio 3: Commentary (disabled)",
                                        "Strm 2: Cam B (disabled)", "Duration: 02:01:01:05 (disabled)"}))
        << "empty audio texts are left out; the longer stream counts";
    // A clip the recorder cannot describe shows no menu.
    server.FailNext("EVENTINFO", "No such event");
    std::vector<std::string> none;
    const MenuWatch watch(none);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), frame->ActiveGrid()->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(frame->ActiveGrid()->viewport(), &event);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(prompt.Asked().empty());
    window->close();
    QApplication::processEvents();
  }
  Registry::SetFolder({});
  ::unsetenv("ODBCSYSINI");
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// ---- the Quantel page against a loopback store ----

TEST(BrowserQuantelTest, ThePagesCellsGetTheStoresThumbnailsAndItsHeadersOnARightClick) {
  testing::BrowserTestApp();
  const fs::path folder = testing::MakeScratchFolder();
  // The store is a plain folder served over FTP: a volume is a folder whose name starts with its
  // number, and a picture is a set of files sharing one id, with .hdr for the header, .vpb for the
  // picture and .bmp for the thumbnail.
  const fs::path volume = folder / "store" / "0 Main";
  fs::create_directories(volume);
  for (int i = 1; i <= 3; ++i) {
    QuantelHeaderInfo h;
    h.title = "Picture " + std::to_string(i);
    h.width = 720;
    h.height = 576;
    h.owner = "Newsroom";
    h.category = "Sport";
    h.description = "Goal " + std::to_string(i);
    h.updated = "2026-01-01 10:00:00";
    const std::string id = "0." + std::to_string(i) + ".0";
    std::ofstream(volume / (id + ".hdr"), std::ios::binary) << WriteQuantelHeader(h);
    std::ofstream(volume / (id + ".vpb"), std::ios::binary) << "picture";
    // Picture 2 has no thumbnail: the next one comes over a new connection.
    if (i == 2) continue;
    QImage thumbnail(100, 75, QImage::Format_RGB32);
    thumbnail.fill(i == 1 ? QColor(255, 0, 0) : QColor(0, 0, 255));
    ASSERT_TRUE(thumbnail.save(QString::fromStdString((volume / (id + ".bmp")).string()), "BMP"));
  }
  testing::FtpServer server(folder / "store");
  // Skipped before the settings and the prompt are touched, since the clean-up at the end of the
  // test is not reached.
  if (server.Port() == 0) GTEST_SKIP() << "no FTP server (python3-pyftpdlib) to test against";
  UseOdbcIniIn(folder);
  Registry::SetFolder(folder / "settings");
  std::string error;
  ASSERT_TRUE(CreateBlankDatabase((folder / "fonts.db").string(), &error)) << error;
  ASSERT_TRUE(RegisterDataSource("Fonts", (folder / "fonts.db").string(), &error)) << error;
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  WriteProfileInt("Quantel", "EnableBrowser", 1);
  {
    BrowserDocHost host;
    host.fontPreference = [] { return std::string("Fonts"); };
    host.messagePreference = [] { return std::string("Fonts"); };
    QMdiArea area;
    area.resize(800, 600);
    QMdiSubWindow* window = OpenBrowserWindow(area, std::move(host));
    ASSERT_NE(window, nullptr);
    area.show();
    window->resize(700, 400);
    auto* frame = static_cast<BrowserFrameWidget*>(window->widget());
    const int port = server.Port();
    // Must be set before the kind is switched to Quantel, for that is when the store is first
    // asked. Each call makes a new client, pointed at the loopback port.
    frame->Document().QuantelSource().makeClient = [&server, port] {
      return std::make_unique<CQuantelFTPFile>("127.0.0.1:" + std::to_string(port), server.User(), server.Password());
    };
    frame->SetAssetType(kAssetQuantel);
    ASSERT_EQ(frame->AssetType(), kAssetQuantel);
    const CTaviskList& records = frame->Document().quantelImages;
    ASSERT_EQ(records.GetSize(), 3) << (prompt.Asked().empty() ? "" : prompt.Asked()[0].text);
    EXPECT_TRUE(testing::WaitUntil([&] {
      QApplication::processEvents();
      // Record 1 is left out of the wait: it has no thumbnail, and waiting for it would run into
      // the time limit.
      return records.GetAt(0)->largeThumbnail.IsValid() && records.GetAt(2)->largeThumbnail.IsValid();
    })) << "the cells with a thumbnail on the store get it";
    EXPECT_FALSE(records.GetAt(1)->largeThumbnail.IsValid());
    EXPECT_EQ(records.GetAt(0)->largeThumbnail.Width(), 80);
    // PixelAt has red in the lowest byte, so 0x0000FF is red and 0xFF0000 blue.
    EXPECT_EQ(records.GetAt(0)->largeThumbnail.PixelAt(40, 30) & 0xFFFFFF, 0x0000FFu) << "red";
    EXPECT_EQ(records.GetAt(2)->largeThumbnail.PixelAt(40, 30) & 0xFFFFFF, 0xFF0000u) << "blue";

    EXPECT_EQ(RightClick(frame->ActiveGrid(), 2),
              (std::vector<std::string>{"File ID : 0.3.0 (disabled)", "Volume : 0 (disabled)", "Size : 720 x 576 (disabled)",
                                        "Owner : Newsroom (disabled)", "Category : Sport (disabled)",
                                        "Descrip : Goal 3 (disabled)", "Updated : 2026-01-01 10:00:00 (disabled)"}));
    EXPECT_EQ(records.GetAt(2)->texts[0], "Newsroom");
    EXPECT_EQ(records.GetAt(2)->texts[2], "720 x 576");
    EXPECT_EQ(records.GetAt(2)->texts[4], "Sport");
    window->close();
    QApplication::processEvents();
  }
  SetPrompt(nullptr);
  Registry::SetFolder({});
  ::unsetenv("ODBCSYSINI");
  std::error_code ec;
  fs::remove_all(folder, ec);
}

TEST(TaviskInfoMenuTest, DurationsInTheShortTimecodeForm) {
  struct Case {
    long frames;
    const char* text;
  };
  // At 30 frames a second, 61 * 30 + 2 frames are 1 minute, 1 second and 2 frames. Leading parts
  // that are zero are left out, but the seconds remain as a single 0: 29 frames give "0:29" and 30
  // give "01:00". A negative length counts as zero.
  for (const Case& c : {Case{0, "0:00"}, Case{29, "0:29"}, Case{30, "01:00"}, Case{61 * 30 + 2, "01:01:02"},
                        Case{3600 * 30, "01:00:00:00"}, Case{-5, "0:00"}})
    EXPECT_EQ(ShortTimecode(c.frames), c.text) << c.frames;
}

// ---- thumbnails ----

// The posts of a list's worker, as the list's window would receive them.
struct PostBox {
  // The worker's thread adds posts while the test counts or takes them, so each access holds the
  // lock.
  std::mutex lock;
  std::vector<std::pair<WPARAM, LPARAM>> posts;
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return posts.size();
  }
  std::vector<std::pair<WPARAM, LPARAM>> Take() {
    std::lock_guard<std::mutex> hold(lock);
    return std::move(posts);
  }
};

// State 1 marks a still as present, as the query does; state 2 is used for a missing one.
std::unique_ptr<TaviskRecord> TaviskEntry(const std::string& name) {
  auto record = std::make_unique<TaviskRecord>();
  record->texts[1] = name;
  record->state = 1;
  return record;
}

int JournalCount(const std::vector<std::string>& journal, const std::string& verb) {
  int n = 0;
  // A line counts when it is the verb alone or begins with the verb and a tab. The tab and the
  // start position keep EVENTTHUMB from being counted as THUMB.
  for (const std::string& line : journal) n += line.rfind(verb + "\t", 0) == 0 || line == verb;
  return n;
}

TEST_F(BrowserTaviskTest, TheWorkerFetchesTheVisibleThumbnailsAndStaleOnesAreIgnored) {
  server.AddStill(20, 4, 4, [] {
    std::vector<uint8_t> red(4 * 4 * 4);
    // The bytes of a pixel go blue, green, red, alpha, so 0, 0, 255, 255 is solid red.
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 0, red[i + 1] = 0, red[i + 2] = 255, red[i + 3] = 255;
    return red;
  }());
  CTaviskList records;
  // "0099" is not on the server. Its request is still sent, hence four requests but three posts
  // further down.
  for (const char* name : {"0001", "0020", "0012", "0099"}) records.Append(TaviskEntry(name));
  CBrowserTaviskIconList list;
  PostBox box;
  // Set before SetRecordList, which starts the worker. The poster runs on the worker's thread and
  // only stores the post; the test hands the images to the list later.
  list.SetPoster([&box](UINT message, WPARAM w, LPARAM l) {
    EXPECT_EQ(message, kMsgThumbnailReady);
    std::lock_guard<std::mutex> hold(box.lock);
    box.posts.emplace_back(w, l);
  });
  std::vector<int> invalidated;
  list.SetInvalidate([&](int index) { invalidated.push_back(index); });
  list.SetCellSize(kLargeCell);
  list.Resize(200, 200);  // two columns, two rows: all four in view
  list.SetRecordList(&records);
  ASSERT_TRUE(testing::WaitUntil([&] { return !list.WorkerRunning(); }));
  std::vector<std::pair<WPARAM, LPARAM>> posts = box.Take();
  ASSERT_EQ(posts.size(), 3u) << "the still the server lacks gives none";
  // The test plays the window's part here. The first parameter is the address of the image, the
  // second packs the record's index above the low 16 bits and the generation into them. The result
  // 1 means taken, 0 ignored.
  for (const auto& [image, param] : posts) EXPECT_EQ(list.OnThumbnailReady(image, param), 1);
  for (int i : {0, 1, 2}) {
    const CDib& thumb = records.GetAt(i)->largeThumbnail;
    ASSERT_TRUE(thumb.IsValid()) << i;
    EXPECT_EQ(thumb.Width(), 80);
    EXPECT_EQ(thumb.Height(), 80);
  }
  EXPECT_EQ(records.GetAt(1)->largeThumbnail.PixelAt(40, 40) & 0xFFFFFF, 0x0000FFu) << "the red still";
  EXPECT_FALSE(records.GetAt(3)->largeThumbnail.IsValid());
  EXPECT_EQ((std::vector<int>(invalidated.begin(), invalidated.end())), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(JournalCount(server.Journal(), "THUMB"), 4);

  // Thumbnails still on their way when a scroll stopped the worker no longer count.
  list.StopThumbnailWorker();
  const CDib stale = records.GetAt(0)->largeThumbnail;
  // Stopping moved the generation on, so the number before it marks a post from the stopped run.
  // Index 3 is the record without a thumbnail, so a post accepted by mistake would show in the
  // check below.
  EXPECT_EQ(list.OnThumbnailReady(WPARAM(&stale), (LPARAM(3) << 16) | (list.Generation() - 1)), 0);
  EXPECT_EQ(list.OnThumbnailReady(WPARAM(&stale), (LPARAM(7) << 16) | list.Generation()), 0) << "past the list";
  EXPECT_FALSE(records.GetAt(3)->largeThumbnail.IsValid());

  // Out of view, the bitmaps go to the cache by name and come back from it.
  server.ClearJournal();
  list.Resize(100, 100);  // one record in view
  list.LoadVisible(0, 0);
  // Records 1 and 2 had bitmaps and went to the cache; record 3 never had one, and record 0 is
  // still in view.
  EXPECT_EQ(list.Cache().Size(), 2u);
  EXPECT_FALSE(records.GetAt(1)->largeThumbnail.IsValid());
  list.LoadVisible(1, 2);
  EXPECT_TRUE(records.GetAt(1)->largeThumbnail.IsValid());
  EXPECT_TRUE(records.GetAt(2)->largeThumbnail.IsValid());
  EXPECT_EQ(JournalCount(server.Journal(), "THUMB"), 0) << "scrolling back needs no server";
  list.StopThumbnailWorker();
}

TEST_F(BrowserTaviskTest, SixMissingThumbnailsInARowEndTheWorker) {
  CTaviskList records;
  // The names run from "0050" to "0059", and none of these stills is on the server.
  for (int i = 0; i < 10; ++i) records.Append(TaviskEntry("00" + std::to_string(50 + i)));
  CBrowserTaviskIconList list;
  list.SetPoster([](UINT, WPARAM, LPARAM) {});
  list.Resize(500, 200);
  list.SetRecordList(&records);
  ASSERT_TRUE(testing::WaitUntil([&] { return !list.WorkerRunning(); }));
  // Six of the ten were asked for; after that many misses in a row the other four are given up.
  EXPECT_EQ(JournalCount(server.Journal(), "THUMB"), 6);

  // The clips come from the recorder.
  server.ClearJournal();
  CTaviskList clips;
  clips.Append(TaviskEntry("0003"));
  CBrowserTaviskClipIconList clipList;
  PostBox box;
  clipList.SetPoster([&box](UINT, WPARAM w, LPARAM l) {
    std::lock_guard<std::mutex> hold(box.lock);
    box.posts.emplace_back(w, l);
  });
  clipList.Resize(200, 200);
  clipList.SetRecordList(&clips);
  // Waits for the post itself rather than for the worker to end. Count takes the lock, as the
  // worker may be adding at that moment.
  ASSERT_TRUE(testing::WaitUntil([&] { return box.Count() == 1; }));
  for (const auto& [image, param] : box.Take()) EXPECT_EQ(clipList.OnThumbnailReady(image, param), 1);
  EXPECT_TRUE(clips.GetAt(0)->largeThumbnail.IsValid());
  EXPECT_EQ(JournalCount(server.Journal(), "EVENTTHUMB"), 1);
}

TEST(BrowserTaviskIconListTest, TypedInitialsFindTheNextNameAndMissingStillsAreCrossedOut) {
  CTaviskList records;
  for (const char* name : {"0001", "0020", "", "alpha", "0012"}) records.Append(TaviskEntry(name));
  records.GetAt(1)->state = 2;
  CBrowserTaviskIconList list;
  list.SetRecordList(&records);
  struct Case {
    char typed;
    int found;
  };
  // From no current record on, wrapping at the end; names without text are skipped.
  for (const Case& c : {Case{'0', 0}, Case{'0', 1}, Case{'0', 4}, Case{'0', 0}, Case{'A', 3}, Case{'z', -1}}) {
    // The current record carries over from case to case: '0' finds 0, then 1, then 4 past the
    // nameless record and "alpha", then 0 again. 'A' matches "alpha", so case is ignored, and 'z'
    // gives -1.
    EXPECT_EQ(list.SelectByInitial(c.typed), c.found) << c.typed;
    if (c.found >= 0) EXPECT_EQ(list.CurrentIndex(), c.found);
  }
  EXPECT_EQ(list.CurrentIndex(), 3) << "no match keeps the current record";
  EXPECT_TRUE(list.IsItemAvailable(0));
  EXPECT_FALSE(list.IsItemAvailable(1));
}

TEST(TaviskThumbnailCacheTest, NamesNumbersAndTheOldestEntryReused) {
  struct Case {
    const char* name;
    int number;
  };
  // Only a name made of digits throughout has a number; 0 stands for none, so "12ab" is not read
  // as 12.
  for (const Case& c : {Case{"0012", 12}, Case{"12ab", 0}, Case{"", 0}, Case{"00000007", 7}})
    EXPECT_EQ(TaviskStillNumber(c.name), c.number) << c.name;

  CTaviskThumbnailCache cache;
  TaviskRecord record;
  // The loop puts in two more than kMaxEntries. The cache lets an entry go only once it holds more
  // than kMaxEntries, so it settles at kMaxEntries + 1 and just "0" has been dropped.
  for (size_t i = 0; i < CTaviskThumbnailCache::kMaxEntries + 2; ++i) {
    record.texts[1] = std::to_string(i);
    ASSERT_TRUE(record.largeThumbnail.Create(2, 2));
    cache.CacheItemBitmap(record);
    EXPECT_FALSE(record.largeThumbnail.IsValid()) << "the bitmap moved";
  }
  EXPECT_EQ(cache.Size(), CTaviskThumbnailCache::kMaxEntries + 1);
  record.texts[1] = "0";
  EXPECT_FALSE(cache.TakeCachedBitmap(record)) << "the oldest went first";
  // "513" must be one of the names put in above, which run up to kMaxEntries + 1; a limit below
  // 512 would break this check.
  record.texts[1] = "513";
  EXPECT_TRUE(cache.TakeCachedBitmap(record));
  EXPECT_TRUE(record.largeThumbnail.IsValid());
  EXPECT_EQ(cache.Size(), CTaviskThumbnailCache::kMaxEntries);
  // The bitmap goes back in and the count rises by one; the second call has an empty bitmap and
  // adds nothing.
  cache.CacheItemBitmap(record);
  record.largeThumbnail = CDib();
  cache.CacheItemBitmap(record);  // nothing to cache
  EXPECT_EQ(cache.Size(), CTaviskThumbnailCache::kMaxEntries + 1);
}

}  // namespace
}  // namespace kesto
