// The DVI output channel with a clock of the test's own: pacing, starts and ends of the output loop,
// aborts, the window's letterbox and stretch, and a frame in a real X window.

#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>
#include <vector>

#include "boards/BoardChannels.h"
#include "boards/dvi/FrameBufferDVI.h"
#include "boards/dvi/XcbOutputPresenter.h"
#include "boards/tests/ZirnFixture.h"
#include "platform/testing/WaitUntil.h"
#include "platform/testing/XServer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto::testing {
namespace {

// A clock that only moves when slept on; each sleep lets the producer put one more frame in.
class FakeClock : public IOutputClock {
public:
  // The output thread moves the time while the test thread reads the list of sleeps, so the state
  // is guarded by the mutex.
  uint64_t NowMs() override {
    std::lock_guard guard(lock);
    return now;
  }
  void SleepMs(uint32_t milliseconds) override {
    std::function<void()> tick;
    {
      std::lock_guard guard(lock);
      now += milliseconds;
      sleeps.push_back(milliseconds);
      // The callback is copied under the lock and called after it is released. The mutex is not
      // recursive, so a callback that asked this clock for the time would otherwise block for
      // good.
      tick = onSleep;
    }
    if (tick) tick();
  }
  std::mutex lock;
  uint64_t now = 5000;
  std::vector<uint32_t> sleeps;
  std::function<void()> onSleep;
};

// Fixes the frame rate, so that the pacing can be tested at rates independent of the video
// standard.
class TestDVI : public CFrameBufferDVI {
public:
  explicit TestDVI(float rate, int32_t standard = 1) : CFrameBufferDVI(nullptr, standard), m_rate(rate) {}
  // The output loop calls the override: it ends before this part of the channel goes.
  ~TestDVI() override { StopOutputThread(); }
  float GetFrameRate() const override { return m_rate; }

private:
  float m_rate;
};

// A plain function, because the channel class is given its address and calls it whenever it needs
// a presenter.
std::unique_ptr<IOutputPresenter> MemoryPresenter() { return std::make_unique<CMemoryOutputPresenter>(); }

class DviTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Window placements are saved in the configuration folder. A scratch folder for each test
    // keeps one test's saved placement out of the next and leaves the user's own settings alone.
    config = MakeScratch("kesto-dvi-config");
    setenv("KESTO_CONFIG_DIR", config.c_str(), 1);
    CFrameBufferDVI::SetPresenterMaker(&MemoryPresenter);
  }
  void TearDown() override {
    // The presenter maker is set on the class and not on a channel, so it would stay in force for
    // later tests if it were not taken back.
    CFrameBufferDVI::SetPresenterMaker(nullptr);
    unsetenv("KESTO_CONFIG_DIR");
    // With the error code, a folder that cannot be removed is passed over. The other form of
    // remove_all would throw out of TearDown.
    std::error_code error;
    fs::remove_all(config, error);
  }

  // Queues a frame of one colour; false when the queue is full.
  static bool QueueFrame(CFrameBufferDVI& channel, uint32_t colour, int32_t number) {
    // The slot is taken out of the queue's free frames and owned here while it is filled, then
    // moved back in as a queued frame. Nothing is lost on the way, and the pool keeps its size.
    std::unique_ptr<CCaptureFrameItem> slot = channel.GetFrameQueue()->GetFreeFrame();
    if (!slot) return false;
    std::fill(slot->pixels.begin(), slot->pixels.end(), colour);
    slot->frame = number;
    channel.GetFrameQueue()->QueueFrame(std::move(slot));
    return true;
  }

  static CMemoryOutputPresenter& MemoryOf(CFrameBufferDVI& channel) {
    // The cast is to a reference, so it throws std::bad_cast if the channel has some other
    // presenter, instead of giving a null to be used by mistake.
    return dynamic_cast<CMemoryOutputPresenter&>(channel.GetOutputWindow()->Presenter());
  }

  fs::path config;
};

