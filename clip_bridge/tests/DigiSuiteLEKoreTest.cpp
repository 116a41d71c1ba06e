// The DigiSuite LE player on the emulated board: graph building, the clip queue played without gaps,
// seeking, scrubbing, event handling and the error text.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "clip_bridge/DigiSuiteLEKore.h"
#include "clip_bridge/tests/ClipFixture.h"
#include "outside/matrox/MtxEmulator.h"
#include "platform/Registry.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;
using mtx::emu::Emulator;

using testing::SetHklmDword;

// A matte's frame n is grey kMatteBase + n, so the output's alpha tells the matte from the video.
constexpr int kMatteBase = 100;

// The grey level of a decoded flat frame: its middle pixel (MJPEG is lossy at the edges of nothing, but
// allow a step or two).
int Grey(const mtx::emu::OutputFrame& f, int channel) {
  // The offset is (row * width + column) * 4 + channel: for 32 by 16 that is (8 * 32 + 16) * 4 =
  // 1088 plus the channel, where 3 is alpha. Frames without a picture must be skipped first, since
  // at() throws on empty data.
  return f.rgba.at((size_t(f.height / 2) * size_t(f.width) + size_t(f.width / 2)) * 4 + size_t(channel));
}

// Builds clips whose companions can be left out one by one, and players that are ready to load.
// Settings that affect the graph have to be written before Player is called.
class DigiSuiteLETest : public testing::EmulatedBoardTest {
protected:
  // A clip with its matte and both audio companions, all `frames` long.
  std::string Clip(const std::string& name, int frames, bool matte = true, bool left = true, bool right = true) {
    const fs::path video = m_folder / (name + ".avi");
    EXPECT_TRUE(testing::WriteMjpeg(video, frames));
    if (matte) {
      // The different base lets a test tell matte from video by pixel value alone.
      EXPECT_TRUE(testing::WriteMjpeg(m_folder / (name + ".matte.avi"), frames, kMatteBase));
    }
    if (left) {
      EXPECT_TRUE(testing::WriteWav(m_folder / (name + ".A1.wav"), frames));
    }
    if (right) {
      EXPECT_TRUE(testing::WriteWav(m_folder / (name + ".A2.wav"), frames));
    }
    return video.string();
  }
  // A board has to be selected before Init can build the graph on it.
  std::unique_ptr<CDigiSuiteLEKore> Player() {
    auto player = std::make_unique<CDigiSuiteLEKore>();
    EXPECT_TRUE(player->SelectBoard(0));
    EXPECT_TRUE(player->Init());
    return player;
  }
};

TEST_F(DigiSuiteLETest, BuildsTheGraphWithTheAudioBranchTheSettingChooses) {
  {
    // The inner scope destroys this player before the second one is built; otherwise its analog
    // output would still be in the filter list.
    auto player = Player();
    const auto filters = Emulator::Get().Filters();
    EXPECT_NE(std::find(filters.begin(), filters.end(), "Analog Output 0"), filters.end());
    EXPECT_EQ(std::find(filters.begin(), filters.end(), "Digital Output 0"), filters.end());
    EXPECT_EQ(filters.size(), 20u);  // 16 filters of the graph and 4 switching sources
  }
  // Selects the digital pair. It is written before the second player is made, because the audio
  // branch is chosen when the graph is built.
  SetHklmDword("Software\\Matrox\\Digisuite\\DigiSuiteLite\\Device0\\Parameters", "DigitalOutputPair1Selection", 1);
  auto player = Player();
  const auto filters = Emulator::Get().Filters();
  EXPECT_NE(std::find(filters.begin(), filters.end(), "Digital Output 0"), filters.end());
  EXPECT_EQ(std::find(filters.begin(), filters.end(), "Analog Output 0"), filters.end());
}

TEST_F(DigiSuiteLETest, AFailedConnectionAtAnyStepLeavesNoFilterBehind) {
  // Breaks each of the 15 connections in turn, so the cleanup is tried from every partly built
  // state.
  for (int step = 1; step <= 15; ++step) {
    SCOPED_TRACE(step);
    Emulator::Get().FailConnect(step);
    // A new player for each step, so nothing from the previous failed Init can carry over.
    CDigiSuiteLEKore player;
    ASSERT_TRUE(player.SelectBoard(0));
    EXPECT_FALSE(player.Init());
    EXPECT_TRUE(Emulator::Get().Filters().empty());
    EXPECT_NE(player.BaseErrorText().find("Could not connect"), std::string::npos);
  }
  Emulator::Get().ClearFailures();
  // Here the connections succeed and a missing interface breaks the build instead. The result of
  // Init is left open; what counts is that no filter stays behind.
  Emulator::Get().FailQueryInterface(mtx::IID_IMultiFileSwitch);
  CDigiSuiteLEKore player;
  ASSERT_TRUE(player.SelectBoard(0));
  player.Init();
  EXPECT_TRUE(Emulator::Get().Filters().empty());
}

