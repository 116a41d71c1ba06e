#pragma once
// The program's side of the 2D engine's Tavisk classes: the still store's settings kept in the program's
// settings (the recorder's own keys are read by the Tavisk clip device), the "TaviskReady" event the
// engine's calls take turns on, and the access token a guarded emulated server asks for (taken from the
// environment variable KESTO_TAVISK_TOKEN, never stored).

namespace kesto {

// "Software\Velmar\Kesto\Tavisk": "StillHost", "EnableBrowser", "StillDigits", "DDRDigits" (4 or 8),
// "TimecodeWait", "Logging".
inline constexpr const char* kTaviskSettingsSection = "Software\\Velmar\\Kesto\\Tavisk";
inline constexpr const char* kTaviskReadyEventName = "TaviskReady";

// Reads the settings into the engine's classes (missing keys leave the engine's defaults).
void LoadTaviskStoreSettings();
// Writes the engine's current settings back (the configuration dialog's OK).
void SaveTaviskStoreSettings();
// With true: loads the settings, makes the "TaviskReady" event (auto-reset, initially set) and binds
// the engine's ready event to it, sends the recorder's log (while its logging is on) to the program's
// log folder and gives the Tavisk DDR device its settings dialog. With false: undoes all of it.
void InstallTaviskInterface(bool on);

}  // namespace kesto
