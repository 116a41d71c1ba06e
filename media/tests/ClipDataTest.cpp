// The clip record: its stored versions, the class-wide load state and the device calls of load, cue,
// go to a frame, play and loop on each kind of clip device.
#include <gtest/gtest.h>

#include <climits>

#include "media/ClipData.h"
#include "media/ClipDevices.h"
#include "media/tests/ClipFixtures.h"
#include "platform/Prompt.h"
#include "platform/testing/ArchiveBytes.h"

namespace kesto {
namespace {

using testing::ClipCall;
using testing::PlacedClipDevices;
using testing::TestClipDevice;
using testing::TestClipHost;

// Checks the clip record against recording devices: what it stores, and which device calls each
// operation sends. OnDevice builds a record with known values, the test calls one operation, and
// the device's journal shows the commands and arguments that came out. The load state is shared by
// all records and decides whether a call loads first, so tests set it just before the call they
// check. Refusals show up as a false answer, a changed load state or a message in the prompt.
class ClipDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    // Both values are class-wide and would carry over from the test before. INT_MIN matches
    // neither of the scene numbers used below.
    CClipData::SetLoadState(2);
    clipdev::SetAudioLoaderScene(INT_MIN);
  }
  void TearDown() override { SetPrompt(nullptr); }

  // A record on a device, in 10, out 100, with its file and switches.
  CClipData OnDevice(const std::string& name, int port = 0) {
    CClipData clip;
    clip.SetHardwareName(name);
    // The order is port, label, in point, out point, length.
    clip.SetClip({port, name, 10, 100, 90});
    clip.FileName = "clip.avi";
    clip.SetVideo(true);
    clip.SetAudio(true);
    // The two delays differ so that a swap between them would show in the stored record or the
    // Load arguments.
    clip.KeyDelay = 3;
    clip.AudioDelay = 4;
    return clip;
  }

  PlacedClipDevices devices;
  TestClipHost host;
  ScriptedPrompt prompt;
};

// Writes the layout of versions 1 to 4, where each version appends to the one before: 2 adds
// hardware, file and three separate switches, 3 adds two delays, and 4 adds the loop frame. For
// version 1 the hardware and switch arguments are therefore not written at all.
std::vector<uint8_t> OldRecord(int version, const std::string& hardware, int loop, int audio, int video) {
  return testing::Store([&](Archive& ar) {
    ar << LONG(version) << LONG(7) << std::string("label") << LONG(10) << LONG(200) << LONG(190);
    if (version >= 2) ar << hardware << std::string("old.avi") << LONG(loop) << LONG(audio) << LONG(video);
    if (version >= 3) ar << LONG(5) << LONG(6);
    if (version >= 4) ar << LONG(50);
  });
}

TEST_F(ClipDataTest, AVersionFiveRecordRoundTripsWithItsTwelveFields) {
  CClipData clip = OnDevice("Tavisk DDR", 3);
  clip.SetFlags(CClipData::FlagLoop | CClipData::FlagPlayToEnd, true);
  clip.LoopFrame = 44;
  const std::vector<uint8_t> bytes = testing::Store([&](Archive& ar) { clip.Serialize(ar); });
  // Nine ints and three strings with a length byte each.
  EXPECT_EQ(bytes.size(), 9 * 4 + (1 + 10) + (1 + 10) + (1 + 8));
  CClipData read;
  // A value set beforehand shows that reading replaces it.
  read.FileName = "before";
  EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
  EXPECT_EQ(read.Version, 5);
  EXPECT_EQ(read.Port, 3);
  EXPECT_EQ(read.DeviceLabel, "Tavisk DDR");
  EXPECT_EQ(read.InPoint, 10);
  EXPECT_EQ(read.OutPoint, 100);
  EXPECT_EQ(read.Length, 90);
  EXPECT_EQ(read.HardwareName, "Tavisk DDR");
  // The device pointer is not among the stored fields. Reading finds it again from the hardware
  // name.
  EXPECT_EQ(read.Device, &devices.tavisk);
  EXPECT_EQ(read.FileName, "clip.avi");
  EXPECT_EQ(read.Flags, clip.Flags);
  EXPECT_EQ(read.KeyDelay, 3);
  EXPECT_EQ(read.AudioDelay, 4);
  EXPECT_EQ(read.LoopFrame, 44);
  // A Tavisk DDR record must be loaded again.
  EXPECT_EQ(CClipData::GetLoadState(), 2);
}

