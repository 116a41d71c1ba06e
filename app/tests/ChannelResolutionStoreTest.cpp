// The channels' stored resolutions: what is saved per channel, what a damaged key leaves alone, and the
// program's frame hooks over a real channel manager.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app/CanvasResolution.h"
#include "app/MainFrame.h"
#include "app/tests/MemoryResolutionChannels.h"
#include "app/tests/TestSupport.h"
#include "app/ui/CanvasResolutionDlg.h"
#include "app/ui/EngineServices.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

using MemoryChannels = MemoryResolutionChannels;

// Path below HKEY_CURRENT_USER of one channel's record. The tests open it directly, so it has to
// name the same key that SerializeChannelResolutions writes.
std::string KeyOf(int number) { return SectionPath("Board Configs") + "\\Board" + std::to_string(number); }

// Gives null when the key cannot be opened, which the round-trip test takes as proof that nothing
// was stored. The caller closes a key that is not null.
HKEY OpenKey(int number) {
  HKEY key = nullptr;
  return RegOpenKeyEx(HKEY_CURRENT_USER, KeyOf(number), &key) == LONG(ERROR_SUCCESS) ? key : nullptr;
}

const VideoResolution kHd{1920, 1080, 1, 1, 0, 0, 29.97f};
const VideoResolution kPal{720, 576, 1067, 1000, 0, 0, 25.0f};

TEST(ChannelResolutionStore, EachChannelRoundTripsUnderItsOwnNumber) {
  testing::ConfigFolder folder;
  MemoryChannels saved;
  // The -1 settings must come back as -1, so a load may not treat them as damage the way it treats
  // the 7 in the damaged-key test.
  saved.channels[0] = {kPal, -1, -1, false, 0};
  saved.channels[1] = {kHd, 1, 0, true, 3};
  saved.channels[3] = {kPal, 0, 1, false, 0};
  SerializeChannelResolutions(saved, true);

  MemoryChannels loaded;
  // No saved raster is 640 by 480, so one that matches its saved value after the load must have
  // come from the store. Channel 2 is loaded too, although it was never saved, and the load still
  // has to return true.
  for (int n : {0, 1, 2, 3}) loaded.channels[n] = {VideoResolution{640, 480, 1, 1, 0, 0, 30.0f}, 0, 0, false, 0};
  EXPECT_TRUE(SerializeChannelResolutions(loaded, false));
  for (int n : {0, 1, 3}) {
    EXPECT_TRUE(loaded.channels[n].raster == saved.channels[n].raster) << "channel " << n;
    EXPECT_EQ(loaded.channels[n].importAspect, saved.channels[n].importAspect) << "channel " << n;
    EXPECT_EQ(loaded.channels[n].autoStandards, saved.channels[n].autoStandards) << "channel " << n;
  }
  // Channel 2 had nothing stored; the antialias settings belong to the board's own record.
  EXPECT_EQ(loaded.channels[2].raster.width, 640);
  EXPECT_FALSE(loaded.channels[1].antialias);
  // A channel that is not there is neither written nor created by a load.
  EXPECT_EQ(OpenKey(2), nullptr);
  EXPECT_EQ(loaded.channels.count(4), 0u);

  // One channel alone: the others keep what they hold.
  loaded.channels[1].raster = kPal;
  loaded.channels[3].raster = kHd;
  // With a channel number only that record is read: channel 1 goes from kPal back to its stored
  // kHd, while channel 3 keeps the kHd just set although kPal is stored for it.
  EXPECT_TRUE(SerializeChannelResolutions(loaded, false, 1));
  EXPECT_TRUE(loaded.channels[1].raster == kHd);
  EXPECT_TRUE(loaded.channels[3].raster == kHd);
}

