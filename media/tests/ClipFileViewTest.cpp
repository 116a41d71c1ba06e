// The clip control panel without its window: the device list, the enabling per device kind, the
// transport with record arming and the stop at the out point, loading, ".ccf" clip files, the timeline
// commands and the clip properties dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "media/AVIKeyDelay.h"
#include "media/ClipDevices.h"
#include "media/ClipFileView.h"
#include "media/tests/ClipFixtures.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

using testing::ClipCall;
using testing::PlacedClipDevices;
using testing::TestClipDevice;
using testing::TestClipHost;
using V = CClipFileView;

// Panels share process-wide state: the last port and points, scrub mode, the load state, the
// prompt, the plugin lookup and the registry folder. SetUp puts each to a known start, so a test
// sees nothing left by the one before. Panels are locals of the test bodies and are gone before
// TearDown takes the hooks away.
class ClipPanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    CClipData::SetLoadState(2);
    clipdev::SetAudioLoaderScene(INT_MIN);
    // A new panel picks these up, as the reopening test shows. With -1 as the port, the first
    // panel of a test does not inherit an entry.
    CClipFileView::LastPort = -1;
    CClipFileView::LastInPoint = CClipFileView::LastOutPoint = 0;
    CClipFileView::ScrubMode = false;
    // The process id and the test name keep runs and tests that overlap in time out of each
    // other's files.
    folder = std::filesystem::temp_directory_path() /
             ("kesto-clip-panel-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    // Registry writes, such as the latency of the properties dialog, land in the test's folder, so
    // each test begins without stored keys.
    Registry::SetFolder(folder / "registry");
    host.clipFolder = folder.string();
    // Answers for one name. "Titler" gets found == false and a null device, which is how a plugin
    // without clip support appears to the panel. The lambda holds `this`, so TearDown has to
    // remove it before the fixture goes.
    SetClipPluginLookup([this](const std::string& name, bool& found) -> CAllHardware* {
      found = name == "Mako Clips";
      return found ? &plugin : nullptr;
    });
    plugin.Set().plugin = true;
  }
  // The hooks point into members of the fixture, so they are unset while those members still live.
  // The registry is pointed elsewhere before its folder is deleted.
  void TearDown() override {
    SetClipPluginLookup(nullptr);
    Registry::SetFolder({});
    SetPrompt(nullptr);
    std::filesystem::remove_all(folder);
  }

  // Opens a panel and selects the entry whose text begins with `label`.
  std::unique_ptr<CClipFileView> Open(const std::string& label = {}) {
    auto panel = std::make_unique<CClipFileView>(&document);
    panel->OnInitialUpdate();
    // Without a label the panel keeps the entry it chose itself, which the tests for the empty
    // list and for reopening rely on.
    if (!label.empty()) Select(*panel, label);
    // Commands sent while opening and selecting are dropped, so the journals start with what the
    // test does next. This covers the four placed devices; the journal of `plugin` keeps running.
    devices.ClearJournals();
    return panel;
  }
  // Takes the first entry that starts with the label. Port numbers are padded to two places, so "*
  // Port  1" with two blanks cannot match "* Port 10". When nothing matches, the test is marked as
  // failed but runs on with the selection it had.
  void Select(CClipFileView& panel, const std::string& label) {
    for (size_t i = 0; i < panel.Entries().size(); ++i)
      if (panel.Entries()[i].text.rfind(label, 0) == 0) return panel.OnSelectDevice(int(i));
    ADD_FAILURE() << "no entry " << label;
  }
  std::vector<std::string> Asked() const {
    std::vector<std::string> texts;
    for (const auto& q : prompt.Asked()) texts.push_back(q.text);
    return texts;
  }

  // Members are destroyed in reverse order, so the placed devices outlast the document, the prompt
  // and the host declared after them.
  PlacedClipDevices devices;
  TestClipDevice plugin;
  TestClipHost host;
  ScriptedPrompt prompt;
  CClipFileDoc document;
  std::filesystem::path folder;
};

