// The frame memory source: slots move between pool and queue, frame changes and late frames are
// reported.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ChannelFakes.h"
#include "playout/ChannelHooks.h"
#include "playout/MemorySrc.h"

namespace kesto::channel_testing {
namespace {

// A function-local static, so the capture-free writer lambda below can reach the text without
// being handed a pointer to it.
std::string& DebugText() {
  static std::string text;
  return text;
}

// Collects what the channel code writes to the debug output for as long as the object lives. The
// text and the writer are global, so the constructor first drops what an earlier test left, and
// the destructor takes the writer out again.
struct DebugCapture {
  DebugCapture() {
    DebugText().clear();
    ChannelServices::SetDebugWriter([](const char* text) { DebugText() += text; });
  }
  ~DebugCapture() { ChannelServices::SetDebugWriter(nullptr); }
};

// Follows one slot through its whole round: free pool, producer, queue, consumer, pool. The count
// covers pool and queue together, so it falls from 3 to 2 while somebody holds a slot and is 3
// again once the slot is handed back.
TEST(MemorySrc, SlotsMoveBetweenPoolAndQueue) {
  CMemorySrc source(1, nullptr, 3);
  EXPECT_EQ(source.GetWidth(), 720);
  EXPECT_EQ(source.GetHeight(), 576);
  EXPECT_EQ(source.GetFrameCount(), 3);
  std::unique_ptr<CCaptureFrameItem> slot = source.GetFreeFrame();
  ASSERT_NE(slot, nullptr);
  // Standard 1 is 720 x 576, and a slot has room for four lines more than the picture: 720 * 580 =
  // 417600.
  EXPECT_EQ(slot->size, 720 * (576 + 4));
  EXPECT_EQ(source.GetFrameCount(), 2);  // held by the producer
  slot->frame = 12;
  source.QueueFrame(std::move(slot));
  EXPECT_EQ(source.GetFrameCount(), 3);
  source.SetReport(false);
  std::unique_ptr<CCaptureFrameItem> taken = source.TakeFrame(false);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->frame, 12);
  EXPECT_EQ(source.GetLastFrame(), 12);
  source.ReturnFrame(std::move(taken));
  // A returned slot goes to the pool, not back into the queue, so there is nothing to take
  // although all three slots are present.
  EXPECT_EQ(source.TakeFrame(false), nullptr);
  EXPECT_EQ(source.GetFrameCount(), 3);
}

TEST(MemorySrc, FrameCountGrowsFromTheQueueAndShrinksThePool) {
  CMemorySrc source(0, nullptr, 1);
  std::unique_ptr<CCaptureFrameItem> slot = source.GetFreeFrame();
  source.QueueFrame(std::move(slot));
  // The only slot is in the queue at this point, so growing from 1 to 2 has to deal with a queued
  // frame as well as an empty pool.
  ASSERT_TRUE(source.SetFrameCount(2));
  EXPECT_EQ(source.GetFrameCount(), 2);
  EXPECT_EQ(source.TakeFrame(false), nullptr);  // the queued frame went back to the pool
  ASSERT_TRUE(source.SetFrameCount(0));
  EXPECT_EQ(source.GetFrameCount(), 0);
  // A negative count is accepted like zero, not refused.
  EXPECT_TRUE(source.SetFrameCount(-3));
}

// At the change of standard the three slots are in three places: one held, one queued, one in the
// pool. The count of 2 afterwards leaves out the held one, which still has the old size and is
// remade only when it is returned.
TEST(MemorySrc, ANewStandardRemakesTheSlotsInPlaceAndASlotHeldMeanwhileComesBackInTheNewSize) {
  CMemorySrc source(0, nullptr, 3);
  std::unique_ptr<CCaptureFrameItem> held = source.GetFreeFrame();  // with the consumer
  source.QueueFrame(source.GetFreeFrame());                          // waiting to be taken
  ASSERT_TRUE(source.SetVideoStandard(2));
  EXPECT_EQ(source.GetWidth(), 1920);
  EXPECT_EQ(source.GetHeight(), 1080);
  EXPECT_EQ(source.TakeFrame(false), nullptr) << "a frame of the old size is still queued";
  EXPECT_EQ(source.GetFrameCount(), 2);
  std::unique_ptr<CCaptureFrameItem> slot = source.GetFreeFrame();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->size, 1920 * (1080 + 4));
  source.ReturnFrame(std::move(slot));
  source.ReturnFrame(std::move(held));
  EXPECT_EQ(source.GetFrameCount(), 3);
  // Each slot taken here is destroyed at the end of its pass instead of being returned, so three
  // passes see three different slots, the formerly held one among them.
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<CCaptureFrameItem> each = source.GetFreeFrame();
    ASSERT_NE(each, nullptr);
    EXPECT_EQ(each->size, 1920 * (1080 + 4));
    EXPECT_EQ(each->pixels.size(), size_t(1920) * (1080 + 4));
  }
  EXPECT_FALSE(source.SetVideoStandard(9));
}

