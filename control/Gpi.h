#pragma once
// A GPI device: one source of GPI lines with a fixed table of pins. It finds pins by index or number,
// writes an edited pin back under its own lock, and (board and generic devices) drives its outputs on
// short worker threads that each work on a copy of the pin.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "animation/GpiPin.h"

namespace kesto {

// Device kinds.
constexpr int kGpiKindBase = 0, kGpiKindBoard = 1, kGpiKindGeneric = 2;

class CGPI {
public:
  explicit CGPI(std::string name) : m_name(std::move(name)) {}
  virtual ~CGPI();
  CGPI(const CGPI&) = delete;
  CGPI& operator=(const CGPI&) = delete;

  virtual int GetPinCount() const { return m_pinCount; }
  virtual std::string GetName() const { return m_name; }
  // Copies the pin at `index`; false for an index outside the pins.
  virtual bool GetPin(int index, CGpiPin& out);
  // The pin at `index`; null outside the pins.
  virtual CGpiPin* GetPinPtr(int index);
  // The first pin with that GPI number; null when none has it.
  virtual CGpiPin* FindPin(int number);
  // Writes the pin's fields back into the pin at `index` (outside the pins: the first pin with the same
  // pin index), under the device lock; false when no pin matches.
  virtual bool SetPin(const CGpiPin* pin, int index);
  virtual int GetKind() const { return kGpiKindBase; }
  // Starts the output thread for a copy of the pin (mode 0 pulse, 1 set, 2 clear); false for an input
  // pin or a thread that did not start. The base drives nothing.
  virtual bool FireOutput(const CGpiPin& pin, int mode) {
    (void)pin;
    (void)mode;
    return false;
  }

protected:
  // The pin table of the derived device.
  virtual CGpiPin* PinAt(int index) = 0;
  void SetPinCount(int count) { m_pinCount = count; }
  // Closes the pins' pause events and frees their cells and clock actions.
  void ReleasePinResources();
  // The output threads' copy of a pin, taken under the lock SetPin writes under.
  std::shared_ptr<CGpiPin> CopyForOutput(const CGpiPin& pin);

private:
  std::string m_name;
  int m_pinCount = 0;
  std::mutex m_lock;
};

// Starts a detached worker at raised priority; false when it could not start.
bool StartOutputThread(std::function<void()> body);

}  // namespace kesto