TEST_F(ClipPanelTest, TheDeviceListHoldsTheConnectedDevicesOrSaysThereAreNone) {
  host.plugins = {"Mako Clips", "Titler"};  // the second offers no clip device
  devices.quon.Set().deviceState = kClipDeviceConnected;
  {
    auto panel = Open();
    std::vector<std::string> texts;
    for (const auto& e : panel->Entries()) texts.push_back(e.text);
    // One audio entry, sixteen Quon ports and three more make 20. "Titler" adds none, because the
    // plugin lookup does not find a device for it.
    ASSERT_EQ(texts.size(), 1u + 16u + 3u);
    EXPECT_EQ(texts.front(), "Audio Hardware");
    EXPECT_EQ(texts[1], "* Port  1 :  ()");
    EXPECT_EQ(texts[16], "* Port 16 :  ()");
    EXPECT_EQ(texts[17], "Tavisk DDR");
    EXPECT_EQ(texts[18], "Mako Clips");
    EXPECT_EQ(texts[19], "Internal Clip Player");
    EXPECT_EQ(CClipFileDoc().GetTitle(), "Clip Control Panel");
  }
  // The first panel is closed by now; the one opened below builds its list from the changed
  // states.
  devices.quon.Set().deviceState = kClipDeviceNotConfigured;
  host.plugins.clear();
  for (TestClipDevice* d : {&devices.matrox, &devices.tavisk, &devices.audio}) d->Set().connected = false;
  auto panel = Open();
  // The notice is itself a list entry and is selected as index 0, so a selected index does not
  // prove that there is a device.
  ASSERT_EQ(panel->Entries().size(), 1u);
  EXPECT_EQ(panel->Entries()[0].text, "No devices connected");
  EXPECT_EQ(panel->SelectedEntry(), 0);
  for (int id : {V::IdPlay, V::IdStop, V::IdLoad, V::IdSave, V::IdMarkIn, V::IdTimelineAdd, V::IdRecord})
    EXPECT_FALSE(panel->IsEnabled(id)) << id;
  EXPECT_TRUE(panel->IsEnabled(V::IdDeviceList));
  EXPECT_TRUE(panel->IsEnabled(V::IdOK));
}