TEST_F(DigiSuiteLETest, BoardSelectionFollowsTheCardSets) {
  CDigiSuiteLEKore player;
  EXPECT_FALSE(player.SelectBoard(1));
  // A refused selection leaves the index at -1, meaning no board.
  EXPECT_EQ(player.BoardIndex(), -1);
  kesto::HKEY k = nullptr;
  kesto::RegCreateKeyEx(kesto::HKEY_LOCAL_MACHINE, "Software\\Matrox\\Emulation", &k);
  // Boards are numbered among the DigiSuite LE sets alone: of these three entries, board 1 is the
  // last one, and the count is 2. The same player object sees the change, so the card sets are not
  // fixed when it is constructed.
  kesto::RegSetString(k, "CardSets", "DigiSuite LE;DigiServer;DigiSuite LE");
  kesto::RegCloseKey(k);
  EXPECT_EQ(player.GetNumberOfCardset(), 2u);
  EXPECT_TRUE(player.SelectBoard(1));
  EXPECT_TRUE(player.HardwareFound());
}

TEST_F(DigiSuiteLETest, TwoQueuedClipsPlayWithoutAGapThenTheGraphStops) {
  const auto a = Clip("a", 10), b = Clip("b", 12);
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Load(b, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Play(0, 0, 0, 0)) << player->GetErrorText();
  // Lets the work that Play sets off finish before the clock moves.
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  Step(30);
  std::vector<std::pair<std::string, int>> shown;
  for (const auto& f : Emulator::Get().Frames()) {
    if (f.video.empty()) continue;
    // Folds repeats of a frame into one entry, so a held picture does not shift the sequence,
    // while a skipped frame still shows as a mismatch below.
    if (shown.empty() || shown.back() != std::make_pair(f.video, f.videoFrame)) shown.emplace_back(f.video, f.videoFrame);
    EXPECT_EQ(fs::path(f.matte).stem().string(), fs::path(f.video).stem().string() + ".matte");
    EXPECT_EQ(f.matteFrame, f.videoFrame);
  }
  ASSERT_GE(shown.size(), 20u);
  // The cut point comes from the track itself. With a duration of 10, entry 9 must be frame 9 of
  // a, and entry 10 frame 0 of b.
  const auto vdurA = uint32_t(player->VideoTrack()[0].duration);
  for (size_t i = 0; i < shown.size(); ++i) {
    const bool first = i < vdurA;
    EXPECT_EQ(shown[i].first, first ? a : b) << i;
    EXPECT_EQ(shown[i].second, int(first ? i : i - vdurA)) << i;
  }
  EXPECT_FALSE(player->Started());  // the graph reached its end and the player stopped
  // With the queue played out, there is no clip left to cut to.
  EXPECT_FALSE(player->SwitchNextClip());
}

TEST_F(DigiSuiteLETest, SwitchNextClipCutsToTheNextClipAndReportsTheEnd) {
  const auto a = Clip("a", 40), b = Clip("b", 40), c = Clip("c", 40);
  auto player = Player();
  for (const auto& clip : {a, b, c}) ASSERT_TRUE(player->Load(clip, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Play(0, 0, 0, 0));
  Step(3);
  ASSERT_TRUE(player->SwitchNextClip()) << player->GetErrorText();
  Step(1);
  const auto frame = Emulator::Get().Frames().back();
  // Requires just that a is gone and that the new clip starts at its frame 0; which of the other
  // clips follows is left open.
  EXPECT_NE(frame.video, a);
  EXPECT_EQ(frame.videoFrame, 0);
  // A further cut is refused, and the reason is left in the error text.
  EXPECT_FALSE(player->SwitchNextClip());
  EXPECT_EQ(player->GetErrorText(), "Clip player has reached the end of sequence.");
}

TEST_F(DigiSuiteLETest, LoopSequenceStartsTheQueueAgain) {
  const auto a = Clip("a", 5), b = Clip("b", 5);
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Load(b, 0, 1, 1, 0, 0, 0, 0, 0));
  // The last argument turns on looping. The queue holds about 10 frames, so 20 steps should reach
  // its start a second time.
  ASSERT_TRUE(player->Play(0, 0, 0, 1));
  Step(20);
  int backToA = 0;
  std::string last;
  for (const auto& f : Emulator::Get().Frames()) {
    // Counts a return to a straight after b. Blank outputs do not change last, so a gap between
    // the rounds would not hide the return.
    if (f.video == a && last == b) ++backToA;
    if (!f.video.empty()) last = f.video;
  }
  EXPECT_GE(backToA, 1);
  // Unlike a queue played once, a looping one has to be stopped by the caller.
  EXPECT_TRUE(player->Started());
  EXPECT_TRUE(player->Stop());
}