TEST_F(DviTest, FramesArePacedToTheRateWithTheFractionCarried) {
  for (const float rate : {29.97f, 25.0f, 59.94f, 50.0f, 23.976f}) {
    SCOPED_TRACE(rate);
    FakeClock clock;  // outlives the channel, whose output thread sleeps on it
    TestDVI channel(rate);
    ASSERT_TRUE(channel.InitBoard(1, nullptr, false));
    channel.SetClock(&clock);
    int32_t queued = 0;
    while (QueueFrame(channel, 0xFF102030u, queued)) ++queued;
    // The queue was filled above, and each sleep puts one frame in for the one just shown, so the
    // loop does not run dry. The callback is set before the playback starts because it runs on the
    // output thread.
    clock.onSleep = [&] { QueueFrame(channel, 0xFF102030u, queued++); };
    constexpr int32_t kFrames = 600;
    ASSERT_TRUE(channel.StartBoardPlayback(kFrames));
    ASSERT_TRUE(WaitUntil([&] { return channel.GetShownCount() == kFrames; }));
    EXPECT_TRUE(channel.EndBoardPlayback(kFrames, true, true));
    const float period = 1000.0f / rate;
    std::vector<uint32_t> sleeps;
    {
      std::lock_guard guard(clock.lock);
      sleeps = clock.sleeps;
    }
    // The loop sleeps between frames and not after the last one, so 600 frames take 599 sleeps.
    ASSERT_EQ(sleeps.size(), size_t(kFrames - 1));
    // At 29.97 the period is about 33.37 ms, so each sleep must be 33 or 34 ms. At 25 it is
    // exactly 40, and both bounds are 40.
    for (uint32_t sleep : sleeps) EXPECT_TRUE(sleep == uint32_t(std::floor(period)) || sleep == uint32_t(std::ceil(period))) << sleep;
    const double total = std::accumulate(sleeps.begin(), sleeps.end(), 0.0);
    // Whole milliseconds cannot hold the period, so the remainder has to be carried to the next
    // frame. If it were dropped, 29.97 would sleep 33 ms each time and miss the average by 0.37
    // ms, far outside the 0.01 allowed.
    EXPECT_NEAR(total / double(kFrames - 1), period, 0.01);
    EXPECT_NEAR(1000.0 * double(kFrames - 1) / total, rate, 0.01);
    EXPECT_EQ(MemoryOf(channel).PresentCount(), kFrames);
  }
}

TEST_F(DviTest, ZeroFramesEndAtOnceAndStillReleaseTheCaller) {
  FakeClock clock;  // outlives the channel, whose output thread sleeps on it
  TestDVI channel(25.0f);
  ASSERT_TRUE(channel.InitBoard(1, nullptr, false));
  channel.SetClock(&clock);
  // A frame is waiting in the queue, so the count of 0 below comes from the limit and not from a
  // lack of frames.
  QueueFrame(channel, 1, 0);
  EXPECT_TRUE(channel.StartBoardPlayback(0));
  // A caller waits on this event to learn that the playback is over, so it must be set even when
  // nothing was shown. The 20 seconds only bound the wait if the test fails.
  EXPECT_EQ(WaitForSingleObject(channel.GetPlayCompleteEvent(), 20000), WAIT_OBJECT_0);
  EXPECT_EQ(channel.GetShownCount(), 0);
}

TEST_F(DviTest, EndlessPlayRunsUntilTheStopFlag) {
  FakeClock clock;  // outlives the channel, whose output thread sleeps on it
  TestDVI channel(50.0f);
  ASSERT_TRUE(channel.InitBoard(1, nullptr, false));
  channel.SetClock(&clock);
  clock.onSleep = [&] { QueueFrame(channel, 2, 0); };
  QueueFrame(channel, 2, 0);
  ASSERT_TRUE(channel.StartBoardPlayback(-1));
  // The argument -1 is not kept as a count; it becomes the special limit for an endless play.
  EXPECT_EQ(channel.GetFrameLimit(), CFrameBufferDVI::kUnlimitedFrames);
  ASSERT_TRUE(WaitUntil([&] { return channel.GetShownCount() > 200; }));
  channel.SetStopFlag(true);
  EXPECT_EQ(WaitForSingleObject(channel.GetPlayCompleteEvent(), 20000), WAIT_OBJECT_0);
  // The next playback runs the loop once more on the same thread.
  clock.onSleep = nullptr;
  // The queue is filled to the brim beforehand, since the clock's callback is gone and nothing
  // will add frames during the play.
  while (QueueFrame(channel, 3, 0)) {
  }
  // The test does not take back the stop flag it set above, yet this playback must show its
  // frames. The count also begins again, giving 3 and not 3 added to the earlier total.
  ASSERT_TRUE(channel.StartBoardPlayback(3));
  EXPECT_EQ(WaitForSingleObject(channel.GetPlayCompleteEvent(), 20000), WAIT_OBJECT_0);
  EXPECT_EQ(channel.GetShownCount(), 3);
}

