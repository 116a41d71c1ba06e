// The clip-device interface's defaults, the frame rate, the process-wide devices and their look-up by
// name, start-up and a bounded shut-down.
#include <gtest/gtest.h>

#include <stdexcept>

#include "devices/clip/ClipControl.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/testing/RecordingClipDevice.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

using testing::CRecordingClipDevice;
using testing::ClipCall;

// A device that keeps every default of CAllHardware.
class BareDevice : public CAllHardware {
public:
  // Only these operations are overridden, with fixed answers that no test here checks. Everything
  // else called on a BareDevice reaches CAllHardware itself.
  bool Load(int, const std::string&, int, int, int, int, int, int) override { return true; }
  bool Play(int, int, int, int, bool) override { return true; }
  bool PreRoll(int, int, int, int) override { return true; }
  bool Record(int, int, int, int) override { return true; }
  bool Stop(int) override { return true; }
  bool Jog(int, int) override { return true; }
  bool FastFwd(int) override { return true; }
  bool Rewind(int) override { return true; }
  bool StepForward(int) override { return true; }
  bool StepBack(int) override { return true; }
  bool SetTimeCode(int, int) override { return true; }
  int GetTimeCode(int) override { return -1; }
  bool IsConnected(int) override { return true; }
  bool Configure(int*) override { return true; }
};