TEST_F(ClipPanelTest, EachDeviceKindEnablesItsControls) {
  host.plugins = {"Mako Clips"};
  devices.quon.Set().deviceState = kClipDeviceConnected;
  devices.matrox.Set().canBrowse = devices.matrox.Set().canLoop = devices.matrox.Set().canClear = true;
  plugin.Set().canConfigure = true;
  // A device that cannot play to the end gives a checked box in the audio row below, not an empty
  // one.
  devices.audio.Set().canPlayToEnd = false;
  devices.audio.Set().clipTitle = "Wa&ve";
  // Some columns stand for two controls: `load` also covers the file field, `board` the scrub
  // button and `rewind` the go-to-in button. A device that treats such a pair differently needs a
  // column of its own.
  struct Case {
    const char* label;
    bool load, properties, board, rewind, browse, loop, clear, configure, playToEndChecked;
    int audio, video;
    const char* fileLabel;
  };
  // The browse, loop, clear and configure values follow from the abilities set above. Audio and
  // video are 1 or 0 as the panel holds them, so the audio device has sound without picture, and
  // the Quon port and the plugin have neither.
  const Case cases[] = {
      {"Internal Clip Player", true, true, true, false, true, true, true, false, false, 1, 1, "A&VI File"},
      {"Tavisk DDR", true, false, false, true, false, false, false, false, false, 1, 1, "A&VI File"},
      {"Audio Hardware", true, false, false, true, false, false, false, false, true, 1, 0, "Wa&ve"},
      {"* Port  3", false, false, false, true, false, false, false, false, false, 0, 0, "A&VI File"},
      {"Mako Clips", true, true, false, true, false, false, false, true, false, 0, 0, "A&VI File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CClipFileView::LastPort = -1;  // not the entry of the panel before
    auto panel = Open(c.label);
    EXPECT_EQ(panel->IsEnabled(V::IdLoad), c.load);
    EXPECT_EQ(panel->IsEnabled(V::IdFile), c.load);
    EXPECT_EQ(panel->IsEnabled(V::IdProperties), c.properties);
    EXPECT_EQ(panel->IsEnabled(V::IdBoard), c.board);
    EXPECT_EQ(panel->IsEnabled(V::IdScrub), c.board);
    EXPECT_EQ(panel->IsEnabled(V::IdRewind), c.rewind);
    EXPECT_EQ(panel->IsEnabled(V::IdGoToIn), c.rewind);
    EXPECT_EQ(panel->IsEnabled(V::IdBrowse), c.browse);
    EXPECT_EQ(panel->IsEnabled(V::IdLoop), c.loop);
    EXPECT_EQ(panel->IsEnabled(V::IdClear), c.clear);
    EXPECT_EQ(panel->IsEnabled(V::IdConfigure), c.configure);
    EXPECT_EQ(panel->State(V::IdPlayToEnd).checked, c.playToEndChecked);
    EXPECT_EQ(panel->Audio, c.audio);
    EXPECT_EQ(panel->Video, c.video);
    EXPECT_EQ(panel->Clip.GetAudio(), c.audio == 1);
    EXPECT_EQ(panel->State(V::IdFileLabel).text, c.fileLabel);
    // rfind with position 0 is a prefix test. The row "* Port  3" is shorter than the full entry
    // text, so comparing for equality would fail.
    EXPECT_EQ(panel->SelectedLabel.rfind(c.label, 0), 0u);
    EXPECT_TRUE(panel->TimerRunning);
  }
}

// The step buttons and the slider of the internal player open with scrub mode and close again on
// the second press. The mode is static, so it would outlive this panel if SetUp did not reset it.
TEST_F(ClipPanelTest, ScrubModeOpensTheInternalPlayersTransport) {
  auto panel = Open("Internal Clip Player");
  EXPECT_FALSE(panel->IsEnabled(V::IdStepForward));
  panel->OnCommand(V::IdScrub);
  EXPECT_TRUE(CClipFileView::ScrubMode);
  EXPECT_EQ(devices.matrox.scrubEnabled, 1);
  EXPECT_TRUE(panel->IsEnabled(V::IdStepForward));
  EXPECT_TRUE(panel->IsEnabled(V::IdSlider));
  EXPECT_EQ(panel->State(V::IdScrub).textColour, CClipFileView::kScrubOnColour);
  EXPECT_EQ(host.status, std::vector<std::string>{"Scrub Mode Enabled"});
  // The clip record now scrubs to the frame asked for.
  panel->Clip.SetHardwareName("Matrox");
  panel->Clip.Port = 0;
  CClipData::SetLoadState(0);
  // With the journal empty, the SetTimeCode checked below can come from GotoFrame alone.
  devices.matrox.ClearJournal();
  EXPECT_TRUE(panel->Clip.GotoFrame(40));
  EXPECT_EQ(devices.matrox.Commands().back(), (ClipCall{"SetTimeCode", {0, 40}}));
  panel->OnCommand(V::IdScrub);
  EXPECT_FALSE(CClipFileView::ScrubMode);
  EXPECT_FALSE(panel->IsEnabled(V::IdStepForward));
  EXPECT_EQ(host.status.back(), "Scrub Mode Disabled");
}

// Each failing load trips one check, in the order device, file, length, and the three messages are
// compared together at the end. The fourth load passes all of them and adds no message.
TEST_F(ClipPanelTest, LoadOnTheInternalPlayerChecksDeviceFileAndLength) {
  auto panel = Open("Internal Clip Player");
  devices.matrox.Set().connected = false;
  panel->OnCommand(V::IdLoad);
  devices.matrox.Set().connected = true;
  panel->OnCommand(V::IdLoad);  // no file
  panel->OnFileEdited("short.avi");
  // The limit is exclusive: exactly 30 frames are refused.
  devices.matrox.Set().duration = 30;
  panel->OnCommand(V::IdLoad);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Internal Clip Player is not available", "AVI File  Does Not Exist",
                                                "File cannot be loaded.  Length must be greater than 30 frames"}));
  EXPECT_EQ(panel->InPoint, 0);
  devices.matrox.Set().duration = 300;
  devices.matrox.ClearJournal();
  panel->OnCommand(V::IdLoad);
  EXPECT_EQ(Asked().size(), 3u);
  EXPECT_EQ(panel->InPoint, 0);
  // The out point is the last frame, counted from 0: a duration of 300 gives 299, while the
  // slider's maximum is the full 300.
  EXPECT_EQ(panel->OutPoint, 299);
  EXPECT_EQ(panel->FieldValue(V::IdOutPoint), 299);
  EXPECT_EQ(CClipData::GetLoadState(), 1);
  EXPECT_EQ(panel->Slider().maximum, 300);
  EXPECT_EQ(devices.matrox.Commands().front(), (ClipCall{"Load", {0, 3, 0, 0, 0, 0, 0}, "short.avi"}));
  // A load ends by placing the clip on its in point, here frame 0 of port 0.
  EXPECT_EQ(devices.matrox.Commands().back(), (ClipCall{"SetTimeCode", {0, 0}}));
}

