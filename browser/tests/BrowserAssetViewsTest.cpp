// The message and picture kinds of the browser's lists: their record menus and greying, their report
// columns and order, and their commands (a message opened in the main window through the hub, the
// message's thumbnail taken again, "Update" of a picture doing nothing).
#include <gtest/gtest.h>

#include <fstream>

#include "browser/BrowserAssetViews.h"
#include "browser/BrowserDoc.h"
#include "browser/BrowserIconTextList.h"
#include "browser/BrowserTextView.h"
#include "browser/tests/BrowserTestScratch.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/MainFrameMessages.h"

namespace kesto {
namespace {

// Separators become "-", so one vector comparison checks the order of a menu together with its
// texts.
std::vector<std::string> Texts(const CBrowserPopupMenu& menu) {
  std::vector<std::string> texts;
  for (const auto& item : menu.items) texts.push_back(item.separator ? "-" : item.text);
  return texts;
}

// The greyed places among the first `commands` items (the record lines are always disabled).
std::vector<size_t> Greyed(const CBrowserPopupMenu& menu, size_t commands) {
  std::vector<size_t> positions;
  // The second bound keeps a menu that came out too short from being read past its end.
  for (size_t i = 0; i < commands && i < menu.items.size(); ++i)
    if (!menu.items[i].enabled) positions.push_back(i);
  return positions;
}

// The values are chosen to show trimming: the comment is cut after 20 characters to "A comment
// longer tha", and " rain." loses its space and full stop.
MessageRecord SampleMessage() {
  MessageRecord r;
  r.title = "Weather";
  r.author = "ann";
  r.pathAndFile = "/news/0012.KST";
  r.comments = "A comment longer than twenty characters";
  r.keywords = " rain.";
  r.messageNumber = 12;
  return r;
}

TEST(AssetMenus, LinesAndGreyingPerKindAndView) {
  const MessageRecord message = SampleMessage();
  BitmapRecord picture;
  // Assigns just the AssetFileRecord part that both kinds share, so the picture menu must show the
  // same record lines as the message menu.
  static_cast<AssetFileRecord&>(picture) = message;
  const std::vector<std::string> rowLines = {"-", "Author: ann", "File: /news/0012.KST", "Comments: A comment longer tha",
                                             "Keywords: rain"};
  // The icon list leaves out the Author and File lines that a report row's menu carries.
  const std::vector<std::string> gridLines = {"-", "Comments: A comment longer tha", "Keywords: rain"};
  // With several records selected, the items that work on a single one are greyed: Edit at 0,
  // Update at 2 and, for messages, Update Thumbnail at 3. Delete at 1 stays enabled.
  struct Case {
    bool message;
    FontMenuSite site;
    int selected;
    std::vector<std::string> commands;
    const std::vector<std::string>* lines;
    std::vector<size_t> greyed;  // the command items greyed
  } cases[] = {
      {true, FontMenuSite::IconList, 1, {"&Edit...", "&Delete", "Update", "Update Thumbnail"}, &gridLines, {}},
      {true, FontMenuSite::IconList, 2, {"&Edit...", "&Delete", "Update", "Update Thumbnail"}, &gridLines, {0, 2, 3}},
      {true, FontMenuSite::Report, 3, {"&Edit...", "&Delete", "Update", "Update Thumbnail"}, &rowLines, {0, 2, 3}},
      {false, FontMenuSite::IconList, 2, {"&Edit...", "&Delete", "Update"}, &gridLines, {0, 2}},
      {false, FontMenuSite::Report, 1, {"&Edit...", "&Delete", "Update"}, &rowLines, {}},
      {false, FontMenuSite::Report, 2, {"&Edit...", "&Delete", "Update"}, &rowLines, {0, 2}},
  };
  for (const Case& c : cases) {
    CBrowserPopupMenu menu;
    if (c.message)
      BuildMessageMenu(&message, c.selected, c.site, menu);
    else
      BuildPictureMenu(&picture, c.selected, c.site, menu);
    std::vector<std::string> expected = c.commands;
    expected.insert(expected.end(), c.lines->begin(), c.lines->end());
    const std::string label = (c.message ? "message " : "picture ") + std::to_string(int(c.site)) + " " + std::to_string(c.selected);
    EXPECT_EQ(Texts(menu), expected) << label;
    EXPECT_EQ(Greyed(menu, c.commands.size()), c.greyed) << label;
  }
}

TEST(AssetReport, ColumnsAndOrder) {
  EXPECT_EQ(AssetColumnNames(),
            (std::vector<std::string>{"Title", "File", "Subject", "Comments", "Keywords", "Modified", "Author"}));
  MessageRecord a = SampleMessage(), b = SampleMessage();
  // Day 400 after the epoch, with b one day later. Both records keep the same path, which is why
  // the File column has to compare as equal.
  a.lastModified = 86400 * 400;
  b.lastModified = a.lastModified + 86400;
  b.title = "weather b";
  b.author = "Bob";
  EXPECT_EQ(AssetCellText(a, 1), "/news/0012.KST");
  EXPECT_EQ(AssetCellText(a, 4), "rain");
  EXPECT_EQ(AssetCellText(a, 5).size(), 10u) << AssetCellText(a, 5);
  EXPECT_EQ(AssetCellText(a, 6), "ann");
  struct Case {
    int column;
    int ab, ba;
  } cases[] = {
      {kAssetModifiedColumn, -1, 1},  // the earlier first
      {0, -1, 1},                    // "Weather" before "weather b"
      {6, -1, 1},                    // "ann" before "Bob" without regard to case
      {1, 0, 0},
  };
  for (const Case& c : cases) {
    // Results are reduced to -1, 0 or 1 because just the sign matters. Comparing in both
    // directions checks that swapping the rows swaps the sign, which a sort relies on.
    EXPECT_EQ(CompareAssetRows(a, b, c.column) < 0 ? -1 : CompareAssetRows(a, b, c.column) > 0 ? 1 : 0, c.ab) << c.column;
    EXPECT_EQ(CompareAssetRows(b, a, c.column) < 0 ? -1 : CompareAssetRows(b, a, c.column) > 0 ? 1 : 0, c.ba) << c.column;
  }
  // The report sorts by the date both ways.
  CMessageList list;
  list.SetWatchSwitch(false);
  // The later record b goes in first, so b has index 0 and a has index 1; neither sort direction
  // can be confused with the other.
  list.Add(std::make_unique<MessageRecord>(b));
  list.Add(std::make_unique<MessageRecord>(a));
  CBrowserMessageTextView report;
  report.SetRecordList(&list);
  // The sort state travels in the high word and the column in the low word. State 2 puts the
  // earlier date on top, index 1, and state 1 the later one, index 0.
  for (const auto& [state, first] : {std::pair{2u, 1}, std::pair{1u, 0}}) {
    report.Sort((state << 16) | uint32_t(kAssetModifiedColumn));
    EXPECT_EQ(report.RecordAt(0), first) << state;
  }
  const auto lines = AssetInfoLines(a);
  EXPECT_EQ(lines[0], "Author: ann");
  EXPECT_EQ(lines[3], "File: /news/0012.KST");
  // rfind with position 0 can match just at the start, so this tests the prefix without fixing the
  // date behind it.
  EXPECT_EQ(lines[5].rfind("Last Modified: ", 0), 0u);
}

using AssetViewsTest = testing::BrowserDocScratchTest;

TEST_F(AssetViewsTest, LoadFromDatabaseOpensTheMessageInTheMainWindow) {
  MessageRecord record = SampleMessage();
  m_doc->AddMessageRecord(&record, false, true);
  ASSERT_EQ(m_doc->messages.GetSize(), 1);

  QueueMessageHub hub;
  const ReceiverId mainFrame = hub.AddReceiver("Main");
  std::vector<std::pair<WPARAM, std::string>> read;
  // Take moves the path block out of the message, so the handler owns it from then on. A message
  // sent without a block gives null, logged here as "(none)".
  hub.SetHandler(mainFrame, kMsgOpenMessage, [&](Message& m) {
    std::unique_ptr<ReadMessagePath> block = m.block.Take<ReadMessagePath>();
    read.emplace_back(m.wParam, block ? block->path : std::string("(none)"));
    return LRESULT(1);
  });
  AssetCommandHost host;
  // Connects the command to the hub: RunMessageCommand calls the host, which sends the number as
  // wParam and the path as a block to the main window's handler.
  host.openMessage = [&](int32_t number, const std::string& path) { return SendOpenMessage(hub, mainFrame, number, path); };
  ASSERT_TRUE(RunMessageCommand(*m_doc, kCmdLoadFromDatabase, m_doc->messages.GetAt(0), {}, host));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].first, WPARAM(12));
  EXPECT_EQ(read[0].second, "/news/0012.KST");
  EXPECT_EQ(hub.Send(mainFrame, kMsgOpenMessage, 1, 0), LRESULT(1)) << "the main window answers without a path too";
}

