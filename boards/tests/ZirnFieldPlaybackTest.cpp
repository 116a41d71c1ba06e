// The field playback of a Zirn board on the emulated board with fields ticked by hand: the start
// command, runs bounded and unbounded, the field order of a frame, pauses held on the board, a busy
// board and a field that never comes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "boards/tests/ZirnFixture.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "platform/testing/WaitUntil.h"
#include "playout/MemorySrc.h"

namespace kesto::testing {
namespace {

using zirn_emulator::Commands;

class FieldPlaybackTest : public ZirnFixture {
protected:
  void TearDown() override {
    StopTicking();
    channel.reset();
    ZirnFixture::TearDown();
  }

  // A booted board of the type with its channel (standard 1 PAL, 0 NTSC) and a source of 16 slots.
  CZirnInterface& Board(int32_t standard = 1, const std::string& type = "0x900") {
    SetBoards(type);
    PutAllFirmware();
    channel = std::make_unique<CFrameBufferTarq>(nullptr, standard);
    const int32_t board = 0;
    EXPECT_TRUE(channel->InitBoard(1, &board, false));
    source = std::make_unique<CMemorySrc>(standard, channel.get(), 16);
    source->SetReport(false);
    channel->GetZirnInterface()->SetFrameSource(source.get(), false);
    zirn_emulator::ClearJournal();
    return *channel->GetZirnInterface();
  }

  // Queues frames with these numbers; each line y of a frame holds the pixel value y + 1000 * number.
  void Queue(std::initializer_list<int32_t> numbers) {
    for (int32_t number : numbers) {
      std::unique_ptr<CCaptureFrameItem> slot = source->GetFreeFrame();
      ASSERT_NE(slot, nullptr);
      for (int32_t y = 0; y < source->GetHeight(); ++y)
        std::fill_n(slot->pixels.begin() + y * 720, 720, uint32_t(y + 1000 * number));
      slot->frame = number;
      source->QueueFrame(std::move(slot));
    }
  }

  // The board's field clock, ticking as fast as it is consumed, until told to stop.
  void StartTicking() {
    ticking.store(true);
    ticker = std::thread([this] {
      while (ticking.load()) {
        zirn_emulator::TickFields(1);
        std::this_thread::yield();
      }
    });
  }
  void StopTicking() {
    ticking.store(false);
    if (ticker.joinable()) ticker.join();
  }