TEST_F(ClipPanelTest, PlayClipOnTheInternalPlayerNeedsMoreThanThirtyFrames) {
  auto panel = Open("Internal Clip Player");
  panel->OnTimeCodeChanged(V::IdInPoint, 0);
  // From 0 to 30 is a length of exactly 30, which is refused before any command reaches the
  // device.
  panel->OnTimeCodeChanged(V::IdOutPoint, 30);
  panel->OnCommand(V::IdPlayClip);
  EXPECT_EQ(Asked(), std::vector<std::string>{"Clip length must be greater than 30 frames"});
  EXPECT_TRUE(devices.matrox.Commands().empty());
  // With play to the end set, the same points no longer stop the clip from playing. The 30 in the
  // Load below is both the out point and the length, because the in point is 0.
  panel->OnPlayToEndClicked(true);
  panel->OnCommand(V::IdPlayClip);
  EXPECT_EQ(devices.matrox.CommandNames(), (std::vector<std::string>{"Load", "Play"}));
  EXPECT_EQ(devices.matrox.Commands()[0].args[3], 30);
}

TEST_F(ClipPanelTest, RecordArmsThenPlayRecordsAndASecondPressDisarms) {
  auto panel = Open("Tavisk DDR");
  panel->OnCommand(V::IdRecord);
  EXPECT_TRUE(panel->RecordArmed);
  EXPECT_TRUE(panel->RecordPending);
  EXPECT_EQ(panel->State(V::IdRecord).icon, V::IconRecordOn);
  panel->OnCommand(V::IdPlay);
  // One Record is the whole journal, so arming sent nothing by itself and Play was turned into
  // Record. Pending is cleared at that moment, while armed stays set until the next press of the
  // record button.
  EXPECT_EQ(devices.tavisk.CommandNames(), std::vector<std::string>{"Record"});
  EXPECT_TRUE(panel->Playing);
  EXPECT_FALSE(panel->RecordPending);
  // While recording the icon blinks about once a second.
  std::vector<int> icons;
  // Both icons have to show up within 24 ticks. The exact tick of the change is left open, so a
  // somewhat different blink rate still passes.
  for (int tick = 0; tick < 24; ++tick) {
    panel->OnTimer();
    icons.push_back(panel->State(V::IdRecord).icon);
  }
  EXPECT_NE(std::count(icons.begin(), icons.end(), int(V::IconRecordOn)), 0);
  EXPECT_NE(std::count(icons.begin(), icons.end(), int(V::IconRecordOff)), 0);
  panel->OnCommand(V::IdRecord);  // armed and playing: stops
  EXPECT_FALSE(panel->RecordArmed);
  EXPECT_FALSE(panel->Playing);
  EXPECT_EQ(panel->State(V::IdRecord).icon, V::IconRecordOff);

  // Two presses without Play between them cancel the arming, so the next Play is an ordinary one.
  panel->OnCommand(V::IdRecord);
  panel->OnCommand(V::IdRecord);
  EXPECT_FALSE(panel->RecordArmed);
  EXPECT_FALSE(panel->RecordPending);
  devices.tavisk.ClearJournal();
  panel->OnCommand(V::IdPlay);
  EXPECT_EQ(devices.tavisk.JournalOf("Record").size(), 0u);
  EXPECT_EQ(devices.tavisk.JournalOf("Play").size(), 1u);
}

TEST_F(ClipPanelTest, RecordOnTheInternalPlayerRestartsItAroundTheRecorder) {
  auto panel = Open("Internal Clip Player");
  // Set away from 2, so that the 2 expected below must come from the restart.
  CClipData::SetLoadState(0);
  panel->OnCommand(V::IdRecord);
  EXPECT_EQ(panel->Recorder.Operations(), std::vector<int>{1});
  // The player is halted before it is shut down, and started again once the recorder has run.
  // Unlike on the Tavisk, the panel is not left armed, so Play has no part in this recording.
  EXPECT_EQ(devices.matrox.CommandNames(), (std::vector<std::string>{"Stop", "Jog", "Shutdown", "Start"}));
  EXPECT_EQ(devices.matrox.JournalOf("Shutdown")[0].args, std::vector<int>{-1});  // no time-out limit
  EXPECT_EQ(CClipData::GetLoadState(), 2);
  EXPECT_FALSE(panel->RecordArmed);
}

