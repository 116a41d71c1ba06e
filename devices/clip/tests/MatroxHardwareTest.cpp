// The Matrox clip device on the emulated DigiSuite LE board: its worker thread with a request block per
// post, bounded waits, the clip operations reaching the board, ports, the switcher delay, the error
// texts, and the driver restart after a run that did not end cleanly.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "clip_bridge/DigiSuiteLEKore.h"
#include "clip_bridge/MatroxInterface.h"
#include "clip_bridge/tests/ClipFixture.h"
#include "devices/clip/MatroxHardware.h"
#include "devices/clip/OSServiceMgr.h"
#include "outside/matrox/MtxEmulator.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using mtx::emu::Emulator;

class MatroxHardwareTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() / ("kesto_matrox_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_folder);
    fs::create_directories(m_folder / "settings");
    Registry::SetFolder(m_folder / "settings");
    HKEY k = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\MOVIE2\\BACKPLANE0\\Settings", &k);
    RegSetDword(k, "VideoStandard", 1);  // PAL, as the clips
    RegCloseKey(k);
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\MOVIE2\\Backplane0\\Connector0", &k);
    RegSetString(k, "Name", "DigiSuiteLE");
    RegCloseKey(k);
    Emulator::Get().SetSteppedClock(true);
    Emulator::Get().ClearFailures();
    Emulator::Get().ClearFrames();
  }
  void TearDown() override {
    Emulator::Get().HoldRuns(false);
    Emulator::Get().ClearFailures();
    Registry::SetFolder({});
    fs::remove_all(m_folder);
  }
  std::string Clip(const std::string& name, int frames) {
    const fs::path path = m_folder / (name + ".avi");
    EXPECT_TRUE(tolvex::testing::WriteMjpeg(path, frames, 40));
    return path.string();
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) {
      Emulator::Get().Step(1);
      ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
    }
  }
  fs::path m_folder;
};

TEST_F(MatroxHardwareTest, WithoutItsWorkerEveryOperationAnswersAtOnce) {
  CMatroxHardware device;
  EXPECT_FALSE(device.Running());
  EXPECT_FALSE(device.Play(0, 0, 0, 0, false));
  EXPECT_FALSE(device.Load(0, Clip("a", 40), 7, 0, 0, 0, 0, 0));
  EXPECT_EQ(device.GetTimeCode(0), 0);
  EXPECT_EQ(device.GetSwitcherDelay(), 0);
  EXPECT_FALSE(device.IsConnected(0));
  char text[64];
  EXPECT_NE(device.GetLastError(text, int(sizeof text)), 0);
  EXPECT_STREQ(text, "The Internal Clip Player is not available");
  EXPECT_TRUE(device.VerifyFile(Clip("b", 10)));
  EXPECT_FALSE(device.VerifyFile((m_folder / "missing.avi").string()));
  EXPECT_TRUE(device.Shutdown(1000));
}

TEST_F(MatroxHardwareTest, AClipLoadedOnTheDevicePlaysOnTheBoard) {
  CMatroxHardware device;
  ASSERT_TRUE(device.Start(0));
  ASSERT_TRUE(device.IsConnected(0));
  ASSERT_TRUE(device.Running());
  EXPECT_EQ(device.GetPortCount(0), 1);
  EXPECT_EQ(device.GetActivePort(0), 1);
  EXPECT_FALSE(device.SelectPort(0, 3));  // above the count: nothing posted
  EXPECT_EQ(GetProfileInt("KestoStatus", "Exit", 0), 2);  // until the program ends cleanly

  const std::string clip = Clip("clip", 40);
  ASSERT_TRUE(device.VerifyFile(clip));
  ASSERT_TRUE(device.Load(0, clip, 0x47, 0, 0, 0, 0, 0));
  auto* player = dynamic_cast<tolvex::CDigiSuiteLEKore*>(device.Interface()->Player(1));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->VideoTrack().back().loop, 1);  // loop, audio and video of 0x47; higher bits dropped
  Emulator::Get().ClearFrames();
  ASSERT_TRUE(device.Play(1, 0, 0, 0, false));
  EXPECT_TRUE(device.IsPlaying());
  ASSERT_TRUE(Emulator::Get().WaitIdle(10000));
  Step(5);
  int shown = 0;
  for (const auto& f : Emulator::Get().Frames()) shown += f.video == clip ? 1 : 0;
  EXPECT_GE(shown, 4);
  EXPECT_TRUE(device.Stop(0));

  // A file of the wrong kind is refused with the player's own words.
  const fs::path wave = m_folder / "sound.wav";
  ASSERT_TRUE(tolvex::testing::WriteWav(wave, 10));
  EXPECT_FALSE(device.Load(0, wave.string(), 3, 0, 0, 0, 0, 0));
  char small[10];
  EXPECT_NE(device.GetLastError(small, int(sizeof small)), 0);
  EXPECT_STREQ(small, "Internal ");  // cut to the buffer

  // The switcher delay: the setting, clamped; else the card set's.
  EXPECT_EQ(device.GetSwitcherDelay(), 200);
  WriteProfileInt("Matrox", "Delay", 5000);
  EXPECT_EQ(device.GetSwitcherDelay(), 2000);
  EXPECT_EQ(device.SwitcherDelay(), 2000);
  EXPECT_TRUE(device.Shutdown(10000));
  EXPECT_FALSE(device.IsConnected(0));
}

