/*
 * Moves the Tavisk connection settings between the dialog's values and the 2D engine's classes,
 * and tries out both connections. OnInitDialog reads them through short-lived CTaviskFile and
 * CTaviskDDR objects, and ApplySettings hands them back, saves them and disconnects the clip
 * device. RunTest applies first and then connects with fresh engine objects, so it tests the
 * values on show and leaves them stored even if the dialog is cancelled afterwards.
 */
#include "interchange/TaviskConfig.h"

#include <cstdio>

#include "devices/clip/ClipDevices.h"
#include "devices/clip/TaviskDDRHardware.h"
#include "interchange/ServerCallWatch.h"
#include "interchange/TaviskInterface.h"
#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

CTaviskConfig::Runner& ConfigRunner() {
  static CTaviskConfig::Runner runner;
  return runner;
}

// Only spaces are cut, not tabs. For "  host " first is 2 and the last kept position 5, so 4
// characters remain; a text of spaces alone gives an empty string.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

int CTaviskConfig::DoModal() { return ConfigRunner() ? ConfigRunner()(*this) : IDCANCEL; }
void CTaviskConfig::SetRunner(Runner runner) { ConfigRunner() = std::move(runner); }

void CTaviskConfig::OnInitDialog() {
  CTaviskFile store(CTaviskFile::kStillPort);
  stillsHost = store.Hostname();
  browserEnabled = CTaviskFile::EnableBrowser();
  // Any format other than "%08d" shows as the box unticked, and ApplySettings then sets the length
  // to 4.
  stills8Digits = CTaviskFile::GetFormat() == "%08d";
  CTaviskDDR ddr;
  ddrHost = ddr.Hostname();
  ddrEnabled = CTaviskFile::EnableDDR();
  playlistMode = CTaviskDDR::EnablePlaylistMode();
  secondChannel = CTaviskDDR::EnableDualChannel();
  waitForTimecode = CTaviskDDR::EnableTimecodeWait();
  logToFile = CTaviskDDR::EnableLogging();
  ddr8Digits = CTaviskDDR::GetFormat() == "%08d";
}

void CTaviskConfig::ApplySettings() {
  // Trimmed before the recorder's host is settled, because that one may be copied from it.
  stillsHost = Trimmed(stillsHost);
  {
    CTaviskFile store(CTaviskFile::kStillPort);
    store.Hostname(stillsHost);
    store.EnableBrowser(browserEnabled);
    CTaviskFile::EnableDDR(ddrEnabled);
    store.SetFormatLength(stills8Digits ? 8 : 4);
  }
  // A recorder switched on without a host of its own is on the still store's machine.
  if (ddrEnabled && Trimmed(ddrHost).empty()) ddrHost = stillsHost;
  ddrHost = Trimmed(ddrHost);
  CTaviskDDR ddr;
  ddr.Hostname(ddrHost);
  CTaviskFile::EnableDDR(ddrEnabled);
  CTaviskDDR::EnablePlaylistMode(playlistMode);
  CTaviskDDR::EnableDualChannel(secondChannel);
  CTaviskDDR::EnableTimecodeWait(waitForTimecode);
  CTaviskDDR::EnableLogging(logToFile);
  ddr.SetFormatLength(ddr8Digits ? 8 : 4);
  // The engine's settings outlive the program in its settings file; the clip device reads them there
  // when it connects afresh.
  SaveTaviskStoreSettings();
  // Comes after the save, as the device would otherwise reconnect with the old settings. The cast
  // gives null for no device or one of another type, and then nothing is disconnected.
  if (auto* device = dynamic_cast<CTaviskDDRHardware*>(GetTaviskDDRDevice())) device->Disconnect();
}

std::string CTaviskConfig::OnTest() {
  const std::string shown = RunTest();
  ShowTestResult(shown);
  return shown;
}

void CTaviskConfig::ShowTestResult(const std::string& text) { AskUser(text, kTaviskTestCaption, MB_OK | MB_ICONINFORMATION); }

std::string CTaviskConfig::RunTest() {
  ApplySettings();
  std::string stills = "Not Enabled", clips = "Not Enabled";
  char text[261] = {};
  if (browserEnabled) {
    CTaviskFile store(CTaviskFile::kStillPort);
    // Set before Connect, so that the wait for a silent server can already be given up.
    store.SetCancel(ServerCallGivenUp);
    if (store.Connect(0)) {
      store.SoftwareVersion(text, int(sizeof text));
      // The prefix takes 24 characters, so at most 236 of the version text survive the cut to 260.
      stills = ("Connected - S/W Version " + std::string(text)).substr(0, 260);
      store.Close();
    } else {
      store.GetLastHWError(text, int(sizeof text));
      stills = text;
    }
  }
  if (ddrEnabled) {
    CTaviskDDR ddr;
    ddr.SetCancel(ServerCallGivenUp);
    if (ddr.Connect(0)) {
      char type[101] = {}, version[101] = {};
      ddr.DeviceType(type, int(sizeof type));
      ddr.SoftwareVersion(version, int(sizeof version));
      const int channels = ddr.ChannelSetQuery();
      ddr.Close();
      char line[600];
      std::snprintf(line, sizeof line, "Connected to %s (%s)\nS/W Version: %s\nChanls Avail: %d ", ddrHost.c_str(), type,
                    version, channels);
      clips = line;
    } else {
      // Zeroed beforehand, so a call that fills in nothing yields an empty text and not stray
      // bytes.
      char error[261] = {};
      ddr.GetLastHWError(error, int(sizeof error));
      clips = error;
    }
  }
  return "Stills:  " + stills + "\n\nDDR:  " + clips;
}

bool RunTaviskConfig() {
  CTaviskConfig dialog;
  return dialog.DoModal() == IDOK;
}

}  // namespace kesto