TEST_F(ClipPanelTest, PlayClipOnAQuonPortStopsNearTheOutPoint) {
  devices.quon.Set().deviceState = kClipDeviceConnected;
  // The test device looks up the entire text, so the key needs every blank and the empty brackets,
  // although Open accepts the shortened label.
  devices.quon.portOf["* Port  2 :  ()"] = 2;
  auto panel = Open("* Port  2");
  EXPECT_EQ(panel->Port, 2);
  panel->OnTimeCodeChanged(V::IdInPoint, 100);
  panel->OnTimeCodeChanged(V::IdOutPoint, 200);
  panel->OnCommand(V::IdPlayClip);
  // The port is halted first, then placed on the in point, frame 100 of port 2, and played from
  // there. The out point is not sent in these commands; the panel's timer watches for it.
  EXPECT_EQ(devices.quon.CommandNames(), (std::vector<std::string>{"Stop", "Jog", "SetTimeCode", "Play"}));
  EXPECT_EQ(devices.quon.Commands()[2].args, (std::vector<int>{2, 100}));
  EXPECT_TRUE(panel->StopAtOut);
  EXPECT_TRUE(panel->Playing);
  // Ten frames before the out point of 200 are too many to stop. A tenth of a second at 25 frames
  // is 2.5 frames, so 198, two frames away, is near enough.
  devices.quon.Set().timecode = 190;
  panel->OnTimer();
  EXPECT_TRUE(panel->Playing);
  EXPECT_EQ(panel->FieldValue(V::IdPosition), 190);
  devices.quon.Set().timecode = 198;  // within a tenth of a second at 25 frames
  panel->OnTimer();
  EXPECT_FALSE(panel->Playing);
  EXPECT_FALSE(panel->TimerRunning);
  EXPECT_EQ(devices.quon.Commands().back(), (ClipCall{"Jog", {2, 0}}));
}

TEST_F(ClipPanelTest, AReopenedPanelKeepsPortAndPoints) {
  devices.quon.Set().deviceState = kClipDeviceConnected;
  devices.quon.portOf["* Port  7 :  ()"] = 7;
  {
    // The inner blocks close each panel before the next one opens, so port and points travel
    // through the static values and not through a living panel.
    auto panel = Open("* Port  7");
    panel->OnTimeCodeChanged(V::IdInPoint, 12);
    panel->OnTimeCodeChanged(V::IdOutPoint, 80);
  }
  {
    auto panel = Open();
    EXPECT_EQ(panel->Port, 7);
    EXPECT_EQ(panel->SelectedLabel, "* Port  7 :  ()");
    EXPECT_EQ(panel->InPoint, 12);
    EXPECT_EQ(panel->OutPoint, 80);
    EXPECT_EQ(panel->FieldValue(V::IdInPoint), 12);
    // Written straight to the field, without a handler, yet the next panel sees it: the points are
    // handed on when the panel closes. An out point of -1 comes back as play to the end.
    panel->OutPoint = -1;
  }
  auto panel = Open();
  EXPECT_EQ(panel->PlayToEnd, 1);
  EXPECT_TRUE(panel->State(V::IdPlayToEnd).checked);
}

