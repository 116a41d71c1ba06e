/*
 * Stands in for the clip hardware and the surrounding program, so that records and panels can be
 * tested without either. Code under test reaches the devices and the host through process-wide
 * slots, which the constructors here fill and the destructors empty. Calls then travel into the
 * recording devices, whose journals a test reads back, or into the host, which keeps what it was
 * given in public fields. Tests steer the answers by setting fields before they act. The objects
 * have to outlive the panels that use them, and two hosts or two device sets at once would
 * displace each other.
 */
#pragma once
// Clip devices for the clip record and panel tests: recording devices placed as the process's Quon,
// internal clip player ("Matrox"), Tavisk DDR and audio devices, and a host that records what the
// record and the panel ask of the program.

#include <map>
#include <string>
#include <vector>

#include "devices/clip/ClipDevices.h"
#include "devices/clip/testing/RecordingClipDevice.h"
#include "media/ClipData.h"
#include "media/ClipHost.h"

namespace kesto::testing {

// Adds the queries and counters of the placed devices to the recording base. The flags are plain
// fields that a test sets directly.
class TestClipDevice : public CRecordingClipDevice {
public:
  bool audio = false, tavisk = false, scrubbing = false, playing = false, server = false;
  int scrubEnabled = 0;
  std::map<std::string, int> portOf;  // ParsePortText answers; 0 for other texts
  int ParsePortText(const std::string& text, int& board, int& port) override {
    // Both outputs get 99, a value unlike the result, so a caller that used them instead of the
    // returned port would be noticed.
    board = port = 99;
    auto it = portOf.find(text);
    return it == portOf.end() ? 0 : it->second;
  }
  bool HardwareIsServer() override { return server; }
  bool IsAudioDevice() override { return audio; }
  bool IsTaviskDevice() override { return tavisk; }
  bool IsScrubbing() override { return scrubbing; }
  bool EnableScrubbing() override {
    ++scrubEnabled;
    // Nothing in this class sets it back; a test that needs scrubbing off again must clear the
    // field.
    scrubbing = true;
    return true;
  }
  bool IsPlaying() override { return playing; }
  // How often the player's graph was rebuilt and its earlier clips cleared.
  int rebuilds = 0, clears = 0, blacks = 0;
  bool ShowBlack(bool on) override {
    if (on) ++blacks;
    return true;
  }
  void RebuildFG() override { ++rebuilds; }
  bool ClearPrevClips() override {
    ++clears;
    return true;
  }

  // The commands the device received, without the queries.
  std::vector<ClipCall> Commands() const {
    // A command whose name is missing here is left out of Commands and CommandNames, and
    // comparisons of whole sequences would not notice it.
    static const char* const kCommands[] = {"Load", "Play", "Stop", "SetTimeCode", "SetLoopIn", "Jog", "Record",
                                            "Rewind", "FastFwd", "StepForward", "StepBack", "Clear", "Shutdown",
                                            "Start", "SelectPort", "TimelineAdd", "SetClipData"};
    std::vector<ClipCall> out;
    // The journal is the outer loop, so the calls stay in the order they arrived, whatever the
    // order of the names.
    for (const ClipCall& call : Journal())
      for (const char* name : kCommands)
        if (call.op == name) out.push_back(call);
    return out;
  }
  std::vector<std::string> CommandNames() const {
    std::vector<std::string> names;
    for (const ClipCall& call : Commands()) names.push_back(call.op);
    return names;
  }
};

// The four process-wide devices, placed for the life of the object.
struct PlacedClipDevices {
  TestClipDevice quon, matrox, tavisk, audio;
  PlacedClipDevices() {
    quon.Set().quon = true;
    matrox.Set().matrox = true;
    tavisk.tavisk = true;
    audio.audio = true;
    SetClipDevice(ClipDeviceKind::Quon, &quon);
    SetClipDevice(ClipDeviceKind::Matrox, &matrox);
    SetClipDevice(ClipDeviceKind::TaviskDDR, &tavisk);
    SetClipDevice(ClipDeviceKind::Audio, &audio);
  }
  ~PlacedClipDevices() {
    // The slots hold plain pointers to the members, so they must be emptied before those members
    // are destroyed.
    for (ClipDeviceKind kind : {ClipDeviceKind::Quon, ClipDeviceKind::Matrox, ClipDeviceKind::TaviskDDR,
                                ClipDeviceKind::Audio})
      SetClipDevice(kind, nullptr);
  }
  void ClearJournals() {
    // Covers the four placed devices; a plugin device held elsewhere needs its own ClearJournal.
    for (TestClipDevice* d : {&quon, &matrox, &tavisk, &audio}) d->ClearJournal();
  }
};

class TestClipHost : public IClipHost {
public:
  bool mainFrame = true;
  double rate = 25.0;
  bool busy = false;
  std::string clipFolder;
  std::map<const CPrimitive*, int> sceneOf;
  std::vector<CClipData> added;
  std::vector<std::string> status;
  int cuedCleared = 0;
  int pauses = 0;
  CClipData* selectedRecord = nullptr;  // the selected clip element's record, when there is one
  int selectedIn = 0, selectedOut = 0;
  int notified = 0;
  std::vector<std::string> plugins;

  TestClipHost() { SetClipHost(this); }
  ~TestClipHost() override { SetClipHost(nullptr); }
  bool HasMainFrame() const override { return mainFrame; }
  // Without a main frame the rate is 0, so code that divides by it meets that case when
  // `mainFrame` is off.
  double GetFramesPerSecond() const override { return mainFrame ? rate : 0.0; }
  bool IsPanelOrPlaylistBusy() const override { return busy; }
  std::string GetAssetDirectory(const std::string& kind) const override {
    return kind == "Clip Files" ? clipFolder : std::string();
  }
  void ShowStatusMessage(int, const std::string& text, COLORREF) override { status.push_back(text); }
  void ClearCuedClip() override { ++cuedCleared; }
  int SceneIndex(const CPrimitive* element) const override {
    auto it = sceneOf.find(element);
    return it == sceneOf.end() ? -1 : it->second;
  }
  bool AddClipElement(const CClipData& clip) override {
    added.push_back(clip);
    return true;
  }
  bool EditSelectedClipElement(const ClipElementEdit& edit) override {
    // Without a selected element the edit does not run, `notified` stays as it was and the caller
    // gets false.
    if (selectedRecord == nullptr) return false;
    edit(*selectedRecord, selectedIn, selectedOut);
    ++notified;
    return true;
  }
  void Pause(int) override { ++pauses; }
  // These are names alone. Whether one has a clip device is decided by the plugin lookup, so a
  // test can list a plugin that offers none.
  std::vector<std::string> PluginClipDeviceNames() const override { return plugins; }
  bool HasPluginNamed(const std::string& name) const override {
    for (const std::string& p : plugins)
      if (p == name) return true;
    return false;
  }
};

}  // namespace kesto::testing
