#pragma once
// The GPI manager as clocks and the pause, event and transition dialogs reach it: the scene's manager
// with the assignment of a pin and the walk over every device's pins. The external-control subsystem's
// manager implements it; the program points the clocks at the main frame's (SetClockGpiManagerSource).

#include "scene/GpiManager.h"

namespace kesto {

class IClockGpiManager : public IGpiManager {
public:
  // Gives pin `number` the operation (eGPIOperationType) with its record (a clock action's
  // CClockAction, then owned by the device); false when the pin could not take it.
  virtual bool AssignGPI(int operation, int number, void* data, bool force) = 0;
  virtual int GetDeviceCount() const = 0;
  // The pins of a device, by index: none outside the devices, null outside its pins.
  virtual int GetDevicePinCount(int device) const = 0;
  virtual CGpiPin* GetDevicePin(int device, int index) = 0;
  // A copy of the pin's record as the device hands it out; false outside the devices or pins.
  virtual bool CopyDevicePin(int device, int index, CGpiPin& out) = 0;
};

}  // namespace kesto
