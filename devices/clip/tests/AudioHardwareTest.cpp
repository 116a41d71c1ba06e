// The audio clip device on its worker thread, playing to the ALSA "null" device: a load opens a file
// under the next alias, the same file again only goes back to its start, play before any load is
// refused as not ready, a move to any timecode rewinds, the end of the sound (its notice) clears the
// playing flag while the notice of a stop does not, and Configure runs the sound settings program.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/clip/AudioHardware.h"
#include "devices/clip/ClipDevices.h"
#include "platform/MessageHub.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"
#include "platform/testing/SilentWave.h"

namespace kesto {
namespace {

class AudioDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    CAudioHardware::SetOutputDevice("null");
    first = (scratch.Path() / "first.wav").string();
    second = (scratch.Path() / "second.wav").string();
    testing::WriteSilentWave(first, 800);
    testing::WriteSilentWave(second, 800);
    std::ofstream(scratch.Path() / "text.wav") << "not a wave file at all, only text";
  }
  void TearDown() override {
    audio.Shutdown(1000);
    CAudioHardware::SetOutputDevice("");
  }
  std::string ErrorText() {
    char text[300] = "";
    audio.GetLastError(text, sizeof text);
    return text;
  }
  testing::ScratchFolder scratch;
  std::string first, second;
  CAudioHardware audio;
};

TEST_F(AudioDeviceTest, LoadsOpenUnderTheNextAliasAndTheSameFileOnlyRewinds) {
  EXPECT_FALSE(audio.Play(0, -1, -1, -1, false)) << "nothing is open yet";
  EXPECT_EQ(audio.LastErrorNumber(), CAudioHardware::kErrorNotReady);
  EXPECT_FALSE(ErrorText().empty());
  EXPECT_FALSE(audio.Rewind(0));

  ASSERT_TRUE(audio.Load(0, first, 2, 0, 0, 0, 0, 0));
  EXPECT_EQ(audio.OpenAlias(), "Audio Hardware0");
  ASSERT_TRUE(audio.Play(0, -1, -1, -1, false));
  EXPECT_FALSE(audio.IsAtStart());
  // The same file again: no new alias, back at the start, success.
  EXPECT_TRUE(audio.Load(0, first, 2, 0, 0, 0, 0, 0));
  EXPECT_EQ(audio.OpenAlias(), "Audio Hardware0");
  EXPECT_TRUE(audio.IsAtStart());
  EXPECT_FALSE(audio.GetPlayingFlag());
  // Another file closes the first.
  EXPECT_TRUE(audio.Load(0, second, 2, 0, 0, 0, 0, 0));
  EXPECT_EQ(audio.OpenAlias(), "Audio Hardware1");
  EXPECT_EQ(audio.LastErrorNumber(), 0);
  EXPECT_EQ(ErrorText(), "");
}

TEST_F(AudioDeviceTest, FilesThatCannotPlayAreRefusedWithTheirReason) {
  struct Case {
    std::string path;
    int error;
  };
  for (const Case& c : {Case{(scratch.Path() / "missing.wav").string(), CAudioHardware::kErrorNoFile},
                        Case{scratch.Path().string(), CAudioHardware::kErrorNoFile},
                        Case{(scratch.Path() / "text.wav").string(), CAudioHardware::kErrorNotWave}}) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(audio.Load(0, c.path, 2, 0, 0, 0, 0, 0));
    EXPECT_EQ(audio.LastErrorNumber(), c.error);
    EXPECT_EQ(audio.OpenAlias(), "");
    EXPECT_FALSE(audio.Play(0, -1, -1, -1, false));
  }
}

TEST_F(AudioDeviceTest, AnyTimecodeRewindsAndTheSoundsEndClearsThePlayingFlag) {
  ASSERT_TRUE(audio.Load(0, first, 2, 0, 0, 0, 0, 0));
  ASSERT_TRUE(audio.Play(0, -1, -1, -1, false));
  ASSERT_TRUE(audio.WaitUntilNotPlaying(10000)) << "the end of the sound did not come";
  EXPECT_FALSE(audio.GetPlayingFlag()) << "the sound played to its end";
  EXPECT_TRUE(audio.SetTimeCode(0, 500));
  EXPECT_TRUE(audio.IsAtStart());
  // A stop during play leaves the position where it was.
  ASSERT_TRUE(audio.Play(0, -1, -1, -1, false));
  EXPECT_TRUE(audio.Stop(0));
  EXPECT_FALSE(audio.GetPlayingFlag());
  EXPECT_FALSE(audio.IsAtStart());
  EXPECT_EQ(audio.GetTimeCode(0), 0);
  EXPECT_TRUE(audio.IsConnected(0));
  // Without a file open, only a sound output that opens counts as connected.
  audio.Shutdown(1000);
  EXPECT_TRUE(audio.IsConnected(0)) << "the null output opens";
  CAudioHardware::SetOutputDevice("kesto-no-such-output");
  EXPECT_FALSE(audio.IsConnected(0));
  EXPECT_EQ(audio.LastErrorNumber(), CAudioHardware::kErrorNoOutput);
  CAudioHardware::SetOutputDevice("null");
  std::string title;
  audio.GetClipTitle(title);
  EXPECT_EQ(title, "Wa&ve");
  EXPECT_NE(dynamic_cast<CAudioHardware*>(FindClipDevice("Audio Hardware")), nullptr) << "the program's own device";
}

