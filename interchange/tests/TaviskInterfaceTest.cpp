// The program's side of the engine's Tavisk classes: the still store's settings round trip through the
// program's settings, and the "TaviskReady" event that the engine's calls to the emulated server on
// loopback take and give back.
#include <gtest/gtest.h>

#include <vector>

#include "interchange/TaviskInterface.h"
#include "outside/tavisk/TaviskServer.h"
#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/testing/PtyPair.h"

namespace kesto {
namespace {

class TaviskInterfaceTest : public ::testing::Test {
protected:
  void SetUp() override { Registry::SetFolder(m_scratch.Path() / "config"); }
  void TearDown() override {
    InstallTaviskInterface(false);
    CTaviskFile store(CTaviskFile::kStillPort);
    store.Hostname("127.0.0.1");
    store.SetFormatLength(4);
    store.EnableBrowser(false);
    Registry::SetFolder({});
  }
  testing::ScratchFolder m_scratch;
};

TEST_F(TaviskInterfaceTest, StoreSettingsComeBackFromTheProgramSettings) {
  CTaviskFile store(CTaviskFile::kStillPort);
  store.Hostname("stills.example:7000");
  store.EnableBrowser(true);
  store.SetFormatLength(8);
  SaveTaviskStoreSettings();
  store.Hostname("other");
  store.EnableBrowser(false);
  store.SetFormatLength(4);
  LoadTaviskStoreSettings();
  EXPECT_EQ(store.Hostname(), "stills.example:7000");
  EXPECT_TRUE(CTaviskFile::EnableBrowser());
  EXPECT_EQ(CTaviskFile::GetFormat(), "%08d");
}

TEST_F(TaviskInterfaceTest, CallsTakeTurnsOnTheProgramsReadyEvent) {
  TaviskServerEmulator server;
  ASSERT_TRUE(server.Start());
  server.AddStill(3, 4, 4, std::vector<uint8_t>(64, 9));
  InstallTaviskInterface(true);
  CTaviskFile store(CTaviskFile::kStillPort);
  store.Hostname("127.0.0.1:" + std::to_string(server.Port()));
  store.SetFormatLength(4);
  HANDLE ready = OpenEvent(EVENT_ALL_ACCESS, FALSE, kTaviskReadyEventName);
  ASSERT_NE(ready, nullptr);
  ASSERT_EQ(store.GenerateFileList(0, 10), 1);
  EXPECT_EQ(store.FileListSize(), 1);
  // Held by another user: the call gives up without a request (after the time-out).
  ASSERT_EQ(WaitForSingleObject(ready, 0), DWORD(WAIT_OBJECT_0));
  store.SetTimeout(200);
  server.ClearJournal();
  EXPECT_TRUE(store.GetTaviskThumbnail(3).empty());
  EXPECT_TRUE(server.Journal().empty());
  // Given back (as a stopped thumbnail worker does), calls go through again.
  CTaviskFile::m_readyEvent.Set();
  EXPECT_EQ(store.GetTaviskThumbnail(3).size(), size_t(133 * 100 * 4));
  EXPECT_EQ(WaitForSingleObject(ready, 0), DWORD(WAIT_OBJECT_0));  // left set after the call
  SetEvent(ready);
  CloseHandle(ready);
  server.Stop();
}

}  // namespace
}  // namespace kesto
