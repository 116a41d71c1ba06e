// The message status bar over a document's channel manager: rows per channel, cell updates by code,
// and updates for channels without a row.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "document/MsgStatusDlgBar.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

// Counts the notifications, which tells an update that changed a row from one that was ignored.
class CountingHost : public IMsgStatusHost {
public:
  void RowsChanged() override { ++changes; }
  int changes = 0;
};

class MsgStatusDlgBarTest : public ::testing::Test {
protected:
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>();
  }
  std::unique_ptr<CTimelineDoc> doc;
  CountingHost host;
};

TEST_F(MsgStatusDlgBarTest, WithoutAManagerTheBarIsEmpty) {
  // No manager is a valid state: initialising, refreshing and a late status update must all cope
  // with it and leave the rows empty.
  CMsgStatusDlgBar bar(&host);
  EXPECT_TRUE(bar.OnInitDialog());
  EXPECT_TRUE(bar.Rows().empty());
  bar.Refresh(nullptr);
  EXPECT_TRUE(bar.Rows().empty());
  EXPECT_FALSE(bar.OnChannelStatus(0, CMsgStatusDlgBar::CodeOutput));
  EXPECT_EQ(CMsgStatusDlgBar::Headings(), (std::vector<std::string>{"FB", "Preview", "Output"}));
}

TEST_F(MsgStatusDlgBarTest, ChannelZeroAloneGivesOneRowWithNoOutput) {
  CFrameBufferMgr* manager = doc->GetChannelManager();
  ASSERT_NE(manager, nullptr);
  // The single row expected below rests on channel 0 being the highest one in a new document.
  ASSERT_EQ(manager->GetHighestChannelNumber(), 0);
  CMsgStatusDlgBar bar(&host, manager);
  bar.OnInitDialog();
  ASSERT_EQ(bar.Rows().size(), 1u);
  EXPECT_EQ(bar.Rows()[0].label, "FB0");
  // The output column starts with a placeholder, although the preview column already names the
  // channel's current message.
  EXPECT_EQ(bar.Rows()[0].output, "<None>");
  EXPECT_EQ(bar.Rows()[0].preview, manager->GetChannel(0)->GetCurrentMessageName());
}

TEST_F(MsgStatusDlgBarTest, UpdatesWriteTheirColumnOnlyForChannelsWithARow) {
  CFrameBufferMgr* manager = doc->GetChannelManager();
  CMsgStatusDlgBar bar(&host, manager);
  bar.Refresh(manager);
  CFrameBufferMgr::ChannelPtr channel = manager->GetChannel(0);
  // Channel 0's row is "FB0"; its label as the channel gives it may differ, so no row matches then.
  const bool hasRow = channel->GetChannelLabel() == "FB0";
  // Counted from here, so a notification caused by Refresh isn't included.
  const int before = host.changes;
  struct Case { int32_t code; const char* column; std::string text; };
  // The cleared code writes a fixed text to the output column; the other two write the channel's
  // current message name, each to its own column.
  const Case cases[] = {
      {CMsgStatusDlgBar::CodeCleared, "output", "<Cleared>"},
      {CMsgStatusDlgBar::CodeOutput, "output", channel->GetCurrentMessageName()},
      {CMsgStatusDlgBar::CodePreview, "preview", channel->GetCurrentMessageName()},
  };
  for (const Case& c : cases) {
    // A copy and not a reference, since it has to keep the values from before the update for the
    // comparison below.
    const MsgStatusRow row = bar.Rows()[0];
    EXPECT_EQ(bar.UpdateChannel(channel.get(), c.code), hasRow) << c.code;
    if (!hasRow) {
      EXPECT_EQ(bar.Rows()[0].output, row.output);
      EXPECT_EQ(bar.Rows()[0].preview, row.preview);
      continue;
    }
    EXPECT_EQ(std::string(c.column) == "output" ? bar.Rows()[0].output : bar.Rows()[0].preview, c.text);
  }
  // Three updates give three notifications when the row exists; without a row the host must hear
  // nothing.
  EXPECT_EQ(host.changes - before, hasRow ? 3 : 0);
  EXPECT_FALSE(bar.UpdateChannel(nullptr, 0));
  EXPECT_FALSE(bar.OnChannelStatus(7, CMsgStatusDlgBar::CodeOutput));  // no such channel
}

TEST_F(MsgStatusDlgBarTest, PostsReachTheInstalledPosterFromAnyThread) {
  std::vector<std::pair<int32_t, int32_t>> posted;
  // The poster can be called from the worker thread as well as from this one, so the list needs a
  // lock.
  std::mutex lock;
  SetMessageStatusPoster([&](int32_t channel, int32_t code) {
    std::lock_guard guard(lock);
    posted.emplace_back(channel, code);
  });
  std::thread worker([] { PostChannelStatusToBar(2, 1); });
  // Joining before the second post fixes the order of the two entries expected at the end.
  worker.join();
  PostChannelStatusToBar(1, 2);
  // The installed poster outlives this function but captures its locals by reference, so it has to
  // be removed before the test returns.
  SetMessageStatusPoster(nullptr);
  PostChannelStatusToBar(3, 0);  // no bar: nothing
  EXPECT_EQ(posted, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {1, 2}}));
}

}  // namespace
}  // namespace kesto