TEST_F(DviTest, AnAbortBeforeTheFirstFrameReleasesTheCaller) {
  FakeClock clock;  // outlives the channel, whose output thread sleeps on it
  TestDVI channel(25.0f);
  ASSERT_TRUE(channel.InitBoard(1, nullptr, false));
  channel.SetClock(&clock);
  // The abort is set before the start and the queue is empty. The loop has to notice the abort
  // before it waits for a first frame, or the caller would not be released.
  channel.SetAbort(true);
  EXPECT_TRUE(channel.StartBoardPlayback(5));
  EXPECT_EQ(WaitForSingleObject(channel.GetPlayCompleteEvent(), 20000), WAIT_OBJECT_0);
  EXPECT_EQ(channel.GetShownCount(), 0);
  // A play thread waiting for a free frame gives up on the abort, its marks restored.
  while (QueueFrame(channel, 1, 0)) {
  }
  // The queue is full, so rendering a frame would have to wait for a free one that nobody will
  // give back. The abort is still set and ends that wait with false.
  EXPECT_FALSE(channel.RenderFrameToBoard(0, false, {}));
  EXPECT_FALSE(channel.IsRenderingToBoard());
  EXPECT_EQ(channel.GetFieldMode(), 0);
  EXPECT_FALSE(channel.IsFieldOutput());
}

TEST_F(DviTest, EndingWithWaitAndStopDrainsTheQueue) {
  FakeClock clock;  // outlives the channel, whose output thread sleeps on it
  TestDVI channel(25.0f);
  ASSERT_TRUE(channel.InitBoard(1, nullptr, false));
  channel.SetClock(&clock);
  // The frame number is the lowest byte of the colour, so the picture shown last tells which frame
  // it was.
  for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(QueueFrame(channel, 0xFF000000u | uint32_t(i), i));
  ASSERT_TRUE(channel.StartBoardPlayback(-1));
  // The play was started without an end. This call sets the end to 5 frames and returns once they
  // have been shown, after which the limit is back at 0 and the queue is empty.
  EXPECT_TRUE(channel.EndBoardPlayback(5, true, true));
  EXPECT_EQ(channel.GetShownCount(), 5);
  EXPECT_EQ(channel.GetFrameLimit(), 0);
  EXPECT_EQ(channel.GetFrameQueue()->TakeFrame(false), nullptr);
  // The last frame shown is the last one queued (BGRA 04 00 00 FF).
  const OutputImage picture = MemoryOf(channel).LastPicture();
  EXPECT_EQ(picture.PixelAt(200, 300), 0xFF000004u);
}