// Standard 7 is not accepted, so the four slots asked for are not made: without a frame size only
// a count of 0 can succeed.
TEST(MemorySrc, WithoutStandardOnlyZeroSlotsAreAllowed) {
  CMemorySrc source(7, nullptr, 4);
  EXPECT_EQ(source.GetFrameCount(), 0);
  EXPECT_FALSE(source.SetFrameCount(1));
  EXPECT_TRUE(source.SetFrameCount(0));
}

TEST(MemorySrc, LateFrameWithoutMainFrameGoesToTheDebugOutput) {
  // Declared first and so destroyed last: the writer stays in place until the source and the
  // channel are gone.
  DebugCapture capture;
  FakeManager manager;
  CFrameBuffer channel(&manager);
  CMemorySrc source(0, &channel, 1);
  EXPECT_EQ(source.TakeFrame(true), nullptr);
  EXPECT_EQ(DebugText(), "FRAMEBUFFER 1 FellBehind at -1\n");
  // An empty queue counts as late only when the caller passes true; with false the text stays as
  // it was.
  EXPECT_EQ(source.TakeFrame(false), nullptr);
  EXPECT_EQ(DebugText(), "FRAMEBUFFER 1 FellBehind at -1\n");
}

TEST(MemorySrc, LateFrameWithMainFrameIsAStreamErrorAtTheFrameThatWasDue) {
  // Before any frame it is the transfer's error (-1); after frame 0 (whose report would clear it) and
  // after frame 7 it names the frame that did not come.
  const struct {
    // The number of the frame taken before the late one, or -1 to take none.
    int32_t shown;
    int32_t reported;
  } cases[] = {{-1, -1}, {0, 1}, {7, 8}};
  for (const auto& c : cases) {
    FakeMainFrame frame;
    FakeManager manager;
    manager.frame = &frame;
    CFrameBuffer channel(&manager);
    CMemorySrc source(0, &channel, 1);
    // Taking a frame that is there sets the last frame number and adds no error, so the single
    // error expected below comes from the empty take.
    if (c.shown >= 0) {
      std::unique_ptr<CCaptureFrameItem> slot = source.GetFreeFrame();
      ASSERT_NE(slot, nullptr);
      slot->frame = c.shown;
      source.QueueFrame(std::move(slot));
      source.ReturnFrame(source.TakeFrame(true));
    }
    EXPECT_EQ(source.TakeFrame(true), nullptr);
    ASSERT_EQ(frame.streamErrors.size(), 1u) << "after frame " << c.shown;
    EXPECT_EQ(frame.streamErrors[0], std::make_pair(c.reported, 1)) << "after frame " << c.shown;
  }
}

// Two frames with the same number are taken one after the other. The first changes the last frame
// from -1 to 3 and is posted; the second changes nothing. The handler runs only when the test
// pumps the hub, so the posts are complete after PumpMessages.
TEST(MemorySrc, AFrameChangePostsGoToFrame) {
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  SetMessageHub(&hub);
  FakeMainFrame frame;
  frame.receiver = hub.AddReceiver("main frame");
  std::vector<std::pair<WPARAM, LPARAM>> posts;
  hub.SetHandler(frame.receiver, kMsgGoToFrame, [&](Message& m) {
    posts.push_back({m.wParam, m.lParam});
    return LRESULT(0);
  });
  FakeManager manager;
  manager.frame = &frame;
  CFrameBuffer channel(&manager);
  CMemorySrc source(0, &channel, 2);
  for (int32_t number : {3, 3}) {
    std::unique_ptr<CCaptureFrameItem> slot = source.GetFreeFrame();
    slot->frame = number;
    source.QueueFrame(std::move(slot));
  }
  source.ReturnFrame(source.TakeFrame(false));
  source.ReturnFrame(source.TakeFrame(false));
  hub.PumpMessages();
  // The hub is a local object, so the global pointer must be cleared before the test returns.
  SetMessageHub(nullptr);
  // Only the change is posted, with the frame shown before it.
  EXPECT_EQ(posts, (std::vector<std::pair<WPARAM, LPARAM>>{{WPARAM(-1), 1}}));
  EXPECT_EQ(source.GetLastFrame(), 3);
}

}  // namespace
}  // namespace kesto::channel_testing