TEST_F(ClipPanelTest, ClipFilesAreSavedAskedAboutAndRecalled) {
  auto panel = Open("Tavisk DDR");
  panel->OnFileEdited("event 12");
  panel->OnTimeCodeChanged(V::IdInPoint, 5);
  panel->OnTimeCodeChanged(V::IdOutPoint, 60);
  panel->OnLoopClicked(true);
  const std::string path = (folder / "Goal.ccf").string();
  ASSERT_TRUE(panel->SaveClipFile(path, true));
  EXPECT_EQ(panel->ClipId(), "Goal");
  CClipData read;
  ReadClipFile(path, read);
  EXPECT_EQ(read.DeviceLabel, "Tavisk DDR");
  EXPECT_EQ(read.HardwareName, "Tavisk DDR");
  EXPECT_EQ(read.FileName, "event 12");
  EXPECT_EQ(read.InPoint, 5);
  EXPECT_EQ(read.OutPoint, 60);
  // The length is out minus in, 60 - 5 = 55, so the out frame is not counted.
  EXPECT_EQ(read.Length, 55);
  EXPECT_TRUE(read.GetLoop());
  // Nine numbers of four bytes, then three texts that each take one byte more than their
  // characters: "Tavisk DDR" twice at 11 and "event 12" at 9, 67 bytes in all. A new field in the
  // clip file changes this sum.
  EXPECT_EQ(std::filesystem::file_size(path), 9 * 4 + 11 + 11 + 9u);

  // Saving again asks; No leaves the file as it was.
  panel->OnTimeCodeChanged(V::IdInPoint, 7);
  prompt.Answer(IDNO);
  EXPECT_FALSE(panel->SaveClipFile(path, true));
  EXPECT_EQ(prompt.Asked().back().text, path + " already exists. \nDo you want to replace it?");
  ReadClipFile(path, read);
  // The panel holds 7 by now; the file still has the 5 of the first save.
  EXPECT_EQ(read.InPoint, 5);

  // A recall in a fresh panel restores the controls and loads the clip.
  auto other = Open("Internal Clip Player");
  // The fresh panel stands on another device, so the recall must switch the entry as well as fill
  // the fields. Open has emptied the journals, so the Load checked below belongs to the recall.
  ASSERT_TRUE(other->ReadClipFile(path));
  EXPECT_EQ(other->SelectedLabel, "Tavisk DDR");
  EXPECT_EQ(other->FileName, "event 12");
  EXPECT_EQ(other->InPoint, 5);
  EXPECT_EQ(other->FieldValue(V::IdOutPoint), 60);
  EXPECT_EQ(other->Loop, 1);
  EXPECT_EQ(other->ClipId(), "Goal");
  EXPECT_EQ(CClipData::GetLoadState(), 1);
  EXPECT_EQ(devices.tavisk.JournalOf("Load").back().text, "event 12");
  EXPECT_FALSE(other->ReadClipFile((folder / "none.ccf").string()));
  EXPECT_EQ(prompt.Asked().back().text, (folder / "none.ccf").string() + " does not exist.");
}

TEST_F(ClipPanelTest, AnEntryWithoutAPortSavesNothingAndABadLabelRestoresNothing) {
  // The label now resolves to -1, which the panel treats as an invalid device.
  devices.tavisk.portOf["Tavisk DDR"] = -1;
  auto panel = Open("Internal Clip Player");
  const std::string path = (folder / "Kept.ccf").string();
  // The temporary stream closes at the end of the statement, so the three bytes are on disk before
  // the save is tried. Finding three afterwards shows that the device is checked before the file
  // is overwritten.
  std::ofstream(path) << "old";
  panel->SelectedLabel = "Tavisk DDR";
  panel->Device = &devices.tavisk;
  EXPECT_FALSE(panel->SaveClipFile(path, false));
  EXPECT_EQ(prompt.Asked().back().text, "Cannot save Clip Data : Invalid device : Tavisk DDR\n");
  EXPECT_EQ(std::filesystem::file_size(path), 3u);

  // A stored port that the label no longer names.
  CClipData stored;
  stored.SetHardwareName("Matrox");
  // The stored port is 5, but the test device answers 0 for this label, as its map is empty. That
  // mismatch is what makes the recall refuse the clip.
  stored.SetClip({5, "Internal Clip Player", 1, 50, 49});
  stored.FileName = "stored.avi";
  WriteClipFile(path, stored);
  auto other = Open("Internal Clip Player");
  other->FileName = "mine.avi";
  // The result is true although nothing was restored; the refusal shows in the message and in the
  // unchanged file name. False is what a missing file gives.
  EXPECT_TRUE(other->ReadClipFile(path));
  EXPECT_EQ(prompt.Asked().back().text, "Cannot restore Clip Data : Invalid device : Internal Clip Player\n");
  EXPECT_EQ(other->FileName, "mine.avi");
}

TEST_F(ClipPanelTest, AQuonClipNeverStoresTheLoopBit) {
  devices.quon.Set().deviceState = kClipDeviceConnected;
  devices.quon.portOf["* Port  1 :  ()"] = 1;
  // Port 1 comes from the map entry above, and ComposeClip carries it into the clip record. The
  // loop button is on, yet the composed record leaves the loop bit out.
  auto panel = Open("* Port  1");
  panel->OnLoopClicked(true);
  ASSERT_TRUE(panel->ComposeClip());
  EXPECT_FALSE(panel->Clip.GetLoop());
  EXPECT_EQ(panel->Clip.Port, 1);
}