TEST_F(DviTest, TheWindowLetterboxesWithAnOwnerAndStretchesWithout) {
  struct Case {
    SIZE client;
    int32_t width, height;
    bool letterbox;
    RECT expected;
  };
  // In the first case the width decides: 400 x 1080 / 1920 gives 225 rows, the spare 375 are
  // halved to 187, and the picture spans 187 to 412. In the second the height decides: 300 x 1920
  // / 1080 gives 533 columns, starting at 133. A client of the same shape is filled, and without
  // letterbox the shape is ignored.
  const Case cases[] = {
      {{400, 600}, 1920, 1080, true, {0, 187, 400, 412}},
      {{800, 300}, 1920, 1080, true, {133, 0, 666, 300}},
      {{720, 576}, 720, 576, true, {0, 0, 720, 576}},
      {{400, 600}, 1920, 1080, false, {0, 0, 400, 600}},
  };
  for (const Case& c : cases) {
    const RECT r = CVirtualOutputWnd::TargetRect(c.client, c.width, c.height, c.letterbox);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
  // The first row of a frame is its bottom; a resize draws the kept frame again.
  auto presenter = std::make_unique<CMemoryOutputPresenter>();
  // The window takes the presenter over, so this plain pointer is kept to look inside it. It is
  // good for as long as the window lives.
  CMemoryOutputPresenter* memory = presenter.get();
  CVirtualOutputWnd window(3, std::move(presenter));
  ASSERT_TRUE(window.Create(RECT{0, 0, 40, 40}));
  EXPECT_EQ(memory->Caption(), "Frame Buffer 3");
  const uint32_t bottom = 0xFF0000FFu, top = 0xFFFF0000u;
  std::vector<uint32_t> frame = {bottom, bottom, top, top};  // 2 x 2, bottom row first
  {
    std::vector<uint32_t> copy = frame;
    window.ShowFrame(reinterpret_cast<const uint8_t*>(copy.data()), 2, 2);
    std::fill(copy.begin(), copy.end(), 0u);  // the window keeps its own copy
  }
  // The 2 x 2 frame fills the 40 x 40 window, so each frame row covers 20 window rows. Row 5 must
  // show the second frame row in memory and row 35 the first.
  EXPECT_EQ(memory->LastPicture().PixelAt(20, 5), top);
  EXPECT_EQ(memory->LastPicture().PixelAt(20, 35), bottom);
  // At 80 x 20 the square frame shrinks to 20 x 20 and stands at x 30 to 49. So x 5 falls on the
  // bar and x 40 on the picture, drawn again without a new ShowFrame.
  memory->Resize(80, 20);
  const OutputImage wide = memory->LastPicture();
  EXPECT_EQ(wide.width, 80);
  EXPECT_EQ(wide.PixelAt(5, 10), 0u);   // letterbox bar
  EXPECT_EQ(wide.PixelAt(40, 5), top);  // the frame in the middle
  CVirtualOutputWnd clone(-1, std::make_unique<CMemoryOutputPresenter>());
  EXPECT_EQ(clone.GetCaption(), "Preview Clone Window");
}

TEST_F(DviTest, ClosingTheWindowSavesItsPlacementAndAnOffScreenOneComesBack) {
  auto presenter = std::make_unique<CMemoryOutputPresenter>();
  CMemoryOutputPresenter* memory = presenter.get();
  CVirtualOutputWnd window(-1, std::move(presenter));
  int32_t show = 0;
  // Nothing has been saved in the fresh folder, so this is the default placement.
  RECT r = CVirtualOutputWnd::LoadPlacement(RECT{0, 0, 1920, 1080}, &show);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.bottom, 240);
  EXPECT_EQ(show, 1);
  ASSERT_TRUE(window.Create(RECT{300, 200, 700, 500}));
  window.Show();
  // Closing is what writes the placement, so the second load has to come after it.
  memory->Close();
  r = CVirtualOutputWnd::LoadPlacement(RECT{0, 0, 1920, 1080}, &show);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.right, 700);
  EXPECT_EQ(r.bottom, 500);
  EXPECT_EQ(show, 1);
  // On a 200 x 150 screen the saved left edge of 300 would be out of sight. The window is brought
  // to 100, 100 and keeps its size of 400 x 300, hence 500 and 400. The show state may be left out
  // by passing null.
  r = CVirtualOutputWnd::LoadPlacement(RECT{0, 0, 200, 150}, nullptr);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(r.bottom, 400);
}