TEST(ChannelResolutionStore, ADamagedKeyLeavesTheChannelAsItWas) {
  struct Case {
    const char* what;
    const char* name;
    DWORD value;  // 0xFFFFFFFF with a text value means: the frame rate text below
    const char* rate;
    // Expected both as the load's return value and as the choice between the stored raster and the
    // one in memory.
    bool rasterTaken;
  };
  // The raster is taken whole or not at all, while the settings are judged on their own. With a
  // zero Width the channel stays at 1920 by 1080, yet both settings still change from 0 to the
  // stored 1. DWORD(-5) has the same bits as a 32-bit -5.
  const Case cases[] = {
      {"intact", nullptr, 0, nullptr, true},
      {"zero width", "Width", 0, nullptr, false},
      {"negative height", "Height", DWORD(-5), nullptr, false},
      {"zero denominator", "AspectDen", 0, nullptr, false},
      {"rate not a number", nullptr, 0, "fast", false},
      {"negative rate", nullptr, 0, "-25", false},
      {"infinite rate", nullptr, 0, "inf", false},
      {"mode out of range", "AspectGraphics", 7, nullptr, true},
  };
  for (const Case& c : cases) {
    testing::ConfigFolder folder;
    MemoryChannels channels;
    channels.channels[1] = {kPal, 1, 1, false, 0};
    SerializeChannelResolutions(channels, true);
    HKEY key = OpenKey(1);
    ASSERT_NE(key, nullptr) << c.what;
    if (c.name) RegSetDword(key, c.name, c.value);
    if (c.rate) RegSetString(key, "FrameRate", c.rate);
    RegCloseKey(key);

    // Raster and settings all differ from the stored ones, so each check can tell a value that was
    // loaded from one that was left alone.
    channels.channels[1] = {kHd, 0, 0, false, 0};
    EXPECT_EQ(SerializeChannelResolutions(channels, false), c.rasterTaken) << c.what;
    EXPECT_TRUE(channels.channels[1].raster == (c.rasterTaken ? kPal : kHd)) << c.what;
    // The null test comes first because the frame rate cases have no name, and a std::string must
    // not be built from null.
    const bool modeDamaged = c.name && std::string(c.name) == "AspectGraphics";
    EXPECT_EQ(channels.channels[1].importAspect, modeDamaged ? 0 : 1) << c.what;
    EXPECT_EQ(channels.channels[1].autoStandards, 1) << c.what;
  }
}

TEST(ChannelResolutionStore, TheFrameSavesTheProgramChannelsAndLoadsThemBack) {
  testing::ConfigFolder folder;
  EngineServices services;
  CFrameBufferMgr manager;
  ASSERT_EQ(manager.CreateObelChannel(0, nullptr, false), 0);
  CFrameBufferMgr::ChannelPtr channel = manager.GetChannel(0);
  ASSERT_NE(channel, nullptr);

  CMainFrame frame(folder.Path().string(), folder.Path() / "files");
  // The hook keeps a reference to the manager, which is declared before the frame and so outlives
  // it.
  frame.Messages().channelManager = [&manager] { return &manager; };
  InstallCanvasResolution(frame, nullptr);
  ASSERT_TRUE(frame.Commands().takeNewResolution);
  ASSERT_TRUE(frame.Commands().applyAntialias);

  channel->SetImportAspectSetting(1);
  frame.Commands().takeNewResolution();
  HKEY key = OpenKey(0);
  ASSERT_NE(key, nullptr);
  DWORD width = 0;
  EXPECT_EQ(RegGetDword(key, "Width", &width), LONG(ERROR_SUCCESS));
  EXPECT_EQ(int32_t(width), channel->GetRaster().width);
  RegCloseKey(key);

  // The save above stored 1, so reading 1 after this change shows that the load reached the real
  // channel.
  channel->SetImportAspectSetting(0);
  EXPECT_TRUE(SerializeProgramChannelResolutions(frame, false, 0));
  EXPECT_EQ(channel->GetImportAspectSetting(), 1);
  EXPECT_FALSE(SerializeProgramChannelResolutions(frame, false, 1));  // no such channel

  // A channel without a board context has no off-screen context to make again: no error is shown.
  std::string error;
  frame.Commands().showError = [&error](const std::string& text) { error = text; };
  channel->SetAntialias(true, 3);
  frame.Commands().applyAntialias(0);
  frame.Commands().applyAntialias(4);  // no such channel
  EXPECT_EQ(error, "");
  manager.RemoveChannel(channel.get());
}

}  // namespace
}  // namespace kesto