TEST_F(AssetViewsTest, UpdateStoresTheSceneUpdateThumbnailOnlyTheThumbnail) {
  MessageRecord record = SampleMessage();
  // Four pixels of 32 bits need exactly these 16 bytes. The record must start with a valid
  // thumbnail, or its removal could not be observed.
  record.largeThumbnail.CreateDibFromPixels(2, 2, std::vector<uint8_t>(16, 0x80).data(), 32, nullptr, CDib::pfRgb);
  m_doc->AddMessageRecord(&record, false, true);
  std::vector<std::pair<bool, bool>> stored;  // (saveScene, thumbnail still there)
  AssetCommandHost host;
  // Looks at the thumbnail at the moment of the call, showing that it has been dropped before the
  // host is asked to store the message.
  host.storeMessage = [&](MessageRecord& r, bool saveScene) { stored.emplace_back(saveScene, r.largeThumbnail.IsValid()); };
  RunMessageCommand(*m_doc, kCmdUpdateThumbnail, m_doc->messages.GetAt(0), {}, host);
  RunMessageCommand(*m_doc, kCmdUpdateRecord, m_doc->messages.GetAt(0), {}, host);
  // The first flag tells the two commands apart: Update Thumbnail asks for no scene save, Update
  // does.
  EXPECT_EQ(stored, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}}));

  // "Update" of a picture does nothing; Load from database puts it on the canvas.
  BitmapRecord picture;
  picture.title = "Logo";
  picture.pathAndFile = "/pictures/logo.png";
  m_doc->AddBitmapRecord(&picture, false, true);
  std::vector<std::string> imported;
  host.importPicture = [&](const BitmapRecord& r) { imported.push_back(r.title); };
  BitmapRecord* shown = m_doc->pictures.GetAt(0);
  const int64_t before = shown->lastModified;
  // The command counts as handled, hence true, although the record's time stays as it was.
  EXPECT_TRUE(RunPictureCommand(*m_doc, kCmdUpdateRecord, shown, {}, host));
  EXPECT_EQ(m_doc->pictures.GetAt(0)->lastModified, before);
  EXPECT_TRUE(RunPictureCommand(*m_doc, kCmdLoadFromDatabase, shown, {}, host));
  EXPECT_EQ(imported, std::vector<std::string>{"Logo"});
  // False means that pictures do not know this command, in contrast to Update, which is accepted
  // without effect.
  EXPECT_FALSE(RunPictureCommand(*m_doc, kCmdUpdateThumbnail, shown, {}, host));
}

}  // namespace
}  // namespace kesto