TEST_F(ClipPanelTest, TimelineAddMakesAClipElementUnlessTheDeviceKeepsItsOwn) {
  auto panel = Open("Tavisk DDR");
  panel->OnFileEdited("event 3");
  panel->OnTimeCodeChanged(V::IdInPoint, 10);
  panel->OnTimeCodeChanged(V::IdOutPoint, 40);
  panel->OnCommand(V::IdTimelineAdd);
  ASSERT_EQ(host.added.size(), 1u);
  // 40 - 10 = 30 frames are accepted here; the more-than-30 rule of the internal player does not
  // hold for a Tavisk clip.
  EXPECT_EQ(host.added[0].Length, 30);
  EXPECT_EQ(host.added[0].FileName, "event 3");
  EXPECT_EQ(host.added[0].HardwareName, "Tavisk DDR");
  EXPECT_EQ(CClipData::GetLoadState(), 2);
  panel->OnTimeCodeChanged(V::IdOutPoint, 10);  // length 0: nothing to add
  panel->OnCommand(V::IdTimelineAdd);
  EXPECT_EQ(host.added.size(), 1u);

  host.plugins = {"Mako Clips"};
  auto pluginPanel = Open("Mako Clips");
  // Success from the plugin's own TimelineAdd means it has placed the clip, so the host gets no
  // element and its count stays at 1. A failure is reported to the user instead.
  plugin.Set().timelineAdd = S_OK;
  pluginPanel->OnTimeCodeChanged(V::IdOutPoint, 90);
  pluginPanel->OnCommand(V::IdTimelineAdd);
  EXPECT_EQ(host.added.size(), 1u);
  EXPECT_EQ(plugin.JournalOf("SetLoopIn").size(), 1u);
  plugin.Set().timelineAdd = E_FAIL;
  pluginPanel->OnCommand(V::IdTimelineAdd);
  EXPECT_EQ(prompt.Asked().back().text, "Cannot add clip to timeline");
}

TEST_F(ClipPanelTest, TimelineUpdateWritesTheSelectedClipElement) {
  auto panel = Open("Tavisk DDR");
  CClipData element;
  element.SetHardwareName("Tavisk DDR");
  element.InPoint = 0;
  element.OutPoint = 100;
  // The host passes this record to the panel's edit by reference, so the panel changes `element`
  // itself. It has to live as long as the host may use it.
  host.selectedRecord = &element;
  host.selectedIn = 50;
  host.selectedOut = 150;
  panel->OnFileEdited("event 9");
  panel->OnTimeCodeChanged(V::IdInPoint, 20);
  panel->OnTimeCodeChanged(V::IdOutPoint, 70);
  panel->SetDelays(2, 3, 30);
  panel->OnCommand(V::IdTimelineUpdate);
  EXPECT_EQ(element.InPoint, 20);
  EXPECT_EQ(element.OutPoint, 70);
  EXPECT_EQ(element.FileName, "event 9");
  EXPECT_EQ(element.LoopFrame, 30);
  // 50 + 70 - 20 = 100: the node keeps its in frame and takes the length of the clip.
  EXPECT_EQ(host.selectedOut, 100);  // in frame + out - in
  EXPECT_EQ(host.notified, 1);
  // With play to the end the element plays to its end and the node keeps its length.
  panel->OnPlayToEndClicked(true);
  panel->OnCommand(V::IdTimelineUpdate);
  // An end of -1 gives no length to calculate with, so the node's out frame stays at the 100 set
  // by the update before.
  EXPECT_EQ(element.OutPoint, -1);
  EXPECT_EQ(host.selectedOut, 100);
}