TEST_F(DviTest, TheChannelAnswersAsADviBoard) {
  TestDVI channel(25.0f);
  // A DVI channel takes exactly one board. The refused call creates no window and leaves the
  // channel able to start properly on the next line.
  EXPECT_FALSE(channel.InitBoard(2, nullptr, false));
  EXPECT_EQ(channel.GetOutputWindow(), nullptr);
  ASSERT_TRUE(channel.InitBoard(1, nullptr, false));
  EXPECT_EQ(channel.GetBoardKind(), kBoardKindDVI);
  std::string text;
  EXPECT_TRUE(channel.GetBoardVersionText(&text));
  EXPECT_EQ(text, "1.0");
  EXPECT_TRUE(channel.GetBoardId(&text));
  EXPECT_EQ(text, "4095");
  EXPECT_FALSE(channel.GetBoardId(nullptr));
  EXPECT_FALSE(channel.IsInterlaced());
  EXPECT_TRUE(channel.IsHighDefinition());
  for (int32_t option : {2, 3}) EXPECT_TRUE(channel.SetVideoOption(option, 1));
  for (int32_t option : {0, 6, 19, 41}) EXPECT_FALSE(channel.SetVideoOption(option, 1));
  EXPECT_EQ(channel.GetMaxPreloadFrames(), 10);
  EXPECT_EQ(channel.GetMinPreloadFrames(), 10);
  EXPECT_EQ(channel.GetFrameQueue()->GetFrameCount(), 10);
  const RECT placement = channel.GetOutputWindow()->Presenter().Placement();
  EXPECT_EQ(placement.right - placement.left, 400);
  EXPECT_EQ(placement.bottom - placement.top, 600);
  // The channel was built with standard 1. The change has to reach the frame queue too, because
  // its frames are written and shown at the channel's size.
  EXPECT_TRUE(channel.SetVideoStandard(2));
  EXPECT_EQ(channel.GetOutputWidth(), 1920);
  EXPECT_EQ(channel.GetFrameQueue()->GetWidth(), 1920);
  // A refused standard leaves the one in force untouched.
  EXPECT_FALSE(channel.SetVideoStandard(9));
  EXPECT_EQ(channel.GetVideoStandard(), 2);
}

TEST_F(DviTest, TheManagerMakesADviChannelThroughTheBoardFactory) {
  // The factory must exist before the manager is asked for a channel. Being declared first, it is
  // also destroyed last, after the manager.
  BoardChannels channels;
  CFrameBufferMgr manager;
  const int32_t board = 0;
  CFrameBufferMgr::ChannelPtr channel = manager.CreateChannel(kBoardKindDVI, 1, &board, false);
  ASSERT_NE(channel, nullptr);
  auto* dvi = dynamic_cast<CFrameBufferDVI*>(channel.get());
  ASSERT_NE(dvi, nullptr);
  EXPECT_EQ(dvi->GetVideoStandard(), 2);
  ASSERT_NE(dvi->GetOutputWindow(), nullptr);
  EXPECT_TRUE(dvi->GetOutputWindow()->Presenter().IsShown());
  EXPECT_EQ(dvi->GetOutputWindow()->GetCaption(), "Frame Buffer " + std::to_string(dvi->GetNumber()));
  // A second one takes the next number, in its caption as in its events.
  CFrameBufferMgr::ChannelPtr second = manager.CreateChannel(kBoardKindDVI, 1, &board, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetNumber(), dvi->GetNumber() + 1);
  EXPECT_EQ(dynamic_cast<CFrameBufferDVI&>(*second).GetOutputWindow()->GetCaption(),
            "Frame Buffer " + std::to_string(second->GetNumber()));
  manager.RemoveChannel(second.get());
  // A kind for which no channel can be made gives null, so callers have to check the result.
  EXPECT_EQ(manager.CreateChannel(kBoardKindTarq, 1, &board, false), nullptr);
  manager.RemoveChannel(channel.get());
}

