#pragma once
// The clip devices' reach into the program (the splash screen's status line, the open-file dialog of
// their Browse, the "Clip Files" folder), and the Matrox device installed as the channels' clip device.

namespace kesto {

void InstallMatroxDevice(bool on);

}  // namespace kesto
