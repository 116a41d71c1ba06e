#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "outside/velmar2dcg/Velmar2dCGWnd.h"

namespace {

TEST(DisplayData, SetTlsDataIsPerThreadAndGivesBackTheOldBlock) {
  const int live = CDioTlsData::LiveCount();
  CDioTlsData* mine = CMyDisplayData::NewTlsData(0);
  EXPECT_EQ(CMyDisplayData::SetTlsData(mine), nullptr);
  CDioTlsData* seenByOther = mine;
  std::thread([&] { seenByOther = CMyDisplayData::GetTlsData(); }).join();
  EXPECT_EQ(seenByOther, nullptr);
  CDioTlsData* second = CMyDisplayData::NewTlsData(7);
  EXPECT_EQ(CMyDisplayData::SetTlsData(second), mine);
  mine->Release();
  EXPECT_EQ(CMyDisplayData::GetTlsData()->m_Flags, 7);
  CMyDisplayData::SetTlsData(nullptr)->Release();
  EXPECT_EQ(CDioTlsData::LiveCount(), live);
}

// The editing thread keeps posting snapshots while two render threads draw from the same window:
// every block is installed by at most one thread, every block is freed exactly once, and a draw only
// ever sees whole blocks (as many items as the text had when the block was made).
TEST(DisplayData, SwapIsCleanWhenTwoThreadsDraw) {
  const int live = CDioTlsData::LiveCount();
  {
    CVelmar2dCGWnd wnd;
    wnd.Create(nullptr, 400, 100);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::set<uint64_t>> taken(2);
    auto draw = [&](int who) {
      uint64_t last = 0;
      while (!done.load()) {
        CDioTlsData* block = wnd.DisplayData().InstallPending();
        if (!block) continue;
        // Blocks are made with the text's length as their flag, so a draw can check it saw a whole one.
        if (int(block->m_Items.size()) != block->m_Flags) ++torn;
        if (block->m_Serial != last) {
          taken[who].insert(block->m_Serial);
          last = block->m_Serial;
        }
      }
      if (CDioTlsData* mine = CMyDisplayData::SetTlsData(nullptr)) mine->Release();
    };
    std::thread a(draw, 0), b(draw, 1);
    for (int i = 0; i < 300; ++i) {
      wnd.DLObject().AddWideText(u"x");
      wnd.DLObject().Layout();
      CDioTlsData* block = CMyDisplayData::NewTlsData(wnd.DLObject().Active().LiveCount());
      block->Capture(wnd.DLObject().Elements());
      wnd.DisplayData().Post(block);
      if (i % 50 == 0) std::this_thread::yield();
    }
    done = true;
    a.join();
    b.join();
    EXPECT_EQ(torn.load(), 0);
    for (uint64_t serial : taken[0]) EXPECT_EQ(taken[1].count(serial), 0u) << "block " << serial << " drawn by both";
  }
  EXPECT_EQ(CDioTlsData::LiveCount(), live);  // the window freed the block nobody took
}

TEST(DisplayData, PostedSnapshotHoldsTheLaidOutText) {
  CVelmar2dCGWnd wnd;
  wnd.Create(nullptr, 400, 100);
  wnd.DLObject().AddWideText(u"ab\rc");
  wnd.PostDrawData();
  CDioTlsData* block = wnd.DisplayData().InstallPending();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->m_Items.size(), 3u);
  EXPECT_EQ(block->m_Items[2].element->GetCode(), u'c');
  EXPECT_GT(block->m_Items[2].y, block->m_Items[0].y);
  EXPECT_EQ(wnd.DisplayData().InstallPending(), block);  // nothing new: the same block draws again
  CMyDisplayData::SetTlsData(nullptr)->Release();
}

}  // namespace