TEST_F(DigiSuiteLETest, DelaysShiftTheTracks) {
  const auto a = Clip("a", 60);
  struct Case {
    long key, audio;
    uint32_t video, matte, sound;
  };
  // Trim points cannot go below the clip's own, so the earliest track stays put and the others
  // move by their distance from it. For key 3 and audio -2 the earliest is -2, which gives video 0
  // + 2 = 2, matte 3 + 2 = 5 and sound -2 + 2 = 0.
  const Case cases[] = {{3, -2, 2, 5, 0}, {0, 0, 0, 0, 0}, {4, 2, 0, 4, 2}, {-3, 0, 3, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.audio));
    auto player = Player();
    // Trims to 10 and 30 of 60 frames, so the first case must yield in points of 12 for video, 15
    // for matte and 10 for sound.
    ASSERT_TRUE(player->Load(a, 0, 1, 1, 10, 30, 0, c.key, c.audio)) << player->GetErrorText();
    EXPECT_EQ(player->VideoTrack()[0].in, 10 + c.video);
    EXPECT_EQ(player->MatteTrack()[0].in, 10 + c.matte);
    EXPECT_EQ(player->LeftAudioTrack()[0].in, 10 + c.sound);
    EXPECT_EQ(player->RightAudioTrack()[0].in, 10 + c.sound);
    // Shifting must not leave the matte longer or shorter than the video it keys.
    EXPECT_EQ(player->MatteTrack()[0].duration, player->VideoTrack()[0].duration);
  }
}

TEST_F(DigiSuiteLETest, AShortMatteIsRefusedAndOneMissingCompanionPlaysSilent) {
  const auto a = Clip("a", 50, false);
  // Ten frames short of the 50 that are loaded below, so the matte would run out before the video.
  ASSERT_TRUE(testing::WriteMjpeg(m_folder / "a.matte.avi", 40));
  auto player = Player();
  EXPECT_FALSE(player->Load(a, 0, 1, 1, 0, 50, 0, 0, 0));
  EXPECT_EQ(player->GetErrorText(), " Clip Player: Cannot load matte clip with duration shorter than video.");
  // A refused load must leave nothing in the queue; -1 means it is empty.
  EXPECT_EQ(player->LastIndex(), -1);

  const auto b = Clip("B", 20, true, true, false);
  fs::rename(m_folder / "B.A1.wav", m_folder / "b.a1.WAV");  // found without regard to case
  ASSERT_TRUE(player->Load(b, 0, 1, 1, 0, 0, 0, 0, 0));
  // With the right companion absent, both audio tracks become filler, even though a left file
  // exists. The matte is not affected.
  EXPECT_EQ(player->LeftAudioTrack()[0].filler, 1);
  EXPECT_EQ(player->RightAudioTrack()[0].filler, 1);
  EXPECT_EQ(player->MatteTrack()[0].filler, 0);
  ASSERT_TRUE(player->Play(0, 0, 0, 0));
  Step(2);
  const auto frame = Emulator::Get().Frames().back();
  EXPECT_EQ(frame.video, b);
  EXPECT_TRUE(frame.left.empty());
}

TEST_F(DigiSuiteLETest, SeekShowsTheFrameInTheSecondClip) {
  const auto a = Clip("a", 120), b = Clip("b", 120);
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 100, 0, 0, 0));
  ASSERT_TRUE(player->Load(b, 0, 1, 1, 0, 100, 0, 0, 0));
  // Each clip is trimmed to 100 frames, so position 120 is frame 120 - 100 = 20 of the second.
  ASSERT_TRUE(player->Seek(120)) << player->GetErrorText();
  const auto frames = Emulator::Get().Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().video, b);
  EXPECT_EQ(frames.back().videoFrame, 20);
  // Seek puts out a still and leaves the player stopped.
  EXPECT_FALSE(player->Started());
  EXPECT_EQ(player->VideoTrack()[1].in, 0u);  // the still's trim points were put back
  EXPECT_EQ(player->VideoTrack()[1].out, 100u);
}