TEST_F(ClipDataTest, OlderVersionsReadByTheirOwnRules) {
  struct Case {
    int version;
    const char* hardware;
    int loop, audio, video;
    const char* name;
    int flags;  // expected, starting from FlagAudio with file "kept"
    const char* file;
    int keyDelay, loopFrame;
  };
  // In the version 2 row, audio 0 clears the FlagAudio that was set beforehand, leaving loop and
  // video. In the version 4 row, loop 7 gives plain FlagLoop, so a switch counts as on when it is
  // not zero.
  const Case cases[] = {
      // Version 1: a Quon clip; file and switches stay as they were.
      {1, "", 0, 0, 0, "Quon", CClipData::FlagAudio, "kept", 0, 0},
      {2, "Tavisk DDR", 1, 0, 1, "Tavisk DDR", CClipData::FlagLoop | CClipData::FlagVideo, "old.avi", 0, 0},
      // The internal clip player always has video.
      {3, "Matrox", 0, 1, 0, "Matrox", CClipData::FlagAudio | CClipData::FlagVideo, "old.avi", 5, 0},
      {3, "Quon", 0, 1, 0, "Quon", CClipData::FlagAudio, "old.avi", 5, 0},
      {4, "Audio Hardware", 7, 0, 0, "Audio Hardware", CClipData::FlagLoop, "old.avi", 5, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CClipData read;
    read.FileName = "kept";
    read.Flags = CClipData::FlagAudio;
    // Versions 1 and 2 store no key delay, and the expected 0 shows that this 99 is reset, while
    // version 1 leaves the file name and flags alone.
    read.KeyDelay = 99;
    const std::vector<uint8_t> bytes = OldRecord(c.version, c.hardware, c.loop, c.audio, c.video);
    EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { read.Serialize(ar); }), 0u);
    EXPECT_EQ(read.Version, c.version);
    EXPECT_EQ(read.Port, 7);
    EXPECT_EQ(read.Length, 190);
    EXPECT_EQ(read.HardwareName, c.name);
    EXPECT_EQ(read.Device, FindClipDevice(c.name));
    EXPECT_EQ(read.FileName, c.file);
    EXPECT_EQ(read.Flags, c.flags);
    EXPECT_EQ(read.KeyDelay, c.keyDelay);
    EXPECT_EQ(read.LoopFrame, c.loopFrame);
  }
}

TEST_F(ClipDataTest, ANewerVersionOrACutRecordIsRefused) {
  // The body is a complete version 5 record, so only the version number can cause the refusal.
  const std::vector<uint8_t> newer = testing::Store([](Archive& ar) {
    ar << LONG(6) << LONG(1) << std::string("x") << LONG(0) << LONG(0) << LONG(0) << std::string("Quon")
       << std::string("f") << LONG(0) << LONG(0) << LONG(0) << LONG(0);
  });
  CClipData read;
  EXPECT_EQ(testing::CauseOf(newer, [&](Archive& ar) { read.Serialize(ar); }), ArchiveException::badSchema);
  // A string length beyond the bytes left.
  std::vector<uint8_t> cut = testing::Store([](Archive& ar) { ar << LONG(5) << LONG(1); });
  // The length byte promises 200 characters and a single one follows.
  cut.push_back(200);
  cut.push_back('a');
  EXPECT_NE(testing::CauseOf(cut, [&](Archive& ar) { read.Serialize(ar); }), ArchiveException::none);
}

