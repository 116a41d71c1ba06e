#pragma once
// The built-in Quon device as the device registry reaches it.

namespace kesto {

class CAllHardware;

// The process's Quon device; null until the Quon device joins the build.
CAllHardware* BuiltInQuonDevice();
// The process's Quon device when it has been made; null before its first use.
CAllHardware* BuiltInQuonDeviceIfMade();
// Opens the Quon device again when it is closed (no library or no board when it was made); true when
// it was closed.
bool ReopenQuonDeviceIfClosed();

}  // namespace kesto