TEST_F(AudioDeviceTest, TheNoticeOfAStopIsNotTakenForTheEndOfTheNextPlay) {
  testing::WriteSilentWave(first, 80000);  // ten seconds at 8 kHz
  ASSERT_TRUE(audio.Load(0, first, 2, 0, 0, 0, 0, 0));
  ASSERT_TRUE(audio.Play(0, -1, -1, -1, false));
  EXPECT_TRUE(audio.Running()) << "the work runs on the device's thread";
  ASSERT_TRUE(audio.WaitUntilNotPlaying(10000));
  // A stop clears the flag itself; the notice that follows it is only forgotten, so the end of the next
  // play still clears the flag.
  ASSERT_TRUE(audio.Play(0, -1, -1, -1, false));
  EXPECT_TRUE(audio.Stop(0));
  EXPECT_FALSE(audio.GetPlayingFlag());
  ASSERT_TRUE(audio.Play(0, -1, -1, -1, false));
  EXPECT_TRUE(audio.WaitUntilNotPlaying(10000));
}

TEST_F(AudioDeviceTest, TheNotifyWindowHearsTheEndOfAPlayUntilItIsReleased) {
  QueueMessageHub hub;
  SetMessageHub(&hub);
  const ReceiverId panel = hub.AddReceiver("panel");
  std::mutex lock;
  std::condition_variable heard;
  int notices = 0;
  hub.SetHandler(panel, CAudioHardware::kMciNotifyMessage, [&](Message&) {
    std::lock_guard guard(lock);
    ++notices;
    heard.notify_all();
    return LRESULT(1);
  });
  audio.SetNotifyWindow(panel);
  ASSERT_TRUE(audio.Load(0, first, 2, 0, 0, 0, 0, 0));
  ASSERT_TRUE(audio.Play(0, -1, -1, -1, false));
  {
    std::unique_lock wait(lock);
    ASSERT_TRUE(heard.wait_for(wait, std::chrono::seconds(10), [&] { return notices == 1; }));
  }
  EXPECT_FALSE(audio.GetPlayingFlag());
  // Released: the next end reaches only the device.
  audio.SetNotifyWindow(0);
  ASSERT_TRUE(audio.Load(0, second, 2, 0, 0, 0, 0, 0));
  ASSERT_TRUE(audio.Play(0, -1, -1, -1, false));
  ASSERT_TRUE(audio.WaitUntilNotPlaying(10000));
  hub.Shutdown();
  SetMessageHub(nullptr);
  EXPECT_EQ(notices, 1);
}

TEST_F(AudioDeviceTest, WithoutAWorkerTheDeviceWorksOnItsCallersThread) {
  CAudioHardware direct(false);
  ASSERT_TRUE(direct.Load(0, first, 2, 0, 0, 0, 0, 0));
  EXPECT_EQ(direct.OpenAlias(), "Audio Hardware0");
  ASSERT_TRUE(direct.Play(0, -1, -1, -1, false));
  EXPECT_TRUE(direct.WaitUntilNotPlaying(10000));
  EXPECT_TRUE(direct.Rewind(0));
  EXPECT_TRUE(direct.IsAtStart());
  EXPECT_TRUE(direct.Shutdown(1000));
  EXPECT_EQ(direct.OpenAlias(), "");
}

TEST_F(AudioDeviceTest, ConfigureRunsTheSoundSettingsProgramAndWaits) {
  Registry::SetFolder(scratch.Path() / "settings");
  EXPECT_FALSE(audio.Configure(nullptr));  // none configured
  const auto mark = scratch.Path() / "ran";
  const auto script = scratch.Path() / "sound-settings.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nsleep 0.2\ntouch \"$1\"\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  WriteProfileString("Audio Hardware", "ConfigureCommand", script.string() + " " + mark.string());
  EXPECT_TRUE(audio.Configure(nullptr));
  EXPECT_TRUE(std::filesystem::exists(mark));
  Registry::SetFolder({});
}

}  // namespace
}  // namespace kesto