TEST(ClipDeviceDefaults, AnswerAsTheInterfaceSays) {
  BareDevice device;
  // The text starts non-empty so that a Browse which refuses but still changes its argument would
  // be caught.
  std::string text = "start";
  EXPECT_FALSE(device.Clear(1));
  EXPECT_FALSE(device.Browse(text));
  EXPECT_EQ(text, "start");
  device.GetClipTitle(text);
  EXPECT_EQ(text, "A&VI File");
  EXPECT_EQ(device.GetDuration(), 0);
  EXPECT_EQ(device.GetTrimIn(), 0);
  EXPECT_EQ(device.GetTrimOut(), -1);  // duration 0 gives -1
  EXPECT_FALSE(device.GetLoop());
  EXPECT_FALSE(device.SetLoopIn(10));
  EXPECT_EQ(device.GetPortCount(1), 1);
  EXPECT_EQ(device.GetActivePort(1), 1);
  EXPECT_FALSE(device.SelectPort(1, 2));
  EXPECT_FALSE(device.CanBrowse());
  EXPECT_TRUE(device.HasTimeCode());
  EXPECT_TRUE(device.CanPlayToEnd());
  EXPECT_FALSE(device.CanLoop());
  EXPECT_FALSE(device.CanClear());
  EXPECT_FALSE(device.CanConfigure());
  EXPECT_EQ(device.TimelineAdd(), E_NOTIMPL);
  EXPECT_EQ(device.GetClipData(nullptr), E_NOTIMPL);
  EXPECT_EQ(device.SetClipData(nullptr), E_NOTIMPL);
  EXPECT_FALSE(device.IsQuonDevice() || device.IsMatroxDevice() || device.IsTaviskDevice() ||
               device.IsAudioDevice() || device.IsPluginDevice());
  EXPECT_EQ(device.GetDeviceNumber("A1"), 0);
  EXPECT_EQ(device.GetDeviceState(1), kClipDeviceNotConfigured);
  EXPECT_TRUE(device.QueryDeviceStatus(0, 0));
  // Both start at 0, so the 99s below show that the default writes its outputs even though it
  // returns 0.
  int board = 0, port = 0;
  EXPECT_EQ(device.ParsePortText("B2", board, port), 0);
  EXPECT_EQ(board, 99);
  EXPECT_EQ(port, 99);
  // Seven filler characters and the terminator: the empty string below proves that the default
  // wrote a terminator at the start instead of leaving the buffer alone.
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(device.GetLastError(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(device.VerifyFile("/nowhere"));
  EXPECT_TRUE(device.Shutdown(10));
  EXPECT_TRUE(device.Start(10));
  EXPECT_FALSE(device.EnableScrubbing() || device.DisableScrubbing() || device.IsScrubbing() ||
               device.SwitchNextClip() || device.IsPlaying() || device.ClearPrevClips() ||
               device.HardwareIsServer() || device.ShowBlack(true));
  EXPECT_EQ(device.GetScrubPosition(), 0);
  EXPECT_EQ(device.GetSwitcherDelay(), 0);
}

// Each switch has a bit of its own, and the bits do not follow the parameter order: the first
// switch gives 2, the second 1, the third 4. All three together give 2 + 1 + 4 = 7.
TEST(ClipDeviceDefaults, LoadFlagsPackTheSwitches) {
  EXPECT_EQ(MakeClipLoadFlags(false, false, false), 0);
  EXPECT_EQ(MakeClipLoadFlags(true, false, false), 2);
  EXPECT_EQ(MakeClipLoadFlags(false, true, false), 1);
  EXPECT_EQ(MakeClipLoadFlags(false, false, true), 4);
  EXPECT_EQ(MakeClipLoadFlags(true, true, true), 7);
}

class FrameRateTest : public ::testing::Test {
protected:
  // The source outlives a single device, so it is taken away after each test to keep one test's
  // rate from reaching the next.
  void TearDown() override { SetClipFrameRateSource(nullptr); }
};

TEST_F(FrameRateTest, TheMainFramesRateSetsThePalFlag) {
  BareDevice device;
  EXPECT_EQ(device.GetFrameRate(), 30);  // 29.97 stored at first, no main frame
  EXPECT_FALSE(device.IsPal());
  struct Case {
    float rate;
    int rounded;
    bool pal;
  };
  // The flag goes with the rounded rate, not the exact one: 24.6 rounds to 25 and counts as PAL,
  // 24.4 rounds to 24 and does not. A rate of 50 does not set it either.
  for (Case c : {Case{25.0f, 25, true}, Case{29.97f, 30, false}, Case{24.6f, 25, true}, Case{50.0f, 50, false},
                 Case{30.0f, 30, false}, Case{24.4f, 24, false}}) {
    // The case is captured by value because the stored function stays in place after this turn of
    // the loop has ended.
    SetClipFrameRateSource([c] { return std::optional<float>(c.rate); });
    EXPECT_EQ(device.GetFrameRate(), c.rounded) << c.rate;
    EXPECT_EQ(device.IsPal(), c.pal) << c.rate;
    EXPECT_FLOAT_EQ(device.FrameRate(), c.rate);
  }
  // Without a main frame (another thread): the stored rate, the flag as it was.
  SetClipFrameRateSource([] { return std::optional<float>(); });
  SetClipFrameRateSource(nullptr);
  SetClipFrameRateSource([] { return std::optional<float>(25.0f); });
  // Called for its effect: it takes over 25.0 while the source still has a rate. The loop ended on
  // 24.4 with the flag off, so the 25 and the PAL flag checked below can only come from this step.
  device.GetFrameRate();
  SetClipFrameRateSource([] { return std::optional<float>(); });
  EXPECT_EQ(device.GetFrameRate(), 25);
  EXPECT_TRUE(device.IsPal());
}

class ClipRegistryTest : public ::testing::Test {
protected:
  void TearDown() override {
    // The registry is given plain pointers to the fixture's members, so they are taken out before
    // the fixture is destroyed. A kind added to PlaceAll must be added here as well.
    for (ClipDeviceKind kind : {ClipDeviceKind::Quon, ClipDeviceKind::TaviskDDR, ClipDeviceKind::Matrox,
                                ClipDeviceKind::Audio}) {
      SetClipDevice(kind, nullptr);
    }
    SetClipPluginLookup(nullptr);
  }
  CRecordingClipDevice quon, tavisk, matrox, audio, plugin;
  // The plugin device is not placed here; a test reaches it only through a look-up function it
  // installs itself.
  void PlaceAll() {
    SetClipDevice(ClipDeviceKind::Quon, &quon);
    SetClipDevice(ClipDeviceKind::TaviskDDR, &tavisk);
    SetClipDevice(ClipDeviceKind::Matrox, &matrox);
    SetClipDevice(ClipDeviceKind::Audio, &audio);
  }
};

TEST_F(ClipRegistryTest, FindClipDeviceByExactName) {
  PlaceAll();
  // The look-up reports two things: whether it knows the name, through found, and the device.
  // "Menu Only" is a known name with no clip device behind it, so null does not have to mean
  // unknown. The comma expressions set found and then return the pointer.
  SetClipPluginLookup([this](const std::string& name, bool& found) -> CAllHardware* {
    if (name == "Clip Plug") return found = true, &plugin;
    if (name == "Menu Only") return found = true, nullptr;
    return nullptr;
  });
  struct Case {
    const char* name;
    CAllHardware* device;
  };
  // Names must match to the letter: another case, a trailing space or an empty name finds nothing.
  for (Case c : {Case{"Quon", &quon}, Case{"Tavisk DDR", &tavisk}, Case{"Matrox", &matrox},
                 Case{"Audio Hardware", &audio}, Case{"Clip Plug", &plugin}, Case{"Menu Only", nullptr},
                 Case{"quon", nullptr}, Case{"QUON", nullptr}, Case{"Quon ", nullptr}, Case{"matrox", nullptr},
                 Case{"Internal Clip Player", nullptr}, Case{"", nullptr}, Case{"clip plug", nullptr}}) {
    EXPECT_EQ(FindClipDevice(c.name), c.device) << '"' << c.name << '"';
  }
}

// A misspelt name drives nothing: no stand-in device, and the log says why.
TEST_F(ClipRegistryTest, AnUnknownNameIsLogged) {
  struct Lines : ISceneLog {
    void Log(const std::string& category, const std::string& text) override { lines.push_back(category + ": " + text); }
    std::vector<std::string> lines;
  } log;
  SetSceneLog(&log);
  PlaceAll();
  EXPECT_EQ(FindClipDevice("Qoun"), nullptr);
  // The log is a local object, so it is detached before it goes out of scope.
  SetSceneLog(nullptr);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Clip Devices: unknown clip device \"Qoun\""}));
  // The near miss must not reach the device whose name it resembles.
  EXPECT_TRUE(quon.Journal().empty());
}

