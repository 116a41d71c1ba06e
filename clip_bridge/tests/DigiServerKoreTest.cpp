// The DigiServer player on the emulated card set: its graph by codec, the single audio companion, the
// queue over three tracks, its event handling and where its scrub mode differs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "clip_bridge/DigiServerKore.h"
#include "clip_bridge/tests/ClipFixture.h"
#include "outside/matrox/MtxEmulator.h"
#include "platform/Prompt.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;
using mtx::emu::Emulator;

bool Holds(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Puts a DigiServer in the emulated card sets and catches message boxes in m_prompt, so a test can
// read what would have been shown.
class DigiServerTest : public testing::EmulatedBoardTest {
protected:
  void SetUp() override {
    EmulatedBoardTest::SetUp();
    // Written after the base SetUp has chosen the scratch settings folder, and before a player
    // looks for its board.
    testing::SetHklmString("Software\\Matrox\\Emulation", "CardSets", "DigiServer");
    kesto::SetPrompt(&m_prompt);
  }
  void TearDown() override {
    // The prompt is a member of this fixture, so the global pointer to it has to go before the
    // fixture does.
    kesto::SetPrompt(nullptr);
    EmulatedBoardTest::TearDown();
  }
  // A clip with its matte and, when asked, its audio file beside it.
  std::string Clip(const std::string& name, int frames, bool audio = true) {
    const fs::path video = m_folder / (name + ".avi");
    EXPECT_TRUE(testing::WriteMjpeg(video, frames));
    // Base 100 gives matte frame n the grey 100 + n, which sets it apart from the video's n.
    EXPECT_TRUE(testing::WriteMjpeg(m_folder / (name + ".matte.avi"), frames, 100));
    if (audio) {
      // One stereo file under the clip's own name, where the DigiSuite LE tests use a mono pair,
      // A1 and A2.
      EXPECT_TRUE(testing::WriteWav(m_folder / (name + ".wav"), frames, 2));
    }
    return video.string();
  }
  // The codec is set before Init because the graph that Init builds depends on it.
  std::unique_ptr<CDigiServerKore> Player(int codec = 0) {
    auto player = std::make_unique<CDigiServerKore>();
    player->SetCodecType(codec);
    EXPECT_TRUE(player->SelectBoard(0));
    EXPECT_TRUE(player->Init()) << player->BaseErrorText();
    return player;
  }
  kesto::ScriptedPrompt m_prompt;
};

// In each row, other is the first renderer of the opposite codec, so a graph that ignored the
// codec would fail both ways.
TEST_F(DigiServerTest, TheCodecChoosesTheSdtiRenderers) {
  const struct {
    int codec;
    const char* renderer0;
    const char* renderer1;
    const char* other;
  } cases[] = {
      {0, "{89467333-8326-11D2-AF08-00104B9392E8}", "{89467334-8326-11D2-AF08-00104B9392E8}",
       "{87DF80A0-6CEA-11D2-A775-00104B9392E8}"},
      {1, "{87DF80A0-6CEA-11D2-A775-00104B9392E8}", "{945F4B40-6CEA-11D2-A775-00104B9392E8}",
       "{89467333-8326-11D2-AF08-00104B9392E8}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    // The player lives for one pass of the loop, so its filters are gone before the next codec's
    // graph is listed.
    auto player = Player(c.codec);
    EXPECT_EQ(player->GetCodecType(), c.codec);
    const auto classes = Emulator::Get().FilterClasses();
    EXPECT_TRUE(Holds(classes, c.renderer0));
    EXPECT_TRUE(Holds(classes, c.renderer1));
    EXPECT_FALSE(Holds(classes, c.other));
    EXPECT_EQ(classes.size(), 11u);  // eight outputs and the three switching sources
    const auto names = Emulator::Get().Filters();
    for (const char* source : {"Video 1", "Matte 1", "Audio 1"}) EXPECT_TRUE(Holds(names, source)) << source;
  }
}

// The settings name a single DigiServer, so there is one server, no DigiSuite LE card set and no
// board 1. ShowBlack is then asked of a player that has no board selected.
TEST_F(DigiServerTest, HardwareIsFoundOnlyOnADigiServerCardSet) {
  CDigiServerKore player;
  EXPECT_TRUE(player.HardwareFound());
  EXPECT_EQ(player.GetNumberOfServers(), 1u);
  EXPECT_EQ(player.GetNumberOfCardset(), 0u);
  EXPECT_FALSE(player.SelectBoard(1));
  EXPECT_FALSE(player.ShowBlack(true));
}

TEST_F(DigiServerTest, TheAudioTrackPlaysTheClipsOwnWaveFileAndNoOther) {
  const auto a = Clip("clip", 10);
  // The A1 files are decoys in the DigiSuite LE's naming. The first clip has clip.wav beside its
  // decoy and must use that; the second has the decoy alone and must stay silent.
  ASSERT_TRUE(testing::WriteWav(m_folder / "clip.A1.wav", 10));
  const auto b = Clip("mute", 10, false);
  ASSERT_TRUE(testing::WriteWav(m_folder / "mute.A1.wav", 10));
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Load(b, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_EQ(player->AudioTrack().size(), 2u);
  EXPECT_EQ(fs::path(player->AudioTrack()[0].file).filename(), "clip.wav");
  EXPECT_TRUE(player->AudioTrack()[1].file.empty());

  ASSERT_TRUE(player->Play(0, 0, 0, 0)) << player->GetErrorText();
  // Goes past the 20 queued frames, so both clips have the time to play out.
  Step(25);
  int heard = 0, shown = 0;
  for (const auto& f : Emulator::Get().Frames()) {
    if (f.video.empty()) continue;
    ++shown;
    // Video on SDI output A and the matte alone on SDI output B, frame for frame.
    EXPECT_EQ(fs::path(f.matte).stem().string(), fs::path(f.video).stem().string() + ".matte");
    EXPECT_EQ(f.matteFrame, f.videoFrame);
    if (f.video == a) {
      EXPECT_EQ(fs::path(f.left).filename(), "clip.wav");
      ++heard;
    } else {
      EXPECT_TRUE(f.left.empty());
    }
    // The single audio companion is reported on the left, so the right side stays empty even while
    // clip.wav is heard.
    EXPECT_TRUE(f.right.empty());
  }
  // The bounds allow two frames of slack: 18 of the 20 queued, and 8 of the 10 that have sound.
  EXPECT_GE(shown, 18);
  EXPECT_GE(heard, 8);
}

TEST_F(DigiServerTest, GraphEventsStopOnCompletionAndIgnoreAborts) {
  // Long enough that the clip's own end never comes while the test runs on a loaded machine.
  const auto a = Clip("a", 3000);
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Play(0, 0, 0, 0));
  // An abort leaves this player running, whereas the DigiSuite LE player stops on the same event.
  Emulator::Get().PostGraphEvent(mtx::EC_ERRORABORT, -5, 0);
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_TRUE(player->Started());

  // A pending MQ notice takes the event queued behind it off the queue.
  static mtx::MQOleEvent pending;
  pending.status = mtx::kMQStatusEventPending;
  // Posted in one call so that the completion is already queued when the notice is handled. It is
  // swallowed with the notice, so the player keeps running and records no error.
  Emulator::Get().PostGraphEvents({{mtx::EC_OLE_EVENT, long(&pending), 0}, {mtx::EC_COMPLETE, 0, 0}});
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  EXPECT_TRUE(player->Started());
  EXPECT_TRUE(player->TakeErrorText().empty());

  // An OLE event with no object behind it and an unknown code are both reported as unhandled, and
  // their texts are joined by a line break. EC_OLE_EVENT prints as 24.
  Emulator::Get().PostGraphEvent(mtx::EC_OLE_EVENT, 0, 0);
  Emulator::Get().PostGraphEvent(77, 0, 0);
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  EXPECT_EQ(player->TakeErrorText(),
            "Kesto: Unhandled hardware exception has occurred. Event Code [24]\r\n"
            "Kesto: Unhandled hardware exception has occurred. Event Code [77]");

  // The same completion event, now with no notice ahead of it, does stop the player.
  Emulator::Get().PostGraphEvent(mtx::EC_COMPLETE, 0, 0);
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  EXPECT_FALSE(player->Started());
}

TEST_F(DigiServerTest, OnlySevereMqEventsShowABox) {
  auto player = Player();
  // Severity 1 is recorded without a box. The text shows the code as eight hex digits, followed by
  // the first string, which names the source.
  Emulator::Get().PostMQEvent(0x20001, 0x1234, 1, {"SDTI 0", "late frame"});
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  EXPECT_TRUE(m_prompt.Asked().empty());
  EXPECT_EQ(player->TakeErrorText(), "dwSeverity = 00000001 description = late frame\nError code: 00001234 SDTI 0");

  // This switch notice leaves no text at all, although its severity equals that of the event
  // before it.
  Emulator::Get().PostMQEvent(mtx::kMQCategorySwitch, 0x4106F, 1, {"Video 1", "notice"});
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  EXPECT_TRUE(player->TakeErrorText().empty());

  // Severity 4 brings up the box. The text takes another form, which drops the source name, and
  // the box puts its own heading in front.
  Emulator::Get().PostMQEvent(0x20001, 0xBEEF, 4, {"SDTI 0", "codec failure"});
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  const std::string text =
      "An error occurred during the playback of the filter graph.\r\nDescription: codec failure\nError code: 0000BEEF";
  EXPECT_EQ(player->TakeErrorText(), text);
  const auto asked = m_prompt.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Internal Clip Player Error\r\n" + text);
}

TEST_F(DigiServerTest, AStopAtTheStartOfTheScrubListStaysThere) {
  const auto a = Clip("a", 100);
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 100, 0, 0, 0));
  ASSERT_TRUE(player->EnableScrubbing());
  // With more than 50 frames in the list, its end cannot be what holds the position back.
  ASSERT_GT(player->GetScrubCutListDuration(), 50);
  ASSERT_TRUE(player->PlayScrub());
  // No clock step lies between play and stop, so the scrub is still at 0. The DigiSuite LE would
  // move 8 on, and NextFrame would then make it 9.
  ASSERT_TRUE(player->StopScrub());
  ASSERT_TRUE(player->NextFrame());
  EXPECT_EQ(player->GetScrubPosition(), 1);  // the DigiSuite LE player would be at 9

  // Rewind while the scrub plays stops it first.
  ASSERT_TRUE(player->PlayScrub());
  Step(5);
  ASSERT_TRUE(player->Rewind());
  // These steps would carry the position off 0 again if the scrub were still playing.
  Step(3);
  EXPECT_EQ(player->GetScrubPosition(), 0);
  EXPECT_TRUE(player->DisableScrubbing());
  // Leaving scrub mode has to bring back the playback graph with its switching sources.
  EXPECT_TRUE(Holds(Emulator::Get().Filters(), "Video 1"));
}

TEST_F(DigiServerTest, AClipWhoseAudioDoesNotLoadIsCuedSilent) {
  const auto a = Clip("a", 20);
  auto player = Player();
  ASSERT_TRUE(player->Load(a, 0, 1, 1, 0, 0, 0, 0, 0));
  // Armed after Init and Load, so the count begins with the connections that Play makes.
  Emulator::Get().FailConnect(3);  // video and matte connect; the audio source does not
  ASSERT_TRUE(player->Play(0, 0, 0, 0)) << player->GetErrorText();
  // Play succeeds, yet the failure is still recorded for the caller to read.
  EXPECT_NE(player->GetErrorText().find("Could not load audio cutlist element"), std::string::npos);
  Step(5);
  EXPECT_FALSE(Emulator::Get().Frames().back().video.empty());
}

}  // namespace
}  // namespace tolvex
