#include "devices/clip/QuonDevice.h"

namespace kesto {

CAllHardware* BuiltInQuonDevice() { return nullptr; }
bool ReopenQuonDeviceIfClosed() { return false; }

}  // namespace kesto