TEST_F(DigiSuiteLETest, ScrubStepsStopAtBothEnds) {
  const auto a = Clip("a", 30), b = Clip("b", 30);
  auto player = Player();
  // Stepping is refused and the list length is 0 until scrubbing has been enabled.
  EXPECT_FALSE(player->NextFrame());
  EXPECT_EQ(player->GetScrubCutListDuration(), 0);
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 20, 0, 0, 0));
  ASSERT_TRUE(player->Load(b, 0, 1, 1, 0, 20, 0, 0, 0));
  ASSERT_TRUE(player->EnableScrubbing());
  EXPECT_EQ(player->GetScrubCutListDuration(), 40);
  // Stepping back at the start succeeds but does not move.
  EXPECT_TRUE(player->PrevFrame());
  EXPECT_EQ(player->GetScrubPosition(), 0);
  // The list holds 20 frames of each clip, so position 25 is frame 25 - 20 = 5 of b.
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(player->NextFrame());
  EXPECT_EQ(player->GetScrubPosition(), 25);
  EXPECT_EQ(Emulator::Get().Frames().back().video, b);
  EXPECT_EQ(Emulator::Get().Frames().back().videoFrame, 5);
  EXPECT_TRUE(player->FastFwd());
  // A step at the far end also reports success, and the position must not pass the length of 40.
  EXPECT_TRUE(player->NextFrame());
  EXPECT_LE(player->GetScrubPosition(), 40);
  EXPECT_TRUE(player->Rewind());
  EXPECT_EQ(player->GetScrubPosition(), 0);
  EXPECT_TRUE(player->PlayScrub());
  Step(3);
  EXPECT_EQ(player->GetScrubPosition(), 3);
  EXPECT_TRUE(player->StopScrub());  // 37 frames left: the position moves 8 on
  EXPECT_TRUE(player->NextFrame());
  // Stopping took the position from 3 to 11, and this one step makes it 12.
  EXPECT_EQ(player->GetScrubPosition(), 12);
  EXPECT_TRUE(player->DisableScrubbing());
  const auto filters = Emulator::Get().Filters();
  // "Video Source" belongs to the scrub graph and "Video SS" to the playback graph, so this shows
  // that one has replaced the other.
  EXPECT_EQ(std::find(filters.begin(), filters.end(), "Video Source"), filters.end());
  EXPECT_NE(std::find(filters.begin(), filters.end(), "Video SS"), filters.end());
}

TEST_F(DigiSuiteLETest, EventsReachTheirHandlers) {
  const auto a = Clip("a", 50);
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Play(0, 0, 0, 0));
  // A device event is added to the error text, and the checks that follow show it does not end
  // playback.
  Emulator::Get().PostMQEvent(0x20001, 0x77, 2, {"MJPEG 0", "decoder overrun"});
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  EXPECT_NE(player->BaseErrorText().find("decoder overrun"), std::string::npos);
  // An OLE event that carries no object must not stop the player either.
  Emulator::Get().PostGraphEvent(mtx::EC_OLE_EVENT, 0, 0);
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  EXPECT_TRUE(player->IsPlaying());
  // An abort does stop this player, while the DigiServer player ignores it.
  Emulator::Get().PostGraphEvent(mtx::EC_ERRORABORT, -5, 0);
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  EXPECT_FALSE(player->IsPlaying());
  // The clip is still queued after the abort, so it can play again without a new Load. The
  // completion event needs a running player to stop.
  ASSERT_TRUE(player->Play(0, 0, 0, 0));
  Emulator::Get().PostGraphEvent(mtx::EC_COMPLETE, 0, 0);
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  EXPECT_FALSE(player->Started());
}

