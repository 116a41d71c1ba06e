/*
 * Connects the engine's Tavisk classes to the program: settings move between the registry and
 * those classes, and one event handle backs the engine's ready hooks. Installing loads the
 * settings first, then sets the log folder, the dialog, the access token and the hooks; removing
 * clears the hooks before it closes the handle they use. Saving also writes the recorder's keys,
 * which loading here leaves alone.
 */
#include "interchange/TaviskInterface.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "devices/clip/TaviskDDRHardware.h"
#include "interchange/TaviskConfig.h"

#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/Registry.h"
#include "platform/Sync.h"

namespace kesto {
namespace {

// Non-null only while installed. The hooks hold copies of this handle, so it must outlive them.
HANDLE g_readyEvent = nullptr;

// The program's log folder, where the recorder's log goes beside the program's own.
std::string ProgramLogFolder() {
  namespace fs = std::filesystem;
  // An empty variable counts as unset. This folder is used exactly as given, while
  // XDG_STATE_HOME=/x gives /x/Velmar/Kesto/Logs.
  if (const char* dir = std::getenv("KESTO_LOG_DIR"); dir && *dir) return dir;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return (fs::path(state) / "Velmar" / "Kesto" / "Logs").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : "/tmp") / ".local" / "state" / "Velmar" / "Kesto" / "Logs").string();
}

}  // namespace

void LoadTaviskStoreSettings() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kTaviskSettingsSection, &key) != LONG(ERROR_SUCCESS)) return;
  CTaviskFile store(CTaviskFile::kStillPort);
  std::string host;
  // An empty stored host is skipped, so it can't wipe out the engine's own.
  if (RegGetString(key, "StillHost", &host) == LONG(ERROR_SUCCESS) && !host.empty()) store.Hostname(host);
  DWORD value = 0;
  if (RegGetDword(key, "EnableBrowser", &value) == LONG(ERROR_SUCCESS)) store.EnableBrowser(value != 0);
  if (RegGetDword(key, "StillDigits", &value) == LONG(ERROR_SUCCESS)) store.SetFormatLength(int(value));
  CTaviskDDR ddr;
  if (RegGetDword(key, "DDRDigits", &value) == LONG(ERROR_SUCCESS)) ddr.SetFormatLength(int(value));
  if (RegGetDword(key, "TimecodeWait", &value) == LONG(ERROR_SUCCESS)) CTaviskDDR::EnableTimecodeWait(value != 0);
  if (RegGetDword(key, "Logging", &value) == LONG(ERROR_SUCCESS)) CTaviskDDR::EnableLogging(value != 0);
  RegCloseKey(key);
}

void SaveTaviskStoreSettings() {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kTaviskSettingsSection, &key) != LONG(ERROR_SUCCESS)) return;
  CTaviskFile store(CTaviskFile::kStillPort);
  RegSetString(key, "StillHost", store.Hostname());
  RegSetDword(key, "EnableBrowser", CTaviskFile::EnableBrowser() ? 1 : 0);
  // Digits are derived from the format text: "%08d" is kept as 8, and whatever else is set becomes
  // 4.
  RegSetDword(key, "StillDigits", CTaviskFile::GetFormat() == "%08d" ? 8 : 4);
  RegSetDword(key, "DDRDigits", CTaviskDDR::GetFormat() == "%08d" ? 8 : 4);
  RegSetDword(key, "TimecodeWait", CTaviskDDR::EnableTimecodeWait() ? 1 : 0);
  RegSetDword(key, "Logging", CTaviskDDR::EnableLogging() ? 1 : 0);
  // The recorder's own keys, as the Tavisk clip device reads them.
  RegSetString(key, "DDRHost", CTaviskDDR::GetHostname());
  RegSetDword(key, "EnableDDR", CTaviskFile::EnableDDR() ? 1 : 0);
  RegSetDword(key, "PlaylistMode", CTaviskDDR::EnablePlaylistMode() ? 1 : 0);
  RegSetDword(key, "DualChannel", CTaviskDDR::EnableDualChannel() ? 1 : 0);
  RegCloseKey(key);
}

void InstallTaviskInterface(bool on) {
  if (!on) {
    CTaviskDDRHardware::SetConfigureDialog({});
    CTaviskFile::SetLogFolder({});
    CTaviskFile::m_readyEvent = {};
    // Closed only after the hooks are emptied, since they would otherwise wait on a dead handle.
    if (g_readyEvent != nullptr) CloseHandle(g_readyEvent);
    g_readyEvent = nullptr;
    CVlmSocketFile::SetAccessToken({});
    return;
  }
  LoadTaviskStoreSettings();
  CTaviskFile::SetLogFolder(ProgramLogFolder());
  CTaviskDDRHardware::SetConfigureDialog(RunTaviskConfig);
  if (const char* token = std::getenv("KESTO_TAVISK_TOKEN")) CVlmSocketFile::SetAccessToken(token);
  // A second install keeps the existing event. FALSE makes it auto-reset and TRUE starts it set,
  // so the first wait passes at once and the next blocks until set is called.
  if (g_readyEvent == nullptr) g_readyEvent = CreateEvent(nullptr, FALSE, TRUE, kTaviskReadyEventName);
  HANDLE event = g_readyEvent;
  // Without an event the hooks stay unbound, but the steps above remain in force.
  if (event == nullptr) return;
  // Timeout and failure both give false. A wait of -1 converts to 0xFFFFFFFF, which is INFINITE.
  CTaviskFile::m_readyEvent.wait = [event](int milliseconds) {
    return WaitForSingleObject(event, DWORD(milliseconds)) == WAIT_OBJECT_0;
  };
  CTaviskFile::m_readyEvent.set = [event] { SetEvent(event); };
}

}  // namespace kesto