TEST_F(DviTest, AFrameShowsInARealWindow) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(xvfb, &error)) << error;
  std::unique_ptr<IOutputPresenter> presenter = MakeXcbOutputPresenter(server.Display().c_str());
  ASSERT_NE(presenter, nullptr);
  // The window id is 0 until Create opens the window. After the move below, the presenter can be
  // reached through the window alone.
  const uint32_t windowId = XcbWindowOf(*presenter);
  EXPECT_EQ(windowId, 0u);  // not open yet
  CVirtualOutputWnd window(1, std::move(presenter));
  ASSERT_TRUE(window.Create(RECT{0, 0, 64, 48}));
  window.Show();
  const uint32_t id = XcbWindowOf(window.Presenter());
  ASSERT_NE(id, 0u);
  // The frame has the 4 to 3 shape of the 64 x 48 window, so it fills it without bars and the
  // centre at 32, 24 shows the colour.
  std::vector<uint32_t> frame(16 * 12, 0xFF3080C0u);  // BGRA C0 80 30
  // The picture is read over a second connection, so the check sees what the server holds and not
  // what the presenter believes it drew.
  xcb_connection_t* reader = xcb_connect(server.Display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(reader));
  // Reads the one pixel in the middle of the window. A missing reply gives 0, which is not the
  // expected colour, so the caller tries again. The reply is allocated by xcb and has to be freed
  // here.
  auto centre = [&]() -> uint32_t {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        reader, xcb_get_image(reader, XCB_IMAGE_FORMAT_Z_PIXMAP, id, 32, 24, 1, 1, ~0u), nullptr);
    if (!image) return 0;
    uint32_t pixel = 0;
    if (xcb_get_image_data_length(image) >= 4) std::memcpy(&pixel, xcb_get_image_data(image), 4);
    std::free(image);
    return pixel & 0xFFFFFFu;
  };
  // The frame is sent again on each try. The server maps the window in its own time, and what is
  // drawn before that is not kept.
  EXPECT_TRUE(WaitUntil([&] {
    window.ShowFrame(reinterpret_cast<const uint8_t*>(frame.data()), 16, 12);
    return centre() == 0x3080C0u;
  }));
  xcb_disconnect(reader);
}


bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(XcbMonitors, WithoutUsableMonitorsTheWholeScreenStandsForOne) {
  const RECT screen{0, 0, 320, 240};
  const RECT left{0, 0, 160, 240};
  struct Case {
    const char* what;
    std::vector<RECT> reported;
    std::vector<RECT> expected;
  };
  // The rectangle from x 10 to x 10 has no width and counts as empty. The screen is used when no
  // usable monitor is left; otherwise the usable ones keep their order.
  const Case cases[] = {
      {"no RandR", {}, {screen}},
      {"only an empty monitor", {RECT{10, 10, 10, 50}}, {screen}},
      {"an empty one is dropped", {RECT{0, 0, 0, 0}, left}, {left}},
      {"monitors as reported", {left, RECT{160, 0, 320, 240}}, {left, RECT{160, 0, 320, 240}}},
  };
  for (const Case& c : cases) {
    const std::vector<RECT> monitors = MonitorsOrScreen(c.reported, screen);
    ASSERT_EQ(monitors.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < monitors.size(); ++i) EXPECT_TRUE(SameRect(monitors[i], c.expected[i])) << c.what;
  }
}

// The presenter reports the monitors the server's RandR lists (Xvfb: one, on its single output).
TEST_F(DviTest, TheX11PresenterReportsTheRandrMonitors) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  XServer server;
  std::string error;
  ASSERT_TRUE(server.Start(xvfb, &error)) << error;
  std::unique_ptr<IOutputPresenter> presenter = MakeXcbOutputPresenter(server.Display().c_str());
  ASSERT_NE(presenter, nullptr);

  xcb_connection_t* reader = xcb_connect(server.Display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(reader));
  // A RandR client has to tell the server its version before other requests, so the exchange is
  // made even though the answer is thrown away. Monitors came with version 1.5.
  std::free(xcb_randr_query_version_reply(reader, xcb_randr_query_version(reader, 1, 5), nullptr));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(reader)).data->root;
  // The last argument asks for active monitors alone.
  xcb_randr_get_monitors_reply_t* reply =
      xcb_randr_get_monitors_reply(reader, xcb_randr_get_monitors(reader, root, 1), nullptr);
  ASSERT_NE(reply, nullptr) << "the server has no RandR 1.5";
  std::vector<RECT> listed;
  // RandR gives a corner and a size, while RECT holds the right and bottom edges, so the size is
  // added to the corner.
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it))
    listed.push_back(RECT{it.data->x, it.data->y, it.data->x + it.data->width, it.data->y + it.data->height});
  std::free(reply);
  xcb_disconnect(reader);

  // Two empty lists would agree with each other, so the comparison below counts only if the server
  // has listed something.
  ASSERT_FALSE(listed.empty());
  const std::vector<RECT> monitors = presenter->Monitors();
  ASSERT_EQ(monitors.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_TRUE(SameRect(monitors[i], listed[i])) << i;
}
}  // namespace
}  // namespace kesto::testing