TEST_F(ClipPanelTest, ThePropertiesDialogHandsOverDelaysAndRestoresThemOnCancel) {
  auto panel = Open("Internal Clip Player");
  // The values are key delay, audio delay and loop frame, in that order; cancelling must bring
  // back these three.
  panel->SetDelays(4, 5, 6);
  panel->OnCommand(V::IdProperties);
  ASSERT_NE(panel->PropertiesDialog, nullptr);
  CAVIKeyDelay& dialog = *panel->PropertiesDialog;
  // The first opening writes the latency key with 0.
  EXPECT_EQ(dialog.Latency, 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, CAVIKeyDelay::kMatroxKey, &key), LONG(ERROR_SUCCESS));
  // Starts at 7, so the 0 checked below has to come from the registry.
  DWORD delay = 7;
  EXPECT_EQ(RegGetDword(key, "Delay", &delay), LONG(ERROR_SUCCESS));
  EXPECT_EQ(delay, 0u);
  RegCloseKey(key);
  EXPECT_EQ(dialog.Caption(), "AVI Properties");
  EXPECT_FALSE(dialog.IsCodecEnabled());
  EXPECT_EQ(dialog.FrameRate(), 25.0);
  panel->OnCommand(V::IdProperties);  // only one dialog
  EXPECT_EQ(panel->PropertiesDialog.get(), &dialog);
  CClipData::SetLoadState(0);
  // The value is cut, not rounded: 12.7 becomes 12. It reaches the panel and its clip record at
  // once, without waiting for OK, which is why Cancel has something to undo.
  dialog.OnFieldChanged(CAVIKeyDelay::IdKeyDelay, 12.7);
  EXPECT_EQ(panel->KeyDelay, 12);
  EXPECT_EQ(panel->Clip.KeyDelay, 12);
  EXPECT_EQ(CClipData::GetLoadState(), 2);
  dialog.OnFieldChanged(CAVIKeyDelay::IdLatency, 300);
  EXPECT_EQ(dialog.Latency, 300);
  dialog.OnCancel();
  EXPECT_EQ(panel->KeyDelay, 4);
  EXPECT_EQ(panel->AudioDelay, 5);
  EXPECT_EQ(panel->LoopFrame, 6);
  // Cancel leaves the dialog object alive and does not put the latency back: OK still writes the
  // 300 typed before it. The reference `dialog` is valid until ClosePropertiesDialog.
  dialog.OnOK();
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, CAVIKeyDelay::kMatroxKey, &key), LONG(ERROR_SUCCESS));
  EXPECT_EQ(RegGetDword(key, "Delay", &delay), LONG(ERROR_SUCCESS));
  EXPECT_EQ(delay, 300u);
  RegCloseKey(key);
  panel->ClosePropertiesDialog();
  EXPECT_EQ(panel->PropertiesDialog, nullptr);
}

TEST_F(ClipPanelTest, ThePropertiesDialogSwitchesTheServerCodecAndHidesForPlugins) {
  devices.matrox.server = true;
  auto panel = Open("Internal Clip Player");
  // Built directly and not through the panel's command, so OnInitDialog has to be called by hand
  // before the controls are checked.
  CAVIKeyDelay dialog(0, 0, 0, panel.get());
  dialog.OnInitDialog();
  EXPECT_TRUE(dialog.IsCodecEnabled());
  EXPECT_EQ(dialog.Mpeg2Checked, 1);
  dialog.OnOK();  // the stored codec: no restart
  EXPECT_TRUE(devices.matrox.JournalOf("Shutdown").empty());
  // A codec other than the stored one restarts the player, because the commands checked below are
  // the whole journal since Open. The choice is also written to the registry as type 1.
  dialog.SetCodec(true);
  dialog.OnOK();
  EXPECT_EQ(devices.matrox.CommandNames(), (std::vector<std::string>{"Stop", "Jog", "Shutdown", "Start"}));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, CAVIKeyDelay::kFormatKey, &key), LONG(ERROR_SUCCESS));
  DWORD type = 0;
  EXPECT_EQ(RegGetDword(key, "Type", &type), LONG(ERROR_SUCCESS));
  EXPECT_EQ(type, 1u);
  RegCloseKey(key);

  host.plugins = {"Mako Clips"};
  // For a plugin the same dialog changes its caption and hides the codec and latency controls,
  // which belong to the internal player.
  auto pluginPanel = Open("Mako Clips");
  CAVIKeyDelay pluginDialog(0, 0, 0, pluginPanel.get());
  pluginDialog.OnInitDialog();
  EXPECT_EQ(pluginDialog.Caption(), "Clip Properties");
  EXPECT_FALSE(pluginDialog.IsCodecShown());
  EXPECT_FALSE(pluginDialog.IsLatencyShown());
}

}  // namespace
}  // namespace kesto
