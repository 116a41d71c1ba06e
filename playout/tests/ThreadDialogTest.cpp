// Questions open on a thread are cancelled from another thread; the late-frame report falls back to
// the application's main frame when the channel has none.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ChannelFakes.h"
#include "platform/Sync.h"
#include "platform/Worker.h"
#include "playout/ChannelHooks.h"
#include "playout/MemorySrc.h"

namespace kesto::channel_testing {
namespace {

TEST(ThreadDialog, OnlyTheQuestionsOfTheGivenThreadAreCancelled) {
  HANDLE cancelled = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE asked = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> workerId{0};
  std::atomic<int> mine{0};
  // The worker shows a question and waits until it is closed, as a message box would.
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    CThreadDialog dialog([&] { SetEvent(cancelled); });
    SetEvent(asked);
    WaitForSingleObject(cancelled, INFINITE);
  });
  CThreadDialog own([&] { ++mine; });
  ASSERT_EQ(WaitForSingleObject(asked, 20000), WAIT_OBJECT_0);
  CMemorySrc::CloseThreadDialogs(workerId.load());
  worker.join();
  EXPECT_EQ(mine.load(), 0) << "the caller's own question stays open";
  CMemorySrc::CloseThreadDialogs(workerId.load());  // closed questions are gone
  CMemorySrc::CloseThreadDialogs(GetCurrentThreadId());
  EXPECT_EQ(mine.load(), 1);
  CloseHandle(asked);
  CloseHandle(cancelled);
}

class CountingMainFrame : public IChannelMainFrame {
public:
  ReceiverId Receiver() const override { return 0; }
  bool GetCanvasResolution(SceneRaster*) const override { return false; }
  bool ReportStreamError(int32_t code, int32_t channel) override {
    reports.push_back({code, channel});
    return true;
  }
  std::vector<std::pair<int32_t, int32_t>> reports;
};

TEST(MemorySrc, ALateFrameOfAChannelWithoutMainFrameGoesToTheApplications) {
  CountingMainFrame application;
  ChannelServices::SetApplicationMainFrame(&application);
  FakeManager manager;
  CFrameBuffer channel(&manager);
  CMemorySrc source(0, &channel, 1);
  EXPECT_EQ(source.TakeFrame(true), nullptr);
  ChannelServices::SetApplicationMainFrame(nullptr);
  EXPECT_EQ(application.reports, (std::vector<std::pair<int32_t, int32_t>>{{-1, 1}}));
}

}  // namespace
}  // namespace kesto::channel_testing