  int Shown() { return Lines("|1|FB0 Deinterlaced (", ", Odd)"); }
  int Lines(const std::string& prefix, const std::string& suffix) {
    std::lock_guard guard(log.lock);
    return int(std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& l) {
      return l.find(prefix) != std::string::npos && l.size() >= suffix.size() &&
             l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
  }
  bool PlayCompletes(CZirnInterface& zirn) {
    return WaitForSingleObject(zirn.GetPlayCompleteEvent(), 20000) == WAIT_OBJECT_0;
  }

  std::unique_ptr<CFrameBufferTarq> channel;
  std::unique_ptr<CMemorySrc> source;
  std::atomic<bool> ticking{false};
  std::thread ticker;
};

TEST_F(FieldPlaybackTest, TheStartCommandAndTheFramesPlayedFollowTheRun) {
  struct Case {
    const char* name;
    int32_t format;
    int frames;
    const char* command;
    int played;  // of 12 queued; -1 runs until stopped
  };
  const Case cases[] = {
      {"RGBA, ten frames", kPixelFormatRGBA, 10, "\\BA\\2\\20\\\\", 10},
      {"BGRA, ten frames", kPixelFormatBGRA, 10, "\\BA\\B2\\20\\\\", 10},
      {"RGBA, no limit", kPixelFormatRGBA, -1, "\\BA\\2\\-1\\\\", 12},
      {"BGRA, no limit", kPixelFormatBGRA, -1, "\\BA\\B2\\-1\\\\", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.lines.clear();
    CZirnInterface& zirn = Board();
    channel->SetReadbackPixelFormat(c.format);
    Queue({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    StartTicking();
    // True: the board took the start (a fast field clock may have ended a bounded run already).
    ASSERT_TRUE(zirn.StartPlay(c.frames, true));
    EXPECT_EQ(Commands(0), std::vector<std::string>{c.command});
    if (c.frames < 0) {
      // Unbounded: it shows everything queued and goes on waiting until stopped.
      ASSERT_TRUE(WaitUntil([&] { return Shown() == 12; }));
      EXPECT_NE(WaitForSingleObject(zirn.GetPlayCompleteEvent(), 0), WAIT_OBJECT_0);
      zirn.SetStopRequest(true);
    }
    ASSERT_TRUE(PlayCompletes(zirn));
    StopTicking();
    EXPECT_EQ(Shown(), c.played);
    // The end breaks the board animation and unlocks the fields.
    EXPECT_FALSE(zirn.IsAnimationRunning());
    EXPECT_FALSE(zirn.AreFieldsLocked());
    EXPECT_FALSE(zirn_emulator::IsFieldPlaying(0));
    channel.reset();
  }
}

TEST_F(FieldPlaybackTest, AFrameIsSplitIntoItsTwoFieldsInLineOrder) {
  struct Case {
    const char* name;
    int32_t standard;
    int firstBuffer;   // the buffer of lines 1, 3, 5, ...
    int secondStart;   // the first line of the other buffer
  };
  const Case cases[] = {{"PAL", 1, 1, 0}, {"NTSC", 0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZirnInterface& zirn = Board(c.standard);
    Queue({7});
    ASSERT_TRUE(zirn.StartPlay(1, true));
    ASSERT_TRUE(PlayCompletes(zirn));
    const uint32_t* first = zirn.FieldBuffer(c.firstBuffer);
    const uint32_t* second = zirn.FieldBuffer(1 - c.firstBuffer);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int lines = c.standard == 1 ? 576 : 486;
    for (int r = 0; 2 * r + 1 < lines; ++r) {
      ASSERT_EQ(first[r * 720], uint32_t(7000 + 2 * r + 1)) << "row " << r;
      ASSERT_EQ(first[r * 720 + 719], uint32_t(7000 + 2 * r + 1)) << "row " << r;
    }
    for (int r = 0; c.secondStart + 2 * r < lines; ++r)
      ASSERT_EQ(second[r * 720], uint32_t(7000 + c.secondStart + 2 * r)) << "row " << r;
    channel.reset();
  }
}

TEST_F(FieldPlaybackTest, PausesHoldWhereTheyArePlacedAndThePlayModeIgnoresThem) {
  struct Case {
    const char* name;
    uint8_t typeOn;
    bool playMode;
    int heldAfter;  // frames shown when the output holds; -1: it never holds
  };
  const Case cases[] = {
      {"plain pause", 0, false, 6},
      {"soft type-on", 1, false, 10},
      {"play mode", 0, true, -1},
      {"play mode, soft type-on", 1, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.lines.clear();
    CZirnInterface& zirn = Board();
    zirn.SetFrameSource(source.get(), c.playMode);
    PAUSETABLE pause;
    pause.kind = 1;  // a key
    pause.frame = 5;
    pause.typeOn = c.typeOn;
    zirn.AddPause(pause);
    // Frames after the pause frame carry its number while the renderer holds there.
    Queue({0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5});
    StartTicking();
    ASSERT_TRUE(zirn.StartPlay(-1, true));
    if (c.heldAfter < 0) {
      ASSERT_TRUE(WaitUntil([&] { return Shown() == 12; }));
      EXPECT_FALSE(channel->IsPauseHeld());
    } else {
      ASSERT_TRUE(WaitUntil([&] { return channel->IsPauseHeld(); }));
      // While held, fields come and go and no frame is taken.
      const int waits = Lines("FB0 WaitForSync (5, Odd)", "succeeded");
      ASSERT_TRUE(WaitUntil([&] { return Lines("FB0 WaitForSync (5, Odd)", "succeeded") >= waits + 10; }));
      EXPECT_EQ(Shown(), c.heldAfter);
      ASSERT_TRUE(channel->ReleaseHeldPause());
      ASSERT_TRUE(WaitUntil([&] { return Shown() == 12; }));
      EXPECT_EQ(zirn.PauseCount(), 0u);
    }
    zirn.SetStopRequest(true);
    ASSERT_TRUE(PlayCompletes(zirn));
    StopTicking();
    channel.reset();
  }
}

TEST_F(FieldPlaybackTest, TheLastPauseReleasedOnTheLastFrameEndsTheRun) {
  CZirnInterface& zirn = Board();
  PAUSETABLE pause;
  pause.kind = 1;
  pause.frame = 3;
  zirn.AddPause(pause);
  Queue({0, 1, 2, 3, 4, 5});
  StartTicking();
  ASSERT_TRUE(zirn.StartPlay(5, true));
  ASSERT_TRUE(WaitUntil([&] { return channel->IsPauseHeld(); }));
  ASSERT_TRUE(channel->ReleaseHeldPause());
  ASSERT_TRUE(PlayCompletes(zirn));
  StopTicking();
  EXPECT_EQ(Shown(), 4);
}

TEST_F(FieldPlaybackTest, ABusyBoardRefusesTheStartAndReleasesItsWaiter) {
  CZirnInterface& zirn = Board();
  Queue({0, 1});
  zirn_emulator::SetBusyReads(0, -1);
  EXPECT_FALSE(zirn.StartPlay(10, true));
  EXPECT_EQ(WaitForSingleObject(zirn.GetPlayCompleteEvent(), 0), WAIT_OBJECT_0);
  EXPECT_TRUE(Commands(0).empty());
  EXPECT_FALSE(zirn.IsAnimationRunning());
  EXPECT_TRUE(zirn_emulator::JournalOf("DLockAndLoadFieldMemory").empty());
}

TEST_F(FieldPlaybackTest, AnAbortBeforeTheFirstFrameReleasesTheStartAndHoldsTheOutput) {
  CZirnInterface& zirn = Board();
  Queue({0, 1});
  channel->SetAbort(true);
  StartTicking();
  // The start waits for the first frame; the abort holds the output instead and lets the start go.
  EXPECT_TRUE(zirn.StartPlay(-1, true));
  EXPECT_EQ(Shown(), 0);
  zirn.SetStopRequest(true);
  ASSERT_TRUE(PlayCompletes(zirn));
  StopTicking();
  EXPECT_EQ(Shown(), 0);
}

TEST_F(FieldPlaybackTest, AMissedFieldIsLoggedAndTheRunGoesOn) {
  CZirnInterface& zirn = Board();
  Queue({0, 1});
  // No field ever arrives: every wait runs out, the frames still go out.
  ASSERT_TRUE(zirn.StartPlay(2, true));
  ASSERT_TRUE(PlayCompletes(zirn));
  EXPECT_EQ(Shown(), 2);
  EXPECT_TRUE(log.Has("ZIRNCmd|7|FB0 WaitForSync (-1, Even) TIMED OUT"));
}

TEST_F(FieldPlaybackTest, ReleasingStopsTheThreadBeforeTheFieldsGo) {
  CZirnInterface& zirn = Board();
  Queue({0});
  StartTicking();
  ASSERT_TRUE(zirn.StartPlay(-1, true));
  // A run waiting for frames that never come ends on the release.
  EXPECT_TRUE(zirn.ReleaseFieldPlayback());
  StopTicking();
  EXPECT_EQ(zirn.GetFieldCount(), 0);
  EXPECT_EQ(zirn.FieldBuffer(0), nullptr);
  const auto journal = zirn_emulator::Journal();
  auto at = [&](const char* name) {
    return std::find_if(journal.begin(), journal.end(), [&](const auto& call) { return call.name == name; });
  };
  ASSERT_NE(at("DVideoFieldFree"), journal.end());
  EXPECT_LT(at("DUnLockFieldMemory"), at("DVideoFieldFree"));
  // The next start allocates again.
  Queue({1});
  ASSERT_TRUE(zirn.StartPlay(1, true));
  ASSERT_TRUE(PlayCompletes(zirn));
  EXPECT_EQ(zirn.GetFieldCount(), 2);
}

}  // namespace
}  // namespace kesto::testing