TEST_F(ClipRegistryTest, DeviceNamesAndTheirTests) {
  EXPECT_EQ(GetQuonDeviceName(), "Quon");
  EXPECT_EQ(GetMatroxDeviceName(), "Matrox");
  EXPECT_EQ(GetTaviskDDRDeviceName(), "Tavisk DDR");
  EXPECT_EQ(GetAudioDeviceName(), "Audio Hardware");
  EXPECT_TRUE(IsMatroxDeviceName("Matrox"));
  EXPECT_FALSE(IsMatroxDeviceName("Internal Clip Player"));
  EXPECT_TRUE(IsTaviskDDRDeviceName("Tavisk DDR"));
  EXPECT_FALSE(IsTaviskDDRDeviceName("tavisk ddr"));
  EXPECT_TRUE(IsAudioDeviceName("Audio Hardware"));
  EXPECT_FALSE(IsAudioDeviceName("Audio"));
}

TEST_F(ClipRegistryTest, StopAudioAndStartUp) {
  PlaceAll();
  StopAudioDevice();
  // Comparing the whole journal also shows that the stop for device 0 is the only call that was
  // recorded.
  EXPECT_EQ(audio.Journal(), (std::vector<ClipCall>{{"Stop", {0}}}));
  matrox.Set().connected = false;  // not initialised: started without a time-out
  EXPECT_GE(StartClipDevices(), 1);
  EXPECT_EQ(matrox.JournalOf("Start"), (std::vector<ClipCall>{{"Start", {0}}}));
  // Without this the entry from the first start-up would still be found below, and the check that
  // a connected device is not started again would fail.
  matrox.ClearJournal();
  matrox.Set().connected = true;
  StartClipDevices();
  EXPECT_TRUE(matrox.JournalOf("Start").empty());
}

// A device whose shut-down throws.
class ThrowingShutdown : public CRecordingClipDevice {
public:
  // This replaces the recording version, so no journal entry is made; the exception leaves before
  // any answer is given.
  bool Shutdown(uint32_t) override { throw std::runtime_error("hung"); }
};

TEST_F(ClipRegistryTest, ShutdownReachesEveryDeviceInOrder) {
  PlaceAll();
  EXPECT_TRUE(ShutdownClipDevices());
  for (CRecordingClipDevice* device : {&matrox, &quon, &audio}) {
    // Called without an argument, the shut-down hands each of these devices a time-out of 10000
    // ms.
    EXPECT_EQ(device->JournalOf("Shutdown"), (std::vector<ClipCall>{{"Shutdown", {10000}}}));
  }
  EXPECT_TRUE(tavisk.JournalOf("Shutdown").empty());  // closed by its own destructor

  ThrowingShutdown hung;
  SetClipDevice(ClipDeviceKind::Matrox, &hung);
  quon.ClearJournal();
  audio.ClearJournal();
  // The second round has two failures, an exception from the Matrox device and a refusal from the
  // audio device. The overall answer must be false, yet Quon and audio must still each get their
  // call with the 50 ms passed in.
  audio.Set().results["Shutdown"] = false;
  EXPECT_FALSE(ShutdownClipDevices(50));
  EXPECT_EQ(quon.JournalOf("Shutdown"), (std::vector<ClipCall>{{"Shutdown", {50}}}));
  EXPECT_EQ(audio.JournalOf("Shutdown"), (std::vector<ClipCall>{{"Shutdown", {50}}}));
}

TEST(RecordingClipDevice, JournalsCallsAndAnswersAsSet) {
  CRecordingClipDevice device;
  // Only Play is refused; Load and Configure fall back to the general result, which is true by
  // default.
  device.Set().results["Play"] = false;
  device.Set().duration = 250;
  device.Set().configuredDevice = 7;
  EXPECT_TRUE(device.Load(3, "clip.avi", kClipLoadVideo | kClipLoadRetry, 10, 20, -1, 2, 4));
  EXPECT_FALSE(device.Play(3, 10, 20, -1, true));
  int dev = 3;
  EXPECT_TRUE(device.Configure(&dev));
  EXPECT_EQ(dev, 7);
  // No trim-out was set, so the answer comes from the duration: 250 - 1 = 249.
  EXPECT_EQ(device.GetTrimOut(), 249);
  // The comparison covers order, number and arguments of the calls. Load's flags appear as 0x11
  // and its clip name as text, and Play's loop switch as 1. Configure shows 3, the number before
  // it became 7. GetDuration was not called by the test: it comes from the base class working out
  // the trim-out.
  std::vector<ClipCall> expected{{"Load", {3, 0x11, 10, 20, -1, 2, 4}, "clip.avi"},
                                 {"Play", {3, 10, 20, -1, 1}},
                                 {"Configure", {3}},
                                 {"GetTrimOut", {}},
                                 {"GetDuration", {}}};
  EXPECT_EQ(device.Journal(), expected);
}

}  // namespace
}  // namespace kesto