// Uses no fixture, because the error text works without a board or a graph.
TEST(MatroxKoreErrorText, JoinsUnreadFailuresAndClearsWhenRead) {
  CDigiSuiteLEKore player;
  player.SetErrorText("first", false);
  player.SetErrorText("second", false);
  EXPECT_EQ(player.GetErrorText(), "first\r\nsecond");
  // After this call a new failure starts the text afresh instead of joining the two before it.
  player.SetErrorText("", false);
  player.SetErrorText("third", false);
  EXPECT_EQ(player.GetErrorText(), "third");

  player.SetErrorText("", false);
  // Adds failures while the loop below reads and clears, so the text is used from two threads at
  // once.
  std::thread writer([&] {
    for (int i = 0; i < 500; ++i) player.SetErrorText("x", false);
  });
  size_t seen = 0;
  for (int i = 0; i < 500; ++i) {
    const std::string text = player.GetErrorText();
    player.SetErrorText("", false);
    // Turns a text back into a count of failures: n of them make n + 2(n - 1) = 3n - 2 characters,
    // so three give 7 and (7 + 2) / 3 = 3.
    seen += text.empty() ? 0 : (text.size() + 2) / 3;
  }
  // The writer has to be finished before the last read, so that what remains is complete.
  writer.join();
  const std::string rest = player.GetErrorText();
  seen += rest.empty() ? 0 : (rest.size() + 2) / 3;
  // An upper bound and not an equality: a failure that arrives between a read and the clearing
  // after it goes uncounted, but none may be counted twice.
  EXPECT_LE(seen, 500u);
}

}  // namespace
}  // namespace tolvex

namespace tolvex {
namespace {

TEST_F(DigiSuiteLETest, TheOutputCarriesTheDecodedFramesKeyedByTheirMatte) {
  // The second clip gets no matte, so one run covers both keyed and opaque output.
  const auto a = Clip("a", 10), b = Clip("b", 12, false);
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Load(b, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Play(0, 0, 0, 0)) << player->GetErrorText();
  Step(30);
  int pictures = 0;
  for (const auto& f : Emulator::Get().Frames()) {
    // Pixels are kept for a limited number of frames, so entries without a picture are passed
    // over.
    if (f.rgba.empty()) continue;
    SCOPED_TRACE(f.video + " frame " + std::to_string(f.videoFrame));
    ++pictures;
    ASSERT_EQ(f.width, 32);
    ASSERT_EQ(f.height, 16);
    // With base 0 and neutral chroma, frame n comes out with n in each colour channel. The
    // tolerance of 2 covers the lossy coding. Alpha for frame 4 of a would be 104.
    EXPECT_NEAR(Grey(f, 0), f.videoFrame, 2);
    EXPECT_NEAR(Grey(f, 1), f.videoFrame, 2);
    // The first clip is keyed by its matte; the second has none and is opaque.
    EXPECT_NEAR(Grey(f, 3), f.video == a ? kMatteBase + f.videoFrame : 255, 2);
  }
  EXPECT_GE(pictures, 20);
  EXPECT_LE(size_t(pictures), Emulator::kPictureFrames);
}

TEST_F(DigiSuiteLETest, ScrubbingBackDecodesTheEarlierFrame) {
  const auto a = Clip("a", 60);
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 60, 0, 0, 0));
  ASSERT_TRUE(player->EnableScrubbing());
  // Position 50 shows frame 50, because the list holds this one clip untrimmed.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(player->NextFrame());
  EXPECT_NEAR(Grey(Emulator::Get().Frames().back(), 0), 50, 2);
  // Goes back 47 frames, which a decoder that just reads on could not do. Number and pixel are
  // both checked, so a correct number over a stale picture would fail.
  player->SeekScrubFrame(3);
  const auto frame = Emulator::Get().Frames().back();
  EXPECT_EQ(frame.videoFrame, 3);
  EXPECT_NEAR(Grey(frame, 0), 3, 2);
}

TEST_F(DigiSuiteLETest, FramesGoToThePngFolderWhenOneIsNamed) {
  const fs::path pngs = m_folder / "frames";
  ::setenv("KESTO_MATROX_FRAMES", pngs.c_str(), 1);
  const auto a = Clip("a", 5);
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Play(0, 0, 0, 0));
  // These steps run while the variable is set, so each should leave a file.
  Step(3);
  ::unsetenv("KESTO_MATROX_FRAMES");
  // The clip still has frames to play here, so any file written now would show that the variable's
  // removal went unnoticed.
  Step(2);
  size_t written = 0;
  // The test never creates this folder, and the iterator throws when it does not exist, so the
  // frame output must have made it.
  for (const auto& entry : fs::directory_iterator(pngs)) {
    EXPECT_EQ(entry.path().extension(), ".png");
    ++written;
  }
  // One file for each of the three steps, with room for one more from outside them.
  EXPECT_GE(written, 3u);
  EXPECT_LE(written, 4u);  // nothing after the variable went
}

}  // namespace
}  // namespace tolvex
