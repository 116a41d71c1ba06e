// What Erase All stops besides the channels: the internal clip player on each of its ports and the
// audio device.
#include "app/ui/ProgramHosts.h"
#include "devices/clip/ClipControl.h"
#include "devices/clip/ClipDevices.h"

namespace kesto {

int32_t ProgramDocumentHost::StopClipServerPorts() {
  CAllHardware* player = GetMatroxDevice();
  if (player == nullptr) return 0;
  // A player that is not running has no ports and stops nothing.
  const int32_t ports = player->GetPortCount(0);
  for (int32_t port = ports; port >= 1; --port) {
    player->SelectPort(0, port);
    player->Stop(port);
  }
  return ports;
}

void ProgramDocumentHost::StopAudioDevice() { ::kesto::StopAudioDevice(); }

}  // namespace kesto
