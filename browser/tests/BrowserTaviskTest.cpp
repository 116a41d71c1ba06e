// The browser's Tavisk stills and clips against the emulated Tavisk server on loopback (each test its own
// port): the query with and without criteria, its failure shown with the server's words, and a browser
// window that offers the Tavisk kinds as the engine's settings switch them on and fills their grids.
#include "browser/TaviskQuery.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <array>
#include <functional>

#include "assets_db/DataSources.h"
#include "assets_db/tests/ScratchDatabase.h"
#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "browser/ui/IconGridWidget.h"
#include "outside/tavisk/TaviskServer.h"
#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const CTaviskList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetSize(); ++i) names.push_back(list.GetAt(i)->texts[1]);
  return names;
}

class BrowserTaviskTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    CTaviskFile settings(CTaviskFile::kStillPort);
    settings.Hostname(host);
    settings.SetFormatLength(4);
    settings.EnableBrowser(true);
    CTaviskDDR::SetHostname(host);
    CTaviskDDR clips;
    clips.SetFormatLength(4);
    CTaviskFile::EnableDDR(true);
    std::array<std::string, TaviskServerEmulator::kInfoTexts> news, weather;
    news[15] = "Evening news open";
    weather[15] = "Weather map";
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
  EXPECT_EQ(Names(list), (std::vector<std::string>{"0001"}));
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(BrowserTaviskTest, AFailedQueryShowsTheServersWordsAndLeavesTheListEmpty) {
  CBrowserSearchCriteria none;
  CTaviskList list;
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
    EXPECT_FALSE(frame->CommandEnabled(kCmdShowTaviskStills));
    EXPECT_FALSE(frame->CommandEnabled(kCmdShowTaviskClips));
    window->close();
    QApplication::processEvents();
  }
  Registry::SetFolder({});
  ::unsetenv("ODBCSYSINI");
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace kesto
