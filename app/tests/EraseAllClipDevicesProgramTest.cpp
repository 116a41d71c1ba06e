// Erase All Outputs from the running program's Edit menu stops what the clip devices play besides the
// channels: the internal clip player (the emulated DigiSuite LE board) and the audio device's sound.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/tests/OnAirProgram.h"
#include "clip_bridge/tests/ClipFixture.h"
#include "devices/clip/AudioHardware.h"
#include "devices/clip/ClipDevices.h"
#include "document/TimelineDocCommands.h"
#include "platform/Registry.h"
#include "platform/testing/SilentWave.h"

namespace kesto {
namespace {

// Each test starts the program itself, sets playback going directly on the device objects, then
// triggers the menu command and pumps Qt events until the sound reports that it has stopped. SetUp
// only selects the audio output, because a board has to be registered before StartProgram for the
// program to connect its clip player. The first test plays a clip and a sound together, the second
// a sound with no connected board.
class EraseAllClipDevicesProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override {
    CAudioHardware::SetOutputDevice("null");
  }
  void TearDown() override {
    // The output device is a static setting that outlives the fixture, so it is changed only once
    // the base teardown has run.
    testing::OnAirProgramTest::TearDown();
    CAudioHardware::SetOutputDevice("");
  }
  // The machine's DigiSuite LE board, as its driver registers it.
  static void RegisterMatroxBoard() {
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\MOVIE2\\BACKPLANE0\\Settings", &key);
    RegSetDword(key, "VideoStandard", 1);
    RegCloseKey(key);
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\MOVIE2\\Backplane0\\Connector0", &key);
    RegSetString(key, "Name", "DigiSuiteLE");
    RegCloseKey(key);
  }
  void EraseAll() {
    // A failed assertion here leaves only this helper; the calling test carries on to its own
    // wait.
    QAction* erase = MenuCommand(doccmd::kEraseAllOutputs);
    ASSERT_NE(erase, nullptr);
    // Qt ignores trigger() on a disabled action, so this tells a disabled command from one that
    // ran without effect.
    ASSERT_TRUE(erase->isEnabled());
    erase->trigger();
  }
};

TEST_F(EraseAllClipDevicesProgramTest, TheClipPlayerAndTheSoundStop) {
  RegisterMatroxBoard();
  StartProgram("erase-all-clips");
  CAllHardware* player = GetMatroxDevice();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->IsConnected(0)) << "the program did not start its clip player on the board";
  const std::string clip = (m_folder.Path() / "clip.avi").string();
  ASSERT_TRUE(tolvex::testing::WriteMjpeg(clip, 400, 40));
  ASSERT_TRUE(player->Load(0, clip, 0x43, 0, 0, 0, 0, 0));
  ASSERT_TRUE(player->Play(1, 0, 0, 0, true));
  ASSERT_TRUE(player->IsPlaying());

  auto* audio = dynamic_cast<CAudioHardware*>(GetAudioDevice());
  ASSERT_NE(audio, nullptr);
  const std::string sound = (m_folder.Path() / "sound.wav").string();
  // The wave gets 30 * 8000 = 240000 as its length: a sound ending by itself would also satisfy
  // the wait below.
  testing::WriteSilentWave(sound, 30 * 8000);
  ASSERT_TRUE(audio->Load(0, sound, 2, 0, 0, 0, 0, 0));
  ASSERT_TRUE(audio->Play(0, -1, -1, -1, false));
  ASSERT_TRUE(audio->GetPlayingFlag());

  EraseAll();
  // The menu's command reaches the document through the main window's event loop.
  EXPECT_TRUE(testing::WaitUntil([&] {
    // The test occupies the thread that would run the event loop, so each poll has to deliver the
    // pending events itself.
    QApplication::processEvents();
    return !audio->GetPlayingFlag();
  })) << "the sound plays on after Erase All";
  // Checked once, without another wait: the clip must have stopped by the time the sound has.
  EXPECT_FALSE(player->IsPlaying()) << "the clip plays on after Erase All";
}

TEST_F(EraseAllClipDevicesProgramTest, WithoutABoardTheSoundStillStops) {
  StartProgram("erase-all-sound");
  // Holds both when there is no device object and when there is one with nothing connected at
  // index 0.
  ASSERT_FALSE(GetMatroxDevice() != nullptr && GetMatroxDevice()->IsConnected(0));
  auto* audio = dynamic_cast<CAudioHardware*>(GetAudioDevice());
  ASSERT_NE(audio, nullptr);
  const std::string sound = (m_folder.Path() / "sound.wav").string();
  testing::WriteSilentWave(sound, 30 * 8000);
  ASSERT_TRUE(audio->Load(0, sound, 2, 0, 0, 0, 0, 0));
  ASSERT_TRUE(audio->Play(0, -1, -1, -1, false));
  EraseAll();
  EXPECT_TRUE(testing::WaitUntil([&] {
    QApplication::processEvents();
    return !audio->GetPlayingFlag();
  }));
}

}  // namespace
}  // namespace kesto