TEST_F(MatroxHardwareTest, EachPostGetsItsOwnAnswerAndAHangingCallTimesOut) {
  CMatroxHardware device;
  ASSERT_TRUE(device.Start(0));
  const std::string clip = Clip("clip", 60);
  ASSERT_TRUE(device.Load(0, clip, 3, 0, 0, 0, 0, 0));
  const int duration = device.GetDuration();
  ASSERT_GT(duration, 0);
  // Two threads post at once; a shared block would hand one thread the other's answer.
  std::atomic<int> wrong{0};
  std::thread other([&] {
    for (int i = 0; i < 200; ++i)
      if (device.GetActivePort(0) != 1 || device.IsScrubbing()) ++wrong;
  });
  for (int i = 0; i < 200; ++i)
    if (device.GetDuration() != duration) ++wrong;
  other.join();
  EXPECT_EQ(wrong.load(), 0);

  // The board hangs in a play: the caller gets false in bounded time, and the late answer never reaches
  // the next caller.
  device.SetPostTimeout(200);
  Emulator::Get().HoldRuns(true);
  EXPECT_FALSE(device.Play(0, 0, 0, 0, false));
  Emulator::Get().HoldRuns(false);
  device.SetPostTimeout(CMatroxHardware::kPostTimeoutMs);
  EXPECT_EQ(device.GetDuration(), duration);
  EXPECT_TRUE(device.IsPlaying());
  EXPECT_TRUE(device.Stop(0));
  EXPECT_TRUE(device.Shutdown(10000));
}

TEST_F(MatroxHardwareTest, ARunThatDidNotEndCleanlyRestartsTheDriverService) {
  WriteProfileInt("KestoStatus", "Exit", 2);
  const int starts = Emulator::Get().ServiceStarts();
  CMatroxHardware device;
  ASSERT_TRUE(device.Start(0));
  EXPECT_EQ(Emulator::Get().ServiceStarts(), starts + 1);
  COSServiceMgr service("DigiCtrl");
  int hint = -1;
  EXPECT_EQ(service.GetStatusText(&hint), "Running");
  EXPECT_EQ(hint, 0);
  COSServiceMgr none("NoSuchDriver");
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(none.GetStatusText(&hint), "No driver");
  EXPECT_FALSE(none.Restart(100));
  EXPECT_TRUE(device.Shutdown(10000));
}

TEST_F(MatroxHardwareTest, ConfigureRunsTheConfiguredProgramAndWaits) {
  CMatroxHardware device;
  EXPECT_FALSE(device.Configure(nullptr));  // none configured
  const fs::path mark = m_folder / "ran";
  const fs::path script = m_folder / "panel.sh";
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    std::fprintf(f, "#!/bin/sh\nsleep 0.2\ntouch \"$1\"\n");
    std::fclose(f);
    fs::permissions(script, fs::perms::owner_all);
  }
  WriteProfileString("Matrox", "ConfigureCommand", script.string() + " " + mark.string());
  EXPECT_TRUE(device.Configure(nullptr));
  EXPECT_TRUE(fs::exists(mark));  // it waited for the program to end
}

}  // namespace
}  // namespace kesto