TEST_F(ClipDataTest, CopyingFindsTheDeviceAgainAndKeepsOwnerAndPath) {
  CClipData from = OnDevice("Tavisk DDR");
  CClipData to;
  to.FileName = "clip.avi";
  to.ClipFilePath = "mine.ccf";
  // Starting from 0 makes the 2 after the copy visible as the assignment's own doing.
  CClipData::SetLoadState(0);
  to = from;
  EXPECT_EQ(to.Device, &devices.tavisk);
  EXPECT_EQ(to.ClipFilePath, "mine.ccf");
  EXPECT_EQ(CClipData::GetLoadState(), 2);  // same file on the Tavisk DDR device
  CClipData::SetLoadState(0);
  CClipData other = OnDevice("Matrox");
  to = other;
  EXPECT_EQ(CClipData::GetLoadState(), 0);
  // OnDevice switches on both video and audio for each record, so the differing answers come from
  // the device and not from the switches.
  EXPECT_EQ(to.GetMediaType(), "Video");
  to = OnDevice("Audio Hardware");
  EXPECT_EQ(to.GetMediaType(), "Audio");
}

TEST_F(ClipDataTest, DeviceCallsOfCueGoToAndPlayPerDeviceKind) {
  struct Case {
    const char* device;
    std::vector<std::string> cue, gotoFrame, play;
  };
  const Case cases[] = {
      {"Quon", {"Load", "SetTimeCode"}, {"Load", "SetTimeCode"}, {"Load", "Play"}},
      {"Tavisk DDR", {"Load", "SetTimeCode"}, {"Load", "SetTimeCode"}, {"Load", "Play"}},
      // The cue loaded the audio device for this (scene-less) record: going to a frame only stops it.
      {"Audio Hardware", {"Load", "SetTimeCode"}, {"Stop", "SetTimeCode"}, {"Load", "Play"}},
      // The internal clip player holds its clip: a loaded one only plays; cue and go-to need scrubbing.
      {"Matrox", {}, {}, {"Play"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    CClipData clip = OnDevice(c.device, 2);
    auto* device = dynamic_cast<TestClipDevice*>(clip.Device);
    ASSERT_NE(device, nullptr);
    device->ClearJournal();
    // The state is set back to 0 before each call, because the call before may have moved it and
    // so changed whether a Load is sent.
    CClipData::SetLoadState(0);
    clip.CueClip();
    EXPECT_EQ(device->CommandNames(), c.cue);
    device->ClearJournal();
    CClipData::SetLoadState(0);
    clip.GotoFrame(5);
    EXPECT_EQ(device->CommandNames(), c.gotoFrame);
    // The frame counts from the in point: 10 + 5 = 15, sent on the record's port 2.
    if (!c.gotoFrame.empty()) EXPECT_EQ(device->Commands().back().args, (std::vector<int>{2, 15}));
    device->ClearJournal();
    CClipData::SetLoadState(0);
    EXPECT_TRUE(clip.Play(-1, 0));
    EXPECT_EQ(device->CommandNames(), c.play);
    // A call that gives no port plays on the record's port.
    EXPECT_EQ(device->Commands().back().args, (std::vector<int>{2, -1, -1, -1, 0}));
  }
}

TEST_F(ClipDataTest, LoadPassesItsOptionsAndMovesTheLoadState) {
  CClipData clip = OnDevice("Quon", 5);
  CClipData::SetLoadState(2);
  // The arguments expected below are the port, the option bits, the in and out points, the frame
  // given to LoadFrom, then the key delay 3 and the audio delay 4.
  EXPECT_TRUE(clip.LoadFrom(7));
  EXPECT_EQ(devices.quon.Commands().back(),
            (ClipCall{"Load", {5, 1 | 2 | 0x10, 10, 100, 7, 3, 4}, "clip.avi"}));
  EXPECT_EQ(CClipData::GetLoadState(), 0);
  // The scripted failure puts the load state back to 2, so the next operation tries to load again.
  devices.quon.Set().results["Load"] = false;
  EXPECT_FALSE(clip.LoadFrom(0));
  EXPECT_EQ(CClipData::GetLoadState(), 2);
  // A failed load makes the next go-to give up quietly with success.
  devices.quon.ClearJournal();
  EXPECT_TRUE(clip.GotoFrame(3));
  EXPECT_EQ(devices.quon.CommandNames(), std::vector<std::string>{"Load"});
  // Without a device nothing is called and the answers are false.
  CClipData none;
  EXPECT_FALSE(none.Load("x", false, true, true, 0, 0, 0, 0, 0, false));
  EXPECT_FALSE(none.CueClip());
  EXPECT_FALSE(none.GotoFrame(0));
  EXPECT_FALSE(none.Play(0));
  EXPECT_FALSE(none.IsConnected());
  // This has no answer to check; it only has to return without a device.
  none.SetLoopFrame(5);
}

TEST_F(ClipDataTest, GoToWhileAPlaylistIsBusyTouchesNoDevice) {
  CClipData clip = OnDevice("Quon", 1);
  devices.quon.ClearJournal();
  host.busy = true;
  // Being busy is not reported as a failure: the answer is true although nothing was sent.
  EXPECT_TRUE(clip.GotoFrame(4));
  EXPECT_TRUE(devices.quon.Commands().empty());
}

TEST_F(ClipDataTest, TheAudioDeviceStopsForItsLoaderSceneAndSkipsWhileBusyElsewhere) {
  // These addresses serve only as keys for the host's scene lookup. They point at no object and
  // must not be dereferenced.
  CPrimitive* const sceneOneElement = reinterpret_cast<CPrimitive*>(0x1000);
  CPrimitive* const sceneTwoElement = reinterpret_cast<CPrimitive*>(0x2000);
  host.sceneOf[sceneOneElement] = 1;
  host.sceneOf[sceneTwoElement] = 2;
  CClipData first = OnDevice("Audio Hardware");
  first.Owner = sceneOneElement;
  // The last argument asks for a load for playback. This first one makes scene 1 the loader, so
  // the repeat below sends Stop in place of another Load.
  EXPECT_TRUE(first.Load(first.FileName, false, true, false, 0, 0, 0, 0, 0, true));
  devices.audio.ClearJournal();
  EXPECT_TRUE(first.Load(first.FileName, false, true, false, 0, 0, 0, 0, 0, true));
  EXPECT_EQ(devices.audio.CommandNames(), std::vector<std::string>{"Stop"});
  CClipData second = OnDevice("Audio Hardware");
  second.Owner = sceneTwoElement;
  // The device now plays for scene 1, so the request from scene 2 is refused with load state 3 and
  // without disturbing the sound.
  devices.audio.playing = true;
  devices.audio.ClearJournal();
  EXPECT_FALSE(second.Load(second.FileName, false, true, false, 0, 0, 0, 0, 0, true));
  EXPECT_EQ(CClipData::GetLoadState(), 3);
  EXPECT_TRUE(devices.audio.Commands().empty());
  // Not for playback, the load goes ahead.
  EXPECT_TRUE(second.Load(second.FileName, false, true, false, 0, 0, 0, 0, 0, false));
}

TEST_F(ClipDataTest, TheInternalPlayerScrubsOnlyInThePanelsScrubMode) {
  CClipData clip = OnDevice("Matrox");
  CClipData::SetLoadState(0);
  EXPECT_FALSE(clip.GotoFrame(12));  // no panel
  EXPECT_TRUE(clip.GotoFrame(-1));   // -1 goes to frame 0
  // The time code is 0, not 10 - 1 = 9, so the in point is not added for -1.
  EXPECT_EQ(devices.matrox.Commands().back(), (ClipCall{"SetTimeCode", {0, 0}}));
  devices.matrox.scrubbing = true;
  EXPECT_TRUE(clip.CueClip());
  // Scrub mode alone is not enough: in load state 2 the cue is still refused.
  CClipData::SetLoadState(2);
  EXPECT_FALSE(clip.CueClip());
}

TEST_F(ClipDataTest, TheLoopFrameIsSentOnlyWithinTheClip) {
  struct Case {
    int inPoint, outPoint, loopFrame;
    bool accepted;
    int loadFrom;
  };
  // The limits themselves are refused, so with 10 to 100 a loop frame of 50 passes while 10 and
  // 100 do not. 0 is accepted although it lies before the in point, and loads from 10. An out
  // point of -1 sets no upper limit, so 5000 passes. loadFrom has no meaning in the refused rows.
  const Case cases[] = {
      {10, 100, 0, true, 10},   {10, 100, 50, true, 50},  {10, 100, 10, false, 0}, {10, 100, 100, false, 0},
      {10, 100, 5, false, 0},   {10, -1, 5000, true, 5000}, {10, -1, -1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loopFrame);
    CClipData clip = OnDevice("Quon", 1);
    clip.InPoint = c.inPoint;
    clip.OutPoint = c.outPoint;
    devices.quon.ClearJournal();
    // The prompt keeps its messages over the whole loop, so each case compares with the count at
    // its own start.
    const size_t asked = prompt.Asked().size();
    clip.SetLoopFrame(c.loopFrame);
    if (c.accepted) {
      ASSERT_EQ(devices.quon.CommandNames(), (std::vector<std::string>{"Load", "SetLoopIn"}));
      // OnDevice leaves looping off, so the loop bit in the Load options comes from SetLoopFrame.
      EXPECT_EQ(devices.quon.Commands()[0].args[1] & CClipData::FlagLoop, CClipData::FlagLoop);
      EXPECT_EQ(devices.quon.Commands()[0].args[2], c.loadFrom);
      EXPECT_EQ(devices.quon.Commands()[1].args, std::vector<int>{c.loopFrame});
      EXPECT_EQ(prompt.Asked().size(), asked);
    } else {
      EXPECT_TRUE(devices.quon.Commands().empty());
      ASSERT_EQ(prompt.Asked().size(), asked + 1);
      EXPECT_EQ(prompt.Asked().back().text, "Loop frame must be within start and end points of clip");
    }
  }
}

TEST_F(ClipDataTest, TheTavisksLoopingClipPlaysItsRange) {
  CClipData clip = OnDevice("Tavisk DDR", 0);
  clip.SetLoop(true);
  CClipData::SetLoadState(0);
  // A looping clip sends its range 10 to 100, where the plain play tested above sends -1 for both.
  // The argument 20 arrives as the fourth value.
  EXPECT_TRUE(clip.Play(20));
  EXPECT_EQ(devices.tavisk.Commands().back(), (ClipCall{"Play", {0, 10, 100, 20, 1}}));
  EXPECT_TRUE(clip.PlayRange(30));
  EXPECT_EQ(devices.tavisk.Commands().back(), (ClipCall{"Play", {0, 10, 100, 30, 1}}));
  EXPECT_TRUE(clip.Stop());
  EXPECT_EQ(devices.tavisk.Commands().back(), (ClipCall{"Stop", {0}}));
}

TEST_F(ClipDataTest, TheBoardTimelineNeedsTheMakoPlugin) {
  CClipData clip = OnDevice("Quon", 1);
  // The call fails with a result code and leaves the record on its device.
  EXPECT_EQ(clip.AddToBoardTimeline(), E_NOINTERFACE);
  EXPECT_EQ(clip.HardwareName, "Quon");
}

}  // namespace
}  // namespace kesto
