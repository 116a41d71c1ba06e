#pragma once
// The GPI hardware manager of a channel's main frame, as scenes use it. The external-control subsystem
// implements it; a channel without GPI hardware has none.

#include <cstdint>
#include <string>

namespace kesto {

class CGpiPin;  // opaque: a pin of one GPI device

class IGpiManager {
public:
  virtual ~IGpiManager() = default;
  // Adds (channel, sceneSerial, transitionName) to the pin's transition list and sets the pin to Transition.
  virtual bool AddTransitionGPI(int32_t pin, int32_t channel, int32_t sceneSerial, const std::string& transition) = 0;
  virtual bool RemoveTransitionGPI(int32_t pin, int32_t channel, int32_t sceneSerial,
                                   const std::string& transition) = 0;
  // The pin with that 1-based number on the first device that has it; null when none.
  virtual CGpiPin* FindGPI(int32_t number) = 0;
  // Drives GPI output `number` (mode 0: pulse).
  virtual int FireGPIOutput(int number, int mode) = 0;
  // The pin's pause event exists, is in use and is signalled.
  virtual bool IsPauseReleased(CGpiPin* pin) = 0;
  // Runs the pause action of a pin assigned to Pause; false otherwise.
  virtual bool TriggerPauseGPI(CGpiPin* pin) = 0;
  // Signals the pin's pause event that a play thread waits on; false when the pin has none.
  virtual bool SignalPauseEvent(CGpiPin* pin) = 0;
  // A waiter's pause event for the pin ("GPI %d Pause Event", reset, the pin's waiter count raised);
  // null for no pin. The waiter calls ReleasePauseEvent when its wait ends.
  virtual void* GetPauseEvent(CGpiPin* pin) {
    (void)pin;
    return nullptr;
  }
  virtual void ReleasePauseEvent(CGpiPin* pin) { (void)pin; }
  // Waits modally for an input on the pin; the wait dialog's result (IDOK 1 when it came).
  virtual int WaitForGPIDialog(CGpiPin* pin) {
    (void)pin;
    return 0;
  }
};

}  // namespace kesto
